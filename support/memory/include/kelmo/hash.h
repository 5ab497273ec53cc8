/* Hash tables over caller-owned elements whose key word sits at a fixed
 * offset, with AList buckets; and IntKey, a handle-based table from
 * non-negative integers to data words. */
#ifndef KELMO_HASH_H
#define KELMO_HASH_H

#include <stdarg.h>

#include "kelmo/export.h"
#include "kelmo/handle.h"
#include "kelmo/list.h"

KELMO_BEGIN_DECLS

/* Key kinds of AHashDesc. */
#define HASH_KIND_CALLER  1 /* the caller's hash and compare functions */
#define HASH_KIND_TEXT13  2
#define HASH_KIND_TEXT61  3
#define HASH_KIND_TEXT251 4

typedef int (*AHashFunc)(const void *key);                /* key word -> bucket number */
typedef int (*AHashCompareFunc)(const void *a, const void *b); /* non-zero when equal */

typedef struct AHashDesc {
  int kind;
  AHashFunc hash;          /* kind 1 only */
  int lowest;              /* kind 1 only */
  int highest;             /* kind 1 only */
  AHashCompareFunc compare; /* kind 1 only */
  AListReleaseFunc release; /* element release callback, may be null */
  const char *description; /* null: "generic hash" */
  unsigned int key_offset; /* byte offset of the key word in each element */
} AHashDesc;

typedef struct AHashTable {
  AHashFunc hash;
  AHashCompareFunc compare;
  AListReleaseFunc release;
  int count;
  int lowest;
  int highest;
  int nbuckets;
  unsigned int key_offset;
  const char *description;
  AList **buckets;
} AHashTable;

/* A new table (free with HASH_FREE), or null. */
KELMO_API AHashTable *HASH_NEW(const AHashDesc *desc, const char *file, int line,
                               const char *fmt, ...);
KELMO_API AHashTable *hash_new(const AHashDesc *desc, const char *file, int line,
                               const char *fmt, va_list args);
KELMO_API AListNode *HASH_ADD(AHashTable *table, void *element, const char *file, int line,
                              const char *fmt, ...);
KELMO_API AListNode *hash_add(AHashTable *table, void *element, const char *file, int line,
                              const char *fmt, va_list args);
KELMO_API void *HASH_GET(const AHashTable *table, const void *key);
KELMO_API void HASH_DELETE(AHashTable *table, const void *key, const char *file, int line,
                           const char *fmt, ...);
KELMO_API void hash_delete(AHashTable *table, const void *key, const char *file, int line,
                           const char *fmt, va_list args);
KELMO_API AListNode *HASH_REHASH(AHashTable *table, AListNode *node, const char *file, int line);
KELMO_API AListNode *hash_next(const AHashTable *table, AListNode *node);
KELMO_API int hash_count(const AHashTable *table);
KELMO_API void hash_clear(AHashTable *table, const char *file, int line, const char *fmt, ...);
KELMO_API void HASH_FREE(AHashTable *table, const char *file, int line, const char *fmt, ...);
KELMO_API void hash_free(AHashTable *table, const char *file, int line, const char *fmt,
                         va_list args);
/* count + 1 element pointers, sorted, the last null; free with Afree. */
KELMO_API void **hash_sort(const AHashTable *table, int (*compare)(const void *, const void *));
KELMO_API void hash_stats(const AHashTable *table);

/* Integer-keyed tables (handles; free with IntKey_FREE). */
KELMO_API AHandle IntKey_NEW(int buckets, AListReleaseFunc release, const char *description,
                             const char *file, int line, const char *fmt, ...);
KELMO_API int IntKey_ADD(AHandle table, int key, void *value, const char *file, int line,
                         const char *fmt, ...);
KELMO_API int IntKey_addUnique(AHandle table, int key, void *value, const char *file, int line,
                               const char *fmt, ...);
KELMO_API void *IntKey_get(AHandle table, int key);
KELMO_API void IntKey_DELETE(AHandle table, int key, const char *file, int line,
                             const char *fmt, ...);
KELMO_API void IntKey_FREE(AHandle table, const char *file, int line, const char *fmt, ...);

KELMO_END_DECLS

#endif
