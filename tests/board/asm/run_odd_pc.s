; Run mode: a jump and a return to an odd address run from the even address
; below it; a jump to an odd address outside flash and RAM halts there.
	.h8300h
	.section .text
	.global start
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	jmp	@there+1:24
	.global there
there:
	mov.b	#0x55,r3l
	mov.l	#back+1,er0
	mov.l	er0,@-er7
	rts
	.global back
back:
	mov.b	#0x2a,r0l
	jmp	@0x020001:24
