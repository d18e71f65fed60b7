// The terminal back end, read by a real terminal emulator: the painter on its
// own, and the real skim in a pseudo-terminal as a person would run it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"
#include "platform/host/terminal/terminal_painter.h"
#include "platform/host/terminal/terminal_type.h"
#include "platform/host/terminal/terminal.h"
#include "pty_terminal.h"
#include "test_support.h"

namespace {

// PC colour numbers to the ANSI palette index the painter must use.
constexpr int Ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

uint32_t CodePoint(const char* utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  if (s[0] < 0x80) return s[0];
  if (s[0] < 0xE0) return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
}

// Paints frames with the painter straight into an emulator.
struct PaintedTerminal {
  PtyTerminal emulator;
  term::Painter painter;
  size_t bytes = 0;
  int rows, columns;

  explicit PaintedTerminal(int terminalRows = 25, int terminalColumns = 80)
      : emulator(terminalRows, terminalColumns), rows(terminalRows), columns(terminalColumns) {
    painter.Resize(terminalRows, terminalColumns);
  }
  void Paint(const std::vector<uint16_t>& cells, int cursorRow = 0, int cursorColumn = 0) {
    std::string out;
    painter.Paint(cells.data(), 25, cursorRow, cursorColumn, out);
    bytes = out.size();
    emulator.Show(out);
  }
  // Whether the emulator shows exactly the cells.
  void ExpectShows(const std::vector<uint16_t>& cells) {
    for (int r = 0; r < std::min(rows, 25); ++r) {
      for (int c = 0; c < std::min(columns, 80); ++c) {
        const uint16_t cell = cells[r * 80 + c];
        const VTermScreenCell shown = emulator.Cell(r, c);
        ASSERT_EQ(shown.chars[0] ? shown.chars[0] : ' ', CodePoint(cp437::Glyphs[cell & 0xFF]))
            << r << "," << c;
        const uint8_t attribute = static_cast<uint8_t>(cell >> 8);
        if (attribute == 0x07) {
          ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&shown.fg)) << r << "," << c;
          ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&shown.bg)) << r << "," << c;
          continue;
        }
        ASSERT_TRUE(VTERM_COLOR_IS_INDEXED(&shown.fg));
        ASSERT_EQ(shown.fg.indexed.idx, Ansi[attribute & 15]) << r << "," << c;
        ASSERT_EQ(shown.bg.indexed.idx, Ansi[(attribute >> 4) & 7]) << r << "," << c;
        ASSERT_EQ(shown.attrs.blink, (attribute & 0x80) ? 1u : 0u) << r << "," << c;
      }
    }
    // Nothing of the screen spills beyond its 80 columns and 25 rows.
    for (int r = 0; r < rows; ++r) {
      for (int c = r < 25 ? 80 : 0; c < columns; ++c) {
        ASSERT_EQ(emulator.Cell(r, c).chars[0], 0u) << r << "," << c;
      }
    }
  }
};

TEST(Painter, EveryGlyphAndEveryAttributeCellByCell) {
  PaintedTerminal t;
  std::vector<uint16_t> cells(25 * 80, 0x0720);
  for (int i = 0; i < 256; ++i) {
    cells[i] = static_cast<uint16_t>(0x1F00 | i);            // every character
    cells[800 + i] = static_cast<uint16_t>((i << 8) | 'A');  // every attribute
  }
  t.Paint(cells);
  t.ExpectShows(cells);
}

TEST(Painter, OnlyChangesAreSentAndRowShiftsAreScrolled) {
  PaintedTerminal t;
  std::vector<uint16_t> cells(25 * 80);
  auto fill = [&](int first) {
    for (int r = 0; r < 25; ++r) {
      const std::string line =
          r == 0 ? "HEADING" : "line " + std::to_string(first + r) + " of text";
      for (int c = 0; c < 80; ++c) {
        const char ch = c < static_cast<int>(line.size()) ? line[c] : ' ';
        cells[r * 80 + c] =
            static_cast<uint16_t>((r == 0 ? 0x4F00 : 0x1F00) | static_cast<uint8_t>(ch));
      }
    }
  };
  fill(0);
  t.Paint(cells, 1, 0);
  t.ExpectShows(cells);
  t.Paint(cells, 1, 0);
  EXPECT_EQ(t.bytes, 0u);  // nothing changed, nothing sent
  for (int step : {1, 1, -1, 24, -24, 3}) {
    static int first = 0;
    first += step;
    fill(first);
    t.Paint(cells, 1, 0);
    t.ExpectShows(cells);
    if (step == 1 || step == -1) {
      EXPECT_TRUE(t.painter.LastFrameScrolled());
      EXPECT_LT(t.bytes, 200u);
    }
  }
}

