// The display adapters and monitors that the adapter codes 1 to 11 name.
#include "platform/pc/adapters.h"

namespace pc {

Adapter AdapterFor(int code) {
  // One row a combination: the controller, whether an EGA-class BIOS answers and
  // with what, whether the display combination service answers and with what,
  // whether port 3BAh shows a Hercules card's sync, and the rows the 8x8 set
  // gives. Port 3DAh shows the retrace on every colour card; only a CGA-class
  // one (no EGA-class BIOS) makes the program wait for it.
  struct Row {
    bool mono, ega;
    uint8_t egaMode, switches;
    bool combination;
    uint8_t display;
    bool hercules;
    uint8_t rows8x8;
  };
  static constexpr Row Rows[12] = {
      {false, false, 0, 0x00, false, 0x00, false, 25},  // 0: unknown, as a plain colour card
      {true, false, 0, 0x00, false, 0x00, false, 25},   // 1: MDA
      {true, false, 0, 0x00, false, 0x00, true, 25},    // 2: Hercules
      {false, false, 0, 0x00, false, 0x00, false, 25},  // 3: CGA
      {true, true, 1, 0x0B, false, 0x00, false, 43},    // 4: EGA, monochrome mode
      {false, true, 0, 0x09, false, 0x00, false, 43},   // 5: EGA, enhanced display
      {true, true, 1, 0x09, true, Display::VgaMonochrome, false,
       50},                                                         // 6: VGA, monochrome controller
      {false, true, 0, 0x09, true, Display::VgaColour, false, 50},  // 7: VGA, colour display
      {false, false, 0, 0x00, true, Display::McgaMonochrome, false,
       25},                                                           // 8: MCGA, monochrome display
      {false, false, 0, 0x00, true, Display::McgaColour, false, 25},  // 9: MCGA, colour display
      {false, true, 0, 0x07, false, 0x00, false, 25},  // 10: EGA, normal colour display
      {false, true, 0, 0x09, true, Display::VgaMonochrome, false,
       50},  // 11: VGA, monochrome display
  };
  const Row& row = Rows[code >= 1 && code <= 11 ? code : 0];
  Adapter a;
  a.equipment = row.mono ? Equipment::Monochrome80x25 : Equipment::Colour80x25;
  a.crtc = row.mono ? BiosDataArea::MonochromeCrtc : BiosDataArea::ColourCrtc;
  a.egaBios = row.ega;
  a.egaMode = row.egaMode;
  a.egaSwitches = row.switches;
  a.combination = row.combination;
  a.activeDisplay = row.display;
  a.hercules = row.hercules;
  a.rows8x8 = row.rows8x8;
  return a;
}

}  // namespace pc
