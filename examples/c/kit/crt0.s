; Start-up file of the C kit: the vector table, then from reset: the stack at
; the end of on-chip RAM, .data copied from its image in flash, .bss cleared,
; main(0, argv) called with argv pointing at a null pointer (a program on
; the chip has no command line). When main returns (or a program calls
; exit()), the CPU sleeps with every interrupt masked; R0L holds the exit
; status, which is what "h8board --exit-on-sleep" ends with.
	.h8300h

; Vector table: 4-byte entries in advanced mode, vectors 0..60. Entries that
; the chip does not use, and handlers a program does not define (see the
; PROVIDE lines of h8flash.ld), lead to _unexpected_interrupt.
	.ifdef ELF
	.section .vects,"a"	; ELF: loaded (COFF takes no attribute here)
	.else
	.section .vects
	.endif
	.long	_start			;  0 reset
	.long	_unexpected_interrupt	;  1 reserved
	.long	_unexpected_interrupt	;  2
	.long	_unexpected_interrupt	;  3
	.long	_unexpected_interrupt	;  4
	.long	_unexpected_interrupt	;  5
	.long	_unexpected_interrupt	;  6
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
	.long	_unexpected_interrupt	; 18 reserved
	.long	_unexpected_interrupt	; 19
	.long	_wovi_handler		; 20 watchdog interval timer
	.long	_cmi_handler		; 21 refresh compare match
	.long	_unexpected_interrupt	; 22 reserved
	.long	_unexpected_interrupt	; 23
	.long	_imia0_handler		; 24 ITU0 compare match A
	.long	_imib0_handler		; 25 ITU0 compare match B
	.long	_ovi0_handler		; 26 ITU0 overflow
	.long	_unexpected_interrupt	; 27 reserved
	.long	_imia1_handler		; 28 ITU1
	.long	_imib1_handler		; 29
	.long	_ovi1_handler		; 30
	.long	_unexpected_interrupt	; 31 reserved
	.long	_imia2_handler		; 32 ITU2
	.long	_imib2_handler		; 33
	.long	_ovi2_handler		; 34
	.long	_unexpected_interrupt	; 35 reserved
	.long	_imia3_handler		; 36 ITU3
	.long	_imib3_handler		; 37
	.long	_ovi3_handler		; 38
	.long	_unexpected_interrupt	; 39 reserved
	.long	_imia4_handler		; 40 ITU4
	.long	_imib4_handler		; 41
	.long	_ovi4_handler		; 42
	.long	_unexpected_interrupt	; 43 reserved
	.long	_dend0a_handler		; 44 DMAC
	.long	_dend0b_handler		; 45
	.long	_dend1a_handler		; 46
	.long	_dend1b_handler		; 47
	.long	_unexpected_interrupt	; 48 reserved
	.long	_unexpected_interrupt	; 49
	.long	_unexpected_interrupt	; 50
	.long	_unexpected_interrupt	; 51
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

; An interrupt or trap that has no handler ends the program with status 255.
	.global	_unexpected_interrupt
_unexpected_interrupt:
	mov.b	#0xff,r0l
	bra	_exit

; argv of main: the list of arguments, empty.
	.section .rodata
	.align	1
no_arguments:
	.long	0
