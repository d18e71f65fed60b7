/*
 * Encodes the glyphs at compile time and finds a character's code by searching the upper half.
 */
#include "platform/host/text/cp437.h"

namespace cp437 {

constinit const GlyphTable Glyphs{CodePoints};

int FromCodePoint(uint32_t codePoint) {
  if (codePoint >= 32 && codePoint < 127) return static_cast<int>(codePoint);
  for (int i = 128; i < 256; ++i) {
    if (CodePoints[i] == codePoint) return i;
  }
  return -1;
}

}  // namespace cp437
