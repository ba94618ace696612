/* Internal to the kit's 64-bit helpers: a long long as its two 32-bit
 * halves (the chip is big-endian: the high half comes first), so that the
 * helpers never need the routines they implement. */
#ifndef KIT_INT64_H
#define KIT_INT64_H

typedef union {
    long long s;
    unsigned long long u;
    struct {
        unsigned long hi, lo;
    } w;
} kit_dw;

/* -x, on the halves. */
static inline kit_dw kit_dw_neg(kit_dw x)
{
    x.w.lo = -x.w.lo;
    x.w.hi = ~x.w.hi + (x.w.lo == 0);
    return x;
}

/* n / d and n % d for unsigned 64-bit n and d; d == 0 gives a quotient of
 * all ones and a remainder of n (divdi3.c). */
kit_dw __kit_udivmoddi(kit_dw n, kit_dw d, kit_dw *rem);

#endif
