/* The record API's fields: the field types and their widths, adding,
 * inserting, finding, moving and deleting fields, their properties and
 * default values. Every change to a field of a stored table is kept in
 * the field's status bits for the later alter. */
#ifndef VEXEL_VXDBFIEL_H
#define VEXEL_VXDBFIEL_H

#include <stdint.h>

#include "vexel/vxdbdate.h"
#include "vexel/vxdbval.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The 32-bit field type code. The engine's header names most codes;
 * these are the record API's own additions. */
typedef int32_t VXDBTYPE;
#define VX_INT8 231
#define VX_INT8U 239

/* Field status bits. */
#define VXDBFIELD_NEW 0x001
#define VXDBFIELD_DELETED 0x002
#define VXDBFIELD_MOVED 0x004
#define VXDBFIELD_NEWNAME 0x010
#define VXDBFIELD_RETYPED 0x020
#define VXDBFIELD_RESIZED 0x040
#define VXDBFIELD_PROPERTIES 0x080
#define VXDBFIELD_IDENTITY 0x100
#define VXDBFIELD_AUTOSYSTIME 0x200

typedef enum {
  VXDEF_NODFLT = 0, VXDEF_LITERAL = 1, VXDEF_USER = 2, VXDEF_NULL = 3, VXDEF_SYSDATE = 4,
  VXDEF_SYSTIME = 5, VXDEF_SYSTIMESTAMP = 6, VXDEF_UID = 7
} VXDEF_TYPE;

typedef enum {
  VXDB_BINARY_UNKNOWN = 0, VXDB_BINARY_FIXED = 1, VXDB_BINARY_WITH_LENGTH = 2,
  VXDB_BINARY_WITHOUT_LENGTH = 3, VXDB_BINARY_VARCHAR = 4, VXDB_BINARY_CLOB = 5,
  VXDB_BINARY_BLOB = 6, VXDB_NUMBER_MONEY = 7, VXDB_FIELDFLAG_USER1 = 8,
  VXDB_FIELDFLAG_USER2 = 9, VXDB_FIELDFLAG_USER3 = 10, VXDB_FIELDFLAG_USER4 = 11,
  VXDB_FIELDFLAG_USER5 = 12, VXDB_FIELDFLAG_USER6 = 13, VXDB_FIELDFLAG_USER7 = 14,
  VXDB_FIELDFLAG_USER8 = 15, VXDB_FIELDFLAG_USER9 = 16, VXDB_FIELDFLAG_USER10 = 17,
  VXDB_BINARY_MAX = 18
} VXDB_BINARY_FLAG;

typedef enum {
  VXDB_FIELD_GET_TYPE = 0, VXDB_FIELD_GET_LENGTH = 1, VXDB_FIELD_GET = 2, VXDB_FIELD_SET = 3,
  VXDB_FIELD_ISNULL = 4, VXDB_FIELD_CLEAR = 5, VXDB_FIELD_DATA_LEN = 6,
  VXDB_FIELD_FIX_SEGMODE = 7, VXDB_FIELD_GNXSEG = 8, VXDB_FIELD_LAST_CALLBACK = 9
} VXDB_FIELD_CALLBACK_TYPE;

typedef enum {
  VXDB_FIELD_ATTRIB_INVALID = 0, VXDB_FIELD_ATTRIB_STR_ENCODING = 1, VXDB_FIELD_ATTRIB_MAX = 2
} FIELD_ATTR_INFO;

/* A field callback: the field, a value, its length, the value's kind. */
typedef VXDBRET (*vxdbFldCallbackFunc)(VXHANDLE field, void *value, int32_t *length,
                                       VXDB_FIELD_METATYPE type);
/* Clears a table's virtual fields' information (the field handle). */
typedef void (*vxdbVClearFunc)(VXHANDLE field);

/* Adding and finding. The handles stay the table's. */
VXHANDLE vxdbAddField(VXHANDLE table, const char *FieldName, VXDBTYPE FieldType,
                      int32_t FieldLength);
VXHANDLE vxdbInsField(VXHANDLE table, int32_t Index, const char *FieldName, VXDBTYPE FieldType,
                      int32_t FieldLength);
VXHANDLE vxdbInsFieldByName(VXHANDLE table, const char *FieldIndex, const char *FieldName,
                            VXDBTYPE FieldType, int32_t FieldLength);
/* A block not linked anywhere: the caller frees it with vxdbFreeField. */
VXHANDLE vxdbAllocField(VXHANDLE table, const char *FieldName, VXDBTYPE FieldType,
                        int32_t FieldLength);
