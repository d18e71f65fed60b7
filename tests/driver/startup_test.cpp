// Start-up: the command line, the console output, the DOS version test, and the
// guards, the adapter and the keyboard that start-up relies on.
#include "driver/startup.h"

#include <string>

#include "common/run_error.h"
#include "driver/console.h"
#include "platform/services.h"
#include "screen/adapter.h"
#include "screen/keyboard_guards.h"
#include "test_support.h"

namespace {

using testpc::g_test;

struct TailCase {
  const char* tail;
  const char* fileSpec;  // "" with the help branch
  int tab, heading, text, maxLines;
  bool adapterAsked;
};

// On a VGA, so "/M" turns the maximum line mode on.
constexpr TailCase TailCases[] = {
    {"", "", 8, 79, 31, 0, false},
    {"    ", "", 8, 79, 31, 0, false},
    {"*.TXT EXTRA", "", 8, 79, 31, 0, false},
    {"*.TXT /X", "", 8, 79, 31, 0, false},
    {"*.txt /t:4 /c:112,14 /m", "*.TXT", 4, 112, 14, 1, true},
    {"*.TXT /T:4 /C:112,14 /M", "*.TXT", 4, 112, 14, 1, true},
    {"A.TXT /T:", "A.TXT", 0, 79, 31, 0, false},
    {"A.TXT /T:65544", "A.TXT", 8, 79, 31, 0, false},
    {"A.TXT /T:300", "A.TXT", 300, 79, 31, 0, false},
    // Kept on purpose: a colour switch without a comma sets the text colour to
    // 0, not back to its default.
    {"A.TXT /C:79", "A.TXT", 8, 79, 0, 0, false},
    {"A.TXT /C:,112", "A.TXT", 8, 0, 112, 0, false},
    {"A.TXT /C:1,2,3", "A.TXT", 8, 1, 2, 0, false},
    {"A.TXT /C:", "A.TXT", 8, 0, 0, 0, false},
    // Kept on purpose: a switch glued to the file specification is cut out of it.
    {"README.TXT/T:4", "README.TXT", 4, 79, 31, 0, false},
    {"/T:12X A.TXT", "", 12, 79, 31, 0, false},
    {"/T:4 /T:8 A.TXT", "", 4, 79, 31, 0, false},
    {"A/MB.TXT", "AB.TXT", 8, 79, 31, 1, true},
    {"A.TXT  /M", "A.TXT", 8, 79, 31, 1, true},
    {"A.TXT\tB", "A.TXT\tB", 8, 79, 31, 0, false},
    {"\t  a.txt  \0\0", "A.TXT", 8, 79, 31, 0, false},
};

TEST(CommandLine, EachTailGivesItsSpecificationOptionsAndBranch) {
  for (const TailCase& c : TailCases) {
    SCOPED_TRACE(c.tail);
    StartPc(7);
    const std::string tail = c.tail[0] == '\t' ? std::string("\t  a.txt  \0\0", 12) : c.tail;
    CommandLine line;
    ReadCommandLine(reinterpret_cast<const uint8_t*>(tail.data()),
                    static_cast<uint16_t>(tail.size()), line);
    // The reading asks nothing of the machine: "/M" is only noted.
    EXPECT_EQ(g_test.videoBiosCalls, 0u);
    EXPECT_EQ(line.maxLinesAsked, c.adapterAsked);
    DisplayOptions options = line.options;
    if (line.maxLinesAsked) AskForMaxLines(options);
    const std::string expected = c.fileSpec;
    EXPECT_EQ(line.branch == Branch::Files, !expected.empty());
    if (!expected.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(line.fileSpec.text),
                            line.fileSpec.length),
                expected);
    }
    EXPECT_EQ(options.tabWidth, c.tab);
    EXPECT_EQ(options.headingColour, c.heading);
    EXPECT_EQ(options.textColour, c.text);
    EXPECT_EQ(options.maxLines, c.maxLines);
    EXPECT_EQ(options.adapterCode, c.adapterAsked ? 7 : 0);
  }
}

