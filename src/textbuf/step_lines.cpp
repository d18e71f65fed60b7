#include "textbuf/step_lines.h"

#include "platform/services.h"

void StepLines(const TextBuffer& buffer, TextPos& position, uint16_t& count, uint8_t lineEnd,
               uint8_t stop, uint8_t direction) {
  const TextPos step = direction == Forwards ? 1 : static_cast<TextPos>(-1);
  TextPos p = position;
  uint16_t left = count;
  for (;;) {
    p += step;
    const uint8_t byte = BlockPeek(buffer.block, p);
    if (byte == stop) break;  // tested first: it wins even when both are equal
    if (byte == lineEnd && --left == 0) break;
  }
  position = p;
  count = left;
}
