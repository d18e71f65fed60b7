/*
 * Runs the program under test on a simulated PC and keeps the script, the faults and the records
 * in the one global g_test. Start must come before a test fills in keys, faults or a command tail,
 * because it replaces the whole state. From then on the keyboardIdle hook hands over one scripted
 * input a call, a watcher counts hardware use, and the mounted drive tries the scripted faults
 * before it turns to the host folder. The DOS services at the end answer straight from g_test.
 */
#include "platform/testpc/test_machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/host/drive/host_drive.h"
#include "platform/host/terminal/key_decoder.h"
#include "platform/host/text/code_pages.h"
#include "platform/services.h"

namespace testpc {

State g_test;

namespace {

class HeapMemory final : public pc::BlockMemory {
 public:
  uint8_t* Take(uint32_t bytes) override {
    // calloc may return null for a size of 0, so one byte is asked for instead; the memory starts
    // zeroed.
    return static_cast<uint8_t*>(std::calloc(bytes != 0 ? bytes : 1, 1));
  }
  void Give(uint8_t* bytes, uint32_t /*size*/) override { std::free(bytes); }
};
HeapMemory g_memory;

// Counts what the program asks of the PC's hardware.
class Counter final : public pc::Watcher {
 public:
  void VideoBiosCalled() override { ++g_test.videoBiosCalls; }
  void EquipmentAsked() override { ++g_test.equipmentCalls; }
  void KeyboardBiosCalled() override { ++g_test.keyboardBiosCalls; }
  // A 0 in bit 0 of 3DAh is noted only while no 1 has come since the last cell: reads of 0 then 1
  // set both flags, 1 then 0 sets only the first.
  void PortRead(uint16_t port, uint8_t value) override {
    if (port == Port::MonochromeStatus) ++g_test.portReads3BA;
    if (port != Port::ColourStatus) return;
    ++g_test.portReads3DA;
    if ((value & Port::InRetrace) != 0) {
      retraceSinceCell_ = true;
    } else if (!retraceSinceCell_) {
      notRetraceSinceCell_ = true;
    }
  }
  void PortWritten(uint16_t port, uint8_t value) override {
    if (port == Port::PicCommand && value == Port::EndOfInterrupt) ++g_test.eoiWrites;
  }
  // Judges the cell by the reads since the one before it, then clears both flags, so each cell
  // needs a wait of its own.
  void CellAccessed() override {
    ++g_test.videoCellAccesses;
    if (!retraceSinceCell_) ++g_test.videoCellsWithoutRetrace;
    if (notRetraceSinceCell_ && retraceSinceCell_ && !pc::g_pc.interruptsEnabled) {
      ++g_test.cellsWithTwoPhaseWait;
    }
    retraceSinceCell_ = false;
    notRetraceSinceCell_ = false;
  }
  void FontLoaded(uint8_t request) override { g_test.fontLoads.push_back(request); }
  void FileRead(uint32_t position, uint16_t count, uint16_t got) override {
    g_test.reads.push_back({position, count, got});
  }

 private:
  bool retraceSinceCell_ = false;
  bool notRetraceSinceCell_ = false;  // a 3DAh read gave bit 0 = 0 since the last cell
};

// Returns the injected fault for this call of the kind, if any.
const Fault* FaultFor(Op op) {
  // The count rises whether or not the call fails, so a fault strikes once: with afterCalls 2 the
  // first two calls pass, the third fails and the fourth passes again. State::calls needs one slot
  // for each Op.
  const int n = g_test.calls[static_cast<int>(op)]++;
  for (const Fault& f : g_test.faults) {
    if (f.op == op && f.afterCalls == n) {
      if (f.critical) pc::CriticalError();
      return &f;
    }
  }
  return nullptr;
}

// The host drive over a folder, with the faults a test scripts and the calls it
// counts.
class TestDrive final : public pc::Drive {
 public:
  explicit TestDrive(const std::string& root) : drive_(root) {}
  uint16_t FullName(const char* path, char (&fullName)[DosPath::Bytes]) override {
    if (const Fault* f = FaultFor(Op::FullName)) return f->code;
    return drive_.FullName(path, fullName);
  }
  uint16_t FindFirst(const char* pattern, uint16_t mask, uint8_t* record) override {
    // Noted before the fault check, so a find made to fail still shows its transfer area.
    g_test.transferAreaAtFind = record;
    if (const Fault* f = FaultFor(Op::FindFirst)) return f->code;
    return drive_.FindFirst(pattern, mask, record);
  }
  uint16_t FindNext(uint8_t* record) override {
    g_test.transferAreaAtFind = record;
    if (const Fault* f = FaultFor(Op::FindNext)) return f->code;
    return drive_.FindNext(record);
  }
  uint16_t Open(const char* path, uint16_t& handle) override {
    if (const Fault* f = FaultFor(Op::Open)) return f->code;
    const uint16_t code = drive_.Open(path, handle);
    // Counts successful opens, while closes counts every call.
    if (code == 0) ++g_test.opens;
    return code;
  }
  uint16_t Read(uint16_t handle, uint8_t* destination, uint16_t count, uint16_t& got) override {
    got = 0;
    if (const Fault* f = FaultFor(Op::Read)) return f->code;
    return drive_.Read(handle, destination, count, got);
  }
  void Close(uint16_t handle) override {
    ++g_test.closes;
    drive_.Close(handle);
  }

