; Write-program: started by the chip's boot ROM at 0xFFF300 with SCI1 at the
; boot rate. Raises the rate fourfold, moves itself 100 bytes lower, takes a
; 16-bit count and that many bytes into RAM from 0xFFF300 and jumps there.
	.h8300h
	.section .text
	.global write_program_start

RELOCATE = 100			; relocation distance, block length, branch back
BRR1 = 0xb9			; short absolute addresses (@aa:8 reaches 0xFFFFxx)
SCR1 = 0xba
SSR1 = 0xbc
RDR1 = 0xbd
RDRF = 6

write_program_start:
	mov.l	#0xfff300,er3		; load address, kept throughout
	mov.b	@BRR1:8,r0l		; four times the boot rate: BRR1 / 4
	shlr.b	r0l
	shlr.b	r0l
	mov.b	r0l,@BRR1:8
	mov.b	#0x30,r0l		; TE and RE on, every interrupt off
	mov.b	r0l,@SCR1:8
	mov.w	#RELOCATE,r4		; EEPMOV.B counts in R4L
	mov.l	er3,er7			; stack below the load address
	mov.l	er3,er5			; copy from here ...
	mov.l	er3,er6
	sub.w	#RELOCATE,r6		; ... to 100 bytes lower
	eepmov.b
	bra	receive - RELOCATE	; go on in the copy

; From here on the code runs only in the copy, 100 bytes below its link
; address: position independent except for the jump through ER3.
receive:
	bsr	loader_get_byte		; count, high byte first
	mov.b	r0l,r1h
	bsr	loader_get_byte
	mov.b	r0l,r1l
	mov.l	er3,er2
store_loop:
	bsr	loader_get_byte
	mov.b	r0l,@er2
	adds	#1,er2
	dec.w	#1,r1
	bne	store_loop
	jmp	@er3

; Waits for a received byte, returns it in R0L and clears RDRF.
loader_get_byte:
	btst	#RDRF,@SSR1:8
	beq	loader_get_byte
	mov.b	@RDR1:8,r0l
	bclr	#RDRF,@SSR1:8
	rts
