// The command tail the host builds from a Linux command line, and the terminal
// types it refuses to draw on.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/process/command_line.h"
#include "platform/host/drive/host_drive.h"
#include "platform/host/process/note.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_type.h"
#include "test_support.h"

namespace {

using host::BuildCommandTail;
using host::CommandTail;

class HostCommandTail : public ::testing::Test {
 protected:
  void SetUp() override {
    files.Write("README.md", "r\n");
    files.Write("A.TXT", "a\n");
    files.Write("my notes.txt", "n\n");
    files.Write("sub/Mixed.txt", "m\n");
    files.Write("m/x.txt", "x\n");
    files.Write("docs/a.txt", "a\n");
    files.Write("docs/b.txt", "b\n");
    files.Write("Long Folder Name/inner file.text", "i\n");
  }
  CommandTail Tail(const std::vector<std::string>& arguments, bool map = true) {
    return BuildCommandTail(arguments, drive, map);
  }

  TempDrive files;  // drive C: and the current folder
  host::HostDrive drive{files.Root()};
};

TEST_F(HostCommandTail, EachArgumentGivesItsPartOfTheTail) {
  const std::string root = files.Root();
  const struct {
    std::vector<std::string> arguments;
    const char* tail;
  } cases[] = {
      // Existing files and folders: their DOS paths, 8.3 names or aliases.
      {{"README.md"}, "README.MD"},
      {{"sub/Mixed.txt"}, "SUB\\MIXED.TXT"},
      {{"my notes.txt"}, "MYNOTE~1.TXT"},  // one word, not two
      {{"Long Folder Name/inner file.text"}, "LONGFO~1\\INNERF~1.TEX"},
      {{root + "/m/x.txt"}, "\\M\\X.TXT"},  // "/m" of the path is no switch
      {{"m/x.txt", "/T:4"}, "M\\X.TXT /T:4"},
      {{root}, "\\"},
      {{"."}, "."},
      {{"docs/"}, "DOCS\\"},
      {{"./sub//Mixed.txt"}, "SUB\\MIXED.TXT"},
      {{"sub/../A.TXT"}, "SUB\\..\\A.TXT"},
      // Patterns whose folder exists: the folder mapped, the pattern as typed.
      {{"docs/*.txt"}, "DOCS\\*.txt"},
      {{root + "/docs/?.txt"}, "\\DOCS\\?.txt"},
      {{"*.TXT", "EXTRA"}, "*.TXT EXTRA"},
      // A missing path below an existing folder: the folder mapped, the rest
      // as typed, so that no switch is read inside the path; a switch glued
      // to a folder stays one.
      {{"docs/missing.txt"}, "DOCS\\missing.txt"},
      {{root + "/m/mail.txt"}, "\\M\\mail.txt"},
      {{root + "/docs/Music/x.txt"}, "\\DOCS\\Music\\x.txt"},
      {{"sub/new/m.txt"}, "SUB\\new\\m.txt"},
      {{"A.TXT/m"}, "A.TXT/m"},
      {{"docs/m"}, "docs/m"},
      {{"docs/T:4"}, "docs/T:4"},
      {{"docs/c:112,14"}, "docs/c:112,14"},
      {{"docs/t:4x"}, "docs/t:4x"},
      // Names of nothing, switches and the program's own forms: as typed.
      {{"nodir/*.txt"}, "nodir/*.txt"},
      {{"nodir/mail.txt"}, "nodir/mail.txt"},
      {{"missing.txt"}, "missing.txt"},
      {{"NODIR/"}, "NODIR/"},
      {{"A.TXT/"}, "A.TXT/"},
      {{"/t:4", "/c:112,14", "/m", "A.TXT"}, "/t:4 /c:112,14 /m A.TXT"},
      {{"A/MB.TXT"}, "A/MB.TXT"},  // below no existing folder
      {{"README.TXT/T:4"}, "README.TXT/T:4"},
      {{"A.TXT\tB"}, "A.TXT\tB"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(Tail(c.arguments).text, c.tail) << shown;
  }
}

TEST_F(HostCommandTail, ALongPathFitsTheTailInItsShortForm) {
  std::string typed;
  for (int i = 0; i < 6; ++i) typed += "folder with a long name " + std::to_string(i) + "/";
  typed += "the file itself.txt";
  files.Write(typed, "deep\n");
  ASSERT_GT(typed.size(), 127u);
  EXPECT_EQ(Tail({typed}).text,
            "FOLDER~1\\FOLDER~1\\FOLDER~1\\FOLDER~1\\FOLDER~1\\FOLDER~1\\THEFIL~1.TXT");
}

TEST_F(HostCommandTail, TheTailIsCutAt127BytesAndNamesCutOffAreNoWords) {
  const std::string x(200, 'x');
  EXPECT_EQ(Tail({"A.TXT", x}).text, "A.TXT " + x.substr(0, 121));
  EXPECT_EQ(Tail({"A.TXT", x}).namedEntries.size(), 1u);
  EXPECT_TRUE(Tail({x.substr(0, 127), "A.TXT", "README.md"}).namedEntries.empty());
  EXPECT_EQ(Tail({x.substr(0, 121), "A.TXT", "README.md"}).namedEntries.size(), 1u);
}

TEST_F(HostCommandTail, NamedEntriesAreWhatTheShellExpanded) {
  const struct {
    std::vector<std::string> arguments;
    size_t named;
  } cases[] = {
      {{"docs/a.txt", "docs/b.txt"}, 2},
      {{"A.TXT", "README.md", "docs"}, 3},
      {{"A.TXT", "EXTRA"}, 1},
      {{"A.TXT", "/M"}, 1},
      {{"docs/*.txt"}, 0},  // a pattern names nothing yet
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tail(c.arguments).namedEntries.size(), c.named) << c.arguments[0];
    EXPECT_EQ(Tail(c.arguments, false).namedEntries.size(), c.named) << c.arguments[0];
  }
}

// What the notes about mistakes are made of: the words that may be one name
// with blanks, and the options the host does not have.
TEST_F(HostCommandTail, LooseWordsAndUnknownOptionsAreToldApart) {
  using Words = std::vector<std::string>;
  const struct {
    Words arguments;
    Words loose, unknown, switches = {}, repeated = {};
  } cases[] = {
      {{"my", "notes.txt"}, {"my", "notes.txt"}, {}},
      {{"my", "/t:4", "notes.txt", "/M", "/c:1,2"}, {"my", "notes.txt"}, {}},
      // After the file specification /x and /t4 are switches mistyped; /? is
      // the help, /tmp and /a/b name a folder or hold a second "/".
      // (The drive's root is no "/" here, so /tmp goes in as a loose word.)
      {{"A.TXT", "extra", "/x", "/t4", "/?", "/tmp", "/a/b"},
       {"extra", "/tmp", "/a/b"},
       {},
       {"/x", "/t4"}},
      {{"/x", "A.TXT"}, {"/x"}, {}},  // before it, a word like any other
      // A switch whose value the program stops short of leaves a word behind.
      {{"A.TXT", "/t:x", "/C:red", "/mx", "/T:", "/c:1,2,3"}, {}, {}, {"/t:x", "/C:red", "/mx"}},
      // A switch given again stays a word, wherever the two stand.
      {{"/m", "A.TXT", "/t:4", "/M", "/T:8", "/c:1"}, {}, {}, {}, {"/M", "/T:8"}},
      {{"--bogus"}, {}, {"--bogus"}},
      {{"-S", "A.TXT"}, {}, {"-S"}},
      // the host's own options, the piped text, patterns and blanks are no unknown options
      {{"--help", "-h", "--version", "-", "-*.txt", " "},
       {"--help", "-h", "--version", "-", "-*.txt"},
       {}},
  };
  for (const auto& c : cases) {
    const CommandTail tail = Tail(c.arguments);
    EXPECT_EQ(tail.looseWords, c.loose) << c.arguments[0];
    EXPECT_EQ(tail.unknownOptions, c.unknown) << c.arguments[0];
    EXPECT_EQ(tail.unknownSwitches, c.switches) << c.arguments[0];
    EXPECT_EQ(tail.repeatedSwitches, c.repeated) << c.arguments[0];
  }
  // "/?" goes in as typed, not as a pattern of the root folder.
  EXPECT_EQ(Tail({"A.TXT", "/?"}).text, "A.TXT /?");
  files.Write("-x", "a file named like an option\n");
  EXPECT_TRUE(Tail({"-x"}).unknownOptions.empty());
  // Exact DOS has no options: --bogus is a word like any other.
  const CommandTail exact = Tail({"--bogus", "my"}, false);
  EXPECT_TRUE(exact.unknownOptions.empty());
  EXPECT_EQ(exact.looseWords, (Words{"--bogus", "my"}));
}

TEST_F(HostCommandTail, LooseWordsThatAreOneNameAreQuotedElseTheRuleIsSaid) {
  const std::string start =
      "skim: 2 words were given, so the help screen was shown (skim takes one file "
      "specification); ";
  EXPECT_EQ(host::LooseWordsNotice({"my", "notes.txt"}),
            start + "if they are one name, quote it: skim 'my notes.txt'");
  const std::string rule = "a name with blanks is quoted, as in skim 'my notes.txt'";
  EXPECT_EQ(host::LooseWordsNotice({"my", "other.txt"}), start + rule);
  // One argument of two words, quoted but naming nothing: told so, not to quote.
  EXPECT_EQ(host::LooseWordsNotice({"my notes"}),
            start + "'my notes' names nothing, and only a name that exists keeps its blanks");
  EXPECT_EQ(host::LooseWordsNotice({"it's gone"}),
            start + "the name given names nothing, and only a name that exists keeps its blanks");
  EXPECT_EQ(host::LooseWordsNotice({"a", "b", "c"}).rfind("skim: 3 words were given", 0), 0u);
  // A name that would need more than one pair of quotes, or escapes, is not offered.
  files.Write("it's here", "q\n");
  files.Write("a \x1b[31m", "e\n");
  EXPECT_EQ(host::LooseWordsNotice({"it's", "here"}), start + rule);
  EXPECT_EQ(host::LooseWordsNotice({"a", "\x1b[31m"}), start + rule);
  EXPECT_EQ(host::LooseWordsNotice({"one"}), "");
}

TEST_F(HostCommandTail, ExactDosKeepsEveryArgumentAsTyped) {
  EXPECT_EQ(Tail({"sub/Mixed.txt", "my notes.txt", "/m", files.Root() + "/m/x.txt"}, false).text,
            "sub/Mixed.txt my notes.txt /m " + files.Root() + "/m/x.txt");
}

// The hint names a pattern only when the shell would expand it to exactly
// the names given, and only one that can be typed as it is shown.
TEST_F(HostCommandTail, TheExpandedPatternHintIsOnlyForWhatTheShellWouldExpand) {
  files.Write("only/x", "x\n");
  files.Write("only/y.md", "y\n");
  files.Write("Straße/a.txt", "a\n");
  files.Write("Straße/b.txt", "b\n");
  files.Write("\x1b]2;pwned\a/a.txt", "a\n");
  files.Write("\x1b]2;pwned\a/b.txt", "b\n");
  files.Write("e/a.\x1b[31m", "c\n");
  files.Write("e/b.\x1b[31m", "d\n");
  const std::string start =
      "skim: 2 names were given, so the help screen was shown (skim takes one file "
      "specification)";
  const std::string quote = "; if the shell expanded a pattern, quote it: skim '";
  const struct {
    std::vector<std::string> names;
    std::string pattern;  // "" for no hint
  } cases[] = {
      {{"docs/a.txt", "docs/b.txt"}, "docs/*.txt"},
      {{"docs/b.txt", "docs/a.txt"}, "docs/*.txt"},
      {{"only/x", "only/y.md"}, "only/*"},  // all of a folder
      {{"Straße/a.txt", "Straße/b.txt"}, "Straße/*.txt"},
      {{"A.TXT", "README.md"}, ""},  // the folder holds more than these
      {{"/etc/hosts", "/etc/passwd"}, ""},
      {{"docs/a.txt", "only/x"}, ""},
      {{"\x1b]2;pwned\a/a.txt", "\x1b]2;pwned\a/b.txt"}, ""},
      // The names' extension cannot be typed as shown; their folder can.
      {{"e/a.\x1b[31m", "e/b.\x1b[31m"}, "e/*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names[0]);
    EXPECT_EQ(host::ExpandedPatternNotice(c.names),
              c.pattern.empty() ? start : start + quote + c.pattern + "'");
  }
  EXPECT_EQ(host::ExpandedPatternNotice({"docs/a.txt", "docs/b.txt", "A.TXT"})
                .rfind("skim: 3 names were given", 0),
            0u);
}

// ---- Notes on standard error -----------------------------------------------

TEST(Note, EscapesWhatWouldActOnATerminalAndKeepsValidUtf8) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Straße, Ελλάδα, 日本, 😀", "Straße, Ελλάδα, 日本, 😀"},
      {"\x1b]2;pwned\a", "\\e]2;pwned\\a"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\t\n\r\b\f\v\x01\x1f\x7f", "\\t\\n\\r\\b\\f\\v\\x01\\x1f\\x7f"},
      {"\xc2\x80 \xc2\x9b \xc2\x9f \xc2\xa0", "\\u0080 \\u009b \\u009f \xc2\xa0"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\x9b[31m", "\\x9b[31m"},                                // C1 as a lone byte: not UTF-8
      {"\xc0\xaf \xe0\x80\xaf", "\\xc0\\xaf \\xe0\\x80\\xaf"},  // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                      // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},             // beyond U+10FFFF
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"\xe2\x82\xac \xf0\x9f\x98", "\xe2\x82\xac \\xf0\\x9f\\x98"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::Escaped(c.text), c.shown) << c.shown;
    EXPECT_EQ(host::Printable(c.text), c.text == c.shown) << c.shown;
  }
}

// ---- Terminal types ------------------------------------------------------------

// A compiled terminfo entry in the legacy format with the string capabilities
// given (offsets into the string table; -1 for absent).
std::string Entry(const std::vector<int>& strings, bool numbers32 = false) {
  std::string out;
  auto word = [&](int v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
  };
  const std::string names = "test|a terminal";  // 15 bytes and its NUL: even
  word(numbers32 ? 01036 : 0432);
  word(static_cast<int>(names.size() + 1));
  word(3);  // booleans
  word(2);  // numbers
  word(static_cast<int>(strings.size()));
  word(8);  // string table
  out += names;
  out += '\0';
  out += std::string(3, '\1');
  out += '\0';  // to an even byte
  for (int i = 0; i < 2; ++i) {
    word(80);
    if (numbers32) word(0);
  }
  for (int s : strings) word(s);
  out += std::string("\x1b[%d;%dH", 8);
  return out;
}

TEST(TerminalType, CursorAddressingReadFromCompiledEntries) {
  using host::CursorAddressing;
  std::vector<int> withCup(20, -1), withoutCup(20, -1), cancelled(20, -1);
  withCup[10] = 0;
  withoutCup[11] = 0;
  cancelled[10] = -2;
  EXPECT_EQ(host::CursorAddressingOf(Entry(withCup)), CursorAddressing::Present);
  EXPECT_EQ(host::CursorAddressingOf(Entry(withCup, true)), CursorAddressing::Present);
  EXPECT_EQ(host::CursorAddressingOf(Entry(withoutCup)), CursorAddressing::Absent);
  EXPECT_EQ(host::CursorAddressingOf(Entry(withoutCup, true)), CursorAddressing::Absent);
  EXPECT_EQ(host::CursorAddressingOf(Entry(cancelled)), CursorAddressing::Absent);
  EXPECT_EQ(host::CursorAddressingOf(Entry(std::vector<int>(5, 0))), CursorAddressing::Absent);
  EXPECT_EQ(host::CursorAddressingOf(Entry(withCup).substr(0, 50)), CursorAddressing::Unreadable);
  EXPECT_EQ(host::CursorAddressingOf(""), CursorAddressing::Unreadable);
  EXPECT_EQ(host::CursorAddressingOf("#!/bin/sh\necho not a terminfo entry\n"),
            CursorAddressing::Unreadable);
}

TEST(TerminalType, TypesWithoutCursorAddressingAreRefused) {
  TempDrive folder;
  std::vector<int> withCup(20, -1), withoutCup(20, -1);
  withCup[10] = 0;
  folder.Write("terminfo/a/addressing", Entry(withCup));
  folder.Write("terminfo/6e/noaddressing", Entry(withoutCup));  // a folder named in hex
  const char* old = std::getenv("TERMINFO");
  const std::string saved = old ? old : "";
  ::setenv("TERMINFO", (folder.Root() + "/terminfo").c_str(), 1);
  EXPECT_EQ(host::TerminalUnfit(nullptr), "TERM is not set");
  EXPECT_EQ(host::TerminalUnfit(""), "TERM is not set");
  EXPECT_EQ(host::TerminalUnfit("addressing"), "");
  EXPECT_EQ(host::TerminalUnfit("noaddressing"), "TERM=noaddressing has no cursor addressing");
  for (const char* type : {"dumb", "dumb-emacs-ansi", "lpr", "glasstty", "emacs"}) {
    EXPECT_NE(host::TerminalUnfit(type), "") << type;
  }
  // A type that no terminfo folder knows is taken to understand ANSI sequences.
  for (const char* type : {"xterm-256color", "linux", "screen", "some-new-emulator", "../x"}) {
    EXPECT_EQ(host::TerminalUnfit(type), "") << type;
  }
  if (old) {
    ::setenv("TERMINFO", saved.c_str(), 1);
  } else {
    ::unsetenv("TERMINFO");
  }
}

// A signal while the screen is given back (a resize, a timer) must not cost
// the sequence that gives it back: the terminal's output is full, so the write
// waits, and a signal with no restart breaks into it before any byte went.
TEST(Terminal, GivingTheScreenBackOutlastsASignal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios modes{};
  tcgetattr(slave, &modes);
  host::Terminal terminal;
  ASSERT_TRUE(terminal.Open(slave, slave));
  const std::string leave = "\x1b[?2026l\x1b[0m\x1b[r\x1b[?1049l\x1b[?1007r\x1b[?25h";
  terminal.SetLeave(leave);
  terminal.SetAlternate(true);
  // Fill what the terminal holds of output not yet read.
  const int flags = fcntl(slave, F_GETFL);
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  const std::string filler(4096, 'x');
  for (int settled = 0; settled < 3; ++settled) {  // the kernel moves output on a moment later
    while (write(slave, filler.data(), filler.size()) > 0) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  fcntl(slave, F_SETFL, flags);
  struct sigaction alarm {
  }, before{};
  alarm.sa_handler = [](int) {};
  sigaction(SIGALRM, &alarm, &before);  // no SA_RESTART
  itimerval soon{};
  soon.it_value.tv_usec = 30000;
  setitimer(ITIMER_REAL, &soon, nullptr);
  std::string read;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (int waits = 0;
         read.find(leave) == std::string::npos && waits < 200;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        read.append(buffer, static_cast<size_t>(n));
      } else {
        ++waits;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  });
  terminal.TearDown();
  reader.join();
  sigaction(SIGALRM, &before, nullptr);
  EXPECT_NE(read.find(leave), std::string::npos);
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_lflag, modes.c_lflag);
  close(slave);
  close(master);
}

}  // namespace
