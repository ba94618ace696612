; Run mode: MSTCR (0xff5e) and RAMCR (0xff47) read their reset values
; (R0L, R1L) and keep a write with their reserved bits 1 (R2L after
; writing 0 to MSTCR, R3L after writing 0 to RAMCR). Ends asleep.
	.h8300h
	.section .text
	.global start
RAMCR = 0x47
MSTCR = 0x5e
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	@MSTCR:8,r0l
	mov.b	@RAMCR:8,r1l
	sub.b	r4l,r4l
	mov.b	r4l,@MSTCR:8
	mov.b	r4l,@RAMCR:8
	mov.b	@MSTCR:8,r2l
	mov.b	@RAMCR:8,r3l
	orc	#0x80,ccr
	sleep
