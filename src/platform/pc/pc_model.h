// The PC that both machines share: the vector table and BIOS data area, the text
// video memory, the keyboard buffer, the display adapter's personality with its
// video BIOS and ports, and the memory blocks that DOS grants.
//
// The host machine adds a terminal and the Linux file system to it; the test
// machine adds scripted keys, a chosen adapter and injected faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace pc {

// Facts of the hardware, named once.
namespace Vector {
constexpr uint8_t Keyboard = 0x09;
constexpr uint8_t CtrlBreak = 0x1B;
constexpr uint8_t CriticalError = 0x24;
}  // namespace Vector

namespace BiosDataArea {
constexpr uint16_t Segment = 0x0000;  // addressed from segment 0, as 0000:04xx
constexpr uint16_t KeyboardFlags = 0x0417;
constexpr uint8_t CtrlHeld = 0x04;            // bit 2 of the keyboard flags
constexpr uint16_t CursorPositions = 0x0450;  // eight pages of (column, row)
constexpr uint16_t ActivePage = 0x0462;
constexpr uint16_t CrtcPort = 0x0463;  // low byte B4h: monochrome controller
constexpr uint8_t MonochromeCrtc = 0xB4;
constexpr uint8_t ColourCrtc = 0xD4;
constexpr uint16_t Rows = 0x0484;  // rows on screen - 1
}  // namespace BiosDataArea

namespace Port {
constexpr uint16_t PicCommand = 0x20;
constexpr uint16_t KeyboardData = 0x60;
constexpr uint16_t KeyboardControl = 0x61;
constexpr uint16_t MonochromeStatus = 0x3BA;  // bit 7 changes on a Hercules card
constexpr uint16_t ColourStatus = 0x3DA;      // bit 0 set during retrace
}  // namespace Port

constexpr uint16_t MonochromeSegment = 0xB000;
constexpr uint16_t ColourSegment = 0xB800;
constexpr uint32_t VideoBase = 0xB0000;     // linear address of B000:0000
constexpr uint32_t VideoBytes = 0x10000;    // B000:0000 to B000:FFFF, B800 included
constexpr uint32_t LowMemoryBytes = 0x500;  // vector table and BIOS data area

// How one display adapter and monitor answer the BIOS and the ports.
struct Adapter {
  uint16_t equipment = 0x0020;  // INT 11h; bits 4-5 = 11 for monochrome
  uint8_t crtc = BiosDataArea::ColourCrtc;
  bool egaBios = false;       // answers INT 10h AH=12h BL=10h
  uint8_t egaMode = 0;        // BH: 0 colour, 1 monochrome
  uint8_t egaSwitches = 0;    // CL
  bool combination = false;   // answers INT 10h AX=1A00h
  uint8_t activeDisplay = 0;  // BL of the display combination
  bool hercules = false;      // bit 7 of port 3BAh changes
  uint8_t rows8x8 = 25;       // text rows with the 8x8 set loaded (no change: 25)
};

// The eleven adapter and display combinations of the adapter codes 1 to 11.
Adapter AdapterFor(int code);

struct Keystroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;      // the BIOS scan code stored in the key buffer
  uint8_t makeCode = 0;  // what port 60h holds for the key press
  bool ctrl = false;
};

struct Pc {
  uint8_t low[LowMemoryBytes] = {};
  uint8_t video[VideoBytes] = {};
  Adapter adapter;
  uint8_t modeRows = 25;
  uint8_t shownRows = 255;  // how many rows the display can show at most
  bool interruptsEnabled = true;
  uint8_t port60 = 0;
  uint8_t port61 = 0x1C;
  Keystroke pending;  // the key press that interrupt 9 is handling
  uint16_t keyBuffer[16] = {};
  uint8_t keyHead = 0, keyTail = 0;
  uint32_t statusReads = 0;  // for the retrace and Hercules port patterns

  // Video memory touched since the machine last looked, and the cursor as it was
  // just before the first touch.
  bool videoTouched = false;
  uint8_t cursorRowBeforeTouch = 0, cursorColumnBeforeTouch = 0;

  // Counters that tests read.
  uint32_t videoBiosCalls = 0, equipmentCalls = 0, keyboardBiosCalls = 0;
  uint32_t portReads3BA = 0, portReads3DA = 0, eoiWrites = 0;
  uint32_t videoCellsWithoutRetrace = 0, videoCellAccesses = 0;
  bool retraceSeenSinceCell = false;
  bool notRetraceSeen = false;  // a 3DAh read gave bit 0 = 0 since the last cell
  uint32_t cellsWithTwoPhaseWait = 0;
  std::vector<uint8_t> fontLoads;  // AL of each font request

  // Called when the keyboard BIOS finds no key; the machine may deliver one.
  void (*keyboardIdle)() = nullptr;
};

extern Pc g_pc;

// Sets the PC up afresh with the adapter: 80x25 text mode, cursor at the top
// left, empty key buffer, BIOS vectors in place, all blocks freed. The video
// memory is all 0000h, which the host takes as "the console shows through".
void Reset(const Adapter& adapter);

uint8_t CursorRow();
uint8_t CursorColumn();
uint16_t VideoSegment();  // where the adapter shows its text
// The display can show at most `rows` rows; the BIOS rows byte follows.
void SetShownRows(int rows);
// The cell (character, attribute) at a row and column of the shown screen.
uint16_t Cell(int row, int column);
// The cells of the mode's rows, row after row, 80 a row.
void ScreenCells(std::vector<uint16_t>& cells);

// The key press path of a PC: port 60h and the Ctrl flag are set, interrupt 9 is
// raised through whatever its vector names, and the flags are put back.
void PressKey(const Keystroke& key);
// Raises an interrupt through the vector table.
void RaiseInterrupt(uint8_t number, Regs& regs);
// DOS meets a device-level failure: it calls whatever handler vector 24h names.
void CriticalError();
// Puts a (ascii, scan) pair straight into the BIOS key buffer.
bool BufferKey(uint8_t ascii, uint8_t scan);
bool KeyWaiting();
bool KeyBufferFull();

// Memory: `freeUnits` is how many 16-byte units DOS can still grant; without a
// set amount (the host) each request of up to 65,534 units is granted.
extern uint32_t g_freeUnits;
extern bool g_memoryChainDamaged;
uint32_t BlockSize(uint16_t block);
uint32_t BlocksInUse();

// Shared implementations behind the services of the same names.
void Video(Regs& regs);
uint16_t Equipment();
void Keyboard(Regs& regs);
uint8_t Peek(uint16_t segment, uint16_t offset);
void Poke(uint16_t segment, uint16_t offset, uint8_t value);
uint8_t In(uint16_t port);
void Out(uint16_t port, uint8_t value);
FarAddress AddressOf(InterruptHandler handler);
void Chain(FarAddress address, Regs& regs);
uint16_t Allocate(uint16_t units, uint16_t& blockOrLargest);
uint16_t Free(uint16_t block);
uint8_t PeekBlock(uint16_t block, uint32_t position);
void PokeBlock(uint16_t block, uint32_t position, uint8_t value);
uint8_t* BlockBytes(uint16_t block, uint32_t position, uint32_t& available);
bool FindEither(uint16_t block, uint32_t& position, uint8_t a, uint8_t b, bool forwards);

}  // namespace pc
