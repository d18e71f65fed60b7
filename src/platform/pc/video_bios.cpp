// The video BIOS (INT 10h), the equipment word (INT 11h) and the shown screen.
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/pc_parts.h"
#include "platform/pc/video.h"

namespace pc {

namespace {

uint32_t ShownBase() {
  return static_cast<uint32_t>(ShownSegment()) * 16 - VideoBase;
}

// Blanks or scrolls up the window (top, left) to (bottom, right) of the shown
// segment by `lines` (0: blank it all), filling with the attribute.
void ScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  if (right > 79) right = 79;
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines >= height) lines = static_cast<uint8_t>(height);
  const uint32_t base = ShownBase();
  NoteVideoChange();
  const uint32_t width = static_cast<uint32_t>(right - left + 1) * 2;
  for (int row = top; row <= bottom; ++row) {
    const int from = row + lines;
    // A row wholly inside video memory (every row of a screen that fits in it)
    // is moved or filled at once: the program clears the screen for each file.
    const uint32_t rowTo = base + static_cast<uint32_t>(row * VideoSegment::RowBytes + left * 2);
    const uint32_t rowFrom = base + static_cast<uint32_t>(from * VideoSegment::RowBytes + left * 2);
    if (rowTo + width <= VideoBytes && (from > bottom || rowFrom + width <= VideoBytes)) {
      if (from <= bottom) {
        std::memcpy(&g_video[rowTo], &g_video[rowFrom], width);
      } else {
        for (uint32_t i = 0; i < width; i += 2) {
          g_video[rowTo + i] = ' ';
          g_video[rowTo + i + 1] = attribute;
        }
      }
      continue;
    }
    for (int column = left; column <= right; ++column) {
      const uint32_t to = base + static_cast<uint32_t>(row * VideoSegment::RowBytes + column * 2);
      if (to + 1 >= VideoBytes) continue;
      uint8_t ch = ' ', attr = attribute;
      if (from <= bottom) {
        const uint32_t src =
            base + static_cast<uint32_t>(from * VideoSegment::RowBytes + column * 2);
        if (src + 1 < VideoBytes) {
          ch = g_video[src];
          attr = g_video[src + 1];
        }
      }
      g_video[to] = ch;
      g_video[to + 1] = attr;
    }
  }
}

// The BIOS rows byte after a change of rows.
void UpdateRowsByte() {
  const uint8_t rows = g_pc.modeRows < g_pc.shownRows ? g_pc.modeRows : g_pc.shownRows;
  g_pc.low[BiosDataArea::Rows] = static_cast<uint8_t>(rows - 1);
}

void LoadFont(uint8_t request) {
  CurrentWatcher()->FontLoaded(request);
  NoteVideoChange();
  g_pc.modeRows = request == VideoBios::Load8x8 ? g_pc.adapter.rows8x8 : 25;
  UpdateRowsByte();
}

}  // namespace

void ResetVideo(const Adapter& adapter) {
  g_pc.adapter = adapter;
  g_pc.low[BiosDataArea::CrtcPort] = adapter.crtc;
  g_pc.low[BiosDataArea::CrtcPort + 1] = 0x03;
  UpdateRowsByte();
}

uint8_t CursorRow() {
  return CursorSlot(g_pc.low[BiosDataArea::ActivePage])[1];
}

uint8_t CursorColumn() {
  return CursorSlot(g_pc.low[BiosDataArea::ActivePage])[0];
}

void SetShownRows(int rows) {
  g_pc.shownRows = static_cast<uint8_t>(rows < 1 ? 1 : rows < 255 ? rows : 255);
  UpdateRowsByte();
}

uint16_t ShownSegment() {
  return (g_pc.adapter.equipment & Equipment::InitialVideoBits) == Equipment::Monochrome80x25
             ? VideoSegment::Monochrome
             : VideoSegment::Colour;
}

uint16_t Cell(int row, int column) {
  const uint32_t at =
      ShownBase() + static_cast<uint32_t>(row * VideoSegment::RowBytes + column * 2);
  if (at + 1 >= VideoBytes) return 0;
  return MakeWord(g_video[at + 1], g_video[at]);
}

void ScreenCells(std::vector<uint16_t>& cells) {
  const size_t count = static_cast<size_t>(g_pc.modeRows) * 80;
  cells.resize(count);
  // Cells past the end of video memory (a colour screen of more than 102 rows)
  // read as 0000h, as Cell has them.
  const uint32_t base = ShownBase();
  const size_t inMemory = (VideoBytes - base) / 2;
  const size_t n = count < inMemory ? count : inMemory;
  for (size_t i = 0; i < n; ++i) {
    cells[i] = MakeWord(g_video[base + 2 * i + 1], g_video[base + 2 * i]);
  }
  for (size_t i = n; i < count; ++i) cells[i] = 0;
}

}  // namespace pc

using pc::g_pc;

void BiosVideo(Regs& regs) {
  pc::CurrentWatcher()->VideoBiosCalled();
  const uint8_t function = HighByte(regs.ax);
  const uint8_t al = LowByte(regs.ax);
  switch (function) {
    case VideoBios::SetCursor: {
      uint8_t* slot = pc::CursorSlot(HighByte(regs.bx));
      slot[0] = LowByte(regs.dx);
      slot[1] = HighByte(regs.dx);
      break;
    }
    case VideoBios::ReadCursor: {
      const uint8_t* slot = pc::CursorSlot(HighByte(regs.bx));
      regs.dx = MakeWord(slot[1], slot[0]);
      regs.cx = 0x0607;
      break;
    }
    case VideoBios::ScrollUp:
      pc::ScrollUp(al, HighByte(regs.bx), HighByte(regs.cx), LowByte(regs.cx), HighByte(regs.dx),
                   LowByte(regs.dx));
      break;
    case VideoBios::GetMode: {  // columns in AH, mode in AL, active page in BH
      const bool mono = g_pc.adapter.crtc == BiosDataArea::MonochromeCrtc;
      regs.ax = MakeWord(80, mono ? 7 : 3);
      regs.bx = MakeWord(g_pc.low[BiosDataArea::ActivePage], LowByte(regs.bx));
      break;
    }
    case VideoBios::CharacterGenerator:
      if (g_pc.adapter.egaBios &&
          (al == VideoBios::Load8x14 || al == VideoBios::Load8x8 || al == VideoBios::Load8x16)) {
        pc::LoadFont(al);
      }
      break;
    case VideoBios::AlternateSelect:
      if (LowByte(regs.bx) == VideoBios::EgaInformation && g_pc.adapter.egaBios) {
        regs.bx = MakeWord(g_pc.adapter.egaMode, 3);
        regs.cx = g_pc.adapter.egaSwitches;
      }
      break;
    case VideoBios::DisplayCombination:
      if (al == 0x00 && g_pc.adapter.combination) {
        regs.ax = MakeWord(HighByte(regs.ax), VideoBios::DisplayCombinationPresent);
        regs.bx = g_pc.adapter.activeDisplay;
      }
      break;
    default:
      break;  // an unknown request leaves the registers as they were
  }
}

uint16_t BiosEquipment() {
  pc::CurrentWatcher()->EquipmentAsked();
  return g_pc.adapter.equipment;
}
