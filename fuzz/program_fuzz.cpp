// The whole program on the test machine: an arbitrary file, command tail,
// adapter, DOS version and keys (with Ctrl-Break pressed between some).
//
// The run must end through the program's exit, with the vectors of interrupts
// 9, 1Bh and 24h back as they were; no access to a memory block may leave the
// block (the block guard); and the top anchor of the viewer stays a line anchor
// of the text, never past its stop byte.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "block_guard.h"
#include "input.h"
#include "test_support.h"
#include "viewer/show_file.h"

namespace {

constexpr const char* FileName = "TEXT.TXT";

// Made at start-up and removed by an exit handler, which runs before the test
// machine's own statics go.
TempDrive* g_drive = nullptr;
std::string g_file;              // the file's bytes
std::vector<bool> g_breakAfter;  // Ctrl-Break after the key of that index
size_t g_keysSeen = 0;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "program: %s\n", what);
  std::abort();
}

// The top anchor is the leading sentinel, a carriage return of the text, or the
// text's stop byte (its first end-of-file mark, at the latest the trailing
// sentinel); nothing past that byte.
void CheckTop() {
  const TextPos top = g_viewPosition.top;
  if (top == 0) return;
  size_t stop = g_file.find('\x1A');
  if (stop == std::string::npos) stop = g_file.size();
  if (top > stop + 1) {
    std::fprintf(stderr, "program: top anchor %u, text stops at %zu\n", top, stop + 1);
    Fail("the top anchor passed the text");
  }
  if (top != stop + 1 && g_file[top - 1] != '\r') Fail("the top anchor is no line anchor");
}

void AfterKey() {
  CheckTop();
  if (g_keysSeen < g_breakAfter.size() && g_breakAfter[g_keysSeen]) {
    Regs regs;
    pc::RaiseInterrupt(Vector::CtrlBreak, regs);
  }
  ++g_keysSeen;
}

// One key from two input bytes: the keys the viewer and the walk act on most
// often, any other byte, or a raw pair that no key gives.
testpc::ScriptedKey KeyFrom(uint8_t kind, uint8_t value) {
  constexpr uint8_t Moves[] = {Scan::Up,   Scan::Down, Scan::Left, Scan::Right, Scan::PgUp,
                               Scan::PgDn, Scan::Home, Scan::End,  Scan::F1,    Scan::Insert};
  switch (kind % 8) {
    case 0:
    case 1:
    case 2:
      return testpc::Extended(Moves[value % sizeof Moves]);
    case 3:
      return testpc::Key(value % 2 ? 13 : 27);  // Enter or Esc
    case 4:
      return testpc::CtrlKey(static_cast<char>('A' + value % 26));
    case 5:
      return testpc::RawPair(value, kind);
    case 6: {
      // The viewer's letters: the find and the pager's keys.
      constexpr char Letters[] = "/nN/ bjkgGq";
      return testpc::Key(static_cast<uint8_t>(Letters[value % (sizeof Letters - 1)]));
    }
    default:
      return testpc::Key(value);
  }
}

void NoteVectors(uint16_t (&into)[3][2]) {
  const uint8_t numbers[3] = {Vector::Keyboard, Vector::CtrlBreak, Vector::CriticalError};
  for (int i = 0; i < 3; ++i) {
    into[i][0] = PeekWord(Vector::TableSegment, Vector::At(numbers[i]));
    into[i][1] = PeekWord(Vector::TableSegment, static_cast<uint16_t>(Vector::At(numbers[i]) + 2));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The drive's folder becomes the current directory, as the program's relative
  // names need: the files and folders named on the command line are made
  // absolute first.
  static std::vector<std::string> absolute;
  absolute.reserve(static_cast<size_t>(*argc));
  for (int i = 1; i < *argc; ++i) {
    char* arg = (*argv)[i];
    if (arg[0] == '-' || arg[0] == '/') continue;
    if (char* full = realpath(arg, nullptr)) {
      absolute.emplace_back(full);
      std::free(full);
      (*argv)[i] = absolute.back().data();
    }
  }
  StartPc();
  g_drive = new TempDrive;
  std::atexit([] { delete g_drive; });
  // The guard must see the program's reads of its text.
  g_drive->Write(FileName, "a\r\nb");
  StartPc();
  const uint64_t before = blockguard::Checked();
  RunProgram(FileName, {testpc::Key(13)});
  blockguard::ExpectChecked(before, "the program's text");
  return 0;
}

// The input: adapter code, DOS version, the form of the tail and how far the
// file grows (a byte each), the tail (counted), the number of keys and three
// bytes for each (two for the key, bit 0 of the third a Ctrl-Break after it),
// then the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  const int adapterCode = in.Byte() % 11 + 1;
  const uint8_t version = in.Byte();
  const uint8_t form = in.Byte();
  const uint8_t grow = in.Byte();
  std::string tail = in.Counted(DosPath::CommandTailBytes);
  const std::string keyBytes = in.Bytes(3u * (in.Byte() % 65));
  g_file = in.Rest();
  // Files past 64 KB and past 65,535 line ends, from short inputs: the bytes
  // repeated to at least `grow` KB.
  if (!g_file.empty() && grow != 0) {
    const std::string unit = g_file;
    while (g_file.size() < grow * 1024u) g_file += unit;
  }

  // Most runs name the file, so that the viewer sees most of the inputs.
  const char* const starts[] = {"", "TEXT.TXT ", "text.txt /m ", "*.* ", "C:\\", "\\TEXT.TXT"};
  tail = starts[form % 6] + tail;
  std::vector<testpc::ScriptedKey> keys;
  g_breakAfter.clear();
  for (size_t i = 0; i + 2 < keyBytes.size(); i += 3) {
    keys.push_back(
        KeyFrom(static_cast<uint8_t>(keyBytes[i]), static_cast<uint8_t>(keyBytes[i + 1])));
    g_breakAfter.push_back((keyBytes[i + 2] & 1) != 0);
  }
  g_drive->Write(FileName, g_file);

  StartPc(adapterCode);
  // DOS 5.00 mostly; now and then 3.00, 3.10 or 3.30.
  const uint16_t versions[] = {0x0005, 0x0003, 0x0A03, 0x1E03};
  testpc::g_test.dosVersion = versions[version % 8 < 5 ? 0 : version % 8 - 4];
  testpc::g_test.afterKey = AfterKey;
  g_keysSeen = 0;
  g_viewPosition = {};
  uint16_t before[3][2], after[3][2];
  NoteVectors(before);
  RunProgram(tail, keys);
  NoteVectors(after);

  if (!testpc::g_test.terminated) Fail("the run returned without the program's exit");
  // Once the script is out, each key asked for is an Enter: a run that keeps
  // asking has not ended.
  if (testpc::g_test.keysAfterScript > 16) Fail("the run kept asking for keys");
  for (int i = 0; i < 3; ++i) {
    if (before[i][0] != after[i][0] || before[i][1] != after[i][1]) {
      std::fprintf(stderr, "program: vector %d was %04X:%04X, is %04X:%04X\n", i, before[i][1],
                   before[i][0], after[i][1], after[i][0]);
      Fail("a vector was not put back");
    }
  }
  CheckTop();
  return 0;
}
