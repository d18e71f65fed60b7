#include "platform/host/text/page_choice.h"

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
  uint32_t shown[codepage::Count] = {};
  for (size_t at = 0; at < size;) {
    const uint8_t lead = bytes[at];
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const size_t n = strict ? (lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2) : SequenceLength(bytes, size, at);
    if (n == 0) {
      ++at;
      continue;
    }
    char32_t c = n == 2 ? (lead & 0x1Fu) << 6 | (bytes[at + 1] & 0x3Fu)
                        : (lead & 0x0Fu) << 12 | (bytes[at + 1] & 0x3Fu) << 6 | (bytes[at + 2] & 0x3Fu);
    if (n == 4) c = 0;  // beyond the plane that every page's glyphs are in
    for (uint16_t pages = codepage::PagesWith(c); pages != 0; pages &= pages - 1) {
      ++shown[__builtin_ctz(pages)];
    }
    at += n;
  }
  int best = 0;
  for (int p = 1; p < codepage::Count; ++p) {
    if (shown[p] > shown[best]) best = p;
  }
  return best;
}

}  // namespace host
