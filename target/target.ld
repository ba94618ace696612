/* Both target programs run from on-chip RAM at 0xFFF300; the entry comes
   first (section .start, else the first object). There is no data or bss:
   the programs keep everything in registers and on the stack, which the
   firmware puts at 0xFFFEFC; 32 bytes stay free below it. */
OUTPUT_FORMAT("coff-h8300")
OUTPUT_ARCH(h8300h)
SECTIONS
{
  . = 0xfff300;
  .text : {
    *(.start)
    *(.text)
  }
  ASSERT(. <= 0xfffedc, "program does not fit in RAM below the stack")
  /DISCARD/ : { *(.data) *(.bss) }
}
