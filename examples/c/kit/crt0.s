; Start-up file of the C kit: the vector table, then from reset: the stack at
; the end of on-chip RAM, .data copied from its image in flash, .bss cleared,
; main(0, argv) called with argv pointing at a null pointer (a program on
; the chip has no command line). When main returns (or a program calls
; exit()), the CPU sleeps with every interrupt masked; R0L holds the exit
; status, which is what "h8board --exit-on-sleep" ends with.
	.h8300h

; Vector table: 4-byte entries in advanced mode, vectors 0..60. Entries that
; the chip does not use, and handlers a program does not define (see the
; PROVIDE lines of h8flash.ld), lead to vector N's stub at
; _unexpected_interrupt + 6 * N, which names the vector on SCI1 and ends the
; program (below).
	.ifdef ELF
	.section .vects,"a"	; ELF: loaded (COFF takes no attribute here)
	.else
	.section .vects
	.endif
	.long	_start			;  0 reset
	.long	_unexpected_interrupt + 6 * 1	;  1 reserved
	.long	_unexpected_interrupt + 6 * 2	;  2
	.long	_unexpected_interrupt + 6 * 3	;  3
	.long	_unexpected_interrupt + 6 * 4	;  4
	.long	_unexpected_interrupt + 6 * 5	;  5
	.long	_unexpected_interrupt + 6 * 6	;  6
	.long	_nmi_handler		;  7 NMI
	.long	_trap0_handler		;  8 TRAPA #0
	.long	_trap1_handler		;  9 TRAPA #1
	.long	_trap2_handler		; 10 TRAPA #2
	.long	_trap3_handler		; 11 TRAPA #3
	.long	_irq0_handler		; 12 IRQ0
	.long	_irq1_handler		; 13 IRQ1
	.long	_irq2_handler		; 14 IRQ2
	.long	_irq3_handler		; 15 IRQ3
	.long	_irq4_handler		; 16 IRQ4
	.long	_irq5_handler		; 17 IRQ5
	.long	_unexpected_interrupt + 6 * 18	; 18 reserved
	.long	_unexpected_interrupt + 6 * 19	; 19
	.long	_wovi_handler		; 20 watchdog interval timer
	.long	_cmi_handler		; 21 refresh compare match
	.long	_unexpected_interrupt + 6 * 22	; 22 reserved
	.long	_unexpected_interrupt + 6 * 23	; 23
	.long	_imia0_handler		; 24 ITU0 compare match A
	.long	_imib0_handler		; 25 ITU0 compare match B
	.long	_ovi0_handler		; 26 ITU0 overflow
	.long	_unexpected_interrupt + 6 * 27	; 27 reserved
	.long	_imia1_handler		; 28 ITU1
	.long	_imib1_handler		; 29
	.long	_ovi1_handler		; 30
	.long	_unexpected_interrupt + 6 * 31	; 31 reserved
	.long	_imia2_handler		; 32 ITU2
	.long	_imib2_handler		; 33
	.long	_ovi2_handler		; 34
	.long	_unexpected_interrupt + 6 * 35	; 35 reserved
	.long	_imia3_handler		; 36 ITU3
	.long	_imib3_handler		; 37
	.long	_ovi3_handler		; 38
	.long	_unexpected_interrupt + 6 * 39	; 39 reserved
	.long	_imia4_handler		; 40 ITU4
	.long	_imib4_handler		; 41
	.long	_ovi4_handler		; 42
	.long	_unexpected_interrupt + 6 * 43	; 43 reserved
	.long	_dend0a_handler		; 44 DMAC
	.long	_dend0b_handler		; 45
	.long	_dend1a_handler		; 46
	.long	_dend1b_handler		; 47
	.long	_unexpected_interrupt + 6 * 48	; 48 reserved
	.long	_unexpected_interrupt + 6 * 49	; 49
	.long	_unexpected_interrupt + 6 * 50	; 50
	.long	_unexpected_interrupt + 6 * 51	; 51
	.long	_eri0_handler		; 52 SCI0 receive error
	.long	_rxi0_handler		; 53 SCI0 receive data full
	.long	_txi0_handler		; 54 SCI0 transmit data empty
	.long	_tei0_handler		; 55 SCI0 transmit end
	.long	_eri1_handler		; 56 SCI1
	.long	_rxi1_handler		; 57
	.long	_txi1_handler		; 58
	.long	_tei1_handler		; 59
	.long	_adi_handler		; 60 A/D end

	.section .text
	.global	_start
