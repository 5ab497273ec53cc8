/* Doubly linked lists of data words; a list can release the data of a node
 * when the node is removed. */
#ifndef KELMO_LIST_H
#define KELMO_LIST_H

#include <stdarg.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

typedef void (*AListReleaseFunc)(void *data);

struct AList;

typedef struct AListNode {
  void *data;
  struct AListNode *next;
  struct AListNode *prev;
  struct AList *list;
} AListNode;

typedef struct AList {
  AListNode *first;
  AListNode *last;
  unsigned int count;
  AListReleaseFunc release;
  const char *description;
} AList;

typedef struct AListDesc {
  const char *description; /* null: "list type" */
  AListReleaseFunc release;
} AListDesc;

/* Positions for L_LINK and L_move: after the last node, before the first
 * node; any other value is a node of the same list to go before. */
#define L_AT_END   ((AListNode *)0)
#define L_AT_START ((AListNode *)-1)

/* Built-in release callbacks: Afree, H_FREE (data is an AHandle), L_FREE
 * (data is another AList). */
KELMO_API void L_M_free(void *data);
KELMO_API void L_H_free(void *data);
KELMO_API void L_L_free(void *data);

/* A new list (free with L_FREE), or null. */
KELMO_API AList *L_NEW(const AListDesc *desc, const char *file, int line, const char *fmt, ...);
KELMO_API AList *L_new(const AListDesc *desc, const char *file, int line, const char *fmt,
                       va_list args);
KELMO_API AListNode *L_LINK(void *data, AList *list, AListNode *position, const char *file,
                            int line, const char *fmt, ...);
KELMO_API AListNode *L_link(void *data, AList *list, AListNode *position, const char *file,
                            int line, const char *fmt, va_list args);
KELMO_API void L_UNLINK(AListNode *node, const char *file, int line, const char *fmt, ...);
KELMO_API void L_unlink(AListNode *node, const char *file, int line, const char *fmt,
                        va_list args);
KELMO_API void L_CLEAR(AList *list, const char *file, int line, const char *fmt, ...);
KELMO_API void L_clear(AList *list, const char *file, int line, const char *fmt, va_list args);
KELMO_API void L_FREE(AList *list, const char *file, int line, const char *fmt, ...);
KELMO_API void L_free(AList *list, const char *file, int line, const char *fmt, va_list args);
KELMO_API AListNode *L_SEARCH(const AList *list, const void *data);
KELMO_API int L_PROCESS(AList *list, int (*function)(void *data, void *argument), void *argument);
KELMO_API int L_PROCESS_REVERSE(AList *list, int (*function)(void *data, void *argument),
                                void *argument);
KELMO_API void L_move(AListNode *node, AListNode *position);
KELMO_API void L_reverse(AList *list, int n);
KELMO_API AListReleaseFunc L_set_callback(AList *list, AListReleaseFunc callback);

KELMO_END_DECLS

#endif
