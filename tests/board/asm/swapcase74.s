; A 74-byte program for the boot ROM: raises SCI1 to four times the boot
; rate, like the write-program, then answers every received byte with the
; byte XOR 0x20 (letters change case), waiting for TEND each time.
	.h8300h
	.section .text
	.global start
BRR1 = 0xb9
SCR1 = 0xba
TDR1 = 0xbb
SSR1 = 0xbc
RDR1 = 0xbd
start:
	mov.l	#0xfffe00,er7
	mov.b	@BRR1:8,r0l
	shlr.b	r0l
	shlr.b	r0l
	mov.b	r0l,@BRR1:8
	mov.b	#0x30,r0l
	mov.b	r0l,@SCR1:8
loop:
	bsr	get_byte
	xor.b	#0x20,r0l
	bsr	put_byte
	bra	loop
get_byte:
	btst	#6,@SSR1:8
	beq	get_byte
	mov.b	@RDR1:8,r0l
	bclr	#6,@SSR1:8
	rts
put_byte:
	btst	#7,@SSR1:8
	beq	put_byte
	mov.b	r0l,@TDR1:8
	bclr	#7,@SSR1:8
wait_end:
	btst	#2,@SSR1:8		; TEND
	beq	wait_end
	rts
	.space	74 - (. - start)
