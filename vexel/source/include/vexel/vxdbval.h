/* The record API's server-free foundation: its result codes, its zeroed
 * allocator, the growable pointer list every collection uses, and the exact
 * decimal number VXNUMBER. All calls are plain C over caller-owned data. */
#ifndef VEXEL_VXDBVAL_H
#define VEXEL_VXDBVAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 success, 4001 to 4172 the record API's own failures, any
 * other positive value an engine error number passed through. */
typedef int32_t VXDBRET;
#define VXDBRET_FAILURE (-1)
#define VXDBRET_OK 0
#define VXDBRET_BASE 4000
#define VXDBRET_NOMEMORY 4001
#define VXDBRET_NULHANDLE 4002
#define VXDBRET_NOTSESSION 4003
#define VXDBRET_INVARG 4004
#define VXDBRET_INDEXRANGE 4005
#define VXDBRET_ARGSMALL 4006
#define VXDBRET_NULARG 4007
#define VXDBRET_ARGNUL 4008
#define VXDBRET_NOTOPEN 4009
#define VXDBRET_NOTDATABASE 4010
#define VXDBRET_ISACTIVE 4011
#define VXDBRET_NOTACTIVE 4012
#define VXDBRET_NOTTABLE 4013
#define VXDBRET_NOSUCHFIELD 4014
#define VXDBRET_CANTDELETE 4015
#define VXDBRET_FIELDEXIST 4016
#define VXDBRET_NOTFIELD 4017
#define VXDBRET_NOTINDEX 4018
#define VXDBRET_INVTYPE 4019
#define VXDBRET_NOTSEGMENT 4020
#define VXDBRET_DATABASEEXIST 4021
#define VXDBRET_TABLEEXIST 4022
#define VXDBRET_NOSUCHTABLE 4023
#define VXDBRET_NOTRECORD 4024
#define VXDBRET_INTERNAL 4025
#define VXDBRET_INVFIND 4026
#define VXDBRET_NODATA 4027
#define VXDBRET_INVFORMAT 4028
#define VXDBRET_INVDATE 4029
#define VXDBRET_INVDAY 4030
#define VXDBRET_INVMONTH 4031
#define VXDBRET_INVYEAR 4032
#define VXDBRET_INVTIME 4033
#define VXDBRET_INVHOUR 4034
#define VXDBRET_INVMINUTE 4035
#define VXDBRET_INVSECOND 4036
#define VXDBRET_INVAMPM 4037
#define VXDBRET_OVERFLOW 4038
#define VXDBRET_UNDERFLOW 4039
#define VXDBRET_DIVBYZERO 4040
#define VXDBRET_INVDATETIME 4041
#define VXDBRET_CANTCONVERT 4042
#define VXDBRET_TOOBIG 4043
#define VXDBRET_NOSUCHPATH 4044
#define VXDBRET_NOSUCHINDEX 4045
#define VXDBRET_NOTFOUND 4046
#define VXDBRET_INVSEGMODE 4047
#define VXDBRET_NOINDEX 4048
#define VXDBRET_NOSUCHSEGMENT 4049
#define VXDBRET_INVICON 4050
#define VXDBRET_INDEXEXIST 4051
#define VXDBRET_MOREDATA 4052
#define VXDBRET_NOINDEXNAME 4053
#define VXDBRET_NOTSUPPORTED 4054
#define VXDBRET_INVLOCKMODE 4055
#define VXDBRET_NOLOCK 4056
#define VXDBRET_NOWRITELOCK 4057
#define VXDBRET_NOTDICT 4058
#define VXDBRET_NOTYET 4059
#define VXDBRET_INVNUMBER 4060
#define VXDBRET_INVPREC 4061
#define VXDBRET_INVSCALE 4062
#define VXDBRET_INVRECBUF 4063
#define VXDBRET_CANTDELRECBYT 4064
#define VXDBRET_CANTDELROWID 4065
#define VXDBRET_NOROWID 4066
#define VXDBRET_CANTCREATE 4067
#define VXDBRET_CANTCOPY 4068
#define VXDBRET_NOTSUSPENDED 4069
#define VXDBRET_INVISOLEVEL 4070
#define VXDBRET_CNDXFALSE 4071
#define VXDBRET_CNDXSYNTAX 4072
#define VXDBRET_CNDXTYPE 4073
#define VXDBRET_CNDXFIELD 4074
#define VXDBRET_CNDXINTERNAL 4075
#define VXDBRET_CNDXMEMORY 4076
#define VXDBRET_CNDXOVERFLOW 4077
#define VXDBRET_CNDXUNDERFLOW 4078
#define VXDBRET_CNDXEXEC 4079
#define VXDBRET_CNDXDIVISION 4080
#define VXDBRET_CNDXNOSCHEMA 4081
#define VXDBRET_CNDXNORECBUF 4082
#define VXDBRET_CNDXSDAT 4083
#define VXDBRET_INVSESSIONTYPE 4084
#define VXDBRET_INVALTERACTION 4085
#define VXDBRET_DIFFERENT 4086
#define VXDBRET_INVOPERATOR 4087
#define VXDBRET_READONLY 4088
#define VXDBRET_NOTIMPLEMENTED 4089
#define VXDBRET_INVHANDLE 4090
#define VXDBRET_INVCALLBACK 4091
#define VXDBRET_CANTMOVE 4092
#define VXDBRET_INDEXDUPNAME 4093
#define VXDBRET_NOSUCHDATABASE 4094
#define VXDBRET_NOSEGMENT 4095
#define VXDBRET_BATCHNOTACTIVE 4096
#define VXDBRET_BATCHISACTIVE 4097
#define VXDBRET_INVBATCHMODE 4098
#define VXDBRET_NOTRESOURCE 4099
#define VXDBRET_INVATTACH 4100
#define VXDBRET_NOTATTACHED 4101
#define VXDBRET_BINARYLENGTH 4102
#define VXDBRET_ROUTERERROR 4103
#define VXDBRET_INVROUTERNAME 4104
#define VXDBRET_INVROUTERNBR 4105
#define VXDBRET_INVROUNTERMAP 4106
#define VXDBRET_DBNOTSQL 4107
#define VXDBRET_INVBUFFER 4108
#define VXDBRET_CALLBACK_1 4109
#define VXDBRET_CALLBACK_2 4110
#define VXDBRET_CALLBACK_3 4111
#define VXDBRET_CALLBACK_4 4112
#define VXDBRET_CALLBACK_5 4113
#define VXDBRET_CALLBACK_6 4114
#define VXDBRET_CALLBACK_7 4115
#define VXDBRET_CALLBACK_8 4116
#define VXDBRET_CALLBACK_9 4117
#define VXDBRET_CALLBACK_10 4118
#define VXDBRET_CALLBACK_11 4119
#define VXDBRET_CALLBACK_12 4120
#define VXDBRET_CALLBACK_13 4121
#define VXDBRET_CALLBACK_14 4122
#define VXDBRET_CALLBACK_15 4123
#define VXDBRET_CALLBACK_16 4124
#define VXDBRET_CALLBACK_17 4125
#define VXDBRET_CALLBACK_18 4126
#define VXDBRET_CALLBACK_19 4127
#define VXDBRET_CALLBACK_20 4128
#define VXDBRET_CANTCHKUID 4129
#define VXDBRET_NOMOREVTRES 4130
#define VXDBRET_VTABLEEXIST 4131
#define VXDBRET_VTABLETYPE 4132
#define VXDBRET_IDENTITYDEFINED 4133
#define VXDBRET_NOIDENTITYDEFINED 4134
#define VXDBRET_FLDISNULL 4135
#define VXDBRET_RESERVEDNAME 4136
#define VXDBRET_NOTSUP_IN_DICT 4137
#define VXDBRET_INVFILENAME 4138
#define VXDBRET_ISVFIELD 4139
#define VXDBRET_HASVFIELD 4140
#define VXDBRET_MISSINGVCLEAR 4141
#define VXDBRET_MISSINGVGET 4142
#define VXDBRET_MISSINGVSET 4143
#define VXDBRET_INVNUMBLEN 4144
#define VXDBRET_INVMILLISECOND 4145
#define VXDBRET_INVLEGACYSEGMENT 4146
#define VXDBRET_MSEC_NOTSUPPORTED 4147
#define VXDBRET_PARTITION_DEFINED 4148
#define VXDBRET_NOTFTI 4149
#define VXDBRET_NOSUCHFTI 4150
#define VXDBRET_NOFTI 4151
#define VXDBRET_FTI_NOFIELD 4152
#define VXDBRET_CANTATTACH 4153
#define VXDBRET_NOMOREBATCHES 4154
#define VXDBRET_ISVTABLE 4155
#define VXDBRET_FTS_SYNTAX 4156
#define VXDBRET_FTS_TOK_INIT 4157
#define VXDBRET_FTS_INVALID_STOP_LIST 4158
#define VXDBRET_FTS_RESERVED2 4159
#define VXDBRET_FTS_RESERVED3 4160
#define VXDBRET_ROWIDSEG 4161
#define VXDBRET_NOTFTID 4162
#define VXDBRET_CANNOTSET 4163
#define VXDBRET_INVMRT_RECSIZ 4164
#define VXDBRET_NOLOAD 4165
#define VXDBRET_LOADISACTIVE 4166
#define VXDBRET_NO_PATHS 4167
#define VXDBRET_FIXJSON 4168
#define VXDBRET_FIELDMASKFORBID 4169
#define VXDBRET_ALREADYSET 4170
#define VXDBRET_PREC_OVERFLOW 4171
#define VXDBRET_FIELDATTRNOTSET 4172

