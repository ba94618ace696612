; Writer firmware: start-up, command loop and the three commands. Loaded and
; started at 0xFFF300 by the write-program.
	.h8300h
	.include "registers.inc"

	.section .start,"x"
	.global firmware_start
firmware_start:
	mov.l	#0xfffefc,er7
	jsr	@command_loop
halt:	bra	halt

	.section .text
	.global command_loop
command_loop:
	sub.b	r0l,r0l			; asynchronous, 8N1, clock undivided
	mov.b	r0l,@SMR1:24
	mov.b	#0x30,r0l		; TE and RE on, every interrupt off
	mov.b	r0l,@SCR1:24
	sub.w	r6,r6			; no write frame open
next_command:
	jsr	@sci_get_byte
	cmp.b	#0x72,r0l
	beq	read_command
	cmp.b	#0x65,r0l
	beq	erase_check_command
	cmp.b	#0x77,r0l
	beq	write_command
	bra	next_command		; anything else is dropped

; "e": ACK when the whole flash reads 0xFF, NAK at the first byte that does not.
erase_check_command:
	jsr	@blank_check
answer_result:				; R0 = 0: ACK, else NAK
	mov.w	r0,r0
	beq	answer_ack
answer_nak:
	mov.b	#NAK,r0l
	bra	answer
answer_ack:
	mov.b	#ACK,r0l
answer:
	jsr	@sci_put_byte
	bra	next_command

; "r" A2 A1 A0: the 512 bytes from the address, nothing else.
read_command:
	jsr	@read_address
	mov.w	#512,r5
read_loop:
	mov.b	@er4+,r0l
	jsr	@sci_put_byte
	dec.w	#1,r5
	bne	read_loop
	bra	next_command

; "w" A2 A1 A0 and 512 data bytes: each byte other than 0xFF is programmed
; before the next one is taken; ACK or NAK after the 512th. Once the
; receiver has lost bytes the frame can no longer be counted: the rest of it
; is taken in until the line is quiet, and the answer is NAK.
write_command:
	sub.w	r6,r6			; status: nothing failed, nothing lost
	bset	#STATUS_IN_FRAME,r6l
	jsr	@read_address
	mov.w	#512,r5
write_loop:
	btst	#STATUS_LOST,r6l
	bne	drain_frame
	jsr	@sci_get_byte
	btst	#STATUS_LOST,r6l
	bne	drain_frame
	cmp.b	#0xff,r0l		; erased cells already hold 0xFF
	beq	write_next
	btst	#STATUS_FAILED,r6l	; after a failure nothing more is programmed
	bne	write_next
	jsr	@program_byte
	mov.w	r0,r0
	beq	write_next
	bset	#STATUS_FAILED,r6l
write_next:
	adds	#1,er4
	dec.w	#1,r5
	bne	write_loop
	bclr	#STATUS_IN_FRAME,r6l
	mov.w	r6,r0
	bra	answer_result

; Quiet time: 64 polls per (BRR1 + 1). A poll takes 40 states and a
; character 320 (BRR1 + 1) states, so that is eight character times at any
; bit rate (2.2 ms at 38400 baud).
drain_frame:
	bclr	#STATUS_IN_FRAME,r6l	; from now on errors only mean activity
	mov.b	@BRR1:24,r0l
	extu.w	r0
	adds	#1,er0
	shll.w	r0
	shll.w	r0
	shll.w	r0
	shll.w	r0
	shll.w	r0
	shll.w	r0
	mov.w	r0,e1
drain_loop:
	jsr	@sci_get_byte_within
	bcc	drain_loop
	bra	answer_nak

; Takes the three address bytes, high first, into ER4 (upper 8 bits 0).
; After a receive error in a write frame the address is of no use; the
; write command sees STATUS_LOST and programs nothing.
read_address:
	jsr	@sci_get_byte
	mov.w	r0,e4
	jsr	@sci_get_byte
	mov.b	r0l,r4h
	jsr	@sci_get_byte
	mov.b	r0l,r4l
	rts
