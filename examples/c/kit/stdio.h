/* <stdio.h> of the C kit: output on SCI1 (call sci1_init of h8regs.h
 * first) and formatting into buffers. Bytes go out as they are: "\n" is
 * not turned into "\r\n" (puts sends "\r\n" after its line).
 *
 * Formats: %d %i %u %x %X %o %c %s %p %%, the flags - (left-justify),
 * 0 (pad with zeros), + and space (sign of d/i), # (0x for x/X, a leading
 * 0 for o), a width and a precision as digits or * (from an int argument),
 * the length modifiers l (long) and h (short); %p prints 0x and lowercase
 * hex digits; %s of NULL prints (null). No floating point, no %n, no ll;
 * anything else after % is printed as it stands. Each returns the number
 * of characters formatted.
 *
 * Compile with -ffreestanding (the kit's flags) or -fno-builtin-printf:
 * otherwise GCC turns printf("text\n") into puts("text"), which ends the
 * line with CR LF instead of LF. */
#ifndef KIT_STDIO_H
#define KIT_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#define EOF (-1)

/* Sends the byte c once the transmitter is free; returns (unsigned char) c. */
int putchar(int c);
/* Sends s and then CR LF; returns 0. */
int puts(const char *s);

/* Formats onto SCI1 through putchar. */
int printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char *format, va_list ap);
/* Formats into buf: at most size - 1 characters and a NUL (nothing for
 * size 0). Returns the length the whole text has, stored or not. */
int snprintf(char *buf, size_t size, const char *format, ...) __attribute__((format(printf, 3, 4)));
int vsnprintf(char *buf, size_t size, const char *format, va_list ap);
/* Formats into buf, which must be large enough, with a NUL. */
int sprintf(char *buf, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
