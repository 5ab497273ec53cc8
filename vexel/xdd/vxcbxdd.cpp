// Reading XDD documents into table, field, filter, index and condition
// lists; filter bodies as the engine's expression text; adding a key
// element; default and key texts decoded into bytes.
#include "vexel/vxcbxdd.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/vxcbxddv.h"
#include "vexel/vxdbdate.h"
#include "vxxmlint.h"

extern "C" VX_API void *vxxmlPutConvertedValue(void *value) { return _vxdb_free(value); }

namespace {

unsigned char kLowValue[1], kHighValue[1], kAllSpaces[1];

}  // namespace

extern "C" {
extern VX_API unsigned char *const XDD_DEFAULT_LOW_VALUE;
extern VX_API unsigned char *const XDD_DEFAULT_HIGH_VALUE;
extern VX_API unsigned char *const XDD_DEFAULT_ALL_SPACES;
unsigned char *const XDD_DEFAULT_LOW_VALUE = kLowValue;
unsigned char *const XDD_DEFAULT_HIGH_VALUE = kHighValue;
unsigned char *const XDD_DEFAULT_ALL_SPACES = kAllSpaces;
}

namespace {

bool is_marker(const unsigned char *p) {
  return p == XDD_DEFAULT_LOW_VALUE || p == XDD_DEFAULT_HIGH_VALUE || p == XDD_DEFAULT_ALL_SPACES;
}

struct Kw {
  const char *text;
  int32_t code;
};

const Kw kDataTypes[] = {
    {"NumEdited", 0}, {"NumUnsigned", 1}, {"NumSignSep", 2}, {"NumSigned", 3}, {"NumSepLead", 4},
    {"NumLeading", 5}, {"CompSigned", 6}, {"CompUnsigned", 7}, {"PackedPositive", 8}, {"PackedSigned", 9},
    {"PackedUnsigned", 10}, {"BinarySigned", 11}, {"BinaryUnsigned", 12}, {"NativeSigned", 13},
    {"NativeUnsigned", 14}, {"Alphanum", 16}, {"JustAN", 17}, {"Alphabetic", 18}, {"JustAlpha", 19},
    {"AlphaEdited", 20}, {"Group", 22}, {"Float", 23}, {"National", 24}, {"JustNat", 25}, {"NatEdited", 26},
    {"Wide", 27}, {"JustWide", 28}, {"WideEdited", 29}, {"NativeVSigned", 30}, {"NativeVUnsigned", 31},
    {"BT_BinaryBuffer", 32}, {"BT_Float", 23}, {"BT_Integer", 13}, {"BT_UnsignedBinary", 14}, {"BT_Char", 16},
    {"BT_NumSTS", 2}, {"BT_NumSLS", 4}, {"BT_AutoIncrement", 13}, {"BT_Decimal", 200}, {"BT_Money", 200},
    {"BT_Numeric", 201}, {"BT_NumSA", 202}, {"BT_NumSTB", 203}, {"BT_NumSLB", 204}, {"BT_Bit", 205},
    {"BT_Currency", 206}, {"BT_Date", 33}, {"BT_Time", 34}, {"BT_LString", 35}, {"BT_ZString", 36},
    {"BT_Timestamp", 18}, {"BT_DateTime", 18}, {"BT_BFloat", 18}, {"BT_Logical", 18}, {"BT_WString", 18},
    {"BT_WZString", 18}, {"BT_GUID", 18}, {nullptr, 0}};
const Kw kDbTypes[] = {{"date", 1}, {"binary", 2}, {"longchar", 4}, {"boolean", 3}, {"clob", 4}, {"blob", 5},
                       {nullptr, 0}};
const Kw kBool[] = {{"yes", 1}, {"Yes", 1}, {"YES", 1}, {"y", 1}, {"Y", 1}, {"true", 1}, {"True", 1},
                    {"TRUE", 1}, {"t", 1}, {"T", 1}, {"1", 1}, {"no", 0}, {"No", 0}, {"NO", 0},
                    {"false", 0}, {"False", 0}, {"FALSE", 0}, {"f", 0}, {"F", 0}, {"0", 0}, {nullptr, 0}};
const Kw kOnSign[] = {{"+", 16}, {"-", 32}, {nullptr, 0}};
const Kw kStrEnc[] = {{"ASCII", 1}, {"UTF-8", 2}, {"UTF-16", 3}, {"UTF-16BE", 4}, {"UTF-16LE", 5}, {nullptr, 0}};
const Kw kKeySearch[] = {{"set", 0}, {"range", 1}, {nullptr, 0}};
const char *const kFilterTags[] = {"eq", "neq", "gt", "gte", "lt", "lte", "and", "or", "not",
                                   "field", "value", "other", "always"};
const char *const kFilterOps[] = {"==", "!=", ">", ">=", "<", "<=", "AND", "OR", "NOT"};

bool keyword(const Kw *t, const char *s, int32_t *out) {
  for (; s && t->text; ++t)
    if (strcmp(t->text, s) == 0) {
      *out = t->code;
      return true;
    }
  return false;
}

// An unsigned decimal with optional white space around it.
bool unsigned_num(const char *s, int32_t *out) {
  if (!s) return false;
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  if (*s < '0' || *s > '9') return false;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    v = v * 10 + (*s - '0');
    if (v > INT32_MAX) return false;
  }
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n') ++s;
  if (*s) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

FILTERTAG filter_tag(const char *name) {
  for (int i = 0; name && i <= tag_all; ++i)
    if (strcmp(kFilterTags[i], name) == 0) return static_cast<FILTERTAG>(i);
  return tag_invalid;
}

std::vector<VXXMLNODE *> in_order(VXXMLNODE *head) {
  std::vector<VXXMLNODE *> v;
  for (VXXMLNODE *c = head; c; c = c->next) v.push_back(c);
  return std::vector<VXXMLNODE *>(v.rbegin(), v.rend());
}

std::vector<VXXMLNODE *> elements(VXXMLNODE *parent, const char *name) {
  std::vector<VXXMLNODE *> v;
  if (!parent) return v;
  for (VXXMLNODE *c : in_order(parent->child))
    if (c->type == VXXML_BEGIN && c->name && (!name || strcmp(c->name, name) == 0)) v.push_back(c);
  return v;
}

std::string text_of(VXXMLNODE *e) {
  std::string s;
  if (e)
    for (VXXMLNODE *c : in_order(e->child))
      if (c->type == VXXML_CONTENT && c->value) s += c->value;
  return s;
}

const char *attr(VXXMLNODE *n, const char *name) {
  VXXMLNODE *a = GetAttributeNode(n, name);
  return a ? (a->value ? a->value : "") : nullptr;
}

void doc_error(VXXML *d, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void doc_error(VXXML *d, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(d->errmsg, sizeof d->errmsg, fmt, ap);
  va_end(ap);
  d->errflag++;
}

char *heap_dup(const char *s) { return s ? vxxmlSTRDUP(s) : nullptr; }

// The record-header settings of the file, from its information record.
struct Header {
  int32_t size = 0;
  bool map = false;
  bool serial = false;
  int32_t serial_size = 4;
};

Header header_of(const TABLEINFO *ti) {
  Header h;
  const RESINFO *r = ti ? ti->KOBinfo : nullptr;
  if (!r || r->_rechdr != 1) return h;
  h.size = r->rechdr;
  h.map = r->_XDDrechdrmap && r->XDDrechdrmap == 1;
  h.serial = r->_srlidx && r->srlidx == 1;
  if (r->_srlsegsiz == 1) h.serial_size = r->srlsegsiz;
  return h;
}

void free_field(FIELDLISTITEM *f) {
  if (!f) return;
  free(f->name);
  free(f->format);
  free(f->condition);
  if (!is_marker(f->defaul)) free(f->defaul);
  free(f->cbdefault);
  free(f->cbfalse);
  free(f->cbtrue);
  free(f->errorSQLValue);
  free(f->size_field);
  free(f->nullindicator);
  free(f);
}

void free_filter(FILTERLISTITEM *f) {
  if (!f) return;
  free(f->table);
  free(f->content);
  free(f->keyvalmin);
  free(f->keyvalmax);
  free(f->discr_value);
  free(f);
}

void free_idx(IDXLISTITEM *k) {
  if (!k) return;
  for (int32_t i = 0; i < _vxdbListCount(k->fields); ++i) free(_vxdbListItem(k->fields, i));
  _vxdbListFree(k->fields);
  free(k);
}

template <typename T>
T *zalloc() {
  return static_cast<T *>(calloc(1, sizeof(T)));
}

}  // namespace

extern "C" VX_API unsigned char *Text2Bin(const char *text, unsigned char *out, int32_t *outlen) {
  if (!text || !outlen) return nullptr;
  const int32_t cap = out ? *outlen : 0;
  int64_t n = 0;
  auto emit = [&](unsigned char b, int64_t times) {
    for (int64_t i = 0; i < times; ++i, ++n)
      if (n < cap) out[n] = b;
  };
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (const char *p = text; *p;) {
    if (*p != '\\') {
      emit(static_cast<unsigned char>(*p++), 1);
      continue;
    }
    ++p;
    if (!*p) break;
    const char c = *p;
    switch (c) {
      case '0': emit(0, 1); ++p; continue;
      case 'a': case 'A': emit(7, 1); ++p; continue;
      case 'b': case 'B': emit(8, 1); ++p; continue;
      case 'f': case 'F': emit(12, 1); ++p; continue;
      case 'n': case 'N': emit(10, 1); ++p; continue;
      case 'r': case 'R': emit(13, 1); ++p; continue;
      case 't': case 'T': emit(9, 1); ++p; continue;
      case 'v': case 'V': emit(11, 1); ++p; continue;
      case 'x': case 'X': {
        ++p;
        int64_t times = 1;
        if (*p == '[') {
          const char *q = p + 1;
          int64_t k = 0;
          while (*q >= '0' && *q <= '9') {
            if (k < INT32_MAX) k = k * 10 + (*q - '0');
            ++q;
          }
          if (*q == ']') {
            times = k;
            p = q + 1;
          }
        }
        const int h1 = hex(*p);
        if (h1 < 0) continue;  // "\x" without a hex digit gives nothing
        int v = h1;
        ++p;
        const int h2 = hex(*p);
        if (h2 >= 0) {
          v = v * 16 + h2;
          ++p;
        }
        // A count past what any default can hold only measures.
        if (n + times > INT32_MAX) times = INT32_MAX - n;
        if (n + times <= cap) {
          emit(static_cast<unsigned char>(v), times);
        } else {
          n += times;
        }
        continue;
      }
      default: emit(static_cast<unsigned char>(c), 1); ++p; continue;
    }
  }
  *outlen = static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n);
  if (n > cap) return nullptr;
  return out;
}

