// The viewer: what each key does to the top anchor, the first visible column and
// the page, over fixture texts.
#include <string>
#include <vector>

#include "platform/services.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "test_support.h"
#include "textbuf/step_lines.h"
#include "textbuf/text_buffer.h"
#include "viewer/show_file.h"

namespace {

using testpc::Extended;
using testpc::Key;
using testpc::ScriptedKey;

const ScriptedKey Home = Extended(0x47), End = Extended(0x4F), PgUp = Extended(0x49),
                  PgDn = Extended(0x51), Up = Extended(0x48), Down = Extended(0x50),
                  Left = Extended(0x4B), Right = Extended(0x4D), Enter = Key(13), Esc = Key(27);

std::string Lines(int count, int width = 10) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i) + " ";
    while (static_cast<int>(line.size()) < width) line += static_cast<char>('a' + line.size() % 26);
    text += line + "\r\n";
  }
  return text;
}

// The anchor of 1-based line k of a text: the k-1 th carriage return, or 0.
TextPos Anchor(const std::string& text, int k) {
  TextPos at = 0;
  for (int n = 1; n < k; ++n) at = static_cast<TextPos>(text.find('\r', at) + 1);
  return at;
}

struct Observed {
  TextPos top;
  uint8_t column;
  uint32_t cellAccesses;
  std::string firstRow, lastRow;
};
std::vector<Observed> g_observed;

void Observe() {
  g_observed.push_back({g_viewPosition.top, g_viewPosition.firstColumn,
                        testpc::g_test.videoCellAccesses, ScreenRow(1), ScreenRow(24)});
}

struct Expect {
  ScriptedKey key;
  TextPos top;
  uint8_t column;
  bool redraw;
  // What the first text row begins with; "" for a blank row, null: not looked at.
  const char* firstRow;
};

class ViewerTest : public PcTest {
 protected:
  TextBuffer text;
  TextPos endOfText = 0;

  void Load(const std::string& bytes) {
    uint16_t error = 0;
    AllocBlock(static_cast<uint32_t>(bytes.size() + 2), text.block, error);
    BlockPoke(text.block, 0, 26);
    for (size_t i = 0; i < bytes.size(); ++i)
      BlockPoke(text.block, static_cast<uint32_t>(i + 1), static_cast<uint8_t>(bytes[i]));
    BlockPoke(text.block, static_cast<uint32_t>(bytes.size() + 1), 26);
    uint16_t left = 0xFFFF;
    StepLines(text, endOfText, left, LineEnd, Sentinel, Forwards);
  }

  // Runs the viewer over the steps (each ends with the key's effect seen before
  // the next key arrives), then Enter.
  void Run(const std::vector<Expect>& steps, uint16_t rows = 24) {
    std::vector<ScriptedKey> keys;
    for (const Expect& s : steps) keys.push_back(s.key);
    keys.push_back(Enter);
    testpc::g_test.keys = keys;
    testpc::g_test.afterKey = Observe;
    g_observed.clear();
    KeyCode last = 0;
    ShowFile("HEADING", text, 0, endOfText, 8, 79, 31, 2, rows, last);
    EXPECT_EQ(last, 13);
    ASSERT_EQ(g_observed.size(), steps.size() + 1);
    EXPECT_EQ(testpc::g_test.keysAfterScript, 0u);
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Observed& after = g_observed[i + 1];
      EXPECT_EQ(after.top, steps[i].top);
      EXPECT_EQ(after.column, steps[i].column);
      EXPECT_EQ(after.cellAccesses != g_observed[i].cellAccesses, steps[i].redraw);
      if (steps[i].firstRow == nullptr) continue;  // not looked at
      const std::string expected = steps[i].firstRow;
      EXPECT_EQ(after.firstRow.substr(0, expected.size()), expected);
      if (expected.empty()) {
        EXPECT_EQ(after.firstRow, std::string(80, ' '));
      }
    }
  }
};

