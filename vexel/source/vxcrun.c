/* Expression trees, the symbol table and the evaluator of the conditional
 * expression language (see include/vexel/vxcrun.h). */
#include "vexel/vxcrun.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxgvars.h"

/* ---- trees ---- */

VX_API pTREE ptCreate(int32_t NodeType, int32_t ExprType) {
  /* calloc leaves every branch field zero, so a fresh node has no children, no udf and a zero
     length. The type codes are narrowed to 16 bits. The creator holds the one reference, which
     ptDestroy() gives back. */
  pTREE t = (pTREE)calloc(1, sizeof(PTREE_S));
  if (!t) return NULL;
  t->NodeType = (int16_t)NodeType;
  t->ExprType = (int16_t)ExprType;
  t->refcount = 1;
  return t;
}

/* The new node takes over the caller's references to Left and Right, and ptDestroy() on it
   releases both. On a NULL return nothing has been taken, so the caller still has to destroy them.
   Either child may be NULL at this point; the evaluator answers 8 where it needs one. */
VX_API pTREE ptPutNode(int32_t NodeType, int32_t ExprType, pTREE Left, pTREE Right) {
  pTREE t = ptCreate(NodeType, ExprType);
  if (!t) return NULL;
  t->Branch.Node.Left = Left;
  t->Branch.Node.Right = Right;
  return t;
}

/* Value is the zero-based field number, although it is kept in Offset: fetch_field(), null_test()
   and quick() use it as an index into the record's field descriptors, not as a byte position. */
VX_API pTREE ptPutField(int32_t NodeType, int32_t ExprType, uint32_t Value) {
  pTREE t = ptCreate(NodeType, ExprType);
  if (t) t->Branch.Leaf.var.Offset = Value;
  return t;
}

/* Shared start of the constant builders. The type goes into ExprType and into the leaf's vtype;
   the evaluator looks at vtype only, so a leaf whose vtype disagrees with the filled union member
   would be misread. */
static pTREE constant(int32_t type) {
  pTREE t = ptCreate(PT_CONSTANT, type);
  if (t) t->Branch.Leaf.vtype = type;
  return t;
}

VX_API pTREE ptPutInteger(int64_t Value) {
  pTREE t = constant(PT_INTEGER);
  if (t) t->Branch.Leaf.var.Signed = Value;
  return t;
}
VX_API pTREE ptPutDate(VXDATE Value) {
  pTREE t = constant(PT_DATE);
  if (t) t->Branch.Leaf.var.Date = Value;
  return t;
}
VX_API pTREE ptPutTime(VXTIME Value) {
  pTREE t = constant(PT_TIME);
  if (t) t->Branch.Leaf.var.Time = Value;
  return t;
}
VX_API pTREE ptPutTimeMsec(VXTIMEMS Value) {
  pTREE t = constant(PT_TIMEMS);
  if (t) t->Branch.Leaf.var.Time = Value;
  return t;
}
VX_API pTREE ptPutStamp(VXDATETIME Value) {
  pTREE t = constant(PT_STAMP);
  if (t) t->Branch.Leaf.var.Stamp = Value;
  return t;
}
/* The number is copied into the node, so the caller's variable may go out of scope afterwards. */
VX_API pTREE ptPutNumber(const VXNUMBER *Value) {
  if (!Value) return NULL;
  pTREE t = constant(PT_NUMBER);
  if (t) t->Branch.Leaf.var.Number = *Value;
  return t;
}
/* Without byref the bytes are copied and the caller keeps Value. With byref the node adopts the
   pointer itself, and ptDestroy() passes it to free(), so it must come from malloc and must not be
   freed elsewhere. The copy has no terminating zero; len alone bounds it. */
VX_API pTREE ptPutText(char *Value, int32_t len, int32_t byref) {
  pTREE t = constant(PT_TEXT);
  if (!t) return NULL;
  t->Branch.Leaf.len = len;
  if (byref) {
    t->Branch.Leaf.var.Text = Value;
  } else if (Value && len >= 0) {
    /* malloc(0) may return NULL, which would look like a failure, so an empty text still asks for
       one byte. */
    char *p = (char *)malloc(len > 0 ? (size_t)len : 1);
    if (!p) {
      free(t);
      return NULL;
    }
    memcpy(p, Value, (size_t)len);
    t->Branch.Leaf.var.Text = p;
  }
  return t;
}
/* Gives NULL for any input, the same answer as a failed allocation, so callers need their
   out-of-memory path here too. The evaluator's conversions likewise refuse PT_UTF16 entries. */
VX_API pTREE ptPutUTF16(void *Value, int32_t len, int32_t byref) {
  (void)Value, (void)len, (void)byref;
  return NULL;
}
VX_API pTREE ptPutNULL(void) { return constant(PT_NULL); }

/* Value is the capacity, fixed for the life of the set. The set starts empty: len holds the
   capacity and set_offset, zero from calloc, counts the elements filled so far. */
VX_API pTREE ptPutSet(int32_t Value) {
  if (Value < 0) return NULL;
  pTREE t = constant(PT_SET);
  if (!t) return NULL;
  /* One entry more than the capacity, because entry 0 is a header and the elements run from 1 to
     set_offset. A set for 3 values gets 4 entries. */
  PLEAF_U *e = (PLEAF_U *)calloc((size_t)Value + 1, sizeof(PLEAF_U));
  if (!e) {
    free(t);
    return NULL;
  }
  e[0].vtype = PT_SET;
  e[0].var.Unsign = 1;
  t->Branch.Leaf.len = Value;
  t->Branch.Leaf.var.set_elem = e;
  return t;
}

/* Appends the node's leaf by plain structure copy, so a text pointer is then shared by node and
   set. ptDestroy() on the set frees the text of its elements; release the node itself with
   ptFreeMem(), since ptDestroy() on it would free the same text a second time. NULL means a wrong
   argument or a full set. */
VX_API pTREE ptCopyIntoSet(pTREE set, pTREE node) {
  if (!set || !node || set->Branch.Leaf.vtype != PT_SET) return NULL;
  PLEAF_U *l = &set->Branch.Leaf;
  if (l->set_offset >= l->len) return NULL;
  l->var.set_elem[++l->set_offset] = node->Branch.Leaf;
  l->var.set_elem[0].var.Unsign = 1;
  return set;
}

/* Builds a chain that leans left, with the newest argument on the right. ExprType counts the
   arguments up to that node: for f(a, b, c) the three nodes carry 1, 2 and 3, and function() reads
   the 3 from the outermost one. On NULL the list and expr still belong to the caller. */
VX_API pTREE ptAddToExprList(pTREE List, pTREE expr) {
  return ptPutNode(PT_ARGUMENT, (List ? List->ExprType : 0) + 1, List, expr);
}

/* The blocks follow the ConvMap header directly in memory. A block describes repcnt + 1 equal
   fields, so blocks with repcnt 0, 2 and 0 stand for 1 + 3 + 1 = 5 fields. The total is capped at
   nbrflds, so descriptors are not made for more fields than the schema declares. */
static int32_t field_count(const ConvMap *schema) {
  if (!schema) return 0;
  const ConvBlk2 *b = (const ConvBlk2 *)(schema + 1);
  int32_t n = 0;
  for (int32_t i = 0; i < schema->nbrblks; i++) n += b[i].repcnt + 1;
  return n < schema->nbrflds ? n : schema->nbrflds;
}

/* Walks n packed names. The leading byte of a name counts itself as well as the bytes after it, so
   it is the step to the next name; a zero byte marks a missing name and still takes one byte,
   without which the walk would stand still. */
static size_t names_size(const unsigned char *names, int32_t n) {
  size_t at = 0;
  for (int32_t i = 0; i < n; i++) at += names[at] ? names[at] : 1;
  return at;
}

/* Expands the schema's blocks into one descriptor per field. Descriptors and a private copy of the
   names share one allocation, so a single free() releases both and the fsymb pointers die with it.
   fadr stays NULL until record_walk() places the field in a record. */
VX_API DATOBJ *makeDoda(const ConvMap *schema, const unsigned char *names) {
  if (!schema) return NULL;
  int32_t n = field_count(schema);
  size_t nsz = names ? names_size(names, n) : 0;
  /* The additional descriptor leaves a zeroed entry after the last field, and the additional byte
     puts a zero after the last name. */
  DATOBJ *d = (DATOBJ *)calloc(1, ((size_t)n + 1) * sizeof(DATOBJ) + nsz + 1);
  if (!d) return NULL;
  unsigned char *copy = (unsigned char *)(d + n + 1);
  if (nsz) memcpy(copy, names, nsz);
  const ConvBlk2 *b = (const ConvBlk2 *)(schema + 1);
  int32_t f = 0;
  size_t at = 0;
  for (int32_t i = 0; i < schema->nbrblks && f < n; i++)
    for (int32_t r = 0; r <= b[i].repcnt && f < n; r++, f++) {
      d[f].ftype = b[i].kind;
      d[f].flen = b[i].len;
      if (nsz) {
        unsigned el = copy[at];
        /* A length below 2 has no room for any character of a name, so fsymb stays NULL and
           special() treats the field as an ordinary one. */
        if (el >= 2) d[f].fsymb = (char *)copy + at + 1;
        at += el ? el : 1;
      }
    }
  return d;
}

/* Recognises system fields by name and type together, so a user field that merely shares the name
   but has another type is not taken for one. The results 1, 2 and 3 tell the kinds apart;
   ptPutRecinfo() relies on 0 meaning an ordinary field. */
static int special(const DATOBJ *d) {
  if (!d->fsymb) return 0;
  if (!strcasecmp(d->fsymb, "$NULFLD$") && d->ftype == VX_ARRAY) return 1;
  if (!strcasecmp(d->fsymb, "$DELFLD$") && d->ftype == VX_ARRAY) return 2;
  if (!strcasecmp(d->fsymb, "$ROWID$") && d->ftype == 231) return 3;
  return 0;
}

/* Puts the expression Right under a root whose left child carries the record description. The
   schema is only referenced and must outlive the tree, while the names are copied by makeDoda().
   If NULL comes back, Right is still the caller's. A failed makeDoda() is not reported here:
   cndxrun() then sets the field count to 0 and field nodes answer 10. */
VX_API pTREE ptPutRecinfo(const ConvMap *schema, const unsigned char *names, pTREE Right) {
  RECINFO *ri = (RECINFO *)calloc(1, sizeof(RECINFO));
  pTREE info = ri ? ptCreate(PT_INFO, 0) : NULL;
  pTREE root = info ? ptPutNode(PT_RECINFO, 0, info, Right) : NULL;
  if (!root) {
    free(info);
    free(ri);
    return NULL;
  }
  info->Branch.Leaf.vtype = PT_INFO;
  info->Branch.Leaf.var.recinfo = ri;
  ri->schema = schema;
  ri->fldcount = field_count(schema);
  ri->doda = makeDoda(schema, names);
  if (ri->doda && ri->fldcount > 0) {
    ri->bitnum = (int32_t *)calloc((size_t)ri->fldcount, sizeof(int32_t));
    int32_t bit = 0;
    for (int32_t i = 0; i < ri->fldcount; i++) {
      int s = special(&ri->doda[i]);
      if (s == 1 && !ri->nulfld) ri->nulfld = &ri->doda[i];
      /* Null bits are numbered over ordinary fields only. For the fields $NULFLD$, A, $ROWID$, B
         this stores -1, 0, -1, 1, so B is looked up at bit 1 and not at its field number 3. */
      if (ri->bitnum) ri->bitnum[i] = s ? -1 : bit++;
    }
  }
  return root;
}

VX_API int32_t ptGetNodeType(pTREE Tree) { return Tree ? Tree->NodeType : 0; }
VX_API int32_t ptGetExprType(pTREE Tree) { return Tree ? Tree->ExprType : 0; }
/* Tells whether Branch holds child pointers. Branch is a union, so reading Node.Left from a
   constant, record info or null-test node would turn leaf data into a pointer; ptGetLeft() and
   ptGetRight() answer NULL for those. */
static int pair_kind(pTREE t) { return t && t->NodeType >= 16 && t->NodeType <= 45 &&
                                t->NodeType != PT_CONSTANT && t->NodeType != PT_INFO &&
                                t->NodeType != PT_ISNULL && t->NodeType != PT_NOTNULL; }
VX_API pTREE ptGetLeft(pTREE Tree) { return pair_kind(Tree) ? Tree->Branch.Node.Left : NULL; }
VX_API pTREE ptGetRight(pTREE Tree) { return pair_kind(Tree) ? Tree->Branch.Node.Right : NULL; }
/* This getter and the typed ones below read the union member without looking at vtype; the caller
   has to know the leaf's type first. ptGetText() and ptGetNumber() return pointers into the node,
   valid only as long as the tree is. */
VX_API int64_t ptGetInteger(pTREE Tree) { return Tree ? Tree->Branch.Leaf.var.Signed : 0; }
VX_API char *ptGetText(pTREE Tree) { return Tree ? Tree->Branch.Leaf.var.Text : NULL; }
VX_API VXDATE ptGetDate(pTREE Tree) { return Tree ? Tree->Branch.Leaf.var.Date : 0; }
VX_API VXTIME ptGetTime(pTREE Tree) { return Tree ? Tree->Branch.Leaf.var.Time : 0; }
VX_API VXDATETIME ptGetStamp(pTREE Tree) { return Tree ? Tree->Branch.Leaf.var.Stamp : 0; }
VX_API VXNUMBER *ptGetNumber(pTREE Tree) { return Tree ? &Tree->Branch.Leaf.var.Number : NULL; }
VX_API int32_t ptGetLength(pTREE Tree) { return Tree ? Tree->Branch.Leaf.len : 0; }
VX_API uint32_t ptGetField(pTREE Tree) {
  return Tree && Tree->NodeType >= PT_FIELD ? Tree->Branch.Leaf.var.Offset : 0;
}
VX_API void ptSetUDFNode(pTREE Tree, struct tagUDF *udf) {
  if (Tree) Tree->Branch.Leaf.udf = udf;
}
VX_API struct tagUDF *ptGetUDFNode(pTREE Tree) { return Tree ? Tree->Branch.Leaf.udf : NULL; }

