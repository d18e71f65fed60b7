// The keyboard: the key press path through interrupt 9, the BIOS's own
// interrupt-9 handler, its key buffer and the keyboard BIOS (INT 16h).
#include "platform/pc/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/pc/pc_parts.h"

namespace pc {

namespace {

// Where the BIOS keeps its interrupt-9 handler.
constexpr FarAddress BiosKeyboardHandler = Far(0xF000, 0xE987);

// The BIOS keyboard interrupt: a key press puts its pair into the key buffer, a
// release does nothing, and the interrupt controller gets its end of interrupt.
void BiosKeyboardInterrupt(Regs&) {
  const uint8_t code = InPort(Port::KeyboardData);
  if ((code & Port::KeyReleased) == 0 && code == g_pc.pending.makeCode) {
    BufferKey(g_pc.pending.ascii, g_pc.pending.scan);
  }
  OutPort(Port::PicCommand, Port::EndOfInterrupt);
}

}  // namespace

void ResetKeyboard() {
  InstallBiosHandler(BiosKeyboardHandler, BiosKeyboardInterrupt);
  SetVector(Vector::Keyboard, BiosKeyboardHandler);
  EmptyKeyBuffer();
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

namespace {

uint16_t LowWord(uint16_t at) {
  return MakeWord(g_pc.low[at + 1], g_pc.low[at]);
}

void SetLowWord(uint16_t at, uint16_t value) {
  g_pc.low[at] = LowByte(value);
  g_pc.low[at + 1] = HighByte(value);
}

uint16_t NextSlot(uint16_t pointer) {
  pointer = static_cast<uint16_t>(pointer + 2);
  return pointer >= BiosDataArea::KeyBufferLimit ? BiosDataArea::KeyBufferFirst : pointer;
}

uint16_t Head() {
  return LowWord(BiosDataArea::KeyBufferHead);
}

uint16_t Tail() {
  return LowWord(BiosDataArea::KeyBufferTail);
}

// The keystroke at the head, which must be waiting.
uint16_t HeadKey() {
  return LowWord(static_cast<uint16_t>(BiosDataArea::PointerBase + Head()));
}

}  // namespace

void EmptyKeyBuffer() {
  SetLowWord(BiosDataArea::KeyBufferHead, BiosDataArea::KeyBufferFirst);
  SetLowWord(BiosDataArea::KeyBufferTail, BiosDataArea::KeyBufferFirst);
}

bool KeyBufferFull() {
  return NextSlot(Tail()) == Head();
}

bool BufferKey(uint8_t ascii, uint8_t scan) {
  if (KeyBufferFull()) return false;  // the BIOS would beep
  const uint16_t tail = Tail();
  SetLowWord(static_cast<uint16_t>(BiosDataArea::PointerBase + tail), MakeWord(scan, ascii));
  SetLowWord(BiosDataArea::KeyBufferTail, NextSlot(tail));
  return true;
}

bool KeyWaiting() {
  return Head() != Tail();
}

void TakeKey(uint16_t& key) {
  key = HeadKey();
  SetLowWord(BiosDataArea::KeyBufferHead, NextSlot(Head()));
}

uint16_t WaitingKey() {
  return HeadKey();
}

}  // namespace pc

using pc::g_pc;

void BiosKeyboard(Regs& regs) {
  pc::CurrentWatcher()->KeyboardBiosCalled();
  const uint8_t function = HighByte(regs.ax);
  if (function == KeyboardBios::Status) {
    if (!pc::KeyWaiting() && g_pc.keyboardIdle) g_pc.keyboardIdle();
    regs.zf = !pc::KeyWaiting();
    if (!regs.zf) regs.ax = pc::WaitingKey();
  } else if (function == KeyboardBios::Read) {
    while (!pc::KeyWaiting() && g_pc.keyboardIdle) g_pc.keyboardIdle();
    if (!pc::KeyWaiting()) {
      regs.ax = 0;
      return;
    }
    pc::TakeKey(regs.ax);
  }
}
