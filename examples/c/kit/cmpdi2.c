/* 64-bit comparisons and negation:
 *   long __cmpdi2(long long a, long long b)      0 if a < b, 1 if equal, 2 if a > b
 *   long __ucmpdi2(unsigned long long a, unsigned long long b)  the same, unsigned
 *   long long __negdi2(long long a)              -a (LLONG_MIN stays LLONG_MIN)
 * The comparisons return a 32-bit value in ER0, which serves callers of
 * either int size. */
#include "int64.h"

long __cmpdi2(long long a, long long b)
{
    kit_dw x, y;
    x.s = a;
    y.s = b;
    if ((long)x.w.hi != (long)y.w.hi)
        return (long)x.w.hi < (long)y.w.hi ? 0 : 2;
    if (x.w.lo != y.w.lo)
        return x.w.lo < y.w.lo ? 0 : 2;
    return 1;
}

long __ucmpdi2(unsigned long long a, unsigned long long b)
{
    kit_dw x, y;
    x.u = a;
    y.u = b;
    if (x.w.hi != y.w.hi)
        return x.w.hi < y.w.hi ? 0 : 2;
    if (x.w.lo != y.w.lo)
        return x.w.lo < y.w.lo ? 0 : 2;
    return 1;
}

long long __negdi2(long long a)
{
    kit_dw x;
    x.s = a;
    return kit_dw_neg(x).s;
}
