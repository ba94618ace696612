/* Registers of the on-chip modules of the H8/300H chip the kit is built for
 * (128 KiB flash, 4 KiB RAM, H8/3048F class), for C programs compiled with
 * h8300-hms-gcc -mh.
 *
 * Addresses are given in the 0xFFFFxx form, which the compiler reaches with
 * the short @aa:8 / @aa:16 forms; in mode 7 the chip decodes 20 bits, so
 * the same registers also answer at 0x0FFFxx.
 *
 * Source: the register appendix of the chip's hardware manual. The flash
 * and watchdog registers and SCI1 are confirmed (the target programs use
 * them on the chip). The others were recalled from that appendix and have
 * not been checked against its tables: they are marked (unconfirmed) per
 * block; correct them here. */
#ifndef H8REGS_H
#define H8REGS_H

#define H8_REG8(a)  (*(volatile unsigned char *)(a))
#define H8_REG16(a) (*(volatile unsigned short *)(a))

/* ---- System control (unconfirmed) ---- */
#define MDCR   H8_REG8(0xFFFFF1)  /* mode pins, read only */
#define SYSCR  H8_REG8(0xFFFFF2)  /* reset 0x0B */
#define SYSCR_SSBY   0x80         /* SLEEP enters software standby */
#define SYSCR_STS(n) ((n) << 4)   /* standby settling time */
#define SYSCR_UE     0x08         /* 1: UI is a user bit; 0: UI masks too */
#define SYSCR_NMIEG  0x04         /* NMI on the rising edge */
#define SYSCR_RAME   0x01         /* on-chip RAM enabled */

/* ---- Interrupt controller (unconfirmed) ---- */
#define ISCR   H8_REG8(0xFFFFF4)  /* IRQn sense: bit n = 1 falling edge, 0 low level */
#define IER    H8_REG8(0xFFFFF5)  /* IRQn enable: bit n */
#define ISR    H8_REG8(0xFFFFF6)  /* IRQn flags: bit n, clear by writing 0 */
#define IPRA   H8_REG8(0xFFFFF8)  /* priority 1 = high */
#define IPRB   H8_REG8(0xFFFFF9)
#define IPRA_IRQ0  0x80
#define IPRA_IRQ1  0x40
#define IPRA_IRQ23 0x20
#define IPRA_IRQ45 0x10
#define IPRA_WDT   0x08           /* watchdog and refresh controller */
#define IPRA_ITU0  0x04
#define IPRA_ITU1  0x02
#define IPRA_ITU2  0x01
#define IPRB_ITU3  0x80
#define IPRB_ITU4  0x40
#define IPRB_DMAC  0x20
#define IPRB_SCI0  0x08
#define IPRB_SCI1  0x04
#define IPRB_AD    0x02

/* Interrupt mask in CCR: I (bit 7) masks every interrupt but NMI. */
#define enable_interrupts()  __asm__ __volatile__("andc #0x7f,ccr")
#define disable_interrupts() __asm__ __volatile__("orc #0x80,ccr")
/* SLEEP until an interrupt (or NMI) comes. */
#define sleep() __asm__ __volatile__("sleep")

/* ---- Watchdog (confirmed) ----
 * Writes are word writes to 0xFFFFA8: upper byte 0xA5 writes TCSR, 0x5A
 * writes TCNT; byte writes are ignored. Reads: TCSR at A8, TCNT at A9. */
#define WDT_WRITE  H8_REG16(0xFFFFA8)
#define WDT_TCSR   H8_REG8(0xFFFFA8)  /* read */
#define WDT_TCNT   H8_REG8(0xFFFFA9)  /* read */
#define WDT_RSTCSR H8_REG8(0xFFFFAB)  /* read; written as a word at AA (unconfirmed) */
#define wdt_write_tcsr(v) (WDT_WRITE = (unsigned short)(0xA500 | (v)))
#define wdt_write_tcnt(v) (WDT_WRITE = (unsigned short)(0x5A00 | (v)))
#define TCSR_OVF   0x80
#define TCSR_WT_IT 0x40           /* 1: watchdog (reset), 0: interval timer (WOVI) */
#define TCSR_TME   0x20           /* timer enabled */
#define TCSR_CKS(n) (n)           /* clock phi/2, /32, /64, /128, /256, /512, /2048, /4096 */

