// The screen the PC shows: its video memory as the display reads it, the
// cursor the BIOS keeps, and how many rows the display can show.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

uint8_t CursorRow();
uint8_t CursorColumn();
uint16_t ShownSegment();  // where the adapter shows its text
// The display can show at most `rows` rows; the BIOS rows byte follows.
void SetShownRows(int rows);
// The cell (character, attribute) at a row and column of the shown screen.
uint16_t Cell(int row, int column);
// The cells of the mode's rows, row after row, 80 a row.
void ScreenCells(std::vector<uint16_t>& cells);

}  // namespace pc
