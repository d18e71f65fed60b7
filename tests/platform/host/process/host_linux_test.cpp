// The real skim on Linux as a user types it: Linux paths and shell-expanded
// patterns on the command line, standard output sent to files, pipes and full
// devices, terminals that cannot draw, and SKIM_EXACT_DOS turning the Linux
// mappings off. The program runs in a pseudo-terminal read by libvterm.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pty_terminal.h"
#include "test_support.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SkimOnLinux : public ::testing::Test {
 protected:
  TempDrive drive;

  // Runs `skim` with the rest of a shell command line (arguments, redirections,
  // variables before it) in the temporary folder.
  void Start(PtyTerminal& t, const std::string& line, const std::string& environment = "") {
    t.Start({"/bin/sh", "-c", environment + " exec " + std::string(SKIM_BINARY) + " " + line},
            drive.Root());
  }
  // Everything the terminal shows and has scrolled away, one row a line.
  static std::string Everything(const PtyTerminal& t) {
    std::string all;
    for (const std::string& line : t.Scrollback()) all += line + "\n";
    return all + t.Screen();
  }
  // Enter for each file shown until the run ends; gives its exit code, or -1
  // if it does not end or ends by a signal.
  static int EnterUntilEnd(PtyTerminal& t) {
    for (int i = 0; i < 50; ++i) {
      const int status = t.WaitExit(100);
      if (status != -1) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (t.AltScreen()) {
        t.Send("\r");
        t.WaitFor([&] { return !t.AltScreen(); }, 2000);
      }
    }
    return -1;
  }
  static bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

TEST_F(SkimOnLinux, AnAbsolutePathThroughAFolderNamedMShowsTheFile) {
  const std::string path = drive.Write("m/in/it.txt", "first line\nsecond line\n");
  PtyTerminal t(25, 80);
  Start(t, "'" + path + "'");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(2) == "second line"; })) << t.Screen();
  EXPECT_EQ(t.Row(1), "first line");
  EXPECT_EQ(t.Row(0).rfind("IT.TXT ", 0), 0u) << t.Row(0);
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_EQ(t.Row(4), "IT.TXT             23 bytes") << t.Screen();
}

TEST_F(SkimOnLinux, ANameWithABlankAndAMixedCaseFolderOpen) {
  drive.Write("my notes.txt", "the notes\n");
  drive.Write("Sub/Mixed.txt", "mixed\n");
  for (const auto& [argument, text] :
       {std::pair{"'my notes.txt'", "the notes"}, std::pair{"Sub/Mixed.txt", "mixed"}}) {
    PtyTerminal t(25, 80);
    Start(t, argument);
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(1) == text; })) << argument << "\n"
                                                                              << t.Screen();
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  }
}

TEST_F(SkimOnLinux, AnExpandedPatternShowsTheHelpThenSaysHowToQuote) {
  drive.Write("a.txt", "a\n");
  drive.Write("b.txt", "b\n");
  PtyTerminal t(25, 80);
  t.Start({"/bin/sh", "-c", std::string(SKIM_BINARY) + " *.txt > listing.out"}, drive.Root());
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_FALSE(t.AltScreen());
  EXPECT_NE(t.Row(1).find("SKIM d:path\\file"), std::string::npos) << t.Screen();  // the help
  // Below the picture, the line on standard error, once.
  EXPECT_EQ(t.Row(19).rfind("skim: 2 names were given, so the help screen was shown", 0), 0u)
      << t.Screen();
  EXPECT_NE(t.Row(20).find("quote it: skim '*.txt'"), std::string::npos) << t.Screen();
  EXPECT_EQ(Count(Everything(t), "names were given"), 1u);
  // Standard output has the banner and nothing else, as for any help screen.
  const std::string out = ReadAll(drive.Root() + "/listing.out");
  EXPECT_EQ(Count(out, "\n"), 3u) << out;
  EXPECT_EQ(out.find("skim:"), std::string::npos);
}

// The program's line holds the first dozen of forty names, but the note counts
// what the user gave.
TEST_F(SkimOnLinux, AnExpandedPatternIsCountedWhole) {
  for (int i = 10; i < 50; ++i) drive.Write("note" + std::to_string(i) + ".txt", "n\n");
  PtyTerminal t(25, 80);
  Start(t, "*.txt > listing.out 2> notes.err");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_EQ(ReadAll(drive.Root() + "/notes.err"),
            "skim: 40 names were given, so the help screen was shown (skim takes one file "
            "specification); if the shell expanded a pattern, quote it: skim '*.txt'\n");
}

