/* Grammar of the conditional expression language: a hand-written parser
 * with one token of look-ahead over the scanner (internal/vxcx.h). Every
 * binary level is left-associative; any failure is a syntax error. */
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "internal/vxcx.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxgvars.h"

/* Nesting the parser allows, standing for the automaton's 150 states. */
#define VXCX_MAXDEPTH 150

/* Recursive descent turns condition text into a tree. vxcxparse reads the first token and calls
   expr; binary climbs from the loosest operator level to castexpr, which handles prefix operators,
   parentheses and casts and leaves names, constants and calls to primary. A level starts with its
   first token already in tok and stops at the first token it cannot use. Failure comes back as
   null with a code in result, and nodes built so far are freed on the way up. cndxparse wraps this
   and keeps the code in the thread's globals. */
typedef struct {
  vxcx_scanner *sc;
  const ConvMap *schema;
  const unsigned char *names;
  int tok;
  vxcx_value val;
  int depth;
  int result; /* 0, 1 syntax error, 4 too deep */
} parser;

/* The value of the token being left is not freed here, so a caller standing on an identifier or
   constant must take it or call drop_value first. */
static void next(parser *p) {
  p->tok = vxcx_lex(p->sc, &p->val);
}

/* Releases the value of the current token when the parser does not take it. */
static void drop_value(parser *p) {
  if (p->tok == TK_IDENT) free(p->val.ident);
  else if (p->tok == TK_CONST) ptDestroy(p->val.node);
  /* When CAST refuses a type name, tok stays on that identifier and vxcxparse drops the current
     value once more at the end; the clearing is for that second call. */
  p->val.node = NULL;
}

static pTREE fail(parser *p, int code) {
  /* The first code wins, so a later fail cannot turn a 4 into a 1. */
  if (!p->result) p->result = code;
  return NULL;
}

static pTREE expr(parser *p);
static pTREE castexpr(parser *p);

static int field_value_type(int kind) {
  switch (kind) {
    case 8: case 16: case 24: case 33: case 41: case 51: case 59: case 75: case 83: case 258:
      return PT_INTEGER;
    case 67: case 91: case 103: case 105: case 143: case 231: case 239:
      return PT_NUMBER;
    case 124: case 257:
      return PT_STAMP;
    case 128: case 144: case 146: case 152: case 154: case 160: case 162: case 168: case 170:
      return PT_TEXT;
  }
  return 0;
}

/* The field named ident (ignoring case): a PT_FIELD node, or null. */
static pTREE ptFieldName(const ConvMap *schema, const unsigned char *names, const char *ident) {
  if (!schema || !names) return NULL;
  /* The blocks follow the header directly, and a block stands for repcnt + 1 neighbouring fields:
     with repcnt 0 and then 2, the first block is field 0 and the second covers fields 1 to 3. f
     counts across blocks and is the number stored in the node. */
  const ConvBlk2 *b = (const ConvBlk2 *)(schema + 1);
  size_t at = 0;
  int32_t f = 0;
  for (int32_t i = 0; i < schema->nbrblks; i++)
    for (int32_t r = 0; r <= b[i].repcnt; r++, f++) {
      if (f >= schema->nbrflds) return NULL;
      /* A name entry opens with a length byte that counts itself, as the next entry starts el
         bytes on; AGE with its terminator has length 5. Below 2 there is no name to compare, and a
         zero length still takes up its one byte. */
      unsigned el = names[at];
      if (el >= 2 && !strcasecmp((const char *)names + at + 1, ident)) {
        int t = field_value_type(b[i].kind);
        return t ? ptPutField(PT_FIELD, t, (uint32_t)f) : NULL;
      }
      at += el ? el : 1;
    }
  return NULL;
}

/* Takes over value whatever happens: on failure it is already freed, and the caller must not free
   it again. */
static pTREE cast_node(int32_t type, pTREE value) {
  pTREE c = ptPutInteger(type);
  pTREE n = c ? ptPutNode(PT_CAST, type, c, value) : NULL;
  if (!n) {
    ptDestroy(c);
    ptDestroy(value);
  }
  return n;
}

/* A name without parentheses counts as a call with no arguments, so F and F() give the same tree,
   accepted when minargs is 0. */
static pTREE function_call(parser *p, const VXSYMBOL *sym) {
  pTREE args = NULL;
  int32_t count = 0;
  if (p->tok == '(') {
    next(p);
    if (p->tok != ')') {
      for (;;) {
        pTREE a = expr(p);
        if (!a) {
          ptDestroy(args);
          return NULL;
        }
        pTREE l = ptAddToExprList(args, a);
        if (!l) {
          ptDestroy(a);
          ptDestroy(args);
          return fail(p, 1);
        }
        args = l, count++;
        if (p->tok != ',') break;
        next(p);
      }
    }
    if (p->tok != ')') {
      ptDestroy(args);
      return fail(p, 1);
    }
    next(p);
  }
  if (count < sym->minargs || count > sym->maxargs) {
    ptDestroy(args);
    return fail(p, 1);
  }
  /* The extra zero argument is added after the count check, so minargs and maxargs speak of what
     the text contains. */
  if (sym->funcno == 95) {
    pTREE z = ptPutInteger(0), l = z ? ptAddToExprList(args, z) : NULL;
    if (!l) {
      ptDestroy(z);
      ptDestroy(args);
      return fail(p, 1);
    }
    args = l;
  }
  pTREE no = ptPutInteger(sym->funcno);
  pTREE n = no ? ptPutNode(PT_FUNCTION, sym->rettype, args, no) : NULL;
  if (!n) {
    ptDestroy(no);
    ptDestroy(args);
    return fail(p, 1);
  }
  ptSetUDFNode(no, sym->udf);
  return n;
}