/* Sets the lowest bit of attrib on the record description. A tree that has no PT_RECINFO root is
   left alone and still gives 0, so 0 does not prove that the flag was stored; only a NULL tree
   gives 16. */
VX_API int32_t cndxSetCondIdxFlag(pTREE Tree) {
  if (!Tree) return 16;
  if (Tree->NodeType == PT_RECINFO && Tree->Branch.Node.Left &&
      Tree->Branch.Node.Left->Branch.Leaf.var.recinfo)
    Tree->Branch.Node.Left->Branch.Leaf.var.recinfo->attrib |= 1;
  return 0;
}

/* Shares the tree instead of duplicating it: both holders see the same nodes, and each must call
   ptDestroy() once. */
VX_API pTREE ptCopy(pTREE Tree) {
  if (Tree) Tree->refcount++;
  return Tree;
}

VX_API void ptDestroy(pTREE Tree) {
  /* Only the last holder gets past this line. Children are released through the same count, so a
     subtree that is also held elsewhere survives its parent. */
  if (!Tree || --Tree->refcount > 0) return;
  switch (Tree->NodeType) {
    case PT_CONSTANT: {
      PLEAF_U *l = &Tree->Branch.Leaf;
      if (l->vtype == PT_TEXT) {
        free(l->var.Text);
      } else if (l->vtype == PT_SET && l->var.set_elem) {
        /* Elements were stored from index 1; index 0 is the header and owns no text. */
        for (int32_t i = 1; i <= l->set_offset; i++)
          if (l->var.set_elem[i].vtype == PT_TEXT) free(l->var.set_elem[i].var.Text);
        free(l->var.set_elem);
      }
      break;
    }
    case PT_INFO: {
      /* The descriptors, the bit numbers and the structure itself belong to the tree. The schema
         does not and is left to its owner. */
      RECINFO *ri = Tree->Branch.Leaf.var.recinfo;
      if (ri) {
        free(ri->doda);
        free(ri->bitnum);
        free(ri);
      }
      break;
    }
    /* These three hold only a field number in the leaf. They must not reach the default branch,
       which would take leaf data for child pointers. */
    case PT_FIELD:
    case PT_ISNULL:
    case PT_NOTNULL:
      break;
    default:
      if (Tree->NodeType > PT_INFO) {
        ptDestroy(Tree->Branch.Node.Left);
        ptDestroy(Tree->Branch.Node.Right);
      }
  }
  free(Tree);
}

VX_API void ptFreeMem(void *Memory) { free(Memory); }

/* ---- symbol table (sorted by upper-cased name) ---- */

static const VXSYMBOL symtab[99] = {
    {"ABS", 270, 1, 1, 9, 0, NULL},
    {"ACOS", 270, 1, 1, 14, 1, NULL},
    {"ADD_DAYS", 270, 2, 2, 10, 2, NULL},
    {"ADD_MONTHS", 270, 2, 2, 10, 3, NULL},
    {"AS", 268, 0, 0, 0, 0, NULL},
    {"ASCII", 270, 1, 1, 9, 4, NULL},
    {"ASIN", 270, 1, 1, 14, 5, NULL},
    {"ATAN", 270, 1, 1, 14, 6, NULL},
    {"ATOF", 270, 1, 1, 14, 7, NULL},
    {"ATOI", 270, 1, 1, 9, 8, NULL},
    {"ATOL", 270, 1, 1, 9, 9, NULL},
    {"BIGINT", 271, 0, 0, 14, 0, NULL},
    {"BINARY", 271, 0, 0, 15, 0, NULL},
    {"BIT", 271, 0, 0, 9, 0, NULL},
    {"CAST", 269, 0, 0, 0, 0, NULL},
    {"CEIL", 270, 1, 1, 14, 10, NULL},
    {"CEILING", 270, 1, 1, 14, 11, NULL},
    {"CHAR", 271, 0, 0, 15, 0, NULL},
    {"CHARACTER", 271, 0, 0, 15, 0, NULL},
    {"CHR", 270, 1, 1, 15, 13, NULL},
    {"CONCAT", 270, 2, 2, 15, 14, NULL},
    {"COS", 270, 1, 1, 14, 16, NULL},
    {"CURDATE", 270, 0, 0, 10, 17, NULL},
    {"CURTIME", 270, 0, 0, 11, 18, NULL},
    {"DATE", 271, 0, 0, 10, 0, NULL},
    {"DAYNAME", 270, 1, 1, 15, 19, NULL},
    {"DAYOFMONTH", 270, 1, 1, 9, 20, NULL},
    {"DAYOFWEEK", 270, 1, 1, 9, 21, NULL},
    {"DAYOFYEAR", 270, 1, 1, 9, 22, NULL},
    {"DECIMAL", 271, 0, 0, 14, 0, NULL},
    {"EXP", 270, 1, 1, 14, 23, NULL},
    {"FABS", 270, 1, 1, 14, 24, NULL},
    {"FIELD", 270, 2, 2, 15, 85, NULL},
    {"FLOAT", 271, 0, 0, 14, 0, NULL},
    {"FLOOR", 270, 1, 1, 14, 25, NULL},
    {"FMOD", 270, 2, 2, 14, 26, NULL},
    {"HOUR", 270, 1, 1, 9, 28, NULL},
    {"INSERT", 270, 4, 4, 15, 29, NULL},
    {"INTEGER", 271, 0, 0, 9, 0, NULL},
    {"LABS", 270, 1, 1, 9, 31, NULL},
    {"LAST_DAY", 270, 1, 1, 9, 32, NULL},
    {"LEFT", 270, 2, 2, 15, 35, NULL},
    {"LENGTH", 270, 1, 1, 9, 36, NULL},
    {"LOCATE", 270, 2, 3, 9, 37, NULL},
    {"LOG10", 270, 1, 1, 14, 38, NULL},
    {"LOWER", 270, 1, 1, 15, 39, NULL},
    {"LPAD", 270, 2, 3, 15, 40, NULL},
    {"LTRIM", 270, 1, 2, 15, 41, NULL},
    {"LVARBINARY", 271, 0, 0, 15, 0, NULL},
    {"LVARCHAR", 271, 0, 0, 15, 0, NULL},
    {"MATCH", 270, 2, 2, 9, 82, NULL},
    {"MATCHI", 270, 2, 2, 9, 83, NULL},
    {"MEMCMP", 270, 3, 3, 9, 42, NULL},
    {"MINUTE", 270, 1, 1, 9, 43, NULL},
    {"MOD", 270, 2, 2, 9, 44, NULL},
    {"MONEY", 271, 0, 0, 14, 0, NULL},
    {"MONTH", 270, 1, 1, 9, 45, NULL},
    {"MONTHNAME", 270, 1, 1, 15, 46, NULL},
    {"NOW", 270, 0, 0, 13, 47, NULL},
    {"NUMBER", 271, 0, 0, 14, 0, NULL},
    {"NUMERIC", 271, 0, 0, 14, 0, NULL},
    {"PI", 270, 0, 0, 14, 51, NULL},
    {"POWER", 270, 2, 2, 14, 52, NULL},
    {"QUARTER", 270, 1, 1, 9, 54, NULL},
    {"RAND", 270, 0, 1, 9, 55, NULL},
    {"REAL", 271, 0, 0, 14, 0, NULL},
    {"REPEAT", 270, 2, 2, 15, 56, NULL},
    {"RIGHT", 270, 2, 2, 15, 58, NULL},
    {"ROWID", 270, 0, 0, 14, 84, NULL},
    {"RPAD", 270, 2, 3, 15, 59, NULL},
    {"RTRIM", 270, 1, 2, 15, 60, NULL},
    {"SECOND", 270, 1, 1, 9, 61, NULL},
    {"SIGN", 270, 1, 1, 9, 62, NULL},
    {"SIN", 270, 1, 1, 14, 63, NULL},
    {"SMALLINT", 271, 0, 0, 9, 0, NULL},
    {"SPACE", 270, 1, 1, 15, 64, NULL},
    {"SQRT", 270, 1, 1, 14, 65, NULL},
    {"STRCMP", 270, 2, 2, 9, 66, NULL},
    {"STRICMP", 270, 2, 2, 9, 67, NULL},
    {"STRLEN", 270, 1, 1, 9, 68, NULL},
    {"STRNCMP", 270, 3, 3, 9, 69, NULL},
    {"STRNICMP", 270, 3, 3, 9, 70, NULL},
    {"SUBSTRING", 270, 2, 3, 15, 72, NULL},
    {"SYSDATE", 270, 0, 0, 10, 74, NULL},
    {"SYSTIME", 270, 0, 0, 11, 75, NULL},
    {"SYSTIMESTAMP", 270, 0, 0, 13, 76, NULL},
    {"TAN", 270, 1, 1, 14, 77, NULL},
    {"TIME", 271, 0, 0, 11, 0, NULL},
    {"TIMESTAMP", 271, 0, 0, 13, 0, NULL},
    {"TIMET2VXDATE", 270, 1, 2, 10, 92, NULL},
    {"TIMET2VXTIME", 270, 1, 2, 11, 93, NULL},
    {"TIMET2VXTIMES", 270, 1, 2, 13, 94, NULL},
    {"TINYINT", 271, 0, 0, 9, 0, NULL},
    {"UPPER", 270, 1, 1, 15, 79, NULL},
    {"U_STRCMP", 270, 2, 2, 9, 95, NULL},
    {"VARBINARY", 271, 0, 0, 15, 0, NULL},
    {"VARCHAR", 271, 0, 0, 15, 0, NULL},
    {"WEEK", 270, 1, 1, 9, 80, NULL},
    {"YEAR", 270, 1, 1, 9, 81, NULL},
};

/* This order is the one symtab must be kept in. Comparison is by upper-cased byte, where '_' sorts
   after 'Z'; that is why U_STRCMP stands behind UPPER in the table. */
static int symcmp(const char *a, const char *b) {
  for (;; a++, b++) {
    int ca = toupper((unsigned char)*a), cb = toupper((unsigned char)*b);
    if (ca != cb) return ca - cb;
    if (!ca) return 0;
  }
}

/* The built-in function's name by its number, for the tree printer. */
const char *vx_function_name(int32_t funcno) {
  /* Type names and keywords carry number 0 as well, so only rows of class 270 count. Numbers that
     builtin() evaluates but the table does not list, such as 86 to 91, give NULL. */
  for (int i = 0; i < 99; i++)
    if (symtab[i].sclass == 270 && symtab[i].funcno == funcno) return symtab[i].name;
  return NULL;
}

