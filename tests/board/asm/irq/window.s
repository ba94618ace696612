; The window "andc #0x7f,ccr; nop; orc #0x80,ccr" lets one pending
; interrupt in: the handler counts its runs (clearing the flag) and the
; status is that count, 1.
	.include "irq_shape.inc"
	vectors_to_handler
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0xf9,r1l
	mov.b	r1l,@TIER0:8
	itu_matches_pending
	sub.b	r4l,r4l
	andc	#0x7f,ccr
	nop
	orc	#0x80,ccr
	mov.b	r4l,r0l
	sleep
handler:
	bclr	#0,@TSR0:8
	inc.b	r4l
	rte
