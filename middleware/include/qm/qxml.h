/* Node trees as XML: one element per node named after its type, integer
   attributes and list counts that are not 0 and present children flagged
   'Y' as attributes by their three-character names, the children of each
   list in order and then the single children, one blank of indentation
   per level; "<DEAD/>" for a missing child, identifiers and constants with
   their text. Errors are internal error 5 with the reader's message. */
#ifndef QM_QXML_H
#define QM_QXML_H

#include <stdio.h>

#include "qm/qctx.h"
#include "qm/qmem.h"
#include "qm/qnode.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes a tree (lists given as arrays or as the parser's cells) at the
   indentation; returns 0. */
int QNOPUTX(QMBCTX *ctx, void *tree, int indent, FILE *out, QMBENV env);
/* Reads one tree from the text of len bytes, nodes in the chain. */
void *QNOGETX(QMBCTX *ctx, QMEHEAP **chain, const char *text, int len, QMBENV env);
/* Text for XML (len 0: up to the zero byte): the five entities, bytes of
   128 or more as UTF-8, control bytes but the line feed as "?"; the
   output length, or -1 when fewer than 7 bytes of room remain before a
   character. The output ends with an uncounted zero byte. */
int QXMS2X(int len, const char *text, int room, char *out);
/* XML text back (len 0: up to the zero byte): the characters written, or
   -1 when the room is exceeded. */
int QXMX2S(int len, const char *text, int room, char *out);

#ifdef __cplusplus
}
#endif

#endif
