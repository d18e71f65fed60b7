// Text as it was written, in the real skim in a pseudo-terminal read by
// libvterm: each script in its code page, SKIM_CODEPAGE for a DOS PC's file,
// the find of a letter beyond ASCII, and a pager's coloured and overstruck
// input read as plain text.
#include <sys/wait.h>

#include <string>
#include <vector>

#include "pty_terminal.h"
#include "test_support.h"

namespace {

class TextOnScreen : public ::testing::Test {
 protected:
  TempDrive drive;
  const std::string skim = SKIM_BINARY;

  static bool Heading(PtyTerminal& t) { return t.Row(0).find(" lines") != std::string::npos; }
  // skim on one file, with the environment's settings before it; the heading is up.
  void Show(PtyTerminal& t, const std::string& file,
            const std::vector<std::string>& settings = {}) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), settings.begin(), settings.end());
    argv.push_back(skim);
    argv.push_back(file);
    t.Start(argv, drive.Root());
    ASSERT_TRUE(t.WaitFor([&] { return Heading(t); })) << t.Screen();
    t.Pump(50);
  }
  // A shell command line, in which $SKIM is skim, in the temporary folder.
  void Run(PtyTerminal& t, const std::string& line) {
    t.Start({"/bin/sh", "-c", "SKIM='" + skim + "'; " + line}, drive.Root());
  }
  static void Quit(PtyTerminal& t) {
    t.Send("\x1b");
    EXPECT_TRUE(WIFEXITED(t.WaitExit()));
  }
};

// Each script in the page that shows it, one cell a character; a negated
// relation shows as ■, never as the relation it negates.
TEST_F(TextOnScreen, EachScriptShowsInItsPage) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Привет, мир! Жёлтый\n", "Привет, мир! Жёлтый"},
      {"Καλημέρα κόσμε\n", "Καλημέρα κόσμε"},
      {"Zażółć gęślą jaźń\n", "Zażółć gęślą jaźń"},
      {"if a ≠ b then a ≢ b\n", "if a ■ b then a ■ b"},
      {"שלום\n", "שלום"},  // in the order it is stored, left to right, as on DOS
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    drive.Write("T.TXT", c.text);
    PtyTerminal t(25, 80);
    Show(t, "T.TXT");
    EXPECT_EQ(t.Row(1), c.shown);
    Quit(t);
  }
}

// A text written on a Russian DOS PC, in code page 866's bytes, reads right
// with SKIM_CODEPAGE=866, under SKIM_EXACT_DOS too; an unknown page is told of.
TEST_F(TextOnScreen, TheCodePageOfThePcIsTheUsersToSet) {
  drive.Write("R.TXT", "\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0\r\n");
  for (const char* exact : {"SKIM_EXACT_DOS=0", "SKIM_EXACT_DOS=1"}) {
    PtyTerminal t(25, 80);
    Show(t, "R.TXT", {"SKIM_CODEPAGE=866", exact});
    EXPECT_EQ(t.Row(1), "Привет мир") << exact;
    Quit(t);
  }
  PtyTerminal t(25, 80);
  Run(t, "SKIM_CODEPAGE=1234 $SKIM R.TXT 2>note; cat note; sleep 5");
  ASSERT_TRUE(t.WaitFor([&] { return Heading(t); })) << t.Screen();
  t.Pump(50);
  EXPECT_EQ(t.Row(1), "\u00C5\u03B1\u00BF\u00F3\u00D1\u0393 \u00BC\u00BF\u03B1");  // 437's glyphs
  t.Send("\x1b");
  EXPECT_TRUE(t.WaitForText("SKIM_CODEPAGE=1234: not a code page skim has")) << t.Screen();
}

// Typed Cyrillic finds the Cyrillic line, in either case; a typed character
// the page lacks adds nothing to the find line.
TEST_F(TextOnScreen, TheFindTakesTheLettersOfThePage) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "строка " + std::to_string(i) + "\n";
  text += "Здравствуй, МИР\n";
  drive.Write("R.TXT", text);
  PtyTerminal t(25, 80);
  Show(t, "R.TXT");
  t.Send("/");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0) == "Find:"; })) << t.Screen();
  t.Send("м漢ир");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0) == "Find: мир"; })) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "Здравствуй, МИР"; })) << t.Screen();
  Quit(t);
}

// A pager's input: git log with its colours, man with its overstrike, ls with
// its colours, all plain text.
TEST_F(TextOnScreen, APagersInputReadsAsPlainText) {
  drive.Write("page.1", ".TH PAGE 1\n.SH NAME\npage \\- a \\fBbold\\fR \\fIword\\fR\n");
  const struct {
    const char* line;
    const char* wanted;
  } cases[] = {
      {"git init -q r && cd r && git -c user.name=A -c user.email=a@b commit -q --allow-empty "
       "-m first && GIT_PAGER=$SKIM git -c color.ui=always log",
       "commit "},
      {"MANPAGER=$SKIM MANWIDTH=60 man -l page.1", "NAME"},
      {"groff -man -Tutf8 -P-c page.1 | $SKIM", "NAME"},
      {"ls --color=always / | $SKIM", "bin"},
      // the system's own manual of ls, where it has one
      {"[ -e /usr/share/man/man1/ls.1.gz ] && MANPAGER=$SKIM man ls || echo 'NAME ls'", "NAME"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PtyTerminal t(25, 80);
    Run(t, c.line);
    ASSERT_TRUE(t.WaitFor([&] { return t.Screen().find(c.wanted) != std::string::npos; }))
        << t.Screen();
    t.Pump(50);
    const std::string screen = t.Screen();
    EXPECT_EQ(screen.find("\u2190["), std::string::npos) << screen;  // ← of an ESC shown
    EXPECT_EQ(screen.find("\u25D8"), std::string::npos) << screen;   // ◘ of a backspace
    EXPECT_EQ(screen.find("NNAAMMEE"), std::string::npos) << screen;
    if (std::string(c.line).find("page.1") != std::string::npos) {
      EXPECT_NE(screen.find("page - a bold word"), std::string::npos) << screen;
    }
    t.Send("q");
    t.WaitExit();
  }
}

}  // namespace