/* Any record-API handle: its block begins with a 16-bit kind. */
typedef void *VXHANDLE;

/* The kind of value a field's reader or writer exchanges. */
typedef enum {
  t_invalid = 0, t_bool = 1, t_signed = 2, t_unsigned = 3, t_float = 4, t_string = 5,
  t_fstring = 6, t_vstring = 7, t_bigint = 8, t_ubigint = 9, t_currency = 10, t_number = 11,
  t_UTF8 = 12, t_UTF16 = 13, t_blob = 14
} VXDB_FIELD_METATYPE;

/* Allocator: every block is zero-filled heap memory released with
 * _vxdb_free. Sizes and counts must be positive and their product fit in
 * 31 bits, else null. The releasing calls return null so that a caller
 * clears its pointer in the same statement. */
void *_vxdb_alloc(int32_t size, int32_t count);
void *_vxdb_free(void *ptr);
/* Grows ptr (count elements of size bytes) to newCount elements, the new
 * ones zeroed; a null ptr allocates; newCount <= count returns ptr as it
 * is. On failure null, and ptr stays allocated and the caller's. */
void *_vxdb_realloc(void *ptr, int32_t size, int32_t count, int32_t newCount);
/* Room for a text of size characters and its terminator; null for size < 0. */
char *_vxdb_stralloc(int32_t size);
/* A copy of str to release with _vxdb_free; null for null. */
char *_vxdb_strdup(const char *str);

