/* Key-segment transforms: a segment of a key is turned in place into the
 * form the server compares byte by byte (and back). Results are engine
 * error numbers, 0 for success. */
#ifndef VEXEL_VXSEGM_H
#define VEXEL_VXSEGM_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 10-byte decimal value: 16 digits, two a byte, digit 15 the most
 * significant (digit n: low half of byte n / 2 for even n). */
typedef struct _newdec {
  uint8_t sign, scale;
  uint8_t digs[8];
} _newdec;

/* Transforms the ilen bytes at tarptr + ipos; aq: 256 collating entries
 * or null; mp: the data file's schema or null; atf: the server transforms
 * keys (only the byte order is adjusted here). */
int32_t ivxtseg(int32_t ipos, int32_t imod, int32_t ilen, unsigned char *tarptr, const COUNT *aq,
                const ConvMap *mp, int32_t atf, int32_t keyno, int32_t segno);
/* The base mode of a schema segment (12 to 15) on field fldno of the
 * schema mp by the field's kind; -1 without a schema, -2 for a field
 * beyond it. */
int32_t vxschsegbase(const ConvMap *mp, int32_t base, int32_t fldno);
/* The same with the instance's setting; an error also goes to the user
 * error. */
int32_t vxtseg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr, const COUNT *aq,
               const ConvMap *mp);
/* Undoes a segment's transform (not the collating sequence nor the
 * upper-casing). */
int32_t ivxuseg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr, const COUNT *aq,
                const ConvMap *mp, int32_t keyno, int32_t segno);
int32_t vxuseg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr, const COUNT *aq,
               const ConvMap *mp);

int32_t nd_dig(const uint8_t *digbuf, int32_t digno);
void nd_digenc(uint8_t *digbuf, int32_t digno, int32_t val);
int32_t avail_shifts(const _newdec *dec);
void lshift(_newdec *dec, int32_t n);
int32_t ucase(int32_t t);

/* Copies a delimited field into a key segment of slen bytes, padded with
 * pbyte; -2 when the field is shorter and not delimited. */
int32_t padrec(unsigned char *txt, int32_t txtlen, const unsigned char *recpos, int32_t slen,
               const unsigned char *lstpos, int32_t pbyte, int32_t dbyte);
/* Copies a counted field (stored length fl4) cut at tstpos, padded. */
int32_t padrec2(unsigned char *txt, int32_t txtlen, const unsigned char *recpos, int32_t slen,
                int32_t fl4, int32_t pbyte, const unsigned char *tstpos);

/* Key assembly over the instance's cached segment lists. ivxasskey makes
 * the key of index keyno from a record of datlen bytes: its length, 0 for
 * no key (a null key, or an error in the ISAM error), -2 / -3 with pflag 1
 * for a partly / wholly missing key (pflag 0: every segment must be
 * there; 2: missing segments are skipped; 0x4: no condition). txtlen -1
 * is the index's key length. datno, knum and vxnum are not used. */
int32_t ivxasskey(FILNO keyno, FILNO datno, void *knum, void *vxnum, void *recptr, void *txt,
                  int32_t txtlen, int32_t datlen, int32_t pflag);
int32_t vxasskey(FILNO keyno, void *recptr, void *txt, int32_t datlen, int32_t pflag);
/* Assembles and transforms the key (an index with duplicates gets the
 * position pntr after it): the assembled length, 0 on failure or no key.
 * frmkeyx with mode bit 0x1 evaluates no condition. */
int32_t frmkey(FILNO keyno, void *recptr, void *txt, LONG pntr, int32_t datlen);
int32_t frmkeyx(FILNO keyno, void *recptr, void *txt, LONG pntr, int32_t datlen, int32_t mode);
/* Transforms a key of index keyno in place into the server's form:
 * numseg 0 every segment and the position suffix (the high word taken
 * from vxGETHGH, then pntr, big-endian, where the key length leaves
 * room), above 0 that many segments, below 0 nothing. tarptr, or null
 * with the ISAM error set. */
void *iTFRMKEY(FILNO keyno, void *tarptr, LONG pntr, int32_t unctry, int32_t numseg);
/* A search target: high word 0, position 0. */
void *TFRMKEY(FILNO keyno, void *tarptr);
/* Turns a key read from an index back into record form (not the
 * collating sequence nor the upper-casing). */
void *uTFRMKEY(FILNO keyno, void *tarptr);
void *iuTFRMKEY(FILNO keyno, void *tarptr);

#ifdef __cplusplus
}
#endif
#endif
