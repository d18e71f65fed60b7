/*
 * Works out by elimination which display adapter the PC has, and loads text fonts. Detection goes
 * from the monochrome sync bit to the VGA and then the EGA BIOS calls, and what none of them
 * claims is told apart at the end. The answer is kept in g_rememberedAdapter, where 0 means not
 * yet looked.
 */
#include "screen/adapter.h"

#include "platform/services.h"

AdapterCode g_rememberedAdapter = 0;

namespace {

bool MonochromeControllerActive() {
  return PeekByte(BiosDataArea::Segment, BiosDataArea::CrtcPort) == BiosDataArea::MonochromeCrtc;
}

// A Hercules card's vertical sync bit changes within a frame; an MDA's never does.
bool HerculesSyncChanges() {
  const uint8_t first = InPort(Port::MonochromeStatus) & Port::VerticalSync;
  // The count bounds the wait, since on a card whose bit stays put the loop would not end
  // otherwise.
  for (uint16_t i = 0; i < 32768; ++i) {
    if ((InPort(Port::MonochromeStatus) & Port::VerticalSync) != first) return true;
  }
  return false;
}

// INT 10h AX=1A00h. Present when AL comes back as 1Ah; `al` and `activeDisplay`
// are what came back.
void ReadDisplayCombination(uint8_t& al, uint8_t& activeDisplay) {
  Regs regs;
  regs.ax = MakeWord(VideoBios::DisplayCombination, 0);
  BiosVideo(regs);
  al = LowByte(regs.ax);
  activeDisplay = LowByte(regs.bx);
}

AdapterCode Detect() {
  const bool monochrome = MonochromeControllerActive();
  if (monochrome && HerculesSyncChanges()) return Adapters::Hercules;

  uint8_t al = 0, display = 0;
  ReadDisplayCombination(al, display);
  if (al == VideoBios::DisplayCombinationPresent) {
    if (display == Display::VgaMonochrome) {
      return monochrome ? Adapters::VgaMonochrome : Adapters::VgaMonochromeDisplayColourController;
    }
    if (display == Display::VgaColour) {
      return monochrome ? Adapters::VgaMonochrome : Adapters::VgaColour;
    }
  }

  Regs regs;
  regs.ax = MakeWord(VideoBios::AlternateSelect, 0);
  regs.bx = VideoBios::EgaInformation;
  BiosVideo(regs);
  if (LowByte(regs.bx) != VideoBios::EgaInformation) {
    const bool colourMode = HighByte(regs.bx) == VideoBios::ColourMode;
    // Every switch bit of the mask must be set. A normal display outside colour mode is not
    // decided here and goes on to the tests below.
    const bool normalDisplay =
        (LowByte(regs.cx) & VideoBios::NormalColourSwitches) == VideoBios::NormalColourSwitches;
    if (!normalDisplay) return colourMode ? Adapters::EgaEnhancedColour : Adapters::EgaMonochrome;
    if (colourMode) return Adapters::EgaNormalColour;
  }

  if (monochrome) return Adapters::Monochrome;
  ReadDisplayCombination(al, display);
  // AL went in as 0, so 0 coming back means the BIOS left the call unanswered.
  if (al == 0) return Adapters::Cga;
  return display == Display::McgaMonochrome ? Adapters::McgaMonochrome : Adapters::McgaColour;
}

}  // namespace

AdapterCode DetectAdapter() {
  // Detect never returns 0, so it runs once unless the variable is cleared.
  if (g_rememberedAdapter == 0) g_rememberedAdapter = Detect();
  return g_rememberedAdapter;
}

void LoadTextFont(uint16_t selector) {
  Regs regs;
  // Only the low byte chooses: 0100h loads the 8x8 set just as 0 does.
  switch (LowByte(selector)) {
    case 0:
      regs.ax = MakeWord(VideoBios::CharacterGenerator, VideoBios::Load8x8);
      break;
    case 1:
      regs.ax = MakeWord(VideoBios::CharacterGenerator, VideoBios::Load8x14);
      break;
    default:
      regs.ax = MakeWord(VideoBios::CharacterGenerator, VideoBios::Load8x16);
      break;
  }
  regs.bx = 0;
  BiosVideo(regs);
}
