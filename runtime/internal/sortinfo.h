/* The state record of one SORT or MERGE (SortInfo), its keys (SortKey) and
 * the key comparators that order two values of one key in place. */
#ifndef COBEXEC_INTERNAL_SORTINFO_H
#define COBEXEC_INTERNAL_SORTINFO_H

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

COBEXEC_BEGIN_DECLS

struct SortKey;
struct ProgramRecord;

/* Returns <0, 0 or >0 as the key at a is lower, equal or higher than the key
 * at b. Results are -1, 0, 1 except for memcmp-based ones (sign alone). */
typedef int (*SortCompare)(const unsigned char *a, const unsigned char *b, const struct SortKey *key);

typedef struct SortKey {
  uint8_t ascending; /* 0 descending */
  uint8_t numeric;   /* type code 14..31, 39 or 40 */
  uint32_t offset;   /* of the key in the record */
  OperandRecord operand;
  SortCompare compare; /* null: a size-0 key, never compared */
} SortKey;

/* flags bits */
#define SORT_STABLE 0x01
#define SORT_VARIABLE 0x02
#define SORT_NO_USING 0x04
#define SORT_NO_GIVING 0x08

typedef struct SortInfo {
  uint32_t phase; /* 0 none, 1 input, 2 output */
  int32_t level;
  uint32_t error;
  uint32_t statement_addr;
  uint8_t flags;
  int16_t sort_file;
  int16_t num_keys;
  const unsigned char *collating; /* 256 bytes, or null */
  SortKey *keys;
  int16_t num_using;
  int16_t num_giving;
  int16_t *using_files;
  int16_t *giving_files;
  struct ProgramRecord *program;
  uint32_t record_length;
  uint8_t use_external;
  int16_t *using_open_flags;
  int16_t *giving_open_flags;
} SortInfo;

/* The sort whose program settings and collating table the comparators read;
 * the engine sets it when a sort starts. Null: the running settings. */
COBEXEC_API extern SortInfo *Azaksm_current_sort;

COBEXEC_API int Azaksm_compare_memcmp(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_alpha_collate(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_rmemcmp(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NNS(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NBS(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NPS(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NCS(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NSU_guts(const unsigned char *a, const unsigned char *b, int64_t length);
COBEXEC_API int Azaksm_compare_NSU(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NSS(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NSSL(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NIS(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_NISL(const unsigned char *a, const unsigned char *b, const SortKey *key);
COBEXEC_API int Azaksm_compare_any_numeric(const unsigned char *a, const unsigned char *b, const SortKey *key);

/* The engine's comparator for a key of this type code (ecn3194: the
 * ECN_3194 setting; off sends every numeric key to the fallback), or null
 * for a key of size 0. */
SortCompare Azaksm_choose_compare(const SortKey *key, int has_collating, int ecn3194);

COBEXEC_END_DECLS

#endif
