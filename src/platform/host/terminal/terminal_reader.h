// One wait for bytes from the terminal, and what its poll and read mean. A read
// of no bytes is no key yet: another process that reads the same terminal may
// have taken the byte the poll announced, and a stop and continue may have
// flushed the queue. The terminal is gone only when the poll says hang-up or
// error, or the read fails with EIO, as it does once the terminal hung up.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace host {

// The calls the wait makes, so that a test can stand in for the system.
struct TerminalCalls {
  int (*poll)(pollfd* fds, nfds_t count, int timeoutMs) = ::poll;
  ssize_t (*read)(int fd, void* bytes, size_t count) = ::read;
};

enum class TerminalRead {
  Bytes,       // `got` bytes were read
  Quiet,       // the time ran out with nothing come
  NothingYet,  // a poll or read interrupted, or a read of no bytes: wait again
  Woken,       // the wake descriptor is readable: a signal came
  HungUp,      // the terminal is gone; it gives no more keys
};

// Waits up to `timeoutMs` (-1: no limit) for the terminal or the wake
// descriptor, then reads at most `capacity` bytes from the terminal.
TerminalRead ReadTerminal(int terminalFd, int wakeFd, int timeoutMs, uint8_t* bytes,
                          size_t capacity, size_t& got, const TerminalCalls& calls = {});

}  // namespace host
