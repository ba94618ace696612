; Interrupt after XORC to CCR: one more instruction first.
	.macro	unmask
	xorc	#0x80,ccr
	.endm
	.include "hold_body.inc"
