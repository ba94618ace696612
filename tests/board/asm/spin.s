; Loops for ever without touching anything: bra .-2 (bytes 40 fe).
	.h8300h
	.section .text
	.global start
start:
	bra	start
