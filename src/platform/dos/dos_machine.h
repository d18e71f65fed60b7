// What the files of the DOS machine share: the program's own segment, near
// addresses as DOS takes them, one INT 21h call, and the blocks DOS granted.
//
// SKIM.COM is one segment: CS = DS = ES = SS, and every pointer of the program is
// an offset into it below 64 KB. The compiler's code keeps it so; only the
// machine's own assembly changes a segment register, and it puts back what it
// changed before the compiler's code runs again.
#pragma once

#include <cstdint>

#include "platform/pc_facts.h"

namespace dos {

// The DOS version word, noted by the entry code before anything else runs.
extern uint16_t g_versionWord;

inline uint16_t ProgramSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

// The offset within the program's segment of one of its objects.
inline uint16_t Near(const void* address) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(address));
}

struct DosCall {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

// INT 21h with the registers in, and what DOS left in them out; true when DOS
// set the carry flag, AX then holding the error code. DS and ES are the
// program's own.
inline bool CallDos(DosCall& call) {
  bool carry;
  asm volatile("int %[dos]"
               : "+a"(call.ax), "+b"(call.bx), "+c"(call.cx), "+d"(call.dx), "+S"(call.si),
                 "+D"(call.di), "=@ccc"(carry)
               : [dos] "i"(Vector::Dos)
               : "memory");
  return carry;
}

constexpr uint16_t Function(uint8_t number, uint8_t al = 0) {
  return static_cast<uint16_t>((number << 8) | al);
}

// The size in bytes of a block from DosAllocate, 0 for anything else.
uint32_t BlockBytes(uint16_t block);

// Where a position of a block lies in real memory: the segment that puts it at
// an offset below 16, so that at least 65,520 bytes of the block can follow it
// within that one segment.
inline uint16_t SegmentAt(uint16_t block, uint32_t position) {
  return static_cast<uint16_t>(block + position / DosMemory::ParagraphBytes);
}
inline uint16_t OffsetAt(uint32_t position) {
  return static_cast<uint16_t>(position % DosMemory::ParagraphBytes);
}

// The line-feed mapping of the Linux build, in place over `count` bytes of a
// block from `position` on, as read from a file: a line feed that does not
// follow a carriage return becomes one, judged on the bytes as read (a carriage
// return it made counts for nothing), `before` being the file's byte before
// them (0 at its start).
void MapLoneLineFeeds(uint16_t block, uint32_t position, uint16_t count, uint8_t before);

}  // namespace dos
