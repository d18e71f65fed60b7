// UTF-8 text as the PC's characters: each character beyond ASCII of a UTF-8
// file as the one code-page-437 byte that shows it best, so that Linux text
// keeps one cell a character on a screen of code page 437.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

// The byte for a character that code page 437 cannot show in any form.
constexpr uint8_t NoGlyph = 0xFE;  // ■

// What a character that shows nothing becomes: no byte at all.
constexpr int NoByte = -1;

// Whether the character starting with these two bytes may be a combining mark,
// which belongs to the character before it (`second` is 0 at the end of a
// text). Every mark is U+0300 or beyond; of the characters that start with E2h
// (U+2000-2FFF) only U+20D0-20FF and U+2CC0 on may be marks, and none from
// U+4000 to U+9FFF (E4h-E9h) or from U+B000 to U+EFFF (EBh-EEh) is one. The
// punctuation that Linux text has most (quotes, dashes, the ellipsis) and the
// CJK ideographs and Hangul then take no second look at what follows them.
// It is asked of every character beyond ASCII, so it is one look in a table
// and no branch: for each lead byte, the second bytes (by their low six bits)
// with which the character may be a mark.
inline constexpr std::array<uint64_t, 256> MarkSeconds = [] {
  std::array<uint64_t, 256> seconds{};
  for (unsigned lead = 0xCC; lead < 0x100; ++lead) {
    if (lead < 0xE4 || lead == 0xEA || lead >= 0xEF) seconds[lead] = ~uint64_t{0};
  }
  seconds[0xE2] = uint64_t{1} << (0x83 & 0x3F) | ~uint64_t{0} << (0xB3 & 0x3F);
  return seconds;
}();

inline bool MayBeMark(uint8_t lead, uint8_t second) {
  return (MarkSeconds[lead] >> (second & 0x3F) & 1) != 0;
}

// The characters of a valid UTF-8 text one by one as code-page-437 bytes. Every
// ASCII character stays; each character, with the combining marks that follow
// it, becomes one byte or none:
// - its NFC form as the byte whose glyph it is (20h-7Eh, 80h-FFh: the glyphs of
//   01h-1Fh and 7Fh stand for line ends, tabs and controls, never for text);
// - else its canonical decomposition less its last combining marks, one at a
//   time, each remainder composed again, until code page 437 has it;
// - typographic quotes, dashes, primes and the ellipsis as a typewriter had them;
// - nothing for what shows nothing (zero-width characters, the soft hyphen,
//   the byte-order mark, variation selectors, combining marks left over);
// - NoGlyph for any other character.
class Utf8ToCp437 {
 public:
  // The byte of the character at `at` of `text` (of `size` bytes, all valid
  // UTF-8) together with the combining marks after it, or NoByte; `at` moves
  // past them all.
  int Next(const uint8_t* text, size_t size, size_t& at);
  // The same for the single character `c`, of `length` bytes at `text`, with
  // no combining mark after it. The answers are remembered: a text repeats its
  // few characters beyond ASCII many times over, and utf8proc's decomposition
  // and composition are far dearer than a look-up.
  int Single(const uint8_t* text, size_t length, char32_t c) {
    if (c < Direct) {
      const int16_t known = direct_[c];
      if (known != 0) return known - Known;
    }
    return Learn(text, length, c);
  }

 private:
  // Those below U+3000 (alphabets, punctuation, box drawing, symbols) by their
  // code point, each answer plus Known and 0 while none is known; the rest in
  // a small table by their hash. An answer depends on the character alone, so
  // the tables are the process's, in memory that starts as zeros: no page of
  // them is touched, and none filled, before a character needs it (filling
  // them for each file would cost every file the whole table, whatever few
  // characters it holds).
  static constexpr char32_t Direct = 0x3000;
  static constexpr int16_t Known = 2;
  [[gnu::cold, gnu::noinline]] int Learn(const uint8_t* text, size_t length, char32_t c);

  static int16_t direct_[Direct];
  struct Hashed;
  static Hashed hashed_;
};

}  // namespace host
