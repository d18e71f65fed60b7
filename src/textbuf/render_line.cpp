#include "textbuf/render_line.h"

#include "platform/services.h"

namespace {
constexpr uint8_t Tab = 9;
constexpr uint8_t CarriageReturn = 13;
}  // namespace

void RenderLine(uint8_t* destination, uint16_t fieldOffset, uint8_t fieldWidth,
                uint8_t firstVisibleColumn, uint8_t tabWidth, const TextBuffer& buffer,
                TextPos anchor) {
  if (fieldWidth == 0) return;
  // Wider than 8 bits, so that a very wide tab far to the right cannot wrap the
  // column round to the start of the line.
  uint16_t column = 1;
  uint8_t remaining = fieldWidth;
  // The destination never overlaps the text, and saying so lets the compiler
  // keep the block's whereabouts in registers through the loop.
  uint8_t* __restrict write = destination + fieldOffset;
  TextPos p = anchor;
  for (;;) {
    const uint8_t byte = BlockPeek(buffer.block, ++p);
    if (byte == CarriageReturn || byte == Sentinel) return;
    if (byte == Tab) {
      const uint16_t n =
          tabWidth == 0 ? uint16_t{1} : static_cast<uint16_t>(tabWidth - (column - 1) % tabWidth);
      for (uint16_t i = 0; i < n; ++i) {
        if (column >= firstVisibleColumn) {
          ++write;
          if (--remaining == 0) return;
        }
        ++column;
      }
      continue;
    }
    if (byte < 32) continue;
    if (column >= firstVisibleColumn) {
      *write++ = byte;
      if (--remaining == 0) return;
    }
    ++column;
  }
}
