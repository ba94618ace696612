; A TIER write that enables a compare match already flagged (IMIA0).
	.macro	pending
	itu_matches_pending
	mov.b	#0xf9,r1l
	.endm
	.macro	enable
	mov.b	r1l,@TIER0:8
	.endm
	.include "enable_body.inc"
