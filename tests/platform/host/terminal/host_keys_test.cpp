// Terminal bytes decoded into PC keystrokes.
#include <string>
#include <vector>

#include "platform/host/terminal/key_decoder.h"
#include "test_support.h"

namespace {

struct Decoded {
  uint8_t ascii, scan;
  bool ctrl;
  bool operator==(const Decoded&) const = default;
};

// Port 60h holds the key's own code, also where the BIOS gives a code of its
// own for the key with Alt, Ctrl or Shift held: 78h to 83h for the top row's 1
// to = with Alt, 54h, 5Eh and 68h on for F1 to F10 with Shift, Ctrl and Alt,
// 73h to 77h and 84h for Left, Right, End, PgDn, Home and PgUp with Ctrl.
uint8_t KeyOfCode(uint8_t scan) {
  if (scan >= 0x78 && scan <= 0x83) return static_cast<uint8_t>(scan - 0x76);
  if (scan >= 0x54 && scan <= 0x71) return static_cast<uint8_t>(0x3B + (scan - 0x54) % 10);
  const uint8_t ctrl[][2] = {{0x73, 0x4B}, {0x74, 0x4D}, {0x75, 0x4F},
                             {0x76, 0x51}, {0x77, 0x47}, {0x84, 0x49}};
  for (const auto& pair : ctrl) {
    if (scan == pair[0]) return pair[1];
  }
  return scan;
}

std::vector<Decoded> Decode(const std::vector<std::string>& reads, bool pauseAtEnd,
                            bool escapeGlued = false) {
  keys::KeyDecoder decoder(escapeGlued);
  std::vector<pc::Keystroke> out;
  for (const std::string& bytes : reads) {
    decoder.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
  }
  if (pauseAtEnd) decoder.Expire(out);
  std::vector<Decoded> keys;
  for (const pc::Keystroke& k : out) {
    EXPECT_EQ(k.makeCode, KeyOfCode(k.scan)) << std::hex << int{k.scan};
    keys.push_back({k.ascii, k.scan, k.ctrl});
  }
  return keys;
}

const Decoded Up{0, 0x48, false}, Down{0, 0x50, false}, Left{0, 0x4B, false}, Right{0, 0x4D, false},
    Home{0, 0x47, false}, End{0, 0x4F, false}, PgUp{0, 0x49, false}, PgDn{0, 0x51, false},
    Enter{13, 0x1C, false}, Esc{27, 0x01, false}, CtrlC{3, 0x2E, true}, A{'a', 0x1E, false},
    ShiftA{'A', 0x1E, false}, F1{0, 0x3B, false}, F2{0, 0x3C, false}, F3{0, 0x3D, false},
    F4{0, 0x3E, false}, F5{0, 0x3F, false}, F6{0, 0x40, false}, F7{0, 0x41, false},
    F8{0, 0x42, false}, F9{0, 0x43, false}, F10{0, 0x44, false}, Insert{0, 0x52, false},
    CtrlLeft{0, 0x73, true}, CtrlRight{0, 0x74, true}, CtrlEnd{0, 0x75, true},
    CtrlPgDn{0, 0x76, true}, CtrlHome{0, 0x77, true}, CtrlPgUp{0, 0x84, true};

TEST(HostKeys, Table) {
  const struct {
    const char* name;
    std::vector<std::string> reads;
    bool pause;
    std::vector<Decoded> keys;
  } cases[] = {
      {"CSI cursor keys", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, false, {Up, Down, Right, Left}},
      {"SS3 cursor keys", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, false, {Up, Down, Right, Left}},
      // A cursor key with Ctrl, Alt or Shift is what the standard BIOS read
      // gives: for Ctrl six codes of its own, for Ctrl with Up, Down, Insert
      // or Delete and for Alt with any of them nothing (the extended read's
      // pairs, which the standard read drops), for Shift the plain key.
      {"Ctrl with a cursor key",
       {"\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~"
        "\x1b[3;5~"},
       false,
       {CtrlLeft, CtrlRight, CtrlEnd, CtrlPgDn, CtrlHome, CtrlPgUp}},
      {"Shift with a cursor key",
       {"\x1b[1;2A\x1b[1;2D\x1b[6;2~\x1b[2;2~"},
       false,
       {Up, Left, PgDn, Insert}},
      {"Alt with a cursor key", {"\x1b[1;3B\x1b[1;3D\x1b[5;3~\x1b[1;3H\x1b[3;3~"}, false, {}},
      {"Alt as an ESC before a whole sequence, also split across reads",
       {"\x1b\x1b[B\x1b\x1bOA\x1b\x1b[6~\x1b", "\x1b", "[", "1;5D"},
       false,
       {}},
      {"Alt before Ctrl, Ctrl before Shift, Meta as Alt",
       {"\x1b[1;7D\x1b[1;6D\x1b[1;8F\x1b[1;9D\x1b[1;13F\x1b[6;6~"},
       false,
       {CtrlLeft, CtrlPgDn}},
      {"SS3 with a modifier", {"\x1bO5D\x1bO2A\x1bO3B"}, false, {CtrlLeft, Up}},
      {"rxvt's forms",
       {"\x1b[a\x1bOd\x1bOa\x1b[6^\x1b[5$\x1b[7@\x1b\x1b[D"},
       false,
       {Up, CtrlLeft, CtrlPgDn, PgUp, CtrlHome}},
      {"F1 to F10 with Shift, Ctrl and Alt: codes of their own",
       {"\x1b[1;2P\x1b[15;5~\x1b[21;3~\x1b\x1bOP\x1bO2Q\x1b[1;7S"},
       false,
       {{0, 0x54, false},
        {0, 0x62, true},
        {0, 0x71, false},
        {0, 0x68, false},
        {0, 0x55, false},
        {0, 0x6B, true}}},
      {"Home and End",
       {"\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~"},
       false,
       {Home, End, Home, End, Home, End, Home, End}},
      {"PgUp and PgDn", {"\x1b[5~\x1b[6~"}, false, {PgUp, PgDn}},
      {"Insert and Delete", {"\x1b[2~\x1b[3~"}, false, {{0, 0x52, false}, {0, 0x53, false}}},
      {"F1 to F4, SS3 and CSI",
       {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1P\x1b[S"},
       false,
       {F1, F2, F3, F4, F1, F4}},
      {"F1 to F10 by number, none at 16",
       {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[16~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
       false,
       {F1, F2, F3, F4, F5, F6, F7, F8, F9, F10}},
      {"SS3 takes no parameter", {"\x1bO~"}, false, {}},
      // The parameter is held at a value no key has, however many digits come;
      // 4294967302 would wrap to 6 in 32 bits, PgDn.
      {"a parameter too large for any key",
       {"\x1b[9999999999999~\x1b[0000000000005~"},
       false,
       {PgUp}},
      {"a parameter that would wrap to a key's",
       {"\x1b[4294967302~\x1b[4294967301~\x1b[99999999999~\x1b[2147483653~\x1b[B"},
       false,
       {Down}},
      {"a parameter too large, for a key that takes none",
       {"\x1b[99999999999A\x1b[1000B"},
       false,
       {}},
      {"a modifier too large", {"\x1b[1;99999999999A\x1b[1;0000000002D"}, false, {Left}},
      {"Enter", {"\r"}, false, {Enter}},
      {"letters", {"aA"}, false, {A, ShiftA}},
      {"lone ESC after the pause", {"\x1b"}, true, {Esc}},
      {"ESC not yet settled", {"\x1b"}, false, {}},
      {"ESC ESC", {"\x1b\x1b"}, true, {Esc, Esc}},
      {"ESC ESC, then a byte that starts no sequence",
       {"\x1b\x1bx"},
       false,
       {Esc, {0, 0x2D, false}}},
      {"ESC ESC ESC", {"\x1b\x1b\x1b"}, true, {Esc, Esc, Esc}},
      {"Alt with a letter, either case, also split across reads",
       {"\x1bx\x1bX\x1b"
        "a",
        "\x1b", "q"},
       false,
       {{0, 0x2D, false}, {0, 0x2D, false}, {0, 0x1E, false}, {0, 0x10, false}}},
      {"Alt with the top row, shifted or not",
       {"\x1b"
        "1\x1b"
        "9\x1b"
        "0\x1b-\x1b=\x1b!\x1b+"},
       false,
       {{0, 0x78, false},
        {0, 0x80, false},
        {0, 0x81, false},
        {0, 0x82, false},
        {0, 0x83, false},
        {0, 0x78, false},
        {0, 0x83, false}}},
      {"Alt with a key that has no Alt pair: nothing",
       {"\x1b;\x1b \x1b\r\x1b\x7f\x1b\x03\x1b\xc3\xa9"
        "a"},
       false,
       {A}},
      {"Ctrl-C", {"\x03"}, false, {CtrlC}},
      {"split across reads", {"\x1b", "[", "6", "~"}, false, {PgDn}},
      {"split SS3", {"\x1bO", "A"}, false, {Up}},
      {"unknown CSI dropped", {"\x1b[99~\x1b[Za"}, false, {A}},
      {"F11 dropped", {"\x1b[23~"}, false, {}},
      {"malformed CSI dropped",
       {"\x1b[1\x01"
        "a"},
       false,
       {{1, 0x1E, true}, A}},
      {"too long a sequence dropped",
       {"\x1b[" + std::string(40, '1') +
        "A"
        "a"},
       false,
       {A}},
      {"unfinished CSI dropped at the pause", {"\x1b[12"}, true, {}},
      {"UTF-8 to code page 437", {"\xc3\xa9"}, false, {{130, 0, false}}},
      {"UTF-8 split", {"\xc3", "\xa9"}, false, {{130, 0, false}}},
      // A typed character is the byte that the same character of a UTF-8 file
      // reads as in the page shown, so that the find line finds what is typed:
      // ’ is '; € and →, which the page lacks, are nothing, never the ■ that
      // would find any ■; a zero-width space is nothing.
      {"UTF-8 outside the code page, as a file reads it",
       {"\xe2\x80\x99\xe2\x82\xac\xe2\x86\x92\xe2\x80\x8b"},
       false,
       {{'\'', 0x28, false}}},
      {"malformed UTF-8",
       {"\xc3"
        "a"},
       false,
       {A}},
      {"Backspace and Tab",
       {"\x7f\x08\t"},
       false,
       {{8, 0x0E, false}, {8, 0x0E, false}, {9, 0x0F, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.reads, c.pause), c.keys);
  }
}

// Under tmux or GNU screen an Esc comes glued to the key typed after it: ESC
// and a printable byte other than '[' and 'O' are Esc, then that byte's key,
// so Alt with a letter is Esc and the letter there. Alt with a cursor key (ESC
// before a whole sequence) and Alt with a character beyond ASCII stay as
// elsewhere.
TEST(HostKeys, AnEscGluedToTheNextKeyUnderAMultiplexer) {
  const Decoded X{'x', 0x2D, false}, Space{' ', 0x39, false}, One{'1', 0x02, false};
  const struct {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Decoded> keys;
  } cases[] = {
      {"Esc, a blank and a word", {"\x1b ax"}, {Esc, Space, A, X}},
      {"Esc and a letter, in two reads", {"\x1b", "x"}, {Esc, X}},
      {"Esc and a digit", {"\x1b" "1"}, {Esc, One}},
      {"Esc pressed twice, then a letter", {"\x1b\x1bx"}, {Esc, Esc, X}},
      {"cursor keys as ever", {"\x1b[A\x1bOB"}, {Up, Down}},
      {"Alt with a cursor key: nothing", {"\x1b\x1b[A" "a"}, {A}},
      {"Alt with a character beyond ASCII: nothing", {"\x1b\xc3\xa9" "a"}, {A}},
      {"Alt with a control byte: nothing", {"\x1b\r" "a"}, {A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.reads, false, true), c.keys);
  }
}

TEST(HostKeys, NoByteSequenceHangsOrCrashes) {
  keys::KeyDecoder decoder;
  std::vector<pc::Keystroke> out;
  uint32_t seed = 1;
  for (int i = 0; i < 200000; ++i) {
    seed = seed * 1103515245u + 12345u;
    uint8_t byte = static_cast<uint8_t>(seed >> 16);
    if (seed % 7 == 0) byte = 0x1b;
    decoder.Feed(&byte, 1, out);
    if (seed % 101 == 0) decoder.Expire(out);
  }
  decoder.Expire(out);
  EXPECT_FALSE(decoder.Pending());
}

}  // namespace
