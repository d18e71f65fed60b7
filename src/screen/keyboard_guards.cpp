#include "screen/keyboard_guards.h"

#include "common/run_error.h"
#include "platform/services.h"

namespace {

constexpr uint16_t KeyboardAt = Vector::At(Vector::Keyboard);
constexpr uint16_t CtrlBreakAt = Vector::At(Vector::CtrlBreak);
constexpr uint16_t CriticalErrorAt = Vector::At(Vector::CriticalError);
constexpr uint8_t CtrlCCharacter = 0x03;

// The guards' own state, which the handlers reach at any moment.
volatile uint16_t g_guardsInstalled = 0xFFFF;  // 0 while installed
volatile uint16_t g_breakCount = 0;
FarAddress g_oldKeyboardVector = 0;
FarAddress g_oldBreakVector = 0;

bool g_criticalHandlerInstalled = false;
FarAddress g_oldCriticalVector = 0;

FarAddress ReadVector(uint16_t at) {
  return (static_cast<uint32_t>(PeekWord(Vector::TableSegment, static_cast<uint16_t>(at + 2)))
          << 16) |
         PeekWord(Vector::TableSegment, at);
}

void WriteVector(uint16_t at, FarAddress address) {
  PokeWord(Vector::TableSegment, at, static_cast<uint16_t>(address & 0xFFFF));
  PokeWord(Vector::TableSegment, static_cast<uint16_t>(at + 2),
           static_cast<uint16_t>(address >> 16));
}

uint16_t NextKeySlot(uint16_t pointer) {
  pointer = static_cast<uint16_t>(pointer + 2);
  return pointer >= BiosDataArea::KeyBufferLimit ? BiosDataArea::KeyBufferFirst : pointer;
}

// Interrupt 9. A press of C with Ctrl held is taken off the keyboard here, before
// the BIOS can turn it into a character 3 that DOS would act on. A character 3
// also comes other ways (Alt with 3 on the keypad, put in the buffer when Alt is
// released): so the BIOS's handler is called rather than jumped to, and a
// keystroke of ASCII 3 that it has just put in the key buffer is taken out
// again, before DOS's own check for Ctrl-C can see it, and counted the same.
void KeyboardGuard(Regs& regs) {
  if (g_guardsInstalled != 0) {
    ChainInterrupt(g_oldKeyboardVector, regs);
    return;
  }
  if ((PeekByte(BiosDataArea::Segment, BiosDataArea::KeyboardFlags) & BiosDataArea::CtrlHeld) !=
          0 &&
      InPort(Port::KeyboardData) == Scan::C) {
    const uint8_t control = InPort(Port::KeyboardControl);
    OutPort(Port::KeyboardControl, static_cast<uint8_t>(control | Port::KeyboardAcknowledge));
    OutPort(Port::KeyboardControl, control);
    DisableInterrupts();
    OutPort(Port::PicCommand, Port::EndOfInterrupt);
    EnableInterrupts();
    g_breakCount = static_cast<uint16_t>(g_breakCount + 1);
    return;
  }
  const uint16_t tail = PeekWord(BiosDataArea::Segment, BiosDataArea::KeyBufferTail);
  CallInterruptHandler(g_oldKeyboardVector, regs);
  // A buffer that a BIOS moved elsewhere is left alone.
  if (tail < BiosDataArea::KeyBufferFirst || tail >= BiosDataArea::KeyBufferLimit ||
      (tail & 1) != 0) {
    return;
  }
  // Interrupts are still off, as the interrupt left them (the BIOS's IRET gave
  // back the flags the call pushed): nothing else reaches the buffer meanwhile.
  const uint16_t slot = static_cast<uint16_t>(BiosDataArea::PointerBase + tail);
  if (PeekWord(BiosDataArea::Segment, BiosDataArea::KeyBufferTail) == NextKeySlot(tail) &&
      PeekByte(BiosDataArea::Segment, slot) == CtrlCCharacter) {
    PokeWord(BiosDataArea::Segment, BiosDataArea::KeyBufferTail, tail);
    g_breakCount = static_cast<uint16_t>(g_breakCount + 1);
  }
}

// Interrupt 1Bh, raised by the BIOS for Ctrl-Break: counted, so DOS never sees it.
void BreakGuard(Regs& regs) {
  if (g_guardsInstalled == 0) {
    g_breakCount = static_cast<uint16_t>(g_breakCount + 1);
    return;
  }
  ChainInterrupt(g_oldBreakVector, regs);
}

// Interrupt 24h: DOS asks what to do about a failing device. Nobody is asked; the
// error is ignored and left for the Driver's next test of the run-time error.
void CriticalErrorHandler(Regs& regs) {
  g_runError = RunError::CriticalError;
  regs.ax = static_cast<uint16_t>(regs.ax & 0xFF00);  // AL = 0: ignore
}

}  // namespace

KeyCode ReadKey() {
  Regs regs;
  regs.ax = MakeWord(KeyboardBios::Status, 0);
  BiosKeyboard(regs);
  if (regs.zf) return 0;
  regs.ax = MakeWord(KeyboardBios::Read, 0);
  BiosKeyboard(regs);
  const uint8_t ascii = LowByte(regs.ax);
  if (ascii != 0) return ascii;
  return static_cast<KeyCode>(-HighByte(regs.ax));
}

void InstallBreakGuards() {
  if (g_guardsInstalled != 0xFFFF) return;
  g_oldKeyboardVector = ReadVector(KeyboardAt);
  g_oldBreakVector = ReadVector(CtrlBreakAt);
  DisableInterrupts();
  WriteVector(CtrlBreakAt, HandlerAddress(BreakGuard));
  WriteVector(KeyboardAt, HandlerAddress(KeyboardGuard));
  g_guardsInstalled = 0;
  g_breakCount = 0;
  EnableInterrupts();
}

void RemoveBreakGuards() {
  if (g_guardsInstalled != 0) return;
  g_guardsInstalled = 0xFFFF;
  DisableInterrupts();
  WriteVector(KeyboardAt, g_oldKeyboardVector);
  WriteVector(CtrlBreakAt, g_oldBreakVector);
  EnableInterrupts();
}

uint16_t TakeBreakCount() {
  // One exchange on a PC; here the handlers only run between the program's own
  // calls, so reading and clearing with interrupts off is the same.
  DisableInterrupts();
  const uint16_t count = g_breakCount;
  g_breakCount = 0;
  EnableInterrupts();
  return count;
}

void InstallCriticalErrorHandler() {
  if (g_criticalHandlerInstalled) return;
  g_oldCriticalVector = ReadVector(CriticalErrorAt);
  DisableInterrupts();
  WriteVector(CriticalErrorAt, HandlerAddress(CriticalErrorHandler));
  EnableInterrupts();
  g_criticalHandlerInstalled = true;
}

void RemoveCriticalErrorHandler() {
  if (!g_criticalHandlerInstalled) return;
  g_criticalHandlerInstalled = false;
  DisableInterrupts();
  WriteVector(CriticalErrorAt, g_oldCriticalVector);
  EnableInterrupts();
}

uint16_t DosVersion() {
  const uint16_t word = DosVersionWord();
  return static_cast<uint16_t>(LowByte(word) * 100 + HighByte(word));
}
