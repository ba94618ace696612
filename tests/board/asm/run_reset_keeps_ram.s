; Run mode: RAM over a reset with power kept. From power-on (no mark at
; 0xfff000) the program copies the power-on contents of 0xfff002 to
; 0xfff003, writes the mark 0x5c and, unless P4.0 is low, starts the
; watchdog in watchdog mode at phi/2 (an overflow 512 states later), then
; spins. After a reset that kept RAM it finds the mark and ends asleep with
; R0L = 1, R1L = the power-on byte, R2L = RSTCSR (WRST in bit 7).
	.h8300h
	.section .text
	.global start
P4DR = 0xc7
RSTCSR = 0xab
MARK = 0xfff000
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	@MARK:16,r0l
	cmp.b	#0x5c,r0l
	beq	after_reset
	mov.b	@MARK+2:16,r0l
	mov.b	r0l,@MARK+3:16
	mov.b	#0x5c,r0l
	mov.b	r0l,@MARK:16
	btst	#0,@P4DR:8
	beq	spin
	mov.w	#0xa578,r0		; TCSR: WT = 1, TME = 1, phi/2
	mov.w	r0,@0xffa8:16
spin:
	bra	spin
after_reset:
	mov.b	#1,r0l
	mov.b	@MARK+3:16,r1l
	mov.b	@RSTCSR:8,r2l
	orc	#0x80,ccr
	sleep
