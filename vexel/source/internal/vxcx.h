/* Scanner of the conditional expression language, for the grammar. */
#ifndef VEXEL_INTERNAL_VXCX_H
#define VEXEL_INTERNAL_VXCX_H

#include "vexel/vxcrun.h"

enum {
  TK_END = 0, TK_ERROR = 256, TK_IDENT = 257, TK_CONST, TK_FUNC, TK_AND, TK_OR, TK_LT, TK_LE,
  TK_EQ, TK_NE, TK_GT, TK_GE, TK_AS, TK_CAST, TK_BADLIT = 272, TK_INT, TK_UNSIGNED, TK_DOUBLE,
  TK_IS, TK_NOT, TK_NULL
};

/* Longest token the scanner gathers; needing more ends the input. */
#define VXCX_TOKMAX 8192

typedef union {
  char *ident;
  pTREE node;
  const VXSYMBOL *sym;
} vxcx_value;

typedef struct vxcx_scanner {
  const char *input;
  int32_t size;
  int32_t pos;
  int32_t line;
  int32_t tokstart;
  int overflow;
} vxcx_scanner;

vxcx_scanner *yylexcreate(const char *Input, int32_t InputSize);
void yylexdestroy(vxcx_scanner *s);
/* The next token; its value (a copy of the name, a constant node or the
 * symbol) in *val, owned by the caller. */
int vxcx_lex(vxcx_scanner *s, vxcx_value *val);

#endif
