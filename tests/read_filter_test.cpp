// The bytes of a read as the program gets them: the snapshot a file is read
// from, taken once at open and bounded.
#include "platform/host/read_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "test_support.h"

namespace {

std::string Text(const host::Snapshot& s) {
  return std::string(reinterpret_cast<const char*>(s.Bytes()), s.Size());
}

// A pipe that gives more than the limit, in small writes, ends the snapshot at
// the limit; one that ends first gives all it wrote, whatever the size hint said.
TEST(Snapshot, ReadsAPipeToItsEndOrToTheLimit) {
  signal(SIGPIPE, SIG_IGN);  // the writer outlives the reader that stopped at its limit
  for (const size_t limit : {size_t{5}, size_t{100000}}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::thread writer([&] {
      const std::string chunk(1000, 'y');
      for (int i = 0; i < 70; ++i) {
        if (write(fds[1], chunk.data(), chunk.size()) < 0) break;  // the reader has gone
      }
      close(fds[1]);
    });
    host::Snapshot s;
    EXPECT_EQ(s.Take(fds[0], 10, limit), 0);
    close(fds[0]);
    writer.join();
    EXPECT_EQ(s.Size(), std::min<size_t>(limit, 70000)) << limit;
    EXPECT_EQ(Text(s), std::string(s.Size(), 'y'));
  }
}

TEST(Snapshot, AFailingReadKeepsTheBytesBeforeItAndItsError) {
  host::Snapshot s;
  const int fd = open("/proc/self/mem", O_RDONLY);  // reading at offset 0 fails
  ASSERT_GE(fd, 0);
  EXPECT_NE(s.Take(fd, 0, 100), 0);
  close(fd);
  host::FilteredFile file(std::move(s), EIO);
  uint8_t byte = 0;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  EXPECT_EQ(file.Error(), EIO);
}

}  // namespace
