// Moving a position over whole lines of a text buffer.
#pragma once

#include <cstdint>

#include "textbuf/text_buffer.h"

constexpr uint8_t LineEnd = DosText::CarriageReturn;
constexpr uint8_t Forwards = 0;
constexpr uint8_t Backwards = 1;

// Scans from the byte after (or before) `position` until `count` line-end bytes
// have been passed or a stop byte is met. `position` is left on the last byte
// read and `count` holds the line ends still to pass (0 when all were passed).
// A forwards scan must start before the text's stop byte, a backwards one after 0.
void StepLines(const TextBuffer& buffer, TextPos& position, uint16_t& count, uint8_t lineEnd,
               uint8_t stop, uint8_t direction);
