// The host's key decoder on arbitrary terminal bytes, cut into arbitrary reads
// with pauses between some of them.
//
// Every keystroke it gives must be a pair that a PC keyboard's standard BIOS
// read can give, modified cursor and function keys included; the keys must not depend on how the
// bytes between two pauses were cut into reads; no byte gives more than one key; and after a pause
// the decoder is back at its start.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/terminal/key_decoder.h"
#include "platform/pc_facts.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "key decoder: %s\n", what);
  std::abort();
}

// The make code of the key that carries a printable character.
uint8_t KeyOf(uint8_t printable) {
  return Scan::OfPrintable[printable - 32];
}

// Whether (ASCII, scan) with its make code and Ctrl state is what a PC keyboard
// gives for some key: written from the keyboard's layout, not from the decoder.
bool IsBiosPair(const pc::Keystroke& k) {
  if (k.ascii >= 128) return k.scan == 0 && k.makeCode == 0 && !k.ctrl;  // typed by code
  if (k.ascii == 0 && !k.ctrl) {
    // Alt with a letter: the letter's own key; Alt with 1 to 9, 0, - or = on the
    // top row: codes of their own, in the keys' order, on the key's make code.
    constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz";
    constexpr char TopRow[] = "1234567890-=";
    for (const char c : std::string_view(Letters)) {
      if (k.scan == KeyOf(static_cast<uint8_t>(c)) && k.makeCode == k.scan) return true;
    }
    for (size_t i = 0; i < sizeof TopRow - 1; ++i) {
      if (k.scan == Scan::AltOne + i && k.makeCode == KeyOf(static_cast<uint8_t>(TopRow[i]))) {
        return true;
      }
    }
  }
  if (k.ascii == 0 && k.makeCode >= Scan::F1 && k.makeCode <= Scan::F10 && k.scan != k.makeCode) {
    // F1 to F10 with Shift, Ctrl or Alt: a run of ten codes for each, on the F
    // key's make code. Alt counts before Ctrl, so Ctrl may be held with Alt's.
    const int nth = k.makeCode - Scan::F1;
    if (k.scan == 0x54 + nth) return !k.ctrl;
    if (k.scan == 0x5E + nth) return k.ctrl;
    return k.scan == 0x68 + nth;
  }
  // Ctrl with Left, Right, End, PgDn, Home and PgUp: codes of their own.
  constexpr uint8_t CtrlCursor[][2] = {{0x4B, 0x73}, {0x4D, 0x74}, {0x4F, 0x75},
                                       {0x51, 0x76}, {0x47, 0x77}, {0x49, 0x84}};
  for (const auto& pair : CtrlCursor) {
    if (k.ascii == 0 && k.makeCode == pair[0] && k.scan == pair[1]) return k.ctrl;
  }
  if (k.makeCode != k.scan) return false;
  if (k.ascii == 0) {
    if (k.ctrl) return k.scan == Scan::Two;  // Ctrl-2
    constexpr uint8_t Extended[] = {Scan::Up,  Scan::Down, Scan::Left, Scan::Right,  Scan::Home,
                                    Scan::End, Scan::PgUp, Scan::PgDn, Scan::Insert, Scan::Delete,
                                    Scan::F1,  Scan::F2,   Scan::F3,   Scan::F4,     Scan::F5,
                                    Scan::F6,  Scan::F7,   Scan::F8,   Scan::F9,     Scan::F10};
    for (const uint8_t scan : Extended) {
      if (k.scan == scan) return true;
    }
    return false;
  }
  if (k.ascii >= 32 && k.ascii <= 126) return !k.ctrl && k.scan == KeyOf(k.ascii);
  if (k.ascii == 127) return k.ctrl && k.scan == Scan::Backspace;
  // Control bytes: the keys that have one of their own, or Ctrl with the key of
  // the character 64 above (Ctrl-A is 1 on the A key, Ctrl-[ is 27).
  if (!k.ctrl) {
    return (k.ascii == 13 && k.scan == Scan::Enter) || (k.ascii == 9 && k.scan == Scan::Tab) ||
           (k.ascii == 8 && k.scan == Scan::Backspace) || (k.ascii == 27 && k.scan == Scan::Escape);
  }
  if (k.ascii == 10 && k.scan == Scan::Enter) return true;  // Ctrl-Enter
  return k.scan == KeyOf(static_cast<uint8_t>(k.ascii + 64));
}

bool Same(const std::vector<pc::Keystroke>& a, const std::vector<pc::Keystroke>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].ascii != b[i].ascii || a[i].scan != b[i].scan || a[i].makeCode != b[i].makeCode ||
        a[i].ctrl != b[i].ctrl) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The input is a list of reads: a control byte (bits 0-4: the read's length less
// one; bit 7: a pause after it), then that many bytes. Bit 6 of the first
// control byte decodes as under a multiplexer that glues an Esc to the next key.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const bool glued = size > 0 && (data[0] & 0x40) != 0;
  keys::KeyDecoder asRead(glued), wholeRuns(glued), byteByByte(glued);
  std::vector<pc::Keystroke> keysAsRead, keysWhole, keysByByte;
  std::vector<uint8_t> run;  // the bytes since the last pause
  size_t bytes = 0;
  auto pause = [&] {
    wholeRuns.Feed(run.data(), run.size(), keysWhole);
    run.clear();
    asRead.Expire(keysAsRead);
    wholeRuns.Expire(keysWhole);
    byteByByte.Expire(keysByByte);
  };
  size_t at = 0;
  while (at < size) {
    const uint8_t control = data[at++];
    size_t length = (control & 0x1F) + 1u;
    if (length > size - at) length = size - at;
    // An exactly sized copy, so that a read past the bytes handed over is caught.
    const std::vector<uint8_t> read(data + at, data + at + length);
    at += length;
    bytes += length;
    asRead.Feed(read.data(), read.size(), keysAsRead);
    for (const uint8_t byte : read) byteByByte.Feed(&byte, 1, keysByByte);
    run.insert(run.end(), read.begin(), read.end());
    if (control & 0x80) pause();
  }
  pause();

  for (const pc::Keystroke& k : keysAsRead) {
    if (!IsBiosPair(k)) {
      std::fprintf(stderr, "key decoder: (%02Xh, %02Xh) make %02Xh ctrl %d\n", k.ascii, k.scan,
                   k.makeCode, k.ctrl);
      Fail("gave a pair that no PC key gives");
    }
  }
  if (!Same(keysAsRead, keysWhole) || !Same(keysAsRead, keysByByte)) {
    Fail("the keys depend on how the bytes were cut into reads");
  }
  if (keysAsRead.size() > bytes) Fail("gave more keys than it read bytes");

  // After a pause nothing is held, and a plain letter is that letter.
  if (asRead.Pending()) Fail("holds bytes after a pause");
  std::vector<pc::Keystroke> after;
  const uint8_t letter = 'q';
  asRead.Feed(&letter, 1, after);
  if (after.size() != 1 || after[0].ascii != 'q' || after[0].scan != KeyOf('q')) {
    Fail("was not back at its start after a pause");
  }
  return 0;
}
