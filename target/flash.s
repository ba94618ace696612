; Flash routines: the blank check and the programming of one byte. Every
; wait is a loop of DEC.W #1 and BPL, 6 states a pass: a count n gives
; n + 1 passes.
	.h8300h
	.include "registers.inc"
	.section .text

FLMCR_VPPE = 6
FLMCR_PV = 2
FLMCR_P = 0

; blank_check: R0 = 0 when every byte from 0x000000 to 0x01FFFF reads 0xFF,
; 0xFFFF at the first that does not. Uses ER1.
	.global blank_check
blank_check:
	sub.l	er1,er1
blank_loop:
	mov.b	@er1+,r0l
	cmp.b	#0xff,r0l
	bne	not_blank
	cmp.l	#0x20000,er1
	bne	blank_loop
	sub.w	r0,r0
	rts
not_blank:
	mov.w	#0xffff,r0
	rts

; program_byte: programs R0L into the flash byte at ER4; R0 = 0 when it
; verified, 0xFFFF when it still differed after the sixth pulse. Pulses of
; 41, 81, 161, 321, 641 and 1,281 passes, each under the watchdog. On
; return P, PV and VPPE are off, EBR1/EBR2 are 0 and the watchdog is
; stopped. Uses ER1, ER2, ER3; keeps ER4.
	.global program_byte
program_byte:
	mov.l	#FLMCR,er2
	bset	#FLMCR_VPPE,@er2
	mov.w	#15,r3			; 16 passes, 96 states
vppe_wait:
	dec.w	#1,r3
	bpl	vppe_wait
vppe_waited:
	mov.b	#0xff,r3l
	mov.b	r3l,@EBR1:24
	mov.b	r3l,@EBR2:24
	mov.b	r0l,@er4		; latch the data, once for all pulses
	mov.w	#40,r1			; first pulse count
	mov.b	#6,r0h			; pulses left
pulse:
	mov.w	#0xa57f,r3		; watchdog on: a stall with P set resets
	mov.w	r3,@TCSR:24
	bset	#FLMCR_P,@er2
	mov.w	r1,r3
pulse_wait:
	dec.w	#1,r3
	bpl	pulse_wait
pulse_end:
	bclr	#FLMCR_P,@er2
	mov.w	#0xa500,r3		; watchdog stopped
	mov.w	r3,@TCSR:24
	bset	#FLMCR_PV,@er2
	mov.w	#12,r3			; 13 passes, 78 states
verify_wait:
	dec.w	#1,r3
	bpl	verify_wait
verify_read:
	mov.b	@er4,r3l		; program-verify read
	bclr	#FLMCR_PV,@er2
	cmp.b	r0l,r3l
	beq	programmed
	shll.w	r1			; next pulse twice as long
	dec.b	r0h
	bne	pulse
	mov.w	#0xffff,r0
	bra	program_done
programmed:
	sub.w	r0,r0
program_done:
	sub.b	r3l,r3l
	mov.b	r3l,@EBR1:24
	mov.b	r3l,@EBR2:24
	bclr	#FLMCR_VPPE,@er2
	rts