/* ---- Serial communication interfaces ----
 * SCI1 confirmed; SCI0 the same layout at 0xB0 (unconfirmed). */
#define SMR0   H8_REG8(0xFFFFB0)
#define BRR0   H8_REG8(0xFFFFB1)
#define SCR0   H8_REG8(0xFFFFB2)
#define TDR0   H8_REG8(0xFFFFB3)
#define SSR0   H8_REG8(0xFFFFB4)
#define RDR0   H8_REG8(0xFFFFB5)
#define SMR1   H8_REG8(0xFFFFB8)
#define BRR1   H8_REG8(0xFFFFB9)
#define SCR1   H8_REG8(0xFFFFBA)
#define TDR1   H8_REG8(0xFFFFBB)
#define SSR1   H8_REG8(0xFFFFBC)
#define RDR1   H8_REG8(0xFFFFBD)
/* SMR */
#define SMR_CA   0x80             /* clocked synchronous mode */
#define SMR_CHR  0x40             /* 7 data bits */
#define SMR_PE   0x20             /* parity on */
#define SMR_OE   0x10             /* odd parity */
#define SMR_STOP 0x08             /* 2 stop bits */
#define SMR_MP   0x04             /* multiprocessor mode */
#define SMR_CKS(n) (n)            /* clock phi, phi/4, phi/16, phi/64 */
/* SCR */
#define SCR_TIE  0x80             /* TXI interrupt */
#define SCR_RIE  0x40             /* RXI and ERI interrupts */
#define SCR_TE   0x20
#define SCR_RE   0x10
#define SCR_MPIE 0x08
#define SCR_TEIE 0x04             /* TEI interrupt */
/* SSR: flags are cleared by writing 0 after reading 1. */
#define SSR_TDRE 0x80
#define SSR_RDRF 0x40
#define SSR_ORER 0x20
#define SSR_FER  0x10
#define SSR_PER  0x08
#define SSR_TEND 0x04
#define SSR_MPB  0x02
#define SSR_MPBT 0x01
/* BRR for asynchronous mode with SMR_CKS(0): phi / (32 * baud) - 1. */
#define SCI_BRR(phi_hz, baud) ((unsigned char)(((phi_hz) + 16UL * (baud)) / (32UL * (baud)) - 1))

