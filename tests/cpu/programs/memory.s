; Addressing modes, block moves, bit operations on memory.
	.h8300h
	.include "report.inc"
	.section .text
	.global _start
_start:
	mov.l	#0xfff000,er7
	check	1		; fill 64 bytes with @-ern, read back with @ern+
	mov.l	#0xff8040,er1
	mov.b	#64,r2l
1:	mov.b	r2l,@-er1
	dec.b	r2l
	bne	1b
	cmp.l	#0xff8000,er1
	bne	fail:16
	mov.b	#1,r2l
2:	mov.b	@er1+,r3l
	cmp.b	r2l,r3l
	bne	fail:16
	inc	r2l
	cmp.b	#65,r2l
	bne	2b
	check	2		; eepmov.b copies the 64 bytes
	mov.l	#0xff8000,er5
	mov.l	#0xff9000,er6
	mov.b	#64,r4l
	eepmov.b
	cmp.b	#0,r4l
	bne	fail:16
	mov.l	#0xff9000,er1
	mov.b	@(63:16,er1),r0l
	cmp.b	#64,r0l
	bne	fail:16
	mov.b	@(-0x1000+1:24,er1),r0l	; 0xff8001
	cmp.b	#2,r0l
	bne	fail:16
	check	3		; word and long moves with displacements and absolutes
	mov.l	#0x11223344,er0
	mov.l	er0,@0xff8100:24
	mov.w	@0xff8102:24,r1
	cmp.w	#0x3344,r1
	bne	fail:16
	mov.l	#0xff8100,er2
	mov.w	@(2:16,er2),r3
	cmp.w	r1,r3
	bne	fail:16
	mov.l	@(0:24,er2),er4
	cmp.l	er0,er4
	bne	fail:16
	mov.b	@0x8101:16,r5l	; sign-extended: 0xff8101
	cmp.b	#0x22,r5l
	bne	fail:16
	check	4		; bit operations on @aa:8 and @ern
	mov.b	#0,r0l
	mov.b	r0l,@0xe0:8
	bset	#3,@0xe0:8
	bnot	#0,@0xe0:8
	mov.b	@0xe0:8,r0l
	cmp.b	#0x09,r0l
	bne	fail:16
	mov.l	#0xffffe0,er3
	btst	#3,@er3
	beq	fail:16
	bclr	#3,@er3
	btst	#3,@er3
	bne	fail:16
	mov.b	#0,r1l
	bld	#0,@er3		; C = 1
	bst	#7,@er3		; bit 7 = 1
	bixor	#7,@er3		; C = C xor not 1 = 1
	bcc	fail:16
	mov.b	@er3,r0l
	cmp.b	#0x81,r0l
	bne	fail:16
	mov.b	#2,r1h		; bit number in a register
	bset	r1h,@er3
	mov.b	@er3,r0l
	cmp.b	#0x85,r0l
	bne	fail:16
	check	5		; ldc/stc with memory
	ldc	#0x03,ccr
	stc	ccr,@-er7
	andc	#0,ccr
	ldc	@er7+,ccr
	stc	ccr,r0l
	cmp.b	#0x03,r0l
	bne	fail:16
	bra	pass
	verdict_labels
