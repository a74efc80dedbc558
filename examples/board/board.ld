/* The simulated board: RAM from 0x80000000 (kseg0, cached) to 0x81FFFFFF. The program
   starts at 0x80001000; the stack grows down from the top of the first megabyte. */
OUTPUT_ARCH(mips)
ENTRY(_start)

MEMORY
{
  ram (rwx) : ORIGIN = 0x80001000, LENGTH = 0x000FF000
}

SECTIONS
{
  .text : { *(.text.start) *(.text .text.*) } > ram
  .rodata : { *(.rodata .rodata.*) } > ram
  .data : { *(.data .data.*) *(.sdata .sdata.*) } > ram
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*) *(.sbss .sbss.*) *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > ram
  __stack_top = ORIGIN(ram) + LENGTH(ram);
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.note.*) *(.gnu.attributes) }
}
