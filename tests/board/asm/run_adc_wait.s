; Run mode: waits about 150,000 states, then converts AN0 once (single
; mode, CKS = 1) and ends asleep with ADDRAH (the code's bits 9-2) as R0L.
	.h8300h
	.section .text
	.global start
ADCSR = 0xe8
ADDRAH = 0xe0
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.l	#25000,er1		; 6 states a pass
1:	dec.l	#1,er1
	bne	1b
	mov.b	#0x28,r1l		; ADST, CKS, AN0
	mov.b	r1l,@ADCSR:8
2:	btst	#7,@ADCSR:8
	beq	2b
	mov.b	@ADDRAH:8,r0l
	orc	#0x80,ccr
	sleep
