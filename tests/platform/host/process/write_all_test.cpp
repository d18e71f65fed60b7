// The host's one write: through a pipe that is full for a while, a reader that
// has gone, and a signal in the middle, with the caller's wait deciding how
// long room is waited for.
#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/host/process/write_all.h"

namespace {

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
    ::fcntl(write, F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  size_t Capacity() const { return static_cast<size_t>(::fcntl(write, F_GETPIPE_SZ)); }
};

std::string Drain(int fd, size_t count) {
  std::string got;
  char buffer[4096];
  while (got.size() < count) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

TEST(WriteAll, AFullPipeIsWaitedForAsTheCallerSays) {
  Pipe pipe;
  const std::string bytes(pipe.Capacity() * 3, 'x');
  {
    // No wait: what fits goes, and the rest is left with EAGAIN.
    host::PollWait none(0);
    const host::Written w = host::WriteAll(pipe.write, bytes.data(), bytes.size(), none);
    EXPECT_EQ(w.bytes, pipe.Capacity());
    EXPECT_EQ(w.error, EAGAIN);
    EXPECT_EQ(Drain(pipe.read, w.bytes).size(), w.bytes);
  }
  {
    // Two waits of 100 ms and nobody reading: the wait gives up, in bounded time.
    host::PollWait two(2);
    const host::Written w = host::WriteAll(pipe.write, bytes.data(), bytes.size(), two);
    EXPECT_EQ(w.bytes, pipe.Capacity());
    EXPECT_EQ(w.error, EAGAIN);
    Drain(pipe.read, w.bytes);
  }
  // With no bound, a slow reader gets every byte, in order.
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    got = Drain(pipe.read, bytes.size());
  });
  host::PollWait noBound(-1);
  const host::Written w = host::WriteAll(pipe.write, bytes.data(), bytes.size(), noBound);
  reader.join();
  EXPECT_EQ(w.bytes, bytes.size());
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(got, bytes);
}

TEST(WriteAll, AReaderThatHasGoneIsTheErrorAndErrnoIsLeftAsItWas) {
  Pipe pipe;
  ::close(pipe.read);
  pipe.read = -1;
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  errno = ENOENT;
  host::PollWait noBound(-1);
  const host::Written w = host::WriteAll(pipe.write, "abc", 3, noBound);
  EXPECT_EQ(errno, ENOENT);
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_EQ(w.bytes, 0u);
  EXPECT_EQ(w.error, EPIPE);
}

TEST(WriteAll, ASignalInTheMiddleCostsNoByte) {
  // A blocking pipe, full, whose write a timer's signal breaks into again and
  // again while a reader takes the bytes slowly.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const size_t capacity = static_cast<size_t>(::fcntl(fds[1], F_GETPIPE_SZ));
  const std::string bytes(capacity * 4, 'y');
  struct sigaction tick {}, before {};
  tick.sa_handler = [](int) {};  // no SA_RESTART: the write comes back short or with EINTR
  ::sigaction(SIGALRM, &tick, &before);
  itimerval every{{0, 2000}, {0, 2000}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  std::string got;
  std::thread reader([&] {
    char buffer[512];
    while (got.size() < bytes.size()) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;  // the signal may come to this thread
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  host::PollWait noBound(-1);
  const host::Written w = host::WriteAll(fds[1], bytes.data(), bytes.size(), noBound);
  reader.join();
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &before, nullptr);
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(w.bytes, bytes.size());
  EXPECT_EQ(w.error, 0);
  EXPECT_EQ(got, bytes);
}

}  // namespace
