; Reads the I/O hole at 0xFFFF1C, then exits with 9: with --strict the run
; ends at the read (status 4).
	.include "irq_shape.inc"
	.long	start
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	@0xffff1c:24,r0l
	mov.b	#9,r0l
	orc	#0x80,ccr
	sleep
