// The memory DOS grants: blocks of 16-byte units behind 16-bit handles, every
// access bounded by its block.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/pc.h"

namespace pc {

uint32_t g_freeUnits = Unlimited;
bool g_memoryChainDamaged = false;

namespace {

constexpr uint8_t OutsideBlock = DosText::EndOfFile;  // so no scan runs past a block

struct Block {
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
};

// Block h is g_blocks[h - 1]; a freed slot is reused by the next request. What
// is still granted when the process ends goes back with the table.
struct BlockTable : std::vector<Block> {
  ~BlockTable();
};
BlockTable g_blocks;

// The program reads its text and saves its screens a byte at a time through the
// block services, one block at a time: the block last named is kept at hand, so
// that finding it again is one comparison. Handle 0 names no block, as before
// anything was looked up; a change to the table forgets the block kept.
struct Named {
  uint16_t handle = 0;
  Block block;
};
Named g_named;

[[gnu::noinline]] void LookUp(uint16_t handle) {
  const uint16_t slot = static_cast<uint16_t>(handle - 1);  // 0 wraps past every slot
  g_named = {handle, slot < g_blocks.size() ? g_blocks[slot] : Block{}};
}

Block At(uint16_t handle) {
  if (handle != g_named.handle) LookUp(handle);
  return g_named.block;
}

void Forget() {
  g_named = {};
}

// A block this large holds a file's text, which the reads that load it fill at
// once. Its pages are mapped populated: one pass of the kernel, where a block
// from the heap takes a page fault for every 4 KB that the reads reach (for a
// file of 200 KB, 100 microseconds of the 250 its loading took).
constexpr uint32_t PopulatedBytes = 64 * 1024;

// The memory ReadyTextMemory made ready: `capacity` bytes mapped, the first
// `populated` of them populated, none ever written.
struct Ready {
  uint8_t* bytes = nullptr;
  size_t capacity = 0;
  size_t populated = 0;
};
Ready g_ready;
// The largest block a request can ask for, in whole pages.
constexpr size_t ReadyCapacity = (0xFFFFu * DosMemory::ParagraphBytes + 4095) / 4096 * 4096;

void Populate(uint8_t* bytes, size_t size) {
  if (size == 0) return;
  if (::madvise(bytes, size, MADV_POPULATE_WRITE) == 0) return;
  // A kernel without it: a write to each page does the same, one fault a page.
  for (size_t at = 0; at < size; at += 4096) static_cast<volatile uint8_t*>(bytes)[at] = 0;
}

// The ready memory as a block of `bytes`, the pages beyond it given back; or
// nullptr when there is none or it is too small.
uint8_t* TakeReady(uint32_t bytes) {
  if (g_ready.bytes == nullptr || bytes > g_ready.capacity) return nullptr;
  const size_t pages = (static_cast<size_t>(bytes) + 4095) / 4096 * 4096;
  if (g_ready.populated < pages) {
    Populate(g_ready.bytes + g_ready.populated, pages - g_ready.populated);
  }
  if (pages < g_ready.capacity) ::munmap(g_ready.bytes + pages, g_ready.capacity - pages);
  uint8_t* const memory = g_ready.bytes;
  g_ready = {};
  return memory;
}

// Zeroed memory for a block, or nullptr.
uint8_t* NewBytes(uint32_t bytes) {
  if (bytes >= PopulatedBytes) {
    if (uint8_t* ready = TakeReady(bytes)) return ready;
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return memory != MAP_FAILED ? static_cast<uint8_t*>(memory) : nullptr;
  }
  return static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
}

void DeleteBytes(Block& b) {
  if (b.size >= PopulatedBytes) {
    ::munmap(b.bytes, b.size);
  } else {
    std::free(b.bytes);
  }
  b = {};
}

BlockTable::~BlockTable() {
  for (Block& b : *this) {
    if (b.bytes != nullptr) DeleteBytes(b);
  }
}

}  // namespace

void ReadyTextMemory(uint32_t bytes) {
  if (g_ready.bytes == nullptr) {
    void* memory = ::mmap(nullptr, ReadyCapacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return;
    g_ready = {static_cast<uint8_t*>(memory), ReadyCapacity, 0};
  }
  const size_t want =
      std::min<size_t>((static_cast<size_t>(bytes) + 4095) / 4096 * 4096, g_ready.capacity);
  if (want <= g_ready.populated) return;
  Populate(g_ready.bytes + g_ready.populated, want - g_ready.populated);
  g_ready.populated = want;
}

void ResetMemory() {
  for (Block& b : g_blocks) {
    if (b.bytes != nullptr) DeleteBytes(b);
  }
  g_blocks.clear();
  Forget();
  g_freeUnits = Unlimited;
  g_memoryChainDamaged = false;
}

uint32_t BlockSize(uint16_t block) {
  return At(block).size;
}

uint32_t BlocksInUse() {
  uint32_t count = 0;
  for (const Block& b : g_blocks) count += b.bytes != nullptr;
  return count;
}

uint8_t* BlockBytes(uint16_t block, uint32_t position, uint32_t& available) {
  const Block b = At(block);
  if (position >= b.size) {
    available = 0;
    return nullptr;
  }
  available = b.size - position;
  return b.bytes + position;
}

}  // namespace pc

uint16_t DosAllocate(uint16_t units, uint16_t& blockOrLargest) {
  using pc::g_blocks;
  if (pc::g_memoryChainDamaged) {
    blockOrLargest = 0;
    return DosError::MemoryChainDamaged;
  }
  // Conventional memory never holds 65,535 free units, so a request for that many
  // (what a count beyond one request's reach is asked as) always fails.
  const uint32_t largest = pc::g_freeUnits < 0xFFFE ? pc::g_freeUnits : 0xFFFE;
  if (units > largest) {
    blockOrLargest = static_cast<uint16_t>(largest);
    return DosError::NotEnoughMemory;
  }
  size_t slot = 0;
  while (slot < g_blocks.size() && g_blocks[slot].bytes != nullptr) ++slot;
  if (slot == 0xFFFF) {  // no handle left to name a block by
    blockOrLargest = 0;
    return DosError::NotEnoughMemory;
  }
  const uint32_t bytes = static_cast<uint32_t>(units) * DosMemory::ParagraphBytes;
  uint8_t* memory = pc::NewBytes(bytes);
  if (memory == nullptr) {
    blockOrLargest = 0;
    return DosError::NotEnoughMemory;
  }
  if (slot == g_blocks.size()) g_blocks.emplace_back();
  g_blocks[slot] = {memory, bytes};
  pc::Forget();
  if (pc::g_freeUnits != pc::Unlimited) pc::g_freeUnits -= units;
  blockOrLargest = static_cast<uint16_t>(slot + 1);
  return 0;
}

uint16_t DosFree(uint16_t block) {
  if (block == 0 || block > pc::g_blocks.size() || pc::g_blocks[block - 1].bytes == nullptr) {
    return DosError::InvalidBlock;
  }
  pc::Block& b = pc::g_blocks[block - 1];
  if (pc::g_freeUnits != pc::Unlimited) pc::g_freeUnits += b.size / DosMemory::ParagraphBytes;
  pc::DeleteBytes(b);
  pc::Forget();
  return 0;
}

uint8_t BlockPeek(uint16_t block, uint32_t position) {
  const pc::Block b = pc::At(block);
  return position < b.size ? b.bytes[position] : pc::OutsideBlock;
}

void BlockPoke(uint16_t block, uint32_t position, uint8_t value) {
  const pc::Block b = pc::At(block);
  if (position < b.size) b.bytes[position] = value;
}

namespace pc {
namespace {

// The scan of BlockFindEither over a block's bytes at memory speed.
bool FindIn(const Block& m, uint32_t& position, uint8_t a, uint8_t b, bool forwards) {
  const uint8_t* bytes = m.bytes;
  if (!forwards) {
    // Backwards scans pass at most a page of lines: a plain loop will do.
    uint32_t p = position;
    while (p-- > 0) {
      if (p < m.size && (bytes[p] == a || bytes[p] == b)) {
        position = p;
        return true;
      }
    }
    position = 0xFFFFFFFFu;
    return false;
  }
  uint32_t p = position + 1;
  if (position >= m.size) {
    position = m.size;
    return false;
  }
#if defined(__SSE2__)
  // Thirty-two bytes at a time, then sixteen: the count of a file's lines reads
  // every byte, and a typical line is found in two or three steps.
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
  const auto hitsIn = [&](uint32_t at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return static_cast<uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, wantA), _mm_cmpeq_epi8(chunk, wantB))));
  };
  while (p + 32 <= m.size) {
    const uint32_t hits = hitsIn(p) | hitsIn(p + 16) << 16;
    if (hits != 0) {
      position = p + static_cast<uint32_t>(__builtin_ctz(hits));
      return true;
    }
    p += 32;
  }
  if (p + 16 <= m.size) {
    const uint32_t hits = hitsIn(p);
    if (hits != 0) {
      position = p + static_cast<uint32_t>(__builtin_ctz(hits));
      return true;
    }
    p += 16;
  }
