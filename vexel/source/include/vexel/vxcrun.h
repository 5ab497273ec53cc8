/* The engine's conditional expression language: reference-counted
 * expression trees, the compiler (scanner and grammar) and the evaluator
 * over record images. */
#ifndef VEXEL_VXCRUN_H
#define VEXEL_VXCRUN_H

#include <stdint.h>

#include "vexel/vxdbdate.h"
#include "vexel/vxdbval.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum PT_NODE_TYPES {
  PT_NONE = 0, PT_NULL = 1, PT_BOOL, PT_UNSIGN, PT_MONEY, PT_BIGINT, PT_CURRENCY, PT_FLOAT,
  PT_FIELD = 8, PT_INTEGER = 9, PT_DATE = 10, PT_TIME = 11, PT_TIMEMS = 12, PT_STAMP = 13,
  PT_NUMBER = 14, PT_TEXT = 15, PT_SET = 16, PT_UTF16 = 17, PT_INFO = 18, PT_RECINFO = 19,
  PT_CONSTANT = 20, PT_LOGOR = 21, PT_LOGAND, PT_BINOR, PT_BINXOR, PT_BINAND,
  PT_EQ = 26, PT_NE, PT_LT, PT_LE, PT_GT, PT_GE,
  PT_ADD = 32, PT_SUB, PT_MUL, PT_DIV, PT_MOD,
  PT_MINUS = 37, PT_PLUS, PT_BINNOT, PT_LOGNOT,
  PT_CAST = 41, PT_FUNCTION = 42, PT_ARGUMENT = 43, PT_ISNULL = 44, PT_NOTNULL = 45,
  PT_LAST = 46
} PT_NODE_TYPES;

struct tagRECINFO;
struct tagUDF;
struct tagPLEAF;

/* A leaf: a constant, a field reference, the record information, and
 * also one entry of the evaluator's value stack (48 bytes). */
typedef struct tagPLEAF {
  int32_t vtype;
  int32_t set_offset;
  int32_t len;
  uint8_t byref;
  uint8_t isbin;
  uint8_t pad_[2];
  union {
    int64_t Signed;
    uint32_t Unsign;
    char *Text;
    uint32_t Offset;
    VXDATE Date;
    VXTIME Time;
    VXDATETIME Stamp;
    VXNUMBER Number;
    struct tagRECINFO *recinfo;
    struct tagPLEAF *set_elem;
    unsigned char raw_[24];
  } var;
  struct tagUDF *udf;
} PLEAF_U;

struct tagPTREE;
typedef struct tagPNODE {
  struct tagPTREE *Left, *Right;
} PNODE_S;

typedef struct tagPTREE {
  union {
    PLEAF_U Leaf;
    PNODE_S Node;
  } Branch;
  int16_t NodeType;
  int16_t ExprType;
  uint32_t refcount;
} PTREE_S, *pTREE;

typedef struct tagRECINFO {
  DATOBJ *doda;
  const ConvMap *schema;
  DATOBJ *nulfld;
  const unsigned char *recptr;
  int32_t *bitnum;
  const unsigned char *rowid;
  int32_t fixlen;
  int32_t datlen;
  int32_t fldcount;
  int32_t attrib;
} RECINFO;

/* Symbol-table entry (classes: 268 AS, 269 CAST, 270 function, 271 type). */
typedef struct tagVXSYMBOL {
  const char *name;
  int32_t sclass;
  int32_t minargs, maxargs;
  int32_t rettype;
  int32_t funcno;
  struct tagUDF *udf;
} VXSYMBOL;

/* A user-defined function of an instance (newest first from sudflist).
 * funcPrt gets the argument buffers and the result buffer. */
typedef void (*VXUDFFUNC)(void **argList, void *retValBuf);
typedef struct tagUDF {
  VXUDFFUNC funcPrt;
  int32_t retType;
  int32_t *argTypeList;
  int16_t argListCount;
  struct tagUDF *prev;
  VXSYMBOL vxSymbol;
  void *retValBuf;
  void **argList;
} UDF_S;

/* Construction: each returns a node with reference count 1, or null. */
pTREE ptCreate(int32_t NodeType, int32_t ExprType);
pTREE ptPutNode(int32_t NodeType, int32_t ExprType, pTREE Left, pTREE Right);
pTREE ptPutField(int32_t NodeType, int32_t ExprType, uint32_t Value);
pTREE ptPutInteger(int64_t Value);
pTREE ptPutDate(VXDATE Value);
pTREE ptPutTime(VXTIME Value);
pTREE ptPutTimeMsec(VXTIMEMS Value);
pTREE ptPutStamp(VXDATETIME Value);
pTREE ptPutNumber(const VXNUMBER *Value);
pTREE ptPutText(char *Value, int32_t len, int32_t byref);
pTREE ptPutUTF16(void *Value, int32_t len, int32_t byref);
pTREE ptPutNULL(void);
pTREE ptPutSet(int32_t Value);
pTREE ptCopyIntoSet(pTREE set, pTREE node);
pTREE ptAddToExprList(pTREE List, pTREE expr);
pTREE ptPutRecinfo(const ConvMap *schema, const unsigned char *names, pTREE Right);
/* The tree's own field table: one entry per field plus a zeroed one,
 * followed by a copy of the names buffer. */
