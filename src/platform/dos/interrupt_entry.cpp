// The program's interrupt handlers are plain functions; this is the real-mode
// code that an interrupt vector can name and that runs one of them.
//
// An entry saves every register of the interrupted code (its 32-bit halves and
// FS and GS included, as the compiler's code uses them), loads DS and ES with the
// program's segment, moves to a stack of its own when the interrupt did not come
// on the program's stack, and hands the handler a register block. It then copies
// the block's AX to DX back, puts every register back, and makes a far return,
// either into an IRET of its own or, when the handler asked to pass the interrupt
// on, to the address it gave, as if the entry had never run.
#include <cstddef>

#include "platform/dos/dos_machine.h"
#include "platform/services.h"

namespace {

// What an entry builds on the handler's stack. The handler sees the registers;
// ChainInterrupt, called from the handler, fills in where the interrupt goes on.
struct HandlerFrame {
  Regs regs;
  FarAddress chainTo = 0;  // 0: back to the interrupted code
};

// The program has three handlers (interrupts 9, 1Bh and 24h).
constexpr int Entries = 3;
InterruptHandler g_handlers[Entries];

}  // namespace

// For an interrupt that came on someone else's stack, as from inside DOS or the
// BIOS. Handlers that interrupt a handler find the program's segment in SS and
// stay on whatever stack they came on.
//
// The keyboard guard runs the BIOS's keyboard handler on it, and whatever that
// lets in: the keyboard intercept (INT 15h, AH=4Fh) of a resident keyboard
// driver and, once the handler enables interrupts, the interrupts of a higher
// priority (the timer, with the resident programs chained to INT 8 and 1Ch, the
// serial ports, a network card); the keyboard's own cannot come again before
// its end of interrupt. The entry and the guard take under 100 bytes of it
// (tests/dosbox reads its depth after a run with keys at every moment). DOS
// gives a hardware interrupt at most 512 bytes of stack for each level of
// nesting (STACKS=), and a resident program that needs more brings its own:
// 2 KB holds the guard and three such levels above the BIOS's handler.
constexpr uint16_t HandlerStackBytes = 2048;
// The stack is painted at start, so that how deep it was used can be read.
constexpr uint8_t StackPaint = 0xA5;
extern "C" {
alignas(16) uint8_t dos_handler_stack[HandlerStackBytes];
}