#endif
  for (; p < m.size; ++p) {
    if (bytes[p] == a || bytes[p] == b) {
      position = p;
      return true;
    }
  }
  position = m.size;
  return false;
}

// The definition of the two scans, a byte at a time through BlockPeek: the test
// machine runs them so, and so sees every byte that they read.
bool PassByteByByte(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b,
                    bool forwards) {
  const uint32_t size = BlockSize(block);
  uint32_t p = position;
  for (;;) {
    if (forwards) {
      if (p >= size || ++p >= size) {
        position = size;
        return false;
      }
    } else {
      if (p > size) p = size;
      if (p == 0) {
        position = 0xFFFFFFFFu;
        return false;
      }
      --p;
    }
    const uint8_t byte = BlockPeek(block, p);
    if (byte == a || (byte == b && --count == 0)) {
      position = p;
      return true;
    }
  }
}

#if defined(__SSE2__)
// The bits set in a word, in a few instructions: the baseline x86-64 the
// release is built for has no POPCNT, and __builtin_popcount there is a call.
inline uint32_t BitsSet(uint32_t x) {
  x -= (x >> 1) & 0x55555555u;
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// BlockPassEither forwards at memory speed: thirty-two bytes at a time, each
// run's line ends counted at once, so that a text of short lines (a number a
// line, 100,000 of them) costs a step a run rather than a scan a line. The
// `b` that brings the count to 0 is found among the run's only when the run
// holds it; an `a` ends the pass, and the `b`s after it in its run are not
// passed. `remaining` is the count as the byte loop sees it (0 is 65,536).
bool PassForwards(const Block& m, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b) {
  if (position >= m.size) {
    position = m.size;
    return false;
  }
  const uint8_t* bytes = m.bytes;
  uint32_t remaining = count == 0 ? 0x10000u : count;
  uint32_t p = position + 1;
  const __m128i wantA = _mm_set1_epi8(static_cast<char>(a));
  const __m128i wantB = _mm_set1_epi8(static_cast<char>(b));
  const auto hitsOf = [&](uint32_t at, __m128i want) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, want))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, want))) << 16;
  };
  const auto done = [&](uint32_t at, uint32_t left) {
    position = at;
    count = static_cast<uint16_t>(left);
    return true;
  };
  for (; p + 32 <= m.size; p += 32) {
    const uint32_t stops = hitsOf(p, wantA);
    uint32_t ends = hitsOf(p, wantB);
    // Only the line ends before the first stop byte count; a byte that is both is a stop.
    if (stops != 0) ends &= (stops & (0u - stops)) - 1;
    const uint32_t passed = BitsSet(ends);
    if (passed >= remaining) {
      for (uint32_t k = 1; k < remaining; ++k) ends &= ends - 1;
      return done(p + static_cast<uint32_t>(__builtin_ctz(ends)), 0);
    }
    remaining -= passed;
    if (stops != 0) return done(p + static_cast<uint32_t>(__builtin_ctz(stops)), remaining);
  }
  for (; p < m.size; ++p) {
    if (bytes[p] == a) return done(p, remaining);
    if (bytes[p] == b && --remaining == 0) return done(p, 0);
  }
  position = m.size;
  count = static_cast<uint16_t>(remaining);
  return false;
}
#endif

}  // namespace
}  // namespace pc

