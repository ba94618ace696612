/* Test programs for the board: loaded and started at 0xFFF300 by the boot ROM. */
OUTPUT_FORMAT("coff-h8300")
OUTPUT_ARCH(h8300h)
SECTIONS
{
  . = 0xfff300;
  .text : { *(.text) }
}
