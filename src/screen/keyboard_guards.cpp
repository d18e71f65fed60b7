#include "screen/keyboard_guards.h"

#include "common/run_error.h"
#include "platform/services.h"

namespace {

namespace Vector {
constexpr uint16_t KeyboardAt = 0x0024;       // interrupt 9
constexpr uint16_t CtrlBreakAt = 0x006C;      // interrupt 1Bh
constexpr uint16_t CriticalErrorAt = 0x0090;  // interrupt 24h
}  // namespace Vector

constexpr uint16_t KeyboardFlagsAt = 0x0417;
constexpr uint8_t CtrlHeld = 0x04;
constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t KeyboardControlPort = 0x61;
constexpr uint16_t PicCommandPort = 0x20;
constexpr uint8_t EndOfInterrupt = 0x20;
constexpr uint8_t MakeCodeOfC = 0x2E;

// The guards' own state, which the handlers reach at any moment.
volatile uint16_t g_guardsInstalled = 0xFFFF;  // 0 while installed
volatile uint16_t g_breakCount = 0;
FarAddress g_oldKeyboardVector = 0;
FarAddress g_oldBreakVector = 0;

bool g_criticalHandlerInstalled = false;
FarAddress g_oldCriticalVector = 0;

FarAddress ReadVector(uint16_t at) {
  return (static_cast<uint32_t>(PeekWord(0, static_cast<uint16_t>(at + 2))) << 16) |
         PeekWord(0, at);
}

void WriteVector(uint16_t at, FarAddress address) {
  PokeWord(0, at, static_cast<uint16_t>(address & 0xFFFF));
  PokeWord(0, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(address >> 16));
}

// Interrupt 9. A press of C with Ctrl held is taken off the keyboard here, before
// the BIOS can turn it into a character 3 that DOS would act on.
void KeyboardGuard(Regs& regs) {
  if ((PeekByte(0, KeyboardFlagsAt) & CtrlHeld) != 0 && InPort(KeyboardDataPort) == MakeCodeOfC &&
      g_guardsInstalled == 0) {
    const uint8_t control = InPort(KeyboardControlPort);
    OutPort(KeyboardControlPort, static_cast<uint8_t>(control | 0x80));
    OutPort(KeyboardControlPort, control);
    DisableInterrupts();
    OutPort(PicCommandPort, EndOfInterrupt);
    EnableInterrupts();
    g_breakCount = static_cast<uint16_t>(g_breakCount + 1);
    return;
  }
  ChainInterrupt(g_oldKeyboardVector, regs);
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
  regs.ax = 0x0100;
  BiosKeyboard(regs);
  if (regs.zf) return 0;
  regs.ax = 0x0000;
  BiosKeyboard(regs);
  const uint8_t ascii = LowByte(regs.ax);
  if (ascii != 0) return ascii;
  return static_cast<KeyCode>(-HighByte(regs.ax));
}

void InstallBreakGuards() {
  if (g_guardsInstalled != 0xFFFF) return;
  g_oldKeyboardVector = ReadVector(Vector::KeyboardAt);
  g_oldBreakVector = ReadVector(Vector::CtrlBreakAt);
  DisableInterrupts();
  WriteVector(Vector::CtrlBreakAt, HandlerAddress(BreakGuard));
  WriteVector(Vector::KeyboardAt, HandlerAddress(KeyboardGuard));
  g_guardsInstalled = 0;
  g_breakCount = 0;
  EnableInterrupts();
}

void RemoveBreakGuards() {
  if (g_guardsInstalled != 0) return;
  g_guardsInstalled = 0xFFFF;
  DisableInterrupts();
  WriteVector(Vector::KeyboardAt, g_oldKeyboardVector);
  WriteVector(Vector::CtrlBreakAt, g_oldBreakVector);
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
  g_oldCriticalVector = ReadVector(Vector::CriticalErrorAt);
  DisableInterrupts();
  WriteVector(Vector::CriticalErrorAt, HandlerAddress(CriticalErrorHandler));
  EnableInterrupts();
  g_criticalHandlerInstalled = true;
}

void RemoveCriticalErrorHandler() {
  if (!g_criticalHandlerInstalled) return;
  g_criticalHandlerInstalled = false;
  DisableInterrupts();
  WriteVector(Vector::CriticalErrorAt, g_oldCriticalVector);
  EnableInterrupts();
}

uint16_t DosVersion() {
  const uint16_t word = DosVersionWord();
  return static_cast<uint16_t>(LowByte(word) * 100 + HighByte(word));
}
