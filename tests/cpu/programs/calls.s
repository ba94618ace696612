; Subroutines, the stack, recursion and TRAPA through the vector table.
	.h8300h
	.include "report.inc"
	.section .text
	.global _start
_start:
	mov.l	#0xfff000,er7
	check	1		; push/pop round trip
	mov.l	#0x12345678,er0
	push.l	er0
	mov.w	#0xabcd,r1
	push.w	r1
	sub.l	er0,er0
	pop.w	r2
	pop.l	er3
	cmp.w	#0xabcd,r2
	bne	fail:16
	cmp.l	#0x12345678,er3
	bne	fail:16
	cmp.l	#0xfff000,er7
	bne	fail:16
	check	2		; recursive factorial of 8 = 40320
	mov.w	#8,r0
	bsr	fact:16
	cmp.l	#40320,er1
	bne	fail:16
	cmp.l	#0xfff000,er7
	bne	fail:16
	check	3		; jsr through a register, an absolute address and a vector
	mov.l	#seven,er4
	jsr	@er4
	cmp.b	#7,r0l
	bne	fail:16
	mov.b	#0,r0l
	jsr	@seven:24
	cmp.b	#7,r0l
	bne	fail:16
	mov.l	#seven,er4
	mov.l	er4,@0x80:16	; memory-indirect vector at 0x80
	mov.b	#0,r0l
	jsr	@@0x80:8
	cmp.b	#7,r0l
	bne	fail:16
	check	4		; trapa #2 -> vector 10 at 0x28, rte restores CCR
	mov.l	#trap_handler,er4
	mov.l	er4,@0x28:16
	ldc	#0x05,ccr	; Z and C set, I clear
	trapa	#2
	stc	ccr,r0l
	cmp.b	#0x05,r0l
	bne	fail:16
	cmp.b	#0x5a,r5l	; set by the handler
	bne	fail:16
	check	5		; jmp @@aa:8 and jmp @ern
	mov.l	#j1,er4
	mov.l	er4,@0x84:16
	jmp	@@0x84:8
	bra	fail:16
j1:	mov.l	#j2,er4
	jmp	@er4
	bra	fail:16
j2:	bra	pass

; er1 = r0! (r0 >= 1), recursive
fact:	cmp.w	#1,r0
	bhi	1f
	mov.l	#1,er1
	rts
1:	push.w	r0
	dec.w	#1,r0
	bsr	fact
	pop.w	r0
	mulxu.w	r0,er1		; er1 fits 16 bits before the last step
	rts

seven:	mov.b	#7,r0l
	rts

trap_handler:
	stc	ccr,r5h
	btst	#7,r5h		; I set on entry
	beq	fail:16
	mov.b	#0x5a,r5l
	rte
	verdict_labels
