/* The kit's string routines in C (memcpy, memset, memcmp and strlen are in
 * string.s). Contracts in string.h. */
#include <string.h>

/* Byte loops over NUL-terminated strings and counted areas, with no state kept between calls. Some
   lean on others: strstr tests each position with strncmp, strspn and strcspn ask strchr about
   each byte, and strcat leaves its copying to strcpy. The two string comparisons return the
   difference of the first unequal bytes as unsigned char, so 0x80 ranks above 0x7F even where char
   is signed. */
int strcmp(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return (unsigned char)*a - (unsigned char)*b;
}

int strncmp(const char *a, const char *b, size_t n)
{
    for (; n > 0; --n, ++a, ++b) {
        if (*a != *b)
            return (unsigned char)*a - (unsigned char)*b;
        /* Both bytes are NUL here; going on would compare what lies behind the two strings. */
        if (*a == '\0')
            break;
    }
    return 0;
}

char *strcpy(char *dst, const char *src)
{
    char *d = dst;
    while ((*d++ = *src++) != '\0')
        ;
    return dst;
}

char *strncpy(char *dst, const char *src, size_t n)
{
    char *d = dst;
    for (; n > 0 && *src; --n)
        *d++ = *src++;
    for (; n > 0; --n)
        *d++ = '\0';
    return dst;
}

char *strcat(char *dst, const char *src)
{
    strcpy(dst + strlen(dst), src);
    return dst;
}

char *strncat(char *dst, const char *src, size_t n)
{
    char *d = dst + strlen(dst);
    for (; n > 0 && *src; --n)
        *d++ = *src++;
    *d = '\0';
    return dst;
}

char *strchr(const char *s, int c)
{
    for (;; ++s) {
        if (*s == (char)c)
            return (char *)s;
        if (*s == '\0')
            return NULL;
    }
}

char *strrchr(const char *s, int c)
{
    const char *found = NULL;
    for (;; ++s) {
        if (*s == (char)c)
            found = s;
        if (*s == '\0')
            return (char *)found;
    }
}

char *strstr(const char *haystack, const char *needle)
{
    size_t n = strlen(needle);
    for (; *haystack; ++haystack)
        if (strncmp(haystack, needle, n) == 0)
            return (char *)haystack;
    return n == 0 ? (char *)haystack : NULL;
}

size_t strspn(const char *s, const char *accept)
{
    size_t n = 0;
    /* s[n] is tested first because strchr also finds the NUL of accept: without it the count would
       run past the end of s. */
    while (s[n] && strchr(accept, s[n]))
        ++n;
    return n;
}

size_t strcspn(const char *s, const char *reject)
{
    size_t n = 0;
    while (s[n] && !strchr(reject, s[n]))
        ++n;
    return n;
}

void *memmove(void *dst, const void *src, size_t n)
{
    unsigned char *d = dst;
    const unsigned char *s = src;
    /* Going forward fails only when dst starts inside the source: with s at 100, n = 8 and d at
       104, bytes 104 to 107 would be overwritten before they are read. That case copies from the
       end down. */
    if (d < s || d >= s + n) {
        while (n-- > 0)
            *d++ = *s++;
    } else {
        d += n;
        s += n;
        while (n-- > 0)
            *--d = *--s;
    }
    return dst;
}

void *memchr(const void *s, int c, size_t n)
{
    const unsigned char *p = s;
    for (; n > 0; --n, ++p)
        if (*p == (unsigned char)c)
            return (void *)p;
    return NULL;
}
