// Statements in cursors: prepare and close, and the parameter binding of
// the entry. The executor proper (plans and rows) comes with the planner.
#ifndef ZLR4_ZEX_H
#define ZLR4_ZEX_H

#include "middleware/engine/internal/zctx.h"
#include "qm/qdb.h"

// Prepare kinds: a SELECT is required, refused, or either.
enum { ZPA_NOTSELECT = 0, ZPA_SELECT = 1, ZPA_ANY = -1 };

// Prepares the statement text (len 0: up to the zero byte) in the cursor.
// Every failure jumps to env with the message in the context.
void ZPASQL(ZCTX *ctx, ZCU *cu, const char *text, int len, int kind, QMBENV env);
// The statement's tree (with the bound flag those of its subqueries too)
// into the log under the stage's name.
void trees(ZCTX *ctx, const char *stage, bool bound, ZCU *cu, int number, QMBENV env);
// Whether a root node kind is a query.
bool ZPAISSEL(int kind);
// Closes a cursor: its chain freed and the record cleared. A free cursor
// is left alone.
void ZEXCLOS(ZCTX *ctx, ZCU *cu, QMBENV env);
// Closes every cursor, the internal ones included.
void ZUTCLAC(ZCTX *ctx, QMBENV env);
// The engine's own catalog statements. ZUTASQL appends a statement (len 0:
// up to the zero byte) to the queue that runs after the request's own;
// ZUTXSQL prepares and runs one at once in the catalog cursor as an
// internal statement (1 when it produced a row); ZUTRIGHTQ prepares the
// rights question there unless it holds it (before a statement of a user
// without DBA right is parsed; a rights table that cannot be read leaves it
// unprepared, without an error); ZEXCAT runs GRANT, REVOKE and SET PASSWORD
// (false for any other node).
void ZUTASQL(ZCTX *ctx, const char *text, int len, QMBENV env);
int ZUTXSQL(ZCTX *ctx, const char *text, int kind, QMBENV env);
void ZUTRIGHTQ(ZCTX *ctx);
bool ZEXCAT(ZCTX *ctx, void *node, QMBENV env);
// crypt(3) of the upper-case password (at most 30 characters, trailing
// blanks dropped) with the salt into out; false when the library gives no
// hash of the traditional 13 characters. CONNECT checks with it, GRANT and
// SET PASSWORD store what it gives.
bool hash_password(const char *password, const char *salt, char out[14]);
// The catalog statements of CREATE VIEW (cu the view's cursor, text the
// statement) or, with cu null, of dropping the table or view, queued.
void ZUTVIEW(ZCTX *ctx, ZCU *cu, const char *owner, int ol, const char *name, int nl, const char *text, int len,
             QMBENV env);
// Runs the queued statements from the offset at once, each failure
// ignored, and takes them off the queue; the block's message and return
// code are kept.
void ZUTDROPQ(ZCTX *ctx, int from);
// Raises error num with the given text as the whole message.
[[noreturn]] void ZERRTXT(ZCTX *ctx, int num, const char *text, QMBENV env);

// Decodes one parameter set of the QDB block's parameter buffer (from the
// offset pos of PBP) into engine values laid one after the other in the
// target area (size bytes), each at a multiple of 4; vals[i] points at
// value i. Returns the offset of the next set, -1 when the area is too
// small, -2 when a value runs past PBL or the descriptor past PDL.
extern "C" int QDBBIND(QDB *q, int count, void **vals, int pos, int size, unsigned char *area);

#endif