// A mistake on the command line: the program does what it does with it, and
// standard error then says what was wrong, as the last thing on the terminal.
TEST_F(SkimOnLinux, MistakesOnTheCommandLineAreExplainedAfterTheRun) {
  drive.Write("my notes.txt", "n\n");
  const struct {
    const char* line;
    const char* environment;
    const char* shown;  // on the row below the banner: the help screen or a message
    const char* told;   // how the last row written ends
  } cases[] = {
      {"my notes.txt", "", "SKIM d:path\\file",
       "if they are one name, quote it: skim 'my notes.txt'"},
      {"my other.txt", "", "SKIM d:path\\file",
       "a name with blanks is quoted, as in skim 'my notes.txt'"},
      {"--bogus", "", "File not found.",
       "skim: unknown option --bogus (skim --help lists the options)"},
      {"'my notes.txt' /t4", "", "SKIM d:path\\file",
       "skim: unknown switch /t4 (the switches are /T:n, /C:h,t and /M)"},
      {"'my notes.txt' /x", "", "SKIM d:path\\file",
       "skim: unknown switch /x (the switches are /T:n, /C:h,t and /M)"},
      // Two names that no pattern gave: no pattern is offered.
      {"/etc/hosts /etc/passwd", "", "SKIM d:path\\file",
       "skim: 2 names were given, so the help screen was shown (skim takes one file "
       "specification)"},
      {"-S 'my notes.txt'", "", "SKIM d:path\\file",
       "skim: unknown option -S (skim --help lists the options)"},
      // A byte DOS refuses in a name is no news about an option either.
      {"--width=80", "", "Path not found.",
       "skim: unknown option --width=80 (skim --help lists the options)"},
      // Under exact DOS --bogus is a name like any other: only why it is not found.
      {"--bogus", "SKIM_EXACT_DOS=1", "File not found.", "/--bogus: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.environment) + " skim " + c.line);
    PtyTerminal t(25, 160);  // wide enough for a note on one row
    Start(t, c.line, c.environment);
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    const std::string all = Everything(t);
    EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    const size_t end = all.find_last_not_of('\n');
    const size_t start = all.rfind('\n', end);
    const std::string last = all.substr(start + 1, end - start);
    EXPECT_TRUE(EndsWith(last, c.told)) << all;
    EXPECT_EQ(last.rfind("skim: ", 0), 0u) << all;
    EXPECT_EQ(Count(all, "skim: "), 1u) << all;  // one note: the mistake's
    // The option is told once, and under exact DOS not at all.
    const bool optionTold = std::string(c.told).find("unknown option") != std::string::npos;
    EXPECT_EQ(Count(all, "unknown option"), optionTold ? 1u : 0u) << all;
  }
}

// The exit status of each kind of run, as the shell sees it: 0 when all that
// was asked was done, 1 when nothing could be, 2 when something was left undone.
TEST_F(SkimOnLinux, TheExitStatusTellsWhatWasDone) {
  drive.Write("a.txt", "a\n");
  drive.Write("b.txt", "b\n");
  ASSERT_EQ(::truncate(drive.Write("big.dat", "").c_str(), 2000000), 0);
  const struct {
    const char* line;
    const char* key;  // sent whenever skim shows a screen
    int status;
    const char* shown = "";
  } cases[] = {
      {"a.txt", "\r", 0},
      {"'*.txt'", "\r", 0},
      {"'*.txt'", "\x1b", 0},  // Esc before the last file
      {"", "\x1b", 0, "SKIM d:path\\file"},
      {"/?", "\x1b", 0, "SKIM d:path\\file"},
      {"a.txt /? /t:4", "\x1b", 0, "SKIM d:path\\file"},
      {"--help /t:4", "", 0, "Usage: skim"},
      {"a.txt --version", "", 0, "SKIM Version 2.0"},
      {"a.txt extra", "\x1b", 1, "SKIM d:path\\file"},
      {"nope.txt", "", 1, "File not found."},
      {"nodir/a.txt", "", 1, "Path not found."},
      {"big.dat", "", 2, "File too large."},
      {"'*.*'", "\r", 2, "File too large."},  // a.txt and b.txt shown, big.dat not
      {"a.txt > /dev/full", "\r", 2},
      {"SKIM_EXACT_DOS=1 nope.txt", "", 1, "File not found."},
      {"SKIM_EXACT_DOS=1 /?", "\x1b", 0, "SKIM d:path\\file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    std::string environment;
    if (line.rfind("SKIM_EXACT_DOS=1 ", 0) == 0) {
      environment = "SKIM_EXACT_DOS=1 ";
      line = line.substr(environment.size());
    }
    PtyTerminal t(25, 100);
    t.Start({"/bin/sh", "-c", environment + SKIM_BINARY + " " + line + "; echo \"exit status $?\""},
            drive.Root());
    const std::string want = "exit status " + std::to_string(c.status);
    ASSERT_TRUE(t.WaitFor(
        [&] {
          if (t.AltScreen() && *c.key != 0) t.Send(c.key);
          return Everything(t).find("exit status") != std::string::npos;
        },
        10000))
        << t.Screen();
    t.WaitExit();
    const std::string all = Everything(t);
    EXPECT_NE(all.find(want), std::string::npos) << all;
    EXPECT_NE(all.find(c.shown), std::string::npos) << all;
  }
}

// The page's place at the heading's right end follows the moves; under
// SKIM_EXACT_DOS the heading is the DOS program's, blank there.
TEST_F(SkimOnLinux, TheHeadingShowsThePagesPlace) {
  std::string numbers;
  for (int i = 1; i <= 1000; ++i) numbers += std::to_string(i) + "\n";  // 1,001 lines
  drive.Write("n.txt", numbers);
  PtyTerminal t(25, 80);
  Start(t, "n.txt");
  const auto place = [&] { return t.Row(0).size() == 80 ? t.Row(0).substr(76) : std::string(); };
  ASSERT_TRUE(t.WaitFor([&] { return place() == " Top"; })) << t.Screen();
  t.Send("/372\r");  // 371 lines above: 37 %
  ASSERT_TRUE(t.WaitFor([&] { return place() == " 37%"; })) << t.Screen();
  EXPECT_EQ(t.Row(1), "372");
  t.Send("G");
  ASSERT_TRUE(t.WaitFor([&] { return place() == " Bot"; })) << t.Screen();
  t.Send("k");
  ASSERT_TRUE(t.WaitFor([&] { return place() == " Bot"; })) << t.Screen();
  t.Send("b");
  ASSERT_TRUE(t.WaitFor([&] { return place() == " 97%"; })) << t.Screen();  // 976 above
  t.Send("q");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));

  PtyTerminal exact(25, 80);
  Start(exact, "n.txt", "SKIM_EXACT_DOS=1");
  ASSERT_TRUE(exact.WaitFor([&] { return exact.Row(0).find(" lines") != std::string::npos; }));
  exact.Pump(50);
  EXPECT_TRUE(EndsWith(exact.Row(0), " lines")) << exact.Row(0);  // nothing after the count
  exact.Send("q");
  ASSERT_TRUE(WIFEXITED(exact.WaitExit()));
}

