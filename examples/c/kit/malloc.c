/* A small allocator for the RAM between the end of .bss and the stack.
 *
 * The heap starts at _bss_end and may grow up to _stack_reserve bytes (set
 * in h8flash.ld) below the end of RAM, and never closer than
 * HEAP_STACK_GAP bytes to where the stack pointer is when memory is asked
 * for. Blocks lie one after the other from the start of the heap to its
 * break, each after a 4-byte header: its size with the header, a multiple
 * of 4, and bit 0 set while it is in use. Free neighbours are merged when
 * an allocation walks past them; a freed block at the break lowers it.
 * First fit: allocations walk the heap from its start. */
#include <stdlib.h>
#include <string.h>
#include <errno.h>

#define HEAP_STACK_GAP 64
#define USED 1UL

extern char bss_end[], stack_top[], stack_reserve[]; /* from h8flash.ld */

typedef unsigned long header;

static unsigned char *heap_start;
static unsigned char *heap_brk;

static header *at(unsigned char *p) { return (header *)p; }
static unsigned long size_of(unsigned char *p) { return *at(p) & ~USED; }
static int is_free(unsigned char *p) { return !(*at(p) & USED); }

static void heap_init(void)
{
    if (!heap_start) {
        heap_start = (unsigned char *)(((unsigned long)bss_end + 3) & ~3UL);
        heap_brk = heap_start;
    }
}

/* The highest address the heap may reach now. */
static unsigned char *heap_limit(void)
{
    unsigned char *limit = (unsigned char *)stack_top - (unsigned long)stack_reserve;
    unsigned char *sp;
    __asm__("mov.l er7,%0" : "=r"(sp));
    if (sp - HEAP_STACK_GAP < limit)
        limit = sp - HEAP_STACK_GAP;
    return limit;
}

/* The block size for n bytes of data, or 0 when n cannot be had at all. */
static unsigned long block_size(size_t n)
{
    if (n > 0x10000UL)
        return 0;
    return ((n + 3) & ~3UL) + sizeof(header);
}

/* Takes the free blocks after p into p. */
static void merge_following(unsigned char *p)
{
    unsigned long size = size_of(p);
    while (p + size < heap_brk && is_free(p + size))
        size += size_of(p + size);
    *at(p) = size | (*at(p) & USED);
}

/* Marks p used with `need` bytes, leaving the rest as a free block when
 * it can hold a header and some data. */
static void take(unsigned char *p, unsigned long need)
{
    unsigned long size = size_of(p);
    if (size - need >= 2 * sizeof(header)) {
        *at(p + need) = size - need;
        size = need;
    }
    *at(p) = size | USED;
}

void *malloc(size_t n)
{
    unsigned long need = block_size(n);
    unsigned char *p;
    heap_init();
    if (need == 0) {
        errno = ENOMEM;
        return NULL;
    }
    for (p = heap_start; p < heap_brk; p += size_of(p)) {
        if (!is_free(p))
            continue;
        merge_following(p);
        if (p + size_of(p) == heap_brk) {
            heap_brk = p; /* the last block: grow it at the break */
            break;
        }
        if (size_of(p) >= need) {
            take(p, need);
            return p + sizeof(header);
        }
    }
    if ((unsigned long)(heap_limit() - heap_brk) < need || heap_limit() < heap_brk) {
        errno = ENOMEM;
        return NULL;
    }
    p = heap_brk;
    *at(p) = need | USED;
    heap_brk = p + need;
    return p + sizeof(header);
}

void free(void *ptr)
{
    unsigned char *p;
    if (!ptr)
        return;
    p = (unsigned char *)ptr - sizeof(header);
    *at(p) &= ~USED;
    if (p + size_of(p) == heap_brk)
        heap_brk = p;
}

void *calloc(size_t n, size_t size)
{
    void *p;
    if (size != 0 && n > 0xFFFFFFFFUL / size) {
        errno = ENOMEM;
        return NULL;
    }
    p = malloc(n * size);
    if (p)
        memset(p, 0, n * size);
    return p;
}

void *realloc(void *ptr, size_t n)
{
    unsigned long need = block_size(n);
    unsigned char *p, *q;
    if (!ptr)
        return malloc(n);
    if (n == 0) {
        free(ptr);
        return NULL;
    }
    if (need == 0) {
        errno = ENOMEM;
        return NULL;
    }
    p = (unsigned char *)ptr - sizeof(header);
    merge_following(p);
    if (size_of(p) >= need) {
        take(p, need);
        return ptr;
    }
    if (p + size_of(p) == heap_brk && heap_limit() >= p && (unsigned long)(heap_limit() - p) >= need) {
        *at(p) = need | USED;
        heap_brk = p + need;
        return ptr;
    }
    q = malloc(n);
    if (!q)
        return NULL;
    memcpy(q, ptr, size_of(p) - sizeof(header));
    free(ptr);
    return q;
}
