/* The local file table's builders and clearing, shared by the dispatcher
 * and the calls; not exported. */
#ifndef VEXEL_INTERNAL_VXFILE_H
#define VEXEL_INTERNAL_VXFILE_H

#include "internal/vxappx.h"
#include "vexel/vxfile.h"
#include "vexel/vxnpip.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A data file's cached key map: lfseg when it holds one (lfvar 0). A slot
 * may also keep a segment list there (lfvar its length in 16-bit words),
 * which is shorter and must never be read as a map of 32-bit words. */
static inline const int32_t *vx_key_map(const LOCLFILE *lp) {
  return lp->lftyp != 1 && lp->lfvar == 0 ? (const int32_t *)lp->lfseg : NULL;
}

/* Sets every entry of a fresh table part to its free state. */
void vx_init_slots(LOCLFILE *lb, LOCLAUX *la, int32_t from, int32_t to);
/* Makes descriptions from the 16-byte file records of an open or create
 * reply (len bytes at outptr); the number of records, also in sisam_fil.
 * A record naming a slot outside the table is skipped. */
int32_t build(LOCLFILE *lb, LOCLAUX *la, int16_t fn, void *ptr1, const void *outptr, int32_t len,
              vxgvars *instance);
/* Clears one slot (undofils: also the data file's cached tables first). */
void clear(LOCLFILE *lp, LOCLAUX *ap, int32_t undofils);
/* Clears a data file's slot and its indexes' slots. */
void clear_isam(int32_t mfn, vxgvars *instance);
/* Applies a transaction-file list of len bytes: slots cleared, rebuilt or
 * their caches dropped; numbers outside the table are skipped and counts
 * clamped to it. */
void undofil(LOCLFILE *lb, LOCLAUX *la, const void *outptr, int32_t len, vxgvars *instance);

/* The rebuild family (vx_rebuild_call) and the dispatcher's loop over
 * its progress replies (vxappxcall.c). */
int vx_rebuild_call(int16_t fn);
int16_t vx_rebuild_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *ptr1, unsigned char *buf);

#ifdef __cplusplus
}
#endif

#endif
