/* The local file table's builders and clearing, shared by the dispatcher
 * and the calls; not exported. */
#ifndef VEXEL_INTERNAL_VXFILE_H
#define VEXEL_INTERNAL_VXFILE_H

#include "vexel/vxfile.h"

#ifdef __cplusplus
extern "C" {
#endif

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
/* The key map of a data file (cached; numkey not 0 fetches it again):
 * entry 0 the serial field's offset + 1, then its indexes' numbers;
 * null with the ISAM error set. */
int32_t *vxlfmapget(int32_t datno, int32_t numkey, vxgvars *instance);
/* The segment list of an index (numseg not 0: a fresh list of numseg
 * segments for the caller to fill); with paltseq also its alternate
 * collating sequence (null: none). The mark (COUNT *)1 on failure with
 * the user error set. */
COUNT *vxlfsegget(int32_t keyno, int32_t numseg, COUNT **paltseq, vxgvars *instance);
/* Stores one segment (or, with segno bit 0x8000, the list head) into the
 * list vxlfsegget made; 749 for a segment beyond it. */
int16_t vxlfsegput(int32_t keyno, int32_t segno, int32_t pos, int32_t len, int32_t mod);
/* Applies a transaction-file list of len bytes: slots cleared, rebuilt or
 * their caches dropped; numbers outside the table are skipped and counts
 * clamped to it. */
void undofil(LOCLFILE *lb, LOCLAUX *la, const void *outptr, int32_t len, vxgvars *instance);

#ifdef __cplusplus
}
#endif

#endif
