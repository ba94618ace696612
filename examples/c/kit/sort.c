/* qsort (a heapsort: no recursion, no extra memory, n log n in the worst
 * case) and bsearch. Contracts in stdlib.h. */
#include <stdlib.h>

static void swap(unsigned char *a, unsigned char *b, size_t size)
{
    while (size-- > 0) {
        unsigned char t = *a;
        *a++ = *b;
        *b++ = t;
    }
}

/* Moves element `root` down the heap of the first n elements until both
 * its children are no larger. */
static void sift_down(unsigned char *base, size_t root, size_t n, size_t size,
                      int (*compare)(const void *, const void *))
{
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= n)
            return;
        if (child + 1 < n && compare(base + child * size, base + (child + 1) * size) < 0)
            ++child;
        if (compare(base + root * size, base + child * size) >= 0)
            return;
        swap(base + root * size, base + child * size, size);
        root = child;
    }
}

void qsort(void *base, size_t n, size_t size, int (*compare)(const void *, const void *))
{
    unsigned char *b = base;
    size_t i;
    if (n < 2 || size == 0)
        return;
    for (i = n / 2; i-- > 0;)
        sift_down(b, i, n, size, compare);
    for (i = n - 1; i > 0; --i) {
        swap(b, b + i * size, size);
        sift_down(b, 0, i, size, compare);
    }
}

void *bsearch(const void *key, const void *base, size_t n, size_t size,
              int (*compare)(const void *, const void *))
{
    const unsigned char *b = base;
    size_t low = 0, high = n;
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        int c = compare(key, b + mid * size);
        if (c == 0)
            return (void *)(b + mid * size);
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return NULL;
}
