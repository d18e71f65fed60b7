// The PC's keyboard: the key press path through interrupt 9 and the key buffer
// of the BIOS data area, which the keyboard BIOS (INT 16h) reads.
#pragma once

#include <cstdint>

namespace pc {

struct Keystroke {
  uint8_t ascii = 0;
  uint8_t scan = 0;      // the BIOS scan code stored in the key buffer
  uint8_t makeCode = 0;  // what port 60h holds for the key press
  bool ctrl = false;
};

// The key press path of a PC: port 60h and the Ctrl flag are set, interrupt 9 is
// raised through whatever its vector names, and the flags are put back.
void PressKey(const Keystroke& key);
// Puts a (ascii, scan) pair straight into the BIOS key buffer.
bool BufferKey(uint8_t ascii, uint8_t scan);
bool KeyWaiting();
bool KeyBufferFull();
// The key buffer lives where the BIOS keeps it, in the BIOS data area.
void EmptyKeyBuffer();
uint16_t WaitingKey();        // the keystroke at the head; KeyWaiting must hold
void TakeKey(uint16_t& key);  // the same, taken out of the buffer

}  // namespace pc
