/* <string.h> of the C kit. Every routine takes and returns what the C
 * standard says, for -mh and -mh -mint32 (link libh8kit32.a with -mint32).
 * Comparisons look at bytes as unsigned char. No routine checks for NULL. */
#ifndef KIT_STRING_H
#define KIT_STRING_H

#include <stddef.h>

/* Copies n bytes; the areas must not overlap. Returns dst. */
void *memcpy(void *dst, const void *src, size_t n);
/* Copies n bytes; the areas may overlap. Returns dst. */
void *memmove(void *dst, const void *src, size_t n);
/* Fills n bytes with (unsigned char) c. Returns dst. */
void *memset(void *dst, int c, size_t n);
/* <0, 0 or >0 as the first n bytes of a are below, equal to or above b's. */
int memcmp(const void *a, const void *b, size_t n);
/* The first of the n bytes at s that is (unsigned char) c, or NULL. */
void *memchr(const void *s, int c, size_t n);

/* The number of bytes before the terminating NUL. */
size_t strlen(const char *s);
/* <0, 0 or >0 as string a is below, equal to or above b. */
int strcmp(const char *a, const char *b);
/* strcmp over at most the first n bytes. */
int strncmp(const char *a, const char *b, size_t n);
/* Copies src with its NUL to dst. Returns dst. */
char *strcpy(char *dst, const char *src);
/* Copies at most n bytes of src and fills the rest of the n with NULs; dst
 * is not terminated when src has n bytes or more. Returns dst. */
char *strncpy(char *dst, const char *src, size_t n);
/* Appends src to the string at dst. Returns dst. */
char *strcat(char *dst, const char *src);
/* Appends at most n bytes of src and a NUL. Returns dst. */
char *strncat(char *dst, const char *src, size_t n);
/* The first / last (char) c in s, or NULL; c may be '\0' (finds the end). */
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
/* The first place where needle occurs in haystack, or NULL; haystack itself
 * for an empty needle. */
char *strstr(const char *haystack, const char *needle);
/* The length of the first part of s made of bytes in accept / of bytes not
 * in reject. */
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);

#endif
