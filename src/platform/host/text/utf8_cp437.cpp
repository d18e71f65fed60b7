#include "platform/host/text/utf8_cp437.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/host/text/cp437.h"

namespace host {

namespace {

// The code point of the valid sequence at `p`, and its length.
char32_t Decode(const uint8_t* p, size_t& length) {
  const uint8_t b = p[0];
  if (b < 0x80) {
    length = 1;
    return b;
  }
  if (b < 0xE0) {
    length = 2;
    return (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
  }
  if (b < 0xF0) {
    length = 3;
    return (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
  }
  length = 4;
  return (b & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
}

bool IsMark(char32_t c) {
  if (c < 0x300) return false;  // Latin-1 and the letters after it, looked up most often
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
         category == UTF8PROC_CATEGORY_ME;
}

// What stands for a character that code page 437 has in no form: the
// typewriter's punctuation, or nothing for what shows nothing.
struct Stand {
  char32_t first, last;
  int byte;
};
constexpr Stand Stands[] = {
    {0x00AD, 0x00AD, NoByte},    // soft hyphen
    {0x200B, 0x200D, NoByte},    // zero-width space, non-joiner, joiner
    {0x2010, 0x2015, '-'},       // hyphens and dashes
    {0x2018, 0x201A, '\''},      // ‘ ’ ‚
    {0x201C, 0x201E, '"'},       // “ ” „
    {0x2026, 0x2026, '.'},       // …
    {0x2032, 0x2032, '\''},      // ′
    {0x2033, 0x2033, '"'},       // ″
    {0x2060, 0x2060, NoByte},    // word joiner
    {0x2212, 0x2212, '-'},       // minus
    {0xFE00, 0xFE0F, NoByte},    // variation selectors
    {0xFEFF, 0xFEFF, NoByte},    // byte-order mark, zero-width no-break space
    {0xE0100, 0xE01EF, NoByte},  // variation selectors supplement
};

int Fallback(char32_t c) {
  for (const Stand& s : Stands) {
    if (c >= s.first && c <= s.last) return s.byte;
  }
  return NoGlyph;
}

// Marks beyond these after one character are dropped without a look: no
// composition takes that many, and code page 437 has none of its results.
constexpr size_t MostMarks = 31;

// The byte for one character and the combining marks after it, given as its
// UTF-8 bytes.
int ByteFor(const uint8_t* text, size_t size, char32_t first) {
  if (IsMark(first)) return NoByte;  // a mark with no character to sit on
  // Canonical decomposition, in canonical order: four code points at most a character.
  utf8proc_int32_t decomposed[(MostMarks + 1) * 4];
  const utf8proc_ssize_t n0 =
      utf8proc_decompose(text, static_cast<utf8proc_ssize_t>(size), decomposed,
                         sizeof decomposed / sizeof decomposed[0], UTF8PROC_DECOMPOSE);
  if (n0 <= 0 || static_cast<size_t>(n0) > sizeof decomposed / sizeof decomposed[0]) {
    return NoGlyph;
  }
  utf8proc_int32_t composed[sizeof decomposed / sizeof decomposed[0]];
  for (utf8proc_ssize_t n = n0;; --n) {
    std::memcpy(composed, decomposed, static_cast<size_t>(n) * sizeof composed[0]);
    const utf8proc_ssize_t m = utf8proc_normalize_utf32(
        composed, n, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (m == 1 && composed[0] < 0x80) return composed[0];  // ASCII, controls too, as it is
    if (m == 1) {
      const int code = cp437::FromCodePoint(static_cast<uint32_t>(composed[0]));
      if (code >= 0) return code;
    }
    // The last combining mark off, and the rest composed again.
    if (n == 1 || !IsMark(static_cast<char32_t>(decomposed[n - 1]))) {
      return m == 1 ? Fallback(static_cast<char32_t>(composed[0])) : NoGlyph;
    }
  }
}

}  // namespace

struct Utf8ToCp437::Hashed {
  static constexpr unsigned Bits = 9;
  struct Entry {
    char32_t c;  // 0 is below Direct, never looked up here: a free slot
    int16_t result;
  };
  Entry entries[1u << Bits];
  Entry& Slot(char32_t c) { return entries[(c * 2654435761u) >> (32 - Bits)]; }
};

int16_t Utf8ToCp437::direct_[Utf8ToCp437::Direct];
Utf8ToCp437::Hashed Utf8ToCp437::hashed_;

int Utf8ToCp437::Learn(const uint8_t* text, size_t length, char32_t c) {
  if (c >= Direct) {
    Hashed::Entry& e = hashed_.Slot(c);
    if (e.c != c) e = {c, static_cast<int16_t>(ByteFor(text, length, c))};
    return e.result;
  }
  const int byte = c < 0x80 ? static_cast<int>(c) : ByteFor(text, length, c);  // ASCII stays
  direct_[c] = static_cast<int16_t>(byte + Known);
  return byte;
}

int Utf8ToCp437::Next(const uint8_t* text, size_t size, size_t& at) {
  const size_t start = at;
  size_t length = 0;
  const char32_t first = Decode(text + at, length);
  at += length;
  // The combining marks that follow belong to the character.
  size_t kept = at, marks = 0;
  while (at < size && MayBeMark(text[at], at + 1 < size ? text[at + 1] : 0)) {
    const char32_t next = Decode(text + at, length);
    if (!IsMark(next)) break;
    at += length;
    if (++marks <= MostMarks) kept = at;
  }
  if (marks > 0) return ByteFor(text + start, kept - start, first);
  return Single(text + start, kept - start, first);
}
}  // namespace host
