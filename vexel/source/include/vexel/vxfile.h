/* The client's local file descriptions (one LOCLFILE and one LOCLAUX per
 * file number of the instance, made at logon) and the low-level file,
 * file-set, record, position and lock calls over the dispatcher. */
#ifndef VEXEL_VXFILE_H
#define VEXEL_VXFILE_H

#include <stddef.h>
#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One file's description: lfseg the key map (data file) or segment list
 * (index); lftyp -1 a free slot, 1 an index; lfrev an index's data file;
 * lfalt a data file's cached schema (-1: none). */
typedef struct LOCLFILE {
  void *lfseg;
  int32_t lfvar;
  uint16_t lflen;
  int16_t lftyp, lfmod, lfkey;
  int32_t lfrev;
  void *lfalt;
} LOCLFILE;

typedef struct LOCLAUX {
  void *kseg, *pxksd, *cndx;
  int32_t nxksd, tflt, curp1, curp2, vlen, amsk, relk, dres;
  int32_t rsv[2];
} LOCLAUX;

#ifdef __cplusplus
#define VXFL_ASSERT(c, m) static_assert(c, m)
#else
#define VXFL_ASSERT(c, m) _Static_assert(c, m)
#endif
VXFL_ASSERT(sizeof(void *) != 8 || (sizeof(LOCLFILE) == 32 && sizeof(LOCLAUX) == 64), "LOCLFILE");
VXFL_ASSERT(offsetof(LOCLFILE, lflen) == sizeof(void *) + 4, "lflen");
#undef VXFL_ASSERT

/* The caches of the local descriptions. */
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
/* Sets (cidxflg not 0) or clears (bits 0x30) the key flags in word 0 of
 * an index's segment list; -1 without a list. */
int32_t vxsetnlkey(int32_t keyno, int32_t cidxflg, vxgvars *instance);
/* A segment's length (mode 1), mode (2) or offset (3); -1 for another
 * mode, a missing list or a segment beyond the index's. */
int32_t vxgetseginfo(int32_t keyno, int32_t segno, int32_t mode, vxgvars *instance);
/* Files and file sets. */
int16_t CREIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                  const char *groupid, const char *fileword, XCREblk *pxcreblk);
int16_t CREIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                 const char *groupid, const char *fileword);
int16_t CREIFIL(IFIL *ifilptr);
/* Adds the temporary indexes of ifilptr (dnumidx of them) to the open
 * data file dfilno; tfilno gets the first new index's number. Their
 * conditions (UPDCIDX) are kept by the client. */
int16_t TMPIIDXX8(IFIL *ifilptr, LONG permmask, const char *groupid, const char *fileword,
                  XCREblk *pxcreblk);
int16_t TMPIIDXX(IFIL *ifilptr, LONG permmask, const char *groupid, const char *fileword);
/* Rebuilds (RBLIFIL…) and compactions (CMPIFIL…) of a set: the forms
 * without 8 make the default extended blocks (CMPIFILX none). While a
 * rebuild callback is registered (SETCBRBL) it gets each progress report
 * as (value, kind, text), and GETCBRBLST the request's 12-byte status
 * block. PUTIFIL… stores the definition as a resource of its data file. */
typedef int32_t (*vxrblcb)(int32_t value, int32_t kind, const char *text);
int16_t RBLIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                  const char *groupid, const char *fileword, XCREblk *pxcreblk);
int16_t RBLIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                 const char *groupid, const char *fileword);
int16_t RBLIFIL(IFIL *ifilptr);
int16_t CMPIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                  const char *groupid, const char *fileword, XCREblk *pxcreblk);
int16_t CMPIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                 const char *groupid, const char *fileword);
int16_t CMPIFIL(IFIL *ifilptr);
int16_t PUTIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, const char *fileword);
int16_t PUTIFIL(IFIL *ifilptr);
/* The open mode of an open file becomes filmod. */
int16_t PUTFIL(FILNO filno, COUNT filmod);
/* The file-set request and its extended blocks: nismfil counts the
 * physical files of a definition (at least 1); chkxcre makes the default
 * blocks (given (XCREblk *)1) or checked copies of the caller's (the
 * error in *perr, null given: none); clrxcre frees what chkxcre made
 * unless it is the caller's. */
int16_t callifil8(int16_t fn, IFIL *ifilptr, const char *dataextn, const char *indxextn,
                  const char *fileword, LONG permmask, const char *groupid, XCREblk *pxcreblk);