TEST_F(ViewerTest, EntryDrawsTheHeadingAndFirstPageAndPlacesTheCursor) {
  Load(Lines(30));
  testpc::g_test.keys = {Esc};
  KeyCode last = 0;
  ShowFile("NAME.TXT   12 bytes", text, 0, endOfText, 8, 0x4F, 0x1F, 2, 24, last);
  EXPECT_EQ(last, 27);
  EXPECT_EQ(ScreenRow(0), "NAME.TXT   12 bytes" + std::string(61, ' '));
  EXPECT_EQ(AttributeAt(0, 79), 0x4F);
  EXPECT_EQ(ScreenRow(1).substr(0, 7), "line 1 ");
  EXPECT_EQ(ScreenRow(24).substr(0, 8), "line 24 ");
  EXPECT_EQ(AttributeAt(24, 79), 0x1F);
  EXPECT_EQ(pc::CursorRow(), 1);
  EXPECT_EQ(pc::CursorColumn(), 0);
}

TEST_F(ViewerTest, EmptyFile) {
  Load("");
  Run({{Up, 0, 1, false, ""},
       {Down, 1, 1, true, ""},
       {Down, 1, 1, false, ""},
       {PgDn, 1, 1, false, ""},
       {PgUp, 0, 1, true, ""},
       {PgDn, 1, 1, true, ""},
       {Up, 0, 1, true, ""}});
}

TEST_F(ViewerTest, TextShorterThanThePage) {
  const std::string t = Lines(5);
  Load(t);
  EXPECT_EQ(endOfText, t.size() + 1);
  Run({{PgDn, endOfText, 1, true, ""},
       {PgDn, endOfText, 1, false, ""},
       {PgUp, 0, 1, true, "line 1 "}});
  // A text ending in CR LF has an empty last line, shown in the row after line 5.
  EXPECT_EQ(g_observed.back().firstRow.substr(0, 7), "line 1 ");
}

TEST_F(ViewerTest, EndThenPgUpThenUpAndDownFromTheLastLine) {
  const std::string t = Lines(100);
  Load(t);
  const TextPos lastCr = Anchor(t, 101);  // the anchor of the empty line after CR_100
  Run({{End, endOfText, 1, true, ""},
       {End, endOfText, 1, false, ""},
       {PgUp, Anchor(t, 101 - 23), 1, true, "line 78 "},
       {End, endOfText, 1, true, ""},
       {Up, lastCr, 1, true, ""},  // the empty last line: the page still looks blank
       {Up, Anchor(t, 100), 1, true, "line 100 "},
       {Down, lastCr, 1, true, ""},
       {Down, endOfText, 1, true, ""},
       {Down, endOfText, 1, false, ""},
       {Home, 0, 1, true, "line 1 "},
       {Home, 0, 1, false, "line 1 "}});
}

TEST_F(ViewerTest, PagingMovesByWholePagesAndPgUpNearTheStartLandsOnIt) {
  const std::string t = Lines(100);
  Load(t);
  Run({{PgDn, Anchor(t, 25), 1, true, "line 25 "},
       {PgDn, Anchor(t, 49), 1, true, "line 49 "},
       {Up, Anchor(t, 48), 1, true, "line 48 "},
       {PgUp, Anchor(t, 24), 1, true, "line 24 "},
       {PgUp, 0, 1, true, "line 1 "},
       {PgUp, 0, 1, false, "line 1 "},
       {Down, Anchor(t, 2), 1, true, "line 2 "},
       {PgUp, 0, 1, true, "line 1 "}});
}

TEST_F(ViewerTest, SidewaysMovesAColumnAtATimeBetween1And160) {
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += static_cast<char>('0' + i % 10);
  const std::string t = wide + "\r\n" + Lines(40);
  Load(t);
  std::vector<Expect> steps = {{Left, 0, 1, false, "0123"},
                               {Right, 0, 2, true, "1234"},
                               {Home, 0, 1, true, "0123"},
                               {Home, 0, 1, false, "0123"}};
  for (int i = 0; i < 159; ++i)
    steps.push_back({Right, 0, static_cast<uint8_t>(2 + i), true, nullptr});
  steps.back().firstRow = "9012";  // column 160 holds the 160th byte
  steps.push_back({Right, 0, 160, false, "9012"});
  steps.push_back({Down, Anchor(t, 2), 160, true, ""});  // the line below is short
  steps.push_back({Left, Anchor(t, 2), 159, true, ""});
  steps.push_back({Up, 0, 159, true, "8901"});
  Run(steps);
  EXPECT_EQ(g_observed[163].firstRow.substr(79, 1), "8");  // column 239
}

