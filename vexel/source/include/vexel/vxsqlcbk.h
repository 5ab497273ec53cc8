/* The SQL callback set: the record-API callbacks that present a COBOL
 * data file (its file information and XDD resources) as an SQL table with
 * typed columns, converted values, NULLs, virtual columns of multi-record
 * files and indexes split by column. Built into libvxlink and, with the
 * same sources, as libvxsqlcbk. Every routine returns a VXDBRET unless said
 * otherwise. One session with its tables and records belongs to one thread
 * at a time; nothing here locks. */
#ifndef VEXEL_VXSQLCBK_H
#define VEXEL_VXSQLCBK_H

#include <stdint.h>

#include "vexel/vxcbxdd.h"
#include "vexel/vxcbxddv.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"
#include "vexel/vxdbxml.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The fixed UTF-16 text type the view gives Unicode columns. */
#ifndef VX_UNICODE
#define VX_UNICODE 177
#endif

/* Log level sessions take at registration: 0 or less no log, 1 append to
 * "vxsqlcbk.PXD" in the current directory, 2 standard error, 3 none (the
 * import's print function is used instead). Read at registration only. */
extern int32_t debug_log_level;

/* The import's print function: level (0 fatal, 1 warning, 2
 * information), text and its user tag. */
typedef void (*VXSQLCBK_PRINT)(int32_t level, const char *text, void *tag);

/* Per session, in the session's local tag; from the session allocator. */
typedef struct tagCBKINFO {
  int32_t loglevel;
  int32_t sqlimport; /* registered on a database in bad-records mode 2 */
  VXSQLCBK_PRINT print;
  void *print_tag;
} CBKINFO, *pCBKINFO;

/* Per record, in the record's local tag: the one-value cache. */
typedef struct tagRECORD_INFO {
  int32_t convoffset; /* record offset of the cached column; -1 none */
  unsigned char fixbuffer[21];
  unsigned char *convfield; /* fixbuffer or an allocated block */
  int32_t convsize;         /* bytes convfield holds */
  int32_t convlen;          /* bytes of the cached value */
  int32_t convtype;         /* its meta type */
  int32_t allocated;
} RECORD_INFO, *pRECORD_INFO;

/* Per virtual column: the parsed condition, null until first use. */
typedef struct tagVIRT_INFO {
  void *cond_tree;
} VIRT_INFO, *pVIRT_INFO;

/* How much of a column the field callbacks serve. */
typedef enum { KOB_CONV_NONE = 0, KOB_CONV_CLEAR = 1, KOB_CONV_NULLCLEARSET = 2, KOB_CONV_FULL = 3 } KOB_CONVERSION;

/* Entries the record API binds by name. vxsqlCallbackLoaded with type 1
 * stores the set's 19 message texts into the SQL engine's message table
 * (entries of code, length and three text pointers, ended by code 0) from
 * the entry of code -21109 on, never past the table's end. */
VXDBRET vxsqlCallbackLoaded(int32_t type, void *ptr);
VXDBRET vxsqlSetCallback(VXHANDLE handle, const char *cfgFileName);
VXDBRET vxsqlEndCallback(VXHANDLE handle, const char *cfgFileName);

/* One entry of the SQL engine's message table. */
typedef struct tagVXSQLMSGENTRY {
  int32_t code;
  int32_t length;
  const char *state;
  const char *msgclass;
  const char *message;
} VXSQLMSGENTRY;

/* The text of a callback code 4109 to 4127, or null. */
const char *vxsqlCallbackText(VXDBRET code);