static pTREE primary(parser *p) {
  if (p->tok == TK_IDENT) {
    char *name = p->val.ident;
    p->val.ident = NULL;
    next(p);
    pTREE f = ptFieldName(p->schema, p->names, name);
    free(name);
    if (!f) return fail(p, 1);
    if (p->tok == TK_IS) {
      next(p);
      int kind = PT_ISNULL;
      if (p->tok == TK_NOT) kind = PT_NOTNULL, next(p);
      if (p->tok != TK_NULL) {
        ptDestroy(f);
        return fail(p, 1);
      }
      next(p);
      /* The field node itself becomes the test and keeps its field number: for AGE IS NOT NULL,
         PT_FIELD turns into PT_NOTNULL. */
      f->NodeType = (int16_t)kind;
      f->ExprType = PT_INTEGER;
    }
    return f;
  }
  if (p->tok == TK_CONST) {
    pTREE c = p->val.node;
    p->val.node = NULL;
    next(p);
    return c;
  }
  if (p->tok == TK_CAST) {
    next(p);
    if (p->tok != '(') return fail(p, 1);
    next(p);
    pTREE v = expr(p);
    if (!v) return NULL;
    if (p->tok != TK_AS && p->tok != ',') {
      ptDestroy(v);
      return fail(p, 1);
    }
    next(p);
    /* The symbol must be looked up before drop_value frees its name. */
    const VXSYMBOL *sym = p->tok == TK_IDENT ? ptSymbolLookup(p->val.ident) : NULL;
    drop_value(p);
    if (!sym || sym->sclass != 271) {
      ptDestroy(v);
      return fail(p, 1);
    }
    next(p);
    if (p->tok != ')') {
      ptDestroy(v);
      return fail(p, 1);
    }
    next(p);
    pTREE n = cast_node(sym->rettype, v);
    return n ? n : fail(p, 1);
  }
  if (p->tok == TK_FUNC) {
    const VXSYMBOL *sym = p->val.sym;
    next(p);
    return function_call(p, sym);
  }
  return fail(p, 1);
}

/* The operand is a castexpr, so a prefix operator binds tighter than a binary one: -a * b is (-a)
   * b, and NOT a * b is (NOT a) * b. A type of 0 means the result keeps the operand's type. */
static pTREE unary(parser *p, int kind, int type) {
  next(p);
  pTREE o = castexpr(p);
  if (!o) return NULL;
  pTREE n = ptPutNode(kind, type ? type : o->ExprType, o, NULL);
  if (!n) {
    ptDestroy(o);
    return fail(p, 1);
  }
  return n;
}

static pTREE castexpr(parser *p) {
  /* castexpr and expr share the counter, so a pair of parentheses costs two steps and a prefix
     operator one. A lone operand uses 2; 74 nested pairs reach 150, and the 75th ends with code 4. */
  if (++p->depth > VXCX_MAXDEPTH) return fail(p, 4);
  pTREE r;
  switch (p->tok) {
    case TK_NOT:
    case '!':
      r = unary(p, PT_LOGNOT, PT_INTEGER);
      break;
    case '~':
      r = unary(p, PT_BINNOT, PT_INTEGER);
      break;
    case '+':
      r = unary(p, PT_PLUS, 0);
      break;
    case '-':
      r = unary(p, PT_MINUS, 0);
      break;
    case '(': {
      next(p);
      /* A type keyword here makes the parentheses a cast of the next castexpr alone: (int) a + b
         casts a, not the sum. */
      int target = 0;
      if (p->tok == TK_DOUBLE) target = PT_NUMBER, next(p);
      else if (p->tok == TK_INT) target = PT_INTEGER, next(p);
      else if (p->tok == TK_UNSIGNED) {
        target = PT_INTEGER, next(p);
        if (p->tok == TK_INT) next(p);
      }
      if (target) {
        if (p->tok != ')') {
          r = fail(p, 1);
          break;
        }
        next(p);
        pTREE v = castexpr(p);
        r = v ? cast_node(target, v) : NULL;
        if (v && !r) fail(p, 1);
        break;
      }
      r = expr(p);
      if (r && p->tok != ')') {
        ptDestroy(r);
        r = fail(p, 1);
      } else if (r) {
        next(p);
      }
      break;
    }
    default:
      r = primary(p);
  }
  p->depth--;
  return r;
}

static int numeric_pair(pTREE l, pTREE r) {
  int a = l->ExprType, b = r->ExprType;
  return a == PT_STAMP || a == PT_NUMBER || a == PT_TEXT || b == PT_STAMP || b == PT_NUMBER ||
                 b == PT_TEXT
             ? PT_NUMBER
             : PT_INTEGER;
}

