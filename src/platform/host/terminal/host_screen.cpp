#include "platform/host/text/code_pages.h"
#include "platform/host/terminal/host_screen.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/process/signals.h"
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
constexpr uint16_t BlankCell = 0x0720;  // a blank in light grey on black, as a clear leaves it

struct Screen {
  Terminal* terminal = nullptr;
  bool held = false;                                // the alternate screen shows the video memory
  uint8_t heldCursorRow = 0, heldCursorColumn = 0;  // the console's cursor
  uint8_t paintedCursorRow = 0, paintedCursorColumn = 0;  // the cursor last painted
  int rows = 25, columns = 80;
  bool sizeTaken = false;   // a new size is in the rows byte, not yet in the painter
  bool wholeAsked = false;  // Ctrl-L: every cell painted again at the next sync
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

void Paint(std::string& out) {
  std::vector<uint16_t> cells;
  pc::ScreenCells(cells);
  g_screen.paintedCursorRow = pc::CursorRow();
  g_screen.paintedCursorColumn = pc::CursorColumn();
  g_screen.painter.SetGlyphs(codepage::Glyphs[codepage::g_loaded.shown]);
  g_screen.painter.Paint(cells.data(), pc::g_pc.modeRows, pc::CursorRow(), pc::CursorColumn(), out);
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
  g_screen.terminal->SetAlternate(held);
}

}  // namespace

void StartScreen(Terminal& terminal) {
  g_screen.terminal = &terminal;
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
      out = terminal.Alternate() ? EnterAlternateScreenAgain : EnterAlternateScreen;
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
    Hold(true);
    g_screen.heldCursorRow = pc::g_pc.cursorRowBeforeTouch;
    g_screen.heldCursorColumn = pc::g_pc.cursorColumnBeforeTouch;
    g_screen.painter.Invalidate();
    out = EnterAlternateScreen;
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
    Hold(false);
    terminal.Write(out + LeaveAlternateScreen);
    return;
  }
  Paint(out);
  terminal.Write(out);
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
  std::string out = LeaveAlternateScreen;
  out += "\x1b[" + std::to_string(g_screen.rows) + ";1H";
  out.append(static_cast<size_t>(g_screen.rows), '\n');
  out += "\x1b[H";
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
  for (int row = 0; row <= lastRow; ++row) {
    if (row > 0) out += "\r\n";
    if (row < pc::g_pc.modeRows) {
      term::AppendRowText(&cells[row * 80], g_screen.columns, out,
                          codepage::Glyphs[codepage::g_loaded.shown]);
    }
  }
  if (lastRow > cursorRow) out += "\x1b[" + std::to_string(lastRow - cursorRow) + "A";
  out += "\x1b[" + std::to_string(pc::CursorColumn() + 1) + "G";
  out += "\x1b[?25h";
  g_screen.terminal->Write(out);
  Hold(false);
}

}  // namespace host
