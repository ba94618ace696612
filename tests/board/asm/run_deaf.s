; Run mode: SCI0 and SCI1 set to 9600 baud with their receivers on, and
; then nothing: what arrives is never read (the channels overrun), and the
; program never ends.
	.h8300h
	.section .text
	.global start
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#51,r0l			; 9600 baud at 16 MHz
	mov.b	r0l,@0xb1:8		; BRR0
	mov.b	r0l,@0xb9:8		; BRR1
	mov.w	#200,r1			; at least one bit time
1:	dec.w	#1,r1
	bne	1b
	mov.b	#0x30,r0l		; TE, RE
	mov.b	r0l,@0xb2:8		; SCR0
	mov.b	r0l,@0xba:8		; SCR1
2:	bra	2b
