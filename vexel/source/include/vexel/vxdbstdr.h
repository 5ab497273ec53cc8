/* The record API's small regular-expression engine: a compiler from a
 * pattern to a byte program and a backtracking matcher over it, with up to
 * 29 capturing groups whose texts are copied out after a match. The date
 * and time parsers pick their text apart with it. */
#ifndef VEXEL_VXDBSTDR_H
#define VEXEL_VXDBSTDR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers, returned and kept in reg_err. */
#define RXERR_NONE 0
#define RXERR_NULL 1
#define RXERR_TOOBIG 2
#define RXERR_NOMEMORY 3
#define RXERR_TOOMANYPAR 4
#define RXERR_MISSINGPAR 5
#define RXERR_JUNK 6
#define RXERR_EMPTY 7
#define RXERR_NESTED 8
#define RXERR_INVRANGE 9
#define RXERR_MISSINGBRACKET 10
#define RXERR_NOTHING 11
#define RXERR_TRAILING 12
#define RXERR_CORRUPTED 13
#define RXERR_BADMEMORY 14
#define RXERR_BADPOINTER 15
#define RXERR_BADOPCODE 16
#define RXERR_NOMATCH 17
#define RXERR_SIZE 18
#define RXERR_INDEX 19
#define RXERR_INTERNAL 20

/* Group 0 is the whole match, 1 to 29 the parenthesised groups. */
#define VXDB_NSUBEXP 30

/* A compiled program: the groups of the last match point into its input.
 * program holds the marker byte 156 and then the nodes. */
typedef struct _regexp {
  const char *startp[VXDB_NSUBEXP];
  const char *endp[VXDB_NSUBEXP];
  char regstart;       /* a character every match begins with, or 0 */
  char reganch;        /* the match must begin at the start of the input */
  const char *regmust; /* a literal every match contains, or null */
  int32_t regmlen;
  char program[1];
} _regexp;

/* The caller's handle: program, the texts of the last match, the last
 * error, and the compiler's and matcher's working state. */
typedef struct regexp {
  _regexp *prog;
  char *Text[VXDB_NSUBEXP];
  int32_t reg_err;
  const char *reg_parse;
  int32_t reg_npar;
  char reg_dummy;
  char *reg_code;
  int32_t reg_size;
  const char *reg_input;
  const char *reg_bol;
  const char **reg_startp;
  const char **reg_endp;
  int32_t reg_depth; /* nesting of the matcher, bounded */
} regexp;

/* A zeroed handle (release with vxdb_regfree), null when memory is short. */
regexp *vxdb_regnew(void);
void vxdb_regfree(regexp *handle);
/* Replaces the handle's program; the error number (0 on success). */
int32_t vxdb_regcomp(regexp *handle, const char *pattern);
/* 0 on a match (the group texts are then copied), 17 on none, 1 for null
 * arguments, 3 when a text copy fails. */
int32_t vxdb_regexec(regexp *handle, const char *input);
/* The text of a group of the last match, or null (no match, empty). */
const char *vxdb_regtext(regexp *handle, int32_t group);
int32_t vxdb_regerror(regexp *handle);
/* The compiler and matcher on an explicit handle and program. */
_regexp *_vxdb_regcomp(regexp *handle, const char *pattern);
int32_t _vxdb_regexec(regexp *handle, _regexp *program, const char *input);
/* Copies a group's text with its terminator: 1 for bad arguments, 17 when
 * the group did not match, 18 when it does not fit in size. */
int32_t _regcopy(const _regexp *program, int32_t group, char *dest, int32_t size);
int32_t _reglen(const _regexp *program, int32_t group);

#ifdef __cplusplus
}
#endif
#endif