/* ---- 16-bit integrated timer unit, channels 0-4 (unconfirmed) ---- */
#define TSTR   H8_REG8(0xFFFF60)  /* bit n: channel n counts */
#define TSNC   H8_REG8(0xFFFF61)
#define TMDR   H8_REG8(0xFFFF62)
#define TFCR   H8_REG8(0xFFFF63)
#define TOER   H8_REG8(0xFFFF90)
#define TOCR   H8_REG8(0xFFFF91)
#define TCR0   H8_REG8(0xFFFF64)
#define TIOR0  H8_REG8(0xFFFF65)
#define TIER0  H8_REG8(0xFFFF66)
#define TSR0   H8_REG8(0xFFFF67)
#define TCNT0  H8_REG16(0xFFFF68)
#define GRA0   H8_REG16(0xFFFF6A)
#define GRB0   H8_REG16(0xFFFF6C)
#define TCR1   H8_REG8(0xFFFF6E)
#define TIOR1  H8_REG8(0xFFFF6F)
#define TIER1  H8_REG8(0xFFFF70)
#define TSR1   H8_REG8(0xFFFF71)
#define TCNT1  H8_REG16(0xFFFF72)
#define GRA1   H8_REG16(0xFFFF74)
#define GRB1   H8_REG16(0xFFFF76)
#define TCR2   H8_REG8(0xFFFF78)
#define TIOR2  H8_REG8(0xFFFF79)
#define TIER2  H8_REG8(0xFFFF7A)
#define TSR2   H8_REG8(0xFFFF7B)
#define TCNT2  H8_REG16(0xFFFF7C)
#define GRA2   H8_REG16(0xFFFF7E)
#define GRB2   H8_REG16(0xFFFF80)
#define TCR3   H8_REG8(0xFFFF82)
#define TIOR3  H8_REG8(0xFFFF83)
#define TIER3  H8_REG8(0xFFFF84)
#define TSR3   H8_REG8(0xFFFF85)
#define TCNT3  H8_REG16(0xFFFF86)
#define GRA3   H8_REG16(0xFFFF88)
#define GRB3   H8_REG16(0xFFFF8A)
#define BRA3   H8_REG16(0xFFFF8C)
#define BRB3   H8_REG16(0xFFFF8E)
#define TCR4   H8_REG8(0xFFFF92)
#define TIOR4  H8_REG8(0xFFFF93)
#define TIER4  H8_REG8(0xFFFF94)
#define TSR4   H8_REG8(0xFFFF95)
#define TCNT4  H8_REG16(0xFFFF96)
#define GRA4   H8_REG16(0xFFFF98)
#define GRB4   H8_REG16(0xFFFF9A)
#define BRA4   H8_REG16(0xFFFF9C)
#define BRB4   H8_REG16(0xFFFF9E)
/* TCR */
#define TCR_CCLR_NONE 0x00
#define TCR_CCLR_GRA  0x20        /* counter cleared by compare match A */
#define TCR_CCLR_GRB  0x40
#define TCR_CCLR_SYNC 0x60
#define TCR_CKEG(n)   ((n) << 3)  /* external clock edge */
#define TCR_TPSC_1    0x00        /* counts phi */
#define TCR_TPSC_2    0x01        /* phi/2 */
#define TCR_TPSC_4    0x02        /* phi/4 */
#define TCR_TPSC_8    0x03        /* phi/8 */
/* TIOR: output on compare match, IOB in bits 6-4, IOA in bits 2-0. */
#define TIOR_A_NONE   0x00
#define TIOR_A_LOW    0x01
#define TIOR_A_HIGH   0x02
#define TIOR_A_TOGGLE 0x03
#define TIOR_B_NONE   0x00
#define TIOR_B_LOW    0x10
#define TIOR_B_HIGH   0x20
#define TIOR_B_TOGGLE 0x30
/* TIER and TSR (TSR flags: clear by reading 1 and writing 0) */
#define TIER_OVIE  0x04
#define TIER_IMIEB 0x02
#define TIER_IMIEA 0x01
#define TSR_OVF    0x04
#define TSR_IMFB   0x02
#define TSR_IMFA   0x01

/* ---- I/O ports (unconfirmed). DDR registers are write only: keep a copy
 * of what you write. Port 7 is input only. ---- */
#define P1DDR  H8_REG8(0xFFFFC0)
#define P2DDR  H8_REG8(0xFFFFC1)
#define P1DR   H8_REG8(0xFFFFC2)
#define P2DR   H8_REG8(0xFFFFC3)
#define P3DDR  H8_REG8(0xFFFFC4)
#define P4DDR  H8_REG8(0xFFFFC5)
#define P3DR   H8_REG8(0xFFFFC6)
#define P4DR   H8_REG8(0xFFFFC7)
#define P5DDR  H8_REG8(0xFFFFC8)
#define P6DDR  H8_REG8(0xFFFFC9)
#define P5DR   H8_REG8(0xFFFFCA)
#define P6DR   H8_REG8(0xFFFFCB)
#define P8DDR  H8_REG8(0xFFFFCD)
#define P7DR   H8_REG8(0xFFFFCE)
#define P8DR   H8_REG8(0xFFFFCF)
#define P9DDR  H8_REG8(0xFFFFD0)
#define PADDR  H8_REG8(0xFFFFD1)
#define P9DR   H8_REG8(0xFFFFD2)
#define PADR   H8_REG8(0xFFFFD3)
#define PBDDR  H8_REG8(0xFFFFD4)
#define PBDR   H8_REG8(0xFFFFD6)
#define P2PCR  H8_REG8(0xFFFFD8)  /* input pull-ups */
#define P4PCR  H8_REG8(0xFFFFDA)
#define P5PCR  H8_REG8(0xFFFFDB)

