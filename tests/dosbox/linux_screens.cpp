// The Linux half of the DOSBox comparison: runs the Linux skim in a pseudo-
// terminal read by libvterm, with the keys of a runner script, and writes the
// screens in the runner's own format, so that one comparison reads both.
//
//     linux_screens SKIM FOLDER ROWS SCRIPT BASE [STDOUT]
//
// SKIM runs in FOLDER on a terminal of ROWS x 80 with the command tail of the
// script's T line, split at blanks. BASE.001, BASE.002, ... get the screens of
// the D steps and, last, the screen after the program has ended; BASE.RES its
// wait status. With STDOUT, standard output goes to that file; otherwise it
// goes to the terminal, as the console on DOS goes to the screen. SKIM gets
// this program's environment: SKIM_EXACT_DOS=1 in it for the DOS screens.
//
// Steps: K aa ss types the keystroke as a terminal sends it; B sends SIGINT,
// which the host raises as interrupt 1Bh; C types Ctrl-C; W types Ctrl-C and
// x, as the DOS side types them on the emulated keyboard. DOS runs a step when
// the program asks for a key; here a step waits until the terminal has had no
// output for a while, the nearest a terminal comes to "the program waits".
// Once the steps are used up, Esc is typed until the program ends, as the
// runner answers Esc on DOS. With SKIM_SCREENS_EXPECT naming the base of the
// DOS screens of the same script, a screen that differs from its DOS screen is
// given up to 3 s more to come right before it is taken.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/text/cp437.h"
#include "platform/pc_facts.h"
#include "pty_terminal.h"

namespace {

int QuietMs() {
  const char* text = getenv("SKIM_SCREENS_QUIET_MS");
  return text ? atoi(text) : 150;
}

// Reads until the terminal has been quiet for `ms`, at most 10 s in all.
void WaitQuiet(PtyTerminal& terminal, int ms) {
  for (int round = 0; round < 10000 / ms; ++round) {
    const size_t before = terminal.BytesReceived();
    terminal.Pump(ms);
    if (terminal.BytesReceived() == before) return;
  }
}

// Code page 437 back from the glyphs the host paints. The blank of code 0 and
// the no-break space of code 255 both read back as a blank, as a person sees
// them.
std::map<uint32_t, uint8_t> CodeOfGlyph() {
  std::map<uint32_t, uint8_t> codes;
  for (int code = 255; code >= 1; --code) {
    const auto* s = reinterpret_cast<const unsigned char*>(&cp437::Glyphs[code][0]);
    uint32_t point = s[0];
    if (s[0] >= 0xE0) {
      point = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
    } else if (s[0] >= 0xC0) {
      point = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    }
    codes[point] = static_cast<uint8_t>(code);
  }
  codes[0x20] = 0x20;
  codes[0xA0] = 0x20;
  return codes;
}

// PC colours back from the ANSI palette indexes the host uses: the default
// colours are the PC's light grey on black, bit 7 blinks.
uint8_t AttributeOf(const VTermScreenCell& cell) {
  static constexpr int PcOfAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  int fg = 7, bg = 0;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    fg = PcOfAnsi[cell.fg.indexed.idx & 15];
  }
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    bg = PcOfAnsi[cell.bg.indexed.idx & 15] & 7;
  }
  return static_cast<uint8_t>((cell.attrs.blink ? 0x80 : 0) | bg << 4 | fg);
}

std::string Numbered(const std::string& base, int n) {
  std::string digits = std::to_string(n);
  return base + "." + std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits;
}

// One screen in the runner's format: a 32-byte header, then the cells.
std::string Screen(const PtyTerminal& terminal, int rows) {
  static const std::map<uint32_t, uint8_t> codes = CodeOfGlyph();
  std::string bytes(32, '\0');
  const VTermPos cursor = terminal.Cursor();
  bytes[0] = 3;  // 80 x 25 colour text
  bytes[1] = 80;
  bytes[2] = static_cast<char>(rows - 1);
  bytes[3] = static_cast<char>(cursor.col);
  bytes[4] = static_cast<char>(cursor.row);
  bytes[7] = terminal.AltScreen() ? 1 : 0;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 80; ++c) {
      const VTermScreenCell cell = terminal.Cell(r, c);
      const uint32_t point = cell.chars[0] ? cell.chars[0] : ' ';
      const auto found = codes.find(point);
      bytes += static_cast<char>(found != codes.end() ? found->second : '?');
      bytes += static_cast<char>(AttributeOf(cell));
    }
  }
  return bytes;
}

