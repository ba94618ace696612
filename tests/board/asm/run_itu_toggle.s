; Run mode: ITU channels 0 and 2 with TIOR IOA = 11 and clear on GRA = 99
; at phi, started together. After each of eight compare matches the
; program reads PADR: TIOCA0 (PA2) into R1L, TIOCA2 (PA6) into R2L, one bit
; a match, first match in bit 7. Channel 0 toggles (0xaa); channel 2 has no
; toggle output and gives 1 (0xff). Ends asleep with R0L = 0.
	.h8300h
	.section .text
	.global start
TSTR = 0x60
TCR0 = 0x64
TIOR0 = 0x65
TSR0 = 0x67
GRA0 = 0x6a
TCR2 = 0x78
TIOR2 = 0x79
GRA2 = 0x7e
PADR = 0xd3
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0x20,r0l		; clear on GRA, phi
	mov.b	r0l,@TCR0:8
	mov.b	r0l,@TCR2:8
	mov.w	#99,r0
	mov.w	r0,@0xffff00+GRA0:16
	mov.w	r0,@0xffff00+GRA2:16
	mov.b	#0x03,r0l		; IOA = 11
	mov.b	r0l,@TIOR0:8
	mov.b	r0l,@TIOR2:8
	mov.b	#0x05,r0l		; channels 0 and 2
	mov.b	r0l,@TSTR:8
	sub.b	r1l,r1l
	sub.b	r2l,r2l
	mov.b	#8,r3l
match:
	btst	#0,@TSR0:8		; IMFA0
	beq	match
	bclr	#0,@TSR0:8
	mov.b	@PADR:8,r4l
	shll.b	r1l
	btst	#2,r4l
	beq	1f
	or.b	#1,r1l
1:	shll.b	r2l
	btst	#6,r4l
	beq	2f
	or.b	#1,r2l
2:	dec.b	r3l
	bne	match
	sub.b	r0l,r0l
	orc	#0x80,ccr
	sleep
