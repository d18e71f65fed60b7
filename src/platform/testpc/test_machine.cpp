#include "platform/testpc/test_machine.h"

#include <algorithm>
#include <cstring>

#include "platform/host/host_drive.h"
#include "platform/host/key_decoder.h"
#include "platform/services.h"

namespace testpc {

State g_test;

namespace {

void DeliverNextKey() {
  if (g_test.nextKey >= g_test.keys.size()) {
    // The script has run out: answer Enter, as a run without a terminal does,
    // so that a test that misjudged its keys ends instead of hanging.
    ++g_test.keysAfterScript;
    pc::PressKey({13, 0x1C, 0x1C, false});
    return;
  }
  const ScriptedKey& next = g_test.keys[g_test.nextKey++];
  if (next.raw) {
    pc::BufferKey(next.key.ascii, next.key.scan);
  } else {
    pc::PressKey(next.key);
  }
  if (g_test.afterKey) g_test.afterKey();
}

// Returns the injected fault for this call of the kind, if any.
const Fault* FaultFor(Op op) {
  const int n = g_test.calls[static_cast<int>(op)]++;
  for (const Fault& f : g_test.faults) {
    if (f.op == op && f.afterCalls == n) {
      if (f.critical) pc::CriticalError();
      return &f;
    }
  }
  return nullptr;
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
  return Key(static_cast<uint8_t>(letter & 0x1F));
}

ScriptedKey RawPair(uint8_t ascii, uint8_t scan) {
  ScriptedKey k;
  k.key = {ascii, scan, 0, false};
  k.raw = true;
  return k;
}

void Start(int adapterCode) {
  dosfs::CloseAll();
  pc::Reset(pc::AdapterFor(adapterCode));
  pc::g_pc.keyboardIdle = DeliverNextKey;
  g_test = State{};
  static uint8_t prefixArea[128];
  DosSetTransferArea(prefixArea);
}

}  // namespace testpc

using testpc::g_test;
using testpc::Op;

uint16_t DosVersionWord() {
  return g_test.dosVersion;
}

void DosCommandTail(uint8_t (&text)[127], uint8_t& length) {
  const size_t n = std::min<size_t>(g_test.commandTail.size(), 127);
  std::memcpy(text, g_test.commandTail.data(), n);
  length = static_cast<uint8_t>(n);
}

uint16_t DosOpenRead(const char* path, uint16_t& fileHandle) {
  if (const testpc::Fault* f = testpc::FaultFor(Op::Open)) return f->code;
  const uint16_t code = dosfs::Open(path, fileHandle);
  if (code == 0) ++g_test.opens;
  return code;
}

uint16_t DosRead(uint16_t fileHandle, uint16_t block, uint32_t position, uint16_t count,
                 uint16_t& got) {
  got = 0;
  g_test.reads.push_back({position, count, 0});
  if (const testpc::Fault* f = testpc::FaultFor(Op::Read)) return f->code;
  uint32_t available = 0;
  uint8_t* destination = pc::BlockBytes(block, position, available);
  const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(count, available));
  const uint16_t code = n ? dosfs::Read(fileHandle, destination, n, got) : 0;
  g_test.reads.back().got = got;
  return code;
}

void DosClose(uint16_t fileHandle) {
  ++g_test.closes;
  dosfs::Close(fileHandle);
}

uint16_t DosFullName(const char* path, char (&fullName)[128]) {
  if (const testpc::Fault* f = testpc::FaultFor(Op::FullName)) return f->code;
  return dosfs::FullName(path, fullName);
}

uint16_t DosFindFirst(const char* pattern, uint16_t attributeMask) {
  g_test.transferAreaAtFind = DosGetTransferArea();
  if (const testpc::Fault* f = testpc::FaultFor(Op::FindFirst)) return f->code;
  return dosfs::FindFirst(pattern, attributeMask, DosGetTransferArea());
}

uint16_t DosFindNext() {
  g_test.transferAreaAtFind = DosGetTransferArea();
  if (const testpc::Fault* f = testpc::FaultFor(Op::FindNext)) return f->code;
  return dosfs::FindNext(DosGetTransferArea());
}

uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  if (handle != 1) return 6;
  if (g_test.failWriteCode != 0) {
    const uint16_t code = g_test.failWriteCode;
    g_test.failWriteCode = 0;
    return code;
  }
  uint16_t n = count;
  if (g_test.shortWriteBy >= 0) {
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
