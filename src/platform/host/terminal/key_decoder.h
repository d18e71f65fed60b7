// Bytes from a terminal in raw mode, decoded into the keystrokes a PC keyboard
// would give: the BIOS (ASCII, scan code) pair, the make code that port 60h
// holds, and whether Ctrl is held. ESC followed at once by a byte that starts
// no sequence, or by a whole sequence, is that key with Alt, as terminals send
// it. A key with Shift, Ctrl or Alt held is what the standard BIOS read gives
// for it, which for most of the cursor block is no keystroke at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/pc.h"

namespace keys {

class KeyDecoder {
 public:
  // Decodes the bytes; complete keystrokes are appended to `out`. Bytes of an
  // unfinished escape sequence or UTF-8 character are held for the next call.
  void Feed(const uint8_t* bytes, size_t count, std::vector<pc::Keystroke>& out);
  // No byte came within the pause: a lone ESC is the Esc key, anything else held
  // is dropped.
  void Expire(std::vector<pc::Keystroke>& out);
  // Whether bytes are held, so the caller should wait only the short pause.
  bool Pending() const { return !held_.empty() || discarding_; }

 private:
  void Byte(uint8_t byte, std::vector<pc::Keystroke>& out);
  void Sequence(std::vector<pc::Keystroke>& out);
  void Clear();  // nothing held
  std::string held_;
  bool discarding_ = false;    // inside an over-long sequence, up to its final byte
  bool altCharacter_ = false;  // the UTF-8 character held came after an ESC, with Alt
  bool altSequence_ = false;   // the sequence held came after an ESC of its own, with Alt
};

// The keystroke of one ordinary byte: a character, or a control byte as Ctrl
// with a letter. False for bytes no key gives.
bool KeystrokeForByte(uint8_t byte, pc::Keystroke& key);

}  // namespace keys
