/*
 * Runs a program on a pseudo-terminal and plays its output into libvterm, whose screen the tests
 * then query. Start opens the terminal and forks the program. ReadSome is the one place that takes
 * bytes from the master side: it keeps them in output_ and passes them through Feed to the
 * emulator. WaitFor, Pump and WaitExit call it, so the screen follows the program only while one
 * of them runs. Input goes the other way through Send, and callbacks from libvterm record the
 * scrollback, the title and the screen and cursor state.
 */
#include "pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The steady clock never runs backwards, so the deadlines built on it survive a change of the
// system time.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const VTermScreenCallbacks Callbacks = [] {
  VTermScreenCallbacks c{};
  return c;
}();

}  // namespace

// Encodes one code point, with the first byte telling the length and each further byte carrying
// six bits: 0x20AC gives E2 82 AC.
std::string Utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

PtyTerminal::PtyTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
  vt_ = vterm_new(rows, columns);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer and not a copy, so the table must outlive the constructor. All
  // terminals share it; the user pointer, this, tells them apart.
  static VTermScreenCallbacks callbacks = Callbacks;
  callbacks.sb_pushline = OnPushLine;
  callbacks.settermprop = OnTermProp;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
}

PtyTerminal::~PtyTerminal() {
  // A program already reaped by WaitExit is left alone, since its process id may belong to another
  // process by now. Otherwise the wait after SIGKILL keeps a zombie from staying behind.
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  vterm_free(vt_);
}

int PtyTerminal::OnPushLine(int columns, const VTermScreenCell* cells, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  std::string line;
  // A cell without a character holds 0 and counts as a blank. Only the first code point of a cell
  // is kept, so combining marks are dropped.
  for (int c = 0; c < columns; ++c) line += cells[c].chars[0] ? Utf8(cells[c].chars[0]) : " ";
  while (!line.empty() && line.back() == ' ') line.pop_back();
  self->scrollback_.push_back(line);
  return 1;
}

int PtyTerminal::OnTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* self = static_cast<PtyTerminal*>(user);
  if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean != 0;
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean != 0;
  if (prop == VTERM_PROP_TITLE && value->string != nullptr) self->title_ = value->string;
  return 1;
}

void PtyTerminal::Show(const std::string& bytes) {
  Feed(bytes);
}

// libvterm 0.1 garbles a UTF-8 character split across two writes, which a
// pseudo-terminal's reads do now and then: the tail of an unfinished character
// waits for the next read.
void PtyTerminal::Feed(const std::string& bytes) {
  std::string data = heldUtf8_ + bytes;
  heldUtf8_.clear();
  size_t whole = data.size();  // the bytes up to the last character that is complete
  // Three bytes back are enough, because an unfinished character of at most four bytes has at most
  // three of them here.
  for (size_t back = 1; back <= 3 && back <= data.size(); ++back) {
    const auto c = static_cast<unsigned char>(data[data.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // With data ending in E2 82, the second byte from the end announces three bytes but only two
    // are there, so both are held and the emulator gets what precedes them.
    if (length > back) {
      whole = data.size() - back;
      heldUtf8_.assign(data, whole);
    }
    break;
  }
  vterm_input_write(vt_, data.data(), whole);
}

void PtyTerminal::Start(const std::vector<std::string>& argv, const std::string& folder) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::abort();
  // Read before the fork, so the program cannot have changed the modes yet.
  tcgetattr(slave_, &initialModes_);
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    // login_tty starts a new session with the slave as its controlling terminal and as standard
    // input, output and error. The exit codes 125, 126 and 127 tell which step failed, and _exit
    // leaves the parent's buffered output and exit handlers alone.
    if (login_tty(slave_) != 0) _exit(125);
    if (chdir(folder.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    // Nothing of the developer's own terminal changes what the tests see: its
    // colours, its code page, or a multiplexer around it.
    for (const char* name : {"COLORTERM", "SKIM_PALETTE", "SKIM_CODEPAGE", "TMUX", "STY"}) {
      unsetenv(name);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent keeps its slave side open, so Modes can still ask for the modes after the program
  // has ended.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PtyTerminal::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes, so the next one goes on from where it stopped.
    const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) done += static_cast<size_t>(n);
  }
}

void PtyTerminal::SendKey(VTermKey key) {
  // The emulator puts the key's sequence into its own output queue, from which it is read and sent
  // to the program.
  vterm_keyboard_key(vt_, key, VTERM_MOD_NONE);
  char bytes[64];
  const size_t n = vterm_output_read(vt_, bytes, sizeof bytes);
  Send(std::string(bytes, n));
}

void PtyTerminal::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  // The emulator changes size before the program hears of it, so what the program redraws meets a
  // screen of the new size.
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
  if (pid_ > 0) ::kill(pid_, SIGWINCH);
}

bool PtyTerminal::ReadSome(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  // A time-out, an error and the end of the output all return false; callers cannot tell them
  // apart.
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[65536];
  const ssize_t n = read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  if (const char* log = getenv("PTY_LOG")) {
    // The number in the log's name is the process id of the test, not that of the program it runs.
    FILE* f = fopen((std::string(log) + "." + std::to_string(getpid())).c_str(), "ab");
    fwrite(buffer, 1, static_cast<size_t>(n), f);
    fclose(f);
  }
  Feed(std::string(buffer, static_cast<size_t>(n)));
  return true;
}

bool PtyTerminal::WaitFor(const std::function<bool()>& ready, int timeoutMs) {
  const int64_t end = NowMs() + timeoutMs;
  while (!ready()) {
    const int64_t left = end - NowMs();
    if (left <= 0) return false;
    // Short slices of at most 20 ms have the condition tested again even when no output comes.
    ReadSome(static_cast<int>(left < 20 ? left : 20));
  }
  return true;
}

bool PtyTerminal::WaitForText(const std::string& text, int timeoutMs) {
  // Rows are joined by line ends, so text that wraps from one row to the next is not found.
  return WaitFor([&] { return Screen().find(text) != std::string::npos; }, timeoutMs);
}

void PtyTerminal::Pump(int ms) {
  const int64_t end = NowMs() + ms;
  while (NowMs() < end) ReadSome(static_cast<int>(end - NowMs()));
}

int PtyTerminal::WaitExit(int timeoutMs) {
  const int64_t end = NowMs() + timeoutMs;
  while (!exited_) {
    // Reading while waiting keeps the program from blocking on a full terminal buffer, which would
    // stop it from ever ending.
    ReadSome(10);
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (NowMs() > end) return -1;
  }
  // Output sent just before the end may still be queued, so reading goes on until 50 ms pass with
  // nothing.
  while (ReadSome(50)) {
  }
  return status_;
}

void PtyTerminal::Kill(int signal) {
  ::kill(pid_, signal);
}

void PtyTerminal::HangUp() {
  if (master_ >= 0) close(master_);
  // Marks the side as closed for the destructor. poll skips a negative descriptor, so a later
  // ReadSome merely times out.
  master_ = -1;
}

std::string PtyTerminal::Row(int row) const {
  std::string line;
  for (int c = 0; c < columns_; ++c) {
    const VTermScreenCell cell = Cell(row, c);
    line += cell.chars[0] ? Utf8(cell.chars[0]) : " ";
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string PtyTerminal::Screen() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += Row(r) + "\n";
  return out;
}

VTermScreenCell PtyTerminal::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
  return cell;
}

VTermPos PtyTerminal::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

termios PtyTerminal::Modes() const {
  termios modes{};
  tcgetattr(slave_, &modes);
  return modes;
}
