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
next_command:
	jsr	@sci_get_byte
	bcs	drain_line		; a broken byte: its frame cannot be known
	cmp.b	#0x72,r0l
	beq	read_command
	cmp.b	#0x65,r0l
	beq	erase_check_command
	cmp.b	#0x77,r0l
	beq	write_command
	bra	next_command		; anything else is dropped

; After a receive error between commands (in a command byte or in the
; address of a read) the rest of the frame is taken in until the line is
; quiet, so that none of it is read as commands; nothing is answered. The
; host waits for an answer before it sends again, so nothing is lost.
drain_line:
	jsr	@sci_wait_quiet
	bra	next_command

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

; "r" A2 A1 A0: the 512 bytes from the address, nothing else. Reading does
; no harm wherever the address points.
read_command:
	jsr	@read_address
	bcs	drain_line
	mov.w	#512,r5
read_loop:
	mov.b	@er4+,r0l
	jsr	@sci_put_byte
	dec.w	#1,r5
	bne	read_loop
	bra	next_command

; "w" A2 A1 A0 and 512 data bytes: each byte other than 0xFF is programmed
; before the next one is taken; ACK or NAK after the 512th. A block that
; does not lie wholly in the flash is refused: it counts as failed from the
; start, so its bytes are taken in, none is programmed, and the answer is
; NAK. R6 is block_failed.
write_command:
	jsr	@read_address
	bcs	drain_frame
	sub.w	r6,r6
	cmp.l	#FLASH_END - 512,er4
	bls	write_block
	mov.w	#1,r6			; not in the flash: program nothing
write_block:
	mov.w	#512,r5
write_loop:
	jsr	@sci_get_byte
	bcs	drain_frame
	cmp.b	#0xff,r0l		; erased cells already hold 0xFF
	beq	write_next
	mov.w	r6,r6			; after a failure nothing more is programmed
	bne	write_next
	jsr	@program_byte
	mov.w	r0,r0
	beq	write_next
	mov.w	#1,r6
write_next:
	adds	#1,er4
	dec.w	#1,r5
	bne	write_loop
	mov.w	r6,r0
	bra	answer_result

; Once the receiver has lost or broken bytes of a write frame, the frame
; can no longer be counted: nothing more is programmed, the rest of it is
; taken in until the line is quiet, and the answer is NAK.
drain_frame:
	jsr	@sci_wait_quiet
	bra	answer_nak

; Takes the three address bytes, high first, into ER4 (upper 8 bits 0).
; C set: one of them came with a receive error.
read_address:
	jsr	@sci_get_byte
	bcs	address_taken
	mov.w	r0,e4
	jsr	@sci_get_byte
	bcs	address_taken
	mov.b	r0l,r4h
	jsr	@sci_get_byte
	mov.b	r0l,r4l			; MOV leaves C as sci_get_byte set it
address_taken:
	rts
