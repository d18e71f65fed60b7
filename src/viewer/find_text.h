// The viewer's find: the find line in the heading row, and the search for a
// line that holds the text.
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/keyboard_guards.h"
#include "textbuf/text_buffer.h"

constexpr uint8_t MostFindBytes = 60;

struct FindText {
  uint8_t bytes[MostFindBytes];
  uint8_t length;
};

// The text of the last search, kept for the whole run: n, N and an empty Enter
// in the find line search for it again, in the next file as well.
extern FindText g_lastFind;

// Writes the heading row, the screen's width of it: the two texts one after the
// other, then blanks.
void WriteHeadingRow(std::string_view first, std::string_view second, uint8_t colour);

// The find line over the heading row: "Find: ", what has been typed, and the
// cursor after it. Opened empty; each key read while it is open goes to
// TypeIntoFindLine, which adds a printable byte (up to 60), takes the last one
// off for Backspace and ignores every other key, and says what the key asks:
// Enter the search, Esc the line closed. The caller then puts the heading and
// the cursor back.
enum class FindLineStep { Open, Search, Close };
void OpenFindLine(uint8_t headingColour, FindText& typed);
FindLineStep TypeIntoFindLine(uint8_t headingColour, FindText& typed, KeyCode key);

// The nearest line that holds the text, from the line at `top` (forwards) or
// before it, as far as the viewer's steps reach: forwards to the line at the end
// of text, or to the stop byte once the top has passed the end of text;
// backwards to the start of text. A forwards search looks at the top line
// itself when `withTop`, else it starts at the line after it. On success
// `lineAnchor` is that line's anchor and `match` the position of the text's
// first byte.
bool FindLine(const TextBuffer& text, TextPos startOfText, TextPos endOfText, TextPos top,
              const FindText& find, bool forwards, bool withTop, TextPos& lineAnchor,
              TextPos& match);

// The column (from 1) of the line at `anchor` at which the byte at `at` falls,
// tabs expanded to stops every `tabWidth` columns as the renderer expands them.
uint32_t ColumnOf(const TextBuffer& text, TextPos anchor, TextPos at, uint8_t tabWidth);
