// The statement parser: the lexer, the LALR(1) parser generated from
// zpa.y, and the node builders its actions call. One statement is parsed
// at a time; the state lives in the parser module's statics.
#ifndef ZLR4_ZPA_H
#define ZLR4_ZPA_H

#include "middleware/engine/internal/zctx.h"
#include "qm/qnode.h"

// A token's semantic value: its node and, for integers, the 32-bit value.
struct ZPAVAL {
  void *n;
  int i;
};

// Parses ctx->stmt (ctx->stmtlen bytes) into a tree in ctx->parse.
// Errors 17 to 22 jump to env with the position text as first parameter.
void *ZPAMAIN(ZCTX *ctx, QMBENV env);

// The 1-based position text of an offset in the statement: the position,
// a blank and up to 12 characters on either side of "^" in single quotes.
int ZPAPOS(const char *text, int len, int off, char *out, int room);

// Parser-side state and builders (used by the generated parser).
struct ZPASTATE {
  ZCTX *ctx;
  QMBENV env;
  const char *text;
  int len;
  int pos;       // next byte to read
  int tokpos;    // start of the last token
  int braces;    // open ODBC escape braces
  int parms;     // parameters numbered so far
  int lastint[2];// the last two integers read
  bool restrict_seen;
  bool fnnext;   // "{fn": the next name is a function name
  void *tree;
};
extern ZPASTATE zpa;

void *ZPANODE(int kind);
void *ZPANAM(const char *text, int len);
void *ZPALIST(void *list, void *cell);
void *ZPAZEB(void *list, void *node);
void *ZPACOL(void *a, void *b, void *c);
void *ZPAPARM();
void *ZPAFNC(int code, void *args);
void *ZPADAT(int dty, int len, int scale);
// The 4-byte date constant of year, month and day; an impossible date
// fails the statement.
void *ZPADAT2(int year, int month, int day);
void *ZPADATE(int kind, void *str);
void *ZPAAUTH(int kind, int bits, void *table, void *users);
void *ZPABIN(void *op, void *l, void *r);
void *ZPAUN(int kind, void *operand);
void *ZPATAB(void *a, void *b, void *c);
void *ZPACONST(int dty, int len, const void *data);
int ZPAINT(void *node, int i, int value);   // sets integer attribute i
void ZPAKID(void *node, int k, void *child); // sets single child k
void ZPASETL(void *node, int l, void *list); // list slot l holds the cell chain
void *ZPAGETL(void *node, int l);           // the cell chain of list slot l
// A SKIP or TOP: the second of a statement is refused.
void ZPARESTRICT();
void ZPAFAIL(const char *msg);              // error 22 at the last token
// Raises error num (17 to 22) at offset off; msg is error 22's second
// parameter. With the ERROR option the statement is echoed to the log.
[[noreturn]] void ZPARAISE(int num, int off, const char *msg);
void ZPAOPT(int form, const char *name, int a, int b, void *str);

int zzlex();
void zzerror(const char *msg);
int zzparse();

#endif
