// The keyboard: the key press path through interrupt 9, the BIOS's own
// interrupt-9 handler, its key buffer and the keyboard BIOS (INT 16h).
#include "platform/pc/pc.h"

namespace pc {

// The BIOS keyboard interrupt: a key press puts its pair into the key buffer, a
// release does nothing, and the interrupt controller gets its end of interrupt.
void BiosKeyboardInterrupt(Regs&) {
  const uint8_t code = InPort(Port::KeyboardData);
  if ((code & Port::KeyReleased) == 0 && code == g_pc.pending.makeCode) {
    BufferKey(g_pc.pending.ascii, g_pc.pending.scan);
  }
  OutPort(Port::PicCommand, Port::EndOfInterrupt);
}

void PressKey(const Keystroke& key) {
  uint8_t& flags = g_pc.low[BiosDataArea::KeyboardFlags];
  const uint8_t before = flags;
  flags = key.ctrl ? (flags | BiosDataArea::CtrlHeld)
                   : static_cast<uint8_t>(flags & ~BiosDataArea::CtrlHeld);
  g_pc.pending = key;
  Regs regs;
  g_pc.port60 = key.makeCode;
  RaiseInterrupt(Vector::Keyboard, regs);
  g_pc.port60 = static_cast<uint8_t>(key.makeCode | Port::KeyReleased);
  RaiseInterrupt(Vector::Keyboard, regs);
  g_pc.pending = {};
  flags = before;
}

bool KeyBufferFull() {
  return (g_pc.keyTail + 1) % KeyboardBios::BufferSlots == g_pc.keyHead;
}

bool BufferKey(uint8_t ascii, uint8_t scan) {
  if (KeyBufferFull()) return false;  // the BIOS would beep
  g_pc.keyBuffer[g_pc.keyTail] = MakeWord(scan, ascii);
  g_pc.keyTail = static_cast<uint8_t>((g_pc.keyTail + 1) % KeyboardBios::BufferSlots);
  return true;
}

bool KeyWaiting() {
  return g_pc.keyHead != g_pc.keyTail;
}

}  // namespace pc

using pc::g_pc;

void BiosKeyboard(Regs& regs) {
  pc::CurrentWatcher()->KeyboardBiosCalled();
  const uint8_t function = HighByte(regs.ax);
  if (function == KeyboardBios::Status) {
    if (!pc::KeyWaiting() && g_pc.keyboardIdle) g_pc.keyboardIdle();
    regs.zf = !pc::KeyWaiting();
    if (!regs.zf) regs.ax = g_pc.keyBuffer[g_pc.keyHead];
  } else if (function == KeyboardBios::Read) {
    while (!pc::KeyWaiting() && g_pc.keyboardIdle) g_pc.keyboardIdle();
    if (!pc::KeyWaiting()) {
      regs.ax = 0;
      return;
    }
    regs.ax = g_pc.keyBuffer[g_pc.keyHead];
    g_pc.keyHead = static_cast<uint8_t>((g_pc.keyHead + 1) % KeyboardBios::BufferSlots);
  }
}
