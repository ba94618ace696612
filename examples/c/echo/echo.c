/* echo: SCI1 at 9600 baud with its receive interrupt; the handler answers
 * each byte it receives with the same byte. A receive error is cleared so
 * that reception goes on. Control-D (0x04) is answered too and then ends
 * the program (status 0 with h8board --exit-on-sleep). The main loop only
 * sleeps; the handler ends the program itself, since a flag for the main
 * loop could be set between its test and the SLEEP. */
#include "h8regs.h"

void rxi1_handler(void) H8_INTERRUPT;
void rxi1_handler(void)
{
    unsigned char c = RDR1;
    SSR1 &= (unsigned char)~SSR_RDRF;
    putchar(c);
    if (c == 0x04) {
        while (!(SSR1 & SSR_TEND))
            ;
        exit(0);
    }
}

void eri1_handler(void) H8_INTERRUPT;
void eri1_handler(void)
{
    SSR1 &= (unsigned char)~(SSR_ORER | SSR_FER | SSR_PER);
}

int main(void)
{
    sci1_init(SCI_BRR(16000000, 9600));
    SCR1 |= SCR_RIE;
    enable_interrupts();
    for (;;)
        sleep();
}
