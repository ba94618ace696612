/* <ctype.h> of the C kit: the "C" locale, ASCII. Each takes an int that is
 * an unsigned char's value or EOF (-1); values outside 0..255 are in no
 * class. The tests return non-zero for true. */
#ifndef KIT_CTYPE_H
#define KIT_CTYPE_H

int isalnum(int c);  /* isalpha or isdigit */
int isalpha(int c);  /* A-Z a-z */
int isblank(int c);  /* space, tab */
int iscntrl(int c);  /* 0-31, 127 */
int isdigit(int c);  /* 0-9 */
int isgraph(int c);  /* 33-126 */
int islower(int c);  /* a-z */
int isprint(int c);  /* 32-126 */
int ispunct(int c);  /* isgraph but not isalnum */
int isspace(int c);  /* space \t \n \v \f \r */
int isupper(int c);  /* A-Z */
int isxdigit(int c); /* 0-9 a-f A-F */
/* The other case of a letter; any other value as it is. */
int tolower(int c);
int toupper(int c);

#endif
