// The host machine: the shared PC on a Linux terminal and file system.
//
// The terminal is /dev/tty, opened once; standard output is descriptor 1 and may
// go anywhere. The video memory is shown on the terminal's alternate screen
// while the program holds the screen; when the program puts back the console's
// screen (all cells 0000h, the cursor where it stood), the main screen returns.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "platform/host/host_drive.h"
#include "platform/host/key_decoder.h"
#include "platform/pc/pc_model.h"
#include "platform/services.h"
#include "platform/host/terminal_painter.h"

namespace {

constexpr int EscapePauseMs = 35;  // a lone ESC is the Esc key after this pause
constexpr int IdlePollMs = 500;    // how long a "no key" answer may wait for one

struct Host {
  int tty = -1;
  bool haveTerminal = false;
  termios saved{};
  bool held = false;                                // the alternate screen shows the video memory
  uint8_t heldCursorRow = 0, heldCursorColumn = 0;  // the console's cursor
  uint8_t paintedCursorRow = 0, paintedCursorColumn = 0;  // the cursor last painted
  int rows = 25, columns = 80;
  term::Painter painter;
  keys::KeyDecoder decoder;
  std::deque<pc::Keystroke> typed;
  std::string commandTail;
};

Host g_host;
volatile sig_atomic_t g_breakRequested = 0;
volatile sig_atomic_t g_resized = 0;
// Written to by the signal handlers, so that a wait for a key ends at once.
int g_wakePipe[2] = {-1, -1};

void Wake() {
  const char byte = 0;
  ssize_t ignored = ::write(g_wakePipe[1], &byte, 1);
  (void)ignored;
}

// What restores the terminal from a signal handler: only async-signal-safe calls.
constexpr char LeaveAlternate[] = "\x1b[?2026l\x1b[0m\x1b[r\x1b[?1049l\x1b[?25h";
volatile sig_atomic_t g_heldForSignal = 0;

void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void WriteTerminal(const std::string& bytes) {
  if (g_host.haveTerminal && !bytes.empty()) WriteAll(g_host.tty, bytes.data(), bytes.size());
}

void RestoreTerminal() {
  if (!g_host.haveTerminal) return;
  // Drained, not flushed: keys typed ahead and never read go on to the shell.
  tcsetattr(g_host.tty, TCSADRAIN, &g_host.saved);
}

void OnFatalSignal(int signal) {
  if (g_host.haveTerminal) {
    if (g_heldForSignal) {
      ssize_t ignored = ::write(g_host.tty, LeaveAlternate, sizeof LeaveAlternate - 1);
      (void)ignored;
    }
    tcsetattr(g_host.tty, TCSAFLUSH, &g_host.saved);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void OnInterrupt(int) {
  g_breakRequested = 1;
  Wake();
}
void OnResize(int) {
  g_resized = 1;
  Wake();
}

void TerminalSize(int& rows, int& columns) {
  winsize size{};
  if (ioctl(g_host.tty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
}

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
  g_host.paintedCursorRow = pc::CursorRow();
  g_host.paintedCursorColumn = pc::CursorColumn();
  g_host.painter.Paint(cells.data(), pc::g_pc.modeRows, pc::CursorRow(), pc::CursorColumn(), out);
}

// Brings the terminal up to date with the video memory: takes the screen when
// the program first changes it, gives it back when the program has put the
// console's screen and cursor back, and otherwise paints what changed.
void Sync() {
  if (!g_host.haveTerminal) {
    pc::g_pc.videoTouched = false;
    return;
  }
  const bool resized = g_resized != 0;
  if (resized) {
    g_resized = 0;
    TerminalSize(g_host.rows, g_host.columns);
    g_host.painter.Resize(g_host.rows, g_host.columns);
    pc::SetShownRows(g_host.rows);
  }
  if (!g_host.held) {
    if (!pc::g_pc.videoTouched) return;
    pc::g_pc.videoTouched = false;
    if (ConsoleShows()) return;
    g_host.held = true;
    g_heldForSignal = 1;
    g_host.heldCursorRow = pc::g_pc.cursorRowBeforeTouch;
    g_host.heldCursorColumn = pc::g_pc.cursorColumnBeforeTouch;
    g_host.painter.Invalidate();
    std::string out = "\x1b[?1049h";
    Paint(out);
    WriteTerminal(out);
    return;
  }
  const bool cursorMoved = pc::CursorRow() != g_host.paintedCursorRow ||
                           pc::CursorColumn() != g_host.paintedCursorColumn;
  if (!pc::g_pc.videoTouched && !cursorMoved && !resized) return;  // nothing new to show
  pc::g_pc.videoTouched = false;
  if (ConsoleShows() && pc::CursorRow() == g_host.heldCursorRow &&
      pc::CursorColumn() == g_host.heldCursorColumn) {
    g_host.held = false;
    g_heldForSignal = 0;
    WriteTerminal(LeaveAlternate);
    return;
  }
  std::string out;
  Paint(out);
  WriteTerminal(out);
}

// The program ends holding the screen: its picture stays on the main screen,
// below the old contents pushed into the scrollback.
void LeavePictureOnMainScreen() {
  Sync();
  if (!g_host.held) return;
  std::string out = LeaveAlternate;
  out += "\x1b[" + std::to_string(g_host.rows) + ";1H";
  out.append(static_cast<size_t>(g_host.rows), '\n');
  out += "\x1b[H";
  g_host.painter.Invalidate();
  g_host.painter.Resize(g_host.rows, g_host.columns);
  Paint(out);
  out += "\x1b[0m\x1b[?25h";
  WriteTerminal(out);
  g_host.held = false;
  g_heldForSignal = 0;
}

void DeliverTyped() {
  while (!g_host.typed.empty()) {
    if (pc::KeyBufferFull()) return;  // wait until the program reads some
    const pc::Keystroke key = g_host.typed.front();
    g_host.typed.pop_front();
    pc::PressKey(key);
  }
}

// The keyboard BIOS found no key: paint, then give the terminal a short while to
// deliver one. Waiting here is what keeps a waiting viewer off the processor.
void KeyboardIdle() {
  if (g_breakRequested) {
    g_breakRequested = 0;
    Regs regs;
    pc::RaiseInterrupt(pc::Vector::CtrlBreak, regs);
  }
  if (!g_host.haveTerminal) {
    pc::PressKey({13, 0x1C, 0x1C, false});  // nobody to ask: Enter
    return;
  }
  DeliverTyped();
  if (pc::KeyWaiting()) return;
  Sync();
  pollfd p[2] = {{g_host.tty, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  const int ready = ::poll(p, 2, g_host.decoder.Pending() ? EscapePauseMs : IdlePollMs);
  if (ready > 0 && (p[1].revents & POLLIN)) {
    char drained[64];
    while (::read(g_wakePipe[0], drained, sizeof drained) > 0) {
    }
    return;  // a signal: the next call paints or raises what it asked for
  }
  std::vector<pc::Keystroke> keys;
  if (ready > 0) {
    uint8_t bytes[256];
    const ssize_t n = ::read(g_host.tty, bytes, sizeof bytes);
    if (n > 0) g_host.decoder.Feed(bytes, static_cast<size_t>(n), keys);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      g_host.haveTerminal = false;  // the terminal went away: answer Enter from now on
    }
  } else if (ready == 0 && g_host.decoder.Pending()) {
    g_host.decoder.Expire(keys);
  }
  for (const pc::Keystroke& key : keys) g_host.typed.push_back(key);
  DeliverTyped();
}

int AdapterForHeight(int rows) {
  if (rows >= 50) return 7;  // VGA with a colour display
  if (rows >= 43) return 5;  // EGA on an enhanced colour display
  return 10;                 // EGA on a normal colour display: "/M" changes nothing
}

void StartHost(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) g_host.commandTail += ' ';
    g_host.commandTail += argv[i];
  }
  if (g_host.commandTail.size() > 127) g_host.commandTail.resize(127);

  g_host.tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (g_host.tty >= 0 && isatty(g_host.tty) && tcgetattr(g_host.tty, &g_host.saved) == 0) {
    g_host.haveTerminal = true;
    termios raw = g_host.saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(g_host.tty, TCSANOW, &raw);  // keys typed ahead are kept for the viewer
    TerminalSize(g_host.rows, g_host.columns);
  }
  pc::Reset(pc::AdapterFor(g_host.haveTerminal ? AdapterForHeight(g_host.rows) : 10));
  pc::g_pc.keyboardIdle = KeyboardIdle;
  if (g_host.haveTerminal) {
    pc::SetShownRows(g_host.rows);
    g_host.painter.Resize(g_host.rows, g_host.columns);
  }

  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    ::signal(s, OnFatalSignal);
  }
  if (pipe2(g_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  struct sigaction interrupt {};
  interrupt.sa_handler = OnInterrupt;
  sigaction(SIGINT, &interrupt, nullptr);
  struct sigaction resize {};
  resize.sa_handler = OnResize;
  sigaction(SIGWINCH, &resize, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

uint16_t DosErrorFor(int error) {
  switch (error) {
    case EBADF:
      return 6;  // invalid handle
    case EACCES:
    case EPERM:
      return 5;  // access denied
    default:
      return 29;  // write fault
  }
}

}  // namespace

uint16_t DosVersionWord() {
  return 0x0005;
}  // DOS 5.00

void DosCommandTail(uint8_t (&text)[127], uint8_t& length) {
  length = static_cast<uint8_t>(g_host.commandTail.size());
  std::memcpy(text, g_host.commandTail.data(), length);
}

uint16_t DosOpenRead(const char* path, uint16_t& fileHandle) {
  return dosfs::Open(path, fileHandle);
}

uint16_t DosRead(uint16_t fileHandle, uint16_t block, uint32_t position, uint16_t count,
                 uint16_t& got) {
  got = 0;
  uint32_t available = 0;
  uint8_t* destination = pc::BlockBytes(block, position, available);
  const uint16_t n = static_cast<uint16_t>(count < available ? count : available);
  return n ? dosfs::Read(fileHandle, destination, n, got) : 0;
}

void DosClose(uint16_t fileHandle) {
  dosfs::Close(fileHandle);
}

uint16_t DosFullName(const char* path, char (&fullName)[128]) {
  return dosfs::FullName(path, fullName);
}

uint16_t DosFindFirst(const char* pattern, uint16_t attributeMask) {
  return dosfs::FindFirst(pattern, attributeMask, DosGetTransferArea());
}

uint16_t DosFindNext() {
  return dosfs::FindNext(DosGetTransferArea());
}

uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  if (handle != 1) return 6;
  Sync();  // the console must show again before anything is written to it
  while (written < count) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n < 0) return written == 0 ? DosErrorFor(errno) : 0;
    if (n == 0) break;
    written = static_cast<uint16_t>(written + n);
  }
  return 0;
}

void DosTerminate(uint8_t exitCode) {
  LeavePictureOnMainScreen();
  RestoreTerminal();
  std::exit(exitCode);
}

int main(int argc, char** argv) {
  StartHost(argc, argv);
  RunSkim();
  return 0;
}
