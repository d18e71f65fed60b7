// A fuzz input read from the front: fixed fields, counted runs, then the rest.
// Fields past the end read as 0 and runs come out short, so every input means
// something, and a seed is written byte by byte in the order the target reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Little-endian, `bytes` of them.
  uint32_t Number(int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(Byte()) << (8 * i);
    return value;
  }
  std::string Bytes(size_t count) {
    if (count > size_ - at_) count = size_ - at_;
    std::string out(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return out;
  }
  // A run of at most `most` bytes, its length in the byte before it.
  std::string Counted(size_t most) { return Bytes(Byte() % (most + 1)); }
  std::string Rest() { return Bytes(size_ - at_); }
  bool Done() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};