VX_API const VXSYMBOL *ptSymbolLookup(const char *symbolName) {
  if (!symbolName) return NULL;
  const VXSYMBOL *found = NULL;
  /* Binary search, correct only while symtab is sorted as symcmp() orders it. The upper bound is
     the index of the last of 99 rows and has to change together with the table size; a row out of
     place makes names around it unfindable. */
  int lo = 0, hi = 98;
  while (lo <= hi) {
    int mid = (lo + hi) / 2, c = symcmp(symbolName, symtab[mid].name);
    if (!c) return &symtab[mid];
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  /* User functions are tried only after the table, so one registered under a built-in's name is
     not reached by this lookup. They are also hidden while sisexpreval is 0, the state udfInit()
     leaves. */
  vxgvars *g = vxThrdGet();
  if (g && g->sisexpreval) {
    UDF_S *u = udfFind(symbolName, g);
    if (u) found = &u->vxSymbol;
  }
  return found;
}

/* ---- evaluator ---- */

#define STK_MAX 1024
/* Size of the scratch buffers for converting values. A text that is converted to a number, date or
   time goes through text_z(), so only its first 255 bytes take part. The text buffers of user
   functions have the same size, see ptGetDataSize(). */
#define TXT_MAX 256
/* Arguments one call can take. */
#define VXCX_MAXARGS 32

/* State of one evaluation. stk and top point into the instance's globals, so what is left on the
   stack after cndxrun() can be fetched by the runPop functions. The stack has a fixed size and
   does not move, which lets callers keep entry pointers while further values are pushed. */
typedef struct {
  PLEAF_U *stk;
  int32_t *top;
  RECINFO *ri;
} evalctx;

/* Frees only text the entry owns; byref text belongs to the record, a tree constant or a user
   function's buffer. Resetting vtype makes a second release of the same entry harmless. */
static void release(PLEAF_U *e) {
  if (e->vtype == PT_TEXT && !e->byref) free(e->var.Text);
  e->vtype = PT_NULL;
}

static void empty_stack(vxgvars *g) {
  PLEAF_U *s = (PLEAF_U *)g->svxcidxStk;
  for (int32_t i = 0; s && i < g->svxcidxStkPtr; i++) release(&s[i]);
  g->svxcidxStkPtr = 0;
}

/* Copies the entry, and with it the ownership of its text, onto the stack. On 6 (stack full)
   nothing was taken, and the caller still has to free an owned text, as cast() and function() do. */
static int32_t push(evalctx *c, const PLEAF_U *v) {
  if (*c->top >= STK_MAX) return 6;
  c->stk[(*c->top)++] = *v;
  return 0;
}
static int32_t push_int(evalctx *c, int64_t v) {
  if (*c->top >= STK_MAX) return 6;
  PLEAF_U *e = &c->stk[(*c->top)++];
  /* The slot may hold leftovers of an earlier value; without clearing it, an old byref or isbin
     would carry over. */
  memset(e, 0, sizeof *e);
  e->vtype = PT_INTEGER;
  e->var.Signed = v;
  return 0;
}
static int32_t push_null(evalctx *c) {
  PLEAF_U e = {0};
  e.vtype = PT_NULL;
  return push(c, &e);
}
static int32_t push_num(evalctx *c, const VXNUMBER *n) {
  PLEAF_U e = {0};
  e.vtype = PT_NUMBER;
  e.var.Number = *n;
  return push(c, &e);
}

/* Text of at most 255 bytes, zero-terminated, from a text entry. */
static void text_z(const PLEAF_U *e, char *buf) {
  int32_t n = e->len < TXT_MAX - 1 ? e->len : TXT_MAX - 1;
  if (n < 0) n = 0;
  if (n) memcpy(buf, e->var.Text, (size_t)n);
  buf[n] = 0;
}

/* Error codes used by the conversions here: 16 for NULL, 4 for a type that cannot be converted,
   4038 for a number in text that is out of range. *v is set to 0 before anything can fail. */
static int32_t to_int(const PLEAF_U *e, int64_t *v) {
  *v = 0;
  switch (e->vtype) {
    case PT_NULL: return 16;
    case PT_INTEGER: *v = e->var.Signed; return 0;
    case PT_DATE: case PT_TIME: case PT_TIMEMS: *v = e->var.Unsign; return 0;
    case PT_STAMP: *v = (int32_t)e->var.Stamp; return 0;
    case PT_NUMBER: if (vxdbNumberToBigInt(&e->var.Number, v)) *v = 0; return 0;
    case PT_TEXT: {
      char buf[TXT_MAX], *end;
      text_z(e, buf);
      long long x = strtoll(buf, &end, 10);
      /* Text is held to the 32-bit range although integer entries carry 64 bits: '3000000000'
         gives 4038. strtoll stops at the first character that does not fit, so '12ab' is 12 and
         'ab' is 0 without an error. */
      if (x > INT32_MAX || x < INT32_MIN) return 4038;
      *v = x;
      return 0;
    }
    case PT_UTF16: return 4;
  }
  return 4;
}

/* Text that is no number becomes zero and still returns 0; callers see an error only for NULL and
   for types without a conversion. */
static int32_t to_num(const PLEAF_U *e, VXNUMBER *n) {
  vxdbNumberZero(n);
  switch (e->vtype) {
    case PT_NULL: return 16;
    case PT_INTEGER: vxdbBigIntToNumber(e->var.Signed, n); return 0;
    case PT_DATE: case PT_TIME: case PT_TIMEMS: vxdbBigIntToNumber(e->var.Unsign, n); return 0;
    case PT_STAMP: vxdbFloatToNumber(e->var.Stamp, n); return 0;
    case PT_NUMBER: *n = e->var.Number; return 0;
    case PT_TEXT: {
      char buf[TXT_MAX];
      text_z(e, buf);
      if (vxdbStringToNumber(buf, n)) vxdbNumberZero(n);
      return 0;
    }
  }
  return 4;
}

/* Converts to one of the three 32-bit types, with target naming which. PT_TIMEMS counts
   thousandths of the PT_TIME unit, hence the factors: 3661000 as PT_TIMEMS becomes 3661 as
   PT_TIME, and the way back multiplies by 1000. Strings and numbers that cannot be converted leave
   0 and are not an error. */
static int32_t to_u32(const PLEAF_U *e, int target, uint32_t *v) {
  *v = 0;
  int from = e->vtype;
  if (from == PT_NULL) return 16;
  if (from == PT_INTEGER) *v = (uint32_t)e->var.Signed;
  else if (from == PT_DATE || from == PT_TIME || from == PT_TIMEMS) {
    *v = e->var.Unsign;
    if (target == PT_TIME && from == PT_TIMEMS) *v /= 1000;
    if (target == PT_TIMEMS && from != PT_TIMEMS) *v *= 1000;
  } else if (from == PT_STAMP) {
    if (target == PT_DATE) vxdbDateTimeGetDate(e->var.Stamp, v);
    else if (target == PT_TIME) vxdbDateTimeGetTime(e->var.Stamp, v);
    else vxdbDateTimeGetTimeMsec(e->var.Stamp, v);
  } else if (from == PT_NUMBER) {
    int32_t l = 0;
    if (!vxdbNumberToLong(&e->var.Number, &l)) *v = (uint32_t)l;
  } else if (from == PT_TEXT) {
    char buf[TXT_MAX];
    text_z(e, buf);
    if (target == PT_DATE) {
      if (vxdbStringToDate(buf, VXDATE_MDCY, v)) *v = 0;
    } else {
      if (vxdbStringToTime(buf, VXTIME_HMS, v)) *v = 0;
      if (target == PT_TIMEMS) *v *= 1000;
    }
  } else {
    return 4;
  }
  return 0;
}

/* An integer is taken as a date's day value, at midnight. A time of day has no date to go with it
   and yields 0. Numbers and text are taken as the stamp's own floating-point value, so text is not
   parsed as a date here. */
static int32_t to_stamp(const PLEAF_U *e, VXDATETIME *v) {
  *v = 0;
  switch (e->vtype) {
    case PT_NULL: return 16;
    case PT_INTEGER: case PT_DATE: {
      int32_t y, m, d;
      uint32_t day = e->vtype == PT_DATE ? e->var.Date : (uint32_t)e->var.Signed;
      if (day && !vxdbDateUnpack(day, &y, &m, &d) && vxdbDateTimePack(v, y, m, d, 0, 0, 0))
        *v = 0;
      return 0;
    }
    case PT_TIME: case PT_TIMEMS: return 0;
    case PT_STAMP: *v = e->var.Stamp; return 0;
    case PT_NUMBER: if (vxdbNumberToFloat(&e->var.Number, v)) *v = 0; return 0;
    case PT_TEXT: {
      VXNUMBER n;
      char buf[TXT_MAX];
      text_z(e, buf);
      if (vxdbStringToNumber(buf, &n) || vxdbNumberToFloat(&n, v)) *v = 0;
      return 0;
    }
  }
  return 4;
}

/* Text form of a value into buf (TXT_MAX bytes); the bytes in *pt, *pl. */
static int32_t to_text(const PLEAF_U *e, char *buf, const char **pt, int32_t *pl) {
  buf[0] = 0;
  switch (e->vtype) {
    case PT_NULL: *pt = buf, *pl = 0; return 16;
    /* The result points at the entry's own bytes: not zero-terminated, of any length, and valid
       only until the entry is released. For the other types it points into buf. Callers must
       therefore use *pl and finish with the text before popping. */
    case PT_TEXT: *pt = e->var.Text, *pl = e->len; return 0;
    case PT_INTEGER: snprintf(buf, TXT_MAX, "%lld", (long long)e->var.Signed); break;
    case PT_DATE: if (vxdbDateToString(e->var.Date, VXDATE_MDCY, buf, TXT_MAX)) strcpy(buf, "0"); break;
    case PT_TIME: if (vxdbTimeToString(e->var.Time, VXTIME_HMS, buf, TXT_MAX)) strcpy(buf, "0"); break;
    case PT_TIMEMS: if (vxdbTimeToString(e->var.Time / 1000, VXTIME_HMS, buf, TXT_MAX)) strcpy(buf, "0"); break;
    case PT_STAMP:
      if (vxdbDateTimeToString(e->var.Stamp, VXDATE_MDCY, VXTIME_HMS, buf, TXT_MAX)) strcpy(buf, "0");
      break;
    case PT_NUMBER: if (vxdbNumberToString(&e->var.Number, buf, TXT_MAX)) strcpy(buf, "0.0"); break;
    case PT_UTF16: return 2;
    default: return 4;
  }
  *pt = buf, *pl = (int32_t)strlen(buf);
  return 0;
}

/* Byte strings compared as unsigned bytes; nocase folds to upper case;
 * blanks: a longer string's rest of blanks makes them equal. */
static int strcomp(const char *a, int32_t al, const char *b, int32_t bl, int nocase, int blanks) {
  /* Two empty texts are equal even when one has a NULL pointer, so this test comes before the
     pointer tests. */
  if (al <= 0 && bl <= 0) return 0;
  if (!a) return b ? -1 : 0;
  if (!b) return 1;
  int32_t n = al < bl ? al : bl;
  for (int32_t i = 0; i < n; i++) {
    int x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (nocase) x = toupper(x), y = toupper(y);
    if (x != y) return x < y ? -1 : 1;
  }
  if (al == bl) return 0;
  const char *rest = al > bl ? a + n : b + n;
  int32_t rl = (al > bl ? al : bl) - n;
  /* Reached when the shorter text is a prefix of the longer. 'AB' against 'AB  ' is equal with
     blanks set and smaller without it; 'AB' against 'AB C' is smaller either way, as the rest
     holds more than blanks. */
  if (blanks) {
    int32_t i = 0;
    while (i < rl && rest[i] == ' ') i++;
    if (i == rl) return 0;
  }
  return al > bl ? 1 : -1;
}

/* Compares with case significant and trailing blanks ignored, which differs from the = operator:
   compare() counts trailing blanks. */
VX_API int32_t BinComp(const char *Source, int32_t SrcLen, const char *Dest, int32_t DstLen) {
  return strcomp(Source, SrcLen, Dest, DstLen, 0, 1);
}

static int32_t eval(evalctx *c, pTREE t);

/* Evaluates the two operands of a pair node. */
static int32_t operands(evalctx *c, pTREE t) {
  /* Code 8 stands for a malformed tree. The left operand is evaluated first, so on success it lies
     at top - 2 and the right one at top - 1, the positions compare() and arith() rely on. After an
     error an operand may still be on the stack; cndxeval() clears it. */
  if (!t->Branch.Node.Left || !t->Branch.Node.Right) return 8;
  int32_t r = eval(c, t->Branch.Node.Left);
  if (!r) r = eval(c, t->Branch.Node.Right);
  if (!r && *c->top < 2) r = 7;
  return r;
}

/* Replaces the top n entries with one result. */
static void pop_n(evalctx *c, int n) {
  for (int i = 0; i < n; i++) release(&c->stk[--*c->top]);
}

/* The left operand's type decides and the right one is converted to it, so the sides are not
   interchangeable: an integer field against 5.5 is compared as whole numbers, while 5.5 against
   the field is compared as decimals. */
static int32_t compare(evalctx *c, pTREE t) {
  int32_t r = operands(c, t);
  if (r) return r;
  PLEAF_U *a = &c->stk[*c->top - 2], *b = &c->stk[*c->top - 1];
  /* A comparison with NULL is false, not NULL, and this holds for PT_NE too. A PT_LOGNOT around
     such a comparison therefore gives 1. */
  if (a->vtype == PT_NULL || b->vtype == PT_NULL) {
    pop_n(c, 2);
    return push_int(c, 0);
  }
  int type = a->vtype, cmp = 0;
  /* With one side in seconds and the other in milliseconds both go to milliseconds. Otherwise a
     PT_TIME on the left would divide the right side by 1000 and drop its fraction of a second. */
  if ((type == PT_TIME && b->vtype == PT_TIMEMS) || (type == PT_TIMEMS && b->vtype == PT_TIME))
    type = PT_TIMEMS;
  switch (type) {
    case PT_INTEGER: {
      int64_t x, y;
      if (!(r = to_int(a, &x)) && !(r = to_int(b, &y))) cmp = x < y ? -1 : x > y;
      break;
    }
    case PT_DATE: case PT_TIME: case PT_TIMEMS: {
      uint32_t x, y;
      if (!(r = to_u32(a, type, &x)) && !(r = to_u32(b, type, &y))) cmp = x < y ? -1 : x > y;
      break;
    }
    case PT_STAMP: {
      VXDATETIME x, y;
      if (!(r = to_stamp(a, &x)) && !(r = to_stamp(b, &y))) cmp = x < y ? -1 : x > y;
      break;
    }
    case PT_NUMBER: {
      VXNUMBER x, y;
      if (!(r = to_num(a, &x)) && !(r = to_num(b, &y))) cmp = vxdbNumberCmp(&x, &y);
      break;
    }
    case PT_TEXT: {
      char buf[TXT_MAX];
      const char *bt;
      int32_t bl;
      /* If either text is marked binary, only the bytes of the shorter length are compared: a
         4-byte slice from FIELD equals a constant whose first 4 bytes match it. Ordinary texts go
         to strcomp(), where a longer text is greater. */
      if (b->vtype == PT_TEXT && (a->isbin || b->isbin)) {
        int32_t n = a->len < b->len ? a->len : b->len;
        cmp = n > 0 ? memcmp(a->var.Text, b->var.Text, (size_t)n) : 0;
        cmp = cmp < 0 ? -1 : cmp > 0;
      } else if (!(r = to_text(b, buf, &bt, &bl))) {
        cmp = strcomp(a->var.Text, a->len, bt, bl, 0, 0);
      }
      break;
    }
    default:
      r = 4;
  }
  /* The operands may be popped only now, since a, b and the text pointers taken from them refer to
     these entries. */
  pop_n(c, 2);
  if (r == 16) return push_null(c);
  if (r) {
    /* On an error a 0 is still pushed in place of the operands, so the stack depth stays the same
       as after a success. */
    push_int(c, 0);
    return r;
  }
  int v = 0;
  switch (t->NodeType) {
    case PT_EQ: v = cmp == 0; break;
    case PT_NE: v = cmp != 0; break;
    case PT_LT: v = cmp < 0; break;
    case PT_LE: v = cmp <= 0; break;
    case PT_GT: v = cmp > 0; break;
    case PT_GE: v = cmp >= 0; break;
  }
  return push_int(c, v);
}

/* Evaluates one operand and takes it as an integer; *isnull for NULL. */
static int32_t operand_int(evalctx *c, pTREE t, int64_t *v, int *isnull) {
  if (!t) return 8;
  int32_t r = eval(c, t);
  if (r) return r;
  if (*c->top < 1) return 7;
  PLEAF_U *e = &c->stk[*c->top - 1];
  *isnull = e->vtype == PT_NULL;
  r = *isnull ? 0 : to_int(e, v);
  pop_n(c, 1);
  return r;
}

static int32_t logical(evalctx *c, pTREE t) {
  int64_t x = 0, y = 0;
  int xn = 0, yn = 0;
  int32_t r = operand_int(c, t->Branch.Node.Left, &x, &xn);
  if (r) {
    push_int(c, 0);
    return r;
  }
  int is_or = t->NodeType == PT_LOGOR;
  /* Short circuit: a false left side settles AND with 0, a true one settles OR with 1, which is
     just the value of is_or. The right side is then not evaluated, so an error in it goes
     unreported. A NULL on the left settles nothing. */
  if (!xn && (is_or ? x != 0 : x == 0)) return push_int(c, is_or);
  r = operand_int(c, t->Branch.Node.Right, &y, &yn);
  if (r) {
    push_int(c, 0);
    return r;
  }
  /* NULL on either side that gets this far makes the result NULL, whatever the other side is: NULL
     AND 0 is NULL, while 0 AND NULL was already decided as 0 above. cndxeval() counts NULL as no
     match. */
  if (xn || yn) {
    return push_null(c);
  }
  /* The left side was neutral (true for AND, false for OR), so the right side alone is the answer,
     reduced to 0 or 1. */
  return push_int(c, y != 0);
}

static int32_t bitwise(evalctx *c, pTREE t) {
  int64_t x = 0, y = 0;
  int xn = 0, yn = 0;
  int32_t r = operand_int(c, t->Branch.Node.Left, &x, &xn);
  /* A NULL on the left gives NULL at once; the right operand is not evaluated. */
  if (!r && xn) return push_null(c);
  if (!r) r = operand_int(c, t->Branch.Node.Right, &y, &yn);
  if (r) {
    push_int(c, 0);
    return r;
  }
  if (yn) return push_null(c);
  /* Works on the low 32 bits only, and the result is extended with its sign: if bit 31 is the only
     one set, the pushed value is -2147483648. */
  uint32_t a = (uint32_t)x, b = (uint32_t)y, v;
  v = t->NodeType == PT_BINOR ? a | b : t->NodeType == PT_BINXOR ? a ^ b : a & b;
  return push_int(c, (int32_t)v);
}

/* Types whose arithmetic runs in VXNUMBER instead of integers. Text is among them, so '1.5' + 1 is
   2.5 and not 2. */
static int decimal_type(int t) { return t == PT_STAMP || t == PT_NUMBER || t == PT_TEXT; }

static int32_t unary_op(evalctx *c, pTREE t) {
  if (!t->Branch.Node.Left) return 8;
  int32_t r = eval(c, t->Branch.Node.Left);
  if (r) return r;
  if (*c->top < 1) return 7;
  PLEAF_U *e = &c->stk[*c->top - 1];
  /* The NULL operand simply stays on the stack as the result. */
  if (e->vtype == PT_NULL) return 0;
  /* Sign operators keep decimals intact. The bit and logical NOT fall through to the integer path
     even for these types. */
  if ((t->NodeType == PT_MINUS || t->NodeType == PT_PLUS) && decimal_type(e->vtype)) {
    VXNUMBER n, m;
    r = to_num(e, &n);
    pop_n(c, 1);
    if (r) {
      push_int(c, 0);
      return r;
    }
    if (t->NodeType == PT_MINUS) vxdbNumberNegate(&n, &m);
    else m = n;
    return push_num(c, &m);
  }
  int64_t v;
  r = to_int(e, &v);
  pop_n(c, 1);
  if (r) {
    push_int(c, 0);
    return r;
  }
  switch (t->NodeType) {
    /* Negated as unsigned, because negating the smallest signed value would be undefined in C; it
       wraps to itself. PT_PLUS has no case and leaves v as it is. */
    case PT_MINUS: v = (int64_t)(0 - (uint64_t)v); break;
    case PT_BINNOT: v = ~v; break;
    case PT_LOGNOT: v = v == 0; break;
  }
  return push_int(c, v);
}

/* One decimal operand is enough to move the whole operation to VXNUMBER; otherwise both sides
   become integers. A NULL operand gives NULL before any conversion or division check, so NULL / 0
   is NULL and not error 9. */
static int32_t arith(evalctx *c, pTREE t) {
  int32_t r = operands(c, t);
  if (r) return r;
  PLEAF_U *a = &c->stk[*c->top - 2], *b = &c->stk[*c->top - 1];
  if (a->vtype == PT_NULL || b->vtype == PT_NULL) {
    pop_n(c, 2);
    return push_null(c);
  }
  if (decimal_type(a->vtype) || decimal_type(b->vtype)) {
    VXNUMBER x, y, z;
    if (!(r = to_num(a, &x))) r = to_num(b, &y);
    /* x and y are copies by now, so the operands can go before the result is computed. */
    pop_n(c, 2);
    if (!r) switch (t->NodeType) {
        case PT_ADD: r = vxdbNumberAdd(&x, &y, &z); break;
        case PT_SUB: r = vxdbNumberSub(&x, &y, &z); break;
        case PT_MUL: r = vxdbNumberMul(&x, &y, &z); break;
        case PT_DIV: r = vxdbNumberDiv(&x, &y, &z); break;
        default: {
          double fx, fy;
          /* The remainder of decimals is computed in double. A conversion that fails sets both to
             0, which the next test turns into 9, the code for division by zero. */
          if (vxdbNumberToFloat(&x, &fx) || vxdbNumberToFloat(&y, &fy)) fx = fy = 0;
          if (fy == 0) r = 9;
          else r = vxdbFloatToNumber(fmod(fx, fy), &z);
        }
      }
    if (r) {
      push_int(c, 0);
      return r;
    }
    return push_num(c, &z);
  }
  int64_t x, y, v = 0;
  if (!(r = to_int(a, &x))) r = to_int(b, &y);
  pop_n(c, 2);
  if (r) {
    push_int(c, 0);
    return r;
  }
  /* Sums, differences and products are formed unsigned so that overflow wraps around instead of
     being undefined. */
  uint64_t ux = (uint64_t)x, uy = (uint64_t)y;
  switch (t->NodeType) {
    case PT_ADD: v = (int64_t)(ux + uy); break;
    case PT_SUB: v = (int64_t)(ux - uy); break;
    case PT_MUL: v = (int64_t)(ux * uy); break;
    case PT_DIV:
    case PT_MOD:
      if (y == 0) {
        push_int(c, 0);
        return 9;
      }
      /* the smallest value divided by -1 wraps to itself; remainder 0 */
      if (y == -1) v = t->NodeType == PT_DIV ? (int64_t)(0 - ux) : 0;
      else v = t->NodeType == PT_DIV ? x / y : x % y;
      break;
  }
  return push_int(c, v);
}

/* The left child yields the target type's code as an integer, the right child the value. If the
   value is NULL or already has that type, its entry stays in place untouched. */
static int32_t cast(evalctx *c, pTREE t) {
  int64_t target = 0;
  int tn = 0;
  int32_t r = operand_int(c, t->Branch.Node.Left, &target, &tn);
  if (r) return r;
  if (!t->Branch.Node.Right) return 8;
  if ((r = eval(c, t->Branch.Node.Right))) return r;
  if (*c->top < 1) return 7;
  PLEAF_U *e = &c->stk[*c->top - 1];
  if (e->vtype == PT_NULL || e->vtype == target) return 0;
  PLEAF_U out = {0};
  out.vtype = (int32_t)target;
  switch (target) {
    case PT_INTEGER: r = to_int(e, &out.var.Signed); break;
    case PT_DATE: case PT_TIME: case PT_TIMEMS: r = to_u32(e, (int)target, &out.var.Unsign); break;
    case PT_STAMP: r = to_stamp(e, &out.var.Stamp); break;
    case PT_NUMBER: r = to_num(e, &out.var.Number); break;
    case PT_TEXT: {
      char buf[TXT_MAX];
      const char *p;
      int32_t l;
      r = to_text(e, buf, &p, &l);
      if (!r) {
        /* The converted text lies in buf, which ends with this block, so the result needs its own
           copy. The stack entry owns it afterwards and release() frees it. */
        char *copy = (char *)malloc(l > 0 ? (size_t)l : 1);
        if (!copy) r = 5;
        else {
          memcpy(copy, p, (size_t)l);
          out.var.Text = copy, out.len = l;
        }
      }
      break;
    }
    default: r = 4;
  }
  pop_n(c, 1);
  if (r) {
    push_int(c, 0);
    return r;
  }
  /* If the push is refused, nobody else holds the copy. */
  if ((r = push(c, &out)) && out.vtype == PT_TEXT) free(out.var.Text);
  return r;
}

/* ---- record walk and field fetch ---- */

static uint32_t rd16(const unsigned char *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static uint32_t rd32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

/* Places every field of the current record; fields past its end are
 * absent (fldcount). Only offsets inside the record are ever read. */
static void record_walk(RECINFO *ri) {
  ri->rowid = NULL;
  ri->fldcount = field_count(ri->schema);
  if (!ri->schema || !ri->doda) {
    ri->fldcount = 0;
    return;
  }
  /* Positions are 64-bit so that a 4-byte length prefix taken from the record cannot overflow
     them. */
  int64_t end = ri->datlen, p = 0;
  const unsigned char *rec = ri->recptr;
  const int32_t count = ri->fldcount;
  /* Without alignment no field moves: the per-field adjustment is skipped. */
  const int aligned = ri->schema->align != 1;
  for (int32_t f = 0; f < count; f++) {
    DATOBJ *d = &ri->doda[f];
    int k = d->ftype;
    /* Padding exists only in the fixed part; beyond fixlen the fields follow each other without
       gaps. */
    if (aligned && p < ri->fixlen) p += vxadjadr(ri->schema->align, k, (uintptr_t)p);
    if (p >= end || !rec) {
      /* Stopping exactly at the end means that the f fields so far are whole. Beyond the end, the
         previous field was cut off and is not counted either: in a 10-byte record with a 4-byte
         field 2 at offset 8, p becomes 12, the walk stops at f = 3 and fldcount is 2, so fields 0
         and 1 remain. */
      ri->fldcount = p == end || !rec ? f : f - 1;
      for (; f < count; f++) ri->doda[f].fadr = NULL;
      return;
    }
    d->fadr = (char *)rec + p;
    /* The first character is tested beforehand so that ordinary fields are spared the string
       comparison, which would run for each field of each record. */
    if (d->fsymb && d->fsymb[0] == '$' && !strcasecmp(d->fsymb, "$ROWID$")) ri->rowid = rec + p;
    int64_t rest = end - p;
    /* Behind the fixed part such a string takes only the bytes it needs, delimiter included, so
       the next field starts after the delimiter. If none is found the string uses up the record.
       Inside the fixed part it takes its full flen like other fixed fields. */
    if (k == VX_STRING && p >= ri->fixlen) {
      const void *q = memchr(rec + p, ri->schema->flddelm, (size_t)rest);
      p = q ? (const unsigned char *)q - rec + 1 : end;
    } else if (k == VX_PSTRING) {
      p += 1 + rec[p];
    } else if (k == VX_2STRING) {
      /* If the length prefix itself is cut off, the step of 2 goes past the end and so marks the
         field as incomplete. The 4-byte kind below does the same with 4. */
      p += rest >= 2 ? 2 + rd16(rec + p) : 2;
    } else if (k == VX_4STRING || k == VX_JSON) {
      p += rest >= 4 ? 4 + (int64_t)rd32(rec + p) : 4;
    } else {
      p += d->flen;
    }
  }
  /* The same rule for the very last field, which has no following pass of the loop to notice that
     it ran over the end. */
  if (p > end && ri->fldcount > 0) ri->fldcount--;
}

/* Looks the field up in the record's null map. System fields have a negative bit number and count
   as not null, and so does any field whose bit would lie outside the map or the record. Bit number
   10 is found in byte 1 at bit 2, counted from the lowest. */
static int field_is_null(const RECINFO *ri, int32_t f) {
  if (!ri->nulfld || !ri->bitnum || !ri->nulfld->fadr) return 0;
  int32_t bit = ri->bitnum[f];
  if (bit < 0) return 0;
  const unsigned char *map = (const unsigned char *)ri->nulfld->fadr;
  int64_t off = map - ri->recptr + bit / 8;
  if (bit / 8 >= ri->nulfld->flen || off >= ri->datlen) return 0;
  return (map[bit / 8] >> (bit % 8)) & 1;
}

static int32_t fetch_field(evalctx *c, pTREE t) {
  RECINFO *ri = c->ri;
  if (*c->top >= STK_MAX) return 6;
  int64_t f = t->Branch.Leaf.var.Offset;
  /* fldcount was set by record_walk() for this very record, so a field the record is too short to
     hold gives 10 and not NULL. */
  if (f < 0 || f >= ri->fldcount) return 10;
  DATOBJ *d = &ri->doda[f];
  if (!d->fadr || field_is_null(ri, (int32_t)f)) return push_null(c);
  const unsigned char *a = (const unsigned char *)d->fadr;
  int64_t rest = ri->recptr + ri->datlen - a;
  PLEAF_U e = {0};
  VXNUMBER n;
  int k = d->ftype, need = 0;
  /* Looks up the bytes a fixed-size type needs, so that one check covers all the plain reads
     below. Character types keep need at 0 and check their own lengths in the default branch. */
  switch (k) {
    case 8: case 16: case 24: need = 1; break;
    case 33: case 41: need = 2; break;
    case 51: case 59: case 67: case 91: case 75: case 83: case 258: need = 4; break;
    case 231: case 239: case 103: case 143: case 124: case 257: need = 8; break;
    case 105: need = 20; break;
  }
  /* Code 12 is used throughout this function for data that would reach beyond the record. */
  if (need > rest) return 12;
  e.vtype = PT_INTEGER;
  switch (k) {
    case 8: e.var.Signed = a[0] != 0; break;
    case 16: e.var.Signed = (signed char)a[0]; break;
    case 24: e.var.Signed = a[0]; break;
    case 33: e.var.Signed = (int16_t)rd16(a); break;
    case 41: e.var.Signed = rd16(a); break;
    /* The signed types are sign-extended and the unsigned ones zero-extended to 64 bits: four
       bytes of 0xFF are -1 as type 51 and 4294967295 as type 59. */
    case 51: e.var.Signed = (int32_t)rd32(a); break;
    case 59: e.var.Signed = rd32(a); break;
    case 231: { int64_t v; memcpy(&v, a, 8); e.var.Signed = v; break; }
    /* Money, floating and unsigned 64-bit types leave as PT_NUMBER right here and skip the common
       push at the end. */
    case 67: { int32_t v; memcpy(&v, a, 4); vxdbMoneyToNumber(v, &n); return push_num(c, &n); }
    case 91: { float v; memcpy(&v, a, 4); vxdbFloatToNumber(v, &n); return push_num(c, &n); }
    case 103: { double v; memcpy(&v, a, 8); vxdbFloatToNumber(v, &n); return push_num(c, &n); }
    case 105: memcpy(&n, a, 20); return push_num(c, &n);
    case 143: { int64_t v; memcpy(&v, a, 8); vxdbCurrencyToNumber(v, &n); return push_num(c, &n); }
    case 239: { uint64_t v; memcpy(&v, a, 8); vxdbUnsignedBigIntToNumber(v, &n); return push_num(c, &n); }
    case 75: e.vtype = PT_DATE; e.var.Date = rd32(a); break;
    case 83: e.vtype = PT_TIME; e.var.Time = rd32(a); break;
    case 258: e.vtype = PT_TIMEMS; e.var.Time = rd32(a); break;
    case 124: case 257: e.vtype = PT_STAMP; memcpy(&e.var.Stamp, a, 8); break;
    default: {
      /* Text is not copied: the entry points into the record, so the record buffer must stay
         unchanged until the value has been popped. off skips a length prefix, len counts the bytes
         after it. */
      int64_t off = 0, len;
      e.vtype = PT_TEXT;
      e.byref = 1;
      if (k == VX_ARRAY) {
        if (d->flen > rest) return 12;
        len = d->flen, e.isbin = 1;
      } else if (k == VX_FSTRING) {
        /* The text ends at the schema's delimiter or, without one, fills the whole field: with
           flen 10, 'ABC' followed by the delimiter has length 3. If neither a delimiter nor the
           full flen lies inside the record, the answer is 12. */
        int64_t lim = d->flen < rest ? d->flen : rest;
        const void *q = memchr(a, ri->schema->flddelm, (size_t)lim);
        if (q) len = (const unsigned char *)q - a;
        else if (d->flen > rest) return 12;
        else len = d->flen;
      } else if (k == VX_STRING) {
        const void *q = memchr(a, ri->schema->flddelm, (size_t)rest);
        if (!q) return 12;
        len = (const unsigned char *)q - a;
      } else if (k == VX_FPSTRING || k == VX_PSTRING) {
        if (rest < 1) return 12;
        off = 1, len = a[0];
      } else if (k == VX_F2STRING || k == VX_2STRING) {
        if (rest < 2) return 12;
        off = 2, len = rd16(a);
      } else if (k == VX_F4STRING || k == VX_4STRING) {
        if (rest < 4) return 12;
        off = 4, len = rd32(a);
      } else {
        push_int(c, 0);
        return 10;
      }
      /* A length prefix is data from the record and may claim more than is there. Both values are
         64-bit, so the sum cannot wrap. */
      if (off + len > rest) return 12;
      e.var.Text = (char *)a + off;
      e.len = (int32_t)len;
    }
  }
  return push(c, &e);
}

/* The field number sits in the node's own leaf; there is no child to evaluate. The result is 0 or
   1 and not NULL, which makes this the test to use where compare() would only say false. */
static int32_t null_test(evalctx *c, pTREE t) {
  int64_t f = t->Branch.Leaf.var.Offset;
  if (f < 0 || f >= c->ri->fldcount) return 10;
  int isnull = field_is_null(c->ri, (int32_t)f);
  return push_int(c, t->NodeType == PT_ISNULL ? isnull : !isnull);
}

static int32_t push_constant(evalctx *c, pTREE t) {
  PLEAF_U e = t->Branch.Leaf;
  switch (e.vtype) {
    /* The text stays the tree's property. Marking it byref keeps release() from freeing it, so the
       same tree can be evaluated again for the next record. A set likewise goes onto the stack as
       a pointer to the tree's own elements. */
    case PT_TEXT: e.byref = 1, e.isbin = 0; break;
    case PT_NULL: case PT_INTEGER: case PT_DATE: case PT_TIME: case PT_TIMEMS: case PT_STAMP:
    case PT_NUMBER: case PT_SET: break;
    default: return 4;
  }
  return push(c, &e);
}

/* The left child holds the earlier arguments, so they are pushed first: f(a, b) leaves a below b,
   and function() can index them in call order. The node adds nothing itself, so a chain of n
   leaves n entries. */
static int32_t arguments(evalctx *c, pTREE t) {
  int32_t r = 0;
  if (t->Branch.Node.Left) r = eval(c, t->Branch.Node.Left);
  if (r) return r;
  if (!t->Branch.Node.Right) return 8;
  return eval(c, t->Branch.Node.Right);
}

static int32_t function(evalctx *c, pTREE t);

/* Walks the tree by recursion. On success a node leaves one entry on the stack, except
   PT_ARGUMENT, which leaves one per argument. The return value is 0 or an error code, which
   callers pass up at once. */
static int32_t eval(evalctx *c, pTREE t) {
  if (!t) return 8;
  int k = t->NodeType;
  switch (k) {
    case PT_FIELD: return fetch_field(c, t);
    case PT_CONSTANT: return push_constant(c, t);
    case PT_LOGOR: case PT_LOGAND: return logical(c, t);
    case PT_BINOR: case PT_BINXOR: case PT_BINAND: return bitwise(c, t);
    case PT_EQ: case PT_NE: case PT_LT: case PT_LE: case PT_GT: case PT_GE: return compare(c, t);
    case PT_ADD: case PT_SUB: case PT_MUL: case PT_DIV: case PT_MOD: return arith(c, t);
    case PT_MINUS: case PT_PLUS: case PT_BINNOT: case PT_LOGNOT: return unary_op(c, t);
    case PT_CAST: return cast(c, t);
    case PT_FUNCTION: return function(c, t);
    case PT_ARGUMENT: return arguments(c, t);
    case PT_ISNULL: case PT_NOTNULL: return null_test(c, t);
  }
  return k >= 9 && k <= 17 ? 4 : 8;
}

/* The shapes filters and conditions mostly have, decided without the
 * value stack: a comparison of an integer or fixed-string field with a
 * constant of its own type, and AND and OR of such comparisons. The rules
 * are those of compare() and logical(); any other shape, or a field that
 * the general path would report on, gives 0 and the tree is evaluated in
 * full. */
static int quick(evalctx *c, pTREE t, int *v) {
  if (!t) return 0;
  int k = t->NodeType;
  if (k == PT_LOGAND || k == PT_LOGOR) {
    int a, b;
    /* A right side must at least be present, so that a malformed tree goes to the general path and
       gets its error code there. */
    if (!t->Branch.Node.Right || !quick(c, t->Branch.Node.Left, &a)) return 0;
    /* Same short circuit as logical(). The right side is not looked at, so it need not have a
       quick shape in this case. */
    if (k == PT_LOGAND ? !a : a) {
      *v = k == PT_LOGOR;
      return 1;
    }
    if (!quick(c, t->Branch.Node.Right, &b)) return 0;
    *v = b;
    return 1;
  }
  if (k < PT_EQ || k > PT_GE) return 0;
  pTREE l = t->Branch.Node.Left, r = t->Branch.Node.Right;
  if (!l || !r || l->NodeType != PT_FIELD || r->NodeType != PT_CONSTANT) return 0;
  RECINFO *ri = c->ri;
  int64_t f = l->Branch.Leaf.var.Offset;
  if (f < 0 || f >= ri->fldcount) return 0;
  DATOBJ *d = &ri->doda[f];
  if (!d->fadr || field_is_null(ri, (int32_t)f)) {
    *v = 0; /* a comparison with NULL is false */
    return 1;
  }
  const unsigned char *a = (const unsigned char *)d->fadr;
  int64_t rest = ri->recptr + ri->datlen - a;
  const PLEAF_U *y = &r->Branch.Leaf;
  int cmp;
  /* No conversion takes place here: any other pairing of field and constant types returns 0, and
     compare() applies its conversion rules. */
  if (d->ftype == 51 && y->vtype == PT_INTEGER) {
    if (rest < 4) return 0;
    int64_t x = (int32_t)rd32(a);
    cmp = x < y->var.Signed ? -1 : x > y->var.Signed;
  } else if (d->ftype == VX_FSTRING && y->vtype == PT_TEXT) {
    int64_t lim = d->flen < rest ? d->flen : rest, len;
    const void *q = memchr(a, ri->schema->flddelm, (size_t)lim);
    if (q) len = (const unsigned char *)q - a;
    else if (d->flen > rest) return 0;
    else len = d->flen;
    /* Case and trailing blanks both count, with the same arguments compare() passes for ordinary
       text. */
    cmp = strcomp((const char *)a, (int32_t)len, y->var.Text, y->len, 0, 0);
  } else {
    return 0;
  }
  switch (k) {
    case PT_EQ: *v = cmp == 0; break;
    case PT_NE: *v = cmp != 0; break;
    case PT_LT: *v = cmp < 0; break;
    case PT_LE: *v = cmp <= 0; break;
    case PT_GT: *v = cmp > 0; break;
    default: *v = cmp >= 0; break;
  }
  return 1;
}

/* A NULL instance means the globals of the calling thread. */
static vxgvars *inst(void *instance) {
  return instance ? (vxgvars *)instance : vxThrdGet();
}

/* The stack is allocated on the first evaluation and then kept by the instance for later ones.
   Code 5 covers a missing instance as well as missing memory. */
static int32_t ensure_stack(vxgvars *g) {
  if (!g) return 5;
  if (!g->svxcidxStk) g->svxcidxStk = calloc(STK_MAX, sizeof(PLEAF_U));
  return g->svxcidxStk ? 0 : 5;
}

/* Evaluates the tree against one record and leaves the result on the instance's stack for a runPop
   function. Values left from an earlier run are no longer reachable after this call. A text result
   may point into the record or the tree, so pop it before either is changed or freed. */
VX_API int32_t cndxrun(pTREE Tree, const unsigned char *Recptr, const ConvMap *Schema,
                       int32_t fixlen, int32_t datlen, void *instance) {
  vxgvars *g = inst(instance);
  if (!Tree) return 16;
  if (ensure_stack(g)) return 5;
  g->svxcidxStkPtr = 0;
  evalctx c = {(PLEAF_U *)g->svxcidxStk, &g->svxcidxStkPtr, NULL};
  RECINFO *ri = NULL;
  pTREE body = Tree;
  if (Tree->NodeType == PT_RECINFO && Tree->Branch.Node.Left &&
      (ri = Tree->Branch.Node.Left->Branch.Leaf.var.recinfo) != NULL) {
    /* The record's position and field addresses are written into the tree's own RECINFO. One tree,
       including one shared through ptCopy(), must therefore not be evaluated by two threads at the
       same time. The Schema argument is not used in this case; the schema given to ptPutRecinfo()
       counts. */
    ri->recptr = Recptr;
    ri->fixlen = fixlen;
    ri->datlen = datlen < 0 ? 0 : datlen;
    if (ri->doda) record_walk(ri);
    else ri->fldcount = 0;
    c.ri = ri;
    return Tree->Branch.Node.Right ? eval(&c, Tree->Branch.Node.Right) : 0;
  }
  if (Tree->NodeType == PT_RECINFO) body = Tree->Branch.Node.Right;
  /* Without record information in the tree, descriptors are built for this one call. No names are
     passed, so there is no null map and no row id: fields count as not null and function ROWID
     answers 15. A NULL Schema ends in 5. */
  RECINFO tmp = {0};
  tmp.schema = Schema;
  tmp.doda = makeDoda(Schema, NULL);
  if (!tmp.doda) return 5;
  tmp.recptr = Recptr, tmp.fixlen = fixlen, tmp.datlen = datlen < 0 ? 0 : datlen;
  record_walk(&tmp);
  c.ri = &tmp;
  int32_t r = body ? eval(&c, body) : 0;
  /* Entries still on the stack refer to the record and not to the descriptors, so these can go. */
  free(tmp.doda);
  return r;
}

/* Decides whether a record satisfies the condition: 1 for yes, 0 for no, -435 when there is no
   stack. An evaluation error also gives 0, and only scndxerr tells it from a plain no. The stack
   is empty afterwards. */
VX_API int32_t cndxeval(pTREE Tree, const unsigned char *Recptr, const ConvMap *Schema,
                        int32_t fixlen, int32_t datlen) {
  vxgvars *g = vxThrdGet();
  if (ensure_stack(g)) {
    if (g) uerr(435);
    return -435;
  }
  RECINFO *ri;
  if (Tree && Tree->NodeType == PT_RECINFO && Tree->Branch.Node.Left && Tree->Branch.Node.Right &&
      (ri = Tree->Branch.Node.Left->Branch.Leaf.var.recinfo) != NULL && ri->doda) {
    /* A quick shape is decided here, without the value stack. */
    ri->recptr = Recptr;
    ri->fixlen = fixlen;
    ri->datlen = datlen < 0 ? 0 : datlen;
    record_walk(ri);
    evalctx c = {(PLEAF_U *)g->svxcidxStk, &g->svxcidxStkPtr, ri};
    int v;
    if (quick(&c, Tree->Branch.Node.Right, &v)) {
      g->scndxerr = 0;
      return v != 0;
    }
  }
  int32_t r = cndxrun(Tree, Recptr, Schema, fixlen, datlen, g);
  g->scndxerr = (int16_t)r;
  int64_t v = 0;
  /* The result is judged as an integer. NULL and text that cannot be converted leave v at 0 and
     thus mean no match, without an error in scndxerr. An evaluation that left nothing on the stack
     counts as no match too. */
  if (!r && g->svxcidxStkPtr > 0) runPopInteger(&v, g);
  else r = -1;
  empty_stack(g);
  return r == 0 && v != 0;
}

static PLEAF_U *top_entry(vxgvars *g) {
  if (!g || !g->svxcidxStk || g->svxcidxStkPtr <= 0) return NULL;
  return &((PLEAF_U *)g->svxcidxStk)[g->svxcidxStkPtr - 1];
}

/* Converts the top value to an integer and removes it. The entry is gone even when the conversion
   fails, so a failed pop cannot be repeated with another type. 7 means the stack was empty, 16
   that the value was NULL. The other pops work the same way. */
VX_API int32_t runPopInteger(int64_t *pVal, void *instance) {
  vxgvars *g = inst(instance);
  PLEAF_U *e = top_entry(g);
  *pVal = 0;
  if (!e) return 7;
  int32_t r = to_int(e, pVal);
  release(e);
  g->svxcidxStkPtr--;
  return r;
}

VX_API int32_t runPopNumber(VXNUMBER *pVal, void *instance) {
  vxgvars *g = inst(instance);
  PLEAF_U *e = top_entry(g);
  vxdbNumberZero(pVal);
  if (!e) return 7;
  int32_t r = to_num(e, pVal);
  release(e);
  g->svxcidxStkPtr--;
  return r;
}

VX_API int32_t runPopString(char *pVal, int32_t *len, void *instance) {
  vxgvars *g = inst(instance);
  PLEAF_U *e = top_entry(g);
  /* *len is the buffer size on entry and the number of bytes stored, without the terminating zero,
     on return. */
  int32_t size = *len;
  if (size > 0) pVal[0] = 0;
  *len = 0;
  if (!e) return 7;
  char buf[TXT_MAX];
  const char *p;
  int32_t l;
  int32_t r = to_text(e, buf, &p, &l);
  if (!r && size > 0) {
    /* A longer text is cut without an error: with a size of 4, 'HELLO' is stored as 'HEL' and *len
       becomes 3. */
    if (l > size - 1) l = size - 1;
    memcpy(pVal, p, (size_t)l);
    pVal[l] = 0;
    *len = l;
  }
  release(e);
  g->svxcidxStkPtr--;
  return r;
}

/* ---- functions ---- */

static int32_t arg_text(const PLEAF_U *e, char *buf, const char **p, int32_t *l) {
  return to_text(e, buf, p, l);
}
static int32_t arg_float(const PLEAF_U *e, double *v) {
  *v = 0;
  switch (e->vtype) {
    case PT_INTEGER: *v = (double)e->var.Signed; return 0;
    case PT_DATE: case PT_TIME: case PT_TIMEMS: *v = e->var.Unsign; return 0;
    case PT_STAMP: *v = e->var.Stamp; return 0;
    case PT_NUMBER: if (vxdbNumberToFloat(&e->var.Number, v)) *v = 0; return 0;
    case PT_TEXT: {
      char buf[TXT_MAX], *end;
      text_z(e, buf);
      *v = strtod(buf, &end);
      /* strtod reports overflow by returning plus or minus HUGE_VAL; text without a number is 0
         and no error. */
      return (*v == HUGE_VAL || *v == -HUGE_VAL) ? 4038 : 0;
    }
  }
  return 4;
}

/* An owned text result of len bytes; 5 when it cannot be had. */
static int32_t new_text(PLEAF_U *out, int64_t len) {
  if (len < 0 || len > INT32_MAX - 1) return 5;
  out->vtype = PT_TEXT;
  out->byref = 0;
  /* The byte beyond len keeps an empty result from asking for zero bytes, for which malloc may
     return NULL. */
  out->var.Text = (char *)malloc((size_t)len + 1);
  if (!out->var.Text) return 5;
  out->len = (int32_t)len;
  return 0;
}

/* Matches the whole of s against the pattern: '*' stands for any run of bytes, '.' for one byte,
   and '~' takes the next pattern byte literally, so '~*' matches a star. */
static int match(const unsigned char *s, int32_t sl, const unsigned char *p, int32_t pl,
                 int nocase) {
  int32_t i = 0, j = 0;
  while (j < pl) {
    int pc = p[j];
    if (pc == '*') {
      if (j + 1 == pl) return 1;
      if (i >= sl) return 0;
      /* Tries the rest of the pattern at each remaining position by recursion. The first try uses
         no bytes at all, so 'A*C' matches 'AC' as well as 'ABBC'. Patterns with several stars can
         need many tries. */
      for (int32_t k = i; k < sl; k++)
        if (match(s + k, sl - k, p + j + 1, pl - j - 1, nocase)) return 1;
      return 0;
    }
    if (i >= sl) return 0;
    if (pc == '~' && j + 1 < pl) {
      pc = p[++j];
    } else if (pc == '.') {
      i++, j++;
      continue;
    }
    int sc = s[i];
    if (nocase) sc = toupper(sc), pc = toupper(pc);
    if (sc != pc) return 0;
    i++, j++;
  }
  /* The pattern is used up; it is a match only if the text is too. */
  return i == sl;
}

static int32_t strn(const char *a, int32_t al, const char *b, int32_t bl, int64_t n, int nocase) {
  for (int64_t i = 0; i < n; i++) {
    /* A text that ends first is the smaller one; if both end at the same place within n bytes they
       are equal. */
    if (i >= al || i >= bl) return i >= al && i >= bl ? 0 : i >= al ? -1 : 1;
    int x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (nocase) x = toupper(x), y = toupper(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

/* m must be from 1 to 12, as it indexes the table. Years divisible by 100 are leap years only if
   400 divides them too: 2000 has 29 days in February, 1900 has 28. */
static int days_in_month(int32_t y, int32_t m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 ? 28 + leap : d[m - 1];
}

/* Where the date cannot be unpacked or the result cannot be represented, the given date comes back
   unchanged. */
static VXDATE add_months(VXDATE d, int64_t n) {
  int32_t y, m, day;
  if (vxdbDateUnpack(d, &y, &m, &day)) return d;
  int64_t total = (int64_t)y * 12 + (m - 1) + n;
  /* Division rounding down, also for a negative total, so that the month left over stays within 1
     to 12: a total of -1 gives year -1 and month 12. */
  int64_t ny = total >= 0 ? total / 12 : (total - 11) / 12;
  int32_t nm = (int32_t)(total - ny * 12) + 1;
  if (ny < 0 || ny > 99999) return d;
  int dim = days_in_month((int32_t)ny, nm);
  /* Days the target month does not have run over into the next month instead of being cut: 31
     January 2024 plus one month has day 31 against 29 days in February and becomes 2 March. */
  if (day > dim) {
    day -= dim;
    if (++nm > 12) nm = 1, ny++;
  }
  VXDATE r;
  return vxdbDatePack(&r, (int32_t)ny, nm, day) ? d : r;
}

/* a against b in b's type; texts with trailing blanks ignored. */
static int32_t value_cmp(const PLEAF_U *a, const PLEAF_U *b, int nocase, int *cmp) {
  int32_t r = 0;
  *cmp = 0;
  /* Here the second value sets the type, the reverse of compare(). BETWEEN and IN pass the tested
     value as b, so bounds and set elements are converted to its type. */
  switch (b->vtype) {
    case PT_INTEGER: {
      int64_t x, y;
      if (!(r = to_int(a, &x)) && !(r = to_int(b, &y))) *cmp = x < y ? -1 : x > y;
      return r;
    }
    case PT_DATE: case PT_TIME: case PT_TIMEMS: {
      uint32_t x, y;
      if (!(r = to_u32(a, b->vtype, &x)) && !(r = to_u32(b, b->vtype, &y))) *cmp = x < y ? -1 : x > y;
      return r;
    }
    case PT_STAMP: {
      VXDATETIME x, y;
      if (!(r = to_stamp(a, &x)) && !(r = to_stamp(b, &y))) *cmp = x < y ? -1 : x > y;
      return r;
    }
    case PT_NUMBER: {
      VXNUMBER x, y;
      if (!(r = to_num(a, &x)) && !(r = to_num(b, &y))) *cmp = vxdbNumberCmp(&x, &y);
      return r;
    }
    case PT_TEXT: {
      char buf[TXT_MAX];
      const char *p;
      int32_t l;
      if (!(r = to_text(a, buf, &p, &l))) *cmp = strcomp(p, l, b->var.Text, b->len, nocase, 1);
      return r;
    }
  }
  return 4;
}

/* Runs the built-in function with number fn. a holds the arguments in call order, none of them
   NULL because function() has dealt with those. n must agree with the function's minargs and
   maxargs in symtab; it is consulted here only for optional arguments and by the IN forms. Returns
   0 with *out filled, or an error code. */
static int32_t builtin(evalctx *c, int32_t fn, PLEAF_U **a, int32_t n, PLEAF_U *out) {
  char b0[TXT_MAX], b1[TXT_MAX], b2[TXT_MAX];
  const char *s = NULL, *t = NULL, *u = NULL;
  int32_t sl = 0, tl = 0, ul = 0, r = 0;
  int64_t i1 = 0, i2 = 0;
  double f0 = 0, f1 = 0;
  VXNUMBER num;
  /* Integer is the default result type; functions of another type overwrite it. */
  out->vtype = PT_INTEGER;
/* These macros leave builtin() with the error code when an argument cannot be converted. Nothing
   may be held in a local at that point; a text already placed in *out is freed by function(). */
#define TXT(k, p, l, buf) \
  if ((r = arg_text(a[k], buf, &p, &l))) return r
#define INT(k, v) \
  if ((r = to_int(a[k], &v))) return r
#define FLT(k, v) \
  if ((r = arg_float(a[k], &v))) return r
/* A double that has no VXNUMBER form becomes 0 instead of an error. */
#define NUMRES(x) \
  do { \
    out->vtype = PT_NUMBER; \
    if (vxdbFloatToNumber((x), &out->var.Number)) vxdbNumberZero(&out->var.Number); \
  } while (0)
  switch (fn) {
    case 0: /* ABS */
      if (decimal_type(a[0]->vtype)) {
        if ((r = to_num(a[0], &num))) return r;
        out->vtype = PT_NUMBER;
        vxdbNumberAbs(&num, &out->var.Number);
        return 0;
      }
      /* fall through */
    case 31: { /* LABS */
      INT(0, i1);
      /* Integer arguments are cut to 32 bits first. The negation is done in 64 bits, so
         -2147483648 gives 2147483648 without overflow. */
      int32_t v = (int32_t)i1;
      out->var.Signed = v < 0 ? -(int64_t)v : v;
      return 0;
    }
    case 1: FLT(0, f0); NUMRES(acos(f0)); return 0;
    case 5: FLT(0, f0); NUMRES(asin(f0)); return 0;
    case 6: FLT(0, f0); NUMRES(atan(f0)); return 0;
    case 16: FLT(0, f0); NUMRES(cos(f0)); return 0;
    case 63: FLT(0, f0); NUMRES(sin(f0)); return 0;
    case 77: FLT(0, f0); NUMRES(tan(f0)); return 0;
    case 23: FLT(0, f0); NUMRES(exp(f0)); return 0;
    case 38: FLT(0, f0); NUMRES(log10(f0)); return 0;
    case 65: FLT(0, f0); NUMRES(sqrt(f0)); return 0;
    case 10: case 11: FLT(0, f0); NUMRES(ceil(f0)); return 0;
    case 25: FLT(0, f0); NUMRES(floor(f0)); return 0;
    case 24: FLT(0, f0); NUMRES(fabs(f0)); return 0;
    case 52: FLT(0, f0); FLT(1, f1); NUMRES(pow(f0, f1)); return 0;
    case 26: FLT(0, f0); FLT(1, f1); if (f1 == 0) return 9; NUMRES(fmod(f0, f1)); return 0;
    case 51: NUMRES(3.141592653589793); return 0;
    case 44: /* MOD */
      INT(0, i1); INT(1, i2);
      if (i2 == 0) return 9;
      /* The smallest 64-bit value % -1 overflows in C; the remainder for -1 is 0 for any number,
         so it is not computed. */
      out->var.Signed = i2 == -1 ? 0 : i1 % i2;
      return 0;
    case 62: /* SIGN */
      switch (a[0]->vtype) {
        case PT_STAMP: out->var.Signed = a[0]->var.Stamp < 0 ? -1 : a[0]->var.Stamp > 0; return 0;
        case PT_NUMBER: {
          VXNUMBER z;
          vxdbNumberZero(&z);
          out->var.Signed = vxdbNumberCmp(&a[0]->var.Number, &z);
          return 0;
        }
        /* Text is judged by its length only: 1 when it has any bytes, 0 when empty, whatever
           number it may contain. */
        case PT_TEXT: out->var.Signed = a[0]->len > 0; return 0;
        case PT_INTEGER: case PT_DATE: case PT_TIME: case PT_TIMEMS:
          INT(0, i1);
          out->var.Signed = i1 < 0 ? -1 : i1 > 0;
          return 0;
      }
      return 4;
    case 7: /* ATOF */
      FLT(0, f0);
      NUMRES(f0);
      return 0;
    case 8: case 9: INT(0, out->var.Signed); return 0;
    /* The byte is taken as signed, so codes above 127 come out negative; an empty text gives 0. */
    case 4: TXT(0, s, sl, b0); out->var.Signed = sl > 0 ? (signed char)s[0] : 0; return 0;
    case 13: /* CHR */
      INT(0, i1);
      if ((r = new_text(out, 1))) return r;
      out->var.Text[0] = (char)i1;
      return 0;
    case 14: /* CONCAT */
      TXT(0, s, sl, b0); TXT(1, t, tl, b1);
      if ((r = new_text(out, (int64_t)sl + tl))) return r;
      if (sl) memcpy(out->var.Text, s, (size_t)sl);
      if (tl) memcpy(out->var.Text + sl, t, (size_t)tl);
      return 0;
    case 36: case 68: TXT(0, s, sl, b0); out->var.Signed = sl; return 0;
    /* All three become a 1-based start and a count. With 'HELLO', RIGHT 2 has start 5 - 2 + 1 = 4
       and yields 'LO'; SUBSTRING from 2 for 3 yields 'ELL'. A start below 1 counts as 1, and
       SUBSTRING without a length runs to the end. */
    case 35: case 58: case 72: { /* LEFT, RIGHT, SUBSTRING */
      TXT(0, s, sl, b0); INT(1, i1);
      int64_t start = 1, count;
      if (fn == 35) count = i1;
      else if (fn == 58) count = i1, start = i1 >= sl ? 1 : sl - i1 + 1;
      else {
        start = i1 < 1 ? 1 : i1;
        count = sl;
        if (n > 2) INT(2, count);
      }
      if (count < 0) count = 0;
      if (start > sl) count = 0;
      /* For a start behind the end the bound itself can be negative: length 5 and start 7 give -1.
         The test that follows brings the count back to 0 before memcpy sees it. */
      if (count > sl - start + 1) count = sl - start + 1;
      if (count < 0) count = 0;
      if ((r = new_text(out, count))) return r;
      if (count) memcpy(out->var.Text, s + start - 1, (size_t)count);
      return 0;
    }
    case 37: { /* LOCATE */
      /* The text searched comes first and the text looked for second. The result is a 1-based
         position, or 0 when there is none; an empty text on either side also gives 0. */
      TXT(0, s, sl, b0); TXT(1, t, tl, b1);
      int64_t start = 1;
      if (n > 2) INT(2, start);
      if (start < 1) start = 1;
      out->var.Signed = 0;
      if (sl == 0 || tl == 0) return 0;
      for (int64_t k = start - 1; k + tl <= sl; k++)
        if (!memcmp(s + k, t, (size_t)tl)) {
          out->var.Signed = k + 1;
          break;
        }
      return 0;
    }
    case 29: { /* INSERT */
      TXT(0, s, sl, b0); INT(1, i1); INT(2, i2); TXT(3, t, tl, b1);
      int64_t start = i1 < 1 ? 1 : i1, count = i2 < 0 ? 0 : i2;
      if (count > sl - start + 1) count = sl - start + 1;
      /* Nothing of the old text remains, or there is no place inside it to insert at, so the
         result is the new text alone. */
      if (sl == 0 || start > sl || (start == 1 && count >= sl)) {
        if ((r = new_text(out, tl))) return r;
        if (tl) memcpy(out->var.Text, t, (size_t)tl);
        return 0;
      }
      /* Bytes of the old text behind the replaced part. For 'HELLO', start 2, count 3 and 'XY' the
         tail is 5 - 1 - 3 = 1, and the result is 'H' + 'XY' + 'O'. */
      int64_t tail = sl - (start - 1) - count;
      if ((r = new_text(out, (start - 1) + (int64_t)tl + tail))) return r;
      memcpy(out->var.Text, s, (size_t)(start - 1));
      if (tl) memcpy(out->var.Text + start - 1, t, (size_t)tl);
      if (tail) memcpy(out->var.Text + start - 1 + tl, s + start - 1 + count, (size_t)tail);
      return 0;
    }
    case 39: case 79: /* LOWER, UPPER */
      TXT(0, s, sl, b0);
      if ((r = new_text(out, sl))) return r;
      for (int32_t k = 0; k < sl; k++)
        out->var.Text[k] = (char)(fn == 39 ? tolower((unsigned char)s[k]) : toupper((unsigned char)s[k]));
      return 0;
    case 40: case 59: { /* LPAD, RPAD */
      TXT(0, s, sl, b0); INT(1, i1);
      char pad = ' ';
      if (n > 2) {
        TXT(2, u, ul, b2);
        /* Only the first byte of the fill text is used; an empty one leaves the blank. */
        if (ul > 0) pad = u[0];
      }
      int64_t len = i1 < 0 ? 0 : i1;
      if ((r = new_text(out, len))) return r;
      /* The length asked for is final: a longer source is cut to its leading bytes, by LPAD as
         well as by RPAD. LPAD of '7' to 3 with '0' gives '007'. */
      if (len <= sl) {
        if (len) memcpy(out->var.Text, s, (size_t)len);
      } else if (fn == 40) {
        memset(out->var.Text, pad, (size_t)(len - sl));
        if (sl) memcpy(out->var.Text + len - sl, s, (size_t)sl);
      } else {
        if (sl) memcpy(out->var.Text, s, (size_t)sl);
        memset(out->var.Text + sl, pad, (size_t)(len - sl));
      }
      return 0;
    }
    case 41: case 60: { /* LTRIM, RTRIM */
      TXT(0, s, sl, b0);
      const char *set = " ";
      int32_t setl = 1;
      if (n > 1) TXT(1, set, setl, b1);
      int32_t from = 0, to = sl;
/* The second argument is a set of bytes to strip in any order, not a prefix or suffix. Zero bytes
   are stripped whatever the set is. */
#define INSET(ch) ((ch) == 0 || (setl > 0 && memchr(set, (ch), (size_t)setl)))
      if (fn == 41) while (from < to && INSET(s[from])) from++;
      else while (to > from && INSET(s[to - 1])) to--;
#undef INSET
      if ((r = new_text(out, to - from))) return r;
      if (to > from) memcpy(out->var.Text, s + from, (size_t)(to - from));
      return 0;
    }
    case 56: case 64: { /* REPEAT, SPACE */
      if (fn == 64) {
        INT(0, i1);
        if (i1 < 0) i1 = 0;
        if (i1 > INT32_MAX - 1 || (r = new_text(out, i1))) return 5;
        memset(out->var.Text, ' ', (size_t)i1);
        return 0;
      }
      TXT(0, s, sl, b0); INT(1, i1);
      if (i1 < 0) i1 = 0;
      /* Checked by division before the product is formed, so that i1 * sl cannot overflow ahead of
         the size test in new_text(). */
      if (sl && i1 > (INT32_MAX - 1) / sl) return 5;
      if ((r = new_text(out, i1 * sl))) return r;
      for (int64_t k = 0; k < i1; k++) memcpy(out->var.Text + k * sl, s, (size_t)sl);
      return 0;
    }
    case 66: case 67: case 88: case 89: case 95: /* STRCMP, STRICMP, SQL forms */
      TXT(0, s, sl, b0); TXT(1, t, tl, b1);
      /* 67 and 89 ignore case; 88 and 89 ignore trailing blanks. */
      out->var.Signed = strcomp(s, sl, t, tl, fn == 67 || fn == 89, fn == 88 || fn == 89);
      return 0;
    case 69: case 70: case 42: /* STRNCMP, STRNICMP, MEMCMP */
      TXT(0, s, sl, b0); TXT(1, t, tl, b1); INT(2, i1);
      out->var.Signed = i1 <= 0 ? 0 : strn(s, sl, t, tl, i1, fn == 70);
      return 0;
    case 82: case 83: /* MATCH, MATCHI */
      TXT(0, s, sl, b0); TXT(1, t, tl, b1);
      out->var.Signed = match((const unsigned char *)s, sl, (const unsigned char *)t, tl, fn == 83);
      return 0;
    case 2: case 3: { /* ADD_DAYS, ADD_MONTHS */
      uint32_t d;
      if ((r = to_u32(a[0], PT_DATE, &d))) return r;
      INT(1, i1);
      out->vtype = PT_DATE;
      /* Days are added modulo 2^32, which makes a negative count work as a subtraction: -1 becomes
         0xFFFFFFFF and gives d - 1. */
      out->var.Date = fn == 2 ? (uint32_t)(d + (uint32_t)i1) : add_months(d, i1);
      return 0;
    }
    case 20: case 45: case 81: case 54: case 32: case 21: case 22: case 80: {
      uint32_t d;
      if ((r = to_u32(a[0], PT_DATE, &d))) return r;
      int32_t y, m, day;
      /* A zero date counts as no date, and the parts read from it, such as year, month and day,
         come out as 0. */
      int ok = d && !vxdbDateUnpack(d, &y, &m, &day);
      switch (fn) {
        case 20: out->var.Signed = ok ? day : 0; break;
        case 45: out->var.Signed = ok ? m : 0; break;
        case 81: out->var.Signed = ok ? y : 0; break;
        /* Months 1 to 3 give 1, and so on: month 5 is (5 - 1) / 3 + 1 = 2. */
        case 54: out->var.Signed = ok ? (m - 1) / 3 + 1 : 0; break;
        case 32: out->var.Signed = ok ? days_in_month(y, m) : 0; break;
        case 21: out->var.Signed = vxdbDayOfWeek(d); break;
        default: {
          /* Dates are day counts, so subtracting 1 January gives the days since then. Weeks are
             plain runs of seven days from 1 January: the 7th has diff 6 and is in week 1, the 8th
             has diff 7 and is in week 2, whatever weekday they fall on. */
          VXDATE jan1 = 0;
          if (ok) vxdbDatePack(&jan1, y, 1, 1);
          int64_t diff = ok ? (int64_t)d - jan1 : 0;
          out->var.Signed = fn == 22 ? diff + 1 : diff / 7 + 1;
        }
      }
      return 0;
    }
    case 28: case 43: case 61: {
      uint32_t tm;
      if ((r = to_u32(a[0], PT_TIME, &tm))) return r;
      out->var.Signed = fn == 28 ? vxdbGetHour(tm) : fn == 43 ? vxdbGetMinute(tm) : vxdbGetSecond(tm);
      return 0;
    }
    case 17: case 74: out->vtype = PT_DATE; vxdbCurrentDate(&out->var.Date); return 0;
    case 18: case 75: out->vtype = PT_TIME; vxdbCurrentTime(&out->var.Time); return 0;
    case 47: case 76: out->vtype = PT_STAMP; vxdbCurrentDateTime(&out->var.Stamp); return 0;
    case 55:
      if (n > 0) {
        INT(0, i1);
        /* Seeds the C library's generator, which the whole process shares, so this affects other
           users of rand() as well. */
        srand((unsigned)i1);
      }
      out->var.Signed = rand();
      return 0;
    case 19: case 46: { /* DAYNAME, MONTHNAME */
      static const char *const days[7] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY",
                                          "THURSDAY", "FRIDAY", "SATURDAY"};
      static const char *const mons[12] = {"JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE",
                                           "JULY", "AUGUST", "SEPTEMBER", "OCTOBER", "NOVEMBER",
                                           "DECEMBER"};
      uint32_t d;
      if ((r = to_u32(a[0], PT_DATE, &d))) return r;
      /* A day or month number outside the tables gives an empty text, not an error. */
      const char *name = "";
      if (fn == 19) {
        int32_t w = vxdbDayOfWeek(d);
        if (w >= 0 && w < 7) name = days[w];
      } else {
        int32_t m = d ? vxdbGetMonth(d) : 0;
        if (m >= 1 && m <= 12) name = mons[m - 1];
      }
      size_t nl = strlen(name);
      if ((r = new_text(out, (int64_t)nl))) return r;
      memcpy(out->var.Text, name, nl);
      return 0;
    }
    case 92: case 93: case 94: { /* TIMET2VXDATE, TIMET2VXTIME, TIMET2VXTIMES */
      INT(0, i1);
      time_t tt = (time_t)i1;
      struct tm tmv;
      out->vtype = fn == 92 ? PT_DATE : fn == 93 ? PT_TIME : PT_STAMP;
      /* The time is broken down as UTC. If that fails the result stays at zero, which function()
         set up beforehand. */
      if (!gmtime_r(&tt, &tmv)) return 0;
      int32_t y = tmv.tm_year + 1900, mo = tmv.tm_mon + 1;
      if (fn == 92 && vxdbDatePack(&out->var.Date, y, mo, tmv.tm_mday)) out->var.Date = 0;
      if (fn == 93 && vxdbTimePack(&out->var.Time, tmv.tm_hour, tmv.tm_min, tmv.tm_sec))
        out->var.Time = 0;
      if (fn == 94 && vxdbDateTimePack(&out->var.Stamp, y, mo, tmv.tm_mday, tmv.tm_hour,
                                       tmv.tm_min, tmv.tm_sec))
        out->var.Stamp = 0;
      return 0;
    }
    case 86: case 87: { /* FN_BETWEEN, FN_BETWEENI */
      int lo, hi;
      /* The tested value is a[0], followed by the lower and the upper bound. The order of the
         calls makes lo and hi the bounds' position relative to the value, both ends included: for
         5 between 1 and 5, lo is -1 and hi is 0, which gives 1. */
      if ((r = value_cmp(a[1], a[0], fn == 87, &lo)) || (r = value_cmp(a[2], a[0], fn == 87, &hi)))
        return r;
      out->var.Signed = lo <= 0 && hi >= 0;
      return 0;
    }
    case 90: case 91: { /* FN_IN, FN_INI: searched in order */
      if (n != 2) return 14;
      if (a[0]->vtype != PT_SET) return 4;
      PLEAF_U *el = a[0]->var.set_elem;
      /* The stack entry holds only a pointer to the set, so this writes into the constant in the
         tree. */
      el[0].var.Unsign = 2;
      out->var.Signed = 0;
      for (int32_t k = 1; k <= a[0]->set_offset; k++) {
        int cmp;
        /* An element that cannot be converted to the tested value's type ends the search with its
           error, even if a later element would match. */
        if ((r = value_cmp(&el[k], a[1], fn == 91, &cmp))) return r;
        if (!cmp) {
          out->var.Signed = 1;
          break;
        }
      }
      return 0;
    }
    case 84: { /* ROWID */
      /* rowid was found by record_walk() and is NULL if the record has no such field. All 8 bytes
         must lie inside the record; otherwise the answer is 15. */
      if (!c->ri->rowid || c->ri->rowid + 8 > c->ri->recptr + c->ri->datlen) return 15;
      int64_t v;
      memcpy(&v, c->ri->rowid, 8);
      out->vtype = PT_NUMBER;
      vxdbBigIntToNumber(v, &out->var.Number);
      return 0;
    }
    case 85: { /* FIELD */
      INT(0, i1); INT(1, i2);
      /* Offset and length address the raw bytes of the record, regardless of its fields. The
         result points into the record and is marked binary, so compare() uses memcmp on it. */
      if (i1 < 0 || i2 < 0 || !c->ri->recptr || i1 + i2 > c->ri->datlen) return 12;
      out->vtype = PT_TEXT;
      out->byref = 1, out->isbin = 1;
      out->var.Text = (char *)c->ri->recptr + i1;
      out->len = (int32_t)i2;
      return 0;
    }
  }
#undef TXT
#undef INT
#undef FLT
#undef NUMRES
  return 13;
}

/* Converts the arguments into the function's own buffers, calls it and reads the result back. The
   buffers belong to the UDF_S and are reused by each call, so one registration must not be run by
   two threads at once. */
static int32_t run_udf(UDF_S *u, PLEAF_U **a, int32_t n, PLEAF_U *out) {
  if (n != u->argListCount) return 14;
  int32_t r = 0;
  for (int32_t k = 0; k < n; k++) {
    /* buffer 0 takes the last argument */
    const PLEAF_U *e = a[n - 1 - k];
    void *buf = u->argList[k];
    switch (u->argTypeList[k]) {
      case PT_INTEGER: {
        int64_t v;
        if ((r = to_int(e, &v))) return r;
        /* PT_INTEGER arguments and results are 4 bytes wide for user functions; higher bits are
           dropped. */
        int32_t w = (int32_t)v;
        memcpy(buf, &w, 4);
        break;
      }
      case PT_DATE: case PT_TIME: case PT_TIMEMS: {
        uint32_t v;
        if ((r = to_u32(e, u->argTypeList[k], &v))) return r;
        memcpy(buf, &v, 4);
        break;
      }
      case PT_STAMP: {
        VXDATETIME v;
        if ((r = to_stamp(e, &v))) return r;
        memcpy(buf, &v, 8);
        break;
      }
      case PT_NUMBER:
        if ((r = to_num(e, (VXNUMBER *)buf))) return r;
        break;
      default: {
        char tb[TXT_MAX];
        const char *p;
        int32_t l;
        if ((r = to_text(e, tb, &p, &l))) return r;
        /* The buffer has 256 bytes, see ptGetDataSize(), so longer text is cut to 255 bytes plus
           the terminating zero. */
        if (l > TXT_MAX - 1) l = TXT_MAX - 1;
        memcpy(buf, p, (size_t)l);
        ((char *)buf)[l] = 0;
      }
    }
  }
  u->funcPrt(u->argList, u->retValBuf);
  out->vtype = u->retType;
  switch (u->retType) {
    case PT_INTEGER: { int32_t v; memcpy(&v, u->retValBuf, 4); out->var.Signed = v; return 0; }
    case PT_DATE: case PT_TIME: case PT_TIMEMS: memcpy(&out->var.Unsign, u->retValBuf, 4); return 0;
    case PT_STAMP: memcpy(&out->var.Stamp, u->retValBuf, 8); return 0;
    case PT_NUMBER: memcpy(&out->var.Number, u->retValBuf, 20); return 0;
    case PT_TEXT:
      /* The result stays in the function's buffer and holds until the same function is called
         again. The length search is bounded in case no zero was written. */
      out->byref = 1;
      out->var.Text = (char *)u->retValBuf;
      out->len = (int32_t)strnlen((const char *)u->retValBuf, TXT_MAX - 1);
      return 0;
  }
  out->vtype = PT_INTEGER;
  return 2;
}

static int32_t function(evalctx *c, pTREE t) {
  /* The left child is the argument chain, or NULL for none; the right child is a constant that
     carries the function number or, in udf, a user function. */
  pTREE args = t->Branch.Node.Left, no = t->Branch.Node.Right;
  if (!no || no->NodeType != PT_CONSTANT) return 8;
  int32_t n = args ? args->ExprType : 0, r;
  int32_t base = *c->top;
  if (args && (r = eval(c, args))) return r;
  /* The chain's own count must agree with what was actually pushed, as the pointers below are
     taken relative to base. */
  if (*c->top - base != n) return 8;
  PLEAF_U *a[VXCX_MAXARGS];
  if (n > VXCX_MAXARGS) return 14;
  int isnull = 0;
  for (int32_t i = 0; i < n; i++) {
    a[i] = &c->stk[base + i];
    if (a[i]->vtype == PT_NULL) isnull = 1;
  }
  /* Any NULL argument makes the result NULL; neither a built-in nor a user function is called. */
  if (isnull) {
    pop_n(c, n);
    return push_null(c);
  }
  PLEAF_U out = {0};
  if (no->Branch.Leaf.udf) r = run_udf(no->Branch.Leaf.udf, a, n, &out);
  else r = builtin(c, (int32_t)no->Branch.Leaf.var.Signed, a, n, &out);
  /* Only now may the arguments go, as the call read their text in place. The result does not refer
     to them: its text is owned or lies in the record or the user function's buffer. */
  pop_n(c, n);
  if (r) {
    /* The result never reached the stack, so a text allocated before the error has to be freed
       here. */
    if (out.vtype == PT_TEXT && !out.byref) free(out.var.Text);
    return r;
  }
  if ((r = push(c, &out)) && out.vtype == PT_TEXT && !out.byref) free(out.var.Text);
  return r;
}

/* ---- user-defined functions ---- */

VX_API int32_t convVXType(int32_t t) {
  switch (t) {
    case 8: case 16: case 24: case 33: case 41: case 51: case 59: return PT_INTEGER;
    case 67: case 91: case 103: case 105: case 119: case 143: case 231: case 239: return PT_NUMBER;
    case 75: return PT_DATE;
    case 83: return PT_TIME;
    case 258: return PT_TIMEMS;
    case 124: case 257: return PT_STAMP;
    case 128: case 144: case 146: case 152: case 154: case 160: case 162: case 168: case 170:
      return PT_TEXT;
  }
  return -1;
}

/* Sizes of the buffers udfAdd() allocates. run_udf() copies by the same sizes, so the two have to
   change together; 256 for text matches TXT_MAX. */
VX_API int32_t ptGetDataSize(int32_t vtype) {
  switch (vtype) {
    case PT_INTEGER: case PT_DATE: case PT_TIME: case PT_TIMEMS: return 4;
    case PT_STAMP: return 8;
    case PT_NUMBER: return 20;
    case PT_TEXT: return 256;
  }
  return -1;
}

/* Also takes a half-built entry from udfAdd(): the arrays may be missing and buffers not yet
   allocated are NULL, which free() accepts. */
static void udf_free(UDF_S *u) {
  if (!u) return;
  for (int32_t k = 0; u->argList && k < u->argListCount; k++) free(u->argList[k]);
  free(u->argList);
  free(u->retValBuf);
  free(u->argTypeList);
  free((char *)u->vxSymbol.name);
  free(u);
}

VX_API void udfInit(void *instance) {
  vxgvars *g = inst(instance);
  if (!g) return;
  /* A list from an earlier start (a logon again on this instance) goes:
   * only the new start's functions are known after it. */
  udfTerm(g);
  /* Until this is nonzero, ptSymbolLookup() does not see user functions, even registered ones. */
  g->sisexpreval = 0;
}

VX_API UDF_S *udfFind(const char *name, void *instance) {
  vxgvars *g = inst(instance);
  if (!g || !name) return NULL;
  for (UDF_S *u = (UDF_S *)g->sudflist; u; u = u->prev)
    if (!strcasecmp(u->vxSymbol.name, name)) return u;
  return NULL;
}

/* Registers a function on the instance. retType and argTypeList use record type codes and are
   stored as evaluator types; name and types are copied. Codes: 15 no instance, 4 a bad argument or
   type, 13 a name already registered, 5 no memory. On any of them the list is unchanged. */
VX_API int32_t udfAdd(const char *name, VXUDFFUNC funcPrt, int32_t retType,
                      const int32_t *argTypeList, int32_t argListCount, void *instance) {
  vxgvars *g = inst(instance);
  if (!g) return 15;
  if (!name || !funcPrt || argListCount < 0 || argListCount > VXCX_MAXARGS ||
      (argListCount && !argTypeList))
    return 4;
  if (udfFind(name, g)) return 13;
  int32_t rt = convVXType(retType);
  if (rt < 0) return 4;
  for (int32_t k = 0; k < argListCount; k++)
    if (convVXType(argTypeList[k]) < 0) return 4;
  UDF_S *u = (UDF_S *)calloc(1, sizeof *u);
  if (!u) return 5;
  u->funcPrt = funcPrt;
  u->retType = rt;
  u->argListCount = (int16_t)argListCount;
  /* One element more than needed, so that a function without arguments does not ask for zero bytes
     and mistake a NULL from calloc for a failure. */
  u->argTypeList = (int32_t *)calloc((size_t)argListCount + 1, sizeof(int32_t));
  u->argList = (void **)calloc((size_t)argListCount + 1, sizeof(void *));
  u->retValBuf = calloc(1, (size_t)ptGetDataSize(rt));
  u->vxSymbol.name = strdup(name);
  int ok = u->argTypeList && u->argList && u->retValBuf && u->vxSymbol.name;
  for (int32_t k = 0; ok && k < argListCount; k++) {
    u->argTypeList[k] = convVXType(argTypeList[k]);
    ok = (u->argList[k] = calloc(1, (size_t)ptGetDataSize(u->argTypeList[k]))) != NULL;
  }
  if (!ok) {
    udf_free(u);
    return 5;
  }
  u->vxSymbol.sclass = 270;
  u->vxSymbol.minargs = u->vxSymbol.maxargs = argListCount;
  u->vxSymbol.rettype = rt;
  /* No built-in has this number. Calls reach the function through the udf pointer, which
     function() tests first. */
  u->vxSymbol.funcno = -1;
  u->vxSymbol.udf = u;
  /* Linked in only when complete, so a search cannot meet an unfinished entry. */
  u->prev = (UDF_S *)g->sudflist;
  g->sudflist = u;
  return 0;
}

/* Frees all registered functions. Trees that still hold a udf pointer must not be evaluated after
   this. The list head is cleared, so a second call does nothing. */
VX_API void udfTerm(void *instance) {
  vxgvars *g = inst(instance);
  if (!g) return;
  UDF_S *u = (UDF_S *)g->sudflist;
  while (u) {
    /* Read before the entry that holds it is freed. */
    UDF_S *prev = u->prev;
    udf_free(u);
    u = prev;
  }
  g->sudflist = NULL;
}

/* ---- further typed pops ---- */

static int32_t pop_u32(uint32_t *pVal, int type, void *instance) {
  vxgvars *g = inst(instance);
  PLEAF_U *e = top_entry(g);
  *pVal = 0;
  if (!e) return 7;
  int32_t r = to_u32(e, type, pVal);
  release(e);
  g->svxcidxStkPtr--;
  return r;
}
VX_API int32_t runPopDate(VXDATE *pVal, void *instance) { return pop_u32(pVal, PT_DATE, instance); }
VX_API int32_t runPopTime(VXTIME *pVal, void *instance) { return pop_u32(pVal, PT_TIME, instance); }
VX_API int32_t runPopTimeMsec(VXTIMEMS *pVal, void *instance) {
  return pop_u32(pVal, PT_TIMEMS, instance);
}
VX_API int32_t runPopStamp(VXDATETIME *pVal, void *instance) {
  vxgvars *g = inst(instance);
  PLEAF_U *e = top_entry(g);
  *pVal = 0;
  if (!e) return 7;
  int32_t r = to_stamp(e, pVal);
  release(e);
  g->svxcidxStkPtr--;
  return r;
}

/* ---- the record API's construction interface ---- */

VX_API pTREE vxdbptPutNode(int32_t k, int32_t t, pTREE l, pTREE r) { return ptPutNode(k, t, l, r); }
/* The functions of this group only pass their arguments on; ownership, NULL results and type rules
   are those of the pt functions, and trees from both sets of names can be mixed. */
VX_API pTREE vxdbptPutField(int32_t k, int32_t t, uint32_t v) { return ptPutField(k, t, v); }
VX_API pTREE vxdbptPutInteger(int64_t v) { return ptPutInteger(v); }
VX_API pTREE vxdbptPutDate(VXDATE v) { return ptPutDate(v); }
VX_API pTREE vxdbptPutTime(VXTIME v) { return ptPutTime(v); }
VX_API pTREE vxdbptPutTimeMsec(VXTIMEMS v) { return ptPutTimeMsec(v); }
VX_API pTREE vxdbptPutStamp(VXDATETIME v) { return ptPutStamp(v); }
VX_API pTREE vxdbptPutNumber(const VXNUMBER *v) { return ptPutNumber(v); }
VX_API pTREE vxdbptPutText(char *v, int32_t len, int32_t byref) { return ptPutText(v, len, byref); }
VX_API pTREE vxdbptPutUTF16(void *v, int32_t len, int32_t byref) { return ptPutUTF16(v, len, byref); }
VX_API pTREE vxdbptPutNULL(void) { return ptPutNULL(); }
VX_API pTREE vxdbptPutSet(int32_t v) { return ptPutSet(v); }
VX_API pTREE vxdbptCopyIntoSet(pTREE set, pTREE node) { return ptCopyIntoSet(set, node); }
VX_API pTREE vxdbptAddToExprList(pTREE l, pTREE e) { return ptAddToExprList(l, e); }
VX_API int64_t vxdbptGetInteger(pTREE t) { return ptGetInteger(t); }
VX_API int32_t vxdbptGetExprType(pTREE t) { return ptGetExprType(t); }
VX_API void vxdbptDestroy(pTREE t) { ptDestroy(t); }
VX_API void vxdbptFreeMem(void *m) { ptFreeMem(m); }
