// The keyboard, the break guards and the critical-error handler.
#include "common/run_error.h"
#include "platform/services.h"
#include "screen/keyboard_guards.h"
#include "test_support.h"

namespace {

using testpc::g_test;

FarAddress Vector(uint16_t at) {
  return (static_cast<uint32_t>(PeekWord(0, static_cast<uint16_t>(at + 2))) << 16) |
         PeekWord(0, at);
}

class GuardTest : public PcTest {};

TEST_F(GuardTest, InstallingTwiceAndRemovingOnceRestoresTheVectors) {
  const FarAddress keyboard = Vector(0x24), breakVector = Vector(0x6C);
  InstallBreakGuards();
  const FarAddress guard = Vector(0x24);
  EXPECT_NE(guard, keyboard);
  EXPECT_NE(Vector(0x6C), breakVector);
  InstallBreakGuards();
  EXPECT_EQ(Vector(0x24), guard);
  RemoveBreakGuards();
  EXPECT_EQ(Vector(0x24), keyboard);
  EXPECT_EQ(Vector(0x6C), breakVector);
}

TEST_F(GuardTest, RemovingBeforeInstallingChangesNothing) {
  const FarAddress keyboard = Vector(0x24), breakVector = Vector(0x6C), critical = Vector(0x90);
  RemoveCriticalErrorHandler();
  RemoveBreakGuards();
  EXPECT_EQ(Vector(0x24), keyboard);
  EXPECT_EQ(Vector(0x6C), breakVector);
  EXPECT_EQ(Vector(0x90), critical);
}

TEST_F(GuardTest, CtrlCIsSwallowedAndCountedWhileOtherKeysPass) {
  InstallBreakGuards();
  const uint32_t eoiBefore = testpc::g_test.eoiWrites;
  pc::PressKey(testpc::CtrlKey('c').key);
  EXPECT_FALSE(pc::KeyWaiting());
  EXPECT_EQ(testpc::g_test.eoiWrites, eoiBefore + 2);  // the guard's, then the release's
  EXPECT_EQ(pc::g_pc.port61 & 0x80, 0);                // acknowledged and put back
  pc::PressKey(testpc::CtrlKey('C').key);              // Shift as well: still Ctrl-C
  pc::PressKey(testpc::Key('c').key);
  pc::PressKey(testpc::Key('C').key);
  pc::PressKey(testpc::CtrlKey('d').key);
  pc::PressKey({0, 0x75, 0x4F, true});  // Ctrl-End: Ctrl held, the End key's make code
  EXPECT_EQ(ReadKey(), 'c');
  EXPECT_EQ(ReadKey(), 'C');
  EXPECT_EQ(ReadKey(), 4);
  EXPECT_EQ(ReadKey(), -0x75);
  EXPECT_EQ(ReadKey(), 13);  // the script is empty: the machine answers Enter
  EXPECT_EQ(TakeBreakCount(), 2);
  EXPECT_EQ(TakeBreakCount(), 0);
}

// Alt with 3 on the keypad: the BIOS puts ASCII 3 in the key buffer with no C
// make code in port 60h (the model takes the Alt key's). The guard takes it out
// again once the BIOS's handler returns, so DOS's check for Ctrl-C never finds
// it, and counts it as Ctrl-C; what was typed before stays, in its place in the
// buffer the BIOS keeps at 041Ah to 043Dh, also across the ring's end.
TEST_F(GuardTest, ACharacter3ThatComesAnotherWayIsTakenOutAndCounted) {
  const pc::Keystroke altKeypad3{3, 0, 0x38, false};
  InstallBreakGuards();
  for (int i = 0; i < 14; ++i) {  // the tail goes round the ring's end on the way
    pc::PressKey(testpc::Key('a').key);
    EXPECT_EQ(ReadKey(), 'a');
  }
  pc::PressKey(testpc::Key('x').key);
  pc::PressKey(altKeypad3);
  pc::PressKey(testpc::Key('y').key);
  // x in the next-to-last slot, the 3 in the last one, taken out, then y there.
  EXPECT_EQ(PeekWord(0, 0x041A), 0x003A);
  EXPECT_EQ(PeekWord(0, 0x041C), 0x001E);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKey(), 'y');
  EXPECT_FALSE(pc::KeyWaiting());
  EXPECT_EQ(TakeBreakCount(), 1);
  RemoveBreakGuards();
  pc::PressKey(altKeypad3);
  EXPECT_EQ(ReadKey(), 3);
}

TEST_F(GuardTest, CtrlBreakIsCountedOnlyWhileInstalled) {
  Regs regs;
  pc::RaiseInterrupt(0x1B, regs);
  InstallBreakGuards();
  pc::RaiseInterrupt(0x1B, regs);
  pc::RaiseInterrupt(0x1B, regs);
  EXPECT_EQ(TakeBreakCount(), 2);
  RemoveBreakGuards();
  pc::PressKey(testpc::CtrlKey('c').key);  // without the guard the BIOS stores a 3
  EXPECT_EQ(ReadKey(), 3);
}

TEST_F(GuardTest, CriticalErrorIsAnsweredIgnoreAndLeavesNumber71) {
  Regs regs;
  regs.ax = 0x0002;
  pc::RaiseInterrupt(0x24, regs);
  EXPECT_EQ(LowByte(regs.ax), 3);  // DOS's own handler, with nobody to ask, fails
  EXPECT_EQ(g_runError, 0);
  InstallCriticalErrorHandler();
  InstallCriticalErrorHandler();
  regs.ax = 0x0002;
  pc::RaiseInterrupt(0x24, regs);
  EXPECT_EQ(LowByte(regs.ax), 0);
  EXPECT_EQ(g_runError, 71);
}

TEST_F(GuardTest, ReadKeyGivesTheKeyCodes) {
  struct {
    testpc::ScriptedKey key;
    KeyCode code;
  } cases[] = {
      {testpc::Key(13), 13},
      {testpc::Key(27), 27},
      {testpc::Key('a'), 97},
      {testpc::Extended(0x47), -71},
      {testpc::Extended(0x48), -72},
      {testpc::Extended(0x49), -73},
      {testpc::Extended(0x4B), -75},
      {testpc::Extended(0x4D), -77},
      {testpc::Extended(0x4F), -79},
      {testpc::Extended(0x50), -80},
      {testpc::Extended(0x51), -81},
      {testpc::RawPair(0xE0, 0x48), 224},  // an E0h ASCII byte is not an extended key
      {testpc::RawPair(0, 0), 0},          // both bytes 0 read as no key
  };
  for (const auto& c : cases) {
    if (c.key.raw) {
      pc::BufferKey(c.key.key.ascii, c.key.key.scan);
    } else {
      pc::PressKey(c.key.key);
    }
    EXPECT_EQ(ReadKey(), c.code);
  }
  pc::g_pc.keyboardIdle = nullptr;  // nothing scripted, nothing typed
  EXPECT_EQ(ReadKey(), 0);
}

TEST_F(GuardTest, DosVersionIsMajorTimes100PlusMinor) {
  const struct {
    uint16_t word, version;
  } cases[] = {{0x0A03, 310}, {0x1E03, 330}, {0x0005, 500}, {0x0003, 300}};
  for (const auto& c : cases) {
    g_test.dosVersion = c.word;
    EXPECT_EQ(DosVersion(), c.version);
  }
}

}  // namespace
