; Run mode: counts in ER0 for ever, with a mark in ER1 and SP at the end of
; RAM: a target for the debugger's stub. The loop is at 0x110.
	.h8300h
	.section .text
	.global start
	.long	start			; reset vector
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.l	#0x12345678,er1
	sub.l	er0,er0
	bra	loop
	.org	0x110
loop:
	inc.l	#1,er0
	bra	loop
