/*
 * Pushes a buffer out through repeated write() calls, asking the caller's RoomWait between tries
 * while the descriptor is full.
 */
#include "platform/host/process/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool PollWait::Wait(int fd) {
  if (left_ == 0) return false;
  // With 2, two calls poll and the third gives false; -1 is never lowered.
  if (left_ > 0) --left_;
  pollfd p{fd, POLLOUT, 0};
  ::poll(&p, 1, 100);
  return true;
}

Written WriteAll(int fd, const void* bytes, size_t count, RoomWait& wait) {
  const int savedErrno = errno;  // a signal handler's write leaves errno as it was
  const char* at = static_cast<const char*>(bytes);
  Written result;
  while (result.bytes < count) {
    const ssize_t n = ::write(fd, at + result.bytes, count - result.bytes);
    if (n > 0) {
      result.bytes += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && wait.Wait(fd)) continue;
    // Read after Wait gave false, so Wait must leave errno as it was.
    result.error = n < 0 ? errno : 0;
    break;
  }
  errno = savedErrno;
  return result;
}

}  // namespace host