TEST(Painter, RandomFramesAlwaysEndShownExactly) {
  for (const auto& [terminalRows, terminalColumns] :
       {std::pair{25, 80}, std::pair{30, 100}, std::pair{20, 60}}) {
    SCOPED_TRACE(terminalColumns);
    PaintedTerminal t(terminalRows, terminalColumns);
    std::mt19937 random(7);
    std::vector<uint16_t> cells(25 * 80, 0x0720);
    for (int frame = 0; frame < 300; ++frame) {
      const int kind = static_cast<int>(random() % 4);
      if (kind == 0) {  // a few scattered cells
        for (int i = 0; i < 30; ++i)
          cells[random() % cells.size()] = static_cast<uint16_t>(random());
      } else if (kind == 3) {  // rows shifted sideways by a few columns
        const int shift = static_cast<int>(random() % 7) - 3;
        std::vector<uint16_t> next = cells;
        for (int r = 0; r < 25; ++r) {
          for (int c = 0; c < 80; ++c) {
            const int from = c + shift;
            next[r * 80 + c] =
                from >= 0 && from < 80 ? cells[r * 80 + from] : static_cast<uint16_t>(random());
          }
        }
        cells = next;
      } else {  // rows shifted up or down inside a band
        const int top = static_cast<int>(random() % 10),
                  bottom = 15 + static_cast<int>(random() % 10);
        const int shift = 1 + static_cast<int>(random() % 5);
        std::vector<uint16_t> next = cells;
        for (int r = top; r <= bottom; ++r) {
          const int from = kind == 1 ? r + shift : r - shift;
          for (int c = 0; c < 80; ++c) {
            next[r * 80 + c] = from >= top && from <= bottom ? cells[from * 80 + c]
                                                             : static_cast<uint16_t>(random());
          }
        }
        cells = next;
      }
      t.Paint(cells, static_cast<int>(random() % 25), static_cast<int>(random() % 80));
      SCOPED_TRACE(frame);
      t.ExpectShows(cells);
    }
  }
}

// ---- The terminal's abilities, byte by byte ---------------------------------

// One control sequence of a frame: CSI with its parameters and final byte.
struct Control {
  std::string parameters;
  char final;
};

// The CSI sequences of `bytes`, in order.
std::vector<Control> Controls(const std::string& bytes) {
  std::vector<Control> found;
  for (size_t i = 0; i + 1 < bytes.size(); ++i) {
    if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
    size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
    if (end == bytes.size()) break;
    found.push_back({bytes.substr(i + 2, end - i - 2), bytes[end]});
    i = end;
  }
  return found;
}

std::vector<int> Numbers(const std::string& parameters) {
  std::vector<int> numbers;
  size_t at = 0;
  while (at <= parameters.size()) {
    size_t end = parameters.find(';', at);
    if (end == std::string::npos) end = parameters.size();
    numbers.push_back(std::atoi(parameters.substr(at, end - at).c_str()));
    at = end + 1;
  }
  return numbers;
}

