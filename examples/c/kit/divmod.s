; 32-bit division and remainder that GCC calls with -mh and -mh -mint32:
;   long __divsi3(long n, long d)            n / d, rounded toward zero
;   long __modsi3(long n, long d)            n % d, the sign of n
;   unsigned long __udivsi3(unsigned long n, unsigned long d)
;   unsigned long __umodsi3(unsigned long n, unsigned long d)
; n in ER0, d in ER1, result in ER0. ER1..ER3 may change, as GCC expects of
; any call (it keeps values that live across one in ER4..ER6).
;
; Division by zero does not trap: n / 0 gives -1 (0xFFFFFFFF) and n % 0
; gives n, signed and unsigned. LONG_MIN / -1 gives LONG_MIN and
; LONG_MIN % -1 gives 0 (the quotient wraps, as in two's complement).
	.h8300h
	.section .text

; The quotients are the cores' own results; the remainders come in ER2.
	.global	___umodsi3
___umodsi3:
	bsr	udivmod:16
	mov.l	er2,er0
	rts

	.global	___modsi3
___modsi3:
	bsr	sdivmod
	mov.l	er2,er0
	rts

; sdivmod (___divsi3): ER0 / ER1 signed; quotient in ER0, remainder in ER2.
; Divides the magnitudes, then gives the quotient the sign sign(n) xor
; sign(d) and the remainder the sign of n.
	.global	___divsi3
___divsi3:
sdivmod:
	mov.l	er1,er1
	beq	sdiv_zero
	mov.l	er0,er2
	xor.l	er1,er2
	mov.l	er2,@-er7	; bit 31: the quotient is negative
	mov.l	er0,@-er7	; bit 31: the remainder is negative
	mov.l	er0,er0
	bpl	sdiv_n
	neg.l	er0		; LONG_MIN stays 0x80000000, right as unsigned
sdiv_n:	mov.l	er1,er1
	bpl	sdiv_d
	neg.l	er1
sdiv_d:	bsr	udivmod
	mov.l	@er7+,er3
	mov.l	er3,er3
	bpl	sdiv_r
	neg.l	er2
sdiv_r:	mov.l	@er7+,er3
	mov.l	er3,er3
	bpl	sdiv_q
	neg.l	er0
sdiv_q:	rts
sdiv_zero:
	mov.l	er0,er2
	mov.l	#-1,er0
	rts

; udivmod (___udivsi3): ER0 / ER1 unsigned; quotient in ER0, remainder in
; ER2. Divisors below 2^16 use DIVXU.W (32 / 16 bits, the quotient must fit
; 16 bits): once when the dividend's upper half is below the divisor, else
; twice, high half then low half, as in long division by 16-bit digits.
; Larger divisors give a quotient below 2^16: 16 steps of shift and
; subtract.
	.global	___udivsi3
___udivsi3:
udivmod:
	mov.l	er1,er1
	beq	udiv_zero
	mov.w	e1,r3
	bne	udiv_long
	mov.w	e0,r3
	cmp.w	r1,r3
	bhs	udiv_two
	divxu.w	r1,er0		; R0 = quotient, E0 = remainder
	mov.w	e0,r2
	extu.l	er2
	extu.l	er0
	rts
udiv_two:
	extu.l	er3		; upper half of n
	divxu.w	r1,er3		; R3 = upper quotient, E3 = remainder < d
	mov.w	e3,e0
	divxu.w	r1,er0		; (E3:R0) / d: R0 = lower quotient
	mov.w	e0,r2
	extu.l	er2
	mov.w	r3,e0
	rts
udiv_long:
	; ER2 = remainder so far, starting with n's upper half (< d); the
	; lower half is shifted out of ER0's top, quotient bits come in below.
	; The shifted remainder never passes 32 bits: before each shift it is
	; at most the part of n shifted in so far, below 2^31.
	mov.w	e0,r2
	extu.l	er2
	mov.w	r0,e0
	sub.w	r0,r0
	mov.b	#16,r3l
udiv_step:
	shll.l	er0
	rotxl.l	er2
	cmp.l	er1,er2
	blo	udiv_next
	sub.l	er1,er2
	adds	#1,er0
udiv_next:
	dec.b	r3l
	bne	udiv_step
	rts
udiv_zero:
	mov.l	er0,er2
	mov.l	#-1,er0
	rts
