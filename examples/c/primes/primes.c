/* primes: a CPU-bound program for measuring the board's speed. Counts the
 * primes below 20,000 by trial division (32-bit division and remainder
 * through the kit's helpers), and also by a sieve in RAM, prints both
 * counts on SCI1 (9600 baud) and returns 0 when they agree (1 when not). */
#include "h8regs.h"

#define LIMIT 20000UL

static unsigned char composite[LIMIT / 8 + 1];

static int is_prime(unsigned long n)
{
    unsigned long d;
    if (n < 2)
        return 0;
    for (d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return 0;
    return 1;
}

static unsigned long count_by_division(void)
{
    unsigned long n, count = 0;
    for (n = 0; n < LIMIT; ++n)
        count += is_prime(n);
    return count;
}

static unsigned long count_by_sieve(void)
{
    unsigned long n, m, count = 0;
    memset(composite, 0, sizeof composite);
    for (n = 2; n < LIMIT; ++n) {
        if (composite[n / 8] & (1 << (n % 8)))
            continue;
        ++count;
        for (m = n * n; m < LIMIT; m += n)
            composite[m / 8] |= (unsigned char)(1 << (m % 8));
    }
    return count;
}

int main(void)
{
    unsigned long a, b;

    sci1_init(SCI_BRR(16000000, 9600));
    a = count_by_division();
    b = count_by_sieve();
    put_decimal(a);
    putchar(' ');
    put_decimal(b);
    puts("");
    while (!(SSR1 & SSR_TEND))
        ;
    return a == b ? 0 : 1;
}