namespace {

// Decodes a text into a new buffer of at most limit bytes.
bool decode(const char *text, int32_t limit, unsigned char **out, int32_t *len) {
  int32_t need = 0;
  Text2Bin(text, nullptr, &need);
  if (need > limit) return false;
  *out = static_cast<unsigned char *>(malloc(static_cast<size_t>(need) + 1));
  if (!*out) return false;
  int32_t cap = need;
  Text2Bin(text, *out, &cap);
  *len = need;
  return true;
}

constexpr int32_t kDefaultMax = 65535;
constexpr int32_t kKeyValMax = 1024;

struct Reader {
  VXXML *doc;
  unsigned char sign;
  Header hdr;

  bool read_field(VXXMLNODE *e, FIELDLISTITEM *f, VXXMLNODE *parent, pVXDBLIST *conds);
  pVXDBLIST fields(VXXMLNODE *parent);
  pVXDBLIST conditions(VXXMLNODE *parent);
  char *expr(VXXMLNODE *e, pVXDBLIST fl, FILTERLISTITEM *item, bool top, VXXMLNODE *other, bool in_other,
             bool *ok);
  char *body(VXXMLNODE *holder, pVXDBLIST fl, FILTERLISTITEM *item, VXXMLNODE *other, bool in_other, bool *ok);
};

bool add_header_field(pVXDBLIST l, const char *name, int32_t offset, int32_t size, int32_t type, int32_t dbtype,
                      int32_t hidden) {
  auto *f = zalloc<FIELDLISTITEM>();
  if (!f) return false;
  f->name = heap_dup(name);
  f->offset = offset;
  f->size = size;
  f->digits = size;
  f->type = type;
  f->dbtype = dbtype;
  f->hidden = hidden;
  f->strenc = 1;
  f->defaul = XDD_DEFAULT_LOW_VALUE;
  if (!f->name || _vxdbListAdd(l, f) != VXDBRET_OK) {
    free_field(f);
    return false;
  }
  return true;
}

bool Reader::read_field(VXXMLNODE *e, FIELDLISTITEM *f, VXXMLNODE *parent, pVXDBLIST *conds) {
  const int line = e->lineno;
  for (VXXMLNODE *a : in_order(e->attr)) {
    if (!a->name) continue;
    const char *n = a->name;
    const char *v = a->value ? a->value : "";
    auto invalid = [&] {
      doc_error(doc, "Invalid field attribute %s='%s' near line %d", n, v, line);
      return false;
    };
    auto copy = [&](char **dst) {
      free(*dst);
      *dst = heap_dup(v);
      if (!*dst) {
        doc_error(doc, "Field attribute %s='%s' near line %d is too long", n, v, line);
        return false;
      }
      return true;
    };
    int32_t num = 0;
    bool ok = true;
    if (!strcmp(n, "name")) ok = copy(&f->name);
    else if (!strcmp(n, "format")) ok = copy(&f->format);
    else if (!strcmp(n, "cbdefault")) ok = copy(&f->cbdefault);
    else if (!strcmp(n, "cbfalse")) ok = copy(&f->cbfalse);
    else if (!strcmp(n, "cbtrue")) ok = copy(&f->cbtrue);
    else if (!strcmp(n, "sizefield")) ok = copy(&f->size_field);
    else if (!strcmp(n, "nullindicator")) ok = copy(&f->nullindicator);
    else if (!strcmp(n, "size") || !strcmp(n, "digits") || !strcmp(n, "scale") || !strcmp(n, "itemsize") ||
             !strcmp(n, "maxsize") || !strcmp(n, "offset")) {
      if (!unsigned_num(v, &num)) return invalid();
      if (!strcmp(n, "size")) f->size = num;
      else if (!strcmp(n, "digits")) f->digits = num;
      else if (!strcmp(n, "scale")) f->scale = num;
      else if (!strcmp(n, "itemsize")) f->itemsize = num;
      else if (!strcmp(n, "maxsize")) f->maxsize = num;
      else {
        if (static_cast<int64_t>(num) + hdr.size > INT32_MAX) return invalid();
        f->offset = num + hdr.size;
      }
    } else if (!strcmp(n, "type")) {
      if (!keyword(kDataTypes, v, &f->type)) return invalid();
      if (!f->strenc) f->strenc = 1;
    } else if (!strcmp(n, "dbtype")) {
      if (!keyword(kDbTypes, v, &f->dbtype)) return invalid();
    } else if (!strcmp(n, "hidden")) {
      if (!keyword(kBool, v, &f->hidden)) return invalid();
    } else if (!strcmp(n, "bindefault")) {
      if (!is_marker(f->defaul)) free(f->defaul);
      f->defaul = nullptr;
      f->deflen = 0;
      if (!strcmp(v, "low-value")) f->defaul = XDD_DEFAULT_LOW_VALUE;
      else if (!strcmp(v, "high-value")) f->defaul = XDD_DEFAULT_HIGH_VALUE;
      else if (!strcmp(v, "all-spaces")) f->defaul = XDD_DEFAULT_ALL_SPACES;
      else if (!decode(v, kDefaultMax, &f->defaul, &f->deflen)) {
        doc_error(doc, "Field attribute %s='%s' near line %d is too long", n, v, line);
        return false;
      }
    } else if (!strcmp(n, "onConvertError")) {
      if (!strcmp(v, "null")) f->on_error = 1;
      else if (!strcmp(v, "error")) f->on_error = 2;
      else if (!strcmp(v, "strict")) f->on_error = 3;
      else if (!strncmp(v, "value:", 6)) {
        f->on_error = 4;
        free(f->errorSQLValue);
        if (!(f->errorSQLValue = heap_dup(v + 6))) {
          doc_error(doc, "Field attribute %s='%s' near line %d is too long", n, v, line);
          return false;
        }
      } else {
        return invalid();
      }
    } else if (!strcmp(n, "onSignError")) {
      if (!keyword(kOnSign, v, &num)) return invalid();
      f->on_sign = static_cast<unsigned char>(num);
    } else if (!strcmp(n, "condition")) {
      if (!unsigned_num(v, &num)) return invalid();
      if (!*conds) {
        *conds = conditions(parent);
        if (doc->errflag) return false;
      }
      const char *content = nullptr;
      for (int32_t i = 0; *conds && i < _vxdbListCount(*conds); ++i) {
        auto *c = static_cast<FILTERLISTITEM *>(_vxdbListItem(*conds, i));
        if (c->number == num) content = c->content ? c->content : "";
      }
      if (!content) {
        doc_error(doc, "Invalid condition number at line %d", line);
        return false;
      }
      free(f->condition);
      if (!(f->condition = heap_dup(content))) {
        doc_error(doc, "Not enough memory to allocate field list item");
        return false;
      }
    } else if (!strcmp(n, "julianBase")) {
      if (!strcmp(v, "integer-of-date")) {
        f->jbase = -1;
      } else {
        VXDATE d = 0;
        int32_t y = 0, m = 0, dd = 0;
        bool good = strlen(v) == 8;
        for (int i = 0; good && i < 8; ++i) good = v[i] >= '0' && v[i] <= '9';
        if (good) {
          sscanf(v, "%4d%2d%2d", &y, &m, &dd);
          good = vxdbDatePack(&d, y, m, dd) == VXDBRET_OK;
        }
        if (!good) {
          doc_error(doc, "Field attribute %s='%s' near line %d is invalid", n, v, line);
          return false;
        }
        f->jbase = static_cast<int32_t>(d);
      }
    } else if (!strcmp(n, "strCharset")) {
      if (!keyword(kStrEnc, v, &f->strenc)) return invalid();
    }
    if (!ok) return false;
  }
  return true;
}

pVXDBLIST Reader::fields(VXXMLNODE *parent) {
  if (!parent) {
    doc_error(doc, "NULL parent node");
    return nullptr;
  }
  pVXDBLIST l = _vxdbListAlloc();
  if (!l) {
    doc_error(doc, "Not enough memory to allocate list");
    return nullptr;
  }
  bool ok = true;
  if (hdr.size > 0) {
    if (!hdr.map) {
      ok = add_header_field(l, "$PXRECHDR$", 0, hdr.size, 16, 2, 1);
    } else if (!hdr.serial) {
      ok = add_header_field(l, "$DELFLD$", 0, hdr.size, 16, 2, 0);
    } else {
      const int32_t s = hdr.serial_size;
      if (hdr.size - s > 0) ok = add_header_field(l, "$DELFLD$", 0, hdr.size - s, 16, 2, 0);
      if (ok) ok = add_header_field(l, "$ROWID$", hdr.size - s, s, 14, 0, 0);
    }
    if (!ok) {
      doc_error(doc, "Not enough memory to allocate field list item");
      return l;
    }
  }
  pVXDBLIST conds = nullptr;
  for (VXXMLNODE *e : elements(parent, "field")) {
    auto *f = zalloc<FIELDLISTITEM>();
    if (!f || _vxdbListAdd(l, f) != VXDBRET_OK) {
      free(f);
      doc_error(doc, "Not enough memory to allocate field list item");
      break;
    }
    if (!read_field(e, f, parent, &conds)) break;
  }
  vxxmlPutCONDLIST(conds);
  return l;
}

char *Reader::body(VXXMLNODE *holder, pVXDBLIST fl, FILTERLISTITEM *item, VXXMLNODE *other, bool in_other,
                   bool *ok) {
  // The first element of a known name is the body; others are passed over.
  for (VXXMLNODE *e : elements(holder, nullptr))
    if (filter_tag(e->name) != tag_invalid && filter_tag(e->name) != tag_field &&
        filter_tag(e->name) != tag_value)
      return expr(e, fl, item, true, other, in_other, ok);
  *ok = false;
  return nullptr;
}

std::string take(char *s) {
  std::string r = s ? s : "";
  free(s);
  return r;
}

char *Reader::expr(VXXMLNODE *e, pVXDBLIST fl, FILTERLISTITEM *item, bool top, VXXMLNODE *other, bool in_other,
                   bool *ok) {
  const FILTERTAG t = filter_tag(e->name);
  std::string out;
  switch (t) {
    case tag_eq: case tag_neq: case tag_gt: case tag_gte: case tag_lt: case tag_lte: {
      std::vector<VXXMLNODE *> fe = elements(e, "field"), ve = elements(e, "value");
      if (fe.empty() || ve.empty()) break;
      const std::string fname = text_of(fe[0]);
      FIELDLISTITEM *f = nullptr;
      for (int32_t i = 0; i < _vxdbListCount(fl); ++i) {
        auto *c = static_cast<FIELDLISTITEM *>(_vxdbListItem(fl, i));
        if (c->name && fname == c->name) f = c;
      }
      if (!f || f->size <= 0) break;
      std::string v = text_of(ve[0]);
      if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        v = v.substr(1, v.size() - 2);
      unsigned char *bytes = ConvertValue(v.c_str(), static_cast<uint16_t>(f->type), static_cast<uint32_t>(f->size),
                                          static_cast<uint32_t>(f->digits), static_cast<uint32_t>(f->scale), sign);
      if (!bytes) break;
      char *hex = ConvertToHex(bytes, f->size);
      if (!hex) {
        vxxmlPutConvertedValue(bytes);
        break;
      }
      char head[64];
      snprintf(head, sizeof head, "FIELD(%d,%d) %s \"", f->offset, f->size, kFilterOps[t]);
      out = std::string(head) + hex + "\"";
      _vxdb_free(hex);
      if (top && item && !item->discr_value) {
        item->discr_off = f->offset;
        item->discr_size = f->size;
        item->discr_op = t;
        item->discr_value = static_cast<unsigned char *>(malloc(static_cast<size_t>(f->size)));
        if (item->discr_value) memcpy(item->discr_value, bytes, static_cast<size_t>(f->size));
      }
      vxxmlPutConvertedValue(bytes);
      return heap_dup(out.c_str());
    }
    case tag_and: case tag_or: {
      std::vector<VXXMLNODE *> ops;
      for (VXXMLNODE *c : elements(e, nullptr)) {
        const FILTERTAG ct = filter_tag(c->name);
        if (ct != tag_invalid && ct != tag_field && ct != tag_value) ops.push_back(c);
      }
      if (ops.size() < 2) break;
      bool lok = true, rok = true;
      const std::string l = take(expr(ops[0], fl, item, false, other, in_other, &lok));
      const std::string r = take(expr(ops[1], fl, item, false, other, in_other, &rok));
      if (!lok || !rok) break;
      out = "( " + l + " ) " + kFilterOps[t] + " ( " + r + " )";
      return heap_dup(out.c_str());
    }
    case tag_not: {
      bool iok = true;
      const std::string in = take(body(e, fl, item, other, in_other, &iok));
      if (!iok) break;
      out = "NOT ( " + in + " )";
      return heap_dup(out.c_str());
    }
    case tag_other: {
      if (in_other) return heap_dup("");
      bool first = true;
      out = "not( ";
      for (VXXMLNODE *s : elements(other, nullptr)) {
        if (!s->name || (strcmp(s->name, "filter") != 0 && strcmp(s->name, "condition") != 0)) continue;
        bool sok = true;
        const std::string x = take(body(s, fl, nullptr, other, true, &sok));
        if (!sok) {
          *ok = false;
          return nullptr;
        }
        if (x.empty()) continue;
        out += first ? "(" + x + ") " : " or (" + x + ") ";
        first = false;
      }
      out += ")";
      return heap_dup(out.c_str());
    }
    case tag_all: return heap_dup("");
    default: break;
  }
  *ok = false;
  return nullptr;
}

pVXDBLIST Reader::conditions(VXXMLNODE *parent) {
  std::vector<VXXMLNODE *> cs = elements(parent, "conditions");
  if (cs.empty()) {
    doc_error(doc, "conditions tag not found");
    return nullptr;
  }
  pVXDBLIST l = _vxdbListAlloc();
  if (!l) {
    doc_error(doc, "Not enough memory to allocate list");
    return nullptr;
  }
  pVXDBLIST fl = fields(cs[0]);
  if (!fl) return l;
  for (VXXMLNODE *c : elements(cs[0], "condition")) {
    auto *it = zalloc<FILTERLISTITEM>();
    if (!it || _vxdbListAdd(l, it) != VXDBRET_OK) {
      free(it);
      doc_error(doc, "Not enough memory to allocate condition list item");
      break;
    }
    const char *nv = attr(c, "number");
    if (!unsigned_num(nv, &it->number)) {
      doc_error(doc, "Invalid filter attribute %s='%s' near line %d", "number", nv ? nv : "", c->lineno);
      break;
    }
    bool ok = true;
    it->content = body(c, fl, nullptr, cs[0], false, &ok);
    if (!ok) {
      doc_error(doc, "condition near line %d parsing error", c->lineno);
      break;
    }
  }
  vxxmlPutFIELDLIST(fl);
  return l;
}

VXXMLNODE *filters_of(VXXMLNODE *table) {
  for (VXXMLNODE *f : elements(table, "filters"))
    if (!elements(f, "filter").empty()) return f;
  return nullptr;
}

}  // namespace