_start:
	mov.l	#_stack_top,er7

	; .data: word copies from the flash image (the linker script aligns
	; both ends to 2).
	mov.l	#_data_load,er0
	mov.l	#_data_start,er1
	mov.l	#_data_end,er2
	bra	copy_test
copy:	mov.w	@er0+,r3
	mov.w	r3,@er1
	adds	#2,er1
copy_test:
	cmp.l	er2,er1
	blo	copy

	; .bss: cleared by words.
	mov.l	#_bss_start,er1
	mov.l	#_bss_end,er2
	sub.w	r3,r3
	bra	clear_test
clear:	mov.w	r3,@er1
	adds	#2,er1
clear_test:
	cmp.l	er2,er1
	blo	clear

	; argc in R0 (ER0 with -mint32), argv in ER1.
	sub.l	er0,er0
	mov.l	#no_arguments,er1
	jsr	@_main
	; main's int result is in R0 (ER0 with -mint32): fall into exit.

; void exit(int status): ends the program. I and UI mask every interrupt but
; NMI; a SLEEP that an NMI ends is entered again.
	.global	_exit
_exit:
	orc	#0xc0,ccr
exit_sleep:
	sleep
	bra	exit_sleep

; void abort(void): ends the program with status 134 (128 + 6, what a
; shell shows for a process ended by SIGABRT).
	.global	_abort
_abort:
	mov.b	#134,r0l
	bra	_exit

; An interrupt or trap that has no handler: one line on SCI1, such as
; "interrupt vector 28 (IMIA1) has no handler", then the end of the program
; with status 255. The vector table knows which vectors have no handler, so
; the line comes from here: each vector's stub loads its number. SCI1 is
; used as the program left it; when its transmitter is off, it is set to
; 9600 baud 8N1 for a 16 MHz clock (BRR 51), the kit's usual console.
	.equ	SMR1, 0xffffb8
	.equ	BRR1, 0xffffb9
	.equ	SCR1, 0xffffba
	.equ	TDR1, 0xffffbb
	.equ	SSR1, 0xffffbc

; The stubs, one per vector from 0 (never used: 0 is the reset), 6 bytes
; each: the entry for vector N is _unexpected_interrupt + 6 * N.
	.macro	no_handler_stub n
	mov.b	#\n,r0l
	jmp	@no_handler
	.endm
	.global	_unexpected_interrupt
_unexpected_interrupt:
	.irp	n,0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30
	no_handler_stub	\n
	.endr
	.irp	n,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,55,56,57,58,59,60
	no_handler_stub	\n
	.endr
	.if	. - _unexpected_interrupt - 6 * 61
	.error	"a stub is not 6 bytes"
	.endif

no_handler:			; R0L: the vector
	orc	#0xc0,ccr
	mov.b	r0l,r6l
	btst	#5,@SCR1:8	; TE
	bne	no_handler_print
	sub.b	r1l,r1l
	mov.b	r1l,@SCR1:8
	mov.b	r1l,@SMR1:8
	mov.b	#51,r1l
	mov.b	r1l,@BRR1:8
	mov.w	#416,r1		; over one bit time (1,667 states): passes of 6
no_handler_wait:
	dec.w	#1,r1
	bne	no_handler_wait
	mov.b	#0x20,r1l	; TE
	mov.b	r1l,@SCR1:8
no_handler_print:
	mov.l	#no_handler_text1,er2
	bsr	no_handler_puts
	mov.b	r6l,r0l		; the number in decimal, 1 or 2 digits
	extu.w	r0
	mov.b	#10,r1l
	divxu.b	r1l,r0		; r0l tens, r0h ones
	mov.b	r0h,r3l
	mov.b	r0l,r0l
	beq	no_handler_ones
	add.b	#'0',r0l
	bsr	no_handler_putc
no_handler_ones:
	mov.b	r3l,r0l
	add.b	#'0',r0l
	bsr	no_handler_putc
	mov.l	#no_handler_text2,er2
	bsr	no_handler_puts
	mov.b	r6l,r0l		; its name
	extu.w	r0
	extu.l	er0
	shll.l	er0
	shll.l	er0
	shll.l	er0
	mov.l	#vector_names,er2
	add.l	er0,er2
	mov.l	er2,er4
	add.l	#8,er4
no_handler_name:
	mov.b	@er2+,r0l
	beq	no_handler_named
	bsr	no_handler_putc
	cmp.l	er4,er2
	blo	no_handler_name
