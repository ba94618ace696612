; Reads a register of a module that is not modelled (the DMAC's MAR0AR at
; 0xFFFF20), then exits with 9: with --strict the run ends at the read.
	.include "irq_shape.inc"
	.long	start
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	@0xffff20:24,r0l
	mov.b	#9,r0l
	orc	#0x80,ccr
	sleep
