/* hello: one line on SCI1 at 9600 baud, then the end of the program (status
 * 0 with h8board --exit-on-sleep). It waits half a second after reset
 * before the greeting: a line is only seen by a terminal that is open, and
 * right after flashing the terminal program is opened a moment after the
 * chip was reset. */
#include "h8regs.h"

/* About n milliseconds at 16 MHz: an inner pass is 38 states as GCC -O2
 * compiles it, 421 of them about 16,000. */
static void wait_ms(unsigned n)
{
    while (n-- > 0) {
        volatile unsigned i;
        for (i = 0; i < 421; ++i)
            ;
    }
}

int main(void)
{
    sci1_init(SCI_BRR(16000000, 9600));
    wait_ms(500);
    puts("hello from C");
    /* The last byte is still in the transmit shift register: wait for its
     * stop bit before the chip sleeps. */
    while (!(SSR1 & SSR_TEND))
        ;
    return 0;
}
