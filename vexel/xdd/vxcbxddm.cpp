// Two converters beside the road from XFD to XDD: the record sizes and keys
// of a file-creation request made from an XDD, and a parsed XFD built from
// the field and index dictionaries of a Brevik DDF set.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxcbxdd.h"

namespace {

// Collects the direct children with this name, in the reverse of the order in which the next chain
// gives them: the last match comes first. Callers number keys and segments by the result, so the
// reversal must stay in step with how the tree links its nodes. A null parent gives an empty list,
// and the nodes still belong to the document.
std::vector<VXXMLNODE *> elements(VXXMLNODE *parent, const char *name) {
  std::vector<VXXMLNODE *> v;
  for (VXXMLNODE *c = parent ? parent->child : nullptr; c; c = c->next)
    if (c->type == VXXML_BEGIN && c->name && strcmp(c->name, name) == 0) v.push_back(c);
  return std::vector<VXXMLNODE *>(v.rbegin(), v.rend());
}

// Null means that the attribute is absent; one that is present without a value gives an empty
// string. GenVXMAKEfromXDD refuses a key just for the first.
const char *attr(VXXMLNODE *n, const char *name) {
  VXXMLNODE *a = GetAttributeNode(n, name);
  return a ? (a->value ? a->value : "") : nullptr;
}

bool decimal(const char *s, long long *out) {
  if (!s) return false;
  char *end = nullptr;
  const long long v = strtoll(s, &end, 10);
  // No digits were read. Text behind a number is accepted, so 12 followed by letters gives 12; on
  // failure the output keeps its old value.
  if (end == s) return false;
  *out = v;
  return true;
}

// Wider than the 16-bit fields of the request, so that merged lengths can be added up and checked
// before they are narrowed.
struct Seg {
  long long off, len;
  bool emptied;
};

}  // namespace

// Returns 0, or a code for what is wrong: 2 the arguments or the root element, 3 the record
// lengths or no key at all, 4 a key without its duplicate attribute, 5 a key without segments or
// parts, 6 an offset or size that is no number, 7 a limit exceeded. The request may be partly
// filled after a failure.
extern "C" VX_API int32_t GenVXMAKEfromXDD(VXXML *document, VX_OPEN2 *request, VX_KEY2 *keys) {
  if (!document || !request) return 2;
  // Without a separate array the keys go into the one inside the request.
  if (!keys) keys = request->key;
  VXXMLNODE *root = document->tree;
  if (!root || !root->name || strcmp(root->name, "table") != 0) return 2;
  long long minlen = 0, maxlen = 0;
  if (!decimal(attr(root, "minRecLen"), &minlen) || !decimal(attr(root, "maxRecLen"), &maxlen)) return 3;
  request->minlen = static_cast<uint32_t>(minlen);
  request->maxlen = static_cast<uint32_t>(maxlen);
  std::vector<VXXMLNODE *> ks = elements(root, "key");
  if (ks.empty()) return 3;
  // The request holds 128 keys of 16 segments with 16-bit offsets and
  // lengths; anything larger is refused before it is written.
  if (ks.size() > VX_MAXKEYS) return 7;
  request->nkeys = static_cast<uint16_t>(ks.size());
  for (size_t k = 0; k < ks.size(); ++k) {
    const char *dup = attr(ks[k], "duplicate");
    if (!dup) return 4;
    VX_KEY2 *key = &keys[k];
    // Any value other than exactly false lets the key have duplicates.
    key->type = strcmp(dup, "false") == 0 ? 0 : 1;
    std::vector<VXXMLNODE *> src = elements(ks[k], "segment");
    // Segments describe the key directly and are preferred; the parts are read just when a key has
    // no segment.
    const bool parts = src.empty();
    if (parts) src = elements(ks[k], "part");
    if (src.empty()) return 5;
    std::vector<Seg> segs;
    for (VXXMLNODE *s : src) {
      Seg g{0, 0, false};
      if (!decimal(attr(s, "offset"), &g.off) || !decimal(attr(s, "size"), &g.len)) return 6;
      segs.push_back(g);
    }
    if (parts) {
      // Adjacent parts become one segment: from the last to the first, a
      // segment that ends where the next begins takes over its length.
      for (size_t i = segs.size() - 1; i-- > 0;)
        if (!segs[i + 1].emptied && segs[i].off + segs[i].len == segs[i + 1].off) {
          // Parts 0+4, 4+2 and 10+3 become 0+6 and 10+3. Going backwards lets a chain collapse in
          // one pass: for 0+2, 2+2 and 4+2 the middle one first grows to 2+4, then the first to
          // 0+6.
          segs[i].len += segs[i + 1].len;
          segs[i + 1].emptied = true;
        }
      std::vector<Seg> kept;
      for (const Seg &g : segs)
        if (!g.emptied) kept.push_back(g);
      segs = kept;
    }
    // Counted after the merge, so a key with many adjacent parts can still fit.
    if (segs.size() > VX_MAXSEGS) return 7;
    // The range is checked on the merged values: two adjacent parts of 40000 bytes pass one by
    // one, but their sum of 80000 does not fit into 16 bits.
    for (const Seg &g : segs)
      if (g.off < 0 || g.off > 65535 || g.len < 0 || g.len > 65535) return 7;
    key->nsegs = static_cast<uint16_t>(segs.size());
    for (size_t i = 0; i < segs.size(); ++i) {
      key->seg[i].off = static_cast<uint16_t>(segs[i].off);
      key->seg[i].len = static_cast<uint16_t>(segs[i].len);
    }
  }
  return 0;
}