// Each failure the program reports says why on standard error, with the Linux
// path and the system's reason or the host's own words; standard output is as
// it was. On the terminal the reason stands on the line below the message.
TEST_F(SkimOnLinux, EachFailureSaysWhyOnStandardError) {
  drive.Write("a.txt", "a\n");
  drive.Folder("empty");
  const std::string root = drive.Root();
  const struct {
    const char* arguments;
    const char* message;  // what standard output ends with
    std::string told;
  } cases[] = {
      {"nosuch.txt", "\nFile not found.\n",
       "skim: " + root + "/nosuch.txt: No such file or directory"},
      {"NoSuch/a.txt", "\nPath not found.\n",
       "skim: " + root + "/NoSuch: No such file or directory"},
      // Paths through . and .. name the file they reach, as typed.
      {"./nosuch.txt", "\nFile not found.\n",
       "skim: " + root + "/nosuch.txt: No such file or directory"},
      {"empty/../NoSuch/a.txt", "\nPath not found.\n",
       "skim: " + root + "/NoSuch: No such file or directory"},
      {"'empty\\..\\NoSuch.txt'", "\nFile not found.\n",
       "skim: " + root + "/NoSuch.txt: No such file or directory"},
      {"'*.md'", "\nFile not found.\n", "skim: no file matches '*.md' in " + root},
      {"empty", "\nFile not found.\n", "skim: no file matches '*.*' in " + root + "/empty"},
      {"a.txt/", "\nPath not found.\n", "skim: " + root + "/a.txt: Not a directory"},
      {"d:a.txt", "\nPath not found.\n", "skim: D:: no such drive (the only drive is C:)"},
      {"'d:*.*'", "\nPath not found.\n", "skim: D:: no such drive (the only drive is C:)"},
      // No switch is read inside a Linux path: /m here is a name's start.
      {"empty/mail.txt", "\nFile not found.\n",
       "skim: " + root + "/empty/mail.txt: No such file or directory"},
      {"empty/Music/x.txt", "\nPath not found.\n",
       "skim: " + root + "/empty/Music: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    {
      PtyTerminal t(25, 160);
      Start(t, std::string(c.arguments) + " > listing.out 2> notes.err");
      ASSERT_TRUE(WIFEXITED(t.WaitExit()));
      EXPECT_TRUE(EndsWith(ReadAll(root + "/listing.out"), c.message));
      EXPECT_EQ(ReadAll(root + "/notes.err"), c.told + "\n");
    }
    PtyTerminal t(25, 160);
    Start(t, c.arguments);
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    EXPECT_EQ(t.Row(5), c.told) << t.Screen();
    EXPECT_EQ(t.Row(4) + "\n", std::string(c.message).substr(1)) << t.Screen();
  }
}

