; Counts the passes of its polling loop in RAM while it waits for a byte on
; SCI1, then sends the count, high byte first, and counts again. Most of a
; pass is a delay without writes, longer than the board's run between two
; looks for a polling loop.
	.h8300h
	.section .text
	.global start
SCR1 = 0xba
TDR1 = 0xbb
SSR1 = 0xbc
start:
	mov.b	#0x30,r0l		; TE and RE on
	mov.b	r0l,@SCR1:8
	sub.w	r1,r1
	mov.w	r1,@count
wait_rx:
	mov.w	@count,r1		; the pass count lives in RAM only:
	inc.w	#1,r1			; registers and flags are the same
	mov.w	r1,@count		; at the start of every pass
	sub.w	r1,r1
	mov.b	#25,r2l
delay:
	dec.b	r2l
	bne	delay
	btst	#6,@SSR1:8		; RDRF
	beq	wait_rx
	bclr	#6,@SSR1:8
	mov.w	@count,r1
wait_tx_high:
	btst	#7,@SSR1:8		; TDRE
	beq	wait_tx_high
	mov.b	r1h,@TDR1:8
	bclr	#7,@SSR1:8
wait_tx_low:
	btst	#7,@SSR1:8
	beq	wait_tx_low
	mov.b	r1l,@TDR1:8
	bclr	#7,@SSR1:8
	bra	start
	.ifndef	COUNT_ELSEWHERE
	.align 1
count:
	.word	0
	.endif