extern "C" VX_API const char *vxxmlGetError(VXXML *document) {
  if (!document || !document->errflag || !document->errmsg[0]) return nullptr;
  return document->errmsg;
}

extern "C" VX_API pVXDBLIST vxxmlPutFIELDLIST(pVXDBLIST list) {
  for (int32_t i = 0; i < _vxdbListCount(list); ++i) free_field(static_cast<FIELDLISTITEM *>(_vxdbListItem(list, i)));
  return _vxdbListFree(list);
}
extern "C" VX_API pVXDBLIST vxxmlPutFILTERLIST(pVXDBLIST list) {
  for (int32_t i = 0; i < _vxdbListCount(list); ++i)
    free_filter(static_cast<FILTERLISTITEM *>(_vxdbListItem(list, i)));
  return _vxdbListFree(list);
}
extern "C" VX_API pVXDBLIST vxxmlPutCONDLIST(pVXDBLIST list) { return vxxmlPutFILTERLIST(list); }
extern "C" VX_API pVXDBLIST vxxmlPutTABLELIST(pVXDBLIST list) {
  for (int32_t i = 0; i < _vxdbListCount(list); ++i) free(_vxdbListItem(list, i));
  return _vxdbListFree(list);
}
extern "C" VX_API pVXDBLIST vxxmlPutIDXLIST(pVXDBLIST list) {
  for (int32_t i = 0; i < _vxdbListCount(list); ++i) free_idx(static_cast<IDXLISTITEM *>(_vxdbListItem(list, i)));
  return _vxdbListFree(list);
}
extern "C" VX_API pVXDBLIST vxxmlPutLIST(LISTTYPE type, pVXDBLIST list) {
  switch (type) {
    case TABLELIST: return vxxmlPutTABLELIST(list);
    case FIELDLIST: return vxxmlPutFIELDLIST(list);
    case FILTERLIST: return vxxmlPutFILTERLIST(list);
    case IDXLIST: return vxxmlPutIDXLIST(list);
    case CONDLIST: return vxxmlPutCONDLIST(list);
  }
  return nullptr;
}