// Which branch a tail takes: "/?" as a word of its own asks for the help,
// wherever it stands and whatever else is on the line.
TEST(CommandLine, TheBranchOfEachTail) {
  const struct {
    const char* tail;
    Branch branch;
  } cases[] = {
      {"", Branch::HelpNoFile},          {"/T:4 /M", Branch::HelpNoFile},
      {"A.TXT", Branch::Files},          {"A.TXT B", Branch::HelpForWords},
      {"/?", Branch::HelpAsked},         {"a.txt /?", Branch::HelpAsked},
      {"/? a.txt b", Branch::HelpAsked}, {"/t:4 /?  /m", Branch::HelpAsked},
      {"A/?", Branch::Files},            {"/?/M", Branch::Files},  // "/?" is no word there
      {"/??", Branch::Files},            {"A.TXT\t/?", Branch::Files},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    CommandLine line;
    ReadCommandLine(reinterpret_cast<const uint8_t*>(c.tail),
                    static_cast<uint16_t>(std::string(c.tail).size()), line);
    EXPECT_EQ(line.branch, c.branch);
  }
}

TEST(CommandLine, MaxLinesOnlyForEgaEnhancedAndVga) {
  for (int code = 1; code <= 11; ++code) {
    SCOPED_TRACE(code);
    StartPc(code);
    DisplayOptions options;
    AskForMaxLines(options);
    EXPECT_EQ(options.adapterCode, code);
    EXPECT_EQ(options.maxLines, code == 5 || code == 6 || code == 7 ? 1 : 0);
  }
}

class ConsoleTest : public PcTest {};

TEST_F(ConsoleTest, TabWritesBlanksOnlyUpToTheColumn) {
  struct {
    int written;
    std::string blanks;
  } cases[] = {{12, " "}, {13, ""}, {20, ""}};
  for (const auto& c : cases) {
    StartPc();
    ConsoleWrite(std::string(static_cast<size_t>(c.written), 'x'));
    ConsoleTab(14);
    ConsoleWrite("|");
    EXPECT_EQ(g_test.stdoutBytes,
              std::string(static_cast<size_t>(c.written), 'x') + c.blanks + "|");
  }
}

TEST_F(ConsoleTest, WriteLineEndsTheLineAndResetsTheColumn) {
  ConsoleWrite("abc");
  ConsoleWriteLine("");
  EXPECT_EQ(g_test.stdoutBytes, "abc\r\n");
  EXPECT_EQ(g_consoleColumn, 0);
  ConsoleWrite(std::string("\x07\t", 2));  // control bytes count as columns
  EXPECT_EQ(g_consoleColumn, 2);
}

TEST_F(ConsoleTest, FailedAndShortWritesRecordTheirNumberWithoutClearingOne) {
  g_test.failWriteCode = 29;
  ConsoleWrite("lost");
  EXPECT_EQ(g_runError, 29);
  EXPECT_EQ(g_consoleColumn, 0);

  g_runError = 0;
  g_test.shortWriteBy = 2;
  ConsoleWrite("abcd");
  EXPECT_EQ(g_runError, 61);
  EXPECT_EQ(g_consoleColumn, 2);

  g_runError = RunError::CriticalError;
  g_test.failWriteCode = 29;
  ConsoleWrite("x");
  g_test.shortWriteBy = 1;
  ConsoleWrite("yz");
  ConsoleWrite("ok");
  EXPECT_EQ(g_runError, RunError::CriticalError);
}

TEST(StartUp, OldDosGetsTheMessageAndNothingElse) {
  StartPc();
  g_test.dosVersion = 0x0003;  // 3.00
  RunProgram("A.TXT");
  EXPECT_EQ(g_test.stdoutBytes,
            "\r\nSKIM Version 2.0  January 1993\r\n"
            "Free software under the MIT licence: use it, copy it, share it.\r\n"
            "\r\nDOS vesion 3.10 or higher required.\r\n");
  EXPECT_TRUE(g_test.terminated);
  EXPECT_EQ(g_test.exitCode, 1);
}

TEST(StartUp, Dos310RunsOnAndEveryPathPutsTheVectorsBack) {
  StartPc();
  const uint32_t vectors[3] = {PeekWord(0, 0x24), PeekWord(0, 0x6C), PeekWord(0, 0x90)};
  g_test.dosVersion = 0x0A03;  // 3.10
  RunProgram("");
  EXPECT_NE(ScreenRow(0).find('\xDA'), std::string::npos);  // the help frame was drawn
  EXPECT_TRUE(g_test.terminated);
  EXPECT_EQ(g_test.exitCode, 0);
  EXPECT_EQ(PeekWord(0, 0x24), vectors[0]);
  EXPECT_EQ(PeekWord(0, 0x6C), vectors[1]);
  EXPECT_EQ(PeekWord(0, 0x90), vectors[2]);
}

}  // namespace
