#include "textbuf/step_lines.h"

#include "platform/services.h"

void StepLines(const TextBuffer& buffer, TextPos& position, uint16_t& count, uint8_t lineEnd,
               uint8_t stop, uint8_t direction) {
  // Byte by byte, as far as the outcome goes: the platform finds the next byte
  // that is either the stop byte or the line end, which is all the scan looks at.
  const bool forwards = direction == Forwards;
  TextPos p = position;
  uint16_t left = count;
  for (;;) {
    if (!BlockFindEither(buffer.block, p, stop, lineEnd, forwards)) break;  // off the block
    if (BlockPeek(buffer.block, p) == stop) break;  // tested first: it wins over a line end
    if (--left == 0) break;
  }
  position = p;
  count = left;
}
