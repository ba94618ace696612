; Run mode: sleeps at once with interrupts masked; R0L (42) is the status
; with --exit-on-sleep.
	.h8300h
	.section .text
	.global start
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#42,r0l
	orc	#0x80,ccr
	sleep
	bra	start
