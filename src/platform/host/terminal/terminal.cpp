#include "platform/host/terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/process/write_all.h"

namespace host {

const char LeaveAlternateScreen[] = "\x1b[?2026l\x1b[0m\x1b[r\x1b[?1049l\x1b[?1007r\x1b[?25h";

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
  WriteAll(writeFd_, bytes.data(), bytes.size(), noBound);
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
  if (alternate_) {
    // Whole, though a signal break into the write (a resize has no restart):
    // one write whose bytes a signal cost left the screen taken. A terminal
    // that takes nothing for 2 s is left as it is, so that the end comes.
    PollWait twoSeconds(20);
    WriteAll(writeFd_, LeaveAlternateScreen, sizeof LeaveAlternateScreen - 1, twoSeconds);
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
