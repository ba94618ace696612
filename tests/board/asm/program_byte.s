; Programs 0x5A into flash 0x000100 with one 41-pass pulse and a verify, in
; the order of the writer firmware, then sends the verify read on SCI1.
	.h8300h
	.section .text
	.global start
FLMCR = 0x40
EBR1 = 0x42
EBR2 = 0x43
TDR1 = 0xbb
SSR1 = 0xbc
start:
	mov.l	#0xfffe00,er7
	bset	#6,@FLMCR:8		; VPPE
	mov.w	#15,r1
	bsr	wait
	mov.b	#0xff,r0l
	mov.b	r0l,@EBR1:8
	mov.b	r0l,@EBR2:8
	mov.l	#0x100,er2
	mov.b	#0x5a,r0l
	mov.b	r0l,@er2		; latch
	mov.w	#0xa57f,r0
	mov.w	r0,@0xffa8:16
	bset	#0,@FLMCR:8		; P
	mov.w	#40,r1
	bsr	wait
	bclr	#0,@FLMCR:8
	mov.w	#0xa500,r0
	mov.w	r0,@0xffa8:16
	bset	#2,@FLMCR:8		; PV
	mov.w	#12,r1
	bsr	wait
	mov.b	@er2,r3l
	bclr	#2,@FLMCR:8
	mov.b	#0,r0l
	mov.b	r0l,@EBR1:8
	mov.b	r0l,@EBR2:8
	bclr	#6,@FLMCR:8
tx:
	btst	#7,@SSR1:8
	beq	tx
	mov.b	r3l,@TDR1:8
	bclr	#7,@SSR1:8
idle:
	bra	idle
; n + 1 passes of DEC.W and BPL.
wait:
	dec.w	#1,r1
	bpl	wait
	rts
