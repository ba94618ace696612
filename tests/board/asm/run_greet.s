; Run mode on SCI1 (or the channel at SCI_BASE) at 9600 baud: sends
; "hello\n", then answers every byte with its case swapped until a 'q'
; comes; then sleeps with interrupts masked, the number of bytes before the
; 'q' in R0L.
	.h8300h
	.section .text
	.global start
	.ifndef SCI_BASE
SCI_BASE = 0xb8
	.endif
SMR1 = SCI_BASE
BRR1 = SCI_BASE + 1
SCR1 = SCI_BASE + 2
TDR1 = SCI_BASE + 3
SSR1 = SCI_BASE + 4
RDR1 = SCI_BASE + 5
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0,r0l
	mov.b	r0l,@SCR1:8
	mov.b	r0l,@SMR1:8
	mov.b	#51,r0l			; 9600 baud at 16 MHz
	mov.b	r0l,@BRR1:8
	mov.w	#200,r1			; at least one bit time
1:	dec.w	#1,r1
	bne	1b
	mov.b	#0x30,r0l		; TE, RE
	mov.b	r0l,@SCR1:8
	mov.l	#text,er2
2:	mov.b	@er2+,r0l
	beq	3f
	bsr	send
	bra	2b
3:	mov.b	#0,r6l			; bytes seen
4:	btst	#6,@SSR1:8		; RDRF
	beq	4b
	mov.b	@RDR1:8,r0l
	bclr	#6,@SSR1:8
	cmp.b	#'q',r0l
	beq	5f
	inc.b	r6l
	xor.b	#0x20,r0l
	bsr	send
	bra	4b
5:	btst	#2,@SSR1:8		; TEND: the last byte has left
	beq	5b
	mov.b	r6l,r0l
	orc	#0x80,ccr
	sleep
	bra	5b
send:
	btst	#7,@SSR1:8		; TDRE
	beq	send
	mov.b	r0l,@TDR1:8
	bclr	#7,@SSR1:8
	rts
text:
	.ascii	"hello\n"
	.byte	0
