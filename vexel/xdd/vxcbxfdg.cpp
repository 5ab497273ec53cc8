// The XFD text grammar, read by recursive descent with one token of
// look-ahead; the semantic actions fill the record as the productions are
// recognised. The key, condition and field lists are right-recursive in the
// grammar, so every pending list item costs one entry of a bounded stack.
#include <cstdio>
#include <cstring>

#include "vexel/vxcbstdr.h"
#include "vxcbxfdi.h"

namespace {

// Together with the base below this leaves room for 9990 pending items: the 9991st makes 9991 +
// 10, which is above 10000, and ends the read.
constexpr int kStackMax = 10000;
constexpr int kStackBase = 10;  // entries held by the enclosing productions

// The value is passed up unchanged and becomes the result of xfd_parse. NOMEM stands only for the
// bounded list stack; a failed allocation is reported through error() and gives FAIL.
enum Outcome { OK = 0, FAIL = 1, NOMEM = 2 };

// Each method reads one production, starting with its first token already in tok and leaving the
// first token it does not use there. A result other than OK is handed straight up, so the first
// failure ends the read. The object is built from a braced list, so the record and the scanner
// have to stay the first two members.
struct Parser {
  VXXFD *x;
  void *scanner;
  // Value of the token in tok. Each next() passes it to the scanner to be refilled, so a text
  // needed later has to be copied before the parser moves on.
  XFDSTYPE val{};
  int32_t tok = 0;
  int depth = 0;  // pending list items

  void next() { tok = xfd_lex(&val, scanner); }
  void rule(const char *name) {
    if (x->debug & 2) printf("RULE: %s\n", name);
  }
  // Always returns FAIL, so a caller can record the message and leave in one statement.
  int error(const char *msg) {
    xfd_error(x, scanner, msg);
    return FAIL;
  }
  int syntax() { return error("syntax error"); }
  // Pushes one list entry; past the stack's capacity the read ends.
  bool push() {
    if (++depth + kStackBase > kStackMax) return false;
    return true;
  }
  int exhausted() {
    xfd_error(x, scanner, "memory exhausted");
    return NOMEM;
  }
  // Moves on only when the token matches; otherwise it stays in place for the caller to try
  // something else.
  bool take(int32_t t) {
    if (tok != t) return false;
    next();
    return true;
  }
  // Writes to out only on success, so on a mismatch the caller's variable keeps its value.
  bool number(int32_t *out) {
    if (tok != XFDTOK_NUMBER) return false;
    *out = val.number;
    next();
    return true;
  }
  bool comma() { return take(','); }

