; long __mulsi3(long a, long b): the low 32 bits of a * b (the same for
; signed and unsigned operands). GCC calls it for 32-bit multiplication with
; -mh and -mh -mint32: a in ER0, b in ER1, product in ER0. ER2 and ER3
; change (call-used registers, as GCC expects of any call).
;
; With a = ah:al and b = bh:bl (16-bit halves):
;   a * b mod 2^32 = al*bl + ((ah*bl + al*bh) mod 2^16) << 16
	.h8300h
	.section .text
	.global	___mulsi3
___mulsi3:
	mov.w	e0,r2
	mulxu.w	r1,er2		; ah * bl
	mov.w	e1,r3
	mulxu.w	r0,er3		; bh * al
	add.w	r3,r2		; cross terms, low 16 bits
	mulxu.w	r1,er0		; al * bl
	add.w	r2,e0
	rts