bool BlockFindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b, bool forwards) {
  if (pc::g_watched) {
    uint16_t one = 1;
    return pc::PassByteByByte(block, position, one, a, b, forwards);
  }
  return pc::FindIn(pc::At(block), position, a, b, forwards);
}

bool BlockPassEither(uint16_t block, uint32_t& position, uint16_t& count, uint8_t a, uint8_t b,
                     bool forwards) {
  if (pc::g_watched) return pc::PassByteByByte(block, position, count, a, b, forwards);
  const pc::Block m = pc::At(block);
#if defined(__SSE2__)
  if (forwards) return pc::PassForwards(m, position, count, a, b);
#endif
  for (;;) {
    if (!pc::FindIn(m, position, a, b, forwards)) return false;
    if (m.bytes[position] == a || --count == 0) return true;
  }
}

uint16_t BlockCopyUntil(uint16_t block, uint32_t position, uint8_t* to, uint16_t count, uint8_t a,
                        uint8_t b) {
  uint16_t n = 0;
  if (!pc::g_watched) {
    uint32_t available = 0;
    const uint8_t* bytes = pc::BlockBytes(block, position, available);
    size_t run = available < count ? available : count;
    if (run != 0) {
      if (const void* atA = std::memchr(bytes, a, run)) {
        run = static_cast<size_t>(static_cast<const uint8_t*>(atA) - bytes) + 1;
      }
      if (const void* atB = std::memchr(bytes, b, run)) {
        run = static_cast<size_t>(static_cast<const uint8_t*>(atB) - bytes) + 1;
      }
      std::memcpy(to, bytes, run);
      n = static_cast<uint16_t>(run);
      if (to[n - 1] == a || to[n - 1] == b) return n;
    }
  }
  // Byte by byte: on the test machine, and outside the block.
  while (n < count) {
    const uint8_t byte = BlockPeek(block, position + n);
    to[n++] = byte;
    if (byte == a || byte == b) break;
  }
  return n;
}