/* A growable array of borrowed item pointers: items in slots 0..count-1,
 * null in the slots after them; null is never an item. The list never
 * frees its items. Capacity grows in steps of 32 slots and never shrinks. */
typedef struct tagVXDBLIST {
  int32_t size;  /* slots allocated */
  int32_t count; /* slots in use */
  void **list;   /* null until the first item is added */
} VXDBLIST, *pVXDBLIST;

/* A new empty list (release with _vxdbListFree), null when memory is short. */
pVXDBLIST _vxdbListAlloc(void);
/* Frees the slot array and the block, not the items; returns null. */
pVXDBLIST _vxdbListFree(pVXDBLIST list);
/* A shallow copy of the same capacity (release with _vxdbListFree). */
pVXDBLIST _vxdbListDup(pVXDBLIST list);
int32_t _vxdbListCount(pVXDBLIST list);
int32_t _vxdbListSize(pVXDBLIST list);
/* Null when there is no item at index. */
void *_vxdbListItem(pVXDBLIST list, int32_t index);
VXDBRET _vxdbListAdd(pVXDBLIST list, void *item);
/* index == count appends. */
VXDBRET _vxdbListInsert(pVXDBLIST list, int32_t index, void *item);
VXDBRET _vxdbListDelete(pVXDBLIST list, int32_t index);
/* Deletes the first slot holding exactly this pointer. */
VXDBRET _vxdbListDeleteEx(pVXDBLIST list, void *item);
/* -1 when absent. */
int32_t _vxdbListIndexOf(pVXDBLIST list, void *item);
VXDBRET _vxdbListExchange(pVXDBLIST list, int32_t index1, int32_t index2);
/* Takes the item out and puts it at newIndex; newIndex == count appends. */
VXDBRET _vxdbListMove(pVXDBLIST list, int32_t curIndex, int32_t newIndex);
VXDBRET _vxdbListReplace(pVXDBLIST list, int32_t index, void *item);
VXDBRET _vxdbListClear(pVXDBLIST list);
/* The comparison receives pointers to two slots (each a void **). */
void _vxdbListSort(pVXDBLIST list, int (*compare)(const void *, const void *));

