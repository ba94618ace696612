/* Bit counts that GCC calls for __builtin_clz, _ctz, _popcount, _parity
 * and _ffs (and their l and ll forms), and the C library's ffs():
 *   __clzsi2(x), __clzdi2(x)  leading zero bits of a 32 / 64-bit x;
 *                             32 / 64 for x == 0
 *   __ctzsi2(x), __ctzdi2(x)  trailing zero bits; 32 / 64 for x == 0
 *   __popcountsi2, __popcountdi2  bits set
 *   __paritysi2, __paritydi2  bits set, modulo 2
 *   __ffssi2, __ffsdi2, ffs   1 + the index of the lowest bit set; 0 for 0
 * The helpers return a 32-bit value in ER0, which serves callers of either
 * int size. */
#include "int64.h"

long __clzsi2(unsigned long x)
{
    long n = 0;
    if (x == 0)
        return 32;
    while (!(x & 0x80000000UL)) {
        x <<= 1;
        ++n;
    }
    return n;
}

long __ctzsi2(unsigned long x)
{
    long n = 0;
    if (x == 0)
        return 32;
    while (!(x & 1)) {
        x >>= 1;
        ++n;
    }
    return n;
}

long __popcountsi2(unsigned long x)
{
    long n = 0;
    while (x) {
        x &= x - 1;
        ++n;
    }
    return n;
}

long __paritysi2(unsigned long x) { return __popcountsi2(x) & 1; }

long __ffssi2(unsigned long x) { return x ? __ctzsi2(x) + 1 : 0; }

long __clzdi2(unsigned long long x)
{
    kit_dw d;
    d.u = x;
    return d.w.hi ? __clzsi2(d.w.hi) : 32 + __clzsi2(d.w.lo);
}

long __ctzdi2(unsigned long long x)
{
    kit_dw d;
    d.u = x;
    return d.w.lo ? __ctzsi2(d.w.lo) : 32 + __ctzsi2(d.w.hi);
}

long __popcountdi2(unsigned long long x)
{
    kit_dw d;
    d.u = x;
    return __popcountsi2(d.w.hi) + __popcountsi2(d.w.lo);
}

long __paritydi2(unsigned long long x) { return __popcountdi2(x) & 1; }

long __ffsdi2(unsigned long long x)
{
    kit_dw d;
    d.u = x;
    if (d.w.lo)
        return __ctzsi2(d.w.lo) + 1;
    return d.w.hi ? __ctzsi2(d.w.hi) + 33 : 0;
}

int ffs(int x) { return x ? (int)__ctzsi2((unsigned int)x) + 1 : 0; }
