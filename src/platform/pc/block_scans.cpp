// The scans over a block's bytes that the program's hot loops use: a byte
// found, lines passed, bytes copied up to a line end, a text found. Each runs at
// memory speed over the block, or byte by byte through the per-byte services
// where the machine watches what the program reads.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

#include "platform/pc/block_table.h"
#include "platform/pc/machine.h"
#include "platform/pc/memory.h"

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

namespace pc {
namespace {

// Each byte as the find compares it (SetCaseFold), and for each the other byte
// of its pair, or itself.
struct CaseFold {
  uint8_t fold[256];
  uint8_t other[256];
} g_case;

bool TextStandsAt(const uint8_t* bytes, const uint8_t* text, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) {
    if (g_case.fold[bytes[i]] != g_case.fold[text[i]]) return false;
  }
  return true;
}

// The find as its byte loop over BlockPeek, for a machine that watches each
// byte the program reads: the same comparison at each start in turn.
bool FindTextByteByByte(uint16_t block, uint32_t& position, uint64_t low, uint64_t high,
                        const uint8_t* text, uint16_t length, bool forwards) {
  for (uint64_t i = 0; i <= high - low; ++i) {
    const uint64_t at = forwards ? low + i : high - i;
    uint16_t k = 0;
    while (k < length &&
           g_case.fold[BlockPeek(block, static_cast<uint32_t>(at + k))] == g_case.fold[text[k]]) {
      ++k;
    }
    if (k == length) {
      position = static_cast<uint32_t>(at);
      return true;
    }
  }
  return false;
}

}  // namespace

void SetCaseFold(const uint8_t* fold) {
  for (int b = 0; b < 256; ++b) {
    g_case.fold[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z' ? b - ('a' - 'A') : b);
    g_case.other[b] = static_cast<uint8_t>(b >= 'a' && b <= 'z'   ? b - ('a' - 'A')
                                           : b >= 'A' && b <= 'Z' ? b + ('a' - 'A')
                                                                  : b);
  }
  if (fold == nullptr) return;
  // A byte joins its capital while the capital is still alone; a third byte
  // of the same capital stays itself.
  for (int b = 0; b < 256; ++b) {
    const uint8_t capital = fold[b];
    if (capital == b || fold[capital] != capital || g_case.other[capital] != capital ||
        g_case.other[b] != b) {
      continue;
    }
    g_case.fold[b] = capital;
    g_case.other[b] = capital;
    g_case.other[capital] = static_cast<uint8_t>(b);
  }
}

}  // namespace pc

bool BlockFindText(uint16_t block, uint32_t& position, uint32_t limit, const uint8_t* text,
                   uint16_t length, bool forwards) {
  const pc::Block m = pc::At(block);
  if (length == 0) return false;
  const uint8_t* bytes = m.bytes;
  const auto& fold = pc::g_case.fold;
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
  if (pc::g_watched)
    return pc::FindTextByteByByte(block, position, low, high, text, length, forwards);
  if (!forwards) {
    // A backwards search is a key press, rare beside the forwards ones: a plain loop.
    const uint8_t first = fold[text[0]];
    for (uint64_t at = high + 1; at-- > low;) {
      if (fold[bytes[at]] == first && pc::TextStandsAt(bytes + at, text, length)) {
        position = static_cast<uint32_t>(at);
        return true;
      }
    }
    return false;
  }
  uint64_t at = low;
#if defined(__SSE2__)
  // Sixteen starts at a time: those whose first and last bytes both fit, in
  // either byte of their pair, are compared in full.
  const auto want = [](uint8_t byte, __m128i& one, __m128i& other) {
    one = _mm_set1_epi8(static_cast<char>(byte));
    other = _mm_set1_epi8(static_cast<char>(pc::g_case.other[byte]));
  };
  __m128i firstOne, firstOther, lastOne, lastOther;
  want(text[0], firstOne, firstOther);
  want(text[length - 1], lastOne, lastOther);
  const auto hitsAt = [&](uint64_t from, const __m128i& one, const __m128i& other) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
    return _mm_or_si128(_mm_cmpeq_epi8(chunk, one), _mm_cmpeq_epi8(chunk, other));
  };
  for (; at + 15 <= high; at += 16) {
    uint32_t hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(
        hitsAt(at, firstOne, firstOther), hitsAt(at + length - 1, lastOne, lastOther))));
    while (hits != 0) {
      const uint64_t start = at + static_cast<uint32_t>(__builtin_ctz(hits));
      if (pc::TextStandsAt(bytes + start, text, length)) {
        position = static_cast<uint32_t>(start);
        return true;
      }
      hits &= hits - 1;
    }
  }
#endif
  for (; at <= high; ++at) {
    if (pc::TextStandsAt(bytes + at, text, length)) {
      position = static_cast<uint32_t>(at);
      return true;
    }
  }
  return false;
}