// ---- Brevik DDF ----

namespace {

constexpr size_t kFieldUnit = 37;  // DDF_field (35) and two separator bytes
constexpr size_t kIndexUnit = 15;  // DDF_index (13) and two separator bytes

int le16(const unsigned char *p) { return vx_le16(p); }
// Same two bytes read as signed: FF FF gives -1 here and 65535 from le16.
int le16s(const unsigned char *p) { return static_cast<int16_t>(vx_le16(p)); }

void say(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
}

// Common way out after an error: closes the file if one is open and frees the record with the
// fields and keys added so far. Something not yet in a list must be freed by the caller first.
VXXFD *fail(VXXFD *x, FILE *fp) {
  if (fp) fclose(fp);
  XFDFree(x);
  return nullptr;
}

// Reads one unit: 1 a full unit, 0 the end (fewer than 2 bytes), -1 a unit
// of the wrong length (reported).
int read_unit(FILE *fp, unsigned char *buf, size_t unit, const char *what, const char *lenspec) {
  const size_t got = fread(buf, 1, unit, fp);
  // A single leftover byte still counts as the end of the file, not as a damaged unit.
  if (got < 2) return 0;
  if (got != unit) {
    say("\tunexpected read length in %s\n", what);
    return -1;
  }
  // Each unit begins with its data length as text and a comma. The sizes agree: 3 + 32 + 2 is 37
  // for fields, 3 + 10 + 2 is 15 for indexes.
  if (memcmp(buf, lenspec, 3) != 0) {
    say("\tunexpected len specification in %s\n", what);
    return -1;
  }
  return 1;
}

VXXFDFIELD *field_at(pVXDBLIST l, int32_t i) { return static_cast<VXXFDFIELD *>(_vxdbListItem(l, i)); }

}  // namespace

