// Piped text shown as the file STDIN: the real skim behind a shell pipe in a
// pseudo-terminal read by libvterm, standard input left alone where the
// command line names a file or nothing is piped in, text over the size limit,
// Ctrl-C while the text is read, and a run with no terminal at all.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "pty_terminal.h"
#include "test_support.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class PipedInput : public ::testing::Test {
 protected:
  TempDrive drive;
  const std::string skim = SKIM_BINARY;

  // Runs a shell command line, in which $SKIM is skim, in the temporary folder.
  void Start(PtyTerminal& t, const std::string& line) {
    t.Start({"/bin/sh", "-c", "SKIM='" + skim + "'; " + line}, drive.Root());
  }
  static bool Heading(PtyTerminal& t) { return t.Row(0).find(" lines") != std::string::npos; }
};

TEST_F(PipedInput, PipedTextIsShownAsTheFileStdin) {
  const struct {
    const char* line;
    const char* firstRow;
    const char* size;  // in the heading and on the listing line
  } cases[] = {
      {"seq 1 100 | $SKIM", "1", "292"},
      {"seq 1 100 | $SKIM -", "1", "292"},
      {"seq 1 100 | $SKIM /t:4 /c:79,31", "1", "292"},
      {"printf 'caf\\303\\251 \\342\\200\\234x\\342\\200\\235\\n' | $SKIM -", "caf\u00E9 \u201Cx\u201D",
       "14"},
      // colours taken out, the size listed still the size read
      {"printf '\\033[1mbold\\033[0m\\n' | $SKIM", "bold", "13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PtyTerminal t(25, 80);
    Start(t, c.line);
    ASSERT_TRUE(t.WaitFor([&] { return Heading(t); })) << t.Screen();
    t.Pump(50);
    EXPECT_EQ(t.Row(0).rfind("STDIN ", 0), 0u) << t.Row(0);
    EXPECT_NE(t.Row(0).find(std::string(" ") + c.size + " "), std::string::npos) << t.Row(0);
    EXPECT_EQ(t.Row(1), c.firstRow);
    if (std::string(c.firstRow) == "1") {
      EXPECT_EQ(t.Row(24), "24");
    }
    t.Send("\x1b");
    ASSERT_TRUE(WIFEXITED(t.WaitExit())) << t.Screen();
    EXPECT_NE(t.Screen().find(std::string("STDIN") + std::string(16 - std::strlen(c.size), ' ') +
                              c.size + " bytes"),
              std::string::npos)
        << t.Screen();
  }
}

// Standard input is left alone with a file specification of the command line's
// own (a real file named stdin is that file), and with nothing piped in: the
// help screen for no words, "File not found." for "-", as before.
TEST_F(PipedInput, StandardInputIsLeftAloneUnlessItIsAskedFor) {
  drive.Write("stdin", "the real file\n");
  {
    PtyTerminal t(25, 80);
    Start(t, "echo piped | exec $SKIM stdin");
    ASSERT_TRUE(t.WaitFor([&] { return Heading(t); })) << t.Screen();
    t.Pump(50);
    EXPECT_EQ(t.Row(1), "the real file");
    EXPECT_NE(t.Row(0).find(" 14 "), std::string::npos) << t.Row(0);
    t.Send("\x1b");
    EXPECT_TRUE(WIFEXITED(t.WaitExit()));
  }
  {
    PtyTerminal t(25, 80);
    Start(t, "exec $SKIM < /dev/null");
    ASSERT_TRUE(t.WaitForText("d:path\\file")) << t.Screen();
    EXPECT_TRUE(WIFEXITED(t.WaitExit()));
  }
  {
    PtyTerminal t(25, 80);
    Start(t, "exec $SKIM - 2> note.txt");
    ASSERT_TRUE(WIFEXITED(t.WaitExit())) << t.Screen();
    EXPECT_NE(t.Screen().find("File not found."), std::string::npos) << t.Screen();
    EXPECT_EQ(ReadAll(drive.Root() + "/note.txt"),
              "skim: - reads text piped in, as in: dmesg | skim -; nothing is piped in here\n");
  }
}

// Text beyond the size limit is read to one byte past it and no further, so an
// endless pipe ends too, and shown cut at the limit, never inside a UTF-8
// character; standard error says so and the exit status is 2.
TEST_F(PipedInput, TextBeyondTheLimitIsShownCut) {
  const struct {
    const char* line;
    const char* firstRow;
    const char* size;
  } cases[] = {
      {"yes | $SKIM 2> err.txt", "y", "1048542"},
      {"seq 1 1000000 | $SKIM 2> err.txt", "1", "1048542"},
      // "a", then two bytes a character: the last one would cross the limit.
      {"(printf a; yes '\303\251' | tr -d '\n') | $SKIM 2> err.txt", "a\u00E9\u00E9\u00E9",
       "1048541"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PtyTerminal t(25, 80);
    Start(t, c.line);
    ASSERT_TRUE(t.WaitFor([&] { return Heading(t); }, 10000)) << t.Screen();
    t.Pump(50);
    EXPECT_NE(t.Row(0).find(std::string(" ") + c.size + " bytes"), std::string::npos) << t.Row(0);
    EXPECT_EQ(t.Row(1).substr(0, std::strlen(c.firstRow)), c.firstRow);
    t.Send("\x1b");
    const int status = t.WaitExit();
    ASSERT_TRUE(WIFEXITED(status)) << t.Screen();
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(t.Screen().find(std::string("STDIN         ") + c.size + " bytes"), std::string::npos)
        << t.Screen();
    EXPECT_EQ(t.Screen().find("File too large."), std::string::npos) << t.Screen();
    EXPECT_EQ(ReadAll(drive.Root() + "/err.txt"),
              "skim: standard input: only the first " +
                  std::string(c.size[6] == '2' ? "1,048,542" : "1,048,541") + " bytes are shown\n");
  }
}

// Ctrl-C while the text is read ends skim as it ends any command, and the
// terminal was never taken.
TEST_F(PipedInput, CtrlCWhileReadingEndsSkim) {
  const std::string fifo = drive.Root() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // holds it open, writes nothing
  ASSERT_GE(writer, 0);
  PtyTerminal t(25, 80);
  Start(t, "exec $SKIM < fifo");
  t.Pump(300);
  t.Send("\x03");
  const int status = t.WaitExit(3000);
  close(writer);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(t.Modes().c_lflag, t.InitialModes().c_lflag);
}

// With no terminal at all the run lists STDIN and ends, as it does for a file.
TEST_F(PipedInput, WithNoTerminalStdinIsListed) {
  const std::string out = drive.Root() + "/out.txt";
  const std::string line = "seq 1 100 | setsid -w '" + skim + "' > '" + out + "' 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0);
  EXPECT_NE(ReadAll(out).find("STDIN             292 bytes\n"), std::string::npos) << ReadAll(out);
}

}  // namespace
