/* <errno.h> of the C kit: the codes its routines set. */
#ifndef KIT_ERRNO_H
#define KIT_ERRNO_H

extern int errno;

#define EINVAL 22 /* strtol, strtoul: a base other than 0 or 2..36 */
#define EDOM   33
#define ERANGE 34 /* strtol, strtoul: the number does not fit */
#define ENOMEM 12 /* malloc, calloc, realloc: the heap is full */

#endif
