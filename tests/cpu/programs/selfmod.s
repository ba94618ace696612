; Code that changes code: the relocation of a loader (copy 100 bytes
; lower and branch into the copy) and a routine whose immediate is patched.
	.h8300h
	.include "report.inc"
	.section .text
	.global _start
_start:
	mov.l	#0xfff000,er7
	check	1		; copy `routine` to RAM, run it, patch it, run it again
	mov.l	#routine,er5
	mov.l	#0xff8000,er6
	mov.b	#routine_end-routine,r4l
	eepmov.b
	mov.l	#0xff8000,er4
	jsr	@er4
	cmp.b	#0x11,r0l
	bne	fail:16
	mov.b	#0x22,r1l
	mov.b	r1l,@0xff8001:24	; the immediate of mov.b #0x11,r0l
	jsr	@er4
	cmp.b	#0x22,r0l
	bne	fail:16
	check	2		; the copy is rewritten as a whole by a block move
	mov.l	#routine2,er5
	mov.l	#0xff8000,er6
	mov.b	#routine_end-routine,r4l
	eepmov.b
	jsr	@er4
	cmp.b	#0x33,r0l
	bne	fail:16
	check	3		; relocate and branch 100 bytes back into the copy
	mov.l	#0xfff300,er3
	mov.l	#reloc,er5
	mov.l	er3,er6
	mov.b	#reloc_end-reloc,r4l
	eepmov.b		; reloc now runs at 0xfff300
	jmp	@er3
	bra	fail:16
	verdict_labels

routine:
	mov.b	#0x11,r0l
	rts
routine_end:
routine2:
	mov.b	#0x33,r0l
	rts

; Runs at 0xfff300; copies itself to 0xfff29c and continues in the copy.
reloc:
	mov.l	er3,er5
	mov.l	er3,er6
	sub.w	#100,r6
	mov.b	#100,r4l
	eepmov.b
	bra	in_copy-100	; branch distance = relocation distance
in_copy:
	mov.l	#0xfff29c+(in_copy-reloc),er0
	bsr	where
where:	pop.l	er1		; own address -> proves we run in the copy
	mov.l	#0xfff29c+(where-reloc),er2
	cmp.l	er1,er2
	bne	reloc_fail
	mov.l	#pass,er4
	jmp	@er4
reloc_fail:
	mov.l	#fail,er4
	jmp	@er4
	.space	64
reloc_end:
