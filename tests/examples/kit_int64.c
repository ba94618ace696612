/* The C kit's 64-bit and bit-count helpers as GCC calls them, built with
 * -mh (kit_int64) and -mh -mint32 (kit_int64_32). The test stores two
 * operands in in_a and in_b, calls int64_case(), and compares the results
 * with the host's. */
long long in_a, in_b;
long long r64[9];
long r32[13];

long __cmpdi2(long long, long long);
long __ucmpdi2(unsigned long long, unsigned long long);
int ffs(int);

void int64_case(void)
{
    long long a = in_a, b = in_b;
    unsigned long long ua = (unsigned long long)a, ub = (unsigned long long)b;
    int shift = (int)(b & 63);
    unsigned long low = (unsigned long)ua;
    r64[0] = a * b;
    r64[1] = a / b;
    r64[2] = a % b;
    r64[3] = (long long)(ua / ub);
    r64[4] = (long long)(ua % ub);
    r64[5] = a << shift;
    r64[6] = a >> shift;
    r64[7] = (long long)(ua >> shift);
    r64[8] = -a;
    r32[0] = __cmpdi2(a, b);
    r32[1] = __ucmpdi2(ua, ub);
    r32[2] = __builtin_clzll(ua);
    r32[3] = __builtin_ctzll(ua);
    r32[4] = __builtin_popcountll(ua);
    r32[5] = __builtin_parityll(ua);
    r32[6] = __builtin_ffsll(a);
    r32[7] = __builtin_clzl(low);
    r32[8] = __builtin_ctzl(low);
    r32[9] = __builtin_popcountl(low);
    r32[10] = __builtin_parityl(low);
    r32[11] = __builtin_ffsl((long)low);
    r32[12] = ffs((int)low);
}

int main(void) { return 0; }
