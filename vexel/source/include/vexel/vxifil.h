/* File-set definitions (a data file with its indexes and key segments),
 * record schemas and conversion maps, their packed transfer forms, and the
 * key, segment-mode and field-type values. Integers are in the client's
 * own byte order in memory; the layouts are fixed (asserted below). */
#ifndef VEXEL_VXIFIL_H
#define VEXEL_VXIFIL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t COUNT;
typedef uint16_t UCOUNT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t VRLEN;
typedef int32_t FILNO;

/* One key segment: record offset (or field number), length, mode. */
typedef struct ISEG {
  COUNT soffset, slength, segmode;
} ISEG;

/* One index of a file set. */
typedef struct IIDX {
  COUNT ikeylen, ikeytyp, ikeydup, inulkey, iempchr, inumseg;
  ISEG *seg;
  char *ridxnam; /* symbolic name */
  char *aidxnam; /* file name: starts a new physical index file */
  COUNT *altseq; /* 256 entries */
  unsigned char *pvbyte;
} IIDX;

/* A file-set definition with 32-bit file numbers. */
typedef struct IFIL {
  char *pfilnam;
  LONG dfilno;
  UCOUNT dreclen, dxtdsiz;
  COUNT dfilmod, dnumidx;
  UCOUNT ixtdsiz;
  COUNT ifilmod;
  IIDX *ix;
  char *rfstfld, *rlstfld;
  LONG tfilno;
} IFIL;

/* The older definition: 16-bit file numbers. */
typedef struct ifil {
  char *pfilnam;
  COUNT dfilno;
  UCOUNT dreclen, dxtdsiz;
  COUNT dfilmod, dnumidx;
  UCOUNT ixtdsiz;
  COUNT ifilmod;
  IIDX *ix;
  char *rfstfld, *rlstfld;
  COUNT tfilno;
} ifil;

/* Extended create block of one physical file. */
typedef struct XCREblk {
  LONG x8mode;
  ULONG segsiz;
  LONG mxfilzhw, mxfilzlw, fxtsiz, lxtsiz, segmax;
  ULONG dskful, filkey;
  LONG prtkey, splval, rs4[3], instnc, callparm;
} XCREblk;

/* The fixed part of a file-set request: the first 62 bytes travel. */
typedef struct IFILBLK {
  LONG permmask;
  char groupid[32];
  char fileword[10];
  char dataextn[8];
  char indxextn[8];
  char pad[2];
  IFIL *ptr_ifil;
  XCREblk *ptr_xcreblk;
} IFILBLK;

/* Extended key-segment definition. */
typedef struct keysegdef {
  LONG kseg_stat, kseg_vrsn, kseg_ssiz, kseg_type, kseg_styp, kseg_comp, kseg_rsv1, kseg_rsv2;
  char kseg_desc[32];
} keysegdef;

/* One field of a record schema, and its form with 32-bit pointers. */
typedef struct DATOBJ {
  char *fsymb;
  void *fadr;
  UCOUNT ftype, flen;
  COUNT fwhat, flev;
  UCOUNT fhrc;
  COUNT frsv;
  void *fusrp, *frsrv;
} DATOBJ;

typedef struct DATOBJ4 {
  uint32_t fsymb, fadr;
  UCOUNT ftype, flen;
  COUNT fwhat, flev;
  UCOUNT fhrc;
  COUNT frsv;
  uint32_t fusrp, frsrv;
} DATOBJ4;

/* Conversion map header and its blocks (repcnt + 1 equal fields each). */
typedef struct ConvMap {
  uint8_t flavor, align, flddelm, padding;
  VRLEN maplen, nbrflds, nbrblks;
} ConvMap;

typedef struct ConvBlk {
  UCOUNT len;
  uint8_t kind, repcnt;
} ConvBlk;

typedef struct ConvBlk2 {
  UCOUNT len, kind;
  uint8_t repcnt, pad;
} ConvBlk2;

/* A definition body handed to the server (1 schema, 2 field names). */
typedef struct defdef {
  void *ddefptr;
  VRLEN ddeflen, ddeftot;
  COUNT ddefnum, ddeftyp;
} defdef;

/* Options of the packer: room before and after the packed form, and
 * whether the data file's extended block is left out. */
