; Echoes every byte received on SCI1, at the rate the boot ROM left.
	.h8300h
	.section .text
	.global start
SCR1 = 0xba
TDR1 = 0xbb
SSR1 = 0xbc
RDR1 = 0xbd
start:
	mov.b	#0x30,r0l		; TE and RE on
	mov.b	r0l,@SCR1:8
wait_rx:
	btst	#6,@SSR1:8		; RDRF
	beq	wait_rx
	mov.b	@RDR1:8,r1l
	bclr	#6,@SSR1:8
wait_tx:
	btst	#7,@SSR1:8		; TDRE
	beq	wait_tx
	mov.b	r1l,@TDR1:8
	bclr	#7,@SSR1:8
	bra	wait_rx
