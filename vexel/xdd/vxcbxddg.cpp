// XDD generation: a parsed XFD becomes the XDD document of its data file,
// kept as text pieces in the record's cout list. The text is a stored
// format; its lines, attribute order and number formats never change.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxcbxfd.h"

namespace {

// Longest piece the cout list holds, not counting its terminator. A longer piece is cut to this
// length, and fmt stops at the same length because its buffer is 1024 bytes.
constexpr size_t kPieceMax = 1023;

// The first failure keeps its message.
void gen_error(VXXFD *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void gen_error(VXXFD *x, const char *fmt, ...) {
  // Callers report again on the way out: for a missing key field XFDGenXML names the field and
  // returns 101, and XFDGetXMLText then reports the bare number. This return keeps the message
  // that names the field.
  if (x->errflag) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(x->errmsg, sizeof x->errmsg, fmt, ap);
  va_end(ap);
  x->errflag = 1;
}

// The four characters that XML reserves in values; COBOL names never hold
// them, so ordinary dictionaries come out unchanged.
std::string esc(const char *s, bool attr) {
  // A null string gives an empty result. Each input character is looked at once, so the ampersand
  // of an entity just written is not escaped again. The double quote is changed for attributes but
  // stays as it is in element text.
  std::string r;
  for (; s && *s; ++s) switch (*s) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += attr ? "&quot;" : "\""; break;
      default: r += *s;
    }
  return r;
}

// A table name carries its own double quotes: escape what is between them.
std::string esc_quoted(const char *s) {
  if (!s) return "\"\"";
  const size_t n = strlen(s);
  // Built by appends: GCC 12 warns falsely on a concatenation of temporaries.
  std::string out = "\"";
  // The length test keeps a name that is one lone quote out of this branch, where the same
  // character would count as both the opening and the closing quote. Such a name is escaped whole
  // instead.
  if (n >= 2 && s[0] == '"' && s[n - 1] == '"')
    out += esc(std::string(s + 1, n - 2).c_str(), true);
  else
    out += esc(s, true);
  out += '"';
  return out;
}

// Stores a copy of the piece at the end of cout. False means that the copy or the list entry could
// not be made; the callers turn it into 99, 199 or 299 by the part of the document they were
// writing.
bool put(VXXFD *x, const std::string &piece) {
  std::string p = piece.size() > kPieceMax ? piece.substr(0, kPieceMax) : piece;
  char *c = kobSTRDUP(p.c_str());
  if (!c) return false;
  // Once added, the copy belongs to the list, so it is freed here just when the add fails.
  if (_vxdbListAdd(x->cout, c) != VXDBRET_OK) {
    kobFREE(c);
    return false;
  }
  return true;
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

VXXFDFIELD *field_at(pVXDBLIST l, int32_t i) { return static_cast<VXXFDFIELD *>(_vxdbListItem(l, i)); }
VXXFDCONDDET *cond_at(pVXDBLIST l, int32_t i) { return static_cast<VXXFDCONDDET *>(_vxdbListItem(l, i)); }

int32_t emit_filter(VXXFD *x, char *work, VXXFDCONDDET *c, int32_t depth);

}  // namespace

// The version picks one of three maps: below 7, 7 to 9999, and 10000 upward, where DDF2XFD puts
// its records. A nonzero iszak selects the first map whatever the version. The names are string
// constants that the caller must not free, and an id without an entry gives an UNKNOWN text
// instead of null.
extern "C" VX_API const char *fldtype(int32_t id, int32_t version, int32_t iszak) {
  static const char *const kV6[32] = {
      "NumEdited",     "NumUnsigned",   "NumSignSep",     "NumSigned",      "NumSepLead",   "NumLeading",
      "CompSigned",    "CompUnsigned",  "PackedPositive", "PackedSigned",   "PackedUnsigned", "BinarySigned",
      "BinaryUnsigned", "NativeSigned", "NativeUnsigned", "fake_15",        "Alphanum",     "JustAN",
      "Alphabetic",    "JustAlpha",     "AlphaEdited",    "fake21",         "Group",        "Float",
      "National",      "JustNat",       "NatEdited",      "Wide",           "JustWide",     "WideEdited",
      "NativeVSigned", "NativeVUnsigned"};
  if (version < 7 || iszak) {
    if (id >= 0 && id < 32) return kV6[id];
    // Id 228 lies outside the table of 32 but must resolve in all three maps, because fillers are
    // written with it.
    if (id == 228) return "Alphanum";
    return "UNKNOWN -V6 Mapping-";
  }
  if (version <= 9999) {
    switch (id) {
      case 0: return "BinarySigned";
      case 1: return "NumUnsigned";
      case 2: return "BinaryUnsigned";
      case 4: return "NativeSigned";
      case 10: return "BinaryUnsigned";
      case 11: return "NativeUnsigned";
      case 12: return "PackedSigned";
      case 14: return "PackedPositive";
      case 15: return "PackedUnsigned";
      case 16: return "NumSigned";
      case 17: return "NumLeading";
      case 18: return "NumUnsigned";
      case 20: return "NumSigned";
      case 24: return "NumSignSep";
      case 25: return "NumSepLead";
      case 144: return "NumEdited";
      case 152: case 228: return "Alphanum";
      default: return "UNKNOWN -V7 Mapping-";
    }
  }
  switch (id) {
    case 0: case 228: return "BT_Char";
    case 1: return "BT_Integer";
    case 2: return "BT_Float";
    case 3: return "BT_Date";
    case 4: return "BT_Time";
    case 5: return "BT_Decimal";
    case 6: return "BT_Money";
    case 7: return "BT_Logical";
    case 8: return "BT_Numeric";
    case 9: return "BT_BFloat";
    case 10: return "BT_LString";
    case 11: return "BT_ZString";
    case 14: return "BT_UnsignedBinary";
    case 15: return "BT_AutoIncrement";
    case 16: return "BT_Bit";
    case 17: return "BT_NumSTS";
    case 18: return "BT_NumSA";
    case 19: return "BT_Currency";
    case 20: return "BT_Timestamp";
    case 25: return "BT_WString";
    case 26: return "BT_WZString";
    case 27: return "BT_GUID";
    case 28: return "BT_NumSLB";
    case 29: return "BT_NumSLS";
    case 30: return "BT_DateTime";
    case 31: return "BT_NumSTB";
    case 200: return "BT_BinaryBuffer";
    case 227: return "NOT NULL INDICATOR-UNEXPECTED";
    case 255: return "INDEX NAME INDICATOR-UNEXPECTED";
    default: return "UNKNOWN -BRVK Mapping-";
  }
}

// Finds a field by exact name among those with condition 0, so a key part or a filter cannot refer
// to a field that exists under one condition alone. The first match wins. The result still belongs
// to the list.
extern "C" VX_API VXXFDFIELD *matchfield(pVXDBLIST fields, const char *name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(fields); ++i) {
    VXXFDFIELD *f = field_at(fields, i);
    if (f && f->condition == 0 && f->fld_name && strcmp(f->fld_name, name) == 0) return f;
  }
  return nullptr;
}