// A file that cannot be read is listed with "Error.", one in a folder that
// cannot be searched is not found, and the system's reason follows on a line of
// its own. Root reads a file of mode 000, so the test runs skim as nobody where
// it can.
TEST_F(SkimOnLinux, AFileThatMayNotBeReadSaysPermissionDenied) {
  const std::string secret = drive.Write("secret.txt", "kept\n");
  const std::string locked = drive.Write("locked/x.txt", "kept\n");
  ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
  ASSERT_EQ(::chmod((drive.Root() + "/locked").c_str(), 0), 0);
  std::string as;
  if (::getuid() == 0) {
    if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
    ::chmod(drive.Root().c_str(), 0755);  // nobody reaches the folder
    as = "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  if (std::system((as + "cat '" + secret + "' >/dev/null 2>&1").c_str()) == 0) {
    GTEST_SKIP() << "a file of mode 000 can be read here";
  }
  const struct {
    const char* argument;
    const char* shown;
    std::string told;
  } cases[] = {
      {"secret.txt", "SECRET.TXT          5 bytes  Error.",
       "skim: " + secret + ": Permission denied"},
      {"locked/x.txt", "File not found.", "skim: " + locked + ": Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    PtyTerminal t(25, 160);
    t.Start({"/bin/sh", "-c", as + SKIM_BINARY + " " + c.argument}, drive.Root());
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    EXPECT_EQ(t.Row(4), c.shown) << t.Screen();
    EXPECT_EQ(t.Row(5), c.told) << t.Screen();
  }
  ::chmod((drive.Root() + "/locked").c_str(), 0755);  // for the folder's removal
}

// The kernel's own files answer some reads with an error of their own: the
// process's memory is "Input/output error" where nothing is mapped, and its
// page map refuses a read that is not of whole entries. Neither is a failing
// disk, so the walk goes on after the file's "Error.", and the page map, which
// reads without end, is "File too large." at the size limit + 1 bytes.
TEST_F(SkimOnLinux, FilesOfProcThatRefuseAReadEndNoWalk) {
  PtyTerminal t(25, 160);
  Start(t, "'/proc/self/m*' > listing.out 2> notes.err");
  ASSERT_EQ(EnterUntilEnd(t), 2);  // a file left unshown
  const std::string out = ReadAll(drive.Root() + "/listing.out");
  const size_t mem = out.find("\nMEM                 0 bytes  Error.\n");
  ASSERT_NE(mem, std::string::npos) << out;
  EXPECT_NE(out.find("\nMOUNTS ", mem), std::string::npos) << out;
  EXPECT_NE(ReadAll(drive.Root() + "/notes.err").find("/proc/self/mem: Input/output error"),
            std::string::npos);

  PtyTerminal p(25, 160);
  Start(p, "/proc/self/pagemap > listing.out");
  ASSERT_EQ(EnterUntilEnd(p), 2);
  EXPECT_TRUE(EndsWith(ReadAll(drive.Root() + "/listing.out"),
                       "\nPAGEMAP       1048543 bytes  File too large.\n"));
}

TEST_F(SkimOnLinux, ARedirectedListingHasLinuxLineEndsAndExactDosKeepsCrLf) {
  drive.Write("A.TXT", "a\r\n");
  drive.Write("B.TXT", "bb\n");
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    PtyTerminal t(25, 80);
    Start(t, "'*.txt' > listing.out", exact ? "SKIM_EXACT_DOS=1" : "SKIM_EXACT_DOS=0");
    ASSERT_EQ(EnterUntilEnd(t), 0);
    const std::string out = ReadAll(drive.Root() + "/listing.out");
    const std::string end = exact ? "\r\n" : "\n";
    EXPECT_TRUE(EndsWith(
        out, end + end + "A.TXT               3 bytes" + end + "B.TXT               3 bytes" + end))
        << out;
    EXPECT_EQ(out.rfind(end + "SKIM Version 2.0  January 1993" + end, 0), 0u) << out;
    EXPECT_EQ(Count(out, "\r"), exact ? 6u : 0u) << out;
  }
}

