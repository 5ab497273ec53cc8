/* The Keldra indexed-file library: the remote-operations record, and the
 * umbrella over the library's other headers (indexed files, the file
 * format, relative and sequential files, transactions). */
#ifndef KELDRA_KELDRA_H
#define KELDRA_KELDRA_H

#include <stdint.h>

#define KELDRA_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define KELDRA_REMOTE_SLOT_COUNT 45
#define KELDRA_REMOTE_INSTALLED 0x1 /* flags bit 0 */

/* The record of remote indexed, relative and sequential operations. The
 * library owns it; the remote-access client fills and empties it in place
 * (use count, flags bit 0, the slots). An empty slot means local. */
typedef struct KeldraFileOps {
  int32_t use_count;
  uint32_t flags;
  intptr_t reserved; /* cleared by the client */
  void *slots[KELDRA_REMOTE_SLOT_COUNT];
} KeldraFileOps;

/* The address of the library's record (never freed). */
KELDRA_API KeldraFileOps *GetKeldraFileOpsPtr(void);
/* 1 when the record's remote operations are installed (flags bit 0), else 0. */
KELDRA_API int IsKeldraZaknetEnabled(void);

#ifdef __cplusplus
}
#endif

#include "keldra/format.h"
#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "keldra/txn.h"

#endif
