/* blink: ITU0 counts phi/8 and is cleared by compare match A at 19,999, so
 * IMIA0 comes every 20,000 * 8 = 160,000 states (10 ms at 16 MHz). Each
 * interrupt toggles port B bit 0 (the LED) and counts; every 100 ticks the
 * main loop prints the seconds on SCI1 (9600 baud). Between interrupts the
 * CPU sleeps, so each interrupt is taken at the same point after its
 * compare match and the pin changes exactly every 160,000 states. */
#include "h8regs.h"

static volatile unsigned long ticks;

void imia0_handler(void) H8_INTERRUPT;
void imia0_handler(void)
{
    TSR0 &= (unsigned char)~TSR_IMFA;
    PBDR ^= 0x01;
    ++ticks;
}

int main(void)
{
    unsigned long shown = 0;

    sci1_init(SCI_BRR(16000000, 9600));
    PBDDR = 0x01;
    TSTR &= (unsigned char)~0x01;
    TCR0 = TCR_CCLR_GRA | TCR_TPSC_8;
    TIOR0 = TIOR_A_NONE | TIOR_B_NONE;
    GRA0 = 19999;
    TCNT0 = 0;
    TIER0 = TIER_IMIEA;
    TSTR |= 0x01;
    enable_interrupts();
    for (;;) {
        sleep();
        if (ticks - shown >= 100) {
            shown += 100;
            put_decimal(shown / 100);
            puts(" s");
        }
    }
}
