; An SCR write that sets TIE while TDRE is 1 (as after reset): TXI1.
	.macro	pending
	mov.b	#0x80,r1l
	.endm
	.macro	enable
	mov.b	r1l,@SCR1:8
	.endm
	.include "enable_body.inc"