// Comparison in the form qsort takes: the arguments point to list slots, not to fields. The order
// is offset first, then condition number, so at one offset the unconditional field precedes those
// with a positive condition. XFDEmitXMLSchema relies on this order.
extern "C" VX_API int XFDFieldSort(const void *a, const void *b) {
  const VXXFDFIELD *fa = *static_cast<VXXFDFIELD *const *>(a);
  const VXXFDFIELD *fb = *static_cast<VXXFDFIELD *const *>(b);
  // Empty slots sort behind the fields, and two empty slots are equal.
  if (!fa || !fb) return fa ? -1 : (fb ? 1 : 0);
  if (fa->offset != fb->offset) return fa->offset < fb->offset ? -1 : 1;
  if (fa->condition != fb->condition) return fa->condition < fb->condition ? -1 : 1;
  return 0;
}

// Writes one field line. Returns 0, 2 for a null argument or an unhandled usertype, and 99 when
// the piece cannot be stored. The line is put together first and stored last, so a refused field
// leaves nothing in cout.
extern "C" VX_API int32_t XFDEmitXMLField(VXXFD *x, char *work, VXXFDFIELD *f, int32_t withoffset) {
  (void)work;
  if (!x || !f) return 2;
  std::string s = "    <field name=\"" + esc(f->fld_name, true) + esc(f->fld_name_ext, true) + "\" ";
  if (f->hidden) s += "hidden=\"true\" ";
  if (f->indexed) s += "indexed=\"true\" ";
  if (withoffset) s += fmt("offset=\"%d\" ", f->offset);
  const char *type = fldtype(f->type, x->xfdversion, x->xfd_fromzak);
  // Negative digits mean that the type has no digit count, as DDF2XFD sets for dates or strings;
  // digits and scale are then both left out.
  if (f->digits >= 0)
    s += fmt("size=\"%d\" type=\"%s\" digits=\"%d\" scale=\"%d\" ", f->size, type, f->digits, f->scale);
  else
    s += fmt("size=\"%d\" type=\"%s\" ", f->size, type);
  switch (f->usertype) {
    case 0: case 3: break;
    case 1:
      if (f->datefmt)
        s += "dbtype=\"date\" format=\"" + esc(f->datefmt, true) + "\" ";
      else
        s += "dbtype=\"date\" ";
      break;
    case 2: s += "dbtype=\"binary\" "; break;
    case 32:
      // A field already marked hidden has the attribute from above; writing it twice would make
      // the XML malformed.
      if (!f->hidden) s += "hidden=\"true\" ";
      break;
    default:
      gen_error(x, "XDD Genning error: unhandled field usertype %d", f->usertype);
      return 2;
  }
  // A default value takes precedence over the null indicator. The indicator is the byte in front
  // of the field, named the way fillers are: a nullable field at offset 5 refers to FILLER4.
  if (f->def)
    s += std::string(f->deftype == 1 ? "bindefault" : "cbdefault") + "=\"" + esc(f->def, true) + "\" ";
  else if (f->deftype == 3)
    s += fmt("nullindicator=\"FILLER%d\" ", f->offset - 1);
  s += "/>\n";
  return put(x, s) ? 0 : 99;
}

