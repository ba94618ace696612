; Polled byte input and output on serial channel 1.
	.h8300h
	.include "registers.inc"
	.section .text

; sci_get_byte: returns the next received byte in R0 (0 to 255) with C
; clear; waits without limit. Overrun, framing and parity errors stop the
; receiver until they are cleared: they are cleared at once and noted in R6L
; (STATUS_LOST). While a write frame is being counted (STATUS_IN_FRAME) the
; error ends the wait, with C set and no byte, so that the write command
; can see at once that bytes were lost; otherwise waiting goes on.
; sci_get_byte_within: the same, but also gives up with C set once E1 polls
; in a row found nothing (E1 = 0: no limit). Uses R0 and ER1.
	.global sci_get_byte, sci_get_byte_within
sci_get_byte:
	sub.w	e1,e1
sci_get_byte_within:
	mov.w	e1,r1
poll:
	mov.b	@SSR1:24,r0l
	mov.b	r0l,r0h
	and.b	#SSR_ERRORS,r0h
	bne	receive_error
	btst	#SSR_RDRF,r0l
	bne	received
	mov.w	r1,r1
	beq	poll
	dec.w	#1,r1
	bne	poll
	orc	#1,ccr			; the line stayed quiet
	rts
receive_error:
	and.b	#~SSR_ERRORS,r0l	; write 0 to the flags that read 1
	mov.b	r0l,@SSR1:24
	bset	#STATUS_LOST,r6l
	btst	#STATUS_IN_FRAME,r6l
	beq	sci_get_byte_within	; wait on, with the full limit
	orc	#1,ccr
	rts
received:
	mov.b	@RDR1:24,r1l
	mov.b	@SSR1:24,r0l
	and.b	#0xbf,r0l		; clear RDRF, write the rest back as read
	mov.b	r0l,@SSR1:24
	mov.b	r1l,r0l
	extu.w	r0
	andc	#0xfe,ccr
	rts

; sci_put_byte: sends R0L and returns once it has left the transmitter.
; Uses R1L.
	.global sci_put_byte
sci_put_byte:
	mov.b	@SSR1:24,r1l
	btst	#SSR_TDRE,r1l
	beq	sci_put_byte
	mov.b	r0l,@TDR1:24
	mov.b	@SSR1:24,r1l
	and.b	#0x7f,r1l		; clear TDRE: the byte goes out
	mov.b	r1l,@SSR1:24
wait_tend:
	mov.b	@SSR1:24,r1l
	btst	#SSR_TEND,r1l
	beq	wait_tend
	rts
