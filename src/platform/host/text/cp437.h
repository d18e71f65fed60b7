// The PC's character set, code page 437, and its Unicode glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cp437 {

// The UTF-8 text of each code's glyph, encoded once from the code points when
// the program is compiled: Glyphs[code] is the text NUL-terminated,
// Glyphs.Text(code) the same with its length, for painting without a strlen.
class GlyphTable {
 public:
  explicit constexpr GlyphTable(const uint16_t (&codePoints)[256]) {
    for (size_t code = 0; code < 256; ++code) {
      char* text = text_[code];
      const uint16_t point = codePoints[code];
      if (point < 0x80) {
        text[0] = static_cast<char>(point);
        size_[code] = 1;
      } else if (point < 0x800) {
        text[0] = static_cast<char>(0xC0 | point >> 6);
        text[1] = static_cast<char>(0x80 | (point & 0x3F));
        size_[code] = 2;
      } else {
        text[0] = static_cast<char>(0xE0 | point >> 12);
        text[1] = static_cast<char>(0x80 | (point >> 6 & 0x3F));
        text[2] = static_cast<char>(0x80 | (point & 0x3F));
        size_[code] = 3;
      }
    }
  }
  constexpr const char* operator[](size_t code) const { return text_[code]; }
  constexpr std::string_view Text(size_t code) const { return {text_[code], size_[code]}; }

 private:
  char text_[256][4] = {};  // every glyph is in the 16-bit plane: 3 bytes at most
  uint8_t size_[256] = {};
};

extern const GlyphTable Glyphs;

// The code of a Unicode code point typed on the terminal: 32 to 126 as they are,
// 128 to 255 for the characters of the upper half, -1 for anything else.
int FromCodePoint(uint32_t codePoint);

}  // namespace cp437