TEST_F(ViewerTest, IgnoredKeysAreReadWithoutARedraw) {
  Load(Lines(50));
  Run({{Key('a'), 0, 1, false, "line 1 "},
       {Key('x'), 0, 1, false, "line 1 "},
       {Key(9), 0, 1, false, "line 1 "},
       {Extended(0x3B), 0, 1, false, "line 1 "},  // F1
       {testpc::CtrlKey('c'), 0, 1, false, "line 1 "},
       {testpc::RawPair(0, 0), 0, 1, false, "line 1 "}});
}

TEST_F(ViewerTest, PagerLettersActAsTheKeysTheyStandFor) {
  const std::string t = Lines(100);
  Load(t);
  Run({{Key(' '), Anchor(t, 25), 1, true, "line 25 "},
       {Key('j'), Anchor(t, 26), 1, true, "line 26 "},
       {Key('b'), Anchor(t, 2), 1, true, "line 2 "},
       {Key('k'), 0, 1, true, "line 1 "},
       {Key('k'), 0, 1, false, "line 1 "},
       {Key('b'), 0, 1, false, "line 1 "},
       {Right, 0, 2, true, nullptr},
       {Key('G'), endOfText, 1, true, ""},
       {Key('G'), endOfText, 1, false, ""},
       {Key(' '), endOfText, 1, false, ""},
       {Key('j'), endOfText, 1, false, ""},
       {Right, endOfText, 2, true, ""},
       {Key('g'), 0, 1, true, "line 1 "},
       {Key('g'), 0, 1, false, "line 1 "},
       {Key('J'), 0, 1, false, "line 1 "}});  // only the letters named, and in their case
  for (char quit : {'q', 'Q'}) {
    SCOPED_TRACE(quit);
    testpc::g_test.keys = {Key(quit)};
    testpc::g_test.nextKey = 0;
    testpc::g_test.afterKey = nullptr;
    KeyCode last = 0;
    ShowFile("HEADING", text, 0, endOfText, 8, 79, 31, 2, 24, last);
    EXPECT_EQ(last, 27);  // what the file loop takes for Esc: the run ends
    EXPECT_EQ(testpc::g_test.keysAfterScript, 0u);
  }
}

TEST_F(ViewerTest, PagesOf49And42Rows) {
  const std::string t = Lines(200);
  for (uint16_t rows : {uint16_t{49}, uint16_t{42}}) {
    SCOPED_TRACE(rows);
    StartPc(7);
    Load(t);
    const std::string first = "line " + std::to_string(rows + 1) + " ";
    Run({{PgDn, Anchor(t, rows + 1), 1, true, first.c_str()}}, rows);
    EXPECT_EQ(ScreenRow(rows).substr(0, 8), "line " + std::to_string(2 * rows) + " ");
  }
}

// The display comes to show other rows while a file is viewed, as a resized
// terminal does: the page takes the rows below the heading at once (at least 1,
// never more than the mode has), keeps its top line and first column, and PgDn
// then steps by the new page. Each look is taken just before the next input.
// How the start of line k of Lines() shows from the first visible column on.
std::string Shifted(int k, uint8_t column) {
  return ("line " + std::to_string(k) + " ").substr(column - 1);
}

