#include "platform/host/terminal/terminal_reader.h"

#include <unistd.h>

#include <cerrno>

namespace host {

TerminalRead ReadTerminal(int terminalFd, int wakeFd, int timeoutMs, uint8_t* bytes,
                          size_t capacity, size_t& got, const TerminalCalls& calls) {
  got = 0;
  pollfd p[2] = {{terminalFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  const int ready = calls.poll(p, 2, timeoutMs);
  if (ready < 0) return TerminalRead::NothingYet;  // EINTR: a signal, whose pipe says more
  if (ready == 0) return TerminalRead::Quiet;
  if (p[1].revents & POLLIN) return TerminalRead::Woken;
  const bool gone = (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (!(p[0].revents & POLLIN)) return gone ? TerminalRead::HungUp : TerminalRead::NothingYet;
  // Readable, perhaps with a hang-up: the keys typed before it are still read.
  const ssize_t n = calls.read(terminalFd, bytes, capacity);
  if (n > 0) {
    got = static_cast<size_t>(n);
    return TerminalRead::Bytes;
  }
  if (n < 0 && errno == EIO) return TerminalRead::HungUp;
  // A read of nothing, EINTR, EAGAIN: no key yet, unless the poll said hang-up.
  return gone ? TerminalRead::HungUp : TerminalRead::NothingYet;
}

}  // namespace host