extern "C" VX_API pVXDBLIST vxxmlGetFIELDLIST(VXXML *document, VXXMLNODE *parent, unsigned char sign_conv,
                                              TABLEINFO *tableinfo) {
  if (!document) return nullptr;
  Reader rd{document, sign_conv, header_of(tableinfo)};
  return rd.fields(parent);
}

extern "C" VX_API pVXDBLIST vxxmlGetCONDLIST(VXXML *document, VXXMLNODE *parent, unsigned char sign_conv,
                                             TABLEINFO *tableinfo) {
  if (!document) return nullptr;
  Reader rd{document, sign_conv, header_of(tableinfo)};
  return rd.conditions(parent);
}

extern "C" VX_API char *vxxmlParseFilter(VXXMLNODE *node, pVXDBLIST fields, FILTERLISTITEM *item,
                                         unsigned char sign_conv, VXXMLNODE *other) {
  if (!node) return nullptr;
  Reader rd{node->handle, sign_conv, Header{}};
  bool ok = true;
  char *r = rd.body(node, fields, item, other, false, &ok);
  if (!ok) {
    free(r);
    return nullptr;
  }
  return r;
}

extern "C" VX_API pVXDBLIST vxxmlGetLIST(LISTTYPE type, VXXML *document, int32_t filter, unsigned char sign_conv,
                                         TABLEINFO *tableinfo) {
  if (!document) return nullptr;
  if (!document->tree) {
    doc_error(document, "XML document has no parse tree");
    return nullptr;
  }
  if (!document->tree->name || strcmp(document->tree->name, "table") != 0) {
    doc_error(document, "<table> element is not the root element of document");
    return nullptr;
  }
  pVXDBLIST l = _vxdbListAlloc();
  if (!l) {
    doc_error(document, "Not enough memory to allocate list");
    return nullptr;
  }
  Reader rd{document, sign_conv, header_of(tableinfo)};
  for (VXXMLNODE *t : in_order(document->tree)) {
    if (t->type != VXXML_BEGIN || !t->name || strcmp(t->name, "table") != 0) continue;
    const int line = t->lineno;
    if (type == TABLELIST) {
      auto *it = zalloc<TABLELISTITEM>();
      if (!it || _vxdbListAdd(l, it) != VXDBRET_OK) {
        free(it);
        doc_error(document, "Not enough memory to allocate table list item");
        return l;
      }
      for (const char *an : {"minRecLen", "maxRecLen"}) {
        const char *v = attr(t, an);
        int32_t n = 0;
        if (v && !unsigned_num(v, &n)) {
          doc_error(document, "Invalid table attribute %s='%s' near line %d", an, v, line);
          return l;
        }
        (an[1] == 'i' ? it->minreclen : it->maxreclen) = n + rd.hdr.size;
      }
      VXXMLNODE *flt = filters_of(t);
      VXXMLNODE *layout = nullptr;
      if (filter == 0) {
        if (flt) {
          layout = flt;
        } else {
          std::vector<VXXMLNODE *> s = elements(t, "schema");
          if (!s.empty()) layout = s.back();
        }
      } else {
        for (VXXMLNODE *s : elements(t, "schema")) {
          int32_t n = 0;
          if (unsigned_num(attr(s, "filter"), &n) && n == filter) layout = s;
        }
      }
      it->schema = layout;
      if (layout && (!flt || filter != 0)) {
        const char *v = attr(layout, "onConvertError");
        if (v) {
          if (!strcmp(v, "null")) it->on_error = 1;
          else if (!strcmp(v, "error")) it->on_error = 2;
          else if (!strcmp(v, "strict")) it->on_error = 3;
          else if (!strncmp(v, "value:", 6)) it->on_error = 4;
          else {
            doc_error(document, "Invalid schema attribute %s='%s' near line %d", "onConvertError", v, layout->lineno);
            return l;
          }
        }
        int32_t b = 0;
        if ((v = attr(layout, "keydef"))) {
          if (!keyword(kBool, v, &b)) {
            doc_error(document, "Invalid schema attribute %s='%s' near line %d", "keydef", v, layout->lineno);
            return l;
          }
          it->keydef = 1;
        }
        if ((v = attr(layout, "typemap"))) {
          if (!unsigned_num(v, &b) || b > 1) {
            doc_error(document, "Invalid schema attribute %s='%s' near line %d", "typemap", v, layout->lineno);
            return l;
          }
          it->tmap_ver = static_cast<unsigned char>(b);
        }
      }
    } else if (type == FILTERLIST) {
      VXXMLNODE *flt = filters_of(t);
      if (!flt) continue;
      pVXDBLIST fl = nullptr;
      for (VXXMLNODE *f : elements(flt, "filter")) {
        int32_t number = 0;
        const char *nv = attr(f, "number");
        if (nv && !unsigned_num(nv, &number)) {
          doc_error(document, "Invalid filter attribute %s='%s' near line %d", "number", nv, f->lineno);
          break;
        }
        if (filter && number != filter) continue;
        auto *it = zalloc<FILTERLISTITEM>();
        if (!it || _vxdbListAdd(l, it) != VXDBRET_OK) {
          free(it);
          doc_error(document, "Not enough memory to allocate filter list item");
          break;
        }
        it->number = number;
        bool bad = false;
        const char *v;
        if ((v = attr(f, "table")) && !(it->table = heap_dup(v))) {
          doc_error(document, "Not enough memory to allocate filter list item");
          break;
        }
        if ((v = attr(f, "keyNum")) && !unsigned_num(v, &it->keyno)) {
          doc_error(document, "Invalid filter attribute %s='%s' near line %d", "keyNum", v, f->lineno);
          break;
        }
        for (const char *kn : {"keyValMin", "keyValMax"}) {
          if (!(v = attr(f, kn))) continue;
          const bool min = kn[7] == 'i';
          if (!decode(v, kKeyValMax, min ? &it->keyvalmin : &it->keyvalmax, min ? &it->keylenmin : &it->keylenmax)) {
            doc_error(document, "Filter attribute %s='%s' near line %d is too long", kn, v, f->lineno);
            bad = true;
            break;
          }
        }
        if (bad) break;
        if ((v = attr(f, "keySearch")) && !keyword(kKeySearch, v, &it->keysearch)) {
          doc_error(document, "Invalid field attribute %s='%s' near line %d", "keySearch", v, f->lineno);
          break;
        }
        if (filter) {
          if (!fl && !(fl = rd.fields(flt))) {
            doc_error(document, "XML cannot get list of fields for filter");
            break;
          }
          if (document->errflag) break;
          bool ok = true;
          it->content = rd.body(f, fl, it, flt, false, &ok);
          if (!ok) {
            doc_error(document, "Filter near line %d parsing error", f->lineno);
            break;
          }
        }
      }
      vxxmlPutFIELDLIST(fl);
    } else if (type == IDXLIST) {
      for (VXXMLNODE *k : elements(t, "key")) {
        auto *it = zalloc<IDXLISTITEM>();
        if (!it || _vxdbListAdd(l, it) != VXDBRET_OK) {
          free(it);
          doc_error(document, "Not enough memory to allocate table list item");
          return l;
        }
        if (!(it->fields = _vxdbListAlloc())) {
          doc_error(document, "Not enough memory to allocate sublist");
          return l;
        }
        for (const char *an : {"duplicate", "primary"}) {
          const char *v = attr(k, an);
          int32_t b = 0;
          if (v && !keyword(kBool, v, &b)) {
            doc_error(document, "Invalid key attribute %s='%s' near line %d", an, v, k->lineno);
            return l;
          }
          (an[0] == 'd' ? it->duplicate : it->primary) = b;
        }
        if (it->duplicate && it->primary) {
          doc_error(document, "Invalid key duplicate/primary attributes near line %d", k->lineno);
          return l;
        }
        for (VXXMLNODE *p : elements(k, "part")) {
          auto *pf = zalloc<IDXFIELDLISTITEM>();
          if (!pf || _vxdbListAdd(it->fields, pf) != VXDBRET_OK) {
            free(pf);
            doc_error(document, "Not enough memory to allocate index list item");
            return l;
          }
          int32_t n = 0;
          const char *v = attr(p, "offset");
          if (v && !unsigned_num(v, &n)) {
            doc_error(document, "Invalid key attribute %s='%s' near line %d", "offset", v, p->lineno);
            return l;
          }
          pf->offset = n + rd.hdr.size;
          n = 0;
          v = attr(p, "size");
          if (v && !unsigned_num(v, &n)) {
            doc_error(document, "Invalid key attribute %s='%s' near line %d", "size", v, p->lineno);
            return l;
          }
          pf->size = n;
        }
      }
    }
    if (document->errflag) break;
  }
  return l;
}

