#include "platform/host/text/utf8_page.h"

#include <utf8proc.h>

#include <cstring>

#include "platform/host/text/compat_form.h"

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

bool IsControl(char32_t c) {
  return c < 0x20 || c == 0x7F;
}

const utf8proc_property_t& Property(char32_t c) {
  return *utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
}

bool IsMark(char32_t c) {
  if (c < 0x300) return false;  // Latin-1 and the letters after it, looked up most often
  const auto category = static_cast<utf8proc_category_t>(Property(c).category);
  return category == UTF8PROC_CATEGORY_MN || category == UTF8PROC_CATEGORY_MC ||
         category == UTF8PROC_CATEGORY_ME;
}

// An overlay (≠ is = with U+0338 over it) makes another character of its base:
// taking it off would change what the text says.
bool IsOverlay(char32_t c) {
  return Property(c).combining_class == 1;
}

// What stands for a character that the page has in no form: the typewriter's
// punctuation, or nothing for what shows nothing.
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

int StandFor(char32_t c) {
  for (const Stand& s : Stands) {
    if (c >= s.first && c <= s.last) return s.byte;
  }
  return NoGlyph;
}

// What may be taken off the end of a character when the page lacks it whole:
// a mark that is no overlay, and what shows nothing (a joiner, a selector).
bool MayGo(char32_t c) {
  return (IsMark(c) && !IsOverlay(c)) || StandFor(c) == NoByte;
}

// Letters with no decomposition whose base letter is the one a reader would
// write for them on a typewriter.
struct Base {
  char32_t letter, base;
};
constexpr Base Bases[] = {
    {0x0142, 'l'}, {0x0141, 'L'}, {0x0111, 'd'}, {0x0110, 'D'}, {0x0127, 'h'}, {0x0126, 'H'},
    {0x0131, 'i'}, {0x0167, 't'}, {0x0166, 'T'}, {0x0180, 'b'}, {0x00F8, 'o'}, {0x00D8, 'O'},
};

// The byte whose glyph has the compatibility form `form` (ASCII first, so
// that a blank is 20h), or -1.
int ByCompatibility(int page, char32_t form) {
  const auto& forms = codepage::Forms[page];
  for (int b = 0x20; b < 0x100; ++b) {
    if (forms[b] == form) return b;
  }
  return -1;
}

// The byte of one code point the page has, ASCII as it is.
int Glyph(int page, char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  return codepage::ByteOf(page, c);
}

// Marks beyond these after one character are dropped without a look: no
// composition takes that many, and no page has any of their results.
constexpr size_t MostMarks = 31;

// The byte for one character and what belongs to it, given as its UTF-8 bytes.
int ByteFor(int page, const uint8_t* text, size_t size, char32_t first) {
  if (IsMark(first)) return NoByte;  // a mark with no character to sit on
  // Canonical decomposition, in canonical order: four code points at most a character.
  utf8proc_int32_t decomposed[(MostMarks + 1) * 4];
  constexpr auto Room = static_cast<utf8proc_ssize_t>(sizeof decomposed / sizeof decomposed[0]);
  const utf8proc_ssize_t n0 = utf8proc_decompose(text, static_cast<utf8proc_ssize_t>(size),
                                                 decomposed, Room, UTF8PROC_DECOMPOSE);
  if (n0 <= 0 || n0 > Room) return NoGlyph;
  utf8proc_int32_t composed[Room];
  utf8proc_ssize_t n = n0, m = 0;
  for (;; --n) {
    std::memcpy(composed, decomposed, static_cast<size_t>(n) * sizeof composed[0]);
    m = utf8proc_normalize_utf32(
        composed, n, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_STABLE));
    if (m == 1) {
      const int byte = Glyph(page, static_cast<char32_t>(composed[0]));
      if (byte >= 0) return byte;  // controls too, as they are
    }
    // The last mark off, and the rest composed again.
    if (n == 1 || !MayGo(static_cast<char32_t>(decomposed[n - 1]))) break;
  }
  // What is left, with its marks, by its compatibility form.
  const char32_t form = CompatibilityForm(composed, m);
  if (form != 0) {
    const int byte = Glyph(page, form);
    if (byte >= 0) return byte;
    const int similar = ByCompatibility(page, form);
    if (similar >= 0) return similar;
  }
  if (m != 1) return NoGlyph;
  const auto c = static_cast<char32_t>(composed[0]);
  for (const Base& b : Bases) {
    if (b.letter == c) return b.base;
  }
  // β as the PC's E1h, which code page 437 drew as ß and DOS used for beta
  if (c == 0x03B2 && codepage::Pages[page].points[0xE1] == 0x00DF) return 0xE1;
  return StandFor(c);
}

}  // namespace