/* One printf-style line and a newline by the info's log level. */
void CallBackLOG(CBKINFO *info, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* dest gets min(size, (dsiz - 1) / 2) bytes of src in lower-case hex and
 * a NUL; "" for a null src. */
void HexDump(const void *src, int32_t size, char *dest, int32_t dsiz);
/* Through the session's allocator and free hooks; null/nothing without. */
void *MemAlloc(VXHANDLE session, int32_t size);
void MemFree(VXHANDLE session, void *ptr);

/* Session and table callbacks. */
VXDBRET OnSessionLogon(VXHANDLE session);
VXDBRET OnTableOpen(VXHANDLE table);
VXDBRET OnTableGetSchema(VXHANDLE table);
VXDBRET OnTableGetDoda(VXHANDLE table);
VXDBRET OnTableGetIFIL(VXHANDLE table);
VXDBRET OnTableGetExtInfo(VXHANDLE table);
VXDBRET OnTableClose(VXHANDLE table);
VXDBRET OnAlterTable(VXHANDLE table);
VXDBRET OnRebuildTable(VXHANDLE table);
VXDBRET OnTableGetVTableInfo(VXHANDLE vtableinfo);
VXDBRET OnForbidden(VXHANDLE handle);
/* Record callbacks. */
VXDBRET OnRecordInit(VXHANDLE record);
VXDBRET OnRecordReset(VXHANDLE record);
VXDBRET OnRecordAfterRead(VXHANDLE record);
VXDBRET OnRecordBeforeWrite(VXHANDLE record);
VXDBRET SetRecordCallbacks(VXHANDLE table);
VXDBRET ResetRecordCallbacks(VXHANDLE table);
VXDBRET ResetCallbacks(VXHANDLE table);
/* Frees a TABLEINFO and all it owns; null is ignored. */
void FreeTableInfo(VXHANDLE session, TABLEINFO *tblinfo);

/* The SQL view. onAlloc allocates the layout blocks (zeroed). */
typedef void *(*VXSQL_ALLOC)(int32_t size);
VXDBRET GetXDDinfo(VXXML *hXDD, TABLEINFO *tblinfo, char sign, int32_t vtablenum, VXSQL_ALLOC onAlloc,
                   CBKINFO *cbk);
/* One DODA block (dodacount entries and their names) into *doda and one
 * FIELDINFO block into *dusr, from dodacount field items from firstfield
 * on; lobsize names the LOB length field (may be null). */
VXDBRET FillDoda(pVXDBLIST fieldlist, int32_t firstfield, int32_t dodacount, unsigned char sign_conv,
                 int32_t on_error, const char *lobsize, VXSQL_ALLOC onAlloc, DATOBJ **doda, int32_t *doda_size,
                 FIELDINFO **dusr, int32_t *dusr_size);
VXDBRET FIELDINFO2DODA(DATOBJ *dodaptr, int32_t dodacount, unsigned char tmap_ver, CBKINFO *cbk);
/* 0, or -1 when the format names no date or time. */
int32_t DATETIMEINFO2DODA(FIELDINFO *fldinfo);
/* The meta type of an engine field type, its value size into msize (may
 * be null; -1 for unknown types). */
VXDB_FIELD_METATYPE getMetaType(VXDBTYPE type, int32_t *msize);
void _vxdbClearVfields(VXHANDLE table);

/* Field callbacks: (data or field handle, buffer, size, meta type). */
VXDBRET OnFieldGetType(VXHANDLE field, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldGetLength(VXHANDLE field, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldGetDataLen(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldGetAs(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldSetAs(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldIsNull(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldClear(VXHANDLE data, void *buffer, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldFixSegMode(VXHANDLE field, void *segmode, int32_t *size, VXDB_FIELD_METATYPE rtype);
VXDBRET OnFieldSetExtSegMode(VXHANDLE field, void *segment, int32_t *size, VXDB_FIELD_METATYPE rtype);

/* The conversion of a stored value (src, the field's size) to meta type
 * rtype into dst, which holds dstsize bytes (a t_string value is cut to
 * dstsize - 1 bytes and a NUL). *dstlen (may be null) gets the value's
 * length. conv_error_msg (may be null) holds 256 characters. */
XDD_CONV_RET sqlize(FIELDINFO *fldinfo, const unsigned char *src, void *dst, int32_t dstsize, int32_t *dstlen,
                    VXDB_FIELD_METATYPE rtype, unsigned char sign_conv, char *conv_error_msg,
                    unsigned char tmap_ver);
/* The column's conversion-error action: 0 when repaired, else errcode. */
XDD_CONV_RET sqlFixError(XDD_CONV_RET errcode, FIELDINFO *fldinfo, VXDB_FIELD_METATYPE rtype,
                         const unsigned char *src, void *dst, int32_t nulls);
VXDBRET SetNullIndicator(VXHANDLE record, int32_t isnull, FIELDINFO *fldinfo);
/* Stores a LOB value from a string descriptor (bytes, length); null
 * insrcinfo: the column's default. pfData is the record's field data. */
VXDBRET lobset(void *insrcinfo, FIELDINFO *fldinfo, void *pfData);

#ifdef __cplusplus
}
#endif
#endif
