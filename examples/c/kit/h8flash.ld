/* Linker script of the C kit: a program in the 128 KiB on-chip flash, run in
 * single-chip advanced mode (mode 7).
 *
 * Mode 7 decodes 20 address bits, so the on-chip RAM answers both at
 * 0x0FEF10 and at 0xFFEF10, and the I/O registers at 0x0FFF1C and 0xFFFF1C.
 * Everything here is linked at the 0xFFxxxx form: those addresses are what
 * the short absolute forms reach (@aa:16 is sign-extended, @aa:8 means
 * 0xFFFFxx), and pointers into RAM compare equal only when they use one form.
 *
 * Layout: the vector table at 0, code and constants after it, then the load
 * image of .data; in RAM .data, .bss, and the stack growing down from the
 * end of RAM. */
/* No OUTPUT_FORMAT: one script for both routes of the kit. Debian's
 * h8300-hms-ld writes its only format, COFF; h8300-elf-ld is given
 * --oformat elf32-h8300. */
OUTPUT_ARCH(h8300h)
ENTRY(_start)

MEMORY
{
  flash (rx)  : ORIGIN = 0x000000, LENGTH = 0x20000
  ram   (rwx) : ORIGIN = 0xFFEF10, LENGTH = 0x1000
}

/* Room kept free for the stack below its top; the link fails when .data
 * and .bss leave less. */
_stack_reserve = 0x200;

SECTIONS
{
  .vects 0x000000 : { *(.vects) } > flash
  .text : {
    *(.text) *(.text.*)
    *(.rodata) *(.rodata.*) *(.strings)
    . = ALIGN(2);
    _etext = .;
  } > flash
  .data : AT (_etext) {
    _data_start = .;
    *(.data) *(.data.*)
    . = ALIGN(2);
    _data_end = .;
  } > ram
  _data_load = LOADADDR(.data);
  .bss (NOLOAD) : {
    _bss_start = .;
    *(.bss) *(.bss.*) *(COMMON)
    . = ALIGN(2);
    _bss_end = .;
  } > ram
  _stack_top = 0xFFFF10;             /* end of RAM */
  _assert_ok = ASSERT(_stack_top - _bss_end >= (_stack_reserve), "h8flash.ld: .data and .bss leave too little RAM for the stack");
  _assert_ok = ASSERT(0x20000 - _data_load >= (_data_end - _data_start), "h8flash.ld: the program does not fit the 128 KiB flash");

  /* Interrupt handlers a program does not define go to the start-up file's
   * stub for their vector, which names the vector on SCI1 and ends the
   * program with status 255. */
  PROVIDE(_nmi_handler = _unexpected_interrupt + 6 * 7);
  PROVIDE(_trap0_handler = _unexpected_interrupt + 6 * 8);
  PROVIDE(_trap1_handler = _unexpected_interrupt + 6 * 9);
  PROVIDE(_trap2_handler = _unexpected_interrupt + 6 * 10);
  PROVIDE(_trap3_handler = _unexpected_interrupt + 6 * 11);
  PROVIDE(_irq0_handler = _unexpected_interrupt + 6 * 12);
  PROVIDE(_irq1_handler = _unexpected_interrupt + 6 * 13);
  PROVIDE(_irq2_handler = _unexpected_interrupt + 6 * 14);
  PROVIDE(_irq3_handler = _unexpected_interrupt + 6 * 15);
  PROVIDE(_irq4_handler = _unexpected_interrupt + 6 * 16);
  PROVIDE(_irq5_handler = _unexpected_interrupt + 6 * 17);
  PROVIDE(_wovi_handler = _unexpected_interrupt + 6 * 20);
  PROVIDE(_cmi_handler = _unexpected_interrupt + 6 * 21);
  PROVIDE(_imia0_handler = _unexpected_interrupt + 6 * 24);
  PROVIDE(_imib0_handler = _unexpected_interrupt + 6 * 25);
  PROVIDE(_ovi0_handler = _unexpected_interrupt + 6 * 26);
  PROVIDE(_imia1_handler = _unexpected_interrupt + 6 * 28);
  PROVIDE(_imib1_handler = _unexpected_interrupt + 6 * 29);
  PROVIDE(_ovi1_handler = _unexpected_interrupt + 6 * 30);
  PROVIDE(_imia2_handler = _unexpected_interrupt + 6 * 32);
  PROVIDE(_imib2_handler = _unexpected_interrupt + 6 * 33);
  PROVIDE(_ovi2_handler = _unexpected_interrupt + 6 * 34);
  PROVIDE(_imia3_handler = _unexpected_interrupt + 6 * 36);
  PROVIDE(_imib3_handler = _unexpected_interrupt + 6 * 37);
  PROVIDE(_ovi3_handler = _unexpected_interrupt + 6 * 38);
  PROVIDE(_imia4_handler = _unexpected_interrupt + 6 * 40);
  PROVIDE(_imib4_handler = _unexpected_interrupt + 6 * 41);
  PROVIDE(_ovi4_handler = _unexpected_interrupt + 6 * 42);
  PROVIDE(_dend0a_handler = _unexpected_interrupt + 6 * 44);
  PROVIDE(_dend0b_handler = _unexpected_interrupt + 6 * 45);
  PROVIDE(_dend1a_handler = _unexpected_interrupt + 6 * 46);
  PROVIDE(_dend1b_handler = _unexpected_interrupt + 6 * 47);
  PROVIDE(_eri0_handler = _unexpected_interrupt + 6 * 52);
  PROVIDE(_rxi0_handler = _unexpected_interrupt + 6 * 53);
  PROVIDE(_txi0_handler = _unexpected_interrupt + 6 * 54);
  PROVIDE(_tei0_handler = _unexpected_interrupt + 6 * 55);
  PROVIDE(_eri1_handler = _unexpected_interrupt + 6 * 56);
  PROVIDE(_rxi1_handler = _unexpected_interrupt + 6 * 57);
  PROVIDE(_txi1_handler = _unexpected_interrupt + 6 * 58);
  PROVIDE(_tei1_handler = _unexpected_interrupt + 6 * 59);
  PROVIDE(_adi_handler = _unexpected_interrupt + 6 * 60);
}