extern "C" VX_API int32_t XFDEmitXMLFiller(VXXFD *x, char *work, int32_t offset, int32_t size) {
  (void)work;
  if (!x) return 1;
  // A filler must cover at least one byte. This also stops a layout whose first field has a
  // negative offset, since that offset arrives here as the size.
  if (size <= 0) {
    gen_error(x, "XDD Genning error: filler with bad size at offset %d", offset);
    return 1;
  }
  // Digits repeat the size, as one character takes one byte: offset 4 and size 6 give FILLER4 with
  // size 6 and digits 6.
  return put(x, fmt("    <field name=\"FILLER%d\" hidden=\"true\" size=\"%d\" type=\"%s\" digits=\"%d\" scale=\"0\" />\n",
                    offset, size, fldtype(228, x->xfdversion, x->xfd_fromzak), size))
             ? 0
             : 99;
}

namespace {

int32_t emit_filter(VXXFD *x, char *work, VXXFDCONDDET *c, int32_t depth) {
  // A condition can name itself through and/or: the nesting is bounded by
  // the number of conditions.
  if (depth > _vxdbListCount(x->conditions)) return 1;
  // Indexed by condition type. The null entries belong to types that the switch handles without
  // this table, so a new comparison type needs both a case and an entry here.
  static const char *const kOps[10] = {nullptr, "eq", nullptr, nullptr, "gt", "gte", "lt", "lte", "neq", nullptr};
  switch (c->type) {
    case 1: case 4: case 5: case 6: case 7: case 8: {
      const char *op = kOps[c->type];
      // The chain stops at the first piece that cannot be stored. Field and value are element
      // text, so a value keeps its own double quotes.
      bool ok = put(x, fmt("      <%s>\n", op)) &&
                put(x, "        <field>" + esc(c->field, false) + "</field>\n") &&
                put(x, "        <value>" + esc(c->value, false) + "</value>\n") && put(x, fmt("      </%s>\n", op));
      return ok ? 0 : 99;
    }
    case 2: case 9: {
      VXXFDCONDDET *l = nullptr, *r = nullptr;
      // The operands are found by condition number, not by list position, and the scan runs to the
      // end, so of two conditions with the same number the later is taken.
      for (int32_t i = 0; i < _vxdbListCount(x->conditions); ++i) {
        VXXFDCONDDET *o = cond_at(x->conditions, i);
        if (o->number == c->lcond) l = o;
        if (o->number == c->rcond) r = o;
      }
      // Both operands must exist and differ; an and or an or over one condition twice is refused.
      if (!l || !r || l == r) return 1;
      const char *op = c->type == 2 ? "and" : "or";
      if (!put(x, fmt("      <%s>\n", op))) return 99;
      // The operands are written nested and in order, left before right. The closing tag follows
      // when both succeeded.
      int32_t rc = emit_filter(x, work, l, depth + 1);
      if (rc == 0) rc = emit_filter(x, work, r, depth + 1);
      if (rc) return rc;
      return put(x, fmt("      </%s>\n", op)) ? 0 : 99;
    }
    case 3: return put(x, "      <other/>\n") ? 0 : 99;
    default:
      gen_error(x, "XDD Genning error: unhandled condition type %d", c->type);
      return 3;
  }
}

}  // namespace