size_t SequenceLength(const uint8_t* text, size_t size, size_t at) {
  const uint8_t b = text[at];
  if (b < 0x80) return 1;
  const size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                   : b >= 0xE0 && b <= 0xEF ? 3
                   : b >= 0xF0 && b <= 0xF4 ? 4
                                            : 0;
  if (n == 0 || at + n > size) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((text[at + k] & 0xC0) != 0x80) return 0;
  }
  const uint8_t second = text[at + 1];
  if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) ||
      (b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F)) {
    return 0;
  }
  return n;
}

struct Utf8ToPage::Hashed {
  static constexpr unsigned Bits = 9;
  struct Entry {
    char32_t c;  // 0 is below Direct, never looked up here: a free slot
    int16_t result;
  };
  Entry entries[1u << Bits];
  Entry& Slot(char32_t c) { return entries[(c * 2654435761u) >> (32 - Bits)]; }
};

#if !defined(SKIM_MAKING_PAGE_ANSWERS)
constinit const PageAnswers Answers[codepage::Count] = {
#include "page_answers.inc"
};
#endif

int16_t Utf8ToPage::direct_[codepage::Count][Utf8ToPage::Direct];
Utf8ToPage::Hashed Utf8ToPage::hashed_[codepage::Count];

int Utf8ToPage::Learn(const uint8_t* text, size_t length, char32_t c) {
  if (c >= Direct) {
    Hashed::Entry& e = hashed_[page_].Slot(c);
    if (e.c != c) e = {c, static_cast<int16_t>(ByteFor(page_, text, length, c))};
    return e.result;
  }
  const int byte = c < 0x80 ? static_cast<int>(c) : ByteFor(page_, text, length, c);
  direct_[page_][c] = static_cast<int16_t>(byte + Known);
  return byte;
}

int Utf8ToPage::Next(const uint8_t* text, size_t size, size_t& at) {
  const size_t start = at;
  size_t length = SequenceLength(text, size, at);
  if (length == 0) return text[at++];  // no character: the byte as it is
  const char32_t first = Decode(text + at, length);
  at += length;
  if (IsControl(first)) return static_cast<int>(first);  // never part of a character
  // What follows as long as the reader sees one character (utf8proc's breaks).
  size_t kept = at, joined = 0;
  utf8proc_int32_t state = 0;
  char32_t last = first;
  // (After a joiner any character may be the emoji it joins, and after a
  // leading jamo any may be the Hangul syllable it leads.)
  const auto asksAnything = [](char32_t c) {
    return c == 0x200D || (c >= 0x1100 && c <= 0x115F) || (c >= 0xA960 && c <= 0xA97F);
  };
  while (at < size && (MayBeMark(text[at], at + 1 < size ? text[at + 1] : 0) ||
                       (at + 3 <= size && IsJoiner(text + at)) || asksAnything(last))) {
    length = SequenceLength(text, size, at);
    if (length == 0) break;
    const char32_t next = Decode(text + at, length);
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(last),
                                         static_cast<utf8proc_int32_t>(next), &state)) {
      break;
    }
    last = next;
    at += length;
    if (++joined <= MostMarks) kept = at;
  }
  if (joined > 0) return ByteFor(page_, text + start, kept - start, first);
  return Single(text + start, kept - start, first);
}

int TypedByte(const uint8_t* text, size_t length, char32_t c) {
  const int byte = Utf8ToPage(codepage::g_loaded.shown).Single(text, length, c);
  return byte == NoGlyph && c != 0x25A0 ? NoByte : byte;
}

}  // namespace host
