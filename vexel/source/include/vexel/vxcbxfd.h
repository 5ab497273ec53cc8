/* The parsed XFD, the COBOL compiler's record-layout dictionary of an
 * indexed file, read from its text or XML form, and the XDD document that
 * is generated from it. Every record below comes zero-filled from the
 * interface heap (kobCALLOC) with its texts from kobSTRDUP; a parsed XFD
 * owns everything it points to and is freed with XFDFree. A record belongs
 * to one caller at a time; the text scanner keeps its state in the record,
 * so different records may be read on different threads at once. */
#ifndef VEXEL_VXCBXFD_H
#define VEXEL_VXCBXFD_H

#include <stddef.h>
#include <stdint.h>

#include "vexel/vxdbval.h"
#include "vexel/vxdbxml.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXXFD_STACKSIZE 1024

/* One key segment: byte offset and size in the record. */
typedef struct tagVXXFDKEYSEG {
  int32_t offset;
  int32_t size;
} VXXFDKEYSEG, *pVXXFDKEYSEG;

/* One key: duplicates flag, segments (VXXFDKEYSEG) and key field names
 * (texts), both in text order. */
typedef struct tagVXXFDKEY {
  int32_t dupl;
  pVXDBLIST segments;
  pVXDBLIST fieldnames;
} VXXFDKEY, *pVXXFDKEY;

/* One record-type condition. type: 1 equal, 2 and, 3 other, 4 greater,
 * 5 greater or equal, 6 less, 7 less or equal, 8 not equal, 9 or. value
 * and tblname keep their enclosing double quotes. */
typedef struct tagVXXFDCONDDET {
  int32_t number;
  int32_t type;
  int32_t lcond;
  int32_t rcond;
  char *field;
  char *value;
  char *tblname;
  unsigned char inuse;
} VXXFDCONDDET, *pVXXFDCONDDET;

/* One elementary field. deftype 1: def is binary; 3: the field is nullable
 * with its null indicator in the byte before it. */
typedef struct tagVXXFDFIELD {
  int32_t offset;
  int32_t size;
  int16_t type;
  int16_t digits;
  int16_t scale;
  int16_t usertype;
  int16_t deftype;
  int32_t condition;
  int32_t level;
  unsigned char hidden;
  unsigned char indexed;
  char *fld_name;
  char *datefmt;
  char *fld_name_ext;
  char *def;
} VXXFDFIELD, *pVXXFDFIELD;

/* An OCCURS group while it is read: fields holds the enclosing list. */
typedef struct tagVXXFDOCCURS {
  int32_t occur;
  int32_t size;
  pVXDBLIST fields;
} VXXFDOCCURS, *pVXXFDOCCURS;

/* The parsed XFD. errflag: 0 no error, > 0 errors counted, -1 the text is
 * an XML XFD, -2 some other XML (XFDParse leaves 1 behind for those). */
typedef struct tagVXXFD {
  void *yyscanner;
  const char *instr;
  int32_t size;
  int32_t pos;
  char errmsg[256];
  int32_t errflag;
  int32_t debug; /* 1: trace tokens, 2: trace grammar rules (stdout) */
  int32_t lineno;
  void *stack[VXXFD_STACKSIZE];
  int32_t stackptr;
  char basename[256];
  char selectname[256];
  unsigned char xfd_fromzak;
  int32_t xfdversion;
  int32_t filetype;
  int32_t minlen;
  int32_t maxlen;
  int32_t nbrofkeys;
  pVXDBLIST keys;
  int32_t nbrofconds;
  pVXDBLIST conditions;
  pVXDBLIST fields;
  pVXDBLIST cout;
  void *tmpptr;
} VXXFD, *pVXXFD;

/* A new empty record (lineno 1, empty lists), null when memory is short.
 * Free with XFDFree. */
VXXFD *XFDInit(void);
/* Reads an XFD text or XML form: 0 read; 1 error in the text form; 2 XML
 * that is not well-formed; 3 an XML XFD with missing or contradicting
 * content; 4 XML of another kind or without version. The message is in
 * errmsg. The buffer is only read. */
int32_t XFDParse(VXXFD *handle, const char *buffer, int32_t size);
/* The text reader alone; the outcome is in errflag and errmsg. */
int32_t XFDParseASCII(VXXFD *handle, const char *buffer, int32_t size);
/* Frees the record and all it owns; null is ignored. */
void XFDFree(VXXFD *handle);

