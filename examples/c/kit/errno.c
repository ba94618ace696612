/* errno, in an object of its own: a program that uses it links nothing
 * else for it. */
#include <errno.h>

int errno;
