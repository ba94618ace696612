/* ITU0 compare match A every 10 ms at 16 MHz (phi/8, 20,000 counts). */
#include "h8regs.h"

volatile unsigned ticks;

void imia0_handler(void) H8_INTERRUPT;
void imia0_handler(void)
{
    TSR0 &= (unsigned char)~TSR_IMFA;
    ++ticks;
}

void start_timer(void)
{
    TCR0 = TCR_CCLR_GRA | TCR_TPSC_8;
    GRA0 = 20000 - 1;
    TCNT0 = 0;
    TIER0 = TIER_IMIEA;
    TSTR |= 0x01;
    enable_interrupts();
}
