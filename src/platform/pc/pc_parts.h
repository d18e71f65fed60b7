// What the files of this folder share and no machine calls: each part's reset,
// which Reset runs in turn; the handlers that the BIOS and DOS keep at fixed
// addresses; where the BIOS keeps the cursor; and the note of a change to video
// memory.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"

namespace pc {

constexpr FarAddress Far(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 16) | offset;
}

// The parts of Reset, in its order. The address space, the ports, the vector
// table and the handlers, with nothing watched (pc.cpp):
void ResetMachine();
// The adapter, its controller's port and the rows byte (video_bios.cpp).
void ResetVideo(const Adapter& adapter);
// The BIOS keyboard interrupt in place, the key buffer empty (keyboard_bios.cpp).
void ResetKeyboard();
// Every block freed, and blocks from now on from `memory` (memory_blocks.cpp).
void ResetMemory(BlockMemory& memory);

// A handler of the BIOS's or DOS's own at its fixed address: ChainInterrupt
// calls it for a vector that names the address. Until the next reset.
void InstallBiosHandler(FarAddress address, InterruptHandler handler);
void SetVector(uint8_t number, FarAddress address);

// The cursor's column and row on a page, where the BIOS keeps them.
inline uint8_t* CursorSlot(uint8_t page) {
  return &g_pc.low[BiosDataArea::CursorPositions + 2 * (page & 7)];
}

// Video memory is about to change. Called for every changed byte, so the work
// of the first change since the machine last looked is out of line.
extern bool g_videoWritten;  // since the last reset
void NoteFirstVideoChange();
inline void NoteVideoChange() {
  g_videoWritten = true;
  if (!g_pc.videoTouched) NoteFirstVideoChange();
}

}  // namespace pc
