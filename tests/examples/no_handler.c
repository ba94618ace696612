/* no_handler: an interrupt that the program enables but has no handler
 * for, ITU1's compare match A (vector 28), with SCI1 never set up; built
 * with -DTRAP: TRAPA #3 (vector 11) with SCI1 at 9600 baud. Either way the
 * start-up file names the vector on SCI1 and ends the program with 255. */
#include "h8regs.h"

int main(void)
{
#ifdef TRAP
    sci1_init(SCI_BRR(16000000, 9600));
    __asm__ __volatile__("trapa #3");
#else
    TCR1 = TCR_CCLR_GRA | TCR_TPSC_8;
    GRA1 = 99;
    TIER1 = TIER_IMIEA;
    TSTR |= 0x02;
    enable_interrupts();
#endif
    for (;;)
        ;
}