// A screen as the program draws one: a red heading, text in white on blue with
// blank runs, tab gaps and empty rows.
std::vector<uint16_t> TypicalScreen(int first) {
  std::vector<uint16_t> cells(25 * 80);
  for (int r = 0; r < 25; ++r) {
    std::string line = r == 0 ? "A.TXT        12345   Line 1"
                              : "line " + std::to_string(first + r) + " of a text long enough to scroll";
    const int n = first + r + 100;
    if (r > 0 && n % 3 == 0) line += "          after a tab gap";
    if (r > 0 && n % 5 == 4) line.clear();
    for (int c = 0; c < 80; ++c) {
      const char ch = c < static_cast<int>(line.size()) ? line[c] : ' ';
      cells[r * 80 + c] = static_cast<uint16_t>((r == 0 ? 0x4F00 : 0x1F00) | static_cast<uint8_t>(ch));
    }
  }
  return cells;
}

host::TerminalEnvironment Environment(const char* term) {
  host::TerminalEnvironment env;
  env.term = term;
  return env;
}

// Each type's entry, from Debian's ncurses-base: what the painter may send it
// and what it sends. Without bce nothing is erased in a colour the terminal
// would not fill, without ech no CSI X, without csr no scrolling region, without
// ich and dch no shift of characters, and the colours as the entry has them.
TEST(PainterAbilities, EachTerminalTypeGetsOnlyWhatItsEntryHas) {
  using term::Colours;
  struct Case {
    const char* term;
    bool bce, ech, scroll, shift, alternate, hides;
    Colours colours;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, true, true, true, true, Colours::Sixteen},
      {"xterm", true, true, true, true, true, true, Colours::Sixteen},
      {"screen", false, false, true, true, true, true, Colours::EightBold},
      {"screen-256color", false, false, true, true, true, true, Colours::Sixteen},
      {"linux", true, true, true, true, false, true, Colours::EightBold},
      {"vt100", false, false, false, false, false, false, Colours::Mono},
      {"ansi", false, true, false, true, false, false, Colours::EightBold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    const term::Abilities can = host::TerminalAbilities(Environment(c.term));
    EXPECT_EQ(can.backgroundErase, c.bce);
    EXPECT_EQ(can.eraseCharacters, c.ech);
    EXPECT_EQ(can.scrollRegion, c.scroll);
    EXPECT_EQ(can.shiftCharacters, c.shift);
    EXPECT_EQ(can.alternateScreen, c.alternate);
    EXPECT_EQ(!can.hideCursor.empty(), c.hides);
    EXPECT_EQ(can.colours, c.colours);

    term::Painter painter;
    painter.SetAbilities(can);
    painter.Resize(25, 80);
    PtyTerminal emulator(25, 80);
    std::string bytes;
    std::vector<uint16_t> cells = TypicalScreen(0);
    painter.Paint(cells.data(), 25, 1, 0, bytes, false);
    for (int first : {1, 2, -1}) {  // scrolled a row at a time
      cells = TypicalScreen(first);
      painter.Paint(cells.data(), 25, 1, 0, bytes, false);
    }
    std::vector<uint16_t> shifted = cells;  // the text moved sideways
    for (int r = 1; r < 25; ++r) {
      for (int col = 0; col < 80; ++col) shifted[r * 80 + col] = cells[r * 80 + std::min(79, col + 2)];
    }
    painter.Paint(shifted.data(), 25, 0, 5, bytes, true);
    emulator.Show(bytes);
    for (int r = 0; r < 25; ++r) {
      std::string want;
      for (int col = 0; col < 80; ++col) want += static_cast<char>(shifted[r * 80 + col] & 0xFF);
      while (!want.empty() && want.back() == ' ') want.pop_back();
      ASSERT_EQ(emulator.Row(r), want) << r;
    }
    bool defaultBackground = true;  // the terminal's own background in force
    std::string finals;
    for (const Control& control : Controls(bytes)) {
      const std::string what = control.parameters + control.final;
      finals += control.final;
      if (control.final == 'm') {
        for (int n : Numbers(control.parameters)) {
          if (n == 0 || n == 49) defaultBackground = true;
          if ((n >= 40 && n <= 47) || n == 7) defaultBackground = false;
          EXPECT_FALSE(n >= 90 && n <= 97 && c.colours != Colours::Sixteen) << what;
          EXPECT_FALSE(n >= 30 && n <= 47 && c.colours == Colours::Mono) << what;
          EXPECT_FALSE(n == 1 && c.colours == Colours::Sixteen) << what;
        }
      }
      const bool erase = control.final == 'X' || control.final == 'K' || control.final == 'J';
      EXPECT_TRUE(!erase || c.bce || defaultBackground) << what;
      EXPECT_TRUE(c.scroll || (control.final != 'r' || control.parameters.empty())) << what;
    }
    // What the entry has is used, what it lacks never sent.
    auto sent = [&](const char* any) { return finals.find_first_of(any) != std::string::npos; };
    EXPECT_EQ(sent("X"), c.ech && c.bce);
    EXPECT_EQ(sent("LM"), c.scroll);
    EXPECT_EQ(sent("@P"), c.shift);
    EXPECT_EQ(sent("G"), can.columnAddress);
    EXPECT_EQ(bytes.find("?25") != std::string::npos, c.hides);
    // In eight colours the heading's bright white is bold white.
    if (c.colours == Colours::EightBold) {
      EXPECT_NE(bytes.find("\x1b[0;1;37;41m"), std::string::npos);
    }
    if (c.colours == Colours::Mono) {  // the red heading reversed, the blue text bold
      EXPECT_NE(bytes.find("\x1b[0;1;7m"), std::string::npos);
      EXPECT_NE(bytes.find("\x1b[0;1m"), std::string::npos);
    }
  }
}

