/* hello: vectors at 0, code from 0x100, the table in the last flash block. */
OUTPUT_FORMAT("coff-h8300")
OUTPUT_ARCH(h8300h)
ENTRY(_start)
SECTIONS
{
  .vects 0x000000 : { *(.vects) }
  .text  0x000100 : { *(.text) *(.data) }
  .upcase 0x01fe00 : { *(.upcase) }
  .bss   0xffef10 (NOLOAD) : { *(.bss) }
}
