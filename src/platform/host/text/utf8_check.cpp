// The check that decides whether a text is read as UTF-8: every sequence valid,
// and at least one character beyond ASCII.
#include "platform/host/text/utf8_check.h"

#include <cstring>

#include "platform/host/text/cpu.h"

namespace host {

// Whether the byte at `p` breaks the rules of UTF-8, judged with the three
// before it, in the form the blocks of IsUtf8BeyondAscii use: a byte is a
// continuation exactly when a lead byte before it asks for one, and no byte is
// one that UTF-8 never has or the start of an overlong form, a surrogate or a
// code point beyond U+10FFFF. Positions before the start hold 0, at and after
// the end nothing that could continue a sequence.
bool BreaksUtf8At(const uint8_t* bytes, size_t size, size_t p) {
  const auto at = [&](size_t back) -> unsigned {
    return p >= back && p - back < size ? bytes[p - back] : 0;
  };
  const unsigned b = p < size ? bytes[p] : 0, b1 = at(1), b2 = at(2), b3 = at(3);
  const bool continuation = p < size && (b & 0xC0) == 0x80;
  const bool asked = b1 >= 0xC0 || b2 >= 0xE0 || b3 >= 0xF0;
  // A byte that UTF-8 never has is a fault at its own place and at the next:
  // the AVX2 blocks find it at the next.
  const auto never = [](unsigned x) { return x >= 0xF5 || x == 0xC0 || x == 0xC1; };
  return continuation != asked || never(b) || never(b1) || (b1 == 0xE0 && b < 0xA0) ||
         (b1 == 0xED && b > 0x9F) || (b1 == 0xF0 && b < 0x90) || (b1 == 0xF4 && b > 0x8F);
}

namespace {

// The blocks of IsUtf8BeyondAscii, `Width` bytes at a time from `p` (at least 3)
// while a whole block is left, each judged with the three bytes before it:
// whether any broke the rules, every byte ORed into `seen`.
template <size_t Width>
[[gnu::always_inline]] inline bool BlocksBreakUtf8(const uint8_t* bytes, size_t size, size_t& p,
                                                   uint64_t& seen) {
  typedef uint8_t Block __attribute__((vector_size(Width)));
  using Mask = Block;  // a comparison's lanes, all ones or all zeros, as bytes
  Block errors{}, all{};
  for (; p + Width <= size; p += Width) {
    Block b, b1, b2, b3;
    std::memcpy(&b, bytes + p, Width);
    std::memcpy(&b1, bytes + p - 1, Width);
    std::memcpy(&b2, bytes + p - 2, Width);
    std::memcpy(&b3, bytes + p - 3, Width);
    all |= b;
    const Block continuation = Mask((b & 0xC0) == 0x80);
    const Block asked = Mask(b1 >= 0xC0) | Mask(b2 >= 0xE0) | Mask(b3 >= 0xF0);
    errors |= (continuation ^ asked) | Mask(b >= 0xF5) | Mask((b & 0xFE) == 0xC0) |
              (Mask(b1 == 0xE0) & Mask(b < 0xA0)) | (Mask(b1 == 0xED) & Mask(b > 0x9F)) |
              (Mask(b1 == 0xF0) & Mask(b < 0x90)) | (Mask(b1 == 0xF4) & Mask(b > 0x8F));
  }
  uint64_t words[Width / 8], wrong = 0;
  std::memcpy(words, &errors, Width);
  for (const uint64_t w : words) wrong |= w;
  std::memcpy(words, &all, Width);
  for (const uint64_t w : words) seen |= w;
  return wrong != 0;
}

bool BlocksBreakUtf8Sse2(const uint8_t* bytes, size_t size, size_t& p, uint64_t& seen) {
  return BlocksBreakUtf8<16>(bytes, size, p, seen);
}

// Thirty-two bytes a step where the processor has AVX2 (cpu.h): the check
// reads every byte of a UTF-8 file, and it comes before the first screen.
//
// With AVX2 the rules are judged as Keiser and Lemire's check does ("Validating
// UTF-8 in less than one instruction per byte", 2021), with a third of the
// steps of the comparisons above: each byte with the one before it through
// three tables of sixteen, looked up by the high and the low half of the byte
// before and the high half of this one. Each table gives the faults that its
// half may take part in, and a pair is at fault where all three agree. Two
// continuations in a row are a fault unless a lead two or three bytes before
// asks for them, and a byte that such a lead asks for must be one: that is the
// one test of the bytes further back.
#if SKIM_HAS_AVX2_FORMS
[[gnu::target("avx2")]] bool BlocksBreakUtf8Avx2(const uint8_t* bytes, size_t size, size_t& p,
                                                 uint64_t& seen) {
  constexpr char TooShort = 1 << 0;   // a lead, then no continuation
  constexpr char TooLong = 1 << 1;    // ASCII, then a continuation
  constexpr char Overlong3 = 1 << 2;  // E0h, then 80h-9Fh
  constexpr char TooLarge = 1 << 3;   // F4h, then 90h-BFh; F5h-FFh
  constexpr char Surrogate = 1 << 4;  // EDh, then A0h-BFh
  constexpr char Overlong2 = 1 << 5;  // C0h or C1h
  constexpr char Large1000 = 1 << 6;  // F5h-FFh, then 80h-8Fh
  constexpr char Overlong4 = 1 << 6;  // F0h, then 80h-8Fh (never with the one above)
  constexpr char TwoContinuations = static_cast<char>(1 << 7);
  constexpr char Carry = TooShort | TooLong | TwoContinuations;  // whatever the low half
  constexpr char Large = Carry | TooLarge | Large1000;           // low halves 5h-Fh of F0h-FFh
  // clang-format off
  const __m256i firstHigh = _mm256_broadcastsi128_si256(_mm_setr_epi8(  // the byte before: 0h-Fh_
      TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong, TooLong,  // ASCII
      TwoContinuations, TwoContinuations, TwoContinuations, TwoContinuations,  // continuations
      TooShort | Overlong2, TooShort, TooShort | Overlong3 | Surrogate,        // leads C, D, E
      TooShort | TooLarge | Large1000 | Overlong4));                           // lead F
  const __m256i firstLow = _mm256_broadcastsi128_si256(_mm_setr_epi8(  // the byte before: _0h-_Fh
      Carry | Overlong3 | Overlong2 | Overlong4, Carry | Overlong2, Carry, Carry,
      Carry | TooLarge, Large, Large, Large,
      Large, Large, Large, Large,
      Large, Large | Surrogate, Large, Large));
  const __m256i secondHigh = _mm256_broadcastsi128_si256(_mm_setr_epi8(  // this byte: 0h-Fh_
      TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort, TooShort,  // ASCII
      TooLong | Overlong2 | TwoContinuations | Overlong3 | Large1000 | Overlong4,     // 8_
      TooLong | Overlong2 | TwoContinuations | Overlong3 | TooLarge,                 // 9_
      TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,                 // A_
      TooLong | Overlong2 | TwoContinuations | Surrogate | TooLarge,                 // B_
      TooShort, TooShort, TooShort, TooShort));                                      // leads
  // clang-format on
  const __m256i low = _mm256_set1_epi8(0x0F);
  __m256i errors = _mm256_setzero_si256(), all = _mm256_setzero_si256();
  for (; p + 32 <= size; p += 32) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p - 1));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p - 2));
    const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + p - 3));
    all = _mm256_or_si256(all, b);
    const __m256i pair = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(b1, 4), low)),
            _mm256_shuffle_epi8(firstLow, _mm256_and_si256(b1, low))),
        _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(b, 4), low)));
    // 80h set where a lead two or three before asks for this byte.
    const __m256i asked = _mm256_and_si256(
        _mm256_or_si256(_mm256_subs_epu8(b2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                        _mm256_subs_epu8(b3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)))),
        _mm256_set1_epi8(static_cast<char>(0x80)));
    errors = _mm256_or_si256(errors, _mm256_xor_si256(asked, pair));
  }
  uint64_t words[4];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), all);
  for (const uint64_t w : words) seen |= w;
  return !_mm256_testz_si256(errors, errors);
}
#endif

}  // namespace

bool IsUtf8BeyondAscii(const uint8_t* bytes, size_t size) {
  // Blocks of bytes with no branch for each character, each judged with the
  // three bytes before it: a sequence by sequence check branches on each
  // character, and text beyond ASCII makes that branch unforeseeable.
  uint64_t seen = 0;
  size_t p = 0;
  for (; p < 3 && p < size; ++p) {
    if (BreaksUtf8At(bytes, size, p)) return false;
    seen |= bytes[p];
  }
#if SKIM_HAS_AVX2_FORMS
  if (HasAvx2() ? BlocksBreakUtf8Avx2(bytes, size, p, seen)
                : BlocksBreakUtf8Sse2(bytes, size, p, seen)) {
    return false;
  }
#else
  if (BlocksBreakUtf8Sse2(bytes, size, p, seen)) return false;
#endif
  // The rest one at a time, and the three places after the end, where no
  // sequence may still want a byte.
  for (; p < size + 3; ++p) {
    if (BreaksUtf8At(bytes, size, p)) return false;
    if (p < size) seen |= bytes[p];
  }
  return (seen & 0x8080808080808080ull) != 0;
}

}  // namespace host
