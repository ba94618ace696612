; Polled byte input and output on serial channel 1.
	.h8300h
	.include "registers.inc"
	.section .text

; sci_get_byte: waits without limit for the next byte and returns it in R0
; (0 to 255) with C clear. An overrun, framing or parity error, which stops
; the receiver until it is cleared, ends the wait instead: the error flags
; are cleared and C is set, with no byte. Uses R0 and R1L.
	.global sci_get_byte
sci_get_byte:
	mov.b	@SSR1:24,r0l
	mov.b	r0l,r1l
	and.b	#SSR_ERRORS,r1l
	bne	receive_error
	btst	#SSR_RDRF,r0l
	beq	sci_get_byte
received:
	mov.b	@RDR1:24,r1l
	mov.b	@SSR1:24,r0l
	and.b	#0xbf,r0l		; clear RDRF, write the rest back as read
	mov.b	r0l,@SSR1:24
	mov.b	r1l,r0l
	extu.w	r0
	andc	#0xfe,ccr
	rts
receive_error:
	and.b	#~SSR_ERRORS,r0l	; write 0 to the flags that read 1
	mov.b	r0l,@SSR1:24
	orc	#1,ccr
	rts

; sci_wait_quiet: takes in and drops whatever arrives, bytes and receive
; errors alike, and returns once the line has been quiet for eight
; character times. A character that starts on the line is seen only when
; its stop bit is in, one character time later, so the wait is for nine
; character times in which nothing arrives, counted afresh after each
; arrival. A character is 10 bits of 32 (BRR1 + 1) states (SMR1 clock
; undivided), so the wait is 2,880 (BRR1 + 1) states: that many divided by
; the cost of one poll, rounded up, at any BRR1 (1,783 polls, 37,443
; states at BRR1 = 12, 38462 baud). Uses R0, ER1 and R2.
QUIET_POLL_STATES = 21		; the loop at quiet_poll: 9 + 2 + 4 + 2 + 4
	.global sci_wait_quiet
sci_wait_quiet:
	mov.b	@BRR1:24,r0l
	extu.w	r0
	extu.l	er0
	adds	#1,er0
	mov.w	#9 * 10 * 32,r1
	mulxu.w	r1,er0
	add.l	#QUIET_POLL_STATES - 1,er0
	mov.w	#QUIET_POLL_STATES,r1
	divxu.w	r1,er0			; R0 = polls (at most 35,109)
	mov.w	r0,r2
quiet_restart:
	mov.w	r2,r1
quiet_poll:
	mov.b	@SSR1:24,r0l		; 9 states: 3 fetches of 2, an I/O read of 3
	and.b	#SSR_RDRF_MASK | SSR_ERRORS,r0l
	bne	quiet_activity
	dec.w	#1,r1
	bne	quiet_poll
	rts
quiet_activity:
	mov.b	@SSR1:24,r0l
	and.b	#~(SSR_RDRF_MASK | SSR_ERRORS),r0l ; clear them, the rest as read
	mov.b	r0l,@SSR1:24
	bra	quiet_restart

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
