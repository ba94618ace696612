; Run mode: ITU channels 0 and 1 synchronised (TSNC = 0x03). A TCNT0 write
; presets TCNT1: R1 = TCNT1 after writing 0x1234 to TCNT0 (counters
; stopped). Then channel 0 clears on GRA = 99 and channel 1 has CCLR = 11,
; both at phi from 0; after the first IMFA0 both stop: R2 = TCNT0,
; R3 = TCNT1 (equal on the chip: channel 1 was cleared with channel 0).
; Ends asleep with R0L = 0.
	.h8300h
	.section .text
	.global start
TSTR = 0x60
TSNC = 0x61
TCR0 = 0x64
TSR0 = 0x67
TCNT0 = 0x68
GRA0 = 0x6a
TCR1 = 0x6e
TCNT1 = 0x72
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0x03,r0l
	mov.b	r0l,@TSNC:8
	mov.w	#0x1234,r0
	mov.w	r0,@0xffff00+TCNT0:16
	mov.w	@0xffff00+TCNT1:16,r1
	mov.b	#0x20,r0l		; clear on GRA, phi
	mov.b	r0l,@TCR0:8
	mov.b	#0x60,r0l		; synchronous clear, phi
	mov.b	r0l,@TCR1:8
	mov.w	#99,r0
	mov.w	r0,@0xffff00+GRA0:16
	sub.w	r0,r0
	mov.w	r0,@0xffff00+TCNT0:16	; both from 0
	mov.b	#0x03,r0l
	mov.b	r0l,@TSTR:8
1:	btst	#0,@TSR0:8
	beq	1b
	sub.b	r0l,r0l
	mov.b	r0l,@TSTR:8
	mov.w	@0xffff00+TCNT0:16,r2
	mov.w	@0xffff00+TCNT1:16,r3
	orc	#0x80,ccr
	sleep
