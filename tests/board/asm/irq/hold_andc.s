; Interrupt after ANDC to CCR: one more instruction first.
	.macro	unmask
	andc	#0x7f,ccr
	.endm
	.include "hold_body.inc"
