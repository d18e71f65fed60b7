// The PC that the host and the test machine share: the vector table and BIOS
// data area, the text video memory, the keyboard buffer, the display adapter's
// personality with its video BIOS and ports, the memory blocks that DOS grants,
// and the DOS file services over a drive.
//
// The services of services.h that both machines answer alike are defined here,
// under their own names, in the files of this folder. The host adds a terminal
// and the Linux file system; the test machine adds scripted keys, a chosen
// adapter, counters and injected faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc_facts.h"
#include "platform/services.h"

namespace pc {

// Where video memory lies in the PC's address space: B000:0000 to B000:FFFF,
// the colour segment B800h included. Writes elsewhere are dropped.
constexpr uint32_t VideoBase = static_cast<uint32_t>(VideoSegment::Monochrome) * 16;
constexpr uint32_t VideoBytes = 0x10000;

// How one display adapter and monitor answer the BIOS and the ports.
struct Adapter {
  uint16_t equipment = Equipment::Colour80x25;  // INT 11h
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
  uint8_t low[BiosDataArea::End] = {};
  Adapter adapter;
  uint8_t modeRows = 25;
  uint8_t shownRows = 255;  // how many rows the display can show at most
  bool interruptsEnabled = true;
  uint8_t port60 = 0;
  uint8_t port61 = 0x1C;
  Keystroke pending;         // the key press that interrupt 9 is handling
  uint32_t statusReads = 0;  // for the retrace and Hercules port patterns

  // Video memory changed since the machine last looked, and the cursor as it was
  // just before the first change.
  bool videoTouched = false;
  uint8_t cursorRowBeforeTouch = 0, cursorColumnBeforeTouch = 0;

  // Called when the keyboard BIOS finds no key; the machine may deliver one.
  void (*keyboardIdle)() = nullptr;
};

extern Pc g_pc;

// The video memory, B000:0000 to B000:FFFF, kept apart from the rest of the PC:
// 64 KB of zeros that a process finds cleared already, so that a reset need not
// write (and so fault in) pages that were never written.
extern uint8_t g_video[VideoBytes];

// What a machine may watch of the PC as the program drives it. The host watches
// nothing; the test machine counts what the program asked of the hardware.
class Watcher {
 public:
  virtual void VideoBiosCalled() {}
  virtual void EquipmentAsked() {}
  virtual void KeyboardBiosCalled() {}
  virtual void PortRead(uint16_t /*port*/, uint8_t /*value*/) {}
  virtual void PortWritten(uint16_t /*port*/, uint8_t /*value*/) {}
  virtual void CellAccessed() {}  // a video cell read or written
  virtual void FontLoaded(uint8_t /*request*/) {}
  virtual void FileRead(uint32_t /*position*/, uint16_t /*count*/, uint16_t /*got*/) {}

 protected:
  ~Watcher() = default;
};
void Watch(Watcher* watcher);  // nullptr: nothing is watched
// Whether a watcher is set. Every video byte the program reads or writes would
// be a call to the watcher: with nothing watched, not even that. A watched
// machine also runs the bulk services as their byte loops, over the per-byte
// services, so that it sees each byte they move.
extern bool g_watched;

// The file system DOS reaches: paths are NUL-ended DOS paths, results DOS codes.
class Drive {
 public:
  virtual uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]) = 0;
  // The search writes its 43-byte record at `record`.
  virtual uint16_t FindFirst(const char* pattern, uint16_t attributeMask, uint8_t* record) = 0;
  virtual uint16_t FindNext(uint8_t* record) = 0;
  virtual uint16_t Open(const char* path, uint16_t& handle) = 0;
  virtual uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) = 0;
  virtual void Close(uint16_t handle) = 0;

 protected:
  ~Drive() = default;
};
void Mount(Drive* drive);

// Where the memory of the blocks that DOS grants comes from: each machine
// installs its own at the reset, so that how the process gets memory is the
// machine's (the host maps pages; see host/text/page_memory.h).
class BlockMemory {
 public:
  // Memory for a block of `bytes`, zeroed as fresh memory is; nullptr when
  // there is none.
  virtual uint8_t* Take(uint32_t bytes) = 0;
  // The memory Take gave for a block of `size` bytes, freed.
  virtual void Give(uint8_t* bytes, uint32_t size) = 0;

 protected:
  ~BlockMemory() = default;
};

// Sets the PC up afresh with the adapter and the memory: 80x25 text mode,
// cursor at the top left, empty key buffer, BIOS vectors in place, all blocks
// freed, nothing watched. The video memory is all 0000h, which the host takes
// as "the console shows through".
void Reset(const Adapter& adapter, BlockMemory& memory);

uint8_t CursorRow();
uint8_t CursorColumn();
uint16_t ShownSegment();  // where the adapter shows its text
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
// The key buffer lives where the BIOS keeps it, in the BIOS data area.
void EmptyKeyBuffer();
uint16_t WaitingKey();        // the keystroke at the head; KeyWaiting must hold
void TakeKey(uint16_t& key);  // the same, taken out of the buffer

// Memory: how many 16-byte units DOS can still grant; without a set amount (the
// host) each request of up to 65,534 units is granted.
constexpr uint32_t Unlimited = 0xFFFFFFFFu;
extern uint32_t g_freeUnits;
extern bool g_memoryChainDamaged;
uint32_t BlockSize(uint16_t block);
uint32_t BlocksInUse();
// The bytes of a block from `position` on, and how many there are up to its end.
uint8_t* BlockBytes(uint16_t block, uint32_t position, uint32_t& available);
// Internal to this folder: the pieces of the PC that its files share.
void ResetMemory(BlockMemory& memory);  // every block freed, blocks from now on from `memory`
// Video memory is about to change. Called for every changed byte, so the work
// of the first change since the machine last looked is out of line.
extern bool g_videoWritten;  // since the last reset
void NoteFirstVideoChange();
inline void NoteVideoChange() {
  g_videoWritten = true;
  if (!g_pc.videoTouched) NoteFirstVideoChange();
}
void UpdateRowsByte();  // the BIOS rows byte after a change of rows
void BiosKeyboardInterrupt(Regs& regs);
Watcher* CurrentWatcher();

}  // namespace pc
