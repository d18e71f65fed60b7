/*
 * Turns the bytes a terminal sends into PC keystrokes, each with its character and scan code. Feed
 * passes bytes one by one to Byte, which emits plain keys at once and gathers escape sequences and
 * UTF-8 characters in held_ until they are complete. That state lasts between calls, so input
 * split over two reads still decodes. A lone ESC could be the start of a sequence, so the caller
 * must call Expire after a pause to get it out as a key.
 */
#include "platform/host/key_decoder.h"

#include <cstring>

#include "platform/host/cp437.h"

namespace keys {

namespace {

// Scan codes of the keys that have no ASCII byte; each is also its make code.
namespace Scan {
constexpr uint8_t Escape = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C, Space = 0x39;
constexpr uint8_t F1 = 0x3B, Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Right = 0x4D,
                  End = 0x4F, Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53;
}  // namespace Scan

constexpr uint8_t Esc = 0x1B;
// Counts the bytes held, ESC and the bracket included.
constexpr size_t LongestSequence = 16;

// Make codes of the US keyboard for the printable characters 32 to 126.
constexpr uint8_t PrintableMakeCodes[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29};

// A key without a character: the character byte is 0 and the scan code tells the program which key
// it was.
pc::Keystroke Extended(uint8_t scan) {
  return {0, scan, scan, false};
}

// The key of a CSI or SS3 sequence, by its final byte and first parameter.
bool KeyForSequence(char final, int parameter, pc::Keystroke& key) {
  switch (final) {
    case 'A':
      key = Extended(Scan::Up);
      return true;
    case 'B':
      key = Extended(Scan::Down);
      return true;
    case 'C':
      key = Extended(Scan::Right);
      return true;
    case 'D':
      key = Extended(Scan::Left);
      return true;
    case 'H':
      key = Extended(Scan::Home);
      return true;
    case 'F':
      key = Extended(Scan::End);
      return true;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // The four finals follow one another as F1 to F4 do: 'Q' gives 0x3B + 1 = 0x3C, which is F2.
      key = Extended(static_cast<uint8_t>(Scan::F1 + (final - 'P')));
      return true;
    case '~':
      switch (parameter) {
        case 1:
        case 7:
          key = Extended(Scan::Home);
          return true;
        case 2:
          key = Extended(Scan::Insert);
          return true;
        case 3:
          key = Extended(Scan::Delete);
          return true;
        case 4:
        case 8:
          key = Extended(Scan::End);
          return true;
        case 5:
          key = Extended(Scan::PgUp);
          return true;
        case 6:
          key = Extended(Scan::PgDn);
          return true;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          key = Extended(static_cast<uint8_t>(Scan::F1 + parameter - 11));
          return true;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          // The numbering skips 16, so F6 starts again at 17: 17 gives 0x3B + 5 = 0x40, and 21
          // gives 0x44, F10.
          key = Extended(static_cast<uint8_t>(Scan::F1 + 5 + parameter - 17));
          return true;
        default:
          return false;  // F11, F12 and the rest: the standard BIOS read has none
      }
    default:
      return false;
  }
}

// The length of the UTF-8 character that starts with this byte, or 0 when it starts none, as with
// ASCII and continuation bytes. 0xE2 gives 3.
size_t Utf8Length(uint8_t lead) {
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

}  // namespace

// The single keys come first because 8, 9 and 13 also lie in the Ctrl-letter range and would
// otherwise become Ctrl-H, Ctrl-I and Ctrl-M. Bytes from 128 up return false and leave `key`
// untouched.
bool KeystrokeForByte(uint8_t byte, pc::Keystroke& key) {
  switch (byte) {
    case 13:
      key = {13, Scan::Enter, Scan::Enter, false};
      return true;
    case 9:
      key = {9, Scan::Tab, Scan::Tab, false};
      return true;
    case 8:
    case 127:
      key = {8, Scan::Backspace, Scan::Backspace, false};
      return true;
    case Esc:
      key = {27, Scan::Escape, Scan::Escape, false};
      return true;
    case 0:
      key = {0, 0x03, 0x03, true};
      return true;  // Ctrl-2
    default:
      break;
  }
  if (byte >= 1 && byte <= 26) {  // Ctrl with a letter: Ctrl-C is 3 on the C key
    // Goes by the lower-case letter's place in the table, which starts at character 32: byte 3
    // gives 97 + 3 - 1 - 32 = 67, where 0x2E, the C key, stands.
    const uint8_t make = PrintableMakeCodes['a' + byte - 1 - 32];
    key = {byte, make, make, true};
    return true;
  }
  if (byte >= 28 && byte <= 31) {  // Ctrl with \ ] ^ _
    // Byte 28 plus 64 is 92, the backslash; its entry, 60, is 0x2B.
    const uint8_t make = PrintableMakeCodes[byte + 64 - 32];
    key = {byte, make, make, true};
    return true;
  }
  if (byte >= 32 && byte <= 126) {
    const uint8_t make = PrintableMakeCodes[byte - 32];
    key = {byte, make, make, false};
    return true;
  }
  return false;
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t count, std::vector<pc::Keystroke>& out) {
  for (size_t i = 0; i < count; ++i) Byte(bytes[i], out);
}

// Called when no further byte came in time. Only a lone ESC becomes a key; an unfinished sequence
// or UTF-8 character is dropped, so that it cannot swallow the next key typed.
void KeyDecoder::Expire(std::vector<pc::Keystroke>& out) {
  if (held_ == std::string(1, static_cast<char>(Esc))) {
    out.push_back({27, Scan::Escape, Scan::Escape, false});
  }
  held_.clear();
  discarding_ = false;
}

void KeyDecoder::Byte(uint8_t byte, std::vector<pc::Keystroke>& out) {
  // Skips the rest of an overlong sequence. A byte that can belong to no sequence ends the
  // skipping and is read below as fresh input.
  if (discarding_) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    discarding_ = false;
    if (byte >= 0x40 && byte <= 0x7E) return;  // the sequence's final byte
  }
  if (held_.empty()) {
    if (byte == Esc || Utf8Length(byte) != 0) {
      held_.push_back(static_cast<char>(byte));
      return;
    }
    pc::Keystroke key;
    if (KeystrokeForByte(byte, key)) out.push_back(key);
    return;
  }
  const uint8_t lead = static_cast<uint8_t>(held_[0]);
  if (lead != Esc) {              // inside a UTF-8 character
    if ((byte & 0xC0) != 0x80) {  // malformed: drop what was held, start afresh
      held_.clear();
      // The byte may itself start something, so it is read again; held_ is empty now, so this goes
      // only one level deep.
      Byte(byte, out);
      return;
    }
    held_.push_back(static_cast<char>(byte));
    if (held_.size() == Utf8Length(lead)) {
      // Keeps the lead byte's payload bits, then adds six from each byte after it. For C3 A9 the
      // mask is 0xFF >> 3 = 0x1F, which leaves 3, and (3 << 6) | 0x29 is 0xE9, é.
      uint32_t point = lead & (0xFF >> (held_.size() + 1));
      for (size_t i = 1; i < held_.size(); ++i) point = (point << 6) | (held_[i] & 0x3F);
      held_.clear();
      const int code = cp437::FromCodePoint(point);
      if (code >= 128) out.push_back({static_cast<uint8_t>(code), 0, 0, false});
    }
    return;
  }
  // Inside an escape sequence.
  if (held_.size() == 1) {
    if (byte == '[' || byte == 'O') {
      held_.push_back(static_cast<char>(byte));
      return;
    }
    // ESC and something else: the Esc key, then that byte on its own.
    out.push_back({27, Scan::Escape, Scan::Escape, false});
    // Must be empty before the byte is read again: after ESC ESC the first has become a key and
    // the second is held as a possible new start.
    held_.clear();
    Byte(byte, out);
    return;
  }
  // ESC O takes a final byte straight away; parameter bytes are accepted only after ESC [.
  const bool ss3 = held_[1] == 'O';
  if (byte >= 0x40 && byte <= 0x7E) {
    held_.push_back(static_cast<char>(byte));
    Sequence(out);
    return;
  }
  if (!ss3 && byte >= 0x20 && byte <= 0x3F) {
    if (held_.size() < LongestSequence) {
      held_.push_back(static_cast<char>(byte));
    } else {
      held_.clear();  // too long for any key: dropped up to its final byte
      discarding_ = true;
    }
    return;
  }
  // Malformed: dropped, and the byte read afresh.
  held_.clear();
  // An ESC that breaks into a sequence thus starts a new one instead of being lost.
  Byte(byte, out);
}

void KeyDecoder::Sequence(std::vector<pc::Keystroke>& out) {
  const char final = held_.back();
  int parameter = 0;
  // Starts after ESC and the bracket and stops at the first byte that is no digit, so only the
  // first parameter counts: ESC [ 5 ~ gives 5, PgUp, while ESC [ 1 ; 5 C gives 1 and is plain
  // Right. Without digits the parameter stays 0.
  for (size_t i = 2; i + 1 < held_.size() && held_[i] >= '0' && held_[i] <= '9'; ++i) {
    parameter = parameter * 10 + (held_[i] - '0');
  }
  held_.clear();
  pc::Keystroke key;
  // A sequence that stands for no known key is swallowed whole, so its bytes never reach the
  // program as typed characters.
  if (KeyForSequence(final, parameter, key)) out.push_back(key);
}

}  // namespace keys
