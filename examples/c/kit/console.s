; A small console on SCI1 (asynchronous, 8 data bits, no parity, 1 stop bit),
; by polling, for the C kit. Arguments and results as in string.s.
	.h8300h
	.equ	SMR1, 0xffffb8
	.equ	BRR1, 0xffffb9
	.equ	SCR1, 0xffffba
	.equ	TDR1, 0xffffbb
	.equ	SSR1, 0xffffbc
	.section .text

; void sci1_init(unsigned char brr): 8N1 at the rate that BRR1 = brr gives
; with the undivided clock (51: 9600 baud, 12: 38400 baud at 16 MHz), the
; transmitter and receiver on, no interrupts. The channel needs one bit
; time between setting the rate and enabling it: a bit is 32 * (brr + 1)
; states, the wait is 8 * (brr + 1) passes of 6 states.
	.global	_sci1_init
_sci1_init:
	sub.b	r1l,r1l
	mov.b	r1l,@SCR1:8
	mov.b	r1l,@SMR1:8
	mov.b	r0l,@BRR1:8
	extu.w	r0
	adds	#1,er0
	shll.w	r0
	shll.w	r0
	shll.w	r0
sci1_init_wait:
	dec.w	#1,r0
	bne	sci1_init_wait
	mov.b	#0x30,r1l	; TE and RE
	mov.b	r1l,@SCR1:8
	rts

; int putchar(int c): sends the byte c as it is (no newline translation)
; once the transmit data register is free; returns (unsigned char) c.
	.global	_putchar
_putchar:
	btst	#7,@SSR1:8	; TDRE
	beq	_putchar
	mov.b	r0l,@TDR1:8
	bclr	#7,@SSR1:8
	extu.w	r0
	extu.l	er0
	rts

; int puts(const char *s): sends s and then CR LF, the line end a terminal
; expects; returns 0.
	.global	_puts
_puts:
	mov.l	er0,er1
puts_byte:
	mov.b	@er1+,r0l
	beq	puts_end
	bsr	_putchar
	bra	puts_byte
puts_end:
	mov.b	#13,r0l
	bsr	_putchar
	mov.b	#10,r0l
	bsr	_putchar
	sub.l	er0,er0
	rts

; void put_decimal(unsigned long n): sends n in decimal, without a line end.
; Divides by 10 in two DIVXU.W steps (high word, then remainder:low word),
; so it needs no helper; the digits wait on the stack, lowest first.
	.global	_put_decimal
_put_decimal:
	push.l	er4
	push.l	er5
	mov.l	er0,er4
	sub.l	er5,er5		; digits on the stack
	mov.w	#10,r2
put_decimal_digit:
	mov.w	e4,r1
	extu.l	er1
	divxu.w	r2,er1		; r1 = high / 10, e1 = high % 10
	mov.w	e1,e3
	mov.w	r4,r3
	divxu.w	r2,er3		; r3 = (e1:low) / 10, e3 = the digit
	mov.w	r1,e4
	mov.w	r3,r4
	mov.w	e3,r0
	add.b	#48,r0l		; '0'
	push.w	r0
	adds	#1,er5
	mov.l	er4,er4
	bne	put_decimal_digit
put_decimal_out:
	pop.w	r0
	bsr	_putchar
	dec.l	#1,er5
	bne	put_decimal_out
	pop.l	er5
	pop.l	er4
	rts
