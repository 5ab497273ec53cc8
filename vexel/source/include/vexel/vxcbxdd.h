/* The XDD readers: the SQL link's table and column descriptions
 * (TABLEINFO, FIELDINFO, FILTERINFO), the lists an XDD document is read
 * into, XDD rules, the file-creation request made from an XDD and the
 * conversion of Brevik DDF dictionaries. List items and their texts live on
 * the ordinary heap and are freed with the list's put call; documents are
 * freed with vxxmlFree. A document or list belongs to one caller. */
#ifndef VEXEL_VXCBXDD_H
#define VEXEL_VXCBXDD_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "vexel/vxcbblk.h"
#include "vexel/vxcbxfd.h"
#include "vexel/vxcbxmli.h"
#include "vexel/vxdbval.h"
#include "vexel/vxdbxml.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One column of a COBOL record as the SQL side sees it. */
typedef struct tagFIELDINFO {
  uint16_t offset;  /* byte offset in the record */
  uint16_t size;    /* bytes */
  uint16_t type;    /* COBOL data kind */
  uint16_t dbtype;
  uint16_t digits;
  uint16_t scale;
  char *format;    /* date or time format mask */
  char *condition; /* record-type condition of a virtual column */
  unsigned char idx_type;
  unsigned char *defaul; /* default value bytes */
  int32_t deflen;
  char *falsebuf;
  char *truebuf;
  char *errorSQLValue;
  int32_t hidden;
  uint16_t doda_ftype; /* the SQL type and length the column becomes */
  uint16_t doda_flen;
  int32_t on_error;
  unsigned char on_sign;
  uint32_t jbase; /* Julian base of a date column */
  int32_t strenc;
  int32_t size_fld_idx;
  unsigned char forced_conv;
  char *null_indicator;
  int32_t null_ind_fldnum;
  uint16_t itemsize;
  uint16_t maxsize;
} FIELDINFO, *pFIELDINFO;

/* Frees a value returned by ConvertValue; null is accepted. Returns null. */
void *vxxmlPutConvertedValue(void *value);

typedef enum {
  tag_eq = 0, tag_neq = 1, tag_gt = 2, tag_gte = 3, tag_lt = 4, tag_lte = 5, tag_and = 6, tag_or = 7,
  tag_not = 8, tag_field = 9, tag_value = 10, tag_other = 11, tag_all = 12, tag_invalid = 13
} FILTERTAG;

/* One record type of a multi-record file as the SQL link keeps it. */
typedef struct tagFILTERINFO {
  uint16_t number;
  char *table;
  char *criteria;
  uint16_t keyno;
  unsigned char *keyvalmin;
  int32_t keylenmin;
  unsigned char *keyvalmax;
  int32_t keylenmax;
  int32_t keysearch; /* 0 set, 1 range */
  int32_t discr_off;
  int32_t discr_size;
  FILTERTAG discr_op;
  unsigned char *discr_value;
} FILTERINFO, *pFILTERINFO;

/* The SQL view of one open COBOL file. The XDD readers use only KOBinfo
 * (its record-header settings). */
typedef struct tagTABLEINFO {
  int32_t minreclen;
  int32_t maxreclen;
  uint16_t fixed_delta;
  uint16_t delta;
  int32_t on_error;
  void *dodaptr; /* DODA entries followed by their names */
  int32_t doda_size;
  int32_t dodacount;
  FIELDINFO *dusrptr;
  int32_t dusr_size;
  void *vdodaptr;
  int32_t vdoda_size;
  int32_t vdodacount;
  FIELDINFO *vdusrptr;
  int32_t vdusr_size;
  unsigned char sign_conv;
  FILTERINFO *fltrptr;
  int32_t fltrcount;
  unsigned char isvtablehost;
  pVXDBLIST idxInfo;
  void *isegbuf;
  int16_t primary;
  int32_t maxlen;
  unsigned char keydef;
  unsigned char tmap_ver;
  int32_t rechdr;
  unsigned char state;
  int16_t dupidx;
  RESINFO *KOBinfo;
} TABLEINFO, *pTABLEINFO;

typedef enum { TABLELIST = 0, FIELDLIST = 1, FILTERLIST = 2, IDXLIST = 3, CONDLIST = 4 } LISTTYPE;

typedef struct tagTABLELISTITEM {
  int32_t minreclen;
  int32_t maxreclen;
  int32_t on_error;
  unsigned char keydef;
  unsigned char tmap_ver;
  VXXMLNODE *schema; /* borrowed from the document */
} TABLELISTITEM, *pTABLELISTITEM;

typedef struct tagFIELDLISTITEM {
  char *name;
  int32_t size;
  int32_t offset;
  int32_t type;
  int32_t dbtype;
  int32_t digits;
  int32_t scale;
  char *format;
  int32_t hidden;
  int32_t on_error;
  char *condition;
  unsigned char *defaul; /* bytes, or one of the three default markers */
  int32_t deflen;
  unsigned char on_sign;
  char *cbdefault;
  char *cbfalse;
  char *cbtrue;
  char *errorSQLValue;
  char *size_field;
  int32_t jbase;
  int32_t strenc;
  int32_t itemsize;
  int32_t maxsize;
  char *nullindicator;
} FIELDLISTITEM, *pFIELDLISTITEM;

typedef struct tagFILTERLISTITEM {
  int32_t number;
  char *table;
  char *content;
  int32_t keyno;
  unsigned char *keyvalmin;
  int32_t keylenmin;
  unsigned char *keyvalmax;
  int32_t keylenmax;
  int32_t keysearch;
  int32_t discr_off;
  int32_t discr_size;
  FILTERTAG discr_op;
  unsigned char *discr_value;
} FILTERLISTITEM, *pFILTERLISTITEM;