extern "C" VX_API pVXDBLIST vxxmlGetTABLELIST(VXXML *document, int32_t filter, TABLEINFO *tableinfo) {
  return vxxmlGetLIST(TABLELIST, document, filter, 0, tableinfo);
}
extern "C" VX_API pVXDBLIST vxxmlGetFILTERLIST(VXXML *document, int32_t filter, unsigned char sign_conv,
                                               TABLEINFO *tableinfo) {
  return vxxmlGetLIST(FILTERLIST, document, filter, sign_conv, tableinfo);
}
extern "C" VX_API pVXDBLIST vxxmlGetIDXLIST(VXXML *document, TABLEINFO *tableinfo) {
  return vxxmlGetLIST(IDXLIST, document, 0, 0, tableinfo);
}

namespace {

// An element with attributes given in document order; its end node is its
// only child until children are added.
VXXMLNODE *new_element(VXXML *doc, const char *name, const std::vector<std::pair<std::string, std::string>> &attrs,
                       bool empty) {
  char *n = vxxmlSTRDUP(name);
  VXXMLNODE *e = n ? vxxmlNewNode(doc, VXXML_BEGIN, n, nullptr) : nullptr;
  if (!e) {
    free(n);
    return nullptr;
  }
  e->empty = empty;
  for (const auto &a : attrs) {
    char *an = vxxmlSTRDUP(a.first.c_str()), *av = vxxmlSTRDUP(a.second.c_str());
    VXXMLNODE *an_node = (an && av) ? vxxmlNewNode(doc, VXXML_ATTRIBUTE, an, av) : nullptr;
    if (!an_node) {
      free(an);
      free(av);
      vxxmlFreeNode(e);
      return nullptr;
    }
    an_node->parent = e;
    an_node->next = e->attr;
    e->attr = an_node;
  }
  char *en = vxxmlSTRDUP(name);
  VXXMLNODE *end = en ? vxxmlNewNode(doc, VXXML_END, en, nullptr) : nullptr;
  if (!end) {
    free(en);
    vxxmlFreeNode(e);
    return nullptr;
  }
  end->empty = empty;
  end->parent = e;
  e->child = end;
  return e;
}

// Puts child as the newest child before the end node (the chain's head).
void append_child(VXXMLNODE *parent, VXXMLNODE *child) {
  VXXMLNODE *end = parent->child;
  child->parent = parent;
  child->next = end->next;
  end->next = child;
}

}  // namespace

