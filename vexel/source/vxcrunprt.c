/* The expression language's leftovers: the tree printer ("ptree.txt"),
 * the record-filter callbacks and their evaluation, and the record API's
 * registration of user-defined functions. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrt.h"
#include "vexel/vxcrun.h"
#include "vexel/vxcrunx.h"

/* The built-in function's name by its number (vxcrun.c). */
const char *vx_function_name(int32_t funcno);

/* Indexed directly by the node or value type number, so the order must follow the PT_ constants
   exactly; a new constant needs its name at the same position. */
static const char *const kind_names[] = {
    "PT_NONE",     "PT_NULL",    "PT_BOOL",    "PT_UNSIGN",  "PT_MONEY",    "PT_BIGINT",
    "PT_CURRENCY", "PT_FLOAT",   "PT_FIELD",   "PT_INTEGER", "PT_DATE",     "PT_TIME",
    "PT_TIMEMS",   "PT_STAMP",   "PT_NUMBER",  "PT_TEXT",    "PT_SET",      "PT_UTF16",
    "PT_INFO",     "PT_RECINFO", "PT_CONSTANT", "PT_LOGOR",  "PT_LOGAND",   "PT_BINOR",
    "PT_BINXOR",   "PT_BINAND",  "PT_EQ",      "PT_NE",      "PT_LT",       "PT_LE",
    "PT_GT",       "PT_GE",      "PT_ADD",     "PT_SUB",     "PT_MUL",      "PT_DIV",
    "PT_MOD",      "PT_MINUS",   "PT_PLUS",    "PT_BINNOT",  "PT_LOGNOT",   "PT_CAST",
    "PT_FUNCTION", "PT_ARGUMENT", "PT_ISNULL", "PT_NOTNULL"};

/* Numbers outside the table, negative ones included, give "PT_LAST" instead of reading past its
   ends. */
static const char *kind_name(int32_t k) {
  return k >= 0 && k < (int32_t)(sizeof kind_names / sizeof kind_names[0]) ? kind_names[k] : "PT_LAST";
}

static void print_value(FILE *fd, const PLEAF_U *v) {
  int32_t y, m, d, h, mi, s, ms;
  switch (v->vtype) {
  case PT_INTEGER:
    fprintf(fd, "%lld", (long long)v->var.Signed);
    break;
  case PT_DATE:
    /* A value that can't be unpacked prints as zeros, 0000-00-00 here, so the dump goes on; the
       time cases do the same. */
    if (vxdbDateUnpack(v->var.Date, &y, &m, &d)) y = m = d = 0;
    fprintf(fd, "%04d-%02d-%02d", y, m, d);
    break;
  case PT_TIME:
    if (vxdbTimeUnpack(v->var.Time, &h, &mi, &s)) h = mi = s = 0;
    fprintf(fd, "%02d:%02d:%02d", h, mi, s);
    break;
  case PT_TIMEMS:
    if (vxdbTimeUnpackMsec(v->var.Time, &h, &mi, &s, &ms)) h = mi = s = ms = 0;
    fprintf(fd, "%02d:%02d:%02d:%03d", h, mi, s, ms);
    break;
  case PT_STAMP:
    if (vxdbDateTimeUnpack(v->var.Stamp, &y, &m, &d, &h, &mi, &s)) y = m = d = h = mi = s = 0;
    fprintf(fd, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, mi, s);
    break;
  case PT_NUMBER: {
    char t[129];
    if (vxdbNumberToString(&v->var.Number, t, sizeof t)) strcpy(t, "?");
    fputs(t, fd);
    break;
  }
  case PT_TEXT:
    /* The text is printed by its length, not up to a zero byte, and a null pointer prints nothing.
       Bytes outside printable ASCII appear as hex, so a newline becomes \0a and can't break the
       one-line layout. */
    for (int32_t i = 0; v->var.Text && i < v->len; i++) {
      unsigned char c = (unsigned char)v->var.Text[i];
      if (c >= ' ' && c <= '~') fputc(c, fd);
      else fprintf(fd, "\\%02x", c);
    }
    break;
  case PT_SET:
    fprintf(fd, "with %d elements", v->set_offset);
    break;
  case PT_UTF16:
    fputs("UTF-16 string", fd);
    break;
  default:
    fputs("UNKNOWN TYPE", fd);
  }
}

/* Walks the tree recursively, printing the left side, the node, then the right side, one line per
   node. An empty string padded to level columns makes the indentation. Null children end the
   recursion, so unary operators need no case of their own. */
