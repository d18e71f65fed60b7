/* SKIM.COM: one flat image that DOS loads at offset 100h of the program's
   segment, right behind the program prefix, with CS = DS = ES = SS. Code, data,
   the zeroed data and the stack all live in that one 64 KB segment; everything
   past the stack is given back to DOS at start-up. */

OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = 4096;

SECTIONS
{
  . = 0x100;

  /* The entry code must be the first byte of the file. */
  .text : {
    KEEP(*(.text.entry))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;

  /* Nothing runs static constructors: the program must have none. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  ASSERT(SIZEOF(.init_array) == 0, "SKIM.COM runs no static constructors")

  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }

  .stack (NOLOAD) : {
    . = ALIGN(16);
    . += STACK_BYTES;
    __stack_top = .;
  }

  /* What the program keeps, program prefix included, in 16-byte paragraphs. */
  __kept_paragraphs = (__stack_top + 15) / 16;
  ASSERT(__stack_top < 0x10000, "SKIM.COM must fit one 64 KB segment")

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
