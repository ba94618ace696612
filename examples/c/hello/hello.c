/* hello: one line on SCI1 at 9600 baud, then the end of the program (status
 * 0 with h8board --exit-on-sleep). */
#include "h8regs.h"

int main(void)
{
    sci1_init(SCI_BRR(16000000, 9600));
    puts("hello from C");
    /* The last byte is still in the transmit shift register: wait for its
     * stop bit before the chip sleeps. */
    while (!(SSR1 & SSR_TEND))
        ;
    return 0;
}