namespace {

uint8_t UpperCase(uint8_t byte) {
  return byte >= 'a' && byte <= 'z' ? static_cast<uint8_t>(byte - ('a' - 'A')) : byte;
}

bool TextStandsAt(const uint8_t* bytes, const uint8_t* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (UpperCase(bytes[i]) != UpperCase(text[i])) return false;
  }
  return true;
}

}  // namespace

bool BlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                   uint16_t length, bool forwards) {
  const pc::Block m = pc::At(block);
  if (length == 0) return false;
  const uint8_t* bytes = m.bytes;
  // The first and the last byte where the run may start, as 64-bit numbers so
  // that no bound wraps round.
  uint64_t low, high;
  if (forwards) {
    low = uint64_t{position} + 1;
    high = uint64_t{limit < m.size ? limit : m.size};
  } else {
    low = uint64_t{limit} + 1;
    high = uint64_t{position < m.size ? position : m.size};
  }
  if (high < low + length) return false;  // no room for the run
  high -= length;
  if (!forwards) {
    // A backwards search is a key press, rare beside the forwards ones: a plain loop.
    const uint8_t first = UpperCase(text[0]);
    for (uint64_t at = high + 1; at-- > low;) {
      if (UpperCase(bytes[at]) == first && TextStandsAt(bytes + at, text, length)) {
        position = static_cast<uint32_t>(at);
        return true;
      }
    }
    return false;
  }
  uint64_t at = low;
#if defined(__SSE2__)
  // Sixteen starts at a time: those whose first and last bytes both fit are
  // compared in full. A letter is compared with bit 5 set on both sides, which
  // makes its two cases one and no other byte like them.
  const auto want = [](uint8_t byte, __m128i& fold, __m128i& value) {
    const uint8_t upper = UpperCase(byte);
    const bool letter = upper >= 'A' && upper <= 'Z';
    fold = _mm_set1_epi8(static_cast<char>(letter ? 0x20 : 0));
    value = _mm_set1_epi8(static_cast<char>(letter ? (upper | 0x20) : byte));
  };
  __m128i firstFold, firstValue, lastFold, lastValue;
  want(text[0], firstFold, firstValue);
  want(text[length - 1], lastFold, lastValue);
  const auto hitsAt = [&](uint64_t from, const __m128i& fold, const __m128i& value) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    return _mm_cmpeq_epi8(_mm_or_si128(chunk, fold), value);
  };
  for (; at + 15 <= high; at += 16) {
    uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(
        hitsAt(at, firstFold, firstValue), hitsAt(at + length - 1, lastFold, lastValue))));
    while (hits != 0) {
      const uint64_t start = at + static_cast<uint32_t>(__builtin_ctz(hits));
      if (TextStandsAt(bytes + start, text, length)) {
        position = static_cast<uint32_t>(start);
        return true;
      }
      hits &= hits - 1;
    }
  }
#endif
  for (; at <= high; ++at) {
    if (TextStandsAt(bytes + at, text, length)) {
      position = static_cast<uint32_t>(at);
      return true;
    }
  }
  return false;
}
