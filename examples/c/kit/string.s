; memcpy, memset, memcmp and strlen for the C kit. Arguments in ER0, ER1,
; ER2, result in ER0, as GCC passes them with -mh and with -mh -mint32; an
; int argument is read from its low byte and an int result is returned
; sign-extended to 32 bits, so one object serves both int sizes. ER1..ER3
; may change (the compiler's call-used registers).
	.h8300h
	.section .text

; void *memcpy(void *dst, const void *src, size_t n)
	.global	_memcpy
_memcpy:
	mov.l	er0,@-er7
	mov.l	er2,er2
	beq	memcpy_end
memcpy_byte:
	mov.b	@er1+,r3l
	mov.b	r3l,@er0
	adds	#1,er0
	dec.l	#1,er2
	bne	memcpy_byte
memcpy_end:
	mov.l	@er7+,er0
	rts

; void *memset(void *dst, int c, size_t n)
	.global	_memset
_memset:
	mov.l	er0,er3
	mov.l	er2,er2
	beq	memset_end
memset_byte:
	mov.b	r1l,@er3
	adds	#1,er3
	dec.l	#1,er2
	bne	memset_byte
memset_end:
	rts

; int memcmp(const void *a, const void *b, size_t n): the difference of the
; first bytes that differ, as unsigned chars; 0 when all n are equal.
	.global	_memcmp
_memcmp:
	mov.l	er2,er2
	beq	memcmp_equal
memcmp_byte:
	mov.b	@er0+,r3l
	mov.b	@er1+,r3h
	cmp.b	r3h,r3l
	bne	memcmp_differ
	dec.l	#1,er2
	bne	memcmp_byte
memcmp_equal:
	sub.l	er0,er0
	rts
memcmp_differ:
	mov.b	r3l,r0l
	extu.w	r0
	mov.b	r3h,r2l
	extu.w	r2
	sub.w	r2,r0
	exts.l	er0
	rts

; size_t strlen(const char *s)
	.global	_strlen
_strlen:
	mov.l	er0,er1
strlen_byte:
	mov.b	@er1+,r2l
	bne	strlen_byte
	subs	#1,er1
	sub.l	er0,er1
	mov.l	er1,er0
	rts
