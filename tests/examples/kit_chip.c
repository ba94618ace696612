/* The A/D converter and the refresh controller's interval timer from C,
 * through h8regs.h: three CMI interrupts (RTCOR = 99 at phi/2), then a
 * single conversion of AN1 and a scan of AN0-AN3. The status is ADDRAH of
 * AN1 when the counts and the scan agree, else a small error number. */
#include "h8regs.h"

static volatile unsigned char cmi_count;

void cmi_handler(void) H8_INTERRUPT;
void cmi_handler(void)
{
    RTMCSR &= ~RTMCSR_CMF;
    if (++cmi_count == 3)
        RTMCSR = RTMCSR_CKS(0);
}

int main(void)
{
    unsigned short single;
    RTCOR = 99;
    RTMCSR = RTMCSR_CMIE | RTMCSR_CKS(1);
    enable_interrupts();
    while (cmi_count < 3)
        ;
    ADCSR = ADCSR_ADST | ADCSR_CH(1);
    while (!(ADCSR & ADCSR_ADF))
        ;
    if (ADCSR & ADCSR_ADST)
        return 1;
    single = ADDRB;
    ADCSR = 0;
    ADCSR = ADCSR_ADST | ADCSR_SCAN | ADCSR_CKS | ADCSR_CH(3);
    while (!(ADCSR & ADCSR_ADF))
        ;
    ADCSR = 0;
    if (ADDRB != single || ADDRA != 0)
        return 2;
    if (ADDRD >> 6 != 1023)
        return 3;
    return single >> 8;
}
