/* greet: one line on SCI1 at 9600 baud at once after the reset, then the
 * end of the program. A terminal sees the line only when the chip starts
 * with the terminal there. Built twice, as greet_first and (with -DSECOND)
 * greet_second. */
#include "h8regs.h"

int main(void)
{
    sci1_init(SCI_BRR(16000000, 9600));
#ifdef SECOND
    puts("the second program");
#else
    puts("the first program");
#endif
    while (!(SSR1 & SSR_TEND))
        ;
    return 0;
}