/* The exact decimal number: up to 16 base-100 digits with a signed
 * exponent, laid out so that its bytes compare in numeric order.
 * dec_digits[0]: bit 7 set for zero and positive numbers; low 7 bits
 * 64 + P (positive) or 63 - P (negative), where the value is
 * 0.d1 d2 ... x 100^P. dec_digits[1 .. dec_num-1]: the digits, most
 * significant first; a negative number stores 99 - d, the last 100 - d.
 * Bytes from dec_num on, and the pad byte, are 0. Zero is dec_num 2,
 * 0xC1, 0. The 20 bytes are a VX_NUMBER field's value in a record. */
typedef struct tagVXNUMBER {
  int16_t dec_num;
  unsigned char dec_digits[17];
  unsigned char dec_pad;
} VXNUMBER, *pVXNUMBER;

VXDBRET vxdbNumberZero(pVXNUMBER number);
int vxdbIsNumberZero(const VXNUMBER *number);
VXDBRET vxdbNumberCopy(pVXNUMBER dest, const VXNUMBER *src);
VXDBRET vxdbNumberNegate(const VXNUMBER *src, pVXNUMBER result);
VXDBRET vxdbNumberAbs(const VXNUMBER *src, pVXNUMBER result);
/* -1, 0 or 1; 0 when either is null. */
int32_t vxdbNumberCmp(const VXNUMBER *n1, const VXNUMBER *n2);
/* result = n op n1; mantissas are cut to 16 digits, never rounded. */
VXDBRET vxdbNumberAdd(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result);
VXDBRET vxdbNumberSub(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result);
VXDBRET vxdbNumberMul(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result);
VXDBRET vxdbNumberDiv(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result);
/* In place, halves away from zero. */
VXDBRET vxdbNumberRound(pVXNUMBER number, int32_t scale);
VXDBRET vxdbNumberGetDecimal(const VXNUMBER *number, int32_t *before, int32_t *after);
VXDBRET vxdbStringToNumber(const char *text, pVXNUMBER number);
/* Plain form when it fits in size bytes, else asterisks (size < 9) or the
 * scientific form. */
VXDBRET vxdbNumberToString(const VXNUMBER *number, char *text, int32_t size);
/* The integer conversions cut the fraction toward zero; a value beyond the
 * target gives VXDBRET_OVERFLOW or VXDBRET_UNDERFLOW (below its least
 * value) and leaves *value as it was. */
