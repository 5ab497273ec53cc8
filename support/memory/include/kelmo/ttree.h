/* Ternary search trees from NUL-terminated texts to data words, listed in
 * sorted order (bytes compared as signed characters). */
#ifndef KELMO_TTREE_H
#define KELMO_TTREE_H

#include <stdarg.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

typedef struct ATtreeNode {
  signed char c;
  void *value;
  unsigned char flags; /* bit 0: first node of an allocated block; bit 1: key removed */
  struct ATtreeNode *lower;
  struct ATtreeNode *equal;
  struct ATtreeNode *higher;
} ATtreeNode;

/* A tree is its root node; null is the empty tree. */
typedef ATtreeNode *ATtree;

typedef int (*ATtreeTraverseFunc)(const char *key, void *value, void *argument);

/* The tree (a new one for a null tree; null when that cannot be made). The
 * caller frees the tree with ATtreeDestroy. */
KELMO_API ATtree ATtreeInsert(ATtree tree, const char *key, void *value, const char *file,
                              int line, const char *description, const char *fmt, ...);
KELMO_API ATtree ATtreeInsertV(ATtree tree, const char *key, void *value, const char *file,
                               int line, const char *description, const char *fmt,
                               va_list args);
KELMO_API void *ATtreeFind(ATtree tree, const char *key);
KELMO_API void *ATtreeRemove(ATtree tree, const char *key);
KELMO_API int ATtreeTraverse(ATtree tree, ATtreeTraverseFunc function, void *argument);
KELMO_API void ATtreeDestroy(ATtree tree, const char *file, int line);

KELMO_END_DECLS

#endif
