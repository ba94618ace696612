/* The debugger's end-to-end target: a function with locals to stop in, and
 * a variable in RAM that decides the exit status (the sum, 10, plus
 * `extra`), so that a debugger that sets it changes how the program ends. */
#include "h8regs.h"

volatile unsigned char extra = 3;

static unsigned sum_to(unsigned n)
{
    unsigned total = 0;
    unsigned i;
    for (i = 1; i <= n; ++i)
        total += i;
    return total;
}

int main(void)
{
    unsigned s = sum_to(4);
    return s + extra;
}
