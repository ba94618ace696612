/* <stdlib.h> of the C kit. */
#ifndef KIT_STDLIB_H
#define KIT_STDLIB_H

#include <stddef.h>

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 32767

/* Ends the program: every interrupt but NMI masked, the CPU asleep, the
 * low byte of status in R0L (the status "h8board --exit-on-sleep" ends
 * with). Returning from main does the same with main's value. */
void exit(int status) __attribute__((noreturn));
/* Ends the program as exit does, with status 134 (128 + SIGABRT). */
void abort(void) __attribute__((noreturn));

/* |n|; abs(INT_MIN) and labs(LONG_MIN) are returned as they are. */
int abs(int n);
long labs(long n);

/* The number at the start of s after white space: an optional sign, then
 * digits of base (2..36; 0: "0x..." hex, "0..." octal, else decimal; 16
 * allows "0x"). *end (when end is not NULL) is set after the last digit,
 * or to s when there is none (the result is then 0). Out of range: LONG_MAX
 * or LONG_MIN (strtol), ULONG_MAX (strtoul), and errno = ERANGE; a bad base
 * sets errno = EINVAL. strtoul negates a number with '-' modulo 2^32. */
long strtol(const char *s, char **end, int base);
unsigned long strtoul(const char *s, char **end, int base);
/* (int) strtol(s, NULL, 10). */
int atoi(const char *s);

/* Sorts n elements of size bytes at base in place, in the order compare
 * gives (<0, 0, >0 as its first argument goes before, with, after the
 * second). A heapsort: not stable, no recursion, no memory taken. */
void qsort(void *base, size_t n, size_t size, int (*compare)(const void *, const void *));
/* An element equal to *key in the sorted array, or NULL. compare gets key
 * first. */
void *bsearch(const void *key, const void *base, size_t n, size_t size,
              int (*compare)(const void *, const void *));

/* The heap: the RAM between the end of .bss and the stack. It grows up to
 * _stack_reserve bytes (512, see h8flash.ld) below the end of RAM and
 * never to within 64 bytes of the stack pointer at the time of the call;
 * a block costs its size rounded up to 4 plus a 4-byte header. Requests
 * that do not fit return NULL and set errno = ENOMEM. Not for interrupt
 * handlers: a handler that allocates while the program does can break the
 * heap. */
/* n bytes, aligned to 4; malloc(0) returns a unique pointer. */
void *malloc(size_t n);
/* n * size bytes set to 0; NULL also when n * size overflows. */
void *calloc(size_t n, size_t size);
/* ptr's block resized to n bytes, moved when it cannot grow in place (the
 * old block then freed); NULL when it fails, with ptr kept. realloc(NULL, n)
 * is malloc(n); realloc(ptr, 0) frees ptr and returns NULL. */
void *realloc(void *ptr, size_t n);
/* Gives back a block of malloc, calloc or realloc; free(NULL) does nothing. */
void free(void *ptr);

#endif
