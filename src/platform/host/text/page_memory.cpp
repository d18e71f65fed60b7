#include "platform/host/text/page_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>
#include <utility>

namespace host {

PageMemory g_pageMemory;

namespace {

constexpr size_t Page = 4096;

size_t WholePages(size_t bytes) {
  return (bytes + Page - 1) / Page * Page;
}

// The mapping of the largest block a request can ask for, in whole pages.
constexpr size_t LargestBlock =
    (0xFFFFu * DosMemory::ParagraphBytes + PageMemory::Slack + Page - 1) / Page * Page;

// Fresh pages, zeroed; populated at once with `populate`, else as they are
// first written. Without `reserve`, no swap is set aside for them until then.
uint8_t* Map(size_t bytes, bool populate, bool reserve = true) {
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0) |
                    (reserve ? 0 : MAP_NORESERVE);
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  return memory != MAP_FAILED ? static_cast<uint8_t*>(memory) : nullptr;
}

void Populate(uint8_t* bytes, size_t size) {
  if (size == 0) return;
  if (::madvise(bytes, size, MADV_POPULATE_WRITE) == 0) return;
  // A kernel without it: a write to each page does the same, one fault a page.
  for (size_t at = 0; at < size; at += Page) static_cast<volatile uint8_t*>(bytes)[at] = 0;
}

}  // namespace

uint8_t* PageMemory::Take(uint32_t bytes) {
  if (bytes < MappedBytes) return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  const size_t pages = WholePages(bytes + Slack);
  uint8_t* memory = nullptr;
  if (ready_.bytes == nullptr || pages > ready_.size) {
    memory = Map(pages, true);
    if (memory == nullptr) return nullptr;
  } else {
    // The ready memory, the pages beyond the block given back.
    if (ready_.populated < pages) Populate(ready_.bytes + ready_.populated, pages - ready_.populated);
    if (pages < ready_.size) ::munmap(ready_.bytes + pages, ready_.size - pages);
    memory = std::exchange(ready_, {}).bytes;
  }
  for (Held& h : held_) {
    if (h.bytes == nullptr) {
      h = {memory, pages, ++numbered_};
      break;
    }
  }
  return memory;
}

void PageMemory::Give(uint8_t* bytes, uint32_t size) {
  if (size < MappedBytes) {
    std::free(bytes);
    return;
  }
  for (Held& h : held_) {
    if (h.bytes == bytes) h = {};
  }
  ::munmap(bytes, WholePages(size + Slack));
}

size_t PageMemory::RoomAfter(const uint8_t* at, uint32_t& block) const {
  for (const Held& h : held_) {
    if (h.bytes != nullptr && at >= h.bytes && at < h.bytes + h.size) {
      block = h.number;
      return static_cast<size_t>(h.bytes + h.size - at);
    }
  }
  return 0;
}

bool PageMemory::Holds(uint32_t block) const {
  return std::any_of(std::begin(held_), std::end(held_),
                     [block](const Held& h) { return h.bytes != nullptr && h.number == block; });
}

void PageMemory::Ready(uint32_t bytes) {
  if (ready_.bytes == nullptr) {
    uint8_t* memory = Map(LargestBlock, false, false);
    if (memory == nullptr) return;
    ready_ = {memory, LargestBlock, 0};
  }
  const size_t want = std::min(WholePages(bytes), ready_.size);
  if (want <= ready_.populated) return;
  Populate(ready_.bytes + ready_.populated, want - ready_.populated);
  ready_.populated = want;
}

uint8_t* PageMemory::TakeRoom(size_t& bytes, bool populate) {
  if (bytes < MappedBytes) return new uint8_t[bytes];
  if (spare_.bytes != nullptr && spare_.size >= bytes) {
    bytes = spare_.size;
    return std::exchange(spare_, {}).bytes;
  }
  uint8_t* memory = Map(bytes, populate);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void PageMemory::GiveRoom(uint8_t* bytes, size_t size) {
  if (bytes == nullptr) return;
  if (size < MappedBytes) {
    delete[] bytes;
    return;
  }
  if (spare_.size >= size) {  // the one kept is as large
    ::munmap(bytes, size);
    return;
  }
  if (spare_.bytes != nullptr) ::munmap(spare_.bytes, spare_.size);
  spare_ = {bytes, size, size};
}

}  // namespace host
