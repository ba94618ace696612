; Interrupt control mode 1 (SYSCR.UE = 0). ITU0 is at priority level 1,
; ITU1 at level 0; with I = 1 and UI = 0 only level 1 is taken: ITU1's
; match (first, at 20 counts) must not be, ITU0's (at 50) must. The ITU0
; handler puts its CCR's I and UI bits (set by the entry) into R0L with
; bit 0, and sleeps: nothing can wake it, so the status is 0xc1. ITU1's
; handler would add bit 1. With P4.0 low, TRAPA #1 is tested instead: its
; handler's I and UI are the status (0xc0).
	.h8300h
	.section .text
	.global start
SYSCR = 0xf2
IPRA = 0xf8
TSTR = 0x60
TCR0 = 0x64
TIER0 = 0x66
GRA0 = 0x6a
TCR1 = 0x6e
TIER1 = 0x70
GRA1 = 0x74
P4DR = 0xc7
	.long	start			; reset vector
	.org	9*4
	.long	trap1			; vector 9: TRAPA #1
	.org	24*4
	.long	imia0			; vector 24: ITU0 IMIA
	.org	28*4
	.long	imia1			; vector 28: ITU1 IMIA
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0,r0l
	mov.b	#0x03,r1l		; UE = 0
	mov.b	r1l,@SYSCR:8
	btst	#0,@P4DR:8
	beq	trap
	mov.b	#0x04,r1l		; IPRA2: ITU0 at level 1
	mov.b	r1l,@IPRA:8
	mov.b	#0x20,r1l		; phi, clear on GRA
	mov.b	r1l,@TCR0:8
	mov.b	r1l,@TCR1:8
	mov.w	#50,r1
	mov.w	r1,@0xffff00+GRA0:16
	mov.w	#20,r1
	mov.w	r1,@0xffff00+GRA1:16
	mov.b	#0x01,r1l		; IMIEA
	mov.b	r1l,@TIER0:8
	mov.b	r1l,@TIER1:8
	ldc	#0x80,ccr		; I = 1, UI = 0
	mov.b	#0x03,r1l
	mov.b	r1l,@TSTR:8
1:	sleep
	bra	1b
imia1:
	or.b	#0x02,r0l
	rte
imia0:
	stc	ccr,r1l
	and.b	#0xc0,r1l
	or.b	r1l,r0l
	or.b	#0x01,r0l
	sleep
trap:
	andc	#0x3f,ccr		; I = 0, UI = 0
	trapa	#1
trap1:
	stc	ccr,r0l
	and.b	#0xc0,r0l
	sleep
