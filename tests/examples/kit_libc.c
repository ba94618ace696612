/* The C kit's library in one image, built with -mh (kit_libc) and with
 * -mh -mint32 (kit_libc32), so that the tests can call its routines on the
 * board; routines that take a function or a variable argument list are
 * reached through the small drivers below. main() records what the
 * start-up file passed it. */
#include <ctype.h>
#include <errno.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include "h8regs.h"

typedef void (*routine)(void);
const routine kit_routines[] = {
    (routine)strcmp, (routine)strncmp, (routine)strcpy, (routine)strncpy, (routine)strcat, (routine)strncat,
    (routine)strchr, (routine)strrchr, (routine)strstr, (routine)strspn, (routine)strcspn, (routine)memmove,
    (routine)memchr, (routine)isalnum, (routine)isalpha, (routine)isblank, (routine)iscntrl, (routine)isdigit,
    (routine)isgraph, (routine)islower, (routine)isprint, (routine)ispunct, (routine)isspace, (routine)isupper,
    (routine)isxdigit, (routine)tolower, (routine)toupper, (routine)abs, (routine)labs, (routine)atoi,
    (routine)strtol, (routine)strtoul, (routine)malloc, (routine)calloc, (routine)realloc, (routine)free,
    (routine)abort, (routine)exit, (routine)ffs, (routine)sci1_init,
};

/* What main was called with. */
long main_argc = -1;
char **main_argv;
char *main_argv0 = (char *)1;

int main(int argc, char **argv)
{
    main_argc = argc;
    main_argv = argv;
    main_argv0 = argv ? argv[0] : (char *)1;
    return kit_routines[0] != 0 ? 0 : 1;
}

/* ---- printf ---- */
char format_out[80];

/* Formats case i of printf_cases.h into format_out; returns snprintf's
 * value, or -1000 past the last case. */
long format_case(int i)
{
    int k = 0;
#define PRINTF_CASE(expected, ...)                                                                            \
    if (i == k++)                                                                                            \
        return snprintf(format_out, sizeof format_out, __VA_ARGS__);
#define PRINTF_INT_CASE(expected16, expected32, ...) PRINTF_CASE(expected16, __VA_ARGS__)
#include "printf_cases.h"
    return -1000;
}

/* snprintf with a buffer of `size` bytes at format_out. */
long format_bounded(unsigned long size) { return snprintf(format_out, size, "%s-%d", "abcdef", 12345); }

long format_sprintf(void) { return sprintf(format_out, "<%4d|%-3s|%c>", -7, "ok", '!'); }

long print_sample(void) { return printf("n=%d s=%s x=%04X\r\n", -12, "ab", 0xBEEFu); }

/* ---- qsort and bsearch ---- */
static int compare_longs(const void *a, const void *b)
{
    long x = *(const long *)a, y = *(const long *)b;
    return x < y ? -1 : x > y;
}

void sort_longs(long *a, unsigned long n) { qsort(a, n, sizeof *a, compare_longs); }

/* Records of 3 bytes, sorted by their first byte: an odd size. */
static int compare_first_byte(const void *a, const void *b)
{
    return *(const unsigned char *)a - *(const unsigned char *)b;
}

void sort_records3(unsigned char *a, unsigned long n) { qsort(a, n, 3, compare_first_byte); }

long *find_long(long key, long *a, unsigned long n) { return bsearch(&key, a, n, sizeof *a, compare_longs); }

/* ---- setjmp and longjmp ---- */
static jmp_buf jump;

static void dive(int depth, int value)
{
    if (depth == 0)
        longjmp(jump, value);
    dive(depth - 1, value);
    errno = 99; /* not reached */
}

/* setjmp, then longjmp(value) from `depth` calls deeper: returns what the
 * second return of setjmp gave plus 1000 per pass made before it. */
long jump_back(long value, int depth)
{
    volatile int passes = 0;
    int r = setjmp(jump);
    if (r != 0)
        return r + 1000L * passes;
    ++passes;
    dive(depth, (int)value);
    return -1;
}

/* ---- malloc ---- */
/* malloc(n) while `bytes` more of the stack are in use. */
void *malloc_with_stack_in_use(unsigned long n, unsigned long bytes)
{
    volatile char *p = __builtin_alloca(bytes);
    p[0] = 0;
    return malloc(n);
}