int32_t nismfil(const IFIL *f);
XCREblk *chkxcre(const IFIL *f, XCREblk *given, int16_t *perr);
void clrxcre(XCREblk *made, const XCREblk *given);
int16_t OPNIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, const char *fileword);
int16_t OPNIFIL(IFIL *ifilptr);
int16_t CLIFIL(IFIL *ifilptr);
int16_t DELIFIL(IFIL *ifilptr);
int16_t OPNFILX(FILNO filno, const char *filnam, COUNT filmod, const char *fileword);
int16_t OPNFIL(FILNO filno, const char *filnam, COUNT filmod);
FILNO OPNRFILX(FILNO filno, const char *filnam, COUNT filmod, const char *fileword);
FILNO OPNRFIL(FILNO filno, const char *filnam, COUNT filmod);
int16_t CLSFIL(FILNO filno, COUNT filmod);
int16_t CLRFIL(FILNO datno);
int16_t DELRFIL(FILNO datno);
LONG GETFIL(FILNO filno, COUNT mode);
/* The record schema of a data file into bufsiz bytes at bufptr: mode 1 or
 * 3 the conversion map, 4 the fields with their names (DATOBJ entries
 * ended by fwhat -1, the names after them); dodaNUM the schema's number.
 * The length (needed, when the buffer is too small), 0 on an error. */
VRLEN GETDODAX(FILNO datno, VRLEN bufsiz, void *bufptr, COUNT mode, VRLEN dodaNUM);
VRLEN GETDODA(FILNO datno, VRLEN bufsiz, void *bufptr, COUNT mode);
/* The stored file-set definition (number ifilNUM) of datno, unpacked in
 * place into bufptr when it fits bufsiz (its dfilno and tfilno -1): the
 * room; otherwise the length it needs; 0 on failure (198: it did not
 * unpack). */
VRLEN GETIFILX(FILNO datno, VRLEN bufsiz, void *bufptr, VRLEN ifilNUM);
VRLEN GETIFIL(FILNO datno, VRLEN bufsiz, void *bufptr);
/* Renames: the open file set tfilno names to the definition's names (the
 * extensions as given), one open file to newname. */
int16_t RENIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn);
int16_t RENIFIL(IFIL *ifilptr);
int16_t vxRENFIL(FILNO filno, const char *newname);
/* A file name and its password sent in an open block of mode 0. */
int16_t VXSBLDX(const char *filnam, const char *fileword);
int16_t CLNIDXX(const char *filnam, const char *fileword);
/* Partition administration of datno (a negative ptmode: no file). */
int16_t PTADMIN(FILNO datno, const char *partdesc, LONG prawno, COUNT ptmode);
/* The extended open mode sent with the following opens. */
int16_t SetXtdFileOpenMode(LONG mode);
/* -1 clears the current superfile host, 0 and above store it with bit
 * 0x8000; 749 below -1, 516 without an instance. */
int16_t ivxSetCurrentSuperfileHost(int32_t hstno, vxgvars *instance);
int16_t vxSetCurrentSuperfileHost(int32_t hstno);
int16_t PUTHDR(FILNO filno, LONG hdrval, COUNT mode);

/* Records. */
int16_t ADDREC(FILNO datno, void *recptr);
int16_t RWTREC(FILNO datno, void *recptr);
int16_t DELREC(FILNO datno);
int16_t EQLREC(FILNO keyno, void *target, void *recptr);
int16_t GTEREC(FILNO keyno, void *target, void *recptr);
int16_t GTREC(FILNO keyno, void *target, void *recptr);
int16_t LTEREC(FILNO keyno, void *target, void *recptr);
int16_t LTREC(FILNO keyno, void *target, void *recptr);
int16_t NXTREC(FILNO filno, void *recptr);
int16_t PRVREC(FILNO filno, void *recptr);
int16_t FRSREC(FILNO filno, void *recptr);
int16_t LSTREC(FILNO filno, void *recptr);
int16_t RRDREC(FILNO datno, void *recptr);
int16_t REDIREC(FILNO datno, LONG recbyt, void *recptr);
LONG DATENT(FILNO datno);
LONG SERIALNUM(FILNO datno);
int16_t LOKREC(FILNO datno, COUNT lokmod, LONG recbyt);
LONG GETCURP(FILNO datno);
int16_t ADDVREC(FILNO datno, void *recptr, VRLEN varlen);
int16_t RWTVREC(FILNO datno, void *recptr, VRLEN varlen);
int16_t DELVREC(FILNO datno);
int16_t REDIVREC(FILNO datno, LONG recbyt, void *recptr, VRLEN *plen);
VRLEN GETVLEN(FILNO datno);
/* Variable-length reads: *plen in the buffer size, out the record length. */
int16_t NXTVREC(FILNO filno, void *recptr, VRLEN *plen);
int16_t PRVVREC(FILNO filno, void *recptr, VRLEN *plen);
int16_t FRSVREC(FILNO filno, void *recptr, VRLEN *plen);
int16_t LSTVREC(FILNO filno, void *recptr, VRLEN *plen);
int16_t EQLVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen);
int16_t GTEVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen);