// 24-bit colour where the entry says RGB or Tc, or COLORTERM says so of a
// terminal that is not GNU screen; SKIM_PALETTE=terminal keeps the terminal's.
TEST(PainterAbilities, ThePcsOwnColoursWhereTheTerminalTakesThem) {
  using term::Colours;
  TempDrive folder;
  folder.Write("src", "x-rgb|RGB terminal,\n  cup=\\E[%i%p1%d;%p2%dH, colors#256, RGB,\n"
                      "x-tc|Tc terminal,\n  cup=\\E[%i%p1%d;%p2%dH, colors#256, Tc,\n");
  ASSERT_EQ(std::system(("tic -x -o '" + folder.Root() + "/ti' '" + folder.Root() + "/src'").c_str()), 0);
  ::setenv("TERMINFO", (folder.Root() + "/ti").c_str(), 1);
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* palette;
    bool sty;
    Colours colours;
  };
  const Case cases[] = {
      {"x-rgb", nullptr, nullptr, false, Colours::Rgb},
      {"x-tc", nullptr, nullptr, false, Colours::Rgb},
      {"x-rgb", nullptr, "terminal", false, Colours::Sixteen},
      {"xterm-256color", "truecolor", nullptr, false, Colours::Rgb},
      {"xterm-256color", "24bit", nullptr, false, Colours::Rgb},
      {"xterm-256color", "yes", nullptr, false, Colours::Sixteen},
      {"xterm-256color", "truecolor", "terminal", false, Colours::Sixteen},
      {"screen-256color", "truecolor", nullptr, false, Colours::Sixteen},
      {"xterm-256color", "truecolor", nullptr, true, Colours::Sixteen},  // inside GNU screen
      {"vt100", "truecolor", nullptr, false, Colours::Mono},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " " + (c.colorTerm ? c.colorTerm : "-"));
    host::TerminalEnvironment env = Environment(c.term);
    env.colorTerm = c.colorTerm;
    env.palette = c.palette;
    env.gnuScreen = env.multiplexer = c.sty;
    EXPECT_EQ(host::TerminalAbilities(env).colours, c.colours);
  }
  ::unsetenv("TERMINFO");

  // The VGA's palette, light grey on black included; the row's text ends in
  // the terminal's own colours.
  term::Abilities rgb;
  rgb.colours = Colours::Rgb;
  term::Painter painter;
  painter.SetAbilities(rgb);
  std::vector<uint16_t> cells(25 * 80, 0x0720);
  cells[0] = 0x1F41;
  cells[1] = 0x0B42;
  std::string bytes;
  painter.Paint(cells.data(), 25, 0, 0, bytes);
  EXPECT_NE(bytes.find("38;2;255;255;255;48;2;0;0;170m"), std::string::npos);
  EXPECT_NE(bytes.find("38;2;85;255;255;48;2;0;0;0m"), std::string::npos);
  EXPECT_NE(bytes.find("38;2;170;170;170;48;2;0;0;0m"), std::string::npos);
  std::string row;
  painter.AppendRowText(cells.data(), 80, row);
  EXPECT_EQ(row.substr(row.size() - 4), "\x1b[0m");
  PtyTerminal emulator(25, 80);
  emulator.Show(bytes);
  const VTermScreenCell a = emulator.Cell(0, 0), grey = emulator.Cell(0, 5);
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&a.bg));
  EXPECT_EQ(a.bg.rgb.blue, 0xAA);
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&grey.fg));
  EXPECT_EQ(grey.fg.rgb.red, 0xAA);
}