namespace {

[[gnu::used]] void EntryCode() {
  // The interrupted code's registers, as the entry leaves them on its stack: the
  // offsets of each from SP after the last push.
  asm volatile(
      ".pushsection .text.interrupt_entry, \"ax\"\n"
      ".code16\n"
      ".set .Lsaved_edx, 28\n"
      ".set .Lsaved_ebx, 24\n"
      ".set .Lsaved_ecx, 32\n"
      ".set .Lsaved_eax, 36\n"
      ".set .Lfar_return, 42\n"    // offset word, then the segment word
      ".set .Lentry_number, 44\n"  // pushed by the entry, in the far return's segment word
      ".Lentry_0: pushw $0\n"
      "  jmp .Lentry\n"
      ".Lentry_1: pushw $1\n"
      "  jmp .Lentry\n"
      ".Lentry_2: pushw $2\n"
      "  jmp .Lentry\n"
      ".Lentry:\n"
      "  pushw $0\n"
      "  pushfw\n"
      "  pushal\n"
      "  pushw %%ds\n"
      "  pushw %%es\n"
      "  pushw %%fs\n"
      "  pushw %%gs\n"
      "  movw %%ss, %%dx\n"
      "  movw %%cs, %%ax\n"
      "  movl %%esp, %%ebx\n"
      "  cmpw %%ax, %%dx\n"
      "  je 1f\n"
      "  movw %%ax, %%ss\n"
      "  movl %[stackTop], %%esp\n"
      "  jmp 2f\n"
      "1:\n"
      "  movzwl %%sp, %%esp\n"
      "2:\n"
      "  pushl %%edx\n"  // the interrupted SS and ESP, to go back to
      "  pushl %%ebx\n"
      "  movw %%ax, %%ds\n"
      "  movw %%ax, %%es\n"
      "  movw %%dx, %%fs\n"  // FS:BX: the saved registers
      "  movzwl %%bx, %%ebx\n"
      "  cld\n"
      "  subl %[frameBytes], %%esp\n"
      "  movw %%fs:.Lsaved_eax(%%ebx), %%ax\n"
      "  movw %%ax, %c[ax](%%esp)\n"
      "  movw %%fs:.Lsaved_ebx(%%ebx), %%ax\n"
      "  movw %%ax, %c[bx](%%esp)\n"
      "  movw %%fs:.Lsaved_ecx(%%ebx), %%ax\n"
      "  movw %%ax, %c[cx](%%esp)\n"
      "  movw %%fs:.Lsaved_edx(%%ebx), %%ax\n"
      "  movw %%ax, %c[dx](%%esp)\n"
      "  movb $0, %c[zf](%%esp)\n"
      "  movl $0, %c[chainTo](%%esp)\n"
      "  movzwl %%fs:.Lentry_number(%%ebx), %%esi\n"
      "  movl %%esp, %%eax\n"
      "  pushl %%eax\n"
      "  calll *%P[handlers](,%%esi,4)\n"
      "  addl $4, %%esp\n"
      // EBX survives the call; FS may not.
      "  movw %c[frameBytes]+4(%%esp), %%fs\n"
      "  movw %c[ax](%%esp), %%ax\n"
      "  movw %%ax, %%fs:.Lsaved_eax(%%ebx)\n"
      "  movw %c[bx](%%esp), %%ax\n"
      "  movw %%ax, %%fs:.Lsaved_ebx(%%ebx)\n"
      "  movw %c[cx](%%esp), %%ax\n"
      "  movw %%ax, %%fs:.Lsaved_ecx(%%ebx)\n"
      "  movw %c[dx](%%esp), %%ax\n"
      "  movw %%ax, %%fs:.Lsaved_edx(%%ebx)\n"
      "  movl %c[chainTo](%%esp), %%eax\n"
      "  testl %%eax, %%eax\n"
      "  jnz 3f\n"
      "  movw %%cs, %%ax\n"
      "  shll $16, %%eax\n"
      "  movw $.Lreturn, %%ax\n"
      "3:\n"
      "  movl %%eax, %%fs:.Lfar_return(%%ebx)\n"
      "  addl %[frameBytes], %%esp\n"
      "  cli\n"
      "  popl %%ebx\n"
      "  popl %%edx\n"
      "  movw %%dx, %%ss\n"
      "  movl %%ebx, %%esp\n"
      "  popw %%gs\n"
      "  popw %%fs\n"
      "  popw %%es\n"
      "  popw %%ds\n"
      "  popal\n"
      "  popfw\n"
      "  lretw\n"
      ".Lreturn:\n"
      "  iretw\n"
      ".code16gcc\n"
      ".popsection\n"
      // The entries by number; one more that does nothing, for a handler too many.
      ".pushsection .rodata\n"
      ".balign 2\n"
      ".globl dos_interrupt_entries\n"
      "dos_interrupt_entries:\n"
      "  .word .Lentry_0, .Lentry_1, .Lentry_2, .Lreturn\n"
      ".popsection\n"
      :
      : [stackTop] "i"(dos_handler_stack + sizeof dos_handler_stack),
        [frameBytes] "i"(sizeof(HandlerFrame)), [ax] "i"(offsetof(HandlerFrame, regs.ax)),
        [bx] "i"(offsetof(HandlerFrame, regs.bx)), [cx] "i"(offsetof(HandlerFrame, regs.cx)),
        [dx] "i"(offsetof(HandlerFrame, regs.dx)), [zf] "i"(offsetof(HandlerFrame, regs.zf)),
        [chainTo] "i"(offsetof(HandlerFrame, chainTo)), [handlers] "i"(g_handlers));
}

}  // namespace

extern "C" const uint16_t dos_interrupt_entries[Entries + 1];

FarAddress HandlerAddress(InterruptHandler handler) {
  if (g_handlers[0] == nullptr) {
    for (uint8_t& byte : dos_handler_stack) byte = StackPaint;
  }
  int entry = 0;
  while (entry < Entries && g_handlers[entry] != nullptr && g_handlers[entry] != handler) ++entry;
  if (entry < Entries) g_handlers[entry] = handler;
  return (static_cast<uint32_t>(dos::ProgramSegment()) << 16) | dos_interrupt_entries[entry];
}

void ChainInterrupt(FarAddress address, Regs& regs) {
  reinterpret_cast<HandlerFrame&>(regs).chainTo = address;
}

// The handler runs as under INT: the flags pushed, then a far call, which its
// IRET returns from. It keeps every register, as an interrupt handler must.
void CallInterruptHandler(FarAddress address, Regs&) {
  asm volatile(
      "pushfw\n"
      "lcallw *%[address]"
      :
      : [address] "m"(address)
      : "memory", "cc");
}