// Whether a screen shows what the DOS screen in the file shows, in the rows
// both have: the same cursor and cells (a NUL shows as a blank).
bool ShowsTheSame(const std::string& screen, const std::string& dosFile) {
  std::ifstream in(dosFile, std::ios::binary);
  const std::string dos((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (dos.size() < 32 || dos[3] != screen[3] || dos[4] != screen[4]) return false;
  const size_t bytes = std::min(dos.size(), screen.size());
  for (size_t i = 32; i < bytes; ++i) {
    const char d = (i % 2 == 0 && dos[i] == 0) ? ' ' : dos[i];
    if (d != screen[i]) return false;
  }
  return true;
}

// Takes a screen once the terminal is quiet. With the DOS screen of the same
// step at hand (SKIM_SCREENS_EXPECT names its base), a screen that differs is
// read on for a while before it is taken, so that a slow machine makes no
// false difference; a real one stays.
void Dump(PtyTerminal& terminal, int rows, const std::string& name, int n, int quiet) {
  WaitQuiet(terminal, quiet);
  std::string screen = Screen(terminal, rows);
  if (const char* expect = getenv("SKIM_SCREENS_EXPECT")) {
    const std::string dosFile = Numbered(expect, n);
    for (int waited = 0; waited < 3000 && !ShowsTheSame(screen, dosFile); waited += 50) {
      terminal.Pump(50);
      screen = Screen(terminal, rows);
    }
  }
  std::ofstream(name, std::ios::binary) << screen;
}

void TypeKey(PtyTerminal& terminal, unsigned ascii, unsigned scan) {
  static const std::map<unsigned, VTermKey> extended = {
      {Scan::Home, VTERM_KEY_HOME},   {Scan::Up, VTERM_KEY_UP},
      {Scan::PgUp, VTERM_KEY_PAGEUP}, {Scan::Left, VTERM_KEY_LEFT},
      {Scan::Right, VTERM_KEY_RIGHT}, {Scan::End, VTERM_KEY_END},
      {Scan::Down, VTERM_KEY_DOWN},   {Scan::PgDn, VTERM_KEY_PAGEDOWN},
      {Scan::Insert, VTERM_KEY_INS},  {Scan::Delete, VTERM_KEY_DEL},
  };
  if (ascii >= 0x80) {
    terminal.Send(cp437::Glyphs[ascii]);  // as a Linux hand types the character
  } else if (ascii != 0) {
    terminal.Send(std::string(1, static_cast<char>(ascii)));
  } else if (scan >= Scan::F1 && scan <= Scan::F10) {
    const int n = static_cast<int>(scan - Scan::F1) + 1;
    terminal.SendKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(n)));
  } else if (const auto found = extended.find(scan); found != extended.end()) {
    terminal.SendKey(found->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s SKIM FOLDER ROWS SCRIPT BASE [STDOUT]\n", argv[0]);
    return 2;
  }
  const std::string skim = argv[1], folder = argv[2], base = argv[5];
  const int rows = atoi(argv[3]);
  std::ifstream script(argv[4]);
  std::vector<std::string> steps;
  std::vector<std::string> args;
  for (std::string line; std::getline(script, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == 'T') {
      std::istringstream words(line.size() > 2 ? line.substr(2) : "");
      for (std::string word; words >> word;) args.push_back(word);
    } else if (line[0] != 'P') {
      steps.push_back(line);
    }
  }

  // Standard error holds the host's notes for a Linux user (why a file was not
  // found, say), which DOS has not: they go beside the screens, not onto them.
  setenv("SKIM_SCREENS_STDERR", (base + ".stderr").c_str(), 1);
  std::vector<std::string> argvOut;
  if (argc == 7) {
    setenv("SKIM_SCREENS_STDOUT", argv[6], 1);
    argvOut = {"/bin/sh", "-c",
               "exec \"$0\" \"$@\" >\"$SKIM_SCREENS_STDOUT\" 2>\"$SKIM_SCREENS_STDERR\"", skim};
  } else {
    argvOut = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$SKIM_SCREENS_STDERR\"", skim};
  }
  argvOut.insert(argvOut.end(), args.begin(), args.end());

  PtyTerminal terminal(rows, 80);
  terminal.Start(argvOut, folder);
  const int quiet = QuietMs();
  terminal.WaitFor([&] { return terminal.BytesReceived() > 0; }, 5000);
  int dumps = 0;
  for (const std::string& step : steps) {
    // Keys may be typed ahead, as a person may; whatever looks at the program
    // waits until it has caught up. A lone ESC must stand apart from what
    // follows, or it reads as the start of an escape sequence.
    if (step[0] == 'B' || step[0] == 'C' || step[0] == 'W') WaitQuiet(terminal, quiet);
    switch (step[0]) {
      case 'K': {
        unsigned ascii = 0, scan = 0;
        std::sscanf(step.c_str() + 1, "%x %x", &ascii, &scan);
        TypeKey(terminal, ascii, scan);
        if (ascii == 0x1B) WaitQuiet(terminal, quiet);
        break;
      }
      case 'D':
        ++dumps;
        Dump(terminal, rows, Numbered(base, dumps), dumps, quiet);
        break;
      case 'B':
        terminal.Kill(SIGINT);
        break;
      case 'C':
        terminal.Send("\x03");
        break;
      case 'W':  // what the host types into DOSBox's window
        terminal.Send("\x03x");
        break;
      default:
        break;
    }
  }
  int status = -1;
  for (int tries = 0; tries < 10 && status == -1; ++tries) {
    status = terminal.WaitExit(1000);
    if (status == -1) TypeKey(terminal, Keys::Esc, Scan::Escape);
  }
  ++dumps;
  Dump(terminal, rows, Numbered(base, dumps), dumps, quiet);
  std::ofstream(base + ".RES") << "status " << status << "\ndumps " << dumps << "\n";
  return 0;
}