VX_API void ptPrintTree(pTREE t, FILE *fd, int32_t level) {
  if (!t || !fd) return;
  int32_t k = t->NodeType;
  const char *name = kind_name(k);
  switch (k) {
  case PT_FIELD:
    fprintf(fd, "%-*s%s %u\n", level, "", name, t->Branch.Leaf.var.Offset);
    return;
  case PT_CONSTANT:
    fprintf(fd, "%-*s%s %s ", level, "", name, kind_name(t->Branch.Leaf.vtype));
    print_value(fd, &t->Branch.Leaf);
    fputc('\n', fd);
    return;
  case PT_RECINFO:
    fprintf(fd, "%-*s%s\n", level, "", name);
    ptPrintTree(t->Branch.Node.Right, fd, level + 1);
    return;
  case PT_FUNCTION: {
    pTREE num = t->Branch.Node.Right, args = t->Branch.Node.Left;
    const char *fname = "?";
    /* A registered function carries its own symbol, so that name is tried first, then the built-in
       name by number; "?" is printed if neither is known. */
    if (num && num->Branch.Leaf.udf) fname = num->Branch.Leaf.udf->vxSymbol.name;
    else if (num && vx_function_name((int32_t)num->Branch.Leaf.var.Signed))
      fname = vx_function_name((int32_t)num->Branch.Leaf.var.Signed);
    fprintf(fd, "%-*s%s %s(%d args)\n", level, "", name, fname, args ? args->ExprType : 0);
    ptPrintTree(args, fd, level + 1);
    return;
  }
  case PT_ARGUMENT:
    /* The list grows to the left, so the left side comes first and at the same level. This prints
       the arguments in call order however long the list is. */
    ptPrintTree(t->Branch.Node.Left, fd, level);
    fprintf(fd, "%-*s%s\n", level, "", name);
    ptPrintTree(t->Branch.Node.Right, fd, level + 1);
    return;
  default:
    /* Relies on the operators lying in one unbroken run from PT_LOGOR to PT_CAST. Kinds outside it
       print just their name, and their children aren't followed. */
    if (k >= PT_LOGOR && k <= PT_CAST) {
      ptPrintTree(t->Branch.Node.Left, fd, level + 1);
      fprintf(fd, "%-*s%s\n", level, "", name);
      ptPrintTree(t->Branch.Node.Right, fd, level + 1);
      return;
    }
    fprintf(fd, "%-*s%s\n", level, "", name);
  }
}

/* Each call replaces ptree.txt in the current directory; if the file can't be opened, nothing is
   printed or reported. */
VX_API void ptPrint(pTREE Tree) {
  if (!Tree) return;
  FILE *fd = fopen("ptree.txt", "w");
  if (!fd) return;
  ptPrintTree(Tree, fd, 1);
  fclose(fd);
}

/* ---- record-filter callbacks ---- */

VX_API int32_t vxfiltercb_init(const char *Clbk, void *instance) {
  (void)instance;
  vxrt_printf(" vxfiltercb_init: %.200s\n", Clbk ? Clbk : "");
  return 1;
}

/* Accepts every record: it logs up to 200 characters of the callback text and returns 1 without
   looking at the record. */
VX_API int32_t vxfiltercb(const char *Clbk, const void *Recptr, const ConvMap *Schema, int32_t fixlen,
                          int32_t datlen, void *instance) {
  (void)Recptr, (void)Schema, (void)fixlen, (void)datlen, (void)instance;
  vxrt_printf(" vxfiltercb: %.200s\n", Clbk ? Clbk : "");
  return 1;
}

VX_API int32_t vxfiltercb_uninit(const char *Clbk, void *instance) {
  (void)instance;
  vxrt_printf(" vxfiltercb_uninit: %.200s\n", Clbk ? Clbk : "");
  return 1;
}

/* typflt and datno go no further than this; the callback gets the thread's global block as its
   instance. */
VX_API int32_t clbkrun(const char *Clbk, int32_t typflt, FILNO datno, const void *Recptr,
                       const ConvMap *Schema, int32_t fixlen, int32_t datlen) {
  (void)typflt, (void)datno;
  return vxfiltercb(Clbk, Recptr, Schema, fixlen, datlen, vxThrdGet());
}

VX_API int32_t clbkeval(const char *Clbk, int32_t typflt, FILNO datno, const void *Recptr,
                        const ConvMap *Schema, int32_t fixlen, int32_t datlen) {
  vxgvars *g = vxThrdGet();
  int32_t r = clbkrun(Clbk, typflt, datno, Recptr, Schema, fixlen, datlen);
  /* A negative result is an error: -5 is stored as scndxerr 5 and the record counts as not
     qualifying. Other results pass through with the error cleared. */
  if (r < 0) {
    if (g) g->scndxerr = (int16_t)-r;
    return 0;
  }
  if (g) g->scndxerr = 0;
  return r;
}

/* flttyp says what expr points to: with 1 it is the callback text itself, with 2 a CIFIL whose
   conditions are searched. The result is 0 for a null expr, an unknown type or a refused
   condition. */
VX_API int32_t vxclbkinit(const char *filnam, void *expr, int32_t flttyp) {
  (void)filnam;
  vxgvars *g = vxThrdGet();
  if (!expr) return 0;
  switch (flttyp) {
  case 0:
    return 1;
  case 1:
    vxfiltercb_init(expr, g);
    return 1;
  case 2: {
    CIFIL *t = expr;
    CCOND **all = t->condstat ? t->condstat : t->conddynm;
    int32_t n = (int32_t)t->cnumstat + t->cnumdynm, count = 0;
    /* Goes from the last condition to the first and skips empty slots. Type 5 stops the walk with
       error 454; type 1 is initialized and counted. Types 0, 1, 1 therefore return 2, and a list
       without callbacks returns 0. */
    for (int32_t i = n - 1; all && i >= 0; i--) {
      if (!all[i]) continue;
      if (all[i]->exptyp == 5) {
        uerr(454);
        return 0;
      }
      if (all[i]->exptyp == 1) {
        vxfiltercb_init(all[i]->cexpr, g);
        count++;
      }
    }
    return count;
  }
  default:
    return 0;
  }
}