VXDBRET vxdbLongToNumber(int32_t value, pVXNUMBER number);
VXDBRET vxdbNumberToLong(const VXNUMBER *number, int32_t *value);
VXDBRET vxdbBigIntToNumber(int64_t value, pVXNUMBER number);
VXDBRET vxdbNumberToBigInt(const VXNUMBER *number, int64_t *value);
VXDBRET vxdbUnsignedBigIntToNumber(uint64_t value, pVXNUMBER number);
/* A negative number gives VXDBRET_INVARG. */
VXDBRET vxdbNumberToUnsignedBigInt(const VXNUMBER *number, uint64_t *value);
/* Keeps 32 digits of the double's decimal expansion, truncated. */
VXDBRET vxdbFloatToNumber(double value, pVXNUMBER number);
VXDBRET vxdbNumberToFloat(const VXNUMBER *number, double *value);

/* Money: a count of hundredths (123.45 is 12345). */
typedef int32_t VXMONEY;
/* Currency: a count of ten-thousandths (1.2345 is 12345). */
typedef int64_t VXCURRENCY;
typedef int64_t VXBIGINT;
typedef uint64_t VXUBIGINT;

/* A counted byte buffer owned by the blob; data is null while allocated
 * is 0 or less. */
typedef struct tagVXBLOB {
  int32_t size;      /* bytes in use */
  unsigned char *data;
  int32_t allocated; /* bytes reserved at data */
} VXBLOB, *pVXBLOB;

/* Every conversion below leaves its output as it was when it fails. A
 * result beyond the target's range is VXDBRET_OVERFLOW, below its least
 * value VXDBRET_UNDERFLOW. Texts are copied only when they fit in size
 * bytes with their terminator (else VXDBRET_ARGSMALL). */
VXDBRET vxdbMoneyToNumber(VXMONEY money, pVXNUMBER number);
/* Two decimals kept, the rest cut off. */
VXDBRET vxdbNumberToMoney(const VXNUMBER *number, VXMONEY *money);
VXDBRET vxdbCurrencyToNumber(VXCURRENCY currency, pVXNUMBER number);
/* Four decimals kept, the rest cut off. */
VXDBRET vxdbNumberToCurrency(const VXNUMBER *number, VXCURRENCY *currency);

/* Cut toward zero. */
VXDBRET vxdbMoneyToLong(VXMONEY money, int32_t *value);
VXDBRET vxdbLongToMoney(int32_t value, VXMONEY *money);
VXDBRET vxdbMoneyToFloat(VXMONEY money, double *value);
/* Rounded half away from zero; NaN is VXDBRET_INVARG. */
VXDBRET vxdbFloatToMoney(double value, VXMONEY *money);
/* "-" for a negative value, then "%ld.%02ld" of the magnitude. */
VXDBRET vxdbMoneyToString(VXMONEY money, char *text, int32_t size);
/* [blanks][-][+]digits[.d[d]]: further decimals are ignored, reading stops
 * at the first character that fits no further; no digits is 0. */
VXDBRET vxdbStringToMoney(const char *text, VXMONEY *money);
VXDBRET vxdbMoneyAdd(VXMONEY left, VXMONEY right, VXMONEY *result);
VXDBRET vxdbMoneySub(VXMONEY left, VXMONEY right, VXMONEY *result);
/* left x right / 100, cut toward zero. */
VXDBRET vxdbMoneyMul(VXMONEY left, VXMONEY right, VXMONEY *result);
/* left x 100 / right, cut toward zero; 0 is VXDBRET_DIVBYZERO. */
VXDBRET vxdbMoneyDiv(VXMONEY left, VXMONEY right, VXMONEY *result);
int32_t vxdbMoneyCmp(VXMONEY left, VXMONEY right);
VXMONEY vxdbMoneyAbs(VXMONEY value);
VXDBRET vxdbMoneyToCurrency(VXMONEY money, VXCURRENCY *currency);
VXDBRET vxdbCurrencyToMoney(VXCURRENCY currency, VXMONEY *money);

