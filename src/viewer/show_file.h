// The viewer: one loaded file under its heading, moved through by keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/keyboard_guards.h"
#include "textbuf/text_buffer.h"

constexpr uint16_t MostTextRows = 49;

// Where the viewer stands while it runs: the line anchor shown in the first text
// row, and the column of the expanded lines shown in the leftmost screen column.
struct ViewPosition {
  TextPos top = 0;
  uint8_t firstColumn = 1;
};
extern ViewPosition g_viewPosition;

// Shows the text from `startOfText` until Enter or Esc, which is left in
// `lastKey`. Rows are 1-based; the page has `textRows` rows (at most 49) from
// `firstTextRow` on, until the rows that the screen shows change: from then on
// it has the rows shown below `firstTextRow - 1` (at least 1). The heading row
// shows the heading and, in its last 4 columns, the page's place among the
// text's `lineCount` lines (the heading's count), unless the machine asks for
// the exact screens.
void ShowFile(std::string_view heading, const TextBuffer& text, TextPos startOfText,
              TextPos endOfText, uint32_t lineCount, int16_t tabWidth, int16_t headingColour,
              int16_t textColour, uint16_t firstTextRow, uint16_t textRows, KeyCode& lastKey);
