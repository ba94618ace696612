; Run mode: SCI0 at its fastest rate (BRR 0: 500,000 baud at 16 MHz) sends
; 'x' without end; the program never stops by itself.
	.h8300h
	.section .text
	.global start
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	sub.b	r0l,r0l
	mov.b	r0l,@0xb1:8		; BRR0
	mov.w	#200,r1			; at least one bit time
1:	dec.w	#1,r1
	bne	1b
	mov.b	#0x20,r0l		; TE
	mov.b	r0l,@0xb2:8		; SCR0
	mov.b	#'x',r0l
2:	btst	#7,@0xb4:8		; SSR0.TDRE
	beq	2b
	mov.b	r0l,@0xb3:8		; TDR0
	bclr	#7,@0xb4:8
	bra	2b
