// What the program reads of a Linux file: one snapshot of the file's bytes,
// taken when it is opened, mapped once as a whole and served from memory.
//
// The mappings judge the whole file (whether it is all UTF-8 cannot be told
// from a part), so a read never sees a file in pieces: a line end or a
// character split between two of the program's reads is mapped exactly as if
// it had come in one. The snapshot also serves whoever must know a file's
// bytes before it is opened, such as a size that only reading tells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

// The largest file the program can hold: one block of 65,534 units of 16 bytes
// less its two sentinels. A snapshot takes one byte more, so that a larger file
// still reads as larger.
constexpr size_t LargestFile = 65534u * 16 - 2;  // 1,048,542 bytes
constexpr size_t SnapshotLimit = LargestFile + 1;

// The bytes of a file from where its descriptor stands to its end, at most a
// limit. Moves, never copies.
class Snapshot {
 public:
  // Reads `fd` to its end or to `limit` bytes, whichever comes first. `expected`
  // (the size the file claims, or 0) sizes the first buffer. Gives 0, or the
  // errno of a read that failed (the bytes before it stay). A descriptor left
  // non-blocking is waited for, unless `wait` is false: what it has at once is
  // then all it has.
  int Take(int fd, size_t expected = 0, size_t limit = SnapshotLimit, bool wait = true);
  // Takes `size` bytes that are already in memory.
  void Assign(const uint8_t* bytes, size_t size);

  const uint8_t* Bytes() const { return bytes_.get(); }
  uint8_t* Bytes() { return bytes_.get(); }
  size_t Size() const { return size_; }
  // Keeps only the first `size` bytes (a mapping that made the text shorter).
  void Shorten(size_t size) {
    if (size < size_) size_ = size;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;  // not zeroed: every byte below size_ is the file's
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Which mappings a read goes through. They are off under exact DOS.
struct ReadMappings {
  // A line feed that does not follow a carriage return reads as a carriage
  // return, one byte for one, so that Linux text shows its lines and sizes and
  // positions stay those of the file.
  bool lineFeeds = false;
  bool Any() const { return lineFeeds; }
};

// The line-feed mapping over a whole text, in place. It judges each line feed
// on the text's own bytes: a carriage return that it made is no carriage
// return before the next line feed.
void MapLineFeeds(uint8_t* bytes, size_t size);

// Maps a snapshot in place.
void MapSnapshot(Snapshot& snapshot, ReadMappings mappings);

// One open file as the program reads it: a mapped snapshot and a position.
class FilteredFile {
 public:
  FilteredFile(Snapshot snapshot, int error) : snapshot_(std::move(snapshot)), error_(error) {}
  // Copies up to `count` bytes from the position on and moves past them.
  size_t Read(uint8_t* destination, size_t count);
  // The errno of the read that ended the snapshot early, or 0. The bytes
  // before it are read first; the error is then the next read's answer.
  int Error() const { return at_ < snapshot_.Size() ? 0 : error_; }

 private:
  Snapshot snapshot_;
  size_t at_ = 0;
  int error_ = 0;
};

}  // namespace host
