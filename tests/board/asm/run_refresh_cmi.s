; Run mode: the refresh controller as an interval timer. RTCOR = 99 at
; phi/2 with CMIE: a CMI (vector 21) every 200 states. The handler clears
; CMF and counts; the main program sleeps in between. After five
; interrupts the run ends asleep with R0L = 5 and R1L = RTCNT.
	.h8300h
	.section .text
	.global start
RTMCSR = 0xad
RTCNT = 0xae
RTCOR = 0xaf
	.long	start			; reset vector
	.org	21*4
	.long	cmi
	.org	0x100
start:
	mov.l	#0xffff00,er7
	sub.b	r0l,r0l
	mov.b	#99,r1l
	mov.b	r1l,@RTCOR:8
	mov.b	#0x48,r1l		; CMIE, CKS = 001 (phi/2)
	mov.b	r1l,@RTMCSR:8
	andc	#0x7f,ccr
idle:	sleep
	bra	idle
cmi:	bclr	#7,@RTMCSR:8		; CMF: read as 1, written 0
	inc.b	r0l
	cmp.b	#5,r0l
	bne	1f
	mov.b	@RTCNT:8,r1l
	orc	#0x80,ccr
	sleep
1:	rte