no_handler_named:
	mov.l	#no_handler_text3,er2
	bsr	no_handler_puts
no_handler_tend:
	btst	#2,@SSR1:8	; TEND: the line has left
	beq	no_handler_tend
	mov.b	#0xff,r0l
	jmp	@_exit

no_handler_puts:		; the string at ER2
	mov.b	@er2+,r0l
	beq	no_handler_puts_end
	bsr	no_handler_putc
	bra	no_handler_puts
no_handler_puts_end:
	rts

no_handler_putc:		; R0L once TDR1 is free
	btst	#7,@SSR1:8	; TDRE
	beq	no_handler_putc
	mov.b	r0l,@TDR1:8
	bclr	#7,@SSR1:8
	rts

	.section .rodata
no_handler_text1:
	.asciz	"interrupt vector "
no_handler_text2:
	.asciz	" ("
no_handler_text3:
	.asciz	") has no handler\r\n"
	.align	1
vector_names:			; 8 bytes each, padded with zeros
	.ascii	"reset\0\0\0"	; 0
	.ascii	"reserved"	; 1
	.ascii	"reserved"	; 2
	.ascii	"reserved"	; 3
	.ascii	"reserved"	; 4
	.ascii	"reserved"	; 5
	.ascii	"reserved"	; 6
	.ascii	"NMI\0\0\0\0\0"	; 7
	.ascii	"TRAPA0\0\0"	; 8
	.ascii	"TRAPA1\0\0"	; 9
	.ascii	"TRAPA2\0\0"	; 10
	.ascii	"TRAPA3\0\0"	; 11
	.ascii	"IRQ0\0\0\0\0"	; 12
	.ascii	"IRQ1\0\0\0\0"	; 13
	.ascii	"IRQ2\0\0\0\0"	; 14
	.ascii	"IRQ3\0\0\0\0"	; 15
	.ascii	"IRQ4\0\0\0\0"	; 16
	.ascii	"IRQ5\0\0\0\0"	; 17
	.ascii	"reserved"	; 18
	.ascii	"reserved"	; 19
	.ascii	"WOVI\0\0\0\0"	; 20
	.ascii	"CMI\0\0\0\0\0"	; 21
	.ascii	"reserved"	; 22
	.ascii	"reserved"	; 23
	.ascii	"IMIA0\0\0\0"	; 24
	.ascii	"IMIB0\0\0\0"	; 25
	.ascii	"OVI0\0\0\0\0"	; 26
	.ascii	"reserved"	; 27
	.ascii	"IMIA1\0\0\0"	; 28
	.ascii	"IMIB1\0\0\0"	; 29
	.ascii	"OVI1\0\0\0\0"	; 30
	.ascii	"reserved"	; 31
	.ascii	"IMIA2\0\0\0"	; 32
	.ascii	"IMIB2\0\0\0"	; 33
	.ascii	"OVI2\0\0\0\0"	; 34
	.ascii	"reserved"	; 35
	.ascii	"IMIA3\0\0\0"	; 36
	.ascii	"IMIB3\0\0\0"	; 37
	.ascii	"OVI3\0\0\0\0"	; 38
	.ascii	"reserved"	; 39
	.ascii	"IMIA4\0\0\0"	; 40
	.ascii	"IMIB4\0\0\0"	; 41
	.ascii	"OVI4\0\0\0\0"	; 42
	.ascii	"reserved"	; 43
	.ascii	"DEND0A\0\0"	; 44
	.ascii	"DEND0B\0\0"	; 45
	.ascii	"DEND1A\0\0"	; 46
	.ascii	"DEND1B\0\0"	; 47
	.ascii	"reserved"	; 48
	.ascii	"reserved"	; 49
	.ascii	"reserved"	; 50
	.ascii	"reserved"	; 51
	.ascii	"ERI0\0\0\0\0"	; 52
	.ascii	"RXI0\0\0\0\0"	; 53
	.ascii	"TXI0\0\0\0\0"	; 54
	.ascii	"TEI0\0\0\0\0"	; 55
	.ascii	"ERI1\0\0\0\0"	; 56
	.ascii	"RXI1\0\0\0\0"	; 57
	.ascii	"TXI1\0\0\0\0"	; 58
	.ascii	"TEI1\0\0\0\0"	; 59
	.ascii	"ADI\0\0\0\0\0"	; 60

; argv of main: the list of arguments, empty.
	.section .rodata
	.align	1
no_arguments:
	.long	0