/* Records by position and current positions. vxaddusr sends function 39
 * with the record; UPDCURI updates the current ISAM position (mode);
 * reset_cur/reset_cur2 position an index at the record at (hw, pntr) and
 * read it. NEWREC, NEWVREC and TSTVREC return a position, GTVLEN a
 * length: 0 on failure, the error in the instance. */
int16_t vxaddusr(FILNO datno, void *recptr);
int16_t UPDCURI(FILNO datno, COUNT mode);
int16_t TESTHUGE(FILNO filno);
int16_t reset_cur(FILNO keyno, LONG hw, LONG pntr, void *recptr);
int16_t reset_cur2(FILNO keyno, LONG hw, LONG recbyt, void *recptr, VRLEN *plen);
int16_t REDREC(FILNO datno, LONG recbyt, void *recptr);
int16_t WRTREC(FILNO datno, LONG recbyt, void *recptr);
int16_t RETREC(FILNO datno, LONG recbyt);
int16_t RETVREC(FILNO datno, LONG recbyt);
LONG NEWREC(FILNO datno);
int16_t WRTVREC(FILNO datno, LONG recbyt, void *recptr, VRLEN varlen);
int16_t RDVREC(FILNO datno, LONG recbyt, void *recptr, VRLEN bufsiz);
LONG NEWVREC(FILNO datno, VRLEN varlen);
LONG TSTVREC(FILNO datno, VRLEN varlen);
VRLEN GTVLEN(FILNO datno, LONG recbyt);

/* Keys between two key values (null: the start, the end of the index):
 * ESTKEY estimates, RNGENT counts; 0 on failure (153 for a key longer
 * than 1,024 bytes). */
LONG ESTKEY(FILNO keyno, void *idxval1, void *idxval2);
LONG RNGENT(FILNO keyno, void *idxval1, void *idxval2);

/* Index contexts: several independent positions in one index. OPNICON
 * returns the context number (-1 on failure); CHGICON makes a context
 * current; vxl_geticon gives the file a context was opened on, or -1. */
int32_t OPNICON(FILNO filno, FILNO keyno, int32_t contextid);
int16_t CHGICON(int32_t contextid);
int16_t CLSICON(int32_t contextid);
int32_t vxl_geticon(int32_t contextid, vxgvars *instance);

/* Key ranges and the remaining record calls.
 * Ranges (ALCRNG, vxext.h): FRERNG frees the range of keyno; the reads
 * walk the records whose keys lie inside it in index order, the variable
 * forms with *plen in the buffer size, out the record length (also on
 * 598 or 938, the buffer too small). */
int16_t FRERNG(FILNO keyno);
int16_t FRSRNG(FILNO keyno, void *recptr);
int16_t LSTRNG(FILNO keyno, void *recptr);
int16_t NXTRNG(FILNO keyno, void *recptr);
int16_t PRVRNG(FILNO keyno, void *recptr);
int16_t FRSVRNG(FILNO keyno, void *recptr, VRLEN *plen);
int16_t LSTVRNG(FILNO keyno, void *recptr, VRLEN *plen);
int16_t NXTVRNG(FILNO keyno, void *recptr, VRLEN *plen);
int16_t PRVVRNG(FILNO keyno, void *recptr, VRLEN *plen);
/* recbyt becomes datno's current record; with recptr its image (datlen
 * bytes, 0 the fixed length) goes along (function 1856, else 1860). */
int16_t SETCURI(FILNO datno, LONG recbyt, void *recptr, VRLEN datlen);
/* The current variable-length record again into bufsiz bytes (153 when
 * it is longer). */
int16_t REDVREC(FILNO datno, void *recptr, VRLEN bufsiz);
int16_t GTVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen);
int16_t LTEVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen);
int16_t LTVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen);
/* The current variable-length record's first varlen bytes replaced. */
int16_t RWTPREC(FILNO datno, void *recptr, VRLEN varlen);

/* Lock modes of LOKREC: VXLOK_FREE answers 41 when the caller holds no
 * lock on the record; VXLOK_QUERY answers the mode the caller holds it
 * with (0, 2, 3, 4 or 11) in the system error word; VXLOK_FREE_FILE and
 * VXLOK_FREE_WRITES free the caller's locks (its write locks) on the
 * file. */
enum { VXLOK_FREE = 0, VXLOK_WRITE = 2, VXLOK_WRITE_WAIT = 3, VXLOK_READ = 4, VXLOK_READ_WAIT = 11,
       VXLOK_FREE_FILE = 18, VXLOK_QUERY = 21, VXLOK_FREE_WRITES = 22 };

#ifdef __cplusplus
}
#endif
#endif
