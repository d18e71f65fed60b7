// The terminal reader under any order of what poll and read can answer: reads
// of no bytes, EINTR, EAGAIN, EIO, hang-ups and errors from poll, keys, time-outs
// and signals, on a real pseudo-terminal taken into raw mode with the screen
// held.
//
// A read of no bytes, EINTR and EAGAIN are never a hang-up; EIO, or POLLHUP,
// POLLERR or POLLNVAL from poll, always is, and the reader is not asked again
// after one, as the keyboard stops asking. Whatever came, the teardown at the
// end gives the terminal back: its modes as they were, and the sequence that
// leaves the alternate screen and shows the cursor.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_reader.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "terminal reader: %s\n", what);
  std::abort();
}

// What the stand-in system calls answer next, drawn from the input.
Input* g_script = nullptr;
enum class Answer {
  Interrupted,
  TimeOut,
  Woken,
  Empty,
  ReadEintr,
  ReadEagain,
  ReadEio,
  Keys,
  HangUp,
  Error,
  Invalid
};
constexpr int Answers = 11;
Answer g_answer = Answer::TimeOut;
int g_terminalFd = -1;

int FakePoll(pollfd* fds, nfds_t, int) {
  g_answer = static_cast<Answer>(g_script->Byte() % Answers);
  fds[0].revents = fds[1].revents = 0;
  switch (g_answer) {
    case Answer::Interrupted:
      errno = EINTR;
      return -1;
    case Answer::TimeOut:
      return 0;
    case Answer::Woken:
      fds[1].revents = POLLIN;
      return 1;
    case Answer::HangUp:
      // A hang-up may come with bytes still to read.
      fds[0].revents = static_cast<short>(POLLHUP | (g_script->Byte() & 1 ? POLLIN : 0));
      return 1;
    case Answer::Error:
      fds[0].revents = POLLERR;
      return 1;
    case Answer::Invalid:
      fds[0].revents = POLLNVAL;
      return 1;
    default:
      fds[0].revents = POLLIN;
      return 1;
  }
}

ssize_t FakeRead(int fd, void* bytes, size_t capacity) {
  if (fd != g_terminalFd) Fail("a read of another descriptor");
  switch (g_answer) {
    case Answer::ReadEintr:
      errno = EINTR;
      return -1;
    case Answer::ReadEagain:
      errno = EAGAIN;
      return -1;
    case Answer::ReadEio:
      errno = EIO;
      return -1;
    case Answer::Keys: {
      const std::string keys = g_script->Counted(capacity < 16 ? capacity : 16);
      std::memcpy(bytes, keys.data(), keys.size());
      return static_cast<ssize_t>(keys.size());  // none when the input ran out
    }
    case Answer::HangUp:
      return 0;  // a hung-up terminal reads as the end
    default:
      return 0;  // another reader took the byte the poll announced
  }
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) Fail("no pseudo-terminal");
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  termios before{};
  tcgetattr(slave, &before);

  // What gives the screen back, as the host sets it for a terminal with an
  // alternate screen.
  static const std::string Leave = "\x1b[?2026l\x1b[0m\x1b[r\x1b[?1049l\x1b[?1007r\x1b[?25h";
  Input script(data, size);
  g_script = &script;
  g_terminalFd = slave;
  const host::TerminalCalls calls{FakePoll, FakeRead};
  {
    host::Terminal terminal;
    if (!terminal.Open(slave, slave)) Fail("the terminal did not open");
    terminal.SetLeave(Leave);
    terminal.SetAlternate(true);  // as the first paint leaves it
    keys::KeyDecoder decoder;
    std::vector<pc::Keystroke> keys;
    uint8_t bytes[256];
    bool hungUp = false;
    while (!script.Done() && !hungUp) {
      size_t got = 0;
      const host::TerminalRead read = host::ReadTerminal(slave, -1, decoder.Pending() ? 35 : -1,
                                                         bytes, sizeof bytes, got, calls);
      const bool gone = g_answer == Answer::ReadEio || g_answer == Answer::HangUp ||
                        g_answer == Answer::Error || g_answer == Answer::Invalid;
      if ((read == host::TerminalRead::HungUp) != gone) Fail("a hang-up told wrongly");
      switch (read) {
        case host::TerminalRead::Bytes:
          if (got == 0 || got > sizeof bytes) Fail("a count of bytes out of range");
          decoder.Feed(bytes, got, keys);
          break;
        case host::TerminalRead::Quiet:
          if (g_answer != Answer::TimeOut) Fail("quiet without a time-out");
          decoder.Expire(keys);
          break;
        case host::TerminalRead::HungUp:
          terminal.Lost();
          hungUp = true;
          break;
        default:
          break;
      }
    }
    terminal.TearDown();
  }

  termios after{};
  tcgetattr(slave, &after);
  if (!SameModes(before, after)) Fail("the modes were not given back");
  // What the slave side wrote reaches the master side a moment later, through
  // the kernel's buffer work: wait for it rather than take a first empty read
  // as nothing sent.
  std::string sent;
  char buffer[512];
  for (int waits = 0; sent.find(Leave) == std::string::npos; ++waits) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      sent.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (waits == 100) Fail("the screen was not given back");
    pollfd ready{master, POLLIN, 0};
    ::poll(&ready, 1, 10);
  }
  ::close(slave);
  ::close(master);
  return 0;
}
