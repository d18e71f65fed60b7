#include "platform/host/read_filter.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pc_facts.h"

namespace host {

int Snapshot::Take(int fd, size_t expected, size_t limit, bool wait) {
  size_ = 0;
  // One byte beyond the expected size, so that the read that finds the end
  // needs no second buffer; a file that claims nothing (a pipe, /proc) starts small.
  size_t want = expected > 0 ? expected + 1 : 65536;
  want = std::min(want, limit);
  if (capacity_ < want) {
    bytes_.reset(new uint8_t[want]);
    capacity_ = want;
  }
  while (size_ < limit) {
    if (size_ == capacity_) {
      const size_t grown = std::min(limit, capacity_ * 2);
      std::unique_ptr<uint8_t[]> bigger(new uint8_t[grown]);
      std::memcpy(bigger.get(), bytes_.get(), size_);
      bytes_ = std::move(bigger);
      capacity_ = grown;
    }
    const ssize_t n = ::read(fd, bytes_.get() + size_, capacity_ - size_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !wait) break;
    if (n < 0 && errno == EAGAIN) {  // a pipe left non-blocking: wait for it
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n < 0) return errno;
    if (n == 0) break;
    size_ += static_cast<size_t>(n);
  }
  return 0;
}

void Snapshot::Assign(const uint8_t* bytes, size_t size) {
  if (capacity_ < size) {
    bytes_.reset(new uint8_t[size]);
    capacity_ = size;
  }
  if (size > 0) std::memcpy(bytes_.get(), bytes, size);
  size_ = size;
}

void MapLineFeeds(uint8_t* bytes, size_t size) {
  // From one line feed to the next with memchr: a text is mostly not line ends.
  uint8_t* const end = bytes + size;
  const uint8_t* made = nullptr;  // the last line feed made a carriage return
  for (uint8_t* p = bytes;
       (p = static_cast<uint8_t*>(std::memchr(p, DosText::LineFeed, end - p))) != nullptr; ++p) {
    const bool afterReturn = p != bytes && p[-1] == DosText::CarriageReturn && p - 1 != made;
    if (!afterReturn) {
      *p = DosText::CarriageReturn;
      made = p;
    }
  }
}

void MapSnapshot(Snapshot& snapshot, ReadMappings mappings) {
  if (mappings.lineFeeds) MapLineFeeds(snapshot.Bytes(), snapshot.Size());
}

size_t FilteredFile::Read(uint8_t* destination, size_t count) {
  const size_t n = std::min(count, snapshot_.Size() - at_);
  if (n > 0) std::memcpy(destination, snapshot_.Bytes() + at_, n);
  at_ += n;
  return n;
}

}  // namespace host
