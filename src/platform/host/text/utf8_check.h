// Whether a text reads as UTF-8, judged a block of bytes at a time with the
// widest registers the processor has (cpu.h).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace host {

// Whether the bytes are all valid UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF) and hold at least one character beyond U+007F.
bool IsUtf8BeyondAscii(const uint8_t* bytes, size_t size);

// The bits set in a word, with no call: the release is built for processors
// that may lack POPCNT, and the compiler's own count is then a call.
inline int CountOf(uint64_t bits) {
  bits -= bits >> 1 & 0x5555555555555555ull;
  bits = (bits & 0x3333333333333333ull) + (bits >> 2 & 0x3333333333333333ull);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((bits * 0x0101010101010101ull) >> 56);
}

// The first bytes of the characters beyond ASCII among the 64 at `p`
// (C0h-FFh), as the bits of a word.
inline uint64_t LeadsIn64(const uint8_t* p) {
  uint64_t leads = 0;
#if defined(__SSE2__)
  // As signed bytes, a first byte is from -64 to -1; ASCII is positive and a
  // byte that continues a character is below -64.
  const __m128i continuing = _mm_set1_epi8(-65);
  for (int i = 0; i < 4; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto beyond = static_cast<unsigned>(_mm_movemask_epi8(b));
    const auto above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(b, continuing)));
    leads |= static_cast<uint64_t>(beyond & above) << (16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) leads |= static_cast<uint64_t>(p[i] >= 0xC0) << i;
#endif
  return leads;
}

}  // namespace host