VXDBRET vxdbCurrencyToLong(VXCURRENCY currency, int32_t *value);
VXDBRET vxdbLongToCurrency(int32_t value, VXCURRENCY *currency);
VXDBRET vxdbCurrencyToBigInt(VXCURRENCY currency, VXBIGINT *value);
/* A negative quotient is stored in two's complement. */
VXDBRET vxdbCurrencyToUnsignedBigInt(VXCURRENCY currency, VXUBIGINT *value);
/* A magnitude above 922337203685476 is VXDBRET_OVERFLOW for both signs. */
VXDBRET vxdbBigIntToCurrency(VXBIGINT value, VXCURRENCY *currency);
VXDBRET vxdbUnsignedBigIntToCurrency(VXUBIGINT value, VXCURRENCY *currency);
VXDBRET vxdbCurrencyToFloat(VXCURRENCY currency, double *value);
VXDBRET vxdbFloatToCurrency(double value, VXCURRENCY *currency);
/* "0.0000", "-1.2345": the integer digits and exactly four decimals. */
VXDBRET vxdbCurrencyToString(VXCURRENCY currency, char *text, int32_t size);
/* As vxdbStringToMoney with up to four decimals. */
VXDBRET vxdbStringToCurrency(const char *text, VXCURRENCY *currency);
VXDBRET vxdbCurrencyAdd(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result);
VXDBRET vxdbCurrencySub(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result);
VXDBRET vxdbCurrencyMul(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result);
VXDBRET vxdbCurrencyDiv(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result);
int32_t vxdbCurrencyCmp(VXCURRENCY left, VXCURRENCY right);
VXCURRENCY vxdbCurrencyAbs(VXCURRENCY value);
/* Cuts (never rounds) to scale decimals; 4 or more leaves the value. */
VXDBRET vxdbCurrencyRound(VXCURRENCY *value, int32_t scale);

VXDBRET vxdbBigIntToLong(VXBIGINT value, int32_t *out);
/* A negative value is stored as its low 32 bits. */
VXDBRET vxdbBigIntToULong(VXBIGINT value, uint32_t *out);
VXDBRET vxdbUnsignedBigIntToLong(VXUBIGINT value, int32_t *out);
VXDBRET vxdbLongToBigInt(int32_t value, VXBIGINT *out);
VXDBRET vxdbLongToUnsignedBigInt(int32_t value, VXUBIGINT *out);
VXDBRET vxdbULongToBigInt(uint32_t value, VXBIGINT *out);
VXDBRET vxdbULongToUnsignedBigInt(uint32_t value, VXUBIGINT *out);
VXDBRET vxdbBigIntToString(VXBIGINT value, char *text, int32_t size);
VXDBRET vxdbUnsignedBigIntToString(VXUBIGINT value, char *text, int32_t size);
/* [blanks][-|+]digits up to the first other character; no digits is 0.
 * The unsigned form refuses "-" (VXDBRET_INVARG). */
VXDBRET vxdbStringToBigInt(const char *text, VXBIGINT *out);
VXDBRET vxdbStringToUnsignedBigInt(const char *text, VXUBIGINT *out);
VXDBRET vxdbBigIntToFloat(VXBIGINT value, double *out);
VXDBRET vxdbUnsignedBigIntToFloat(VXUBIGINT value, double *out);
/* The fraction is cut toward zero. */
VXDBRET vxdbFloatToBigInt(double value, VXBIGINT *out);
VXDBRET vxdbFloatToUnsignedBigInt(double value, VXUBIGINT *out);

/* A new blob with size 0 and, for a positive size, a zeroed buffer of that
 * many bytes; release with vxdbBlobFree. Null when memory is short. */
pVXBLOB vxdbBlobAlloc(int32_t size);
void vxdbBlobFree(pVXBLOB blob);
void *vxdbBlobGetData(pVXBLOB blob);
int32_t vxdbBlobGetSize(pVXBLOB blob);
/* Copies size bytes in; a buffer too small is replaced (the blob is empty
 * when that fails). */
VXDBRET vxdbBlobSet(pVXBLOB blob, const void *buffer, int32_t size);
/* The smaller size is the smaller blob; equal sizes compare bytes. */
int32_t vxdbBlobCmp(pVXBLOB left, pVXBLOB right);
VXDBRET vxdbBlobClear(pVXBLOB blob);

#ifdef __cplusplus
}
#endif
#endif
