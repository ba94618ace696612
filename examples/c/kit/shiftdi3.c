/* 64-bit shifts that GCC calls for long long by a count it does not know:
 *   long long __ashldi3(long long a, long n)            a << n
 *   long long __ashrdi3(long long a, long n)            a >> n, sign fill
 *   unsigned long long __lshrdi3(unsigned long long a, long n)  zero fill
 * a in ER0:ER1, n in ER2 (a 32-bit count with -mh and -mh -mint32); the
 * count is taken modulo 64. */
#include "int64.h"

long long __ashldi3(long long a, long n)
{
    kit_dw x;
    x.s = a;
    n &= 63;
    if (n >= 32) {
        x.w.hi = x.w.lo << (n - 32);
        x.w.lo = 0;
    } else if (n > 0) {
        x.w.hi = (x.w.hi << n) | (x.w.lo >> (32 - n));
        x.w.lo <<= n;
    }
    return x.s;
}

unsigned long long __lshrdi3(unsigned long long a, long n)
{
    kit_dw x;
    x.u = a;
    n &= 63;
    if (n >= 32) {
        x.w.lo = x.w.hi >> (n - 32);
        x.w.hi = 0;
    } else if (n > 0) {
        x.w.lo = (x.w.lo >> n) | (x.w.hi << (32 - n));
        x.w.hi >>= n;
    }
    return x.u;
}

long long __ashrdi3(long long a, long n)
{
    kit_dw x;
    x.s = a;
    n &= 63;
    if (n >= 32) {
        x.w.lo = (unsigned long)((long)x.w.hi >> (n - 32));
        x.w.hi = (unsigned long)((long)x.w.hi >> 31);
    } else if (n > 0) {
        x.w.lo = (x.w.lo >> n) | (x.w.hi << (32 - n));
        x.w.hi = (unsigned long)((long)x.w.hi >> n);
    }
    return x.s;
}
