// --help, -h and --version: answered by the host before the program starts,
// and only when they stand alone.
#include "platform/host/process/host_options.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The status starts at -1, a value the tests never expect, so a 0 seen after the call was put
// there by the call.
struct Answer {
  bool answered = false;
  int status = -1;
  std::string text;
};

// Everything the call wrote to `fd`, read back from `readFd`.
std::string Drain(int readFd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(readFd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  return text;
}

// Runs the call in this process with a pipe as its output. Nothing reads the pipe until the call
// returns, so the answer has to fit in the pipe's buffer or the write would block.
Answer Ask(std::vector<std::string> args) {
  args.insert(args.begin(), "skim");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted: for {"--version"} the count passed is 2, while argv holds
  // three pointers.
  argv.push_back(nullptr);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  Answer answer;
  answer.answered = AnswerHostOption(int(args.size()), argv.data(), fds[1], answer.status);
  ::close(fds[1]);
  // Drain stops at end of file, which a pipe reports only once its write end is closed; with
  // fds[1] still open the read would wait for ever.
  answer.text = Drain(fds[0]);
  ::close(fds[0]);
  return answer;
}

class HostOptions : public ::testing::Test {
 protected:
  // Cleared before each test so that a value inherited from the caller's shell cannot change the
  // answers, and again afterwards so that a value set by one test does not reach the next.
  void SetUp() override { ::unsetenv("SKIM_EXACT_DOS"); }
  void TearDown() override { ::unsetenv("SKIM_EXACT_DOS"); }
};

constexpr char VersionOnPipe[] =
    "\n"
    "SKIM Version 2.0  January 1993\n"
    "Free software under the MIT licence: use it, copy it, share it.\n";

TEST_F(HostOptions, VersionIsTheStartLinesWithLinuxLineEndsOnAPipe) {
  const Answer a = Ask({"--version"});
  EXPECT_TRUE(a.answered);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.text, VersionOnPipe);
}

TEST_F(HostOptions, VersionOnATerminalEndsItsLinesAsTheProgramDoes) {
  int master = -1, slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);  // no line-end translation by the terminal
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  std::string arg0 = "skim", arg1 = "--version";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  int status = -1;
  EXPECT_TRUE(AnswerHostOption(2, argv, slave, status));
  EXPECT_EQ(status, 0);
  ::close(slave);
  std::string text;
  char buffer[512];
  // With the slave closed, Linux hands over what is still buffered and then fails the read with
  // EIO, so the loop ends on -1 rather than on 0.
  ssize_t n;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(master);
  EXPECT_EQ(text,
            "\r\n"
            "SKIM Version 2.0  January 1993\r\n"
            "Free software under the MIT licence: use it, copy it, share it.\r\n");
}

TEST_F(HostOptions, HelpIsPlainUsageTextAndTheShortFormIsTheSame) {
  const Answer help = Ask({"--help"});
  EXPECT_TRUE(help.answered);
  EXPECT_EQ(help.text.rfind("Usage: skim [d:path\\file] [/T:tab] [/C:heading,text] [/M]\n", 0), 0u);
  for (const char* word : {"/T:tab", "/C:heading,text", "/M", "Esc", "SKIM_EXACT_DOS", "skim(1)"})
    EXPECT_NE(help.text.find(word), std::string::npos) << word;
  // A carriage return, a tab or a byte above '~' fails here, so this also shows that the help uses
  // bare line feeds on a pipe.
  for (const char c : help.text) {
    EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << "byte " << int(c);
  }
  EXPECT_EQ(help.text.back(), '\n');
  const Answer shortForm = Ask({"-h"});
  EXPECT_TRUE(shortForm.answered);
  EXPECT_EQ(shortForm.text, help.text);
}

TEST_F(HostOptions, EveryOtherCommandLineIsTheProgramsAndNothingIsWritten) {
  // The options match whole and by case: "--versions" is not taken as "--version", nor "-H" as
  // "-h".
  const std::vector<std::vector<std::string>> programs = {
      {},
      {"*.TXT"},
      {"--HELP"},
      {"-H"},
      {"--versions"},
      {"-help"},
      {"/?"},
  };
  for (const auto& args : programs) {
    const Answer a = Ask(args);
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    EXPECT_FALSE(a.answered) << line;
    EXPECT_EQ(a.text, "") << line;
  }
}

// Among other words the first of the options is answered as if it stood alone.
TEST_F(HostOptions, AnOptionAmongOtherWordsIsAnsweredAsAlone) {
  const Answer help = Ask({"--help"}), version = Ask({"--version"});
  const struct {
    std::vector<std::string> args;
    // A reference to one of the two answers above, which must outlive the table.
    const Answer& as;
  } cases[] = {{{"--help", "/t:4"}, help},
               {{"A.TXT", "-h", "--version"}, help},
               {{"A.TXT", "--version"}, version},
               {{"--version", "--version"}, version}};
  for (const auto& c : cases) {
    const Answer a = Ask(c.args);
    EXPECT_TRUE(a.answered) << c.args[0];
    EXPECT_EQ(a.text, c.as.text) << c.args[0];
  }
}

TEST_F(HostOptions, ExactDosLeavesTheOptionsToTheProgram) {
  struct Case {
    const char* value;
    bool answered;
  };
  // Only an unset, empty or "0" value leaves the options to the host; "00" is not exactly "0", so
  // it counts as set.
  for (const Case c :
       {Case{"1", false}, Case{"yes", false}, Case{"00", false}, Case{"", true}, Case{"0", true}}) {
    ::setenv("SKIM_EXACT_DOS", c.value, 1);
    for (const char* option : {"--help", "-h", "--version"}) {
      const Answer a = Ask({option});
      EXPECT_EQ(a.answered, c.answered) << "SKIM_EXACT_DOS=" << c.value << " " << option;
      EXPECT_EQ(a.text.empty(), !c.answered) << "SKIM_EXACT_DOS=" << c.value << " " << option;
    }
  }
}

}  // namespace
