// Bytes from a terminal in raw mode, decoded into the keystrokes a PC keyboard
// would give: the BIOS (ASCII, scan code) pair, the make code that port 60h
// holds, and whether Ctrl is held. ESC followed at once by a byte that starts
// no sequence, or by a whole sequence, is that key with Alt, as terminals send
// it (but under a multiplexer that glues an Esc to the next key, see below). A key with Shift, Ctrl or Alt held is what the standard BIOS read gives
// for it, which for most of the cursor block is no keystroke at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc/pc.h"
#include "platform/pc_facts.h"

namespace keys {

// The raw keystrokes of the Esc and Enter keys, as the BIOS gives them.
constexpr pc::Keystroke EscKey = {27, Scan::Escape, Scan::Escape, false};
constexpr pc::Keystroke EnterKey = {13, Scan::Enter, Scan::Enter, false};

class KeyDecoder {
 public:
  // With `escapeGlued` (under tmux or GNU screen, which hold an Esc and send
  // it together with the next key), ESC followed by a printable byte other
  // than '[' and 'O' is the Esc key, then that byte's key: Alt with a letter is
  // then Esc and the letter.
  explicit KeyDecoder(bool escapeGlued = false) : escapeGlued_(escapeGlued) {}
  void SetEscapeGlued(bool glued) { escapeGlued_ = glued; }
  // Decodes the bytes; complete keystrokes are appended to `out`. Bytes of an
  // unfinished escape sequence or UTF-8 character are held for the next call.
  void Feed(const uint8_t* bytes, size_t count, std::vector<pc::Keystroke>& out);
  // No byte came within the pause: a lone ESC is the Esc key (two are two),
  // anything else held is dropped.
  void Expire(std::vector<pc::Keystroke>& out);
  // Whether bytes are held, so the caller should wait only the short pause.
  bool Pending() const { return state_ != State::Ground; }

 private:
  enum class State {
    Ground,  // between keys
    Utf8,    // inside a UTF-8 character
    Esc,     // after an ESC
    EscEsc,  // after two: Esc pressed twice, or Alt with a sequence to come
    Csi,     // inside ESC [ ...
    Ss3,     // inside ESC O ...
    Ignore,  // inside a sequence too long for any key, up to its final byte
  };
  // Each takes one byte in its state; false when the byte ended the state
  // without being used and is to be read again in the state now set.
  bool Ground(uint8_t byte, std::vector<pc::Keystroke>& out);
  bool InUtf8(uint8_t byte, std::vector<pc::Keystroke>& out);
  bool AfterEsc(uint8_t byte, std::vector<pc::Keystroke>& out);
  bool AfterEscEsc(uint8_t byte, std::vector<pc::Keystroke>& out);
  bool InSequence(uint8_t byte, std::vector<pc::Keystroke>& out);
  bool Ignoring(uint8_t byte);
  void Become(State state, bool alt = false);
  void SequenceKey(char final, std::vector<pc::Keystroke>& out) const;

  static constexpr size_t Longest = 14;  // parameter bytes of any key's sequence, and more
  bool escapeGlued_;
  State state_ = State::Ground;
  bool alt_ = false;  // the character or sequence held came after an ESC of its own: with Alt
  uint8_t held_[Longest] = {};  // the UTF-8 character's bytes, or the sequence's parameters
  size_t heldLength_ = 0;
  size_t utf8Length_ = 0;  // the character's length, by its lead byte
};

// The keystroke of one ordinary byte: a character, or a control byte as Ctrl
// with a letter. False for bytes no key gives.
bool KeystrokeForByte(uint8_t byte, pc::Keystroke& key);

}  // namespace keys
