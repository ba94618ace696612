; Interrupt after LDC to CCR: one more instruction first.
	.macro	unmask
	ldc	#0x00,ccr
	.endm
	.include "hold_body.inc"
