; Sleeps between ITU0 compare-match interrupts every 10 ms (phi/8,
; GRA = 19999 at 16 MHz); the handler counts them in ER6 and toggles PA0.
	.h8300h
	.section .text
	.global start
TSTR = 0x60
TCR0 = 0x64
TIER0 = 0x66
TSR0 = 0x67
GRA0 = 0x6a
PADDR = 0xd1
PADR = 0xd3
	.long	start			; reset vector
	.org	24*4
	.long	imia0			; vector 24: ITU0 IMIA
	.org	0x100
start:
	mov.l	#0xffff00,er7
	sub.l	er6,er6
	mov.b	#0x01,r0l
	mov.b	r0l,@PADDR:8
	mov.b	#0x23,r0l		; clear on GRA, phi/8
	mov.b	r0l,@TCR0:8
	mov.w	#19999,r0
	mov.w	r0,@0xffff00+GRA0:16
	mov.b	#0x01,r0l		; IMIEA
	mov.b	r0l,@TIER0:8
	bset	#0,@TSTR:8
	andc	#0x7f,ccr
idle:
	sleep
	bra	idle
imia0:
	bclr	#0,@TSR0:8
	bnot	#0,@PADR:8
	inc.l	#1,er6
	rte
