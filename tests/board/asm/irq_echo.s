; Echoes SCI1 input from the receive interrupt and sleeps in between. The
; handler sits at 0xFFF302, right after the first branch; the test puts that
; address into the vector table entry of RXI1 (vector 57) in flash.
	.h8300h
	.section .text
	.global start
SCR1 = 0xba
TDR1 = 0xbb
SSR1 = 0xbc
RDR1 = 0xbd
start:
	bra	main
rx_handler:
	mov.b	@RDR1:8,r0l
	bclr	#6,@SSR1:8
tx:
	btst	#7,@SSR1:8
	beq	tx
	mov.b	r0l,@TDR1:8
	bclr	#7,@SSR1:8
	rte
main:
	mov.l	#0xfffe00,er7
	mov.b	#0x70,r0l		; TE, RE and the receive interrupt on
	mov.b	r0l,@SCR1:8
	andc	#0x7f,ccr		; unmask interrupts
idle:
	sleep
	bra	idle
