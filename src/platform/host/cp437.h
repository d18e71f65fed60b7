// The PC's character set, code page 437, and its Unicode glyphs.
#pragma once

#include <cstdint>

namespace cp437 {

// The UTF-8 text of each code's glyph.
extern const char* const Glyphs[256];

// The code of a Unicode code point typed on the terminal: 32 to 126 as they are,
// 128 to 255 for the characters of the upper half, -1 for anything else.
int FromCodePoint(uint32_t codePoint);

}  // namespace cp437
