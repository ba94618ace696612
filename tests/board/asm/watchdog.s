; Starts the watchdog in watchdog mode (phi/4096) and stalls: the overflow
; after 256 counts resets the chip.
	.h8300h
	.section .text
	.global start
start:
	mov.w	#0xa57f,r0
	mov.w	r0,@0xffa8:16
stall:
	bra	stall