DATOBJ *makeDoda(const ConvMap *schema, const unsigned char *names);

int32_t ptGetNodeType(pTREE Tree);
int32_t ptGetExprType(pTREE Tree);
pTREE ptGetLeft(pTREE Tree);
pTREE ptGetRight(pTREE Tree);
int64_t ptGetInteger(pTREE Tree);
char *ptGetText(pTREE Tree);
VXDATE ptGetDate(pTREE Tree);
VXTIME ptGetTime(pTREE Tree);
VXDATETIME ptGetStamp(pTREE Tree);
VXNUMBER *ptGetNumber(pTREE Tree);
int32_t ptGetLength(pTREE Tree);
uint32_t ptGetField(pTREE Tree);
void ptSetUDFNode(pTREE Tree, struct tagUDF *udf);
struct tagUDF *ptGetUDFNode(pTREE Tree);
int32_t cndxSetCondIdxFlag(pTREE Tree);

pTREE ptCopy(pTREE Tree);
void ptDestroy(pTREE Tree);
void ptFreeMem(void *Memory);

/* Compiler. */
const VXSYMBOL *ptSymbolLookup(const char *symbolName);
int32_t vxcxparse(const ConvMap *Schema, const unsigned char *Names, const char *InputText,
                  int32_t InputTextSize, pTREE *pTree);
pTREE cndxparse(const ConvMap *Schema, const unsigned char *Names, const char *InputText,
                int32_t InputTextSize, int32_t *ptfilter);
void cndxfree(pTREE Tree);

/* Evaluator (the value stack is the instance's). */
int32_t cndxeval(pTREE Tree, const unsigned char *Recptr, const ConvMap *Schema, int32_t fixlen,
                 int32_t datlen);
int32_t cndxrun(pTREE Tree, const unsigned char *Recptr, const ConvMap *Schema, int32_t fixlen,
                int32_t datlen, void *instance);
int32_t runPopInteger(int64_t *pVal, void *instance);
int32_t runPopNumber(VXNUMBER *pVal, void *instance);
int32_t runPopString(char *pVal, int32_t *len, void *instance);
int32_t runPopDate(VXDATE *pVal, void *instance);
int32_t runPopTime(VXTIME *pVal, void *instance);
int32_t runPopTimeMsec(VXTIMEMS *pVal, void *instance);
int32_t runPopStamp(VXDATETIME *pVal, void *instance);

/* The record API's construction interface: the calls above. */
pTREE vxdbptPutNode(int32_t NodeType, int32_t ExprType, pTREE Left, pTREE Right);
pTREE vxdbptPutField(int32_t NodeType, int32_t ExprType, uint32_t Value);
pTREE vxdbptPutInteger(int64_t Value);
pTREE vxdbptPutDate(VXDATE Value);
pTREE vxdbptPutTime(VXTIME Value);
pTREE vxdbptPutTimeMsec(VXTIMEMS Value);
pTREE vxdbptPutStamp(VXDATETIME Value);
pTREE vxdbptPutNumber(const VXNUMBER *Value);
pTREE vxdbptPutText(char *Value, int32_t len, int32_t byref);
pTREE vxdbptPutUTF16(void *Value, int32_t len, int32_t byref);
pTREE vxdbptPutNULL(void);
pTREE vxdbptPutSet(int32_t Value);
pTREE vxdbptCopyIntoSet(pTREE set, pTREE node);
pTREE vxdbptAddToExprList(pTREE List, pTREE expr);
int64_t vxdbptGetInteger(pTREE Tree);
int32_t vxdbptGetExprType(pTREE Tree);
void vxdbptDestroy(pTREE Tree);
void vxdbptFreeMem(void *Memory);
/* ptPutRecinfo over a record-API table's cached schema: null when hTable
 * leads to no table or the table has no schema yet (it comes with open). */
pTREE vxdbptPutRecinfo(VXHANDLE hTable, const unsigned char *names, pTREE Right);
int32_t BinComp(const char *Source, int32_t SrcLen, const char *Dest, int32_t DstLen);

/* User-defined functions: types are engine field types. */
void udfInit(void *instance);
int32_t udfAdd(const char *name, VXUDFFUNC funcPrt, int32_t retType, const int32_t *argTypeList,
               int32_t argListCount, void *instance);
UDF_S *udfFind(const char *name, void *instance);
void udfTerm(void *instance);
int32_t convVXType(int32_t vxtype);
int32_t ptGetDataSize(int32_t vtype);

#ifdef __cplusplus
}
#endif

#endif