/* Binary levels, lowest precedence first. */
enum { L_OR, L_AND, L_BOR, L_BXOR, L_BAND, L_EQ, L_REL, L_ADD, L_MUL, L_LEVELS };

static int op_kind(int level, int tok) {
  switch (level) {
    case L_OR: return tok == TK_OR ? PT_LOGOR : 0;
    case L_AND: return tok == TK_AND ? PT_LOGAND : 0;
    case L_BOR: return tok == '|' ? PT_BINOR : 0;
    case L_BXOR: return tok == '^' ? PT_BINXOR : 0;
    case L_BAND: return tok == '&' ? PT_BINAND : 0;
    case L_EQ: return tok == TK_EQ ? PT_EQ : tok == TK_NE ? PT_NE : 0;
    case L_REL:
      return tok == TK_LT ? PT_LT : tok == TK_LE ? PT_LE : tok == TK_GT ? PT_GT
             : tok == TK_GE ? PT_GE : 0;
    case L_ADD: return tok == '+' ? PT_ADD : tok == '-' ? PT_SUB : 0;
    case L_MUL: return tok == '*' ? PT_MUL : tok == '/' ? PT_DIV : tok == '%' ? PT_MOD : 0;
  }
  return 0;
}

/* Operators of one level are gathered in the loop: a - b - c first becomes a - b, then (a - b) -
   c. The right side comes from the next level, so in a + b * c it is b * c. A long chain does not
   add to depth. */
static pTREE binary(parser *p, int level) {
  if (level == L_LEVELS) return castexpr(p);
  pTREE l = binary(p, level + 1);
  int kind;
  while (l && (kind = op_kind(level, p->tok)) != 0) {
    next(p);
    pTREE r = binary(p, level + 1);
    if (!r) {
      ptDestroy(l);
      return NULL;
    }
    int type = level >= L_ADD ? numeric_pair(l, r) : PT_INTEGER;
    pTREE n = ptPutNode(kind, type, l, r);
    if (!n) {
      ptDestroy(l);
      ptDestroy(r);
      return fail(p, 1);
    }
    l = n;
  }
  return l;
}

static pTREE expr(parser *p) {
  if (++p->depth > VXCX_MAXDEPTH) return fail(p, 4);
  pTREE r = binary(p, L_OR);
  p->depth--;
  return r;
}

VX_API int32_t vxcxparse(const ConvMap *Schema, const unsigned char *Names, const char *InputText,
                         int32_t InputTextSize, pTREE *pTree) {
  if (pTree) *pTree = NULL;
  parser p = {0};
  p.sc = yylexcreate(InputText, InputTextSize);
  if (!p.sc) return 2;
  p.schema = Schema;
  p.names = Names;
  next(&p);
  pTREE e = expr(&p);
  /* A complete expression stands when what follows cannot continue it. */
  if (e && p.tok != TK_END && p.tok != ')' && p.tok != ',' && p.tok != TK_AS) {
    ptDestroy(e);
    e = fail(&p, 1);
  }
  /* The look-ahead token may still hold a name or constant nobody took. */
  drop_value(&p);
  yylexdestroy(p.sc);
  if (!e) return p.result ? p.result : 1;
  pTREE root = ptPutRecinfo(Schema, Names, e);
  if (!root) {
    ptDestroy(e);
    return 1;
  }
  if (pTree) *pTree = root;
  else ptDestroy(root);
  return 0;
}

VX_API pTREE cndxparse(const ConvMap *Schema, const unsigned char *Names, const char *InputText,
                       int32_t InputTextSize, int32_t *ptfilter) {
  vxgvars *g = vxThrdGet();
  if (!InputText) {
    uerr(540);
    return NULL;
  }
  if (InputTextSize > 0 && InputText[0] == '@') {
    if (ptfilter) *ptfilter = 1;
    /* The text is not parsed but returned as a copy behind a 4-byte mark: @x takes 7 bytes, for
       the mark, two characters and a terminator. The pointer handed back lies 4 bytes into the
       block, so a plain free on it would be wrong. */
    unsigned char *b = (unsigned char *)malloc((size_t)InputTextSize + 5);
    if (!b) {
      uerr(82);
      return NULL;
    }
    uint32_t one = 1;
    memcpy(b, &one, 4);
    memcpy(b + 4, InputText, (size_t)InputTextSize);
    b[4 + InputTextSize] = 0;
    return (pTREE)(b + 4);
  }
  if (InputTextSize > 0 && InputText[0] == '#') {
    uerr(454);
    return NULL;
  }
  if (ptfilter) *ptfilter = 0;
  pTREE t = NULL;
  int32_t r = vxcxparse(Schema, Names, InputText, InputTextSize, &t);
  /* A parse failure is reported through scndxerr and a null tree, without a uerr call here. */
  if (g) g->scndxerr = (int16_t)r;
  if (r) {
    ptDestroy(t);
    return NULL;
  }
  return t;
}

VX_API void cndxfree(pTREE Tree) { ptDestroy(Tree); }
