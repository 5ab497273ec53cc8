/* The record API's filters and expressions: a filter text handed to the
 * server for a record's data file and context (reads return only the
 * records it passes), and conditional expressions compiled against the
 * table's schema and evaluated in the client on the record's buffer.
 * Every call takes any handle that leads to a record unless it says
 * otherwise; failures are stored on the session (vxdbGetError). */
#ifndef VEXEL_VXDBEXPR_H
#define VEXEL_VXDBEXPR_H
#include <stdint.h>
#include "vexel/vxdbval.h"
#ifdef __cplusplus
extern "C" {
#endif
/* Filter types: a text is copied and owned by the record; a tree is the
 * caller's and kept by pointer. */
typedef enum { VXFILTER_NONE = 0, VXFILTER_TEXT = 1, VXFILTER_TREE = 2 } VXFILTER_TYPE;
/* Locate modes: exact, ignoring case, prefix, prefix ignoring case. */
typedef enum { VXLOC_NONE = 0, VXLOC_CASEIN = 1, VXLOC_PARTIAL = 2, VXLOC_CASEIN_PARTIAL = 3 } VXLOC_MODE;

/* A null expression, VXFILTER_NONE or an empty text removes the filter. */
VXDBRET vxdbSetFilter(VXHANDLE Handle, void *expression, int32_t type);
/* vxdbSetFilter with a text; "" removes the filter. */
VXDBRET vxdbFilterRecord(VXHANDLE Handle, const char *expression);
/* The caller's filter text (stays the record's), null without one. */
const char *vxdbGetFilter(VXHANDLE Handle);
int32_t vxdbGetFilterType(VXHANDLE Handle);
int32_t vxdbIsFilteredRecord(VXHANDLE Handle);
/* The record-type filter of a multi-record table, on one record or on
 * every record of the table (a table or record handle). */
VXDBRET vxdbMTRFilter(VXHANDLE Handle);
VXDBRET vxdbFilterAll(VXHANDLE Handle);

/* Conditional expressions: 0 when the record's buffer satisfies the
 * compiled expression, VXDBRET_CNDXFALSE when not, 4072 and above for an
 * error of the expression. The text returned stays the record's. */
VXDBRET vxdbCndxCompile(VXHANDLE Handle, const char *expression);
VXDBRET vxdbCndxEval(VXHANDLE Handle);
VXDBRET vxdbCndxFree(VXHANDLE Handle);
const char *vxdbCndxGetExpression(VXHANDLE Handle);

/* Locate criteria: field names and value texts turned into a filter text
 * on the record (after the caller's own filter), with a record set on the
 * best index for them. A string value may hold neither a double quote nor
 * a backslash, another value must be one literal token (letters, digits,
 * ".", "+", "-", "/", ":"): VXDBRET_INVARG otherwise, and nothing is sent.
 * A filter text past 1023 characters is VXDBRET_TOOBIG. */
VXDBRET vxdbAddLocateCriteria(VXHANDLE Handle, const char *name, const char *value);
VXDBRET vxdbSetRecordCriteria(VXHANDLE Handle, int32_t mode);
VXDBRET vxdbUpdateRecordCriteria(VXHANDLE Handle, int32_t mode);
/* Whether a record matching the criteria was found (read into the
 * record); the criteria are gone afterwards in every case. */
int32_t vxdbLocateRecord(VXHANDLE Handle, int32_t mode);
/* names: a list of field names; the index stays the table's, null when
 * none fits. */
VXHANDLE vxdbGetBestIndex(VXHANDLE Handle, pVXDBLIST names, int32_t mode);
#ifdef __cplusplus
}
#endif
#endif
