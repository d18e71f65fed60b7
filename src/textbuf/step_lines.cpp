#include "textbuf/step_lines.h"

#include "platform/services.h"

void StepLines(const TextBuffer& buffer, TextPos& position, uint16_t& count, uint8_t lineEnd,
               uint8_t stop, uint8_t direction) {
  // Byte by byte, as far as the outcome goes: the platform passes the line ends
  // up to the stop byte, which it tests first, so that it wins over a line end.
  // Off the block the scan ends too, with the count as it stands.
  TextPos p = position;
  uint16_t left = count;
  BlockPassEither(buffer.block, p, left, stop, lineEnd, direction == Forwards);
  position = p;
  count = left;
}
