// The DOS services of the program, as INT 21h calls.
#include "platform/dos/dos_environment.h"
#include "platform/dos/dos_machine.h"
#include "platform/services.h"

namespace dos {
// Zeroed data is cleared by the entry code, which stores the version word only after that; stored
// earlier, it would be wiped back to 0.
uint16_t g_versionWord = 0;
}  // namespace dos

namespace {

// The file being read and its last byte as read, the byte before its next read
// for the line-feed mapping. The program reads one file at a time, from its
// start to its end.
uint16_t g_readHandle = 0xFFFF;
uint8_t g_lastByteRead = 0;

}  // namespace

using dos::CallDos;
using dos::DosCall;
using dos::Function;
using dos::Near;

uint16_t DosVersionWord() {
  return dos::g_versionWord;
}

bool ExactScreens() {
  return dos::ExactDos();
}

void DosCommandTail(uint8_t (&text)[DosPath::CommandTailBytes], uint8_t& length) {
  const uint16_t prefix = dos::ProgramSegment();
  length = PeekByte(prefix, ProgramPrefix::CommandTail);
  // The count byte comes from memory, so it is cut to the size of `text` before the loop relies on
  // it.
  if (length > DosPath::CommandTailBytes) length = DosPath::CommandTailBytes;
  for (uint16_t i = 0; i < length; ++i) {
    text[i] = PeekByte(prefix, static_cast<uint16_t>(ProgramPrefix::CommandTail + 1 + i));
  }
}

uint16_t DosOpenRead(const char* path, uint16_t& fileHandle) {
  DosCall call;
  call.ax = Function(DosFunction::Open, DosFunction::ReadOnlyAccess);
  call.dx = Near(path);
  if (CallDos(call)) return call.ax;
  fileHandle = call.ax;
  g_readHandle = fileHandle;
  g_lastByteRead = 0;
  return 0;
}

uint16_t DosRead(uint16_t fileHandle, uint16_t block, uint32_t position, uint16_t count,
                 uint16_t& got) {
  got = 0;
  const uint32_t size = dos::BlockBytes(block);
  if (position >= size) return 0;
  if (count > size - position) count = static_cast<uint16_t>(size - position);
  if (count == 0) return 0;
  // The bytes go straight into the block, through DS: the only call that points
  // DS anywhere but at the program.
  uint16_t ax = Function(DosFunction::Read);
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "int %[dos]\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : "b"(fileHandle), "c"(count), "d"(dos::OffsetAt(position)),
        [segment] "S"(dos::SegmentAt(block, position)), [dos] "i"(Vector::Dos)
      : "memory");
  if (carry) return ax;
  got = ax;
  if (got != 0 && !dos::ExactDos()) {
    const uint8_t before = fileHandle == g_readHandle ? g_lastByteRead : 0;
    g_readHandle = fileHandle;
    g_lastByteRead = BlockPeek(block, position + got - 1);
    dos::MapLoneLineFeeds(block, position, got, before);
  }
  return 0;
}

void DosClose(uint16_t fileHandle) {
  DosCall call;
  call.ax = Function(DosFunction::Close);
  call.bx = fileHandle;
  CallDos(call);
}

uint16_t DosFullName(const char* path, char (&fullName)[DosPath::Bytes]) {
  DosCall call;
  call.ax = Function(DosFunction::FullName);
  call.si = Near(path);
  call.di = Near(fullName);
  return CallDos(call) ? call.ax : 0;
}

uint8_t* DosGetTransferArea() {
  // DOS answers in ES:BX. The area is always the program's own (the program
  // prefix's at start, then the program's records), so BX is all that counts.
  uint16_t ax = Function(DosFunction::GetTransferArea);
  uint16_t offset;
  // DOS changes ES here, and the compiler's code needs it back at the program's segment.
  asm volatile(
      "pushw %%es\n\t"
      "int %[dos]\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(offset)
      : [dos] "i"(Vector::Dos)
      : "memory");
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset));
}

void DosSetTransferArea(uint8_t* area) {
  DosCall call;
  call.ax = Function(DosFunction::SetTransferArea);
  call.dx = Near(area);
  CallDos(call);
}

uint16_t DosFindFirst(const char* pattern, uint16_t attributeMask) {
  DosCall call;
  call.ax = Function(DosFunction::FindFirst);
  call.cx = attributeMask;
  call.dx = Near(pattern);
  return CallDos(call) ? call.ax : 0;
}

// DOS continues from the search state that DosFindFirst left in the transfer area, so that area
// must still be set and its state unchanged.
uint16_t DosFindNext() {
  DosCall call;
  call.ax = Function(DosFunction::FindNext);
  return CallDos(call) ? call.ax : 0;
}

// A result of 0 does not mean that all was written: on a full disk DOS reports success with
// `written` below `count`.
uint16_t DosWrite(uint16_t handle, const uint8_t* bytes, uint16_t count, uint16_t& written) {
  written = 0;
  DosCall call;
  call.ax = Function(DosFunction::Write);
  call.bx = handle;
  call.cx = count;
  call.dx = Near(bytes);
  if (CallDos(call)) return call.ax;
  written = call.ax;
  return 0;
}

void DosTerminate(uint8_t exitCode) {
  DosCall call;
  call.ax = Function(DosFunction::Terminate, exitCode);
  CallDos(call);
  __builtin_unreachable();
}
