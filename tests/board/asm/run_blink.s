; Run mode: ITU0 counts phi/8 and clears on GRA = 19999, a compare match
; every 160,000 states; TIOCA0 (PA2) toggles by itself, and the IMIA0
; handler toggles PA0. After five interrupts the handler sleeps with
; interrupts masked: status 5 with --exit-on-sleep.
	.h8300h
	.section .text
	.global start
TSTR = 0x60
TCR0 = 0x64
TIOR0 = 0x65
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
	mov.b	#0,r6l
	mov.b	#0x01,r0l
	mov.b	r0l,@PADDR:8		; PA0 output, low
	mov.b	#0x23,r0l		; clear on GRA, phi/8
	mov.b	r0l,@TCR0:8
	mov.w	#19999,r0
	mov.w	r0,@0xffff00+GRA0:16
	mov.b	#0x03,r0l		; TIOCA0 toggles at each match
	mov.b	r0l,@TIOR0:8
	mov.b	#0x01,r0l		; IMIEA
	mov.b	r0l,@TIER0:8
	bset	#0,@TSTR:8
	andc	#0x7f,ccr
idle:
	sleep
	bra	idle
imia0:
	bclr	#0,@TSR0:8		; IMFA: read as 1, written 0
	mov.b	@PADR:8,r1l
	xor.b	#0x01,r1l
	mov.b	r1l,@PADR:8
	inc.b	r6l
	cmp.b	#5,r6l
	bne	1f
	mov.b	r6l,r0l
	sleep				; I is set in the handler: nothing wakes it
1:	rte
