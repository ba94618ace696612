; Run mode: what the first byte of P4 (pins, all pulled up unless --pin
; says otherwise) selects: 0xff reads unmapped space and exits with 9;
; bit 0 low jumps outside flash and RAM; bit 1 low executes an invalid
; instruction; bit 2 low spins for ever.
	.h8300h
	.section .text
	.global start
P4DR = 0xc7
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	@P4DR:8,r1l
	btst	#0,r1l
	beq	away
	btst	#1,r1l
	beq	invalid
	btst	#2,r1l
	beq	spin
	.global unmapped
unmapped:
	mov.b	@0x030000:24,r0l
	mov.b	#9,r0l
	orc	#0x80,ccr
	sleep
away:
	jmp	@0x020000:24
invalid:
	.word	0x0110			; no instruction
spin:
	bra	spin