int32_t VXXFDPushStack(VXXFD *handle, void *pointer);
void *VXXFDPopStack(VXXFD *handle);
int32_t VXXFDIsStackEmpty(VXXFD *handle);

/* Allocation family: zero-filled records from the interface heap, null
 * when memory is short; every free returns null. */
VXXFDKEYSEG *XFDAllocKeySeg(int32_t size, int32_t offset);
VXXFDKEYSEG *XFDFreeKeySeg(VXXFDKEYSEG *seg);
pVXDBLIST XFDFreeKeySegments(pVXDBLIST list);
VXXFDKEY *XFDAllocKeyInfo(void);
VXXFDKEY *XFDFreeKeyInfo(VXXFDKEY *key);
pVXDBLIST XFDFreeKeyFields(pVXDBLIST list);
pVXDBLIST XFDAllocKEYList(void);
pVXDBLIST XFDFreeKEYList(pVXDBLIST list);
VXXFDFIELD *XFDAllocField(void);
VXXFDFIELD *XFDFreeField(VXXFDFIELD *field);
pVXDBLIST XFDFreeFIELDList(pVXDBLIST list);
VXXFDOCCURS *XFDAllocOccurs(void);
VXXFDOCCURS *XFDFreeOccurs(VXXFDOCCURS *occurs);
VXXFDCONDDET *XFDAllocConditionDetails(void);
pVXDBLIST XFDFreeCOUT(pVXDBLIST list);
/* A copy of offset, size, type, digits, scale, usertype, condition, level
 * and the three names; free with XFDFreeField. */
VXXFDFIELD *XFDFieldDup(const VXXFDFIELD *field);

/* Name copies with every "-" made "_", cut at the first blank. fldstrdup's
 * copy is freed with kobFREE; fldstrcpy returns destination. */
char *fldstrdup(const char *name);
char *fldstrcpy(char *destination, const char *name);

/* The XML reader: fills the record from a parsed XML XFD; errflag 0 read,
 * -1 no version information, 1 content error (errmsg). */
void InterpretXFD_XML(VXXFD *record, VXXML *document);
/* Appends the fields below element, OCCURS groups expanded: 0, or 1 when
 * none was found or one failed. */
int16_t XFD_XMLGetFieldList(pVXDBLIST list, VXXMLNODE *element);

/* Node lookups. ExtractTags appends to list, in document order, the
 * elements exactly depth levels below node (depth 0: node and the nodes
 * after it in its chain; negative: every depth) named name, or beginning
 * with it when prefix is not 0; 0, or 1 when the list cannot grow.
 * ExtractTag returns the single such element or null, leaving list empty. */
int32_t ExtractTags(pVXDBLIST list, VXXMLNODE *node, const char *name, int32_t depth, int32_t prefix);
VXXMLNODE *ExtractTag(pVXDBLIST list, VXXMLNODE *node, const char *name, int32_t depth);
VXXMLNODE *GetAttributeNode(VXXMLNODE *node, const char *name);
VXXMLNODE *GetParentNode(VXXMLNODE *node, const char *name);

/* The XDD text of the record: with a buffer smaller than the text and its
 * zero, returns that size and copies nothing; else copies and returns 0.
 * Failures return 0 with errflag 1 and errmsg set. */
size_t XFDGetXMLText(VXXFD *record, char *buffer, size_t size);
/* Generates the XDD into cout: 0, or the failure code. */
int32_t XFDGenXML(VXXFD *record);
int32_t XFDEmitXMLSchema(VXXFD *record, char *work, int32_t condition, const char *name);
int32_t XFDEmitXMLField(VXXFD *record, char *work, VXXFDFIELD *field, int32_t withoffset);
int32_t XFDEmitXMLFiller(VXXFD *record, char *work, int32_t offset, int32_t size);
int32_t XFDEmitXMLFilter(VXXFD *record, char *work, VXXFDCONDDET *condition);
/* The first field of condition 0 named name, or null. */
VXXFDFIELD *matchfield(pVXDBLIST fields, const char *name);
/* Orders slots of field pointers: nulls last, then offset, then condition. */
int XFDFieldSort(const void *a, const void *b);
/* The XDD type name of an XFD field type (static text). */
const char *fldtype(int32_t id, int32_t version, int32_t iszak);

#ifdef __cplusplus
}
#endif
#endif
