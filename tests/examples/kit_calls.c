/* Links every routine of the C kit into one image, so that the tests can
 * call each of them on the board with chosen arguments. main() checks what
 * the start-up file prepared: initialised data copied from flash, .bss
 * cleared (the board starts with a pattern in RAM). */
#include "h8regs.h"

long __mulsi3(long, long);
long __divsi3(long, long);
long __modsi3(long, long);
unsigned long __udivsi3(unsigned long, unsigned long);
unsigned long __umodsi3(unsigned long, unsigned long);

typedef void (*routine)(void);
const routine kit_routines[] = {
    (routine)__mulsi3, (routine)__divsi3, (routine)__modsi3, (routine)__udivsi3,
    (routine)__umodsi3, (routine)memcpy, (routine)memset, (routine)memcmp,
    (routine)strlen, (routine)sci1_init, (routine)putchar, (routine)puts,
    (routine)put_decimal,
};

static long data_long = 0x12345678;
static char data_text[] = "data";
static long bss_long;
static char bss_block[40];

/* A trap that no handler serves: the start-up file's catch-all ends the
 * program with status 255. */
void trap_without_handler(void)
{
    __asm__ __volatile__("trapa #0");
}

int main(void)
{
    int i;
    if (data_long != 0x12345678 || memcmp(data_text, "data", 5) != 0)
        return 1;
    if (bss_long != 0)
        return 2;
    for (i = 0; i < (int)sizeof bss_block; ++i)
        if (bss_block[i] != 0)
            return 3;
    return kit_routines[0] != 0 ? 0 : 4;
}
