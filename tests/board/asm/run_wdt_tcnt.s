; Run mode: a watchdog TCNT write (key 0x5a) while TME = 0 has no effect;
; R0L = TCNT read after it (0 on the chip). With TME = 1 (interval timer,
; phi/4096) the same write sets TCNT: R1L = TCNT read after it (0x80).
; Ends asleep.
	.h8300h
	.section .text
	.global start
TCNT = 0xa9
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.w	#0x5a80,r2
	mov.w	r2,@0xffa8:16
	mov.b	@TCNT:8,r0l
	mov.w	#0xa527,r3		; TCSR: interval timer, TME, phi/4096
	mov.w	r3,@0xffa8:16
	mov.w	r2,@0xffa8:16
	mov.b	@TCNT:8,r1l
	orc	#0x80,ccr
	sleep