// The answers to the alternate-screen question are found among keys typed ahead.
TEST(PainterAbilities, CursorReportsAreFoundAmongTypedKeys) {
  int reports[2][2] = {};
  std::string rest;
  EXPECT_EQ(host::CursorReports("a\x1b[3;14Rb\x1b[25;80R\x1b[1;2", reports, 2, rest), 2u);
  EXPECT_EQ(reports[0][0], 3);
  EXPECT_EQ(reports[0][1], 14);
  EXPECT_EQ(reports[1][0], 25);
  EXPECT_EQ(reports[1][1], 80);
  EXPECT_EQ(rest, "ab\x1b[1;2");
  rest.clear();
  EXPECT_EQ(host::CursorReports("\x1b[A\x1b[;R", reports, 2, rest), 0u);
  EXPECT_EQ(rest, "\x1b[A\x1b[;R");
}

// ---- The real program in a pseudo-terminal ---------------------------------

class SkimInTerminal : public ::testing::Test {
 protected:
  TempDrive drive;
  std::vector<std::string> Command(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {SKIM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
  static bool SameModes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
  }
};

const char* const BannerLine = "SKIM Version 2.0  January 1993";

TEST_F(SkimInTerminal, ThreeFilesWithEnterGiveBackTheMainScreen) {
  drive.Write("A.TXT", "first file\r\n");
  drive.Write("B.TXT", "second file\r\n");
  drive.Write("C.TXT", "third file\r\n");
  PtyTerminal t(25, 80);
  t.Show("$ earlier output\r\n$ skim *.txt\r\n");
  t.Start(Command({"*.txt"}), drive.Root());
  for (const char* text : {"first file", "second file", "third file"}) {
    ASSERT_TRUE(t.WaitForText(text)) << t.Screen();
    EXPECT_TRUE(t.AltScreen());
    EXPECT_EQ(t.Row(0).substr(0, 5), std::string(text) == "first file"    ? "A.TXT"
                                     : std::string(text) == "second file" ? "B.TXT"
                                                                          : "C.TXT");
    t.Send("\r");
  }
  const int status = t.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(t.Row(0), "$ earlier output");
  EXPECT_EQ(t.Row(1), "$ skim *.txt");
  EXPECT_EQ(t.Row(2), "");
  EXPECT_EQ(t.Row(3), BannerLine);
  EXPECT_EQ(t.Row(6), "A.TXT              12 bytes");
  EXPECT_EQ(t.Row(7), "B.TXT              13 bytes");
  EXPECT_EQ(t.Row(8), "C.TXT              12 bytes");
  EXPECT_EQ(t.Cursor().row, 9);
  EXPECT_EQ(t.Cursor().col, 0);
  EXPECT_TRUE(t.CursorVisible());
}

TEST_F(SkimInTerminal, EscInTheFirstFileListsOnlyThatFile) {
  drive.Write("A.TXT", "first\r\n");
  drive.Write("B.TXT", "second\r\n");
  PtyTerminal t(25, 80);
  t.Start(Command({"*.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("first"));
  t.Send("\x1b");  // a lone ESC: the Esc key after the pause
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_NE(t.Screen().find("A.TXT"), std::string::npos);
  EXPECT_EQ(t.Screen().find("B.TXT"), std::string::npos);
}

// A terminal whose entry has no alternate screen (ansi): the picture is drawn
// on the main screen, the shell's lines pushed into the scrollback first; after
// each file the screen is cleared and the open listing line written again at
// the top, so the listing goes on below it and the prompt never lands on text.
TEST_F(SkimInTerminal, WithoutAnAlternateScreenTheListingGoesOnFromTheTop) {
  drive.Write("A.TXT", "first\r\nof a\r\n");
  drive.Write("B.TXT", "second\r\nof b\r\n");
  PtyTerminal t(25, 80);
  t.Show("$ echo the shell was here\r\nthe shell was here\r\n");
  t.Start({"/usr/bin/env", "TERM=ansi", SKIM_BINARY, "*.TXT"}, drive.Root());
  ASSERT_TRUE(t.WaitForText("of a")) << t.Screen();
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(t.Output().find("\x1b[?1049h"), std::string::npos);
  t.Send("\r");
  ASSERT_TRUE(t.WaitForText("of b")) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  t.Pump(100);
  // The last file's listing line at the top, the prompt's place below it.
  EXPECT_EQ(t.Row(0).substr(0, 6), "B.TXT ") << t.Screen();
  EXPECT_EQ(t.Cursor().row, 1);
  EXPECT_EQ(t.Screen().find("of a"), std::string::npos) << t.Screen();
  EXPECT_EQ(t.Screen().find("of b"), std::string::npos) << t.Screen();
  // The shell's lines and the first listing line went up into the scrollback.
  bool shell = false, first = false;
  for (const std::string& line : t.Scrollback()) {
    shell = shell || line == "the shell was here";
    first = first || line.compare(0, 6, "A.TXT ") == 0;
  }
  EXPECT_TRUE(shell);
  EXPECT_TRUE(first);
}

// With COLORTERM=truecolor the PC's own colours: the heading's bright white on
// red and the text's bright white on blue as the VGA has them.
TEST_F(SkimInTerminal, TrueColourPaintsThePcsOwnColours) {
  drive.Write("A.TXT", "some text\r\n");
  PtyTerminal t(25, 80);
  t.Start({"/usr/bin/env", "COLORTERM=truecolor", SKIM_BINARY, "A.TXT"}, drive.Root());
  ASSERT_TRUE(t.WaitForText("some text")) << t.Screen();
  const VTermScreenCell heading = t.Cell(0, 0), text = t.Cell(1, 0);
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&heading.bg));
  EXPECT_EQ(heading.bg.rgb.red, 0xAA);
  EXPECT_EQ(heading.bg.rgb.blue, 0x00);
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&text.bg));
  EXPECT_EQ(text.bg.rgb.red, 0x00);
  EXPECT_EQ(text.bg.rgb.blue, 0xAA);
  ASSERT_TRUE(VTERM_COLOR_IS_RGB(&text.fg));
  EXPECT_EQ(text.fg.rgb.green, 0xFF);
  t.Send("\x1b");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
}

