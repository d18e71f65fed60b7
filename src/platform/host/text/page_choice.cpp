#include "platform/host/text/page_choice.h"

#include "platform/host/text/code_pages.h"
#include "platform/host/text/cpu.h"
#include "platform/host/text/utf8_check.h"
#include "platform/host/text/utf8_page.h"

namespace host {

bool ReadsAsUtf8(const uint8_t* bytes, size_t size, bool& strict) {
  strict = IsUtf8BeyondAscii(bytes, size);
  if (strict) return true;
  size_t valid = 0, invalid = 0;
  for (size_t at = 0; at < size;) {
    if (bytes[at] < 0x80) {
      ++at;
      continue;
    }
    const size_t n = SequenceLength(bytes, size, at);
    valid += n != 0;
    invalid += n == 0;
    at += n != 0 ? n : 1;
  }
  return valid > invalid;
}

namespace {

#if SKIM_HAS_AVX2_FORMS
// A chunk of plain pairs (OnlyPlainPairsIn64) whose lead bytes are all one
// even byte or the odd one after it, as Cyrillic (D0h, D1h) and Greek (CEh,
// CFh) letters are, where the processor has AVX2 (cpu.h): the characters
// that have their lead byte's pages (PairPages) are added up for each lead
// byte at once, 16 places a step, each place's second byte looked up in its
// lead byte's PairsWithPairPages by two shuffles. Gives the leads of the
// characters left to count one by one: all of them for a chunk of other lead
// bytes.
[[gnu::target("avx2,popcnt")]] uint64_t CountCommonPairs(const uint8_t* p, uint64_t leads,
                                                         uint32_t (&byLead)[32]) {
  const uint8_t even = p[__builtin_ctzll(leads)] & 0xFE;
  // The two lead bytes' sets of second bytes, as the 16 bytes a shuffle looks in.
  const uint64_t sets[2] = {codepage::PairsWithPairPages[even & 0x1F],
                            codepage::PairsWithPairPages[(even + 1) & 0x1F]};
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sets));
  const __m128i bitOf = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m128i seven = _mm_set1_epi8(7), one = _mm_set1_epi8(1);
  uint64_t same = 0, odd = 0, pair = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
    const __m128i isOdd = _mm_and_si128(b, one);
    pair |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                _mm_andnot_si128(one, b), _mm_set1_epi8(static_cast<char>(even))))))
            << (16 * i);
    odd |= static_cast<uint64_t>(
               static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(isOdd, 7))))
           << (16 * i);
    // The byte of the set (which of eight, of which lead byte), then the bit.
    const __m128i index = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(second, 3), seven),
                                       _mm_slli_epi16(isOdd, 3));
    const __m128i bits = _mm_and_si128(_mm_shuffle_epi8(table, index),
                                       _mm_shuffle_epi8(bitOf, _mm_and_si128(second, seven)));
    same |= static_cast<uint64_t>(static_cast<unsigned>(
                ~_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) & 0xFFFF))
            << (16 * i);
  }
  if ((leads & ~pair) != 0) return leads;
  same &= leads;
  byLead[even & 0x1F] += static_cast<uint32_t>(_mm_popcnt_u64(same & ~odd));
  byLead[(even + 1) & 0x1F] += static_cast<uint32_t>(_mm_popcnt_u64(same & odd));
  return leads & ~same;
}
#endif

}  // namespace

int ChoosePage(const uint8_t* bytes, size_t size, bool strict) {
  // How often each character of the pages comes, by its number (code_pages.h;
  // the others count as 0 does): one add a character, and the pages of each
  // character looked up once, at the end. (Adding up its pages for each
  // character costs several looks in tables a character.)
  uint32_t times[codepage::MostPaged] = {};
  uint32_t byLead[32] = {};  // the characters with their lead byte's pages (CountCommonPairs)
  const auto number = [](uint32_t c) {
    return c < codepage::Covered ? codepage::PagedNumber[c] : 0;
  };
  size_t at = 0;
  if (strict) {
    // Sixty-four bytes at a time, the first bytes of the characters found at
    // once: no branch for each byte of ASCII.
    for (; at + 64 + 4 <= size; at += 64) {
      uint64_t leads = LeadsIn64(bytes + at);
      // A chunk dense with plain pairs (Cyrillic, Greek) has its code points
      // read all at once; in one with a few, each is read on its own.
      if (CountOf(leads) >= 8 && OnlyPlainPairsIn64(bytes + at)) {
#if SKIM_HAS_AVX2_FORMS
        if (HasAvx2()) leads = CountCommonPairs(bytes + at, leads, byLead);
#endif
        if (leads != 0) {
          uint16_t codes[64];
          PairCodesIn64(bytes + at, codes);
          for (; leads != 0; leads &= leads - 1) {
            ++times[codepage::PagedNumber[codes[__builtin_ctzll(leads)]]];
          }
        }
      }
      // No branch on a character's length either: a text mixes letters of
      // two bytes with punctuation of three. One that is not there (`here`
      // false) counts for number 0, which no page has.
      const auto count = [&](uint64_t some, uint32_t here) {
        const uint8_t* q = bytes + at + __builtin_ctzll(some);
        const uint32_t two = (q[0] & 0x1Fu) << 6 | (q[1] & 0x3Fu);
        const uint32_t three = (q[0] & 0x0Fu) << 12 | (q[1] & 0x3Fu) << 6 | (q[2] & 0x3Fu);
        // (in bits, not in conditions: the compiler makes branches of those)
        const uint32_t c = two ^ ((two ^ three) & -(q[0] >> 5 & 1u));
        const uint32_t four = q[0] >> 4 == 0xF;  // beyond every page
        const uint32_t paged = here & (c - codepage::Covered) >> 31 & (four ^ 1);
        ++times[codepage::PagedNumber[c & -paged] & -paged];
      };
      // The first four of a chunk with no branch on how many it has, which in
      // a text of a letter here and there is as good as random; a lead that
      // is not there is taken as the chunk's last byte.
      for (int k = 0; k < 4; ++k) {
        count(leads | uint64_t{1} << 63, leads != 0 ? 1 : 0);
        leads &= leads - 1;
      }
      for (; leads != 0; leads &= leads - 1) count(leads, 1);
    }
    // the rest starts at a character: a sequence that began before it ended in it
    while (at < size && (bytes[at] & 0xC0) == 0x80) ++at;
  }
  while (at < size) {
    const size_t n = bytes[at] < 0x80 ? 1 : SequenceLength(bytes, size, at);
    const uint8_t* q = bytes + at;
    if (n == 2) ++times[number((q[0] & 0x1Fu) << 6 | (q[1] & 0x3Fu))];
    if (n == 3) {
      const char32_t c = (q[0] & 0x0Fu) << 12 | (q[1] & 0x3Fu) << 6 | (q[2] & 0x3Fu);
      ++times[number(c)];
    }
    at += n != 0 ? n : 1;
  }
  uint32_t shown[codepage::Count] = {};
  for (int lead = 0; lead < 32; ++lead) {
    for (unsigned pages = codepage::PairPages[lead]; pages != 0; pages &= pages - 1) {
      shown[__builtin_ctz(pages)] += byLead[lead];
    }
  }
  for (int n = 1; n < codepage::MostPaged; ++n) {
    if (times[n] == 0) continue;
    for (unsigned pages = codepage::PagesOfNumber[n]; pages != 0; pages &= pages - 1) {
      shown[__builtin_ctz(pages)] += times[n];
    }
  }
  int best = 0;
  for (int p = 1; p < codepage::Count; ++p) {
    if (shown[p] > shown[best]) best = p;
  }
  return best;
}

}  // namespace host
