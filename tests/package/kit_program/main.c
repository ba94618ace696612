/* A program of two sources built with the kit's Makefile template from the
 * installed package: a timer interrupt counts, initialised data and .bss
 * are set up by the start-up file, the kit's C library formats and
 * allocates, long and long long division go through the kit's helpers, and
 * the run ends with main's value as the exit status. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "h8regs.h"

extern volatile unsigned ticks;
void start_timer(void);

static long dividend = 123456789L;   /* .data */
static unsigned long seen[4];        /* .bss */

int main(int argc, char **argv)
{
    unsigned i;
    char line[32];
    char *copy;
    long long big = 1000000000000LL, q;

    sci1_init(SCI_BRR(16000000, 9600));
    if (argc != 0 || argv[0] != NULL)
        return 3;
    for (i = 0; i < 4; ++i)
        if (seen[i] != 0)
            return 2;
    start_timer();
    while (ticks < 5)
        sleep();
    disable_interrupts();
    puts("own program");
    printf("%u ticks\r\n", ticks);
    printf("%ld %03ld\r\n", dividend / 1000, dividend % 1000);
    q = big / 7;
    snprintf(line, sizeof line, "%lu%06lu", (unsigned long)(q / 1000000), (unsigned long)(q % 1000000));
    copy = malloc(strlen(line) + 1);
    if (copy == NULL)
        return 4;
    strcpy(copy, line);
    printf("[%-14s] %d\r\n", copy, (int)(big % 7));
    free(copy);
    while (!(SSR1 & SSR_TEND))
        ;
    return 0;
}