 private:
  host::HostDrive drive_;
};

Counter g_counter;
std::string g_root = "/";
std::unique_ptr<TestDrive> g_drive;

void DeliverNextKey() {
  if (g_test.nextKey >= g_test.keys.size()) {
    // The script has run out: answer Enter, as a run without a terminal does,
    // so that a test that misjudged its keys ends instead of hanging.
    ++g_test.keysAfterScript;
    pc::PressKey({13, Scan::Enter, Scan::Enter, false});
    return;
  }
  // The last use of this reference comes before afterKey runs, so that hook may add keys to the
  // script.
  const ScriptedKey& next = g_test.keys[g_test.nextKey++];
  if (next.shownRows != 0) {
    pc::SetShownRows(next.shownRows);
  } else if (next.raw) {
    pc::BufferKey(next.key.ascii, next.key.scan);
  } else {
    pc::PressKey(next.key);
  }
  if (g_test.afterKey) g_test.afterKey();
}

}  // namespace

// The same key a terminal's byte gives on the host.
ScriptedKey Key(uint8_t ascii) {
  ScriptedKey k;
  keys::KeystrokeForByte(ascii, k.key);
  return k;
}

ScriptedKey Extended(uint8_t scan) {
  ScriptedKey k;
  k.key = {0, scan, scan, false};
  return k;
}

ScriptedKey CtrlKey(char letter) {
  // Keeps the low five bits, so either case works: 'C' (43h) and 'c' (63h) both give 3.
  return Key(static_cast<uint8_t>(letter & 0x1F));
}

ScriptedKey RawPair(uint8_t ascii, uint8_t scan) {
  ScriptedKey k;
  // The third value stays 0 because a raw pair goes to BufferKey, which takes just the ASCII byte
  // and scan code.
  k.key = {ascii, scan, 0, false};
  k.raw = true;
  return k;
}

ScriptedKey Resize(int shownRows) {
  ScriptedKey k;
  k.shownRows = shownRows;
  return k;
}

void SetDriveRoot(const std::string& root) {
  g_root = root;
  // g_drive owns the drive and the assignment destroys the old one, so the new one is mounted at
  // once.
  g_drive = std::make_unique<TestDrive>(g_root);
  pc::Mount(g_drive.get());
}

pc::BlockMemory& Memory() {
  return g_memory;
}

void Start(int adapterCode) {
  pc::Reset(pc::AdapterFor(adapterCode), g_memory);
  pc::g_pc.keyboardIdle = DeliverNextKey;
  g_test = State{};
  g_counter = Counter{};
  pc::Watch(&g_counter);
  // The find's pairs of letters are code page 437's, the test PC's only page.
  pc::SetCaseFold(codepage::CaseFold(0).data());
  // g_root lies outside State, so the chosen folder outlasts a restart.
  SetDriveRoot(g_root);
}

}  // namespace testpc

using testpc::g_test;

uint16_t DosVersionWord() {
  return g_test.dosVersion;
}

bool ExactScreens() {
  return g_test.exactScreens;
}

void DosCommandTail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) {
  // A longer tail is cut to 127 bytes; no end mark is added, so length alone tells where the text
  // stops.
  const size_t n = std::min<size_t>(g_test.commandTail.size(), DosPath::CommandTailBytes);
  std::memcpy(text, g_test.commandTail.data(), n);
  length = static_cast<uint8_t>(n);
}

uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  if (handle != DosHandle::StandardOutput) return DosError::InvalidHandle;
  // Each write fault is used up by one write, and a failure goes first, leaving shortWriteBy for
  // the next.
  if (g_test.failWriteCode != 0) {
    const uint16_t code = g_test.failWriteCode;
    g_test.failWriteCode = 0;
    return code;
  }
  uint16_t n = count;
  if (g_test.shortWriteBy >= 0) {
    // With shortWriteBy 3, a write of 10 stores 7 and a write of 2 stores none; both still return
    // 0.
    n = static_cast<uint16_t>(count > g_test.shortWriteBy ? count - g_test.shortWriteBy : 0);
    g_test.shortWriteBy = -1;
  }
  g_test.stdoutBytes.append(reinterpret_cast<const char*>(bytes), n);
  written = n;
  return 0;
}

void DosTerminate(uint8_t exitCode) {
  g_test.terminated = true;
  g_test.exitCode = exitCode;
}
