#include "platform/host/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/host/process/console_hold.h"
#include "platform/host/process/write_all.h"

namespace host {


bool Terminal::Open(int readFd, int writeFd) {
  readFd_ = readFd;
  writeFd_ = writeFd;
  if (readFd < 0 || !isatty(readFd) || tcgetattr(readFd, &saved_) != 0) return false;
  raw_ = saved_;
  raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON | INLCR | IGNCR);
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
  tornDown_ = 0;
  givenBack_ = 0;
  taken_ = 1;
  tcsetattr(readFd, TCSANOW, &raw_);  // keys typed ahead are kept for the viewer
  present_ = true;
  // (the terminal is the controlling one, opened as /dev/tty, whose device
  // number is not the terminal's own; standard output is the same terminal
  // when it is the controlling one too)
  sharesOutput_ = tcgetsid(STDOUT_FILENO) >= 0;
  return true;
}

bool Terminal::Foreground() const {
  return tcgetpgrp(readFd_) == getpgrp();
}

void Terminal::Size(int& rows, int& columns) const {
  winsize size{};
  if (ioctl(writeFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
}

void Terminal::Write(const std::string& bytes) const {
  if (!present_ || bytes.empty()) return;
  PollWait noBound(-1);
  // The console's text comes first, as it was written; on this same terminal
  // in the same write, so that the terminal takes the two as one.
  std::string joined;
  if (sharesOutput_ && console::Take(joined)) {
    joined += bytes;
    WriteAll(writeFd_, joined.data(), joined.size(), noBound);
    return;
  }
  console::Send();
  WriteAll(writeFd_, bytes.data(), bytes.size(), noBound);
}

void Terminal::SetLeave(const std::string& bytes) {
  leaveSize_ = std::min(bytes.size(), sizeof leave_);
  std::memcpy(leave_, bytes.data(), leaveSize_);
}

bool Terminal::HasAlternateScreen(std::string& typedAhead) {
  if (!present_) return true;
  // The far corner is a place the cursor of a shell's open line is not.
  Write("\x1b[6n\x1b[?1049h\x1b[9999;9999H\x1b[?1049l\x1b[6n");
  constexpr int WaitMs = 300;
  std::string bytes;
  int reports[2][2] = {};
  std::string rest;
  timespec start{}, now{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= WaitMs) break;
    pollfd p{readFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(WaitMs - spent)) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(readFd_, buffer, sizeof buffer);
    if (n < 0 && errno == EIO) break;
    if (n > 0) bytes.append(buffer, static_cast<size_t>(n));
    rest.clear();
    if (CursorReports(bytes, reports, 2, rest) == 2) break;
  }
  rest.clear();
  const size_t found = CursorReports(bytes, reports, 2, rest);
  typedAhead = rest;
  if (found < 2 || (reports[0][0] == reports[1][0] && reports[0][1] == reports[1][1])) return true;
  Write("\x1b[" + std::to_string(reports[0][0]) + ";" + std::to_string(reports[0][1]) + "H");
  return false;
}

size_t CursorReports(const std::string& bytes, int (*reports)[2], size_t most, std::string& rest) {
  size_t found = 0;
  for (size_t i = 0; i < bytes.size();) {
    // ESC [ digits ; digits R
    size_t at = i;
    int numbers[2] = {0, 0};
    bool fits = found < most && bytes.compare(at, 2, "\x1b[") == 0;
    at += 2;
    for (int k = 0; fits && k < 2; ++k) {
      const size_t digits = at;
      while (at < bytes.size() && at - digits < 5 && bytes[at] >= '0' && bytes[at] <= '9') {
        numbers[k] = numbers[k] * 10 + (bytes[at++] - '0');
      }
      fits = at > digits && at < bytes.size() && bytes[at] == (k == 0 ? ';' : 'R');
      ++at;
    }
    if (fits) {
      reports[found][0] = numbers[0];
      reports[found][1] = numbers[1];
      ++found;
      i = at;
    } else {
      rest += bytes[i++];
    }
  }
  return found;
}

void Terminal::TearDown() {
  if (!taken_ || tornDown_) return;
  tornDown_ = 1;
  // Given back at a stop and not taken since: the shell may have it now.
  if (!givenBack_) GiveBack();
}

void Terminal::Suspend() {
  if (taken_ && !tornDown_ && !givenBack_ && Foreground()) GiveBack();
}

void Terminal::Resume() {
  if (!taken_ || tornDown_ || !present_ || !Foreground()) return;
  givenBack_ = 0;
  tcsetattr(readFd_, TCSANOW, &raw_);
}

void Terminal::GiveBack() {
  // Out of the terminal's foreground its modes and screen are the shell's now
  // (it took them back at a stop): they are left alone, and skim is not
  // stopped again for touching them. A terminal with no foreground group (not
  // the controlling one, or hung up) has no shell to take it back.
  const pid_t foreground = tcgetpgrp(readFd_);
  if (foreground > 0 && foreground != getpgrp()) {
    alternate_ = 0;
    givenBack_ = 1;
    return;
  }
  if (alternate_) {
    // Whole, though a signal break into the write (a resize has no restart):
    // one write whose bytes a signal cost left the screen taken. A terminal
    // that takes nothing for 2 s is left as it is, so that the end comes.
    PollWait twoSeconds(20);
    WriteAll(writeFd_, leave_, leaveSize_, twoSeconds);
    alternate_ = 0;
  }
  // Drained, not flushed: keys typed ahead and never read go on to the shell.
  // The wait for the output to drain is broken by a signal as the write is.
  for (int tries = 0; tries < 8; ++tries) {
    if (tcsetattr(readFd_, TCSADRAIN, &saved_) == 0 || errno != EINTR) break;
  }
  givenBack_ = 1;
}

}  // namespace host