TEST_F(SkimInTerminal, KeysPageAndCtrlCDoesNothing) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  drive.Write("A.TXT", text);
  PtyTerminal t(24, 80);  // the usual default: a page of 23 rows
  t.Start(Command({"A.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("line 23"));
  EXPECT_EQ(t.Row(23), "line 23");
  t.Send("\x1b[6~");  // PgDn
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 24"; })) << t.Screen();
  t.Send("\x1b[B");  // Down
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 25"; })) << t.Screen();
  t.Send("\x1bOA");  // Up, as an application-mode cursor key
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 24"; })) << t.Screen();
  t.Send("\x03");
  t.Kill(SIGINT);
  t.Pump(200);
  EXPECT_EQ(t.Row(1), "line 24");
  t.Send("\x1b[F");  // End
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1).empty() && t.Row(23).empty(); })) << t.Screen();
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
}

TEST_F(SkimInTerminal, PagerLettersAndTheFind) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  drive.Write("A.TXT", text);
  PtyTerminal t(24, 80);
  t.Start(Command({"A.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("line 23"));
  t.Send(" ");  // Space pages down
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 24"; })) << t.Screen();
  t.Send("/");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0) == "Find:"; })) << t.Screen();
  t.Send("LINE 9q");  // q is typed, not the end
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0) == "Find: LINE 9q"; })) << t.Screen();
  EXPECT_EQ(t.Cursor().row, 0);
  EXPECT_EQ(t.Cursor().col, 13);
  EXPECT_TRUE(t.CursorVisible());  // shown where the find line is typed
  t.Send("\x7f\r");  // Backspace (DEL, as terminals send it), Enter
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 90"; })) << t.Screen();
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(0).substr(0, 5) == "A.TXT"; })) << t.Screen();
  EXPECT_TRUE(t.WaitFor([&] { return !t.CursorVisible(); }));  // hidden over the text
  EXPECT_EQ(t.Cursor().row, 1);  // where the PC's stands, on the text's first cell
  EXPECT_EQ(t.Cursor().col, 0);
  const VTermScreenCell heading = t.Cell(0, 0), lit = t.Cell(1, 5), after = t.Cell(1, 6);
  EXPECT_EQ(lit.bg.indexed.idx, heading.bg.indexed.idx);  // "line 9" in the heading colour
  EXPECT_NE(after.bg.indexed.idx, heading.bg.indexed.idx);
  t.Send("n");
  ASSERT_TRUE(t.WaitFor([&] { return t.Row(1) == "line 91"; })) << t.Screen();
  t.Send("q");
  const int status = t.WaitExit();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_FALSE(t.AltScreen());
}

