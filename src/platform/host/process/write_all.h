// The one way the host writes bytes out: the screen to the terminal, the
// teardown's last sequence, the program's standard output, the notes on
// standard error and the answers to --help and --version. A signal may break
// into a write (a resize has no restart), a non-blocking descriptor whose
// reader is slow may take nothing for now (EAGAIN), and any write may take
// only some of the bytes: WriteAll goes on through each of them, and only the
// wait for room is the caller's, since what is worth waiting for differs
// (the teardown must end, the program's output must not be lost).
#pragma once

#include <cstddef>

namespace host {

// How a write waits when the descriptor has no room for now. Wait is asked
// each time: it waits as it sees fit and says whether to try again.
// Async-signal-safe where the write must be.
class RoomWait {
 public:
  virtual bool Wait(int fd) = 0;

 protected:
  ~RoomWait() = default;
};

// Up to 100 ms for room each time, at most `times` times (-1: with no bound,
// 0: no wait at all). Async-signal-safe.
class PollWait final : public RoomWait {
 public:
  explicit PollWait(int times) : left_(times) {}
  bool Wait(int fd) override;

 private:
  int left_;
};

struct Written {
  size_t bytes = 0;  // how many went out, from the first on
  // The errno of the write that failed, EAGAIN when the wait gave up; 0 when
  // every byte went out, or when a write took none and said no error.
  int error = 0;
};

// Writes the bytes to `fd` until all are out, a write fails or the wait gives
// up. Async-signal-safe, with a wait that is.
Written WriteAll(int fd, const void* bytes, size_t count, RoomWait& wait);

}  // namespace host