typedef struct tagIDXFIELDLISTITEM {
  int32_t size;
  int32_t offset;
  int16_t segmode;
} IDXFIELDLISTITEM, *pIDXFIELDLISTITEM;

typedef struct tagIDXLISTITEM {
  int32_t duplicate;
  pVXDBLIST fields; /* IDXFIELDLISTITEM */
  int16_t matched;
  int32_t primary;
} IDXLISTITEM, *pIDXLISTITEM;

/* The COBOL figurative defaults; never freed. */
extern unsigned char *const XDD_DEFAULT_LOW_VALUE;
extern unsigned char *const XDD_DEFAULT_HIGH_VALUE;
extern unsigned char *const XDD_DEFAULT_ALL_SPACES;

/* List readers: a list (possibly empty, free with the put call of its
 * type) or null for a null document or no memory. Errors are counted in the
 * document's errflag with the message in its errmsg. tableinfo may be null
 * (no record header). */
pVXDBLIST vxxmlGetLIST(LISTTYPE type, VXXML *document, int32_t filter, unsigned char sign_conv,
                       TABLEINFO *tableinfo);
pVXDBLIST vxxmlGetTABLELIST(VXXML *document, int32_t filter, TABLEINFO *tableinfo);
pVXDBLIST vxxmlGetFILTERLIST(VXXML *document, int32_t filter, unsigned char sign_conv, TABLEINFO *tableinfo);
pVXDBLIST vxxmlGetIDXLIST(VXXML *document, TABLEINFO *tableinfo);
pVXDBLIST vxxmlGetFIELDLIST(VXXML *document, VXXMLNODE *parent, unsigned char sign_conv, TABLEINFO *tableinfo);
pVXDBLIST vxxmlGetCONDLIST(VXXML *document, VXXMLNODE *parent, unsigned char sign_conv, TABLEINFO *tableinfo);
/* The document's error text, or null when there is none. */
const char *vxxmlGetError(VXXML *document);
/* A filter body as the engine's expression text (free with free), or null.
 * other is the filters or conditions element whose siblings an "other"
 * body negates. item, when not null, gets the first comparison as its
 * discriminator. */
char *vxxmlParseFilter(VXXMLNODE *node, pVXDBLIST fields, FILTERLISTITEM *item, unsigned char sign_conv,
                       VXXMLNODE *other);
/* Adds a key element built from an index item: 0, VXDBRET_NOMEMORY or
 * VXDBRET_ARGNUL. */
int32_t vxxmlAddIDX(VXXML *document, IDXLISTITEM *item, int32_t rechdr);
VXXMLNODE *vxxmlAddKeyNode(VXXML *document, IDXLISTITEM *item, int32_t rechdr);
/* Free a list with everything its items own; return null. */
pVXDBLIST vxxmlPutLIST(LISTTYPE type, pVXDBLIST list);
pVXDBLIST vxxmlPutTABLELIST(pVXDBLIST list);
pVXDBLIST vxxmlPutFIELDLIST(pVXDBLIST list);
pVXDBLIST vxxmlPutFILTERLIST(pVXDBLIST list);
pVXDBLIST vxxmlPutIDXLIST(pVXDBLIST list);
pVXDBLIST vxxmlPutCONDLIST(pVXDBLIST list);
/* Decodes a default or key text into at most *outlen bytes of out: out,
 * with *outlen the bytes decoded; null when they do not fit, with *outlen
 * the length needed. */
unsigned char *Text2Bin(const char *text, unsigned char *out, int32_t *outlen);

/* Rules: the parsed XDD changed by a rules document (free with vxxmlFree),
 * or null with *errflag 1 and errmsg (256 characters) set. */
VXXML *ApplyXDDRules(const char *xdd, int32_t xddlen, const char *rules, int32_t ruleslen, char *errmsg,
                     int32_t *errflag);
/* The document's text: 0 when it fitted in size bytes, else the size
 * needed (zero included). */
size_t XDDGetXMLText(VXXML *document, char *buffer, size_t size);
void RunActions(pVXDBLIST actions, VXXMLNODE *node, FILE *debugfile, char *errmsg, int32_t *errflag);
int32_t nodeAttributeMatch(VXXMLNODE *pattern, VXXMLNODE *node, FILE *debugfile);
VXXMLNODE *GetSingleChildNode(VXXMLNODE *element, const char *name, char *errmsg, int32_t *errflag,
                              int32_t rulenumber);

/* Fills minlen, maxlen, nkeys and the keys of a creation request from a
 * parsed XDD: 0; 2 root not table; 3 sizes or keys missing; 4 a key
 * without duplicate; 5 a key without segments or parts; 6 a segment or
 * part without offset or size; 7 more keys or segments than the request
 * holds, or a number beyond its 16-bit fields. */
int32_t GenVXMAKEfromXDD(VXXML *document, VX_OPEN2 *request, VX_KEY2 *keys);

/* Brevik DDF file record as the caller passes it. */
typedef struct {
  char len[3];
  unsigned char id[2]; /* little-endian */
  char filename[20];
  char location[64];
  unsigned char flags;
  unsigned char reserved[10];
} DDF_file;

/* A parsed XFD built from "field.sav" and "index.sav" of ddfdir (free with
 * XFDFree), or null after a message on standard error. */
VXXFD *DDF2XFD(const DDF_file *fileDDF, const char *ddfdir);

#ifdef __cplusplus
}
#endif
#endif
