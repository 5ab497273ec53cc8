/* Node trees (parse trees and plans): every node begins with its type;
   the context's node-type tables say how many integer attributes, child
   lists and single children follow, so one set of routines allocates,
   copies, walks, searches and prints any tree. */
#ifndef QM_QNODE_H
#define QM_QNODE_H

#include <stdio.h>

#include "qm/qctx.h"
#include "qm/qmem.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QNO_LIST (-1)
#define QNO_CONST 0
#define QNO_IDENT 2
#define QNO_END 999 /* ends a linear file */

/* A list cell. */
typedef struct QNOCELL {
  int type;           /* -1 */
  int num;            /* internal number */
  struct QNOCELL *next;
  void *item;
} QNOCELL;

/* A constant: the type and a value header as in QVAL, then the data. */
typedef struct QNOCONST {
  int type;           /* 0 */
  unsigned char dty;
  unsigned char flg;
  unsigned short len;
  unsigned char data[4];
} QNOCONST;

/* An identifier: 30 characters blank-padded. */
typedef struct QNOIDENT {
  int type;           /* 2 */
  char name[30];
} QNOIDENT;

/* Layout of a node of a described type: after the type word, A integer
   attributes, L child counts, then (pointer-aligned) L pointers to arrays
   of child pointers and S child pointers. */
int *QNOATTR(void *node);                 /* the A integers */
int *QNOCNT(QMBCTX *ctx, void *node);     /* the L counts */
void ***QNOLISTS(QMBCTX *ctx, void *node);/* the L arrays */
void **QNOKIDS(QMBCTX *ctx, void *node);  /* the S children */

typedef struct QNOCOPYREQ {
  QMEHEAP **chain;
  int shallow;
} QNOCOPYREQ;

/* Called per node; returns the node to keep (possibly another), null to end. */
typedef void *(*QNOWALKFN)(QMBCTX *ctx, void *node, void *data, long user);
/* Called per node of a listed type; its result goes on; 0 ends the search. */
typedef long (*QNOFINDFN)(QMBCTX *ctx, void *node, void *data, long value);

/* Nodes live in the chain they are allocated from and are freed with it. */
void *QNOALOC(QMBCTX *ctx, QMEHEAP **chain, int type, QMBENV env);
void *QNOACON(QMBCTX *ctx, QMEHEAP **chain, int dty, int len, const void *data, QMBENV env);
void *QNOID2C(QMBCTX *ctx, QMEHEAP **chain, const char *ident30, QMBENV env);
void *QNOS2ID(QMBCTX *ctx, QMEHEAP **chain, const char *text, int len, QMBENV env);
void *QNODUPN(QMBCTX *ctx, const void *node, const QNOCOPYREQ *req, QMBENV env);
void *QNOCOPY(QMBCTX *ctx, QMEHEAP **chain, void *tree, int mode, QNOWALKFN fn, QMBENV env);
void *QNOWALK(QMBCTX *ctx, void *tree, int ntypes, const int *types, void *data, QNOWALKFN fn, long user);
void *QNOWALL(QMBCTX *ctx, void *tree, int ntypes, const int *types, void *data, QNOWALKFN fn, long user);
long QNOFIND(QMBCTX *ctx, void *tree, int ntypes, const int *types, void *data, QNOFINDFN fn, long start);
int QNOLCNT(const QNOCELL *list);
/* Prints the tree (or, with a linear file, the tree read from it) as
   indented text; connector is the indentation's first characters. */
int QNODUMP(QMBCTX *ctx, QFIHANDLE *linear, void *tree, int indent, const char *connector, int flag,
            int highest, FILE *out, QMBENV env);

#ifdef __cplusplus
}
#endif

#endif
