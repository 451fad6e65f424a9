/* A .COM program: one segment, loaded at offset 100h after the program segment prefix, the code first
   and the start-up's entry at its first byte. The uninitialised data follows the file's end; the stack
   takes the rest of the segment. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.startup))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*) .init_array))
    __init_array_end = .;
    . = ALIGN(2);
  }
  __bss_start = .;
  .bss (NOLOAD) : {
    *(.bss .bss.* COMMON)
    . = ALIGN(2);
  }
  __bss_end = .;
  /* The stack grows down from the top of the segment, below it. */
  ASSERT(__bss_end <= 0xFFFC - 0x2000, "the program does not fit a .COM: 64 KB for code, data and an 8 KB stack")
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.ctors*) *(.dtors*) }
}
