/* Formatted output: printf and vprintf through putchar (SCI1), snprintf,
 * vsnprintf and sprintf into a buffer. Conversions d i u x X o c s p %,
 * flags - 0 + space #, a width and a precision (numbers or *), and the
 * length modifiers l and h; no floating point. Contracts in stdio.h. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

/* Where the characters go: a buffer of `size` bytes (the last kept for the
 * terminating NUL), or putchar when buf is NULL and to_console is set.
 * `count` is every character formatted, stored or not. */
struct sink {
    char *buf;
    size_t size;
    size_t count;
    int to_console;
};

static void put(struct sink *s, char c)
{
    if (s->to_console)
        putchar((unsigned char)c);
    else if (s->count + 1 < s->size)
        s->buf[s->count] = c;
    ++s->count;
}

static void put_repeated(struct sink *s, char c, int n)
{
    while (n-- > 0)
        put(s, c);
}

/* The digits of n in base (8, 10 or 16), lowest first, into digits;
 * returns how many. */
static int to_digits(unsigned long n, unsigned base, int upper, char *digits)
{
    const char *set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    int len = 0;
    do {
        digits[len++] = set[n % base];
        n /= base;
    } while (n != 0);
    return len;
}

#define LEFT 1
#define ZERO 2
#define PLUS 4
#define SPACE 8
#define ALT 16
#define POINTER 32 /* "0x" even before 0 */

/* One number: sign or prefix, zeros to the precision (or to the width with
 * the 0 flag), padding to the width. */
static void put_number(struct sink *s, unsigned long n, int negative, unsigned base, int upper, int flags,
                       int width, int precision)
{
    char digits[11]; /* 2^32 - 1 in octal */
    const char *prefix = "";
    int len, zeros, pad, plen;
    len = to_digits(n, base, upper, digits);
    if (precision == 0 && n == 0)
        len = 0; /* "%.0d" of 0 prints no digit */
    if (negative)
        prefix = "-";
    else if (flags & PLUS)
        prefix = "+";
    else if (flags & SPACE)
        prefix = " ";
    else if ((flags & POINTER) || ((flags & ALT) && base == 16 && n != 0))
        prefix = upper ? "0X" : "0x";
    plen = (int)strlen(prefix);
    zeros = precision > len ? precision - len : 0;
    if ((flags & ALT) && base == 8 && zeros == 0 && (len == 0 || digits[len - 1] != '0'))
        zeros = 1;
    pad = width - plen - zeros - len;
    if (pad < 0)
        pad = 0;
    if ((flags & ZERO) && !(flags & LEFT) && precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!(flags & LEFT))
        put_repeated(s, ' ', pad);
    while (*prefix)
        put(s, *prefix++);
    put_repeated(s, '0', zeros);
    while (len > 0)
        put(s, digits[--len]);
    if (flags & LEFT)
        put_repeated(s, ' ', pad);
}

static void put_text(struct sink *s, const char *text, int flags, int width, int precision)
{
    int len = 0, pad;
    while ((precision < 0 || len < precision) && text[len])
        ++len;
    pad = width > len ? width - len : 0;
    if (!(flags & LEFT))
        put_repeated(s, ' ', pad);
    while (len-- > 0)
        put(s, *text++);
    if (flags & LEFT)
        put_repeated(s, ' ', pad);
}

static void format(struct sink *s, const char *f, va_list ap)
{
    for (; *f; ++f) {
        int flags = 0, width = 0, precision = -1, is_long = 0, is_short = 0;
        const char *start = f;
        char c;
        if (*f != '%') {
            put(s, *f);
            continue;
        }
        for (;;) {
            c = *++f;
            if (c == '-')
                flags |= LEFT;
            else if (c == '0')
                flags |= ZERO;
            else if (c == '+')
                flags |= PLUS;
            else if (c == ' ')
                flags |= SPACE;
            else if (c == '#')
                flags |= ALT;
            else
                break;
        }
        if (*f == '*') {
            width = va_arg(ap, int);
            if (width < 0) {
                flags |= LEFT;
                width = -width;
            }
            ++f;
        } else {
            while (*f >= '0' && *f <= '9')
                width = width * 10 + (*f++ - '0');
        }
        if (*f == '.') {
            ++f;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(ap, int);
                if (precision < 0)
                    precision = -1; /* as if none was given */
                ++f;
            } else {
                while (*f >= '0' && *f <= '9')
                    precision = precision * 10 + (*f++ - '0');
            }
        }
        if (*f == 'l') {
            is_long = 1;
            ++f;
        } else if (*f == 'h') {
            is_short = 1;
            ++f;
        }
        switch (c = *f) {
        case 'd':
        case 'i': {
            long v = is_long ? va_arg(ap, long) : va_arg(ap, int);
            if (is_short)
                v = (short)v;
            put_number(s, v < 0 ? 0UL - (unsigned long)v : (unsigned long)v, v < 0, 10, 0, flags, width,
                       precision);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long v = is_long ? va_arg(ap, unsigned long) : va_arg(ap, unsigned int);
            if (is_short)
                v = (unsigned short)v;
            put_number(s, v, 0, c == 'o' ? 8 : c == 'u' ? 10 : 16, c == 'X', flags & ~(PLUS | SPACE), width,
                       precision);
            break;
        }
        case 'p':
            put_number(s, (unsigned long)va_arg(ap, void *), 0, 16, 0, POINTER | (flags & LEFT), width, -1);
            break;
        case 'c': {
            char ch = (char)va_arg(ap, int);
            int pad = width > 1 ? width - 1 : 0;
            if (!(flags & LEFT))
                put_repeated(s, ' ', pad);
            put(s, ch);
            if (flags & LEFT)
                put_repeated(s, ' ', pad);
            break;
        }
        case 's': {
            const char *text = va_arg(ap, const char *);
            put_text(s, text ? text : "(null)", flags, width, precision);
            break;
        }
        case '%':
            put(s, '%');
            break;
        default:
            /* Not a conversion: the text as it stands. */
            while (start <= f && *start)
                put(s, *start++);
            if (!*f)
                --f;
            break;
        }
    }
}

int vsnprintf(char *buf, size_t size, const char *f, va_list ap)
{
    struct sink s;
    s.buf = buf;
    s.size = size;
    s.count = 0;
    s.to_console = 0;
    format(&s, f, ap);
    if (size > 0)
        buf[s.count < size ? s.count : size - 1] = '\0';
    return (int)s.count;
}

int snprintf(char *buf, size_t size, const char *f, ...)
{
    va_list ap;
    int n;
    va_start(ap, f);
    n = vsnprintf(buf, size, f, ap);
    va_end(ap);
    return n;
}

int sprintf(char *buf, const char *f, ...)
{
    va_list ap;
    int n;
    va_start(ap, f);
    n = vsnprintf(buf, (size_t)-1, f, ap);
    va_end(ap);
    return n;
}

int vprintf(const char *f, va_list ap)
{
    struct sink s;
    s.buf = NULL;
    s.size = 0;
    s.count = 0;
    s.to_console = 1;
    format(&s, f, ap);
    return (int)s.count;
}

int printf(const char *f, ...)
{
    va_list ap;
    int n;
    va_start(ap, f);
    n = vprintf(f, ap);
    va_end(ap);
    return n;
}
