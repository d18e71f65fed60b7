// The BIOS services, real-mode memory and the I/O ports, as the PC has them.
#include "platform/dos/dos_machine.h"
#include "platform/services.h"

void BiosVideo(Regs& regs) {
  // Some video BIOSes change BP, SI, DI or ES in their font services.
  asm volatile(
      "pushl %%ebp\n\t"
      "pushw %%es\n\t"
      "int %[video]\n\t"
      "popw %%es\n\t"
      "popl %%ebp"
      : "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=@ccz"(regs.zf)
      : [video] "i"(Vector::VideoBios)
      : "esi", "edi", "memory");
}

uint16_t BiosEquipment() {
  uint16_t word;
  asm volatile("int %[equipment]" : "=a"(word) : [equipment] "i"(Vector::Equipment));
  return word;
}

void BiosKeyboard(Regs& regs) {
  asm volatile("int %[keyboard]"
               : "+a"(regs.ax), "+b"(regs.bx), "+c"(regs.cx), "+d"(regs.dx), "=@ccz"(regs.zf)
               : [keyboard] "i"(Vector::KeyboardBios)
               : "memory");
}

// Memory outside the program's segment goes through FS, which the compiler's
// code never uses; the interrupt entry code keeps it for the code it interrupts.
uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile(
      "movw %w[segment], %%fs\n\t"
      "movb %%fs:(%[offset]), %[value]"
      : [value] "=q"(value)
      : [segment] "r"(segment), [offset] "r"(static_cast<uint32_t>(offset))
      : "memory");
  return value;
}

void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile(
      "movw %w[segment], %%fs\n\t"
      "movb %[value], %%fs:(%[offset])"
      :
      : [segment] "r"(segment), [offset] "r"(static_cast<uint32_t>(offset)), [value] "q"(value)
      : "memory");
}

// A word at offset FFFFh would run past the segment, which a 386 refuses: its
// two bytes are taken one by one, the second from offset 0 as an 8086 would.
uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  if (offset == 0xFFFF) {
    return MakeWord(PeekByte(segment, 0), PeekByte(segment, offset));
  }
  uint16_t value;
  asm volatile(
      "movw %w[segment], %%fs\n\t"
      "movw %%fs:(%[offset]), %[value]"
      : [value] "=r"(value)
      : [segment] "r"(segment), [offset] "r"(static_cast<uint32_t>(offset))
      : "memory");
  return value;
}

void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  if (offset == 0xFFFF) {
    PokeByte(segment, offset, LowByte(value));
    PokeByte(segment, 0, HighByte(value));
    return;
  }
  asm volatile(
      "movw %w[segment], %%fs\n\t"
      "movw %[value], %%fs:(%[offset])"
      :
      : [segment] "r"(segment), [offset] "r"(static_cast<uint32_t>(offset)), [value] "r"(value)
      : "memory");
}

uint8_t InPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w[port], %[value]" : [value] "=a"(value) : [port] "Nd"(port));
  return value;
}

void OutPort(uint16_t port, uint8_t value) {
  asm volatile("outb %[value], %w[port]" : : [value] "a"(value), [port] "Nd"(port));
}

void DisableInterrupts() {
  asm volatile("cli" : : : "memory");
}

void EnableInterrupts() {
  asm volatile("sti" : : : "memory");
}

// Video memory in bulk, with string instructions. A run that would wrap round
// the end of a segment, or reach outside the block, goes a byte at a time, as
// the services define it.
void PokeCells(uint16_t segment, uint16_t offset, const uint8_t* text, uint16_t count,
               uint8_t attribute) {
  if (offset + 2u * count > 0x10000) {
    for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 2)) {
      PokeByte(segment, offset, text[i]);
      PokeByte(segment, static_cast<uint16_t>(offset + 1), attribute);
    }
    return;
  }
  if (count == 0) return;
  uint16_t from = dos::Near(text), into = offset, n = count;
  uint16_t cell = MakeWord(attribute, 0);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n"
      "1:\n\t"
      "lodsb\n\t"
      "stosw\n\t"
      "loop 1b\n\t"
      "popw %%es"
      : "+S"(from), "+D"(into), "+c"(n), "+a"(cell)
      : [segment] "r"(segment)
      : "memory");
}

void CopyVideoBlock(uint16_t segment, uint16_t offset, uint16_t block, uint32_t position,
                    uint16_t count, bool toBlock) {
  const uint32_t size = dos::BlockBytes(block);
  if (position >= size || size - position < count || offset + count > 0x10000u) {
    for (uint16_t i = 0; i < count; ++i, offset = static_cast<uint16_t>(offset + 1)) {
      if (toBlock) {
        BlockPoke(block, position + i, PeekByte(segment, offset));
      } else {
        PokeByte(segment, offset, BlockPeek(block, position + i));
      }
    }
    return;
  }
  // The block's run lies in one segment: it starts at an offset below 16.
  const uint16_t blockSegment = dos::SegmentAt(block, position);
  const uint16_t blockOffset = dos::OffsetAt(position);
  uint16_t from = toBlock ? offset : blockOffset;
  uint16_t into = toBlock ? blockOffset : offset;
  uint16_t n = count;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[source], %%fs\n\t"
      "movw %w[target], %%es\n\t"
      "shrw $1, %%cx\n\t"
      "rep movsw %%fs:(%%si), %%es:(%%di)\n\t"
      "jnc 1f\n\t"
      "movsb %%fs:(%%si), %%es:(%%di)\n"
      "1:\n\t"
      "popw %%es"
      : "+S"(from), "+D"(into), "+c"(n)
      : [source] "r"(toBlock ? segment : blockSegment),
        [target] "r"(toBlock ? blockSegment : segment)
      : "memory", "cc");
}
