; Run mode: software standby (SYSCR.SSBY = 1, STS = 000) with IRQ0-3
; enabled on falling edges and I = 0. The handlers of NMI and IRQ0-3 end
; the run asleep with R0L = their vector; a SLEEP that returns without a
; handler gives 0xee. P4.0 low selects the rising NMI edge (NMIEG = 1).
	.h8300h
	.section .text
	.global start
P4DR = 0xc7
SYSCR = 0xf2
ISCR = 0xf4
IER = 0xf5
	.long	start			; reset vector
	.org	7*4
	.long	nmi
	.org	12*4
	.long	irq0, irq1, irq2, irq3
	.org	0x100
start:
	mov.l	#0xffff00,er7
	mov.b	#0x8b,r1l		; SSBY, UE, RAME
	btst	#0,@P4DR:8
	bne	1f
	or.b	#0x04,r1l		; NMIEG
1:	mov.b	r1l,@SYSCR:8
	mov.b	#0x0f,r1l		; IRQ0-3: falling edge, enabled
	mov.b	r1l,@ISCR:8
	mov.b	r1l,@IER:8
	mov.b	#0xee,r0l
	andc	#0x7f,ccr
	sleep
	bra	done
nmi:	mov.b	#7,r0l
	bra	done
irq0:	mov.b	#12,r0l
	bra	done
irq1:	mov.b	#13,r0l
	bra	done
irq2:	mov.b	#14,r0l
	bra	done
irq3:	mov.b	#15,r0l
done:	orc	#0x80,ccr
	mov.b	#0x0b,r1l		; SSBY = 0: a plain SLEEP ends the run
	mov.b	r1l,@SYSCR:8
	sleep
