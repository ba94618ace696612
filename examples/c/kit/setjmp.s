; setjmp and longjmp for the C kit. A jmp_buf holds ER4, ER5, ER6 (the
; registers GCC keeps across a call), the stack pointer as it is after
; setjmp returns, and setjmp's return address.
; Assembled once per int size: with --defsym KIT_INT32=1 longjmp's value
; is the 32-bit int of -mh -mint32 in ER1, without it the 16-bit int of -mh
; in R1.
	.h8300h
	.section .text

; int setjmp(jmp_buf env): saves the context in env (ER0); returns 0.
	.global	_setjmp
_setjmp:
	mov.l	er4,@er0
	mov.l	er5,@(4,er0)
	mov.l	er6,@(8,er0)
	mov.l	er7,er1
	adds	#4,er1
	mov.l	er1,@(12,er0)
	mov.l	@er7,er1
	mov.l	er1,@(16,er0)
	sub.l	er0,er0
	rts

; void longjmp(jmp_buf env, int val): returns from the setjmp that filled
; env once more, with val as its value (1 when val is 0). The function
; that called setjmp must not have returned since.
	.global	_longjmp
_longjmp:
	.ifdef	KIT_INT32
	mov.l	er1,er1
	bne	longjmp_value
	mov.l	#1,er1
	.else
	mov.w	r1,r1
	bne	longjmp_value
	mov.w	#1,r1
	.endif
longjmp_value:
	mov.l	@er0,er4
	mov.l	@(4,er0),er5
	mov.l	@(8,er0),er6
	mov.l	@(12,er0),er7
	mov.l	@(16,er0),er2
	mov.l	er1,er0
	jmp	@er2
