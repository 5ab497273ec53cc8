/* The record API's server-free foundation: its result codes, its zeroed
 * allocator, the growable pointer list every collection uses, and the exact
 * decimal number VXNUMBER. All calls are plain C over caller-owned data. */
#ifndef VEXEL_VXDBVAL_H
#define VEXEL_VXDBVAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes: 0 success, 4001.. the record API's own failures. */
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
#define VXDBRET_OVERFLOW 4038
#define VXDBRET_UNDERFLOW 4039
#define VXDBRET_DIVBYZERO 4040
#define VXDBRET_NOTFOUND 4046
#define VXDBRET_INVNUMBER 4060
#define VXDBRET_INVSCALE 4062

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

#ifdef __cplusplus
}
#endif
#endif
