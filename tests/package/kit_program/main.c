/* A program of two sources built with the kit's Makefile template from the
 * installed package: a timer interrupt counts, initialised data and .bss
 * are set up by the start-up file, long division goes through the kit's
 * helpers, and the run ends with main's value as the exit status. */
#include "h8regs.h"

extern volatile unsigned ticks;
void start_timer(void);

static long dividend = 123456789L;   /* .data */
static unsigned long seen[4];        /* .bss */

int main(void)
{
    unsigned i;

    sci1_init(SCI_BRR(16000000, 9600));
    for (i = 0; i < 4; ++i)
        if (seen[i] != 0)
            return 2;
    start_timer();
    while (ticks < 5)
        sleep();
    disable_interrupts();
    puts("own program");
    put_decimal(ticks);
    puts(" ticks");
    put_decimal(dividend / 1000);
    putchar(' ');
    put_decimal(dividend % 1000);
    puts("");
    while (!(SSR1 & SSR_TEND))
        ;
    return 0;
}
