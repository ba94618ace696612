/* long long __muldi3(long long a, long long b): the low 64 bits of a * b,
 * the same for signed and unsigned operands. GCC calls it for 64-bit
 * multiplication (a in ER0:ER1, b on the stack, product in ER0:ER1). */
#include "int64.h"

/* The full 64-bit product of two 32-bit numbers from four 16 x 16 products. */
static kit_dw mul32x32(unsigned long a, unsigned long b)
{
    unsigned long a0 = a & 0xFFFF, a1 = a >> 16, b0 = b & 0xFFFF, b1 = b >> 16;
    unsigned long p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    unsigned long mid = (p00 >> 16) + (p01 & 0xFFFF) + (p10 & 0xFFFF);
    kit_dw r;
    r.w.lo = (mid << 16) | (p00 & 0xFFFF);
    r.w.hi = p11 + (p01 >> 16) + (p10 >> 16) + (mid >> 16);
    return r;
}

long long __muldi3(long long a, long long b)
{
    kit_dw x, y, r;
    x.s = a;
    y.s = b;
    r = mul32x32(x.w.lo, y.w.lo);
    r.w.hi += x.w.lo * y.w.hi + x.w.hi * y.w.lo;
    return r.s;
}
