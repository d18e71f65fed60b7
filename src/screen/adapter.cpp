#include "screen/adapter.h"

#include "platform/services.h"

AdapterCode g_rememberedAdapter = 0;

namespace {

constexpr uint16_t CrtcPortAt = 0x0463;
constexpr uint8_t MonochromeCrtc = 0xB4;
constexpr uint16_t MonochromeStatusPort = 0x3BA;
constexpr uint8_t VerticalSync = 0x80;

namespace Display {
constexpr uint8_t VgaMonochrome = 0x07;
constexpr uint8_t VgaColour = 0x08;
constexpr uint8_t McgaMonochrome = 0x0B;
}  // namespace Display

bool MonochromeControllerActive() {
  return PeekByte(0, CrtcPortAt) == MonochromeCrtc;
}

// A Hercules card's vertical sync bit changes within a frame; an MDA's never does.
bool HerculesSyncChanges() {
  const uint8_t first = InPort(MonochromeStatusPort) & VerticalSync;
  for (uint16_t i = 0; i < 32768; ++i) {
    if ((InPort(MonochromeStatusPort) & VerticalSync) != first) return true;
  }
  return false;
}

// INT 10h AX=1A00h. Present when AL comes back as 1Ah; `al` and `activeDisplay`
// are what came back.
void ReadDisplayCombination(uint8_t& al, uint8_t& activeDisplay) {
  Regs regs;
  regs.ax = 0x1A00;
  BiosVideo(regs);
  al = LowByte(regs.ax);
  activeDisplay = LowByte(regs.bx);
}

AdapterCode Detect() {
  const bool monochrome = MonochromeControllerActive();
  if (monochrome && HerculesSyncChanges()) return Adapters::Hercules;

  uint8_t al = 0, display = 0;
  ReadDisplayCombination(al, display);
  if (al == 0x1A) {
    if (display == Display::VgaMonochrome) {
      return monochrome ? Adapters::VgaMonochrome : Adapters::VgaMonochromeDisplayColourController;
    }
    if (display == Display::VgaColour) {
      return monochrome ? Adapters::VgaMonochrome : Adapters::VgaColour;
    }
  }

  Regs regs;
  regs.ax = 0x1200;
  regs.bx = 0x0010;
  BiosVideo(regs);
  if (LowByte(regs.bx) != 0x10) {
    const bool colourMode = HighByte(regs.bx) == 0;
    const bool normalDisplay = (LowByte(regs.cx) & 0x06) == 0x06;
    if (!normalDisplay) return colourMode ? Adapters::EgaEnhancedColour : Adapters::EgaMonochrome;
    if (colourMode) return Adapters::EgaNormalColour;
  }

  if (monochrome) return Adapters::Monochrome;
  ReadDisplayCombination(al, display);
  if (al == 0) return Adapters::Cga;
  return display == Display::McgaMonochrome ? Adapters::McgaMonochrome : Adapters::McgaColour;
}

}  // namespace

AdapterCode DetectAdapter() {
  if (g_rememberedAdapter == 0) g_rememberedAdapter = Detect();
  return g_rememberedAdapter;
}

void LoadTextFont(uint16_t selector) {
  Regs regs;
  switch (LowByte(selector)) {
    case 0:
      regs.ax = 0x1112;
      break;
    case 1:
      regs.ax = 0x1111;
      break;
    default:
      regs.ax = 0x1114;
      break;
  }
  regs.bx = 0;
  BiosVideo(regs);
}
