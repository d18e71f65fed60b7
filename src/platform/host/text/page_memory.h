// The memory the host holds texts in: a file's snapshot as it is read, and the
// PC's blocks, which the program loads texts into (the host installs it into
// the PC at its reset). Memory of 64 KB or more is whole pages mapped from the
// kernel, populated in one pass where the reads that fill it reach every page
// at once, where memory from the heap would take a page fault for every 4 KB;
// less comes from the heap. One mapping of each use is kept beside them for
// the next request it can hold, so that a second file needs no fresh memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/pc.h"

namespace host {

class PageMemory final : public pc::BlockMemory {
 public:
  static constexpr size_t MappedBytes = 64 * 1024;

  // A PC block's memory, zeroed. The memory Ready made ready serves the first
  // large block that it can hold.
  uint8_t* Take(uint32_t bytes) override;
  void Give(uint8_t* bytes, uint32_t size) override;
  // Memory for the block that a text about to be read will be loaded into,
  // made ready while the host still waits for that text (piped text comes no
  // faster than its writer writes it): the first `bytes` of the largest block
  // a request may ask for, mapped and populated. It holds what fresh memory
  // holds, zeros, and reading it differs in nothing but the time.
  void Ready(uint32_t bytes);

  // Room for a snapshot of at least `bytes`, not zeroed, which `bytes` then
  // says the size of; populated with `populate`. Throws std::bad_alloc.
  uint8_t* TakeRoom(size_t& bytes, bool populate);
  // A text read into a large block may hold the rest of its file in that
  // block while it is read (read_filter.h): beyond each large block lies
  // Slack more of the same mapping, which the PC never sees, for the look
  // ahead that this takes. RoomAfter gives the bytes of the mapping from
  // `at` on, 0 where `at` is in no large block, and which block it is by a
  // number that no other block is given; Holds says whether that block is
  // still the PC's.
  static constexpr size_t Slack = 256;
  size_t RoomAfter(const uint8_t* at, uint32_t& block) const;
  bool Holds(uint32_t block) const;

  // A snapshot's room given back goes when the program closes the file,
  // before the file's first screen: the largest mapping is kept, its pages
  // still populated, for the next snapshot that fits in it, and goes with the
  // process, so that no unmapping delays that screen.
  void GiveRoom(uint8_t* bytes, size_t size);

 private:
  struct Mapping {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t populated = 0;  // of Ready's, none ever written
  };
  Mapping ready_, spare_;
  // The large blocks the PC holds: those beyond the first few are not known,
  // and hold no text's file.
  struct Held {
    uint8_t* bytes = nullptr;
    size_t size = 0;  // the mapping's, Slack included
    uint32_t number = 0;
  };
  Held held_[8];
  uint32_t numbered_ = 0;
};

// The process's page memory: the host's PC and every snapshot take from it.
// Nothing to destroy, so that blocks still granted at the end may be given
// back to it whatever is torn down first.
extern PageMemory g_pageMemory;

}  // namespace host