VXDBRET vxdbFreeField(VXHANDLE field);
VXHANDLE vxdbGetField(VXHANDLE table, int32_t Index);
VXHANDLE vxdbGetFieldByName(VXHANDLE table, const char *FieldName);
int32_t vxdbGetFieldNumber(VXHANDLE table, const char *FieldName);
int32_t vxdbGetFieldNbr(VXHANDLE field);
VXDBRET vxdbMoveField(VXHANDLE field, int32_t newIndex);
VXDBRET vxdbDelField(VXHANDLE table, int32_t Index);
VXDBRET vxdbDelFieldByName(VXHANDLE table, const char *FieldName);
VXHANDLE vxdbAddVirtualField(VXHANDLE table, const char *FieldName, VXDBTYPE FieldType,
                             int32_t FieldLength, void *VirtualInfo);
VXDBRET vxdbSetVirtualFieldClear(VXHANDLE table, vxdbVClearFunc vclear);

/* Properties. */
VXDBRET vxdbGetFieldProperties(VXHANDLE field, const char **name, VXDBTYPE *type,
                               int32_t *length);
VXDBTYPE vxdbGetFieldType(VXHANDLE field);
int32_t vxdbGetFieldLength(VXHANDLE field);
const char *vxdbGetFieldName(VXHANDLE field);
int32_t _vxdbGetPhysicalFieldLength(VXHANDLE field);
/* The number of the schema entry of regular field field_no of the table
 * the handle (a record) leads to, and the entry's type in *ftype (may be
 * null); -1 when the table has no schema or no such field. */
int32_t _vxdbGetDodaFieldInfo(VXHANDLE record, int32_t field_no, int32_t *ftype);
VXDBRET vxdbSetFieldProperties(VXHANDLE field, const char *name, VXDBTYPE type, int32_t length);
VXDBRET vxdbSetFieldName(VXHANDLE field, const char *name);
VXDBRET vxdbSetFieldLength(VXHANDLE field, int32_t len);
VXDBRET vxdbSetFieldType(VXHANDLE field, VXDBTYPE type);
VXDBRET vxdbSetFieldNullFlag(VXHANDLE field, int32_t flag);
VXDBRET vxdbSetFieldPrecision(VXHANDLE field, int32_t fprec);
VXDBRET vxdbSetFieldScale(VXHANDLE field, int32_t fscale);
VXDBRET vxdbSetFieldBinaryFlag(VXHANDLE field, VXDB_BINARY_FLAG flag);
int32_t vxdbGetFieldNullFlag(VXHANDLE field);
int32_t vxdbGetFieldPrecision(VXHANDLE field);
int32_t vxdbGetFieldScale(VXHANDLE field);
VXDB_BINARY_FLAG vxdbGetFieldBinaryFlag(VXHANDLE field);
uint32_t vxdbGetFieldStatus(VXHANDLE field);
int32_t vxdbIsFieldNumeric(VXHANDLE field);
VXDB_BINARY_FLAG vxdbGetBinaryFlag(VXHANDLE table, int32_t fldno);
VXDBRET vxdbSetBinaryFlag(VXHANDLE table, int32_t fldno, VXDB_BINARY_FLAG flag);
VXDBRET vxdbSetFieldAutoSysTime(VXHANDLE field, int32_t create, int32_t update);
VXDBRET vxdbGetFieldAutoSysTime(VXHANDLE field, int32_t *create, int32_t *update);
VXDBRET vxdbSetFieldStringEncoding(VXHANDLE field, const char *encoding);
/* The field's own text. */
const char *vxdbGetFieldStringEncoding(VXHANDLE field);
VXDBRET vxdbSetFieldCallback(VXHANDLE field, VXDB_FIELD_CALLBACK_TYPE kind,
                             vxdbFldCallbackFunc function);

/* Default values. */
VXDBRET vxdbSetFieldDefaultValue(VXHANDLE field, const char *value, int32_t length);
/* The field's own bytes. */
const char *vxdbGetFieldDefaultValue(VXHANDLE field, int32_t *length);
VXDBRET vxdbSetFieldDefaultValueType(VXHANDLE field, VXDEF_TYPE kind);
VXDEF_TYPE vxdbGetFieldDefaultValueType(VXHANDLE field);
int32_t vxdbIsFieldDefaultValueSet(VXHANDLE field);
VXDBRET vxdbSetFieldDefaultDateTimeType(VXHANDLE field, VXDATE_TYPE dateType,
                                        VXTIME_TYPE timeType);
VXDATE_TYPE vxdbGetFieldDefaultDateType(VXHANDLE field);
VXTIME_TYPE vxdbGetFieldDefaultTimeType(VXHANDLE field);
VXDBRET vxdbClearFieldDefaultValue(VXHANDLE field);
VXDBRET vxdbClearAllFieldDefaultValue(VXHANDLE table);
/* The default in the field's stored form; *length gets the size needed. */
VXDBRET vxdbGetFieldDefaultValueAsBinary(VXHANDLE field, void *buffer, int32_t *length);

/* Internal services the record layer and the SQL link share. */
int32_t _vxdbFixFieldLength(VXDBTYPE ftype, int32_t flen);
uint32_t _vxdbFieldNameHash(const char *name);

#ifdef __cplusplus
}
#endif
#endif