extern "C" VX_API int32_t XFDEmitXMLFilter(VXXFD *x, char *work, VXXFDCONDDET *c) {
  if (!x || !c) return 1;
  return emit_filter(x, work, c, 0);
}

// Writes one record layout without gaps. A field is held back in prev until its successor is
// known, because a successor that starts inside it replaces it. The fields must already be sorted
// by offset; XFDGenXML sees to that. Returns 0 or a small code to which XFDGenXML adds 300.
extern "C" VX_API int32_t XFDEmitXMLSchema(VXXFD *x, char *work, int32_t condition, const char *name) {
  if (!x) return 99;
  const int32_t head = _vxdbListCount(x->cout);  // the opening line goes here
  // End of the layout so far, in 64 bits so that offset plus size cannot overflow.
  int64_t end = 0;
  VXXFDFIELD *prev = nullptr;
  int32_t rc;
  for (int32_t i = 0; i < _vxdbListCount(x->fields); ++i) {
    VXXFDFIELD *f = field_at(x->fields, i);
    // A schema takes the unconditional fields and those of its own condition. With condition 0
    // just the unconditional ones remain.
    if (!f || (f->condition != 0 && f->condition != condition)) continue;
    if (!prev) {
      if (f->offset != 0 && (rc = XFDEmitXMLFiller(x, work, 0, f->offset)) != 0) return rc;
    } else if (f->offset > end) {
      // There is a gap between prev and this field. No later field can reach into prev, so it is
      // written, and the filler takes the bytes from its end up to the new offset.
      if ((rc = XFDEmitXMLField(x, work, prev, 0)) != 0) return rc;
      if ((rc = XFDEmitXMLFiller(x, work, static_cast<int32_t>(end), static_cast<int32_t>(f->offset - end))) != 0)
        return rc;
    } else if (f->offset == end) {
      if ((rc = XFDEmitXMLField(x, work, prev, 0)) != 0) return rc;
    } else {
      // A step backwards means that the fields were not sorted, and the layout cannot be
      // continued.
      if (f->offset < prev->offset) {
        gen_error(x, "XDD Genning error: offset calculation problem for field %s%s", f->fld_name ? f->fld_name : "",
                  f->fld_name_ext ? f->fld_name_ext : "");
        return 3;
      }
      // This field starts inside prev, so prev is dropped and the bytes in front of the new field
      // become a filler: with prev at 4 and the field at 8, that is FILLER4 of 4 bytes. At equal
      // offsets prev vanishes without a filler.
      if (f->offset > prev->offset &&
          (rc = XFDEmitXMLFiller(x, work, prev->offset, f->offset - prev->offset)) != 0)
        return rc;
    }
    prev = f;
    // This can move backwards when a short field replaces a longer one; the bytes given up are
    // covered by a later filler if the record needs them.
    end = static_cast<int64_t>(f->offset) + f->size;
  }
  // The last field has no successor to release it.
  if (prev && (rc = XFDEmitXMLField(x, work, prev, 0)) != 0) return rc;
  // The layout is padded to the minimum record length, and the schema size then states that
  // length. A longer layout keeps its own end.
  if (end < x->minlen) {
    if ((rc = XFDEmitXMLFiller(x, work, static_cast<int32_t>(end), static_cast<int32_t>(x->minlen - end))) != 0)
      return rc;
    end = x->minlen;
  }
  std::string open;
  if (condition == 0)
    open = "  <schema name=\"" + esc(name, true) + "\" size=\"" + std::to_string(end) + "\">\n";
  else
    open = "  <schema name=" + esc_quoted(name) + " size=\"" + std::to_string(end) + "\" filter=\"" +
           std::to_string(condition) + "\">\n";
  char *c = kobSTRDUP(open.substr(0, kPieceMax).c_str());
  // The size was not known until the walk was done, so the opening line goes in afterwards at the
  // remembered place, in front of the field lines.
  if (!c || _vxdbListInsert(x->cout, head, c) != VXDBRET_OK) {
    kobFREE(c);
    return 99;
  }
  return put(x, "  </schema>\n") ? 0 : 99;
}

