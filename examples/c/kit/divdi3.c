/* 64-bit division and remainder that GCC calls for long long:
 *   long long __divdi3(long long n, long long d)     n / d, toward zero
 *   long long __moddi3(long long n, long long d)     n % d, the sign of n
 *   unsigned long long __udivdi3(unsigned long long n, unsigned long long d)
 *   unsigned long long __umoddi3(unsigned long long n, unsigned long long d)
 * As the kit's 32-bit division: no trap on zero; n / 0 gives -1 (all ones)
 * and n % 0 gives n. LLONG_MIN / -1 wraps to LLONG_MIN, remainder 0. */
#include "int64.h"

/* Shift and subtract, one quotient bit a pass, on 32-bit halves; when both
 * fit 32 bits, the 32-bit division does it. */
kit_dw __kit_udivmoddi(kit_dw n, kit_dw d, kit_dw *rem)
{
    kit_dw q, r;
    int i;
    if (d.w.hi == 0 && d.w.lo == 0) {
        *rem = n;
        q.w.hi = q.w.lo = 0xFFFFFFFFUL;
        return q;
    }
    if (n.w.hi == 0 && d.w.hi == 0) {
        q.w.hi = r.w.hi = 0;
        q.w.lo = n.w.lo / d.w.lo;
        r.w.lo = n.w.lo % d.w.lo;
        *rem = r;
        return q;
    }
    q.w.hi = q.w.lo = 0;
    r.w.hi = r.w.lo = 0;
    for (i = 0; i < 64; ++i) {
        /* r:n <<= 1, and the quotient with it */
        r.w.hi = (r.w.hi << 1) | (r.w.lo >> 31);
        r.w.lo = (r.w.lo << 1) | (n.w.hi >> 31);
        n.w.hi = (n.w.hi << 1) | (n.w.lo >> 31);
        n.w.lo <<= 1;
        q.w.hi = (q.w.hi << 1) | (q.w.lo >> 31);
        q.w.lo <<= 1;
        if (r.w.hi > d.w.hi || (r.w.hi == d.w.hi && r.w.lo >= d.w.lo)) {
            r.w.hi -= d.w.hi + (r.w.lo < d.w.lo);
            r.w.lo -= d.w.lo;
            q.w.lo |= 1;
        }
    }
    *rem = r;
    return q;
}

unsigned long long __udivdi3(unsigned long long n, unsigned long long d)
{
    kit_dw x, y, r;
    x.u = n;
    y.u = d;
    return __kit_udivmoddi(x, y, &r).u;
}

unsigned long long __umoddi3(unsigned long long n, unsigned long long d)
{
    kit_dw x, y, r;
    x.u = n;
    y.u = d;
    __kit_udivmoddi(x, y, &r);
    return r.u;
}

long long __divdi3(long long n, long long d)
{
    kit_dw x, y, q, r;
    int negative = 0;
    if (d == 0)
        return -1;
    x.s = n;
    y.s = d;
    if (n < 0) {
        x = kit_dw_neg(x);
        negative = 1;
    }
    if (d < 0) {
        y = kit_dw_neg(y);
        negative = !negative;
    }
    q = __kit_udivmoddi(x, y, &r);
    return negative ? kit_dw_neg(q).s : q.s;
}

long long __moddi3(long long n, long long d)
{
    kit_dw x, y, r;
    x.s = n;
    y.s = d;
    if (n < 0)
        x = kit_dw_neg(x);
    if (d < 0)
        y = kit_dw_neg(y);
    __kit_udivmoddi(x, y, &r);
    return n < 0 ? kit_dw_neg(r).s : r.s;
}
