// The display adapter and monitor of the PC: how each answers the BIOS and
// the ports, by the adapter codes 1 to 11.
#pragma once

#include <cstdint>

#include "platform/pc_facts.h"

namespace pc {

struct Adapter {
  uint16_t equipment = Equipment::Colour80x25;  // INT 11h
  uint8_t crtc = BiosDataArea::ColourCrtc;
  bool egaBios = false;       // answers INT 10h AH=12h BL=10h
  uint8_t egaMode = 0;        // BH: 0 colour, 1 monochrome
  uint8_t egaSwitches = 0;    // CL
  bool combination = false;   // answers INT 10h AX=1A00h
  uint8_t activeDisplay = 0;  // BL of the display combination
  bool hercules = false;      // bit 7 of port 3BAh changes
  uint8_t rows8x8 = 25;       // text rows with the 8x8 set loaded (no change: 25)
};

// The eleven adapter and display combinations of the adapter codes 1 to 11
// (Adapters::); any other code is a plain colour card.
Adapter AdapterFor(int code);

}  // namespace pc
