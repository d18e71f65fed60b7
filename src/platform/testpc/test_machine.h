// The test machine: the shared PC with an adapter that a test chooses, scripted
// keystrokes entering through interrupt 9, a chosen DOS version and command tail,
// standard output captured, and faults injected into the DOS services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace testpc {

// One scripted input: a key pressed on the keyboard, a raw pair put straight
// into the BIOS key buffer (for pairs no key produces), or the display coming
// to show another number of rows (a terminal resized), with no key.
struct ScriptedKey {
  pc::Keystroke key;
  bool raw = false;
  int shownRows = 0;  // not 0: the rows the display shows from now on
};

ScriptedKey Key(uint8_t ascii);      // an ordinary key: a letter, Enter, Esc, ...
ScriptedKey Extended(uint8_t scan);  // a key whose ASCII byte is 0
ScriptedKey CtrlKey(char letter);    // the letter with Ctrl held
ScriptedKey RawPair(uint8_t ascii, uint8_t scan);
ScriptedKey Resize(int shownRows);

enum class Op { Open, Read, FullName, FindFirst, FindNext };

struct Fault {
  Op op = Op::Open;
  int afterCalls = 0;     // how many calls of the kind succeed first
  uint16_t code = 0;      // DOS error code returned
  bool critical = false;  // the critical-error handler is called first
};

struct ReadCall {
  uint32_t position = 0;
  uint16_t count = 0;
  uint16_t got = 0;
};

struct State {
  uint16_t dosVersion = 0x0005;  // AL major 5, AH minor 0
  bool exactScreens = false;     // as SKIM_EXACT_DOS would ask
  std::string commandTail;
  std::vector<ScriptedKey> keys;
  size_t nextKey = 0;
  uint32_t keysAfterScript = 0;  // Enters given once the script ran out
  std::string stdoutBytes;
  // Write faults, for the next write to standard output only.
  uint16_t failWriteCode = 0;
  int shortWriteBy = -1;  // bytes short of the count asked, or -1
  std::vector<Fault> faults;
  int calls[5] = {};
  std::vector<ReadCall> reads;
  int opens = 0, closes = 0;
  bool terminated = false;
  uint8_t exitCode = 0xFF;
  // The transfer area in force at the last find call.
  uint8_t* transferAreaAtFind = nullptr;
  // Called after each scripted input is delivered, so a test can look between
  // them: what it sees is what the inputs before it did.
  void (*afterKey)() = nullptr;

  // What the program asked of the hardware.
  uint32_t videoBiosCalls = 0, equipmentCalls = 0, keyboardBiosCalls = 0;
  uint32_t portReads3BA = 0, portReads3DA = 0, eoiWrites = 0;
  uint32_t videoCellAccesses = 0, videoCellsWithoutRetrace = 0;
  // Cells stored after the two-phase wait: a retrace's end, then its start, with
  // interrupts disabled.
  uint32_t cellsWithTwoPhaseWait = 0;
  std::vector<uint8_t> fontLoads;  // AL of each font request
};

extern State g_test;

// Resets the PC with the adapter code's personality (1 to 11) and the test state.
// The drive is the host folder last set with SetDriveRoot ("/" at first).
void Start(int adapterCode = Adapters::VgaColour);
// The memory the test machine's blocks come from: the heap's, as a test sees
// it through the block services alone.
pc::BlockMemory& Memory();
// Makes the host folder drive C: (a fresh drive: nothing open, nothing cached).
void SetDriveRoot(const std::string& root);

}  // namespace testpc
