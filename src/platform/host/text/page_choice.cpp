#include "platform/host/text/page_choice.h"

#include <array>

#include "platform/host/text/code_pages.h"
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

int ChoosePage(const uint8_t* bytes, size_t size, bool strict) {
  // The pages each character is in, counted with no branch: a byte for each
  // of pages 0-7 in one word and 8-15 in another, added into the counts
  // before any byte can overflow.
  static constexpr std::array<uint64_t, 256> Spread = [] {
    std::array<uint64_t, 256> spread{};
    for (unsigned pages = 0; pages < 256; ++pages) {
      for (unsigned p = 0; p < 8; ++p) spread[pages] |= uint64_t{pages >> p & 1} << (8 * p);
    }
    return spread;
  }();
  uint32_t shown[codepage::Count] = {};
  uint64_t low = 0, high = 0;
  unsigned inBytes = 0;
  const auto flush = [&] {
    for (int p = 0; p < 8; ++p) {
      shown[p] += static_cast<uint32_t>(low >> (8 * p) & 0xFF);
      shown[8 + p] += static_cast<uint32_t>(high >> (8 * p) & 0xFF);
    }
    low = high = 0;
    inBytes = 0;
  };
  const auto tally = [&](char32_t c) {  // c below Covered
    const uint16_t pages = codepage::Coverage[c];
    low += Spread[pages & 0xFF];
    high += Spread[pages >> 8];
    if (++inBytes == 255) flush();
  };
  size_t at = 0;
  if (strict) {
    // Sixty-four bytes at a time, the first bytes of the characters found at
    // once: no branch for each byte of ASCII.
    for (; at + 64 + 4 <= size; at += 64) {
      for (uint64_t leads = LeadsIn64(bytes + at); leads != 0; leads &= leads - 1) {
        // No branch on a character's length either: a text mixes letters of
        // two bytes with punctuation of three.
        const uint8_t* q = bytes + at + __builtin_ctzll(leads);
        const uint32_t two = (q[0] & 0x1Fu) << 6 | (q[1] & 0x3Fu);
        const uint32_t three = (q[0] & 0x0Fu) << 12 | (q[1] & 0x3Fu) << 6 | (q[2] & 0x3Fu);
        const uint32_t c = q[0] >= 0xE0 ? three : two;
        tally(q[0] < 0xF0 && c < codepage::Covered ? c : 0);  // four bytes: beyond every page
      }
    }
    // the rest starts at a character: a sequence that began before it ended in it
    while (at < size && (bytes[at] & 0xC0) == 0x80) ++at;
  }
  while (at < size) {
    const size_t n = bytes[at] < 0x80 ? 1 : SequenceLength(bytes, size, at);
    const uint8_t* q = bytes + at;
    if (n == 2) tally((q[0] & 0x1Fu) << 6 | (q[1] & 0x3Fu));
    if (n == 3) {
      const char32_t c = (q[0] & 0x0Fu) << 12 | (q[1] & 0x3Fu) << 6 | (q[2] & 0x3Fu);
      tally(c < codepage::Covered ? c : 0);
    }
    at += n != 0 ? n : 1;
  }
  flush();
  int best = 0;
  for (int p = 1; p < codepage::Count; ++p) {
    if (shown[p] > shown[best]) best = p;
  }
  return best;
}

}  // namespace host
