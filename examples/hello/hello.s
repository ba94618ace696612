; hello: greets over serial channel 1 (9600 baud, 8N1 at 16 MHz), then
; echoes every received byte in upper case and toggles the LED on port B
; bit 0 for each byte. Built for an H8/300H with 128 KiB flash, advanced
; mode, started from the reset vector.
	.h8300h

	.equ	SMR1,  0xffffb8
	.equ	BRR1,  0xffffb9
	.equ	SCR1,  0xffffba
	.equ	TDR1,  0xffffbb
	.equ	SSR1,  0xffffbc
	.equ	RDR1,  0xffffbd
	.equ	PBDDR, 0xffffd4
	.equ	PBDR,  0xffffd6

	.section .vects
	.long	_start			; reset vector

	.text
	.global	_start
_start:
	mov.l	#0xffff00,er7		; stack at the top of on-chip RAM
	sub.b	r0l,r0l
	mov.b	r0l,@SCR1:8		; serial channel off while it is set up
	mov.b	r0l,@SMR1:8		; asynchronous, 8N1, clock undivided
	mov.b	#51,r0l			; 9600 baud at 16 MHz
	mov.b	r0l,@BRR1:8
	mov.w	#200,r1			; at least one bit time before enabling
settle:	dec.w	#1,r1
	bne	settle
	mov.b	#0x30,r0l		; transmitter and receiver on, no interrupts
	mov.b	r0l,@SCR1:8
	mov.b	#0x01,r0l		; LED pin is an output
	mov.b	r0l,@PBDDR:8

	mov.l	#greeting,er4
greet:	mov.b	@er4+,r0l
	beq	echo
	bsr	putc
	bra	greet

echo:	bsr	getc
	mov.l	#upcase,er5
	extu.w	r0
	extu.l	er0
	add.l	er0,er5
	mov.b	@er5,r0l
	bsr	putc
	bnot	#0,@PBDR:8
	bra	echo

; getc: waits for a received byte and returns it in r0l; a receive error
; (overrun, framing, parity) is cleared so that reception goes on.
getc:	mov.b	@SSR1:8,r1l
	and.b	#0x38,r1l
	beq	getc_wait
	mov.b	@SSR1:8,r1l
	and.b	#0xc7,r1l
	mov.b	r1l,@SSR1:8
getc_wait:
	btst	#6,@SSR1:8		; RDRF
	beq	getc
	mov.b	@RDR1:8,r0l
	bclr	#6,@SSR1:8
	rts

; putc: sends r0l once the transmit data register is free.
putc:	btst	#7,@SSR1:8		; TDRE
	beq	putc
	mov.b	r0l,@TDR1:8
	bclr	#7,@SSR1:8
	rts

greeting:
	.ascii	"hello from flash\r\n"
	.byte	0

; Upper-case table in the last block of the flash.
	.section .upcase
upcase:
	.set	c, 0
	.rept	256
	.if	(c >= 0x61) & (c <= 0x7a)
	.byte	c - 0x20
	.else
	.byte	c
	.endif
	.set	c, c + 1
	.endr
