// Everything the program puts on the screen: three writers straight into text
// video memory, and the clear and the cursor through the video BIOS.
//
// PutText and CopyScreenRect count rows and columns from 0; PrintAt, CursorRow,
// CursorColumn and SetCursor count them from 1.
#pragma once

#include <cstdint>
#include <string_view>

struct VideoTarget {
  uint16_t segment = 0;
  uint16_t retracePort = 0;  // 0: none, the adapter is written without waiting
};

// PrintAt's own target, decided on its first call in the run.
extern VideoTarget g_printAtTarget;
extern bool g_printAtTargetDecided;

// Decides the segment from the equipment word, and the retrace port from whether
// an EGA-class BIOS answers.
VideoTarget FindVideoTarget();

// Writes the text into consecutive cells from (row0, column0) on, running on
// across rows, in the attribute's low byte.
void PutText(std::string_view text, uint16_t attribute, uint16_t column0, uint16_t row0);

// Copies a rectangle of cells between the screen and a buffer (a memory block,
// from the offset on, row after row with no gap). Direction 0 saves the screen
// into the buffer; any other value restores it.
void CopyScreenRect(uint16_t bufferBlock, uint16_t bufferOffset, uint16_t column0, uint16_t row0,
                    uint16_t width, uint16_t height, uint16_t direction);

// Writes the text from (row1, column1) on in the colour, with a video target of
// its own that it decides on its first call.
void PrintAt(std::string_view text, uint16_t row1, uint16_t column1, uint16_t colour);

// The rows of the text mode: 25, or what the BIOS rows byte says on an
// EGA-class adapter with the colour controller active.
uint16_t ScreenRows();
// Blanks every row of the mode in light grey on black; the cursor goes to 1, 1.
void ClearScreen();
uint16_t CursorRow();
uint16_t CursorColumn();
void SetCursor(uint16_t row1, uint16_t column1);
