; An IER write that enables IRQ0, flagged while its pin (P8.0, an output
; driving 0) is low in level mode.
	.macro	pending
	mov.b	#0x01,r1l
	mov.b	r1l,@P8DDR:8
	.endm
	.macro	enable
	mov.b	r1l,@IER:8
	.endm
	.include "enable_body.inc"
