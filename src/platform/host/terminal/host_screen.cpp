#include "platform/host/text/code_pages.h"
#include "platform/host/terminal/host_screen.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/process/signals.h"
#include "platform/host/terminal/host_keyboard.h"
#include "platform/host/terminal/terminal_painter.h"
#include "platform/pc/pc.h"

namespace host {

namespace {

// The screen taken: mode 1007 saved (the terminal turns the mouse wheel into
// cursor keys on the alternate screen while it is set, so that the wheel
// scrolls the text), set, and the alternate screen entered. No mouse tracking
// is asked for, so selecting text with the mouse works as ever.
constexpr char EnterAlternateScreen[] = "\x1b[?1007s\x1b[?1007h\x1b[?1049h";
// Taken again after a SIGSTOP, which gave nothing back: the mode saved at the
// first taking is the one to restore, so it is not saved again.
constexpr char EnterAlternateScreenAgain[] = "\x1b[?1007h\x1b[?1049h";
// Given back: synchronized output ended, the terminal's colours and whole
// scrolling region.
constexpr char LeaveFrame[] = "\x1b[?2026l\x1b[0m\x1b[r";
// The alternate screen left, and mode 1007 as the taking saved it.
constexpr char LeaveAlternate[] = "\x1b[?1049l\x1b[?1007r";
// Without an alternate screen: the picture cleared, the cursor at the top left.
constexpr char ClearMainScreen[] = "\x1b[H\x1b[2J";
constexpr uint16_t BlankCell = 0x0720;  // a blank in light grey on black, as a clear leaves it
// The console's open line kept at most this long: a listing line is far shorter.
constexpr size_t LongestOpenLine = 1024;

struct Screen {
  Terminal* terminal = nullptr;
  bool held = false;                                // the alternate screen shows the video memory
  uint8_t heldCursorRow = 0, heldCursorColumn = 0;  // the console's cursor
  uint8_t paintedCursorRow = 0, paintedCursorColumn = 0;  // the cursor last painted
  int rows = 25, columns = 80;
  bool sizeTaken = false;   // a new size is in the rows byte, not yet in the painter
  bool wholeAsked = false;  // Ctrl-L: every cell painted again at the next sync
  bool askAlternate = false;  // the terminal is yet to be asked for its alternate screen
  std::string openLine;       // what the console's last line holds so far
  term::Painter painter;
};

Screen g_screen;

// The rows of the mode still show the console: every cell 0000h.
bool ConsoleShows() {
  for (int row = 0; row < pc::g_pc.modeRows; ++row) {
    for (int column = 0; column < 80; ++column) {
      if (pc::Cell(row, column) != 0) return false;
    }
  }
  return true;
}

bool Alternate() {
  return g_screen.painter.Can().alternateScreen;
}

void Paint(std::string& out) {
  std::vector<uint16_t> cells;
  pc::ScreenCells(cells);
  g_screen.paintedCursorRow = pc::CursorRow();
  g_screen.paintedCursorColumn = pc::CursorColumn();
  g_screen.painter.SetGlyphs(codepage::Glyphs[codepage::g_loaded.shown]);
  // The program types only in the heading's row (the find line); elsewhere its
  // cursor only marks the text's first cell, which it would seem to invert.
  g_screen.painter.Paint(cells.data(), pc::g_pc.modeRows, pc::CursorRow(), pc::CursorColumn(), out,
                         pc::CursorRow() == 0);
}

// What takes the screen. Without an alternate screen the picture is drawn on
// the main one, whose lines are first pushed up into the scrollback.
std::string EnterBytes(bool again) {
  if (Alternate()) return again ? EnterAlternateScreenAgain : EnterAlternateScreen;
  return "\x1b[" + std::to_string(g_screen.rows) + ";1H" +
         std::string(static_cast<size_t>(g_screen.rows), '\n');
}

// What gives the screen back: the alternate screen left, so that the console
// shows again as it was; or, without one, the picture cleared and the
// console's open line written again at the top, for the listing to go on below.
std::string LeaveBytes() {
  std::string out = LeaveFrame;
  out += Alternate() ? LeaveAlternate : ClearMainScreen;
  out += g_screen.painter.Can().showCursor;
  if (!Alternate()) out += g_screen.openLine;
  return out;
}

// The screen is given back for good, so the console's open line stands where
// the leaving put it: written again at the top without an alternate screen,
// whatever the shell wrote below it at a stop.
void ConsoleLineWrittenAgain() {
  if (!Alternate()) g_consoleLineEnded = 0;
}

// Standard output piped to a program that writes it on this same terminal
// (skim notes.txt | cat): the banner and the listing line written last must
// reach the terminal before the alternate screen is entered, or the reader
// paints them over the picture and they are gone with it. So the screen is
// taken once the pipe has been read, with a moment for the reader to write
// what it read; a reader that is slow or never reads is waited for briefly.
void LetThePipeBeRead() {
  struct stat out {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISFIFO(out.st_mode)) return;
  constexpr int StepMs = 5, MostMs = 300;
  for (int waited = 0; waited < MostMs; waited += StepMs) {
    int unread = 0;
    if (::ioctl(STDOUT_FILENO, FIONREAD, &unread) != 0 || unread == 0) break;
    ::poll(nullptr, 0, StepMs);
  }
  ::poll(nullptr, 0, StepMs);
}

void Hold(bool held) {
  g_screen.held = held;
  if (held) g_screen.terminal->SetLeave(LeaveBytes());
  g_screen.terminal->SetAlternate(held);
}

// GNU screen's entries claim an alternate screen whatever its altscreen
// setting says, so the terminal is asked, once; what was typed meanwhile is
// kept for the keyboard.
void AskForAlternateScreen() {
  if (!g_screen.askAlternate) return;
  g_screen.askAlternate = false;
  std::string typedAhead;
  if (!g_screen.terminal->HasAlternateScreen(typedAhead)) {
    term::Abilities can = g_screen.painter.Can();
    can.alternateScreen = false;
    g_screen.painter.SetAbilities(can);
  }
  KeepTypedAhead(typedAhead);
}

}  // namespace

void StartScreen(Terminal& terminal, const term::Abilities& abilities, bool askAlternate) {
  g_screen.terminal = &terminal;
  g_screen.painter.SetAbilities(abilities);
  g_screen.askAlternate = askAlternate && abilities.alternateScreen;
  if (!terminal.Present()) return;
  terminal.Size(g_screen.rows, g_screen.columns);
  pc::SetShownRows(g_screen.rows);
  g_screen.painter.Resize(g_screen.rows, g_screen.columns);
}

void TakeTerminalSize() {
  if (g_resized == 0 && g_continued == 0) return;
  if (!g_screen.terminal->Present()) return;
  g_resized = 0;
  g_screen.terminal->Size(g_screen.rows, g_screen.columns);
  pc::SetShownRows(g_screen.rows);
  g_screen.sizeTaken = true;
}

void SyncScreen() {
  Terminal& terminal = *g_screen.terminal;
  if (!terminal.Present()) {
    pc::g_pc.videoTouched = false;
    return;
  }
  // The console shows and nothing changed: nothing to do, and no signal to
  // hold (this runs before every write to the console).
  if (!g_screen.held && !pc::g_pc.videoTouched && g_resized == 0 && g_continued == 0 &&
      !g_screen.wholeAsked) {
    return;
  }
  // Before the signals are held: a signal must not wait for the pipe's reader.
  if (!g_screen.held && pc::g_pc.videoTouched && !ConsoleShows()) LetThePipeBeRead();
  const SignalsHeld signalsHeld;
  TakeTerminalSize();
  std::string out;
  // After a stop the terminal shows whatever the shell left there (the main
  // screen, or the alternate one scribbled on after a SIGSTOP): the screen is
  // taken again and painted whole, in the size it may have got meanwhile.
  const bool continued = g_continued != 0;
  if (continued) {
    g_continued = 0;
    if (g_screen.held) {
      out = EnterBytes(terminal.Alternate());
      Hold(true);
    }
  }
  const bool resized = g_screen.sizeTaken || continued || g_screen.wholeAsked;
  g_screen.wholeAsked = false;
  if (resized) {
    g_screen.sizeTaken = false;
    g_screen.painter.Resize(g_screen.rows, g_screen.columns);
  }
  if (!g_screen.held) {
    if (!pc::g_pc.videoTouched) return;
    pc::g_pc.videoTouched = false;
    if (ConsoleShows()) return;
    AskForAlternateScreen();
    Hold(true);
    g_screen.heldCursorRow = pc::g_pc.cursorRowBeforeTouch;
    g_screen.heldCursorColumn = pc::g_pc.cursorColumnBeforeTouch;
    g_screen.painter.Invalidate();
    out = EnterBytes(false);
    Paint(out);
    terminal.Write(out);
    return;
  }
  const bool cursorMoved = pc::CursorRow() != g_screen.paintedCursorRow ||
                           pc::CursorColumn() != g_screen.paintedCursorColumn;
  if (!pc::g_pc.videoTouched && !cursorMoved && !resized) return;  // nothing new to show
  pc::g_pc.videoTouched = false;
  if (ConsoleShows() && pc::CursorRow() == g_screen.heldCursorRow &&
      pc::CursorColumn() == g_screen.heldCursorColumn) {
    out += LeaveBytes();
    ConsoleLineWrittenAgain();
    Hold(false);
    terminal.Write(out);
    return;
  }
  Paint(out);
  terminal.Write(out);
}

void ConsoleWrote(const uint8_t* bytes, size_t count) {
  std::string& line = g_screen.openLine;
  for (size_t i = count; i > 0; --i) {
    if (bytes[i - 1] == '\n') {
      line.clear();
      bytes += i;
      count -= i;
      break;
    }
  }
  line.append(reinterpret_cast<const char*>(bytes), count);
  if (line.size() > LongestOpenLine) line.erase(0, line.size() - LongestOpenLine);
}

void RepaintWhole() {
  g_screen.wholeAsked = true;
}

void LeavePictureOnMainScreen() {
  SyncScreen();
  if (!g_screen.held) return;
  const SignalsHeld signalsHeld;
  // The old contents go up into the scrollback, then the picture is written
  // from the top as lines of text down to the cursor's row, so that the shell's
  // prompt comes below it. A terminal too short for it scrolls its first rows
  // into the scrollback too, as it would scroll any program's output.
  std::string out = LeaveFrame;
  if (Alternate()) {
    out += LeaveAlternate;
    out += "\x1b[" + std::to_string(g_screen.rows) + ";1H";
    out.append(static_cast<size_t>(g_screen.rows), '\n');
    out += "\x1b[H";
  } else {
    out += ClearMainScreen;  // the old contents went up when the screen was taken
  }
  std::vector<uint16_t> cells;
  pc::ScreenCells(cells);
  const int cursorRow = pc::CursorRow();
  int lastRow = cursorRow;
  for (int row = cursorRow + 1; row < pc::g_pc.modeRows; ++row) {
    for (int column = 0; column < 80; ++column) {
      const uint16_t cell = cells[row * 80 + column];
      if (cell != 0 && cell != BlankCell) lastRow = row;
    }
  }
  g_screen.painter.SetGlyphs(codepage::Glyphs[codepage::g_loaded.shown]);
  for (int row = 0; row <= lastRow; ++row) {
    if (row > 0) out += "\r\n";
    if (row < pc::g_pc.modeRows) g_screen.painter.AppendRowText(&cells[row * 80], g_screen.columns, out);
  }
  if (lastRow > cursorRow) out += "\x1b[" + std::to_string(lastRow - cursorRow) + "A";
  out += "\x1b[" + std::to_string(pc::CursorColumn() + 1) + "G";
  out += g_screen.painter.Can().showCursor;
  g_screen.terminal->Write(out);
  Hold(false);
}

}  // namespace host