typedef struct CptIfilParams {
  int32_t preLength, postLength;
  uint8_t xcreblkIndexOnly;
} CptIfilParams;

/* Key types. */
enum {
  VXINDEX_FIXED = 0,
  VXINDEX_LEADING = 4,
  VXINDEX_PADDING = 8,
  VXINDEX_LEADPAD = 12,
  VXINDEX_NOMOD = 128,
  VXINDEX_DFRIDX = 256,
  VXINDEX_VARIABLE_LENGTH_COMPRESSION = 512,
  VXINDEX_TRNMRKOPT = 1024,
  VXINDEX_RLE_KEY_COMPRESSION = 2048,
  VXINDEX_CMPOFFSET = 4096,
  VXINDEX_CMPTRNMRK = 8192,
  VXINDEX_BCKLOAD = 65536
};

/* Segment modes: a base mode plus modifier bits. */
typedef enum VXSEG_MODE_E {
  VXSEG_REGSEG = 0,
  VXSEG_INTSEG = 1,
  VXSEG_UREGSEG = 2,
  VXSEG_SRLSEG = 3,
  VXSEG_VARSEG = 4,
  VXSEG_UVARSEG = 5,
  VXSEG_SGNSEG = 8,
  VXSEG_FLTSEG = 9,
  VXSEG_DECSEG = 10,
  VXSEG_BCDSEG = 11,
  VXSEG_SCHSEG = 12,
  VXSEG_USCHSEG = 13,
  VXSEG_VSCHSEG = 14,
  VXSEG_UVSCHSEG = 15,
  VXSEG_DESCENDING = 16,
  VXSEG_ALTSEG = 32,
  VXSEG_ENDSEG = 64,
  VXSEG_UNCSEG = 128,
  VXSEG_RECBYT = 256,
  VXSEG_SCHSRL = 257,
  VXSEG_GNXSEG = 1024,
  VXSEG_INVALID = 65535
} VXSEG_MODE_E;

/* Field types of a record schema. */
enum {
  VX_BOOL = 8,
  VX_CHAR = 16,
  VX_CHARU = 24,
  VX_INT2 = 33,
  VX_INT2U = 41,
  VX_INT4 = 51,
  VX_INT4U = 59,
  VX_MONEY = 67,
  VX_DATE = 75, /* a day number */
  VX_TIME = 83, /* seconds of the day */
  VX_SFLOAT = 91,
  VX_DFLOAT = 103,
  VX_NUMBER = 105,
  VX_EFLOAT = 119,
  VX_TIMES = 124,
  VX_ARRAY = 128,
  VX_CURRENCY = 143,
  VX_FSTRING = 144,
  VX_STRING = 146,
  VX_FPSTRING = 152,
  VX_PSTRING = 154,
  VX_F2STRING = 160,
  VX_2STRING = 162,
  VX_F4STRING = 168,
  VX_4STRING = 170,
  VX_TIMES_MS = 257,
  VX_TIME_MS = 258,
  VX_JSON = 259
};

/* Packs a file-set definition (pndidx > 0: the array of pndidx index
 * definitions ifilp points to, alone). buf null: allocated (free with
 * free). *plen: the packed length. Null with the ISAM error 198 or 197. */
void *cptifilx(const void *ifilp, void *buf, VRLEN *plen, const char *dext, const char *iext,
               const XCREblk *pxcreblk, int32_t pndidx, const CptIfilParams *pCptIfilParams,
               int32_t outFilnoBytes);

/* Unpacks rlen bytes into one block (IFIL, or ifil with outFilnoBytes 2,
 * or with pndidx an IIDX array) whose pointers point inside it. Mode 0:
 * copied back over buf when *plen (its capacity) allows, else null with
 * the size needed in *plen and buf untouched; mode 2: a new block (free
 * with free), a whole definition's buf freed. Mode bit 0x4: the form has
 * no data file extended block. Null with 515, 198 or 197. */
void *makifilx(void *buf, char *dext, char *iext, int32_t defwrd, VRLEN rlen, VRLEN *plen,
               int32_t mode, XCREblk **ppxcreblk, int32_t pndidx, int32_t inFilnoBytes,
               int32_t outFilnoBytes);
