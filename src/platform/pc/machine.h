// The PC as a whole: its state (the vector table and BIOS data area, the
// adapter, the keyboard's ports, the video memory), what a machine may watch of
// it as the program drives it, its interrupts and its reset.
#pragma once

#include <cstdint>

#include "platform/pc/adapters.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/memory.h"
#include "platform/pc_facts.h"
#include "platform/services.h"

namespace pc {

// Where video memory lies in the PC's address space: B000:0000 to B000:FFFF,
// the colour segment B800h included. Writes elsewhere are dropped.
constexpr uint32_t VideoBase = static_cast<uint32_t>(VideoSegment::Monochrome) * 16;
constexpr uint32_t VideoBytes = 0x10000;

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

Watcher* CurrentWatcher();

// Sets the PC up afresh with the adapter and the memory: 80x25 text mode,
// cursor at the top left, empty key buffer, BIOS vectors in place, all blocks
// freed, nothing watched. The video memory is all 0000h, which the host takes
// as "the console shows through".
void Reset(const Adapter& adapter, BlockMemory& memory);

// Raises an interrupt through the vector table.
void RaiseInterrupt(uint8_t number, Regs& regs);
// DOS meets a device-level failure: it calls whatever handler vector 24h names.
void CriticalError();

}  // namespace pc