TEST_F(ViewerTest, ThePageFollowsTheRowsTheScreenShows) {
  const std::string t = Lines(300);
  struct Step {
    ScriptedKey input;
    int topLine;
    bool redraw;
    int lastRow;  // the page's last row, which shows line topLine + lastRow - 1
  };
  const struct {
    const char* name;
    bool eightByEight;  // the 50-row mode, with a page of 49 to begin with
    std::vector<Step> steps;
  } cases[] = {
      {"25-row mode",
       false,
       {{Right, 1, true, 24},
        {PgDn, 25, true, 24},
        {testpc::Resize(20), 25, true, 19},
        {PgDn, 44, true, 19},
        {testpc::Resize(40), 44, true, 24},  // grown: filled down to the mode's last row
        {testpc::Resize(30), 44, false, 24},
        {PgUp, 20, true, 24},
        {testpc::Resize(1), 20, true, 1},
        {PgDn, 21, true, 1}}},
      {"50-row mode",
       true,
       {{testpc::Resize(40), 1, true, 39},
        {PgDn, 40, true, 39},
        {testpc::Resize(70), 40, true, 49},
        {PgDn, 89, true, 49}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartPc(7);
    if (c.eightByEight) LoadTextFont(0);
    Load(t);
    struct Look {
      TextPos top;
      uint8_t column;
      uint32_t cellAccesses;
      std::vector<std::string> rows;
    };
    static std::vector<Look> looks;
    looks.clear();
    testpc::g_test.afterKey = [] {
      Look look{g_viewPosition.top, g_viewPosition.firstColumn, testpc::g_test.videoCellAccesses,
                {}};
      for (int row = 0; row < 50; ++row) look.rows.push_back(ScreenRow(row));
      looks.push_back(look);
    };
    testpc::g_test.keys.clear();
    for (const Step& s : c.steps) testpc::g_test.keys.push_back(s.input);
    testpc::g_test.keys.push_back(Enter);
    KeyCode last = 0;
    ShowFile("HEADING", text, 0, endOfText, 8, 79, 31, 2, c.eightByEight ? 49 : 24, last);
    EXPECT_EQ(last, 13);
    ASSERT_EQ(looks.size(), c.steps.size() + 1);
    const uint8_t column = c.eightByEight ? 1 : 2;  // the 25-row case starts with Right
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const Step& s = c.steps[i];
      const Look& after = looks[i + 1];
      EXPECT_EQ(after.top, Anchor(t, s.topLine));
      EXPECT_EQ(after.column, column);
      EXPECT_EQ(after.cellAccesses != looks[i].cellAccesses, s.redraw);
      const std::string top = Shifted(s.topLine, column);
      const std::string bottom = Shifted(s.topLine + s.lastRow - 1, column);
      EXPECT_EQ(after.rows[1].substr(0, top.size()), top);
      EXPECT_EQ(after.rows[s.lastRow].substr(0, bottom.size()), bottom);
    }
  }
}

TEST_F(ViewerTest, AByte26InTheMiddleEndsTheText) {
  const std::string t = Lines(3) + "\x1A" + Lines(50);
  Load(t);
  EXPECT_EQ(endOfText, Lines(3).size() + 1);
  Run({{End, endOfText, 1, true, ""},
       {PgUp, 0, 1, true, "line 1 "},
       {PgDn, endOfText, 1, true, ""},
       {Up, Anchor(t, 4), 1, true, ""},
       {Up, Anchor(t, 3), 1, true, "line 3 "}});
  EXPECT_EQ(g_observed.back().lastRow, std::string(80, ' '));
}

TEST_F(ViewerTest, MoreThan65535LineEndsNeverTakeTheTopPastTheStopByte) {
  const std::string t = std::string(65540, '\r') + "T";
  Load(t);
  EXPECT_EQ(endOfText, 65535u);
  const TextPos stop = 65542;
  Run({{End, 65535, 1, true, ""},
       {PgDn, 65535, 1, false, ""},
       {Up, 65534, 1, true, ""},
       {PgDn, stop, 1, true, ""},  // met the stop byte: the top rests on it
       {Down, stop, 1, false, ""},
       {PgDn, stop, 1, false, ""},
       {Up, 65540, 1, true, "T"},
       {Down, stop, 1, true, ""},
       {Home, 0, 1, true, ""}});
}

}  // namespace
