// The entry of SKIM.COM. DOS jumps to offset 100h with CS = DS = ES = SS = the
// segment of the program prefix and the stack near the top of that segment.
//
// The compiler's code uses 32-bit registers, so everything before the processor
// test is hand-written 8086 code. The entry code sits in an assembly statement
// of a function that is never called, only so that it can name the facts of
// pc_facts.h and the program's own symbols as operands.
#include "common/entry.h"
#include "platform/dos/dos_machine.h"
#include "platform/pc_facts.h"

namespace {

[[gnu::used]] void EntryCode() {
  asm volatile(
      ".pushsection .text.entry, \"ax\"\n"
      ".code16\n"
      ".globl _start\n"
      "_start:\n"
      // A 386 lets bits 12 to 15 of the flags be cleared, and bits 12 to 14 be
      // set; the flags go back as DOS left them either way.
      "  pushfw\n"
      "  pushfw\n"
      "  popw %%ax\n"
      "  andw %[not8086], %%ax\n"
      "  pushw %%ax\n"
      "  popfw\n"
      "  pushfw\n"
      "  popw %%ax\n"
      "  andw %[high8086], %%ax\n"
      "  cmpw %[high8086], %%ax\n"
      "  je .Lold_processor\n"
      "  movw %[ioplNested], %%ax\n"
      "  pushw %%ax\n"
      "  popfw\n"
      "  pushfw\n"
      "  popw %%ax\n"
      "  popfw\n"
      "  testw %[ioplNested], %%ax\n"
      "  jz .Lold_processor\n"
      // The code, the data, the stack and the prefix must lie within the memory
      // that DOS gave the program: the prefix says where that memory ends.
      "  movw %c[memoryTop], %%ax\n"
      "  movw %%cs, %%bx\n"
      "  subw %%bx, %%ax\n"
      "  cmpw $__kept_paragraphs, %%ax\n"
      "  jb .Lno_memory\n"
      "  movl $__stack_top, %%esp\n"
      "  cld\n"
      "  movw $__bss_start, %%di\n"
      "  movw $__bss_end, %%cx\n"
      "  subw %%di, %%cx\n"
      "  xorb %%al, %%al\n"
      "  rep stosb\n"
      // All the memory behind the stack goes back to DOS, for the screen save
      // area and the text. ES is still the prefix's segment.
      "  movw $__kept_paragraphs, %%bx\n"
      "  movb %[resize], %%ah\n"
      "  int %[dos]\n"
      "  movw %[version], %%ax\n"
      "  int %[dos]\n"
      "  movw %%ax, %[versionWord]\n"
      "  calll %P[run]\n"
      "  movw %[terminate], %%ax\n"
      "  int %[dos]\n"
      ".Lold_processor:\n"
      "  movw $.Lold_processor_text, %%dx\n"
      "  jmp .Lrefuse\n"
      ".Lno_memory:\n"
      "  movw $.Lno_memory_text, %%dx\n"
      ".Lrefuse:\n"
      "  movb %[print], %%ah\n"
      "  int %[dos]\n"
      "  movw %[refused], %%ax\n"
      "  int %[dos]\n"
      ".Lold_processor_text: .ascii \"SKIM needs an 80386 or later.\\r\\n$\"\n"
      ".Lno_memory_text: .ascii \"Not enough memory for SKIM.\\r\\n$\"\n"
      ".code16gcc\n"
      ".popsection\n"
      :
      : [not8086] "i"(static_cast<uint16_t>(~ProcessorFlags::High8086Bits)),
        [high8086] "i"(ProcessorFlags::High8086Bits),
        [ioplNested] "i"(ProcessorFlags::IoplAndNested), [memoryTop] "i"(ProgramPrefix::MemoryTop),
        [resize] "i"(DosFunction::Resize), [version] "i"(dos::Function(DosFunction::GetVersion)),
        [terminate] "i"(dos::Function(DosFunction::Terminate, ExitCode::Done)),
        [refused] "i"(dos::Function(DosFunction::Terminate, ExitCode::NothingDone)),
        [print] "i"(DosFunction::PrintString), [dos] "i"(Vector::Dos),
        [versionWord] "m"(dos::g_versionWord), [run] "i"(RunSkim));
}

}  // namespace
