; Arithmetic, logic and condition codes, checked with conditional branches.
	.h8300h
	.include "report.inc"
	.section .text
	.global _start
_start:
	mov.l	#0xfff000,er7
	check	1		; add.b: carry out and zero
	mov.b	#0xff,r1l
	add.b	#1,r1l
	bcc	fail:16
	bne	fail:16
	check	2		; add.w: signed overflow
	mov.w	#0x7fff,r2
	add.w	#1,r2
	bvc	fail:16
	bpl	fail:16
	cmp.w	#0x8000,r2
	bne	fail:16
	check	3		; 64-bit add with addx through bytes: 0x00ff + 0x0001
	mov.w	#0x00ff,r3
	mov.w	#0x0001,r4
	add.b	r4l,r3l
	addx	r4h,r3h
	cmp.w	#0x0100,r3
	bne	fail:16
	check	4		; sub.l / cmp.l and the signed conditions
	mov.l	#-5,er1
	mov.l	#3,er2
	cmp.l	er2,er1
	bge	fail:16
	bgt	fail:16
	blt	1f
	bra	fail:16
1:	cmp.l	er1,er2
	ble	fail:16
	bhi	fail:16		; unsigned, 3 is below 0xfffffffb
	check	5		; unsigned conditions
	mov.b	#10,r0l
	cmp.b	#20,r0l
	bhi	fail:16
	bcc	fail:16		; borrow expected
	cmp.b	#10,r0l
	bne	fail:16
	bcs	fail:16
	check	6		; neg, not, extu/exts
	mov.w	#1,r0
	neg.w	r0
	cmp.w	#0xffff,r0
	bne	fail:16
	not.w	r0
	bne	fail:16
	mov.b	#0x80,r0l
	exts.w	r0
	cmp.w	#0xff80,r0
	bne	fail:16
	extu.w	r0
	cmp.w	#0x0080,r0
	bne	fail:16
	check	7		; multiply and divide: 1234 * 56 / 7
	mov.w	#1234,r1
	mov.w	#56,r2
	mulxu.w	r2,er1		; er1 = 69104
	mov.l	er1,er3
	cmp.l	#69104,er3
	bne	fail:16
	mov.w	#7,r2
	divxu.w	r2,er3		; quotient 9872, remainder 0
	cmp.w	#9872,r3
	bne	fail:16
	mov.w	e3,r0
	bne	fail:16
	check	8		; signed divide: -100 / 7 = -14 rest -2
	mov.w	#-100,r1
	mov.b	#7,r0l
	divxs.b	r0l,r1
	cmp.b	#-14,r1l
	bne	fail:16
	cmp.b	#-2,r1h
	bne	fail:16
	check	9		; shifts and rotates through carry: 0x81 rotxl twice
	mov.b	#0x81,r0l
	andc	#0xfe,ccr	; C = 0
	rotxl.b	r0l		; 0x02, C = 1
	bcc	fail:16
	rotxl.b	r0l		; 0x05, C = 0
	bcs	fail:16
	cmp.b	#0x05,r0l
	bne	fail:16
	shar.b	r0l		; 0x02, C = 1
	bcc	fail:16
	shll.l	er0
	shlr.w	r0
	check	10		; decimal adjust: 0x19 + 0x28 = 0x47 (BCD)
	mov.b	#0x19,r0l
	add.b	#0x28,r0l
	daa	r0l
	cmp.b	#0x47,r0l
	bne	fail:16
	check	11		; BCD count to 99 and overflow into carry
	mov.b	#0,r1l
	mov.w	#99,r2
2:	add.b	#1,r1l
	daa	r1l
	dec.w	#1,r2
	bne	2b
	cmp.b	#0x99,r1l
	bne	fail:16
	add.b	#1,r1l
	daa	r1l
	bcc	fail:16
	bne	fail:16
	check	12		; logic on longs
	mov.l	#0xf0f0f0f0,er1
	mov.l	#0x0ff00ff0,er2
	and.l	er2,er1
	cmp.l	#0x00f000f0,er1
	bne	fail:16
	or.l	#0x0f000f00,er1
	xor.l	#0x0ff00ff0,er1
	bne	fail:16
	bra	pass
	verdict_labels
