/* Run-mode test programs: in flash from address 0, vector table first. */
OUTPUT_FORMAT("coff-h8300")
OUTPUT_ARCH(h8300h)
SECTIONS
{
  . = 0;
  .text : { *(.text) }
}