IFIL *makifil(void *buf, char *dext, char *iext, int32_t defwrd, VRLEN rlen, VRLEN *plen,
              int32_t mode);

/* Deep copies made by packing and unpacking (free the copy with free). */
int16_t copyIFIL(const IFIL *ifil, const char *dataExtension, const char *indexExtension,
                 int32_t defwrd, int32_t mode, IFIL **pIfilCopy);
int16_t copyIIDX(const IIDX *iidx, int32_t numidx, IIDX **pIidxCopy, void **pIidxStream);

/* Turns a conversion map between the client's order and the server's
 * (mode 1 received, 2 to be sent); convblkver 2: 6-byte blocks. Blocks
 * are turned only within the map's own length. */
struct vxgvars;
void convert_imap(void *tp, int32_t mode, int32_t convblkver, struct vxgvars *instance);

/* Converts a record image of slen bytes from the source map's flavour and
 * alignment to the destination map's (dlen bytes; src may be dst), field
 * by field through the blocks blk (null: those after smap). fixlen: bytes
 * of the fixed part (-1: all). mode 1 the source is the server's, 2 the
 * client's. Non-zero when a field's kind could not be swapped; -82 when
 * memory runs out. */
int32_t vxconvert28(void *src, const ConvMap *smap, const ConvBlk2 *blk, int32_t slen, void *dst,
                    const ConvMap *dmap, int32_t dlen, int32_t mode, int32_t fixlen);
/* Turns a packed file-set definition in place between the client's order
 * and the server's (mode 1 received, 2 to be sent); xcmode: with its
 * extended create blocks. 0, or 198 when its counts do not add up. */
int32_t convert_ifil28(void *tp, int32_t xcmode, int32_t mode, struct vxgvars *instance);

/* The instance's user error (returned) and ISAM error with its file. */
int16_t uerr(int16_t err);
int16_t ierr(int16_t err, int32_t filno);

#ifdef __cplusplus
#define VXIF_ASSERT(c, m) static_assert(c, m)
#else
#define VXIF_ASSERT(c, m) _Static_assert(c, m)
#endif
VXIF_ASSERT(sizeof(ISEG) == 6, "ISEG");
VXIF_ASSERT(sizeof(XCREblk) == 64, "XCREblk");
VXIF_ASSERT(offsetof(IFILBLK, pad) == 62 && sizeof(IFILBLK) == 64 + 2 * sizeof(void *), "IFILBLK");
VXIF_ASSERT(sizeof(keysegdef) == 64 && offsetof(keysegdef, kseg_desc) == 32, "keysegdef");
VXIF_ASSERT(sizeof(ConvMap) == 16 && offsetof(ConvMap, maplen) == 4, "ConvMap");
VXIF_ASSERT(sizeof(ConvBlk) == 4 && sizeof(ConvBlk2) == 6, "ConvBlk");
VXIF_ASSERT(sizeof(DATOBJ4) == 28 && offsetof(DATOBJ4, fusrp) == 20, "DATOBJ4");
VXIF_ASSERT(offsetof(DATOBJ, ftype) == 2 * sizeof(void *) &&
                offsetof(DATOBJ, frsv) == 2 * sizeof(void *) + 10,
            "DATOBJ");
VXIF_ASSERT(offsetof(IIDX, inumseg) == 10 && offsetof(IIDX, seg) == (sizeof(void *) > 4 ? 16 : 12),
            "IIDX");
VXIF_ASSERT(offsetof(IFIL, dfilno) == sizeof(void *) &&
                offsetof(IFIL, ifilmod) == sizeof(void *) + 14 &&
                offsetof(IFIL, tfilno) == offsetof(IFIL, ix) + 3 * sizeof(void *),
            "IFIL");
VXIF_ASSERT(offsetof(ifil, ifilmod) == sizeof(void *) + 12 &&
                offsetof(ifil, tfilno) == offsetof(ifil, ix) + 3 * sizeof(void *),
            "ifil");
VXIF_ASSERT(offsetof(defdef, ddefnum) == sizeof(void *) + 8, "defdef");
#undef VXIF_ASSERT

#ifdef __cplusplus
}
#endif
#endif