extern "C" VX_API VXXFD *DDF2XFD(const DDF_file *fileDDF, const char *ddfdir) {
  // Reads field.sav first and index.sav second, because the keys refer to fields by id. The caller
  // owns the returned record and releases it with XFDFree. On failure the result is null and the
  // reason goes to stderr.
  if (!fileDDF || !ddfdir) return nullptr;
  VXXFD *x = XFDInit();
  if (!x) {
    say("\tNot enough memory\n");
    return nullptr;
  }
  char name[21];
  // The name takes 20 bytes and may fill them without a terminator, so one is added in a larger
  // buffer. The field names below are read the same way.
  memcpy(name, fileDDF->filename, 20);
  name[20] = 0;
  fldstrcpy(x->selectname, name);
  snprintf(x->basename, sizeof x->basename, "%.251s.xdd", x->selectname);
  // Any version above 9999 makes fldtype use the BT_ names, which fit the type numbers stored in
  // these units.
  x->xfdversion = 10000;
  x->filetype = 12;
  x->nbrofconds = 0;
  const int fileid = le16(fileDDF->id);

  std::string path = std::string(ddfdir) + "/field.sav";
  FILE *fp = fopen(path.c_str(), "rb");
  if (!fp) {
    say("\tError opening file %s\n", path.c_str());
    return fail(x, nullptr);
  }
  unsigned char u[kFieldUnit];
  int64_t recsize = 0;
  int prevtype = -1;
  for (;;) {
    const int r = read_unit(fp, u, kFieldUnit, "FIELD", "32,");
    if (r < 0) return fail(x, fp);
    if (r == 0) break;
    // The file holds the fields of other files too; units with another file id are skipped.
    if (le16(u + 5) != fileid) continue;
    char fname[21];
    memcpy(fname, u + 7, 20);
    fname[20] = 0;
    const int type = u[27];
    const int offset = le16s(u + 28);
    const int size = le16s(u + 30);
    const int dec = static_cast<signed char>(u[32]);
    const int flags = le16(u + 33);
    const int thistype = type;
    // Such a unit names an index and gives no field, but it still counts as the previous type and
    // so separates two Bit fields.
    if (type == 255) {
      prevtype = thistype;
      continue;
    }
    // This unit has no data of its own. It says that an earlier field, named after the NN_ prefix,
    // cannot be null, so that field must already be in the list. Clearing deftype removes its null
    // indicator from the XDD.
    if (type == 227) {
      char *nm = fldstrdup(fname);
      if (!nm) {
        say("\tNot enough memory\n");
        return fail(x, fp);
      }
      const char *base = strncmp(nm, "NN_", 3) == 0 ? nm + 3 : nm;
      if (size != 0) {
        say("\tUnexpected field size %d for NOT NUll indicator NN_%s\n", size, base);
        kobFREE(nm);
        return fail(x, fp);
      }
      VXXFDFIELD *target = nullptr;
      if (base != nm)
        for (int32_t i = 0; i < _vxdbListCount(x->fields); ++i)
          if (field_at(x->fields, i)->fld_name && !strcmp(field_at(x->fields, i)->fld_name, base))
            target = field_at(x->fields, i);
      if (!target) {
        say("\tUnexpected %s without matching field\n", nm);
        kobFREE(nm);
        return fail(x, fp);
      }
      target->deftype = 0;
      kobFREE(nm);
      prevtype = thistype;
      continue;
    }
    VXXFDFIELD *f = XFDAllocField();
    if (!f || !(f->fld_name = fldstrdup(fname)) || _vxdbListAdd(x->fields, f) != VXDBRET_OK) {
      // The field is not in the list yet, so fail would not reach it. After a successful add the
      // record owns it, and the later error returns need no free of their own.
      XFDFreeField(f);
      say("\tNot enough memory\n");
      return fail(x, fp);
    }
    f->offset = offset;
    f->size = size;
    f->type = static_cast<int16_t>(type);
    f->scale = static_cast<int16_t>(dec);
    f->digits = -1;
    // The level holds the field id for the time being, so that the index units can find their
    // fields; it is set back to 0 at the end.
    f->level = le16(u + 3);
    // A field counts as nullable until its type or a later NN_ unit says otherwise.
    f->deftype = 3;
    switch (type) {
      case 0:
        // The high byte of the flags turns a plain character field into type 200, which fldtype
        // names BT_BinaryBuffer.
        if ((flags >> 8) == 16) f->type = 200;
        break;
      // Two digits to a byte, less one half byte: a size of 4 gives 7 digits.
      case 5: case 6: f->digits = static_cast<int16_t>(2 * size - 1); break;
      case 17: case 29: f->digits = static_cast<int16_t>(size - 1); break;
      case 8: case 18: case 28: case 31: f->digits = static_cast<int16_t>(size); break;
      case 15: f->deftype = 0; break;
      case 16:
        if (prevtype == 16) {
          say("\tTwo (or more) Bit fields in sequence not yet supported: %s\n", f->fld_name);
          return fail(x, fp);
        }
        f->deftype = 0;
        break;
      case 228:
        // Becomes a character field with usertype 2, which the generator writes as BT_Char with
        // dbtype binary.
        f->type = 0;
        f->usertype = 2;
        f->scale = 0;
        f->digits = static_cast<int16_t>(size);
        break;
      case 1: case 2: case 3: case 4: case 7: case 9: case 10: case 11: case 14: case 19: case 20: case 25:
      case 26: case 27: case 30:
        break;
      default:
        say("\tError unknon field type %d on field %s in file %s\n", type, f->fld_name, x->selectname);
        return fail(x, fp);
    }
    // The record ends at the farthest field end, not at that of the last field read, since fields
    // may overlap or come in another order.
    if (static_cast<int64_t>(offset) + size > recsize) recsize = static_cast<int64_t>(offset) + size;
    prevtype = thistype;
  }
  fclose(fp);
  x->minlen = x->maxlen = static_cast<int32_t>(recsize);

  path = std::string(ddfdir) + "/index.sav";
  fp = fopen(path.c_str(), "rb");
  if (!fp) {
    say("\tError opening file %s\n", path.c_str());
    return fail(x, nullptr);
  }
  unsigned char iu[kIndexUnit];
  for (;;) {
    // The index file reports with the same texts as the field file.
    const int r = read_unit(fp, iu, kIndexUnit, "FIELD", "10,");
    if (r < 0) return fail(x, fp);
    if (r == 0) break;
    if (le16(iu + 3) != fileid) continue;
    const int fieldid = le16(iu + 5);
    const int idxnumber = le16(iu + 7);
    const int flags = le16(iu + 11);
    VXXFDKEY *key;
    // Units with the same index number add their fields to one key, in the order of the file. A
    // number that the list does not reach yet opens a new key at its end.
    if (idxnumber < _vxdbListCount(x->keys)) {
      key = static_cast<VXXFDKEY *>(_vxdbListItem(x->keys, idxnumber));
    } else {
      key = XFDAllocKeyInfo();
      if (!key || _vxdbListAdd(x->keys, key) != VXDBRET_OK) {
        XFDFreeKeyInfo(key);
        say("\tNot enough memory\n");
        return fail(x, fp);
      }
    }
    key->dupl = flags & 1;
    int32_t at = -1;
    for (int32_t i = 0; i < _vxdbListCount(x->fields) && at < 0; ++i)
      if (field_at(x->fields, i)->level == fieldid) at = i;
    // A nullable field at offset 0 has no byte before it for its null
    // indicator.
    if (at < 0 || (field_at(x->fields, at)->deftype == 3 && field_at(x->fields, at)->offset <= 0)) {
      say("\tfield information not found while building key\n");
      return fail(x, fp);
    }
    VXXFDFIELD *f = field_at(x->fields, at);
    std::vector<std::string> names;
    // A nullable field enters the key as two parts, its indicator byte and then itself. For a
    // field at offset 5 with size 4 these are 4+1 and 5+4, which GenVXMAKEfromXDD later merges
    // into one segment 4+9.
    if (f->deftype == 3) {
      const std::string ni = std::string("NI_") + f->fld_name;
      VXXFDFIELD *before = at > 0 ? field_at(x->fields, at - 1) : nullptr;
      // When a second key uses the same field, the indicator is already in front of it and must
      // not be inserted twice.
      if (!before || !before->fld_name || ni != before->fld_name) {
        VXXFDFIELD *n = XFDAllocField();
        if (!n || !(n->fld_name = kobSTRDUP(ni.c_str())) || _vxdbListInsert(x->fields, at, n) != VXDBRET_OK) {
          XFDFreeField(n);
          say("\tNot enough memory\n");
          return fail(x, fp);
        }
        n->offset = f->offset - 1;
        n->size = 1;
        n->type = 0;
        n->digits = 1;
        n->scale = 0;
        n->usertype = 2;
        // Field ids are read as 0 to 65535, so -1 keeps this added field from being taken for a
        // field of an index unit.
        n->level = -1;
        n->hidden = 1;
      }
      names.push_back(ni);
    }
    names.push_back(f->fld_name);
    // The key gets copies of the names, which do not depend on the strings held by the fields.
    for (const std::string &s : names) {
      char *c = kobSTRDUP(s.c_str());
      if (!c || _vxdbListAdd(key->fieldnames, c) != VXDBRET_OK) {
        kobFREE(c);
        say("\tNot enough memory\n");
        return fail(x, fp);
      }
    }
  }
  fclose(fp);
  x->nbrofkeys = _vxdbListCount(x->keys);
  for (int32_t i = 0; i < _vxdbListCount(x->fields); ++i) field_at(x->fields, i)->level = 0;
  // Marks the record as filled; with size 0 XFDGetXMLText would refuse it as not parsed.
  x->size = 1;
  return x;
}