TEST_F(SkimInTerminal, ColoursOfTheHeadingAndText) {
  drive.Write("A.TXT", "text\r\n");
  PtyTerminal t(25, 80);
  t.Start(Command({"A.TXT", "/C:112,14"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("text"));
  const VTermScreenCell heading = t.Cell(0, 0), body = t.Cell(1, 0), blank = t.Cell(24, 79);
  EXPECT_EQ(heading.fg.indexed.idx, 0);  // 112: black on light grey
  EXPECT_EQ(heading.bg.indexed.idx, 7);
  EXPECT_EQ(body.fg.indexed.idx, 11);  // 14: yellow on black
  EXPECT_EQ(body.bg.indexed.idx, 0);
  EXPECT_EQ(blank.bg.indexed.idx, 0);
  t.Send("\r");
  t.WaitExit();
}

TEST_F(SkimInTerminal, AResizeRepaints) {
  drive.Write("A.TXT", "top line\r\nsecond\r\n");
  PtyTerminal t(25, 80);
  t.Start(Command({"A.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitForText("top line"));
  t.Resize(30, 100);
  ASSERT_TRUE(
      t.WaitFor([&] { return t.Row(1) == "top line" && t.Row(0).substr(0, 5) == "A.TXT"; }));
  t.Resize(10, 40);  // smaller than the PC's screen: its top left
  t.WaitFor([&] { return t.Row(0).substr(0, 5) == "A.TXT" && t.Row(2) == "second"; });
  EXPECT_EQ(t.Row(0).substr(0, 5), "A.TXT");
  EXPECT_EQ(t.Row(1), "top line");
  EXPECT_EQ(t.Row(2), "second");
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_FALSE(t.AltScreen());
}

TEST_F(SkimInTerminal, HelpPictureStaysOnTheMainScreen) {
  PtyTerminal t(25, 80);
  t.Show("old line one\r\nold line two\r\n");
  t.Start(Command({}), drive.Root());
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_FALSE(t.AltScreen());
  EXPECT_EQ(
      t.Row(0), " \u250C" + [] {
        std::string s;
        for (int i = 0; i < 76; ++i) s += "\u2500";
        return s;
      }() + "\u2510");
  EXPECT_EQ(t.Row(1).substr(0, 35), " \u2502SKIM d:path\\file /T:x /C:x,x /M");
  EXPECT_EQ(t.Row(19), "");
  EXPECT_EQ(t.Cursor().row, 19);
  EXPECT_EQ(t.Cursor().col, 0);
  bool pushed = false;  // the old contents went into the scrollback
  for (const std::string& line : t.Scrollback()) pushed = pushed || line == "old line one";
  EXPECT_TRUE(pushed);
}

TEST_F(SkimInTerminal, PathAndFileNotFound) {
  for (const auto& [fileSpec, message] :
       {std::pair{"NODIR\\*.*", "Path not found."}, std::pair{"*.XYZ", "File not found."}}) {
    PtyTerminal t(25, 80);
    t.Start(Command({fileSpec}), drive.Root());
    ASSERT_TRUE(WIFEXITED(t.WaitExit()));
    EXPECT_EQ(t.Row(4), message);
    EXPECT_FALSE(t.AltScreen());
  }
}

TEST_F(SkimInTerminal, AListingLineInTheLastRowScrollsOnce) {
  drive.Write("A.TXT", "a\r\n");
  drive.Write("B.TXT", "b\r\n");
  PtyTerminal t(10, 80);
  for (int i = 0; i < 9; ++i) t.Show("filler " + std::to_string(i) + "\r\n");
  t.Start(Command({"*.TXT"}), drive.Root());
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen(); }));
  t.Send("\r");
  ASSERT_TRUE(t.WaitFor([&] { return t.AltScreen() && t.Row(0).substr(0, 5) == "B.TXT"; }));
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_EQ(t.Row(7), "A.TXT               3 bytes");
  EXPECT_EQ(t.Row(8), "B.TXT               3 bytes");
  EXPECT_EQ(t.Row(9), "");
  EXPECT_EQ(t.Cursor().row, 9);
}

TEST_F(SkimInTerminal, ModesComeBackOnExitAndWhenKilled) {
  drive.Write("A.TXT", "shown\r\n");
  for (int signal : {0, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    PtyTerminal t(25, 80);
    t.Start(Command({"A.TXT"}), drive.Root());
    const termios before = t.InitialModes();
    ASSERT_TRUE(t.WaitForText("shown"));
    EXPECT_FALSE(SameModes(t.Modes(), before));  // raw while it runs
    if (signal == 0) {
      t.Send("\r");
    } else {
      t.Kill(signal);
    }
    const int status = t.WaitExit();
    if (signal == 0) {
      EXPECT_TRUE(WIFEXITED(status));
    } else {
      EXPECT_TRUE(WIFSIGNALED(status));
    }
    EXPECT_TRUE(SameModes(t.Modes(), before));
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.CursorVisible());
  }
}

TEST_F(SkimInTerminal, RedirectedStandardOutputStillShowsTheFile) {
  drive.Write("A.TXT", "visible\r\n");
  PtyTerminal t(25, 80);
  const std::string out = drive.Root() + "/listing.out";
  t.Start({"/bin/sh", "-c", std::string(SKIM_BINARY) + " A.TXT > " + out}, drive.Root());
  ASSERT_TRUE(t.WaitForText("visible"));
  t.Send("\r");
  ASSERT_TRUE(WIFEXITED(t.WaitExit()));
  EXPECT_FALSE(t.AltScreen());
  std::ifstream file(out, std::ios::binary);
  const std::string listing((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  EXPECT_NE(listing.find("A.TXT               9 bytes\n"), std::string::npos);  // LF: a file
  EXPECT_EQ(t.Screen().find("SKIM"), std::string::npos);
}

}  // namespace

namespace {

// With no terminal at all the screen goes nowhere and every key is Enter: the
// run lists every match and ends.
TEST(SkimWithoutTerminal, ListsEveryMatchAndEnds) {
  TempDrive drive;
  drive.Write("A.TXT", "a\r\n");
  drive.Write("B.TXT", "bb\r\n");
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal from here on
    dup2(out[1], 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 2);
    if (chdir(drive.Root().c_str()) != 0) _exit(126);
    execl(SKIM_BINARY, SKIM_BINARY, "*.TXT", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string listing;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    listing.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(listing.find("\nA.TXT               3 bytes\nB.TXT               4 bytes\n"),
            std::string::npos)
      << listing;
  EXPECT_EQ(listing.find("\x1b"), std::string::npos);  // nothing of the screen
}

}  // namespace