extern "C" VX_API VXXMLNODE *vxxmlAddKeyNode(VXXML *document, IDXLISTITEM *item, int32_t rechdr) {
  if (!document || !item) return nullptr;
  const int32_t n = _vxdbListCount(item->fields);
  VXXMLNODE *key = new_element(document, "key",
                               {{"segcount", std::to_string(n)}, {"duplicate", item->duplicate ? "true" : "false"}},
                               false);
  if (!key) return nullptr;
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t i = 0; i < n; ++i) {
      auto *f = static_cast<IDXFIELDLISTITEM *>(_vxdbListItem(item->fields, i));
      const std::string off = std::to_string(static_cast<int64_t>(f->offset) - rechdr);
      const std::string size = std::to_string(f->size);
      VXXMLNODE *c = pass == 0 ? new_element(document, "segment", {{"offset", off}, {"size", size}}, true)
                               : new_element(document, "part",
                                             {{"name", "FLD" + off}, {"offset", off}, {"size", size}}, true);
      if (!c) {
        vxxmlFreeNode(key);
        return nullptr;
      }
      append_child(key, c);
    }
  return key;
}

extern "C" VX_API int32_t vxxmlAddIDX(VXXML *document, IDXLISTITEM *item, int32_t rechdr) {
  if (!document || !item) return VXDBRET_ARGNUL;
  VXXMLNODE *root = document->tree;
  if (!root || !root->name || strcmp(root->name, "table") != 0) return 0;
  VXXMLNODE *key = vxxmlAddKeyNode(document, item, rechdr);
  if (!key) return VXDBRET_NOMEMORY;
  key->parent = root;
  // The chain is newest first: after the last key in the document is just
  // before it in the chain; with no key, first in the document is the
  // chain's tail.
  VXXMLNODE *before = nullptr, *lastkey = nullptr;
  for (VXXMLNODE *c = root->child, *p = nullptr; c; p = c, c = c->next)
    if (c->type == VXXML_BEGIN && c->name && !strcmp(c->name, "key") && !lastkey) {
      lastkey = c;
      before = p;
    }
  if (lastkey) {
    key->next = lastkey;
    if (before)
      before->next = key;
    else
      root->child = key;
  } else {
    VXXMLNODE **tail = &root->child;
    while (*tail) tail = &(*tail)->next;
    *tail = key;
  }
  return 0;
}
