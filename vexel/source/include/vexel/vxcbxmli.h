/* The COBOL file-information record that the interface keeps in every data
 * file (resource type 10, number 3, "PX!KOBI"), and its one-line XML text.
 * A record belongs to the file handle or call that made it. */
#ifndef VEXEL_VXCBXMLI_H
#define VEXEL_VXCBXMLI_H

#include <stdint.h>

#include "vexel/vxdbxml.h"

#ifdef __cplusplus
extern "C" {
#endif

#define RESINFO_MAXKEYS 128
#define RESINFO_MAXSEGS 16

typedef enum { RESINFO_KOBI_NONE = 0, RESINFO_KOBI_XLM = 1, RESINFO_KOBI_INVALID_LAST = 2 } KOBIVER;

typedef struct {
  uint8_t _type; /* presence flags */
  uint8_t _mode;
  uint8_t type;
  uint8_t mode;
} RESSEG;

typedef struct {
  uint8_t _dup; /* presence flag */
  int32_t dup;
  uint16_t nsegs; /* segments in use */
  RESSEG seg[RESINFO_MAXSEGS];
} RESKEY;

/* A value is written, and has been read, only when its presence flag is
 * not zero. */
typedef struct {
  KOBIVER __kobi;
  uint8_t __cobf;
  uint8_t __cobn;
  uint8_t _minlen;
  uint8_t _maxlen;
  uint8_t _blockfact;
  uint8_t _prealloc;
  uint8_t _extension;
  uint8_t _compress;
  uint8_t _comment;
  uint8_t _convention;
  uint8_t _rechdr;
  uint8_t _srlidx;
  uint8_t _dupscanwa;
  uint8_t _srlsegsiz;
  uint8_t _XDDrechdrmap;
  uint32_t minlen;
  uint32_t maxlen;
  int32_t blockfact;
  int32_t prealloc;
  int32_t extension;
  int8_t compress;
  char comment[31];
  uint16_t nkeys; /* keys in use */
  RESKEY key[RESINFO_MAXKEYS];
  char convention; /* COBOL numeric convention letter */
  uint8_t rechdr;
  int8_t srlidx;
  int8_t dupscanwa;
  int32_t version;
  int8_t srlsegsiz;
  int8_t XDDrechdrmap;
} RESINFO, *pRESINFO;

/* Writes the text of in into dst as far as it fits in *dstlen bytes, then
 * sets *dstlen to the size the whole text needs (zero included); a null dst
 * only measures. A null in does nothing. */
void vxRESINFO2Text(char *dst, int32_t *dstlen, const RESINFO *in);
/* Fills out (cleared by the caller) from a parsed text: 0, 1 for a null
 * document, or the document's error count with the message in errmsg. */
int32_t vxxml2RESINFO(VXXML *hXML, RESINFO *out);
/* A zeroed record of the full fixed size from the interface heap (free
 * with RESINFOfree); the arguments do not change the size. */
RESINFO *RESINFOalloc(int32_t maxkeys, int32_t maxsegs);
void RESINFOfree(RESINFO *info);
void RESINFOzero(RESINFO *info);

#ifdef __cplusplus
}
#endif
#endif
