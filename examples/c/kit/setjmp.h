/* <setjmp.h> of the C kit. */
#ifndef KIT_SETJMP_H
#define KIT_SETJMP_H

/* ER4, ER5, ER6, the stack pointer and the return address. */
typedef long jmp_buf[5];

/* Saves the calling context in env and returns 0; returns again, with
 * longjmp's value, when longjmp(env, val) is called later. */
int setjmp(jmp_buf env);
/* Resumes at the setjmp that filled env, which returns val (1 if val is 0).
 * The function that called setjmp must still be running. Variables of that
 * function changed after setjmp must be volatile to be seen again. */
void longjmp(jmp_buf env, int val) __attribute__((noreturn));

#endif