// Builds the whole document in an order that matters: the keys mark their fields as indexed, the
// filters mark the conditions in use, and the schemas read both marks. The result names the
// failing part: 1xx for keys, 2xx for filters, 300 and up for schemas, and 1 or 99 for the frame.
extern "C" VX_API int32_t XFDGenXML(VXXFD *x) {
  if (!x) return 1;
  // The old pieces go first, so a second run replaces the document instead of adding to it.
  XFDFreeCOUT(x->cout);
  x->cout = _vxdbListAlloc();
  if (!x->cout) return 1;
  char work[1024];
  if (!put(x, "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n") ||
      !put(x, "<table name=\"" + esc(x->selectname, true) + fmt("\" minRecLen=\"%d\" maxRecLen=\"%d\">\n", x->minlen, x->maxlen)))
    return 99;
  for (int32_t k = 0; k < _vxdbListCount(x->keys); ++k) {
    auto *key = static_cast<VXXFDKEY *>(_vxdbListItem(x->keys, k));
    const char *dup = key->dupl ? "true" : "false";
    if (!put(x, k == 0 ? fmt("  <key duplicate=\"%s\" primary=\"true\">\n", dup) : fmt("  <key duplicate=\"%s\">\n", dup)))
      return 199;
    for (int32_t s = 0; s < _vxdbListCount(key->segments); ++s) {
      auto *seg = static_cast<VXXFDKEYSEG *>(_vxdbListItem(key->segments, s));
      if (!put(x, fmt("    <segment offset=\"%d\" size=\"%d\" />\n", seg->offset, seg->size))) return 199;
    }
    for (int32_t n = 0; n < _vxdbListCount(key->fieldnames); ++n) {
      const char *name = static_cast<const char *>(_vxdbListItem(key->fieldnames, n));
      VXXFDFIELD *f = matchfield(x->fields, name);
      if (!f) {
        gen_error(x, "XDD Genning error: cannot find key field %s", name);
        return 101;
      }
      // The mark must be set before any field line is written, since filters and schemas both
      // print it.
      f->indexed = 1;
      if (!put(x, "    <part name=\"" + esc(name, true) + fmt("\" offset=\"%d\" size=\"%d\" />\n", f->offset, f->size)))
        return 199;
    }
    if (!put(x, "  </key>\n")) return 199;
  }
  const int32_t nconds = _vxdbListCount(x->conditions);
  if (nconds > 0) {
    if (!put(x, "  <filters>\n")) return 299;
    // Collects the fields that the comparisons test, each once however many conditions name it.
    // The fields still belong to x->fields and are used again for the schemas.
    pVXDBLIST tested = _vxdbListAlloc();
    if (!tested) {
      gen_error(x, "XDD Genning error: No memory");
      return 201;
    }
    int32_t rc = 0;
    for (int32_t i = 0; i < nconds && !rc; ++i) {
      VXXFDCONDDET *c = cond_at(x->conditions, i);
      if (c->type != 1 && (c->type < 4 || c->type > 8)) continue;
      VXXFDFIELD *f = matchfield(x->fields, c->field);
      if (!f) {
        gen_error(x, "XDD Genning error: cannot find filter field %s", c->field ? c->field : "");
        rc = 202;
      } else if (_vxdbListIndexOf(tested, f) < 0 && _vxdbListAdd(tested, f) != VXDBRET_OK) {
        gen_error(x, "XDD Genning error: No memory");
        rc = 201;
      }
    }
    // These lines carry an offset because they stand outside a schema; inside one, the place of a
    // field follows from the sizes before it.
    for (int32_t i = 0; i < _vxdbListCount(tested) && !rc; ++i)
      if (XFDEmitXMLField(x, work, field_at(tested, i), 1) != 0) rc = 203;
    _vxdbListFree(tested);
    if (rc) return rc;
    bool any = false;
    for (int32_t i = 0; i < nconds; ++i) {
      VXXFDCONDDET *c = cond_at(x->conditions, i);
      // A condition is in use when a field carries its number. One that serves just as operand of
      // an and or an or gets no filter of its own; its test is written inside the filter that
      // refers to it.
      for (int32_t j = 0; j < _vxdbListCount(x->fields) && !c->inuse; ++j)
        if (field_at(x->fields, j)->condition == c->number) c->inuse = 1;
      if (!c->inuse) continue;
      any = true;
      if (!put(x, fmt("    <filter number=\"%d\" table=", c->number) + esc_quoted(c->tblname) + ">\n")) return 299;
      if (XFDEmitXMLFilter(x, work, c) != 0) return 204;
      if (!put(x, "    </filter>\n")) return 299;
    }
    // The run goes on after this error and can still return 0. The error flag is what keeps
    // XFDGetXMLText from handing out the text, so a direct caller must look at the flag too.
    if (!any) gen_error(x, "XDD Genning error: no filter condition actually used");
    if (!put(x, "  </filters>\n")) return 299;
  }
  // A stable sort keeps fields at the same place in text order, so the
  // later of two REDEFINES is always the one that survives.
  if (x->fields && x->fields->list)
    std::stable_sort(x->fields->list, x->fields->list + _vxdbListCount(x->fields),
                     [](void *a, void *b) { return XFDFieldSort(&a, &b) < 0; });
  // Without conditions there is one schema, named after the table itself. Otherwise each condition
  // in use gets its own schema under its own table name.
  if (nconds == 0) {
    int32_t rc = XFDEmitXMLSchema(x, work, 0, x->selectname);
    if (rc) return 300 + rc;
  } else {
    for (int32_t i = 0; i < nconds; ++i) {
      VXXFDCONDDET *c = cond_at(x->conditions, i);
      if (!c->inuse) continue;
      int32_t rc = XFDEmitXMLSchema(x, work, c->number, c->tblname);
      if (rc) return 300 + rc;
    }
  }
  return put(x, "</table>\n") ? 0 : 99;
}

