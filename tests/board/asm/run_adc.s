; Run mode: the A/D converter. P4 selects what to do: bits 2-0 CH, bit 3
; CKS, bit 4 SCAN (as in ADCSR), bit 5 low: wait for ADI (vector 60) asleep instead of
; polling ADF. ITU0 counts phi from just before ADST is set; the states
; to ADF (or to the handler) go to 0xfff008 (word), ADDRA-D to 0xfff000-7,
; and ADCSR at the end to 0xfff00a. Ends asleep with R0L = 0 (polled) or
; 60 (interrupt).
	.h8300h
	.section .text
	.global start
TSTR = 0x60
TCNT0 = 0x68
P4DR = 0xc7
ADCSR = 0xe8
OUT = 0xfff000
	.long	start			; reset vector
	.org	60*4
	.long	adi
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	@P4DR:8,r1l
	mov.b	r1l,r2l
	and.b	#0x1f,r1l		; CH, SCAN, CKS into place
	or.b	#0x20,r1l		; ADST
	btst	#5,r2l
	bne	poll
	or.b	#0x40,r1l		; ADIE
	andc	#0x7f,ccr
	bset	#0,@TSTR:8
	mov.b	r1l,@ADCSR:8
1:	sleep
	bra	1b
adi:	mov.w	@0xffff00+TCNT0:16,r3
	mov.b	#60,r0l
	bra	results
poll:	sub.b	r0l,r0l
	bset	#0,@TSTR:8
	mov.b	r1l,@ADCSR:8
1:	btst	#7,@ADCSR:8
	beq	1b
	mov.w	@0xffff00+TCNT0:16,r3
results:
	orc	#0x80,ccr
	mov.w	r3,@OUT+8:16
	mov.b	@ADCSR:8,r4l
	mov.b	r4l,@OUT+10:16
	bclr	#5,@ADCSR:8		; a scan stops
	mov.w	@0xffffe0:16,r4
	mov.w	r4,@OUT:16
	mov.w	@0xffffe2:16,r4
	mov.w	r4,@OUT+2:16
	mov.w	@0xffffe4:16,r4
	mov.w	r4,@OUT+4:16
	mov.w	@0xffffe6:16,r4
	mov.w	r4,@OUT+6:16
	sleep
