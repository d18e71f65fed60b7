#include "platform/host/terminal/key_decoder.h"

#include "platform/host/text/utf8_page.h"
#include "platform/pc_facts.h"

namespace keys {

namespace {

constexpr uint8_t Esc = 0x1B;  // the Esc key's byte, which starts every sequence
constexpr int LargestParameter = 1000;  // larger than any key's parameter

// The keys of CSI and SS3 sequences: a sequence names a key by its final byte
// and, for '~' and rxvt's '^', '$' and '@', by its first parameter.
constexpr int AnyParameter = -1;
struct SequenceKey {
  char final;
  int parameter;
  uint8_t scan;
};
constexpr SequenceKey SequenceKeys[] = {
    {'A', AnyParameter, Scan::Up},
    {'B', AnyParameter, Scan::Down},
    {'C', AnyParameter, Scan::Right},
    {'D', AnyParameter, Scan::Left},
    {'H', AnyParameter, Scan::Home},
    {'F', AnyParameter, Scan::End},
    {'P', AnyParameter, Scan::F1},
    {'Q', AnyParameter, Scan::F2},
    {'R', AnyParameter, Scan::F3},
    {'S', AnyParameter, Scan::F4},
    {'~', 1, Scan::Home},  // 1 and 4 from the Linux console and xterm, 7 and 8 from rxvt
    {'~', 7, Scan::Home},
    {'~', 4, Scan::End},
    {'~', 8, Scan::End},
    {'~', 2, Scan::Insert},
    {'~', 3, Scan::Delete},
    {'~', 5, Scan::PgUp},
    {'~', 6, Scan::PgDn},
    {'~', 11, Scan::F1},
    {'~', 12, Scan::F2},
    {'~', 13, Scan::F3},
    {'~', 14, Scan::F4},
    {'~', 15, Scan::F5},
    {'~', 17, Scan::F6},  // 16 is no key
    {'~', 18, Scan::F7},
    {'~', 19, Scan::F8},
    {'~', 20, Scan::F9},
    {'~', 21, Scan::F10},
    // F11 (23) and F12 (24) are left out: the standard BIOS read has none.
};

// What was held with a key.
struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

// xterm's modifier parameter: 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl. A
// further bit (8 for Meta, and the higher ones of some terminals) names a key
// that a PC does not have; it is taken as Alt, the PC's one other modifier.
Modifiers FromParameter(int parameter) {
  Modifiers held;
  if (parameter < 2) return held;
  const int bits = parameter - 1;
  held.shift = (bits & 1) != 0;
  held.ctrl = (bits & 4) != 0;
  held.alt = (bits & ~5) != 0;
  return held;
}

// The codes that the standard BIOS read (INT 16h AH=00h) gives for a key of the
// cursor block with Ctrl; 0 where only the extended read has one (Ctrl with Up,
// Down, Insert or Delete), which the standard read drops.
uint8_t CtrlCursorCode(uint8_t scan) {
  switch (scan) {
    case Scan::Left:
      return Scan::CtrlLeft;
    case Scan::Right:
      return Scan::CtrlRight;
    case Scan::End:
      return Scan::CtrlEnd;
    case Scan::PgDn:
      return Scan::CtrlPgDn;
    case Scan::Home:
      return Scan::CtrlHome;
    case Scan::PgUp:
      return Scan::CtrlPgUp;
    default:
      return 0;
  }
}

// The key with what was held, as the standard BIOS read gives it. The BIOS
// looks at Alt first, then Ctrl, then Shift, so Alt with Ctrl is Alt and Ctrl
// with Shift is Ctrl. The function keys have a code for each (Shift-F1 is 54h,
// Ctrl-F1 5Eh, Alt-F1 68h); of the cursor block only Ctrl with six of its keys
// has one, Shift gives the plain key, and everything else is a pair of the
// extended read only, which the standard read drops: no keystroke at all.
bool ModifiedKey(uint8_t scan, Modifiers held, pc::Keystroke& key) {
  key = {0, scan, scan, held.ctrl};
  if (scan >= Scan::F1 && scan <= Scan::F10) {
    const uint8_t nth = static_cast<uint8_t>(scan - Scan::F1);
    if (held.alt) {
      key.scan = static_cast<uint8_t>(Scan::AltF1 + nth);
    } else if (held.ctrl) {
      key.scan = static_cast<uint8_t>(Scan::CtrlF1 + nth);
    } else if (held.shift) {
      key.scan = static_cast<uint8_t>(Scan::ShiftF1 + nth);
    }
    return true;
  }
  if (held.alt) return false;
  if (held.ctrl) {
    key.scan = CtrlCursorCode(scan);
    return key.scan != 0;
  }
  return true;
}

// The key of a CSI or SS3 sequence, by its final byte and parameters, with
// Alt when it came after an ESC of its own. Beside xterm's modifier parameter
// (ESC [ 1 ; 5 D is Ctrl-Left, ESC O 5 D the same in SS3 form), rxvt's forms:
// a to d for the arrows, after CSI with Shift and after SS3 with Ctrl, and the
// final bytes '$' (Shift), '^' (Ctrl) and '@' (both) in place of '~'.
bool KeyForSequence(bool ss3, char final, int first, int second, bool alt, pc::Keystroke& key) {
  Modifiers held = FromParameter(ss3 ? first : second);
  if (final >= 'a' && final <= 'd') {
    (ss3 ? held.ctrl : held.shift) = true;
    final = static_cast<char>(final - 'a' + 'A');
  } else if (!ss3 && (final == '$' || final == '^' || final == '@')) {
    held.shift = final != '^';
    held.ctrl = final != '$';
    final = '~';
  }
  held.alt = held.alt || alt;
  if (ss3 && final == '~') return false;
  for (const SequenceKey& entry : SequenceKeys) {
    if (entry.final == final && (entry.parameter == AnyParameter || entry.parameter == first)) {
      return ModifiedKey(entry.scan, held, key);
    }
  }
  return false;
}

// The BIOS pair of a key pressed with Alt, which a terminal sends as ESC and
// the key's byte: ASCII 0 and the key's own scan code for a letter (Alt-X is
// 2D00h), codes of their own, 78h to 83h, for the top row's 1 to 9, 0, - and =.
// The standard BIOS read gives no pair for Alt with any other key.
bool AltKeystrokeForByte(uint8_t byte, pc::Keystroke& key) {
  if (byte < 32 || byte > 126) return false;
  const uint8_t make = Scan::OfPrintable[byte - 32];
  const bool letter = (make >= Scan::Q && make <= Scan::P) ||
                      (make >= Scan::A && make <= Scan::L) || (make >= Scan::Z && make <= Scan::M);
  if (letter) {
    key = {0, make, make, false};
    return true;
  }
  if (make >= Scan::One && make <= Scan::Equals) {
    key = {0, static_cast<uint8_t>(Scan::AltOne + (make - Scan::One)), make, false};
    return true;
  }
  return false;
}

// The byte of a typed character in the page of the file shown, as the read
// filter gives it for the same character in a file, or host::NoByte.
int TypedCharacter(const uint8_t* bytes, size_t length, uint32_t point) {
  return host::TypedByte(bytes, length, point);
}

size_t Utf8Length(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

bool KeystrokeForByte(uint8_t byte, pc::Keystroke& key) {
  switch (byte) {
    case EnterKey.ascii:
      key = EnterKey;
      return true;
    case 9:
      key = {9, Scan::Tab, Scan::Tab, false};
      return true;
    case 8:
    case 127:
      key = {8, Scan::Backspace, Scan::Backspace, false};
      return true;
    case Esc:
      key = EscKey;
      return true;
    case 0:
      key = {0, Scan::Two, Scan::Two, true};
      return true;  // Ctrl-2
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) {  // Ctrl with a letter: Ctrl-C is 3 on the C key
    const uint8_t make = Scan::OfPrintable['a' + byte - 1 - 32];
    key = {byte, make, make, true};
    return true;
  }
  if (byte >= 28 && byte <= 31) {  // Ctrl with \ ] ^ _
    const uint8_t make = Scan::OfPrintable[byte + 64 - 32];
    key = {byte, make, make, true};
    return true;
  }
  if (byte >= 32 && byte <= 126) {
    const uint8_t make = Scan::OfPrintable[byte - 32];
    key = {byte, make, make, false};
    return true;
  }
  return false;
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t count, std::vector<pc::Keystroke>& out) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t byte = bytes[i];
    // A byte that ends a state unused is read again in the state that follows,
    // which is never one that hands it back again.
    for (bool used = false; !used;) {
      switch (state_) {
        case State::Ground:
          used = Ground(byte, out);
          break;
        case State::Utf8:
          used = InUtf8(byte, out);
          break;
        case State::Esc:
          used = AfterEsc(byte, out);
          break;
        case State::EscEsc:
          used = AfterEscEsc(byte, out);
          break;
        case State::Csi:
        case State::Ss3:
          used = InSequence(byte, out);
          break;
        case State::Ignore:
          used = Ignoring(byte);
          break;
      }
    }
  }
}

void KeyDecoder::Expire(std::vector<pc::Keystroke>& out) {
  if (state_ == State::Esc || state_ == State::EscEsc) out.push_back(EscKey);
  if (state_ == State::EscEsc) out.push_back(EscKey);
  Become(State::Ground);
}

void KeyDecoder::Become(State state, bool alt) {
  state_ = state;
  alt_ = alt;
  heldLength_ = 0;
}

bool KeyDecoder::Ground(uint8_t byte, std::vector<pc::Keystroke>& out) {
  if (byte == Esc) {
    Become(State::Esc);
  } else if (Utf8Length(byte) != 0) {
    Become(State::Utf8);
    utf8Length_ = Utf8Length(byte);
    held_[heldLength_++] = byte;
  } else if (pc::Keystroke key; KeystrokeForByte(byte, key)) {
    out.push_back(key);
  }
  return true;
}

bool KeyDecoder::InUtf8(uint8_t byte, std::vector<pc::Keystroke>& out) {
  if ((byte & 0xC0) != 0x80) {  // malformed: what was held is dropped
    Become(State::Ground);
    return false;
  }
  held_[heldLength_++] = byte;
  if (heldLength_ < utf8Length_) return true;
  uint32_t point = held_[0] & (0xFF >> (heldLength_ + 1));
  for (size_t i = 1; i < heldLength_; ++i) point = (point << 6) | (held_[i] & 0x3F);
  // A typed character becomes the byte that a UTF-8 file's same character
  // reads as, so that what is typed into the find line is found: a ’ is a
  // ', a → the ■ it shows as. With Alt it is no key of the PC's: it is dropped.
  const int code = TypedCharacter(held_, heldLength_, point);
  const bool alt = alt_;
  Become(State::Ground);
  pc::Keystroke key;
  if (alt || code == host::NoByte) return true;
  if (code >= 128) {
    out.push_back({static_cast<uint8_t>(code), 0, 0, false});
  } else if (KeystrokeForByte(static_cast<uint8_t>(code), key)) {
    out.push_back(key);
  }
  return true;
}

bool KeyDecoder::AfterEsc(uint8_t byte, std::vector<pc::Keystroke>& out) {
  if (byte == '[' || byte == 'O') {
    Become(byte == '[' ? State::Csi : State::Ss3);
  } else if (byte == Esc) {
    Become(State::EscEsc);
  } else if (Utf8Length(byte) != 0) {
    // ESC and a character beyond ASCII: that character with Alt.
    Become(State::Utf8, true);
    utf8Length_ = Utf8Length(byte);
    held_[heldLength_++] = byte;
  } else if (escapeGlued_ && byte >= ' ' && byte <= '~') {
    // The multiplexer held the Esc until the next key came: both are keys.
    Become(State::Ground);
    out.push_back(EscKey);
    return false;
  } else {
    // ESC and a byte that starts no sequence: that key with Alt.
    Become(State::Ground);
    if (pc::Keystroke key; AltKeystrokeForByte(byte, key)) out.push_back(key);
  }
  return true;
}

bool KeyDecoder::AfterEscEsc(uint8_t byte, std::vector<pc::Keystroke>& out) {
  // ESC ESC and the start of a sequence: the sequence's key with Alt, as
  // terminals send Alt with a cursor key. Anything else: Esc pressed twice,
  // the first an Esc, the byte read after the second.
  if (byte == '[' || byte == 'O') {
    Become(byte == '[' ? State::Csi : State::Ss3, true);
    return true;
  }
  out.push_back(EscKey);
  Become(State::Esc);
  return false;
}

bool KeyDecoder::InSequence(uint8_t byte, std::vector<pc::Keystroke>& out) {
  const bool ss3 = state_ == State::Ss3;
  // rxvt ends its Shift forms with '$', which is no final byte by the rules.
  if ((byte >= 0x40 && byte <= 0x7E) || (!ss3 && byte == '$')) {
    SequenceKey(static_cast<char>(byte), out);
    Become(State::Ground);
    return true;
  }
  // Parameters; SS3 takes only digits (a modifier, as in ESC O 5 A).
  if (ss3 ? (byte >= '0' && byte <= '9') : (byte >= 0x20 && byte <= 0x3F)) {
    if (heldLength_ < Longest) {
      held_[heldLength_++] = byte;
    } else {
      Become(State::Ignore);  // too long for any key: dropped up to its final byte
    }
    return true;
  }
  Become(State::Ground);  // malformed: dropped, and the byte read afresh
  return false;
}

bool KeyDecoder::Ignoring(uint8_t byte) {
  const bool final = (byte >= 0x40 && byte <= 0x7E) || byte == '$';
  if (byte >= 0x20 && byte <= 0x3F && !final) return true;
  Become(State::Ground);
  return final;  // the sequence's final byte ends it; any other is read afresh
}

void KeyDecoder::SequenceKey(char final, std::vector<pc::Keystroke>& out) const {
  // The first parameter names the key and the second says what was held with
  // it. Each is held at LargestParameter, so a long run of digits cannot
  // overflow, and a sequence with a parameter that large anywhere is no key at
  // all (not the key of the value it would wrap to).
  int parameters[2] = {0, 0};
  int index = 0, value = 0;
  bool tooLarge = false;
  for (size_t i = 0; i < heldLength_; ++i) {
    const char c = static_cast<char>(held_[i]);
    if (c >= '0' && c <= '9') {
      if (value < LargestParameter) value = value * 10 + (c - '0');
      tooLarge = tooLarge || value >= LargestParameter;
      continue;
    }
    if (index < 2) parameters[index] = value;
    ++index;
    value = 0;
  }
  if (index < 2) parameters[index] = value;
  pc::Keystroke key;
  if (!tooLarge &&
      KeyForSequence(state_ == State::Ss3, final, parameters[0], parameters[1], alt_, key)) {
    out.push_back(key);
  }
}

}  // namespace keys
