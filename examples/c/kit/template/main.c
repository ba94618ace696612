/* A first program: one line on SCI1 at 9600 baud, then the end of the
 * program with exit status 0. "make run" runs it on the virtual board,
 * "make flash" writes it to the chip. */
#include "h8regs.h"

int main(void)
{
    sci1_init(SCI_BRR(16000000, 9600));
    puts("hello from main.c");
    /* The last byte is still in the transmit shift register: wait for its
     * stop bit before the program ends. */
    while (!(SSR1 & SSR_TEND))
        ;
    return 0;
}
