/*
 * Paints a boxed page of usage and licence text on a cleared screen. The 19 frame rows are built
 * one at a time in a single buffer and drawn first; the entries of the text table are then laid
 * over them. Both go through Draw, which places everything relative to the cursor, so the cursor
 * must stay put until the last text is out.
 */
#include "driver/help_screen.h"

#include <string_view>

#include "screen/text_screen.h"

namespace {

// Code page 437 line-drawing characters.
namespace Line {
constexpr char TopLeft = '\xDA', Horizontal = '\xC4', TopRight = '\xBF', Vertical = '\xB3',
               LeftTee = '\xC3', TopTee = '\xC2', RightTee = '\xB4', BottomLeft = '\xC0',
               BottomTee = '\xC1', BottomRight = '\xD9';
}  // namespace Line

// An attribute is background * 16 + foreground: 31 is 1 * 16 + 15.
constexpr uint16_t FrameColour = 31;    // bright white on blue
constexpr uint16_t UsageColour = 30;    // yellow on blue
constexpr uint16_t LegendColour = 27;   // light cyan on blue
// Lower left texts start at column 2 and so have 44 characters before they reach the divider.
constexpr uint16_t PaneDividerAt = 46;  // 0-based column of the divider

struct Text {
  uint16_t rowOffset, columnOffset, colour;
  std::string_view text;
};

// The legend's vertical lines stand under the argument they explain: string positions 5, 17, 22
// and 29 match the starts of "d:path", "/T:", "/C:" and "/M". Keep the blank after each
// hexadecimal escape, since a letter such as the A of "ASCII" would be read as a further digit of
// it.
constexpr Text Texts[] = {
    {1, 2, UsageColour, "SKIM d:path\\file /T:x /C:x,x /M"},
    {2, 2, LegendColour, "     \xB3           \xB3    \xB3      \xB3"},
    {3, 2, LegendColour,
     "     \xB3           \xB3    \xB3      \xC0 MAXimum number of lines (EGA = 43, VGA = 50)"},
    {4, 2, LegendColour, "     \xB3           \xB3    \xB3"},
    {5, 2, LegendColour, "     \xB3           \xB3    \xC0 Display COLORs: heading, text"},
    {6, 2, LegendColour, "     \xB3           \xB3      (x = background * 16 + foreground)"},
    {7, 2, LegendColour, "     \xB3           \xB3"},
    {8, 2, LegendColour, "     \xB3           \xC0 TAB expansion (default = 8)"},
    {9, 2, LegendColour, "     \xB3"},
    {10, 2, LegendColour, "     \xC0 ASCII files(s) to view.  Globals are valid."},
    {12, 2, FrameColour, "Copyright (c) the SKIM developers.  SKIM"},
    {13, 2, FrameColour, "is free software, under the MIT licence:"},
    {14, 2, FrameColour, "anyone may use, copy, change and share"},
    {15, 2, FrameColour, "it freely, as long as this notice goes with"},
    {16, 2, FrameColour, "every copy. There is no warranty of any kind"},
    {17, 2, FrameColour, "at all: you use it entirely at your risk."},
    {13, 48, UsageColour, "The SKIM viewer"},
    {14, 48, UsageColour, "A project of its developers"},
    {15, 48, UsageColour, "Built in C++20"},
    {16, 48, UsageColour, "See the README.md of its code"},
};

// One 80-character row of the frame: the ends, the line between them, and the
// divider of the lower panes where there is one.
void FrameRow(char (&row)[80], char left, char fill, char divider, char right) {
  row[0] = ' ';
  row[1] = left;
  for (int i = 2; i < 78; ++i) row[i] = fill;
  // Replaces a fill character, so it has to come after the fill loop.
  if (divider != 0) row[PaneDividerAt] = divider;
  row[78] = right;
  row[79] = ' ';
}

// Draws relative to where the cursor stands, read afresh for each row.
void Draw(std::string_view text, uint16_t rowOffset, uint16_t columnOffset, uint16_t colour) {
  const uint16_t row = static_cast<uint16_t>(CursorRow() + rowOffset);
  const uint16_t column = static_cast<uint16_t>(CursorColumn() + columnOffset);
  PrintAt(text, row, column, colour);
}

}  // namespace

void ShowHelpScreen() {
  ClearScreen();
  char row[80];
  for (uint16_t k = 0; k < 19; ++k) {
    if (k == 0) {
      FrameRow(row, Line::TopLeft, Line::Horizontal, 0, Line::TopRight);
    } else if (k == 11) {
      FrameRow(row, Line::LeftTee, Line::Horizontal, Line::TopTee, Line::RightTee);
    } else if (k == 18) {
      FrameRow(row, Line::BottomLeft, Line::Horizontal, Line::BottomTee, Line::BottomRight);
    } else {
      // Rows 1 to 10 form one wide pane; rows 12 to 17 are split by the divider.
      FrameRow(row, Line::Vertical, ' ', k > 11 ? Line::Vertical : 0, Line::Vertical);
    }
    Draw(std::string_view(row, sizeof row), k, 0, FrameColour);
  }
  // Drawn after the frame, whose blank fill would otherwise wipe the texts out.
  for (const Text& t : Texts) Draw(t.text, t.rowOffset, t.columnOffset, t.colour);
  // A frame that starts on row 1 ends on row 19, which leaves the cursor just below it.
  SetCursor(20, 1);
}
