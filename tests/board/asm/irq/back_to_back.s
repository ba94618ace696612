; Two requests pending while masked (IMIA0, IMIA1). The first handler
; clears its flag and returns; the chip takes the second at once, with no
; main-program instruction between: status 0.
	.include "irq_shape.inc"
	.long	start
	.org	24 * 4
	.long	first
	.org	28 * 4
	.long	second
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0xf9,r1l		; IMIEA on both channels
	mov.b	r1l,@TIER0:8
	mov.b	r1l,@TIER1:8
	itu_matches_pending
	sub.b	r0l,r0l
	andc	#0x7f,ccr
	count_instructions
first:
	bclr	#0,@TSR0:8		; IMFA0 read as 1, written 0
	mov.b	r0l,r2l
	rte
second:
	sub.b	r2l,r0l			; main-program instructions between the two
	sleep