/* ---- Flash control (confirmed) ---- */
#define FLMCR  H8_REG8(0xFFFF40)
#define EBR1   H8_REG8(0xFFFF42)
#define EBR2   H8_REG8(0xFFFF43)
/* RAM over a flash block (unconfirmed: 0xFF47 as recalled for this chip) */
#define RAMCR  H8_REG8(0xFFFF47)

/* ---- A/D converter, AN0-AN7, 10 bits (unconfirmed) ---- */
#define ADDRA  H8_REG16(0xFFFFE0) /* AN0/AN4: the code << 6 (read as a word) */
#define ADDRB  H8_REG16(0xFFFFE2) /* AN1/AN5 */
#define ADDRC  H8_REG16(0xFFFFE4) /* AN2/AN6 */
#define ADDRD  H8_REG16(0xFFFFE6) /* AN3/AN7 */
#define ADCSR  H8_REG8(0xFFFFE8)
#define ADCSR_ADF   0x80          /* end of conversion (of the scan group) */
#define ADCSR_ADIE  0x40          /* ADI interrupt (vector 60) */
#define ADCSR_ADST  0x20          /* start; cleared at the end of a single conversion */
#define ADCSR_SCAN  0x10          /* scan mode: AN0 (or AN4) up to CH, until ADST is cleared */
#define ADCSR_CKS   0x08          /* 1: 134 states a conversion at most, 0: 266 */
#define ADCSR_CH(n) (n)           /* channel (single), last channel (scan) */
#define ADCR   H8_REG8(0xFFFFE9)

/* ---- Refresh controller as an interval timer (unconfirmed) ---- */
#define RFSHCR H8_REG8(0xFFFFAC)
#define RTMCSR H8_REG8(0xFFFFAD)
#define RTMCSR_CMF    0x80        /* RTCNT left RTCOR: cleared, CMI (vector 21) */
#define RTMCSR_CMIE   0x40
#define RTMCSR_CKS(n) ((n) << 3)  /* 0 stopped, 1 phi/2, 2 phi/8, 3 phi/32, 4 phi/128, ... 7 phi/4096 */
#define RTCNT  H8_REG8(0xFFFFAE)
#define RTCOR  H8_REG8(0xFFFFAF)

/* ---- Module standby (unconfirmed) ---- */
#define MSTCR  H8_REG8(0xFFFF5E)

/* ---- The kit's library (console.s, string.s, crt0.s). The C library's
 * headers declare these too and the rest: string.h, strings.h, stdlib.h,
 * ctype.h, stdio.h, setjmp.h, errno.h (stddef.h, stdarg.h and limits.h
 * come with GCC). ---- */
#include <stddef.h>
void sci1_init(unsigned char brr);
int putchar(int c);
int puts(const char *s);
void put_decimal(unsigned long n);
void *memcpy(void *dst, const void *src, size_t n);
void *memset(void *dst, int c, size_t n);
int memcmp(const void *a, const void *b, size_t n);
size_t strlen(const char *s);
void exit(int status) __attribute__((noreturn));

/* An interrupt handler: void NAME_handler(void) H8_INTERRUPT; the names are
 * those of crt0.s's vector table (imia0_handler, rxi1_handler, ...). */
#define H8_INTERRUPT __attribute__((interrupt_handler))

#endif