// Meant to be called twice: with a null buffer it returns the bytes needed including the
// terminator, and with enough room it copies and returns 0. A buffer that is too small gets the
// needed size and stays untouched. A failure also returns 0, so the caller must check errflag to
// tell it from a finished copy.
extern "C" VX_API size_t XFDGetXMLText(VXXFD *x, char *buffer, size_t size) {
  if (!x) return 0;
  if (x->errflag) return 0;
  if (x->size == 0) {
    gen_error(x, "No XFD parsed");
    return 0;
  }
  // The document is generated at the first request and kept in cout. Changes made to the record
  // afterwards do not show unless XFDGenXML runs again.
  if (_vxdbListCount(x->cout) == 0) {
    const int32_t rc = XFDGenXML(x);
    if (rc) gen_error(x, "XDD Genning error: %d", rc);
  }
  if (x->errflag) return 0;
  size_t len = 0;
  for (int32_t i = 0; i < _vxdbListCount(x->cout); ++i) len += strlen(static_cast<char *>(_vxdbListItem(x->cout, i)));
  if (!buffer || size < len + 1) return len + 1;
  size_t at = 0;
  for (int32_t i = 0; i < _vxdbListCount(x->cout); ++i) {
    const char *p = static_cast<char *>(_vxdbListItem(x->cout, i));
    const size_t n = strlen(p);
    memcpy(buffer + at, p, n);
    at += n;
  }
  buffer[at] = 0;
  return 0;
}
