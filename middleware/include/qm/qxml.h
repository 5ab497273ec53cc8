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
/* Reads one tree from the file when one is given (in blocks of
   QXM_BUFSIZE bytes), else from the text of len bytes; the nodes (and the
   reader's state) in the chain. */
void *QNOGETX(QMBCTX *ctx, QMEHEAP **chain, QFIHANDLE *file, const char *text, int len, QMBENV env);

#define QXM_BUFSIZE 16000
#define QXM_TEXTMAX 65532

/* The scanner's state: the node-type names, the input (a text in memory,
   or a file with its buffer), the element read last, the text collected
   (a start tag's attribute text, or an element's text content) and the
   message of the last failure. */
typedef struct QXMSTATE {
  const char *const *names;
  int nnames;
  const char *text; /* memory input, or null */
  int len, pos;
  QFIHANDLE *file;  /* file input, or null */
  char buf[QXM_BUFSIZE];
  int fill, bpos;
  int back;         /* a character read ahead, -1 none */
  int type;         /* the element's type, + 10000 for an empty one */
  int end;          /* the input is used up */
  char name[64];
  char data[QXM_TEXTMAX + 4];
  int dlen;
  int vpos, vlen;   /* QXMATTR of kind 1: the value's place in data */
  int ival;         /* QXMATTR of kind 0: the integer */
  char msg[160];
} QXMSTATE;

/* Scanner modes: a start element, an end element, text content; UTF-8
   text decoded through the byte map; the "<" already read. With an
   expected name the element's name is only compared with it (a start
   element's type is then 0, + 10000 when empty); without one it is looked
   up among the node-type names ("DEAD" is 999). */
enum { QXM_START = 2, QXM_END = 4, QXM_TEXT = 8, QXM_UTF8 = 0x10, QXM_LTREAD = 0x2000 };
/* Reads one item: 1, or 0 with the message in the state (never raises). */
int QXMLEXI(QMBCTX *ctx, QXMSTATE *st, int mode, const char *expected, QMBENV env);
/* Finds an attribute of the current start tag as an integer (kind 0, in
   ival) or as text (kind 1, vpos and vlen; entities decoded in place): 1,
   or 0 (with report, or on a malformed attribute, the message in the
   state; a missing attribute without report leaves it empty). */
int QXMATTR(QXMSTATE *st, const char *name, int kind, int report);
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