TEST_F(SkimOnLinux, ExactDosReadsArgumentsAndLineFeedsAsDosWould) {
  const std::string path = drive.Write("m/it.txt", "one\ntwo\n");
  drive.Write("three.txt", "one\ntwo\nthree\n");
  {
    // "/m" of the path is the /M switch again, and what is left is no file.
    PtyTerminal t(25, 80);
    Start(t, path, "SKIM_EXACT_DOS=1");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    EXPECT_FALSE(t.AltScreen());
    EXPECT_EQ(t.Row(4), "File not found.") << t.Screen();
  }
  for (const bool exact : {false, true}) {
    SCOPED_TRACE(exact);
    PtyTerminal t(25, 80);
    Start(t, "three.txt", exact ? "SKIM_EXACT_DOS=1" : "");
    ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && !t.Row(1).empty(); }));
    t.Pump(100);
    if (exact) {
      // A line feed alone is no line end, and takes no column: one line.
      EXPECT_EQ(t.Row(1), "onetwothree") << t.Screen();
      EXPECT_EQ(t.Row(2), "");
    } else {
      EXPECT_EQ(t.Row(1), "one");
      EXPECT_EQ(t.Row(3), "three");
    }
    t.Send("\r");
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  }
}

// A dot file that an argument names is shown; a pattern and a folder skip it;
// under SKIM_EXACT_DOS it stays hidden.
TEST_F(SkimOnLinux, ANamedDotFileIsShownAndPatternsSkipIt) {
  drive.Write(".bashrc", "alias ll='ls -l'\n");
  drive.Write("home/.profile", "umask 022\n");
  drive.Write("home/notes.txt", "notes\n");
  const struct {
    std::string argument, environment, listing;
  } cases[] = {
      {".bashrc", "", "BASHRC~1           17 bytes\n"},
      {drive.Root() + "/home/.profile", "", "PROFIL~1           10 bytes\n"},
      {"home/../.bashrc", "", "BASHRC~1           17 bytes\n"},
      {"'home/*.*'", "", "NOTES.TXT           6 bytes\n"},
      {"home", "", "NOTES.TXT           6 bytes\n"},
      {".bashrc", "SKIM_EXACT_DOS=1", "File not found.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument + " " + c.environment);
    PtyTerminal t(25, 80);
    Start(t, c.argument + " > listing.out", c.environment);
    ASSERT_EQ(EnterUntilEnd(t), c.listing.find("not found") != std::string::npos ? 1 : 0);
    const std::string out = ReadAll(drive.Root() + "/listing.out");
    EXPECT_TRUE(EndsWith(
        out, "share it." + std::string(c.environment.empty() ? "\n\n" : "\r\n\r\n") + c.listing))
        << out;
  }
}

// DOS's rules for names hold with and without SKIM_EXACT_DOS: a byte DOS
// refuses is "Path not found.", a folder component is cut to 8.3. A Linux name
// that holds such a byte opens from the arguments, which name it by its alias.
TEST_F(SkimOnLinux, DosNameRulesHoldWithAndWithoutExactDos) {
  drive.Write("DATA/B/X.TXT", "x\r\n");
  drive.Write("a,b.txt", "comma\n");
  for (const bool exact : {false, true}) {
    for (const auto& [argument, last] :
         {std::pair{"'A;B'", "Path not found."},
          std::pair{"'DATA/B.'", "X.TXT               3 bytes"},
          std::pair{"'*.*.*'", "Path not found."},
          std::pair{"a,b.txt", exact ? "Path not found." : "AB~1.TXT            6 bytes"}}) {
      SCOPED_TRACE(std::string(argument) + (exact ? " exact" : ""));
      PtyTerminal t(25, 80);
      Start(t, std::string(argument) + " > listing.out", exact ? "SKIM_EXACT_DOS=1" : "");
      ASSERT_EQ(EnterUntilEnd(t), std::string(last) == "Path not found." ? 1 : 0);
      const std::string end = exact ? "\r\n" : "\n";
      const std::string out = ReadAll(drive.Root() + "/listing.out");
      EXPECT_TRUE(EndsWith(out, end + end + last + end)) << out;
    }
  }
}

TEST_F(SkimOnLinux, StandardOutputThatFailsIsToldOnceOnStandardError) {
  drive.Write("A.TXT", "a\n");
  drive.Write("B.TXT", "b\n");
  const struct {
    const char* line;
    const char* told;
  } cases[] = {
      {"'*.txt' > /dev/full", "skim: standard output: No space left on device"},
      // The reader is gone by the first listing line, if not by the banner.
      {"'*.txt' | true", "skim: standard output: Broken pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PtyTerminal t(25, 80);
    // skim's own exit code, not the pipe's reader's.
    t.Start({"/bin/bash", "-o", "pipefail", "-c", std::string(SKIM_BINARY) + " " + c.line},
            drive.Root());
    ASSERT_EQ(EnterUntilEnd(t), 2) << t.Screen();  // the listing was lost
    const std::string all = Everything(t);
    EXPECT_EQ(Count(all, c.told), 1u) << all;
    EXPECT_EQ(Count(all, "skim:"), 1u) << all;
  }
}

// --help and --version are the host's own: a failing standard output is told
// once, and the status is 1.
TEST_F(SkimOnLinux, HelpAndVersionOnAFailingOutputSaySoAndExitWithOne) {
  const struct {
    const char* line;
    const char* told;
  } cases[] = {
      {"--help >/dev/full", "skim: standard output: No space left on device"},
      {"--version >/dev/full", "skim: standard output: No space left on device"},
      {"-h 1>&-", "skim: standard output: Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PtyTerminal t(25, 80);
    Start(t, c.line);
    const int status = t.WaitExit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(t.Screen(), std::string(c.told) + "\n" + std::string(24, '\n'));
  }
}

TEST_F(SkimOnLinux, ATerminalThatCannotDrawGetsTheListingAndTheReason) {
  drive.Write("A.TXT", "a\n");
  drive.Write("B.TXT", "bb\n");
  const struct {
    const char* environment;
    const char* told;
  } cases[] = {
      {"TERM=dumb", "skim: TERM=dumb has no cursor addressing: the files are listed, not shown"},
      {"unset TERM;", "skim: TERM is not set: the files are listed, not shown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment);
    PtyTerminal t(25, 80);
    Start(t, "'*.TXT'", c.environment);
    bool drew = false;
    t.WaitFor(
        [&] {
          drew = drew || t.AltScreen();
          return false;
        },
        500);
    const int status = t.WaitExit();
    ASSERT_TRUE(WIFEXITED(status));  // no key was needed: every file listed
    EXPECT_FALSE(drew);
    const std::string screen = t.Screen();
    EXPECT_EQ(t.Row(0).rfind(c.told, 0), 0u) << screen;
    EXPECT_NE(screen.find("A.TXT               2 bytes\nB.TXT               3 bytes"),
              std::string::npos)
        << screen;
  }
}

}  // namespace
