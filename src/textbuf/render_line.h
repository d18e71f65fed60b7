// One line of a text buffer as the characters of one screen row.
#pragma once

#include <cstdint>

#include "textbuf/text_buffer.h"

// Writes the printable bytes of the line after `anchor` into the field of
// `fieldWidth` cells at `fieldOffset` of `destination`, tabs expanded to stops
// every `tabWidth` columns, control bytes dropped and the columns before
// `firstVisibleColumn` (from 1) hidden. Cells that no printable byte covers keep
// what the caller put there. A tab width of 0 makes each tab one column wide.
void RenderLine(uint8_t* destination, uint16_t fieldOffset, uint8_t fieldWidth,
                uint8_t firstVisibleColumn, uint8_t tabWidth, const TextBuffer& buffer,
                TextPos anchor);
