/*
 * Writes character and attribute pairs straight into text video memory, and goes through the video
 * BIOS for the clear and the cursor. PutText and CopyScreenRect find their target afresh through
 * FindVideoTarget, while PrintAt decides its own once and keeps it in two globals. A retrace port
 * of 0 in the target means cells are stored without waiting; otherwise each cell first waits for
 * the retrace bit. The cursor functions turn the BIOS's positions, which count from 0, into
 * positions from 1.
 */
#include "screen/text_screen.h"

#include "platform/services.h"

namespace {

constexpr uint16_t RowBytes = VideoSegment::RowBytes;
constexpr uint8_t ClearAttribute = 7;  // light grey on black

bool MonochromeControllerActive() {
  return PeekByte(BiosDataArea::Segment, BiosDataArea::CrtcPort) == BiosDataArea::MonochromeCrtc;
}

// INT 10h AH=12h BL=10h: an EGA-class BIOS changes BL.
bool EgaBiosAnswers() {
  Regs regs;
  regs.ax = MakeWord(VideoBios::AlternateSelect, 0);
  // BL goes in holding the subfunction number; a BIOS that does not know the call leaves it there.
  regs.bx = VideoBios::EgaInformation;
  BiosVideo(regs);
  return LowByte(regs.bx) != VideoBios::EgaInformation;
}

// One phase: read until the retrace bit is set, interrupts left on.
void WaitForRetrace(uint16_t port) {
  // Returns at once when a retrace is already under way, so the caller may have only the rest of
  // it. There is no time limit.
  while ((InPort(port) & Port::InRetrace) == 0) {
  }
}

uint8_t ActivePage() {
  Regs regs;
  regs.ax = MakeWord(VideoBios::GetMode, 0);
  BiosVideo(regs);
  return HighByte(regs.bx);
}

void ReadCursor(uint8_t page, uint8_t& row0, uint8_t& column0) {
  Regs regs;
  regs.ax = MakeWord(VideoBios::ReadCursor, 0);
  regs.bx = MakeWord(page, 0);
  BiosVideo(regs);
  row0 = HighByte(regs.dx);
  column0 = LowByte(regs.dx);
}

void MoveCursor(uint8_t page, uint8_t row0, uint8_t column0) {
  Regs regs;
  regs.ax = MakeWord(VideoBios::SetCursor, 0);
  regs.bx = MakeWord(page, 0);
  regs.dx = MakeWord(row0, column0);
  BiosVideo(regs);
}

}  // namespace

VideoTarget g_printAtTarget;
bool g_printAtTargetDecided = false;

VideoTarget FindVideoTarget() {
  VideoTarget target;
  if ((BiosEquipment() & Equipment::InitialVideoBits) == Equipment::Monochrome80x25) {
    target.segment = VideoSegment::Monochrome;
    return target;
  }
  target.segment = VideoSegment::Colour;
  if (!EgaBiosAnswers()) target.retracePort = Port::ColourStatus;
  return target;
}

void PutText(std::string_view text, uint16_t attribute, uint16_t column0, uint16_t row0) {
  if (text.empty()) return;
  const VideoTarget target = FindVideoTarget();
  // Row and column are cut to their low bytes: row 2, column 5 gives 2 * RowBytes + 10, and column
  // 256 is column 0.
  uint16_t offset = static_cast<uint16_t>(LowByte(row0) * RowBytes + LowByte(column0) * 2);
  if (target.retracePort == 0) {
    // No wait between cells: the machine stores the whole run at once.
    PokeCells(target.segment, offset, reinterpret_cast<const uint8_t*>(text.data()),
              static_cast<uint16_t>(text.size()), LowByte(attribute));
    return;
  }
  for (const char c : text) {
    if (target.retracePort != 0) WaitForRetrace(target.retracePort);
    PokeByte(target.segment, offset, static_cast<uint8_t>(c));
    PokeByte(target.segment, static_cast<uint16_t>(offset + 1), LowByte(attribute));
    offset = static_cast<uint16_t>(offset + 2);
  }
}

