/* <strings.h> of the C kit. */
#ifndef KIT_STRINGS_H
#define KIT_STRINGS_H

/* 1 + the index of the lowest bit set in x (1 for bit 0), 0 for x == 0.
 * GCC calls it for __builtin_ffs. */
int ffs(int x);

#endif