  int xfd();
  int identification();
  int keys();
  int keydef();
  int conditions();
  int item();
  int fields();
  int fielddefs(bool in_group);
  int fielddef_rest(int32_t n0, int32_t n1, int32_t n2);
  int end_occurs();
};

// The format has to take exactly two integers. Nothing is returned, so the caller returns FAIL
// itself.
void fmt_error(VXXFD *x, void *sc, const char *fmt, int a, int b) {
  char m[256];
  snprintf(m, sizeof m, fmt, a, b);
  xfd_error(x, sc, m);
}

int Parser::xfd() {
  if (tok == XFDTOK_XFDXML) {
    rule("xfd_xml");
    // XML is not an error of the text form: the negative value, -1 here and -2 below, tells the
    // caller which kind of XML was seen, and no message is set.
    x->errflag = -1;
    return FAIL;
  }
  if (tok == XFDTOK_XML) {
    rule("xfd_genxml");
    x->errflag = -2;
    return FAIL;
  }
  int r;
  if ((r = identification()) != OK) return r;
  if ((r = keys()) != OK) return r;
  if ((r = conditions()) != OK) return r;
  if ((r = fields()) != OK) return r;
  // The field list stops at the first token that is not a number, so anything left over is caught
  // here.
  if (tok != XFDTOK_END) return syntax();
  rule("xfd");
  return OK;
}

int Parser::identification() {
  if (!take(XFDTOK_ID_IS)) return syntax();
  // idline: "XFD", version, SELECT name, base name, organization.
  if (tok != XFDTOK_STRING) return syntax();
  char tag[1024];
  // The tag is compared only after the whole line has been read, so a malformed line is a syntax
  // error, while XFE in a complete line gets the message about the format. The copy reads the full
  // 1024 bytes, which the token buffer has to provide.
  memcpy(tag, val.string, sizeof tag);
  next();
  int32_t version = 0, org = 0;
  char sel[1024], base[1024];
  if (!comma() || !number(&version) || !comma() || tok != XFDTOK_STRING) return syntax();
  memcpy(sel, val.string, sizeof sel);
  next();
  if (!comma() || tok != XFDTOK_STRING) return syntax();
  memcpy(base, val.string, sizeof base);
  next();
  if (!comma() || !number(&org)) return syntax();
  if (strcmp(tag, "XFD") != 0) return error("File does not seem in XFD format");
  // Versions 4 to 6 pass. The test comes before anything is stored, so a refused version leaves
  // the names in the record untouched.
  if (version < 4 || version > 6) {
    char m[256];
    snprintf(m, sizeof m, "XFD ASCII %d format not supported", version);
    return error(m);
  }
  // fldstrcpy is given no size, so the cut limits what goes into the record to 255 characters and
  // the terminator.
  sel[255] = base[255] = 0;
  fldstrcpy(x->selectname, sel);
  fldstrcpy(x->basename, base);
  x->filetype = org;
  if (org != 12) return error("XFD unsupported file organization");
  x->xfdversion = version;
  rule("idline");
  // structline: maximum size, minimum size, number of keys.
  if (!number(&x->maxlen) || !comma() || !number(&x->minlen) || !comma() || !number(&x->nbrofkeys))
    return syntax();
  rule("structline");
  bool options = false;
  // After the structure line comes either the key section header or the options, so a number is
  // enough to tell that options follow.
  if (tok == XFDTOK_NUMBER) {
    int32_t unused;
    // Five numbers with a comma before each but the first; they are checked for form and dropped.
    for (int i = 0; i < 5; ++i)
      if ((i && !comma()) || !number(&unused)) return syntax();
    options = true;
    rule("compileoptions");
  } else {
    rule("compileoptions -empty-");
  }
  // Versions 4 and 5 may carry the options or leave them out; version 6 has to have them.
  if (version >= 6 && !options) return error("XFD 6 format without compile option");
  rule("identification");
  return OK;
}

int Parser::keys() {
  if (!take(XFDTOK_ID_KS)) return syntax();
  // The entries of this list are given back when it is complete, so the next section starts from
  // the same depth.
  const int base = depth;
  do {
    if (!push()) return exhausted();
    int r = keydef();
    if (r != OK) return r;
  } while (tok == XFDTOK_NUMBER);
  depth = base;
  const int read = _vxdbListCount(x->keys);
  // The expected number comes from the structure line of the identification section, which has to
  // be read first.
  if (read != x->nbrofkeys) {
    fmt_error(x, scanner, "Key number mistmach\nnbrofkeys %d\nlist count %d\n", x->nbrofkeys, read);
    return FAIL;
  }
  rule("keys");
  return OK;
}

int Parser::keydef() {
  int32_t nsegs = 0, dupl = 0, nfields = 0;
  if (!number(&nsegs) || !comma() || !number(&dupl) || !comma()) return syntax();
  VXXFDKEY *key = XFDAllocKeyInfo();
  // The key joins the record before its segments and names are read. From here on the record owns
  // it, and a later syntax error needs no cleanup in this method.
  if (!key || _vxdbListAdd(x->keys, key) != VXDBRET_OK) {
    XFDFreeKeyInfo(key);
    return error("not enough memory");
  }
  key->dupl = dupl;
  for (;;) {  // segspecs: size, offset pairs separated by commas
    int32_t size = 0, offset = 0;
    if (!number(&size) || !comma() || !number(&offset)) return syntax();
    // The last key in the list is the one added above.
    VXXFDKEY *last = static_cast<VXXFDKEY *>(_vxdbListItem(x->keys, _vxdbListCount(x->keys) - 1));
    if (!last) return error("internal error in key list");
    VXXFDKEYSEG *seg = XFDAllocKeySeg(size, offset);
    if (!seg || _vxdbListAdd(last->segments, seg) != VXDBRET_OK) {
      // A lost segment is counted and the read goes on.
      XFDFreeKeySeg(seg);
      xfd_error(x, scanner, "not enough memory");
    }
    rule("segspec");
    // A comma announces another pair. In 1,0,4,0 followed by 1 on the next line there is none
    // after the offset 0, so the 1 is taken as the number of names.
    if (!comma()) break;
  }
  if (!number(&nfields)) return syntax();
  // Names are not separated by commas. The loop ends at the first other token, which is either the
  // number that opens the next key or the next section's header.
  do {  // keyfields: one name per token
    if (tok != XFDTOK_STRING) return syntax();
    char *name = fldstrdup(val.string);
    if (!name || _vxdbListAdd(key->fieldnames, name) != VXDBRET_OK) {
      kobFREE(name);
      return error("not enough memory");
    }
    next();
    rule("keyfield");
  } while (tok == XFDTOK_STRING);
  const int segs = _vxdbListCount(key->segments);
  if (segs != nsegs) {
    fmt_error(x, scanner, "segment number mistmach\n# of segs %d\nlist count %d\n", nsegs, segs);
    return FAIL;
  }
  const int names = _vxdbListCount(key->fieldnames);
  if (names != nfields) {
    fmt_error(x, scanner, "Key fields mistmach\n# of fields %d\nlist count %d\n", nfields, names);
    return FAIL;
  }
  rule("keydef");
  return OK;
}

int Parser::conditions() {
  if (!take(XFDTOK_ID_CS)) return syntax();
  if (!number(&x->nbrofconds)) return syntax();
  const int base = depth;
  // Unlike the key list this one may be empty, as with a lone 0 in the section.
  while (tok == XFDTOK_NUMBER) {
    if (!push()) return exhausted();
    int r = item();
    if (r != OK) return r;
  }
  depth = base;
  rule("conditions");
  return OK;
}

// Stores a table name: a quoted string as it is, a plain one quoted.
bool set_tblname(VXXFDCONDDET *c, int32_t tok, const char *text) {
  char buf[1100];
  if (tok == XFDTOK_QUOTEDSTRING)
    snprintf(buf, sizeof buf, "%s", text);
  else
    snprintf(buf, sizeof buf, "\"%s\"", text);
  // Releases a name set earlier, so that a second call does not lose it.
  kobFREE(c->tblname);
  c->tblname = kobSTRDUP(buf);
  return c->tblname != nullptr;
}

int Parser::item() {
  int32_t number = 0, type = 0;
  if (!this->number(&number) || !comma() || !this->number(&type) || !comma()) return syntax();
  auto *c = XFDAllocConditionDetails();
  if (!c) return error("not enough memory");
  c->number = number;
  c->type = type;
  // Until the condition is in the list only this pointer holds it. The error returns below can
  // therefore leave at once, and xfd_parse frees what they abandon.
  x->tmpptr = c;
  auto nomem = [&] { return error("not enough memory"); };
  // tblopt: "," then a quoted or plain table name, or nothing.
  auto tblopt = [&]() -> int {
    // Without a comma the name stays null, which is the sign for the default name further down.
    if (tok != ',') return OK;
    next();
    if (tok != XFDTOK_QUOTEDSTRING && tok != XFDTOK_STRING) return syntax();
    if (!set_tblname(c, tok, val.string)) return nomem();
    next();
    return OK;
  };
  int r = OK;
  if (tok == XFDTOK_STRING) {
    c->field = fldstrdup(val.string);
    if (!c->field) return nomem();
    next();
    if (tok == ',') {
      next();
      if (tok == XFDTOK_QUOTEDSTRING) {
        // For type 3 the quoted string is the table name; for other types it is the value, and a
        // table name may follow.
        if (type == 3) {
          if (!set_tblname(c, tok, val.string)) return nomem();
          next();
          // An "other" names its table once; a second name ends the read.
          if (tok == ',') {
            // Counted without a message, so errmsg keeps what it held before.
            x->errflag++;
            return FAIL;
          }
        } else {
          c->value = kobSTRDUP(val.string);
          if (!c->value) return nomem();
          next();
          if ((r = tblopt()) != OK) return r;
        }
        rule("item_detail -1-");
      } else if (tok == XFDTOK_NUMBER) {
        char buf[32];
        // Gives a number the quoted form of a string value: 7 is stored as "7" with its quotes.
        snprintf(buf, sizeof buf, "\"%d\"", val.number);
        c->value = kobSTRDUP(buf);
        if (!c->value) return nomem();
        next();
        if ((r = tblopt()) != OK) return r;
        rule("item_detail -2-");
      } else {
        return syntax();
      }
    } else {
      rule("item_detail -4-");
    }
  } else if (tok == XFDTOK_NUMBER) {
    c->lcond = val.number;
    next();
    if (!comma() || !this->number(&c->rcond)) return syntax();
    if ((r = tblopt()) != OK) return r;
    rule("item_detail -3-");
  } else {
    return syntax();
  }
  // Builds the default from the select name and the condition number, for example "CUST_3" with
  // its quotes for condition 3 of CUST.
  if (!c->tblname) {
    char buf[300];
    snprintf(buf, sizeof buf, "\"%s_%d\"", x->selectname, c->number);
    c->tblname = kobSTRDUP(buf);
    if (!c->tblname) return nomem();
  }
  if (_vxdbListAdd(x->conditions, c) != VXDBRET_OK) return nomem();
  // The list owns the condition now, so the pointer is cleared and xfd_parse finds nothing to
  // free.
  x->tmpptr = nullptr;
  rule("item");
  return OK;
}

int Parser::fields() {
  if (!take(XFDTOK_ID_FS)) return syntax();
  int32_t unused;
  // Three numbers, and a fourth if a comma follows, are required in form but not kept.
  for (int i = 0; i < 3; ++i)
    if ((i && !comma()) || !number(&unused)) return syntax();
  if (tok == ',') {
    next();
    if (!number(&unused)) return syntax();
  }
  int r = fielddefs(false);
  if (r != OK) return r;
  rule("fields");
  return OK;
}

// Reads one level of definitions and calls itself for each OCCURS group. Entries of the enclosing
// levels stay counted while an inner one is read, so nesting and list length share the same limit.
// At least one definition is needed, which makes an empty group a syntax error.
int Parser::fielddefs(bool in_group) {
  const int base = depth;
  do {
    if (!push()) return exhausted();
    int32_t n0 = 0, n1 = 0, n2 = 0;
    // Fields and groups begin alike with three numbers; the token after them decides. For
    // 0,3,10,START-OCCURS the second is the count 3 and the third the size 10, while for a field
    // they are its size and type.
    if (!number(&n0) || !comma() || !number(&n1) || !comma() || !number(&n2) || !comma())
      return syntax();
    int r;
    if (tok == XFDTOK_STARTOCCURS) {
      next();
      auto *g = XFDAllocOccurs();
      if (!g) return error("not enough memory");
      g->occur = n1;
      g->size = n2;
      // The push comes before the lists are exchanged, so a refused group can be freed with the
      // record's field list still in place.
      if (VXXFDPushStack(x, g) != 0) {
        XFDFreeOccurs(g);
        return error("OCCURS groups nested deeper than 1024 levels");
      }
      // The group's list takes the parked one's place while it is read.
      pVXDBLIST parked = x->fields;
      x->fields = g->fields;
      g->fields = parked;
      rule("start_occ");
      if ((r = fielddefs(true)) != OK) return r;
      // The inner call returns at the first token that is not a number, and here that has to be
      // the end of the group.
      if (tok != XFDTOK_ENDOCCURS) return syntax();
      next();
      if ((r = end_occurs()) != OK) return r;
    } else {
      if ((r = fielddef_rest(n0, n1, n2)) != OK) return r;
    }
  } while (tok == XFDTOK_NUMBER);
  (void)in_group;
  depth = base;
  return OK;
}

// Closes the innermost group: the enclosing list goes back into the record, and the group's own
// list returns to the group, which keeps it alive until XFDFreeOccurs. Inner groups are closed
// first, so an outer group copies fields that are already expanded: three copies of an inner field
// in a group of 2 become six.
int Parser::end_occurs() {
  auto *g = static_cast<VXXFDOCCURS *>(VXXFDPopStack(x));
  if (!g) return error("internal error in OCCURS stack");
  pVXDBLIST own = x->fields;
  x->fields = g->fields;
  g->fields = own;
  // The maximum record size from the identification section bounds the copies. Result 1 stands for
  // lack of memory, 2 for a copy beyond that size.
  int32_t r = xfd_expand_occurs(x->fields, own, g->occur, g->size, x->maxlen);
  XFDFreeOccurs(g);
  if (r == 1) return error("not enough memory");
  if (r == 2) return error("OCCURS expansion beyond the maximum record size");
  return OK;
}

int Parser::fielddef_rest(int32_t n0, int32_t n1, int32_t n2) {
  int32_t digits = 0, scale = 0, usertype = 0, condition = 0, level = 0;
  if (!number(&digits) || !comma() || !number(&scale) || !comma() || !number(&usertype) ||
      !comma() || !number(&condition) || !comma())
    return syntax();
  // A number in place of the name is the level; without it the level stays 0.
  if (tok == XFDTOK_NUMBER) {
    level = val.number;
    next();
    if (!comma()) return syntax();
  }
  if (tok != XFDTOK_STRING) return syntax();
  char name[1024];
  memcpy(name, val.string, sizeof name);
  next();
  char datefmt[1024];
  bool hasfmt = false;
  if (tok == ',') {
    next();
    if (tok != XFDTOK_STRING) return syntax();
    memcpy(datefmt, val.string, sizeof datefmt);
    hasfmt = true;
    next();
  }
  // Allocated only after the whole line has been read, so the syntax errors above have nothing to
  // free.
  VXXFDFIELD *f = XFDAllocField();
  if (!f) return error("not enough memory");
  f->offset = n0;
  f->size = n1;
  f->type = static_cast<int16_t>(n2);
  f->digits = static_cast<int16_t>(digits);
  // The text gives the scale with the opposite sign: -2 is stored as 2.
  f->scale = static_cast<int16_t>(-scale);
  f->usertype = static_cast<int16_t>(usertype);
  f->condition = condition;
  f->level = level;
  f->fld_name = fldstrdup(name);
  if (hasfmt) f->datefmt = kobSTRDUP(datefmt);
  // A null date format counts as a failure only if the line had one. Once the list has taken the
  // field the record owns it; until then it is freed here.
  if (!f->fld_name || (hasfmt && !f->datefmt) || _vxdbListAdd(x->fields, f) != VXDBRET_OK) {
    XFDFreeField(f);
    return error("not enough memory");
  }
  rule("fielddef");
  return OK;
}

}  // namespace

// Raises the count with each call, while a later message replaces the earlier one. A null record
// is ignored.
void xfd_error(VXXFD *handle, void *, const char *message) {
  if (!handle) return;
  handle->errflag++;
  snprintf(handle->errmsg, sizeof handle->errmsg, "%s", message);
}

int32_t xfd_parse(VXXFD *handle, void *scanner) {
  if (!handle || !scanner) return 1;
  Parser p{handle, scanner};
  // The productions test tok before they read anything, so the first token has to be fetched
  // before the first of them runs.
  p.next();
  const int r = p.xfd();
  // A condition left half-read belongs to nobody: free it here.
  if (handle->tmpptr && _vxdbListIndexOf(handle->conditions, handle->tmpptr) < 0) {
    auto *c = static_cast<VXXFDCONDDET *>(handle->tmpptr);
    kobFREE(c->field);
    kobFREE(c->value);
    kobFREE(c->tblname);
    kobFREE(c);
  }
  // Cleared in each case, so that the record keeps no pointer to a condition freed above.
  handle->tmpptr = nullptr;
  return r;
}