void CopyScreenRect(uint16_t bufferBlock, uint16_t bufferOffset, uint16_t column0, uint16_t row0,
                    uint16_t width, uint16_t height, uint16_t direction) {
  // Only the low bytes count, so a width or height of 256 copies nothing, just as 0 does.
  const uint8_t cells = LowByte(width), rows = LowByte(height);
  if (cells == 0 || rows == 0) return;
  const VideoTarget target = FindVideoTarget();
  const bool save = LowByte(direction) == 0;
  uint16_t rowStart = static_cast<uint16_t>(LowByte(row0) * RowBytes + LowByte(column0) * 2);
  uint16_t buffer = bufferOffset;
  const uint16_t rowBytes = static_cast<uint16_t>(cells * 2);
  for (uint8_t r = 0; r < rows; ++r) {
    uint16_t screen = rowStart;
    // Tested row by row. Ten cells from buffer offset FFF0h need 20 bytes and would end at 10004h,
    // so that row goes cell by cell, its offset wrapping to 0; from FFECh the row ends exactly at
    // 10000h and can be copied whole.
    if (target.retracePort == 0 && buffer + rowBytes <= 0x10000) {
      // No wait between cells, and the buffer's row runs on within its
      // segment: the machine copies the whole row at once.
      CopyVideoBlock(target.segment, screen, bufferBlock, buffer, rowBytes, save);
      buffer = static_cast<uint16_t>(buffer + rowBytes);
      rowStart = static_cast<uint16_t>(rowStart + RowBytes);
      continue;
    }
    for (uint8_t c = 0; c < cells; ++c) {
      if (save) {
        if (target.retracePort != 0) WaitForRetrace(target.retracePort);
        BlockPoke(bufferBlock, buffer, PeekByte(target.segment, screen));
        BlockPoke(bufferBlock, static_cast<uint16_t>(buffer + 1),
                  PeekByte(target.segment, static_cast<uint16_t>(screen + 1)));
      } else {
        // Both bytes are fetched before the wait, so that the stores follow the retrace bit
        // directly.
        const uint8_t character = BlockPeek(bufferBlock, buffer);
        const uint8_t attribute = BlockPeek(bufferBlock, static_cast<uint16_t>(buffer + 1));
        if (target.retracePort != 0) WaitForRetrace(target.retracePort);
        PokeByte(target.segment, screen, character);
        PokeByte(target.segment, static_cast<uint16_t>(screen + 1), attribute);
      }
      screen = static_cast<uint16_t>(screen + 2);
      buffer = static_cast<uint16_t>(buffer + 2);
    }
    rowStart = static_cast<uint16_t>(rowStart + RowBytes);
  }
}

void PrintAt(std::string_view text, uint16_t row1, uint16_t column1, uint16_t colour) {
  // A later change of adapter goes unnoticed until this flag is cleared.
  if (!g_printAtTargetDecided) {
    // Decided from the controller the BIOS data area names, once for the run.
    if (MonochromeControllerActive()) {
      g_printAtTarget = {VideoSegment::Monochrome, 0};
    } else {
      g_printAtTarget = {VideoSegment::Colour, EgaBiosAnswers() ? uint16_t{0} : Port::ColourStatus};
    }
    g_printAtTargetDecided = true;
  }
  // Row 3, column 11 gives 2 * RowBytes + 20. Only the row is cut to a byte here: column 257 stays
  // 256 cells along, where the same distance in PutText wraps to 0.
  uint16_t offset = static_cast<uint16_t>(LowByte(static_cast<uint16_t>(row1 - 1)) * RowBytes +
                                          (column1 - 1) * 2);
  // Tested after the target is decided, so an empty text in the first call still fixes it.
  if (text.empty()) return;
  const uint16_t port = g_printAtTarget.retracePort;
  for (const char c : text) {
    if (port != 0) {
      // Two phases: wait for the end of a retrace, then for the start of the
      // next, and store at once with interrupts off so the store lands inside it.
      while ((InPort(port) & Port::InRetrace) != 0) {
      }
      DisableInterrupts();
      WaitForRetrace(port);
    }
    PokeByte(g_printAtTarget.segment, offset, static_cast<uint8_t>(c));
    PokeByte(g_printAtTarget.segment, static_cast<uint16_t>(offset + 1), LowByte(colour));
    // Switched back on after each cell, so a pending interrupt waits for one cell and not for the
    // whole text.
    if (port != 0) EnableInterrupts();
    offset = static_cast<uint16_t>(offset + 2);
  }
}

uint16_t ScreenRows() {
  if (!MonochromeControllerActive() && EgaBiosAnswers()) {
    // The BIOS byte holds the last row's number counted from 0: 24 gives 25, 42 gives 43.
    return static_cast<uint16_t>(PeekByte(BiosDataArea::Segment, BiosDataArea::Rows) + 1);
  }
  return 25;
}

void ClearScreen() {
  Regs mode;
  mode.ax = MakeWord(VideoBios::GetMode, 0);
  BiosVideo(mode);
  const uint8_t columns = HighByte(mode.ax);
  const uint8_t rows = static_cast<uint8_t>(ScreenRows());
  Regs scroll;
  // Scrolling by 0 lines blanks the whole window. Its far corner counts from 0, so 80 columns by
  // 25 rows gives row 24, column 79.
  scroll.ax = MakeWord(VideoBios::ScrollUp, 0);
  scroll.bx = MakeWord(ClearAttribute, 0);
  scroll.cx = 0;
  scroll.dx = MakeWord(static_cast<uint8_t>(rows - 1), static_cast<uint8_t>(columns - 1));
  BiosVideo(scroll);
  MoveCursor(0, 0, 0);
}

uint16_t CursorRow() {
  uint8_t row0 = 0, column0 = 0;
  ReadCursor(ActivePage(), row0, column0);
  return static_cast<uint16_t>(row0 + 1);
}

uint16_t CursorColumn() {
  uint8_t row0 = 0, column0 = 0;
  ReadCursor(ActivePage(), row0, column0);
  return static_cast<uint16_t>(column0 + 1);
}

void SetCursor(uint16_t row1, uint16_t column1) {
  const uint8_t page = ActivePage();
  uint8_t row0 = 0, column0 = 0;
  ReadCursor(page, row0, column0);
  // Row 25, column 80 goes to the BIOS as 24, 79. A 0 would wrap to 255, so both must count from
  // 1.
  row0 = static_cast<uint8_t>(row1 - 1);
  column0 = static_cast<uint8_t>(column1 - 1);
  MoveCursor(page, row0, column0);
}
