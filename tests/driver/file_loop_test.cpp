// The whole program over files: listing lines, headings, messages, and the screen,
// line mode and cursor around each file.
#include "driver/file_loop.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/services.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "screen/text_screen.h"
#include "test_support.h"
#include "viewer/show_file.h"

namespace {

using testpc::Extended;
using testpc::g_test;
using testpc::Key;

const std::string Banner =
    "\r\nSKIM Version 2.0  January 1993\r\n"
    "Free software under the MIT licence: use it, copy it, share it.\r\n";

std::string HeadingText(std::string_view name, uint32_t size, uint16_t date, uint16_t time,
                        uint32_t lines) {
  Heading h;
  BuildHeading(name, size, date, time, lines, h);
  return std::string(h.text, HeadingLength);
}

constexpr uint16_t Date(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t Time(int hour, int minute, int second) {
  return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TEST(Heading, ExamplesAndExtremes) {
  EXPECT_EQ(HeadingText("README.TXT", 1234, Date(1993, 1, 5), Time(14, 7, 32), 57),
            "README.TXT" + std::string(8, ' ') + "1234 bytes" + std::string(5, ' ') + "1-05-1993" +
                std::string(2, ' ') + "14:07:32" + std::string(10, ' ') + "57 lines");
  EXPECT_EQ(HeadingText("EMPTY.TXT", 0, Date(1992, 12, 31), Time(9, 0, 0), 1),
            "EMPTY.TXT" + std::string(12, ' ') + "0 bytes" + std::string(4, ' ') + "12-31-1992" +
                std::string(3, ' ') + "9:00:00" + std::string(11, ' ') + "1 lines");
  const std::string twelve = HeadingText("ABCDEFGH.TXT", 5, Date(2107, 0, 1), 0x1F, 65536);
  EXPECT_EQ(twelve.substr(0, 14), "ABCDEFGH.TXT  ");  // two blanks after 12 characters
  EXPECT_EQ(twelve.substr(32, 10), " 0-01-2107");     // month 0, year 2107
  EXPECT_EQ(twelve.substr(49, 3), ":62");             // all second bits set
  EXPECT_EQ(twelve.substr(56, 14), "   65536 lines");
  EXPECT_EQ(HeadingText("BIG", 123456789, 0, 0, 1).substr(14, 15), "123456789 bytes");
}

class FileLoopTest : public PcTest {
 protected:
  TempDrive drive;
  std::vector<std::string> headings;  // row 0 as each key arrived

  void SetUp() override {
    PcTest::SetUp();
    g_self = this;
    g_test.afterKey = [] { g_self->headings.push_back(ScreenRow(0)); };
  }
  static FileLoopTest* g_self;
};
FileLoopTest* FileLoopTest::g_self = nullptr;

TEST_F(FileLoopTest, ThreeMatchesWithTooLargeAndError) {
  drive.Write("A.TXT", std::string(1234, 'a'));
  drive.Write("BIG.DAT", std::string(900000, 'b'));
  drive.Write("C.TXT", std::string(5678, 'c'));
  pc::g_freeUnits = 40000;                            // 640,000 bytes of conventional memory
  g_test.faults = {{testpc::Op::Open, 1, 5, false}};  // C.TXT cannot be opened
  RunProgram("*.*", {Key(13)});
  EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\n" +
                                    "A.TXT            1234 bytes\r\n"
                                    "BIG.DAT        900000 bytes  File too large.\r\n"
                                    "C.TXT            5678 bytes  Error.\r\n");
  EXPECT_EQ(pc::BlocksInUse(), 0u);  // the save area and every text given back
  EXPECT_EQ(g_test.exitCode, 2);     // two files left unshown
}

TEST_F(FileLoopTest, EscInTheFirstFileEndsTheWalk) {
  drive.Write("A.TXT", "a\r\n");
  drive.Write("B.TXT", "b\r\n");
  RunProgram("*.TXT", {Key(27)});
  EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\nA.TXT               3 bytes\r\n");
  EXPECT_EQ(pc::BlocksInUse(), 0u);
}

TEST_F(FileLoopTest, TheHeadingShowsTheCountedLines) {
  std::string three = "one\r\ntwo\r\nthree\r\n";
  drive.Write("THREE.TXT", three);
  drive.Write("STOP.TXT", "a\r\nb\x1A\r\n\r\n\r\n");
  drive.Write("EMPTY.TXT", "");
  drive.Write("MANY.TXT", std::string(70000, '\r'));
  drive.Touch("THREE.TXT", 1993, 1, 5, 14, 7, 32);
  RunProgram("*.TXT", {Key(13), Key(13), Key(13), Key(13)});
  ASSERT_EQ(headings.size(), 4u);
  EXPECT_EQ(headings[0].substr(0, 14), "EMPTY.TXT     ");
  EXPECT_EQ(headings[0].substr(56, 14), "       1 lines");
  EXPECT_EQ(headings[1].substr(56, 14), "   65536 lines");  // counting stops at 65,535
  EXPECT_EQ(headings[2].substr(56, 14), "       2 lines");  // the 26 ends the text
  EXPECT_EQ(headings[3], HeadingText("THREE.TXT", 17, Date(1993, 1, 5), Time(14, 7, 32), 4) +
                             std::string(6, ' ') + " All");
}

TEST_F(FileLoopTest, ScreenLineModeAndCursorAreGivenBack) {
  drive.Write("A.TXT", "text\r\n");
  PutText("before", 0x07, 0, 3);  // what the console showed
  SetCursor(4, 7);
  std::vector<uint16_t> before;
  pc::ScreenCells(before);
  RunProgram("A.TXT", {Key(13)});
  std::vector<uint16_t> after;
  pc::ScreenCells(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(pc::CursorRow(), 3);
  EXPECT_EQ(pc::CursorColumn(), 6);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(headings[0].substr(0, 5), "A.TXT");
}

uint16_t g_rowsWhileShown = 0;

TEST_F(FileLoopTest, MaxLinesGivesThePageItsRowsAndBringsBack25) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\r\n";  // line k + 1 is anchored at 6k - 1
  drive.Write("A.TXT", text);
  const struct {
    int adapter;
    uint16_t rows;
    uint8_t back;
  } cases[] = {{5, 42, 0x11}, {7, 49, 0x14}, {6, 49, 0x14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adapter);
    StartPc(c.adapter);
    g_test.afterKey = [] { g_rowsWhileShown = pc::g_pc.modeRows; };
    RunProgram("A.TXT /M", {Extended(0x51), Key(13)});  // PgDn moves by the page's rows
    EXPECT_EQ(g_viewPosition.top, 6u * c.rows - 1);
    EXPECT_EQ(testpc::g_test.fontLoads, (std::vector<uint8_t>{0x12, c.back}));
    EXPECT_EQ(pc::g_pc.modeRows, 25);
    EXPECT_GT(g_rowsWhileShown, 25);
  }
}

// A console of 43 or 50 rows (MODE CON LINES=50 loads the 8 x 8 font) comes back
// with every row, its line mode and its cursor, with /M and without.
TEST_F(FileLoopTest, AConsoleOf43Or50RowsComesBackWhole) {
  drive.Write("A.TXT", "text\r\n");
  const struct {
    int adapter;
    const char* tail;
    uint8_t rows;
    std::vector<uint8_t> fontLoads;  // the console's own first
  } cases[] = {{7, "A.TXT /M", 50, {0x12, 0x12, 0x12}},
               {7, "A.TXT", 50, {0x12}},
               {5, "A.TXT /M", 43, {0x12, 0x12, 0x12}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    StartPc(c.adapter);
    LoadTextFont(0);
    ASSERT_EQ(pc::g_pc.modeRows, c.rows);
    for (uint16_t row = 0; row < c.rows; ++row) {
      PutText("console row " + std::to_string(row), 0x07, 0, row);
    }
    SetCursor(c.rows, 9);  // the prompt in the last row
    std::vector<uint16_t> before;
    pc::ScreenCells(before);
    RunProgram(c.tail, {Key(13)});
    std::vector<uint16_t> after;
    pc::ScreenCells(after);
    EXPECT_EQ(pc::g_pc.modeRows, c.rows);
    EXPECT_EQ(after, before);
    EXPECT_EQ(pc::CursorRow(), c.rows - 1);
    EXPECT_EQ(pc::CursorColumn(), 8);
    EXPECT_EQ(g_test.fontLoads, c.fontLoads);
  }
}

// On a monochrome display the heading is reverse and the text normal, and a
// find's match, in the heading's colour, stands out; "/C:" and the exact
// screens keep their colours.
struct Colours {
  uint8_t heading = 0, text = 0, match = 0;
};
Colours g_colours;

TEST_F(FileLoopTest, DefaultColoursShowOnAMonochromeDisplay) {
  drive.Write("A.TXT", "line one\r\na needle here\r\n");
  const struct {
    int adapter;
    const char* tail;
    bool exact;
    uint8_t heading, text;
  } cases[] = {{1, "A.TXT", false, 0x70, 0x07},      {2, "A.TXT", false, 0x70, 0x07},
               {2, "A.TXT", true, 0x4F, 0x1F},       {2, "A.TXT /C:79,31", false, 0x4F, 0x1F},
               {1, "A.TXT /c:15,112", false, 0x0F, 0x70}, {7, "A.TXT", false, 0x4F, 0x1F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.adapter) + " " + c.tail);
    StartPc(c.adapter);
    g_test.exactScreens = c.exact;
    g_test.afterKey = [] {  // the screen as the find left it, at the last key
      g_colours = {AttributeAt(0, 0), AttributeAt(1, 0), 0};
      for (int row = 1; row < 25; ++row) {
        const size_t at = ScreenRow(row).find("needle");
        if (at != std::string::npos) g_colours.match = AttributeAt(row, static_cast<int>(at));
      }
    };
    RunProgram(c.tail, {Key('/'), Key('n'), Key('e'), Key('e'), Key(13), Key(13)});
    EXPECT_EQ(g_colours.heading, c.heading);
    EXPECT_EQ(g_colours.text, c.text);
    EXPECT_EQ(g_colours.match, c.heading);
  }
}

TEST_F(FileLoopTest, ATerminalOf24RowsGetsAPageOf23) {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "line\r\n";
  drive.Write("A.TXT", text);
  pc::SetShownRows(24);  // a terminal of 80 x 24
  RunProgram("A.TXT", {Extended(0x51), Key(13)});
  EXPECT_EQ(g_viewPosition.top, 6u * 23 - 1);
}

TEST_F(FileLoopTest, ACriticalErrorGivesErrorAndEndsTheWalkAfterIt) {
  drive.Write("A.TXT", "a");
  drive.Write("B.TXT", "b");
  g_test.faults = {{testpc::Op::Read, 0, 21, true}};
  RunProgram("*.TXT");
  EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\nA.TXT               1 bytes  Error.\r\n");
  EXPECT_TRUE(headings.empty());
}

TEST_F(FileLoopTest, WithoutASaveAreaNoFileIsShown) {
  drive.Write("A.TXT", "a");
  drive.Write("B.TXT", "b");
  pc::g_freeUnits = 100;  // the save area needs 251 units
  RunProgram("*.TXT");
  EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\nA.TXT               1 bytes  Error.\r\n");
  EXPECT_TRUE(headings.empty());
  EXPECT_EQ(pc::BlocksInUse(), 0u);
}

TEST_F(FileLoopTest, AFailingStandardOutputEndsTheWalkAtTheNextSearch) {
  drive.Write("A.TXT", "a");
  drive.Write("B.TXT", "b");
  drive.Write("C.TXT", "c");
  struct Hook {
    static void FailOnce() {
      static bool done = false;
      if (!done) g_test.failWriteCode = 29;
      done = true;
    }
  };
  g_test.afterKey = Hook::FailOnce;  // the line end after A.TXT is lost
  RunProgram("*.TXT", {Key(13), Key(13), Key(13)});
  EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\nA.TXT               1 bytes");
}

TEST_F(FileLoopTest, SizesBeyond8DigitsAndBeyond4GiB) {
  const std::string big = drive.Write("HUGE.DAT", "");
  ASSERT_EQ(truncate(big.c_str(), 123456789), 0);  // sparse: no disk is used
  const std::string huge = drive.Write("HUGER.DAT", "");
  ASSERT_EQ(truncate(huge.c_str(), 5000000000ll), 0);  // held at 4 GiB - 1
  RunProgram("*.DAT");
  EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\n" +
                                    "HUGE.DAT     123456789 bytes  File too large.\r\n"
                                    "HUGER.DAT    4294967295 bytes  File too large.\r\n");
}

// The exit code tells a run that did all it was asked (0) from one that could
// do nothing (1) and one that left something undone (2).
TEST_F(FileLoopTest, TheExitCodeTellsWhatWasDone) {
  drive.Write("A.TXT", "a\r\n");
  drive.Write("B.TXT", "b\r\n");
  drive.Write("BIG.DAT", std::string(900000, 'b'));
  const struct {
    const char* tail;
    std::vector<testpc::ScriptedKey> keys;
    uint32_t freeUnits;  // conventional memory, 0: as much as there is
    std::vector<testpc::Fault> faults;
    int exitCode;
  } cases[] = {
      {"A.TXT", {Key(13)}, 0, {}, 0},
      {"*.TXT", {Key(13), Key(13)}, 0, {}, 0},
      {"*.TXT", {Key(27)}, 0, {}, 0},  // Esc before the last file
      {"", {}, 0, {}, 0},              // the help screen for no file
      {"/?", {}, 0, {}, 0},            // and for the question
      {"A.TXT /?", {}, 0, {}, 0},
      {"A.TXT B.TXT", {}, 0, {}, 1},  // the help screen for a second word
      {"NOPE.TXT", {}, 0, {}, 1},
      {"NODIR\\A.TXT", {}, 0, {}, 1},
      {"BIG.DAT", {}, 40000, {}, 2},
      {"*.TXT", {Key(13)}, 0, {{testpc::Op::Open, 1, 5, false}}, 2},  // B.TXT fails
      {"*.TXT", {Key(13)}, 0, {{testpc::Op::FindNext, 0, 21, false}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    StartPc();
    if (c.freeUnits != 0) pc::g_freeUnits = c.freeUnits;
    g_test.faults = c.faults;
    RunProgram(c.tail, c.keys);
    EXPECT_TRUE(g_test.terminated);
    EXPECT_EQ(g_test.exitCode, c.exitCode);
  }
  // Every file shown, but a listing line lost: something was left undone.
  StartPc();
  g_test.afterKey = [] { g_test.failWriteCode = 29; };
  RunProgram("A.TXT", {Key(13)});
  EXPECT_EQ(g_test.exitCode, 2);
}

TEST_F(FileLoopTest, PathAndFileNotFound) {
  drive.Folder("EMPTY");
  drive.Write(".hidden", "h");
  const struct {
    const char* tail;
    const char* message;
  } cases[] = {{"NODIR\\*.*", "Path not found."}, {"NODIR\\A.TXT", "Path not found."},
               {"*.XYZ", "File not found."},      {"NOPE.TXT", "File not found."},
               {"EMPTY", "File not found."},      {".hidden", "File not found."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    StartPc();
    RunProgram(c.tail);
    EXPECT_EQ(g_test.stdoutBytes, Banner + "\r\n" + c.message + "\r\n");
    EXPECT_EQ(pc::BlocksInUse(), 0u);
  }
}

TEST_F(FileLoopTest, FinalColonOrBackslashSearchesTheWholeDirectory) {
  drive.Write("SUB/A.TXT", "a");
  drive.Write("SUB/B", "b");
  ASSERT_EQ(chdir((drive.Root() + "/SUB").c_str()), 0);
  RunProgram("C:", {Key(13), Key(13)});
  EXPECT_EQ(g_test.stdoutBytes,
            Banner + "\r\nA.TXT               1 bytes\r\nB                   1 bytes\r\n");
  StartPc();
  ASSERT_EQ(chdir(drive.Root().c_str()), 0);
  RunProgram("sub\\", {Key(13), Key(13)});
  EXPECT_EQ(g_test.stdoutBytes,
            Banner + "\r\nA.TXT               1 bytes\r\nB                   1 bytes\r\n");
}

}  // namespace
