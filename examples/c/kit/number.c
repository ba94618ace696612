/* Numbers from text and absolute values. Contracts in stdlib.h. */
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>

int abs(int n) { return n < 0 ? -n : n; }
long labs(long n) { return n < 0 ? -n : n; }

static int digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

/* The common part of strtol and strtoul: the magnitude of the number at s,
 * clamped to the largest magnitude the result can take (LONG_MAX,
 * -LONG_MIN or ULONG_MAX); *negative for a leading '-', *overflow when
 * clamped; *end after the last digit, or s when there is no number. */
static unsigned long parse(const char *s, char **end, int base, int is_signed, int *negative, int *overflow)
{
    const char *p = s;
    unsigned long n = 0, limit;
    int any = 0;
    *negative = 0;
    *overflow = 0;
    while (isspace((unsigned char)*p))
        ++p;
    if (*p == '+' || *p == '-')
        *negative = *p++ == '-';
    if (!is_signed)
        limit = ULONG_MAX;
    else
        limit = *negative ? (unsigned long)LONG_MAX + 1 : (unsigned long)LONG_MAX;
    /* "0x" counts only with a hex digit after it: "0xg" is 0 and "xg". */
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base >= 2 && base <= 36) {
        for (; digit_value(*p) < base; ++p) {
            unsigned long d = (unsigned long)digit_value(*p);
            any = 1;
            if (*overflow || n > (limit - d) / (unsigned long)base) {
                *overflow = 1;
                n = limit;
            } else {
                n = n * (unsigned long)base + d;
            }
        }
    } else {
        errno = EINVAL;
    }
    if (end)
        *end = (char *)(any ? p : s);
    if (*overflow)
        errno = ERANGE;
    return n;
}

long strtol(const char *s, char **end, int base)
{
    int negative, overflow;
    unsigned long n = parse(s, end, base, 1, &negative, &overflow);
    return negative ? (long)(0UL - n) : (long)n;
}

unsigned long strtoul(const char *s, char **end, int base)
{
    int negative, overflow;
    unsigned long n = parse(s, end, base, 0, &negative, &overflow);
    return negative && !overflow ? 0UL - n : n;
}

int atoi(const char *s) { return (int)strtol(s, NULL, 10); }
