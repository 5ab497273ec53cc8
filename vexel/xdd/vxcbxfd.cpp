// The parsed XFD: its records and their allocation family, the OCCURS
// stack, name conversion, XFDParse over the text and XML readers, and the
// XML reader itself.
#include "vexel/vxcbxfd.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/vxcbstdr.h"
#include "vxcbxfdi.h"

// ---- allocation family ----

extern "C" VX_API VXXFDKEYSEG *XFDAllocKeySeg(int32_t size, int32_t offset) {
  // The block comes zeroed, so members other than size and offset start as 0.
  auto *s = static_cast<VXXFDKEYSEG *>(kobCALLOC(1, sizeof(VXXFDKEYSEG)));
  if (s) {
    s->size = size;
    s->offset = offset;
  }
  return s;
}

// Like the other free functions here that return a pointer, it returns null, so a caller can
// release and reset in one statement or end a failed allocation with it.
extern "C" VX_API VXXFDKEYSEG *XFDFreeKeySeg(VXXFDKEYSEG *seg) {
  kobFREE(seg);
  return nullptr;
}

extern "C" VX_API pVXDBLIST XFDFreeKeySegments(pVXDBLIST list) {
  if (!list) return nullptr;
  // The list holds only pointers, so the segments go first, while they can still be reached
  // through it.
  for (int32_t i = 0; i < _vxdbListCount(list); ++i)
    XFDFreeKeySeg(static_cast<VXXFDKEYSEG *>(_vxdbListItem(list, i)));
  return _vxdbListFree(list);
}

extern "C" VX_API pVXDBLIST XFDFreeKeyFields(pVXDBLIST list) {
  if (!list) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(list); ++i) kobFREE(_vxdbListItem(list, i));
  return _vxdbListFree(list);
}

// A key owns its segments and its field names. Either list may be null, because XFDAllocKeyInfo
// passes a half-built key here when an allocation fails.
extern "C" VX_API VXXFDKEY *XFDFreeKeyInfo(VXXFDKEY *key) {
  if (!key) return nullptr;
  XFDFreeKeySegments(key->segments);
  XFDFreeKeyFields(key->fieldnames);
  kobFREE(key);
  return nullptr;
}

extern "C" VX_API VXXFDKEY *XFDAllocKeyInfo(void) {
  auto *k = static_cast<VXXFDKEY *>(kobCALLOC(1, sizeof(VXXFDKEY)));
  if (!k) return nullptr;
  k->segments = _vxdbListAlloc();
  k->fieldnames = _vxdbListAlloc();
  // XFDFreeKeyInfo releases whichever list was allocated and returns null, which becomes the
  // result.
  if (!k->segments || !k->fieldnames) return XFDFreeKeyInfo(k);
  return k;
}

extern "C" VX_API pVXDBLIST XFDAllocKEYList(void) { return _vxdbListAlloc(); }

extern "C" VX_API pVXDBLIST XFDFreeKEYList(pVXDBLIST list) {
  if (!list) return nullptr;
  // Each key takes its own segment and name lists with it, so no pointer taken from a key may be
  // used after this.
  for (int32_t i = 0; i < _vxdbListCount(list); ++i)
    XFDFreeKeyInfo(static_cast<VXXFDKEY *>(_vxdbListItem(list, i)));
  return _vxdbListFree(list);
}

// Zeroed memory matters: XFDFreeField and XFDFieldDup rely on unset string pointers being null.
extern "C" VX_API VXXFDFIELD *XFDAllocField(void) {
  return static_cast<VXXFDFIELD *>(kobCALLOC(1, sizeof(VXXFDFIELD)));
}

// The field owns its strings, so two fields must not share one; XFDFieldDup makes copies for that
// reason.
extern "C" VX_API VXXFDFIELD *XFDFreeField(VXXFDFIELD *field) {
  if (!field) return nullptr;
  kobFREE(field->fld_name);
  kobFREE(field->datefmt);
  kobFREE(field->fld_name_ext);
  kobFREE(field->def);
  kobFREE(field);
  return nullptr;
}

extern "C" VX_API pVXDBLIST XFDFreeFIELDList(pVXDBLIST list) {
  if (!list) return nullptr;
  for (int32_t i = 0; i < _vxdbListCount(list); ++i)
    XFDFreeField(static_cast<VXXFDFIELD *>(_vxdbListItem(list, i)));
  return _vxdbListFree(list);
}

extern "C" VX_API VXXFDOCCURS *XFDAllocOccurs(void) {
  auto *o = static_cast<VXXFDOCCURS *>(kobCALLOC(1, sizeof(VXXFDOCCURS)));
  if (!o) return nullptr;
  o->fields = _vxdbListAlloc();
  // An OCCURS record never leaves here without a list, so users of fields need no null check.
  if (!o->fields) {
    kobFREE(o);
    return nullptr;
  }
  return o;
}

// Frees the group's fields along with the record. Fields that must outlive the group have to be
// copies, which is what xfd_expand_occurs puts into its output list.
extern "C" VX_API VXXFDOCCURS *XFDFreeOccurs(VXXFDOCCURS *occurs) {
  if (!occurs) return nullptr;
  XFDFreeFIELDList(occurs->fields);
  kobFREE(occurs);
  return nullptr;
}

extern "C" VX_API VXXFDCONDDET *XFDAllocConditionDetails(void) {
  return static_cast<VXXFDCONDDET *>(kobCALLOC(1, sizeof(VXXFDCONDDET)));
}

// Releases the strings and then the record. A condition that was only partly read still has nulls
// from the zeroed allocation in the remaining members.
static void free_condition(VXXFDCONDDET *c) {
  if (!c) return;
  kobFREE(c->field);
  kobFREE(c->value);
  kobFREE(c->tblname);
  kobFREE(c);
}

extern "C" VX_API pVXDBLIST XFDFreeCOUT(pVXDBLIST list) {
  if (!list) return nullptr;
  // The entries are plain blocks that own nothing further, so one kobFREE each is enough.
  for (int32_t i = 0; i < _vxdbListCount(list); ++i) kobFREE(_vxdbListItem(list, i));
  return _vxdbListFree(list);
}

// A null source is a valid absent string and gives null without touching failed; only a copy that
// could not be made sets it. The flag is never cleared, so a caller can make several copies and
// test once.
static char *dup_or_null(const char *s, bool *failed) {
  if (!s) return nullptr;
  char *d = kobSTRDUP(s);
  if (!d) *failed = true;
  return d;
}

extern "C" VX_API VXXFDFIELD *XFDFieldDup(const VXXFDFIELD *field) {
  if (!field) return nullptr;
  VXXFDFIELD *f = XFDAllocField();
  if (!f) return nullptr;
  f->offset = field->offset;
  f->size = field->size;
  f->type = field->type;
  f->digits = field->digits;
  f->scale = field->scale;
  f->usertype = field->usertype;
  f->condition = field->condition;
  f->level = field->level;
  bool failed = false;
  f->fld_name = dup_or_null(field->fld_name, &failed);
  f->datefmt = dup_or_null(field->datefmt, &failed);
  f->fld_name_ext = dup_or_null(field->fld_name_ext, &failed);
  // One check covers the three copies. XFDFreeField drops those that did succeed.
  if (failed) return XFDFreeField(f);
  return f;
}

// ---- names ----

extern "C" VX_API char *fldstrcpy(char *destination, const char *name) {
  // Stops at the first blank or tab and turns hyphens into underscores: "CUST-NO X" becomes
  // "CUST_NO". A null name gives an empty string. No length is checked, so destination needs room
  // for the name up to that blank plus the terminator.
  if (!destination) return destination;
  char *d = destination;
  if (name)
    for (; *name && *name != ' ' && *name != '\t'; ++name) *d++ = *name == '-' ? '_' : *name;
  *d = 0;
  return destination;
}

extern "C" VX_API char *fldstrdup(const char *name) {
  if (!name) return nullptr;
  // The result is never longer than the source, since fldstrcpy replaces characters one for one or
  // stops early, so strlen + 1 is enough.
  char *d = static_cast<char *>(kobCALLOC(1, static_cast<uint32_t>(strlen(name) + 1)));
  return d ? fldstrcpy(d, name) : nullptr;
}

// Copies a name cut to the 255 characters of the record's name fields.
static void name_into(char (&dst)[256], const char *name) {
  char tmp[256];
  // The cut comes before the conversion: fldstrcpy knows no limit, and tmp is exactly as large as
  // dst.
  snprintf(tmp, sizeof tmp, "%s", name ? name : "");
  fldstrcpy(dst, tmp);
}

// ---- the OCCURS stack ----

extern "C" VX_API int32_t VXXFDPushStack(VXXFD *handle, void *pointer) {
  // stackptr is both the number of entries and the index of the next free slot. A full stack, an
  // index out of range or a null handle gives 1 and stores nothing.
  if (!handle || handle->stackptr < 0 || handle->stackptr >= VXXFD_STACKSIZE) return 1;
  handle->stack[handle->stackptr++] = pointer;
  return 0;
}

extern "C" VX_API void *VXXFDPopStack(VXXFD *handle) {
  if (!handle || handle->stackptr <= 0 || handle->stackptr > VXXFD_STACKSIZE) return nullptr;
  void *p = handle->stack[--handle->stackptr];
  // The vacated slot is nulled so that no stale pointer remains above stackptr.
  handle->stack[handle->stackptr] = nullptr;
  return p;
}

// A null handle gives 0, the same answer as a stack that still holds entries.
extern "C" VX_API int32_t VXXFDIsStackEmpty(VXXFD *handle) { return handle && handle->stackptr == 0; }

// Appends count copies of the group to out, each copy one step of size further on. A field at
// offset 10 with count 3 and size 5 yields offsets 10, 15 and 20 with the suffixes _1, _2 and _3.
// The group keeps its own fields. Returns 1 when memory runs out and 2 for a bad step or offset;
// copies appended before a failure stay in out and belong to it.
int32_t xfd_expand_occurs(pVXDBLIST out, pVXDBLIST group, int32_t count, int32_t size, int32_t limit) {
  // A zero or negative count adds nothing and is not an error.
  if (count <= 0) return 0;
  const int32_t n = _vxdbListCount(group);
  if (n == 0) return 0;
  // Copies after the first need a positive step, or a hostile count would
  // pile them up at one offset without end.
  if (count > 1 && size <= 0) return 2;
  for (int32_t j = 1; j <= count; ++j) {
    for (int32_t i = 0; i < n; ++i) {
      auto *src = static_cast<VXXFDFIELD *>(_vxdbListItem(group, i));
      // Computed in 64 bits because (j - 1) * size can exceed 32. After the check against limit
      // the value fits int32_t again.
      const int64_t off = static_cast<int64_t>(src->offset) + static_cast<int64_t>(j - 1) * size;
      // This test also bounds the loop: with a positive step, even an enormous count ends as soon
      // as an offset reaches limit.
      if (off < 0 || off >= limit) return 2;
      VXXFDFIELD *f = XFDFieldDup(src);
      if (!f) return 1;
      f->offset = static_cast<int32_t>(off);
      char ext[300];
      // The new index goes in front of an existing suffix. Inner groups are expanded first, so a
      // field already marked _2 becomes _1_2 in the first outer copy: outer index, then inner.
      snprintf(ext, sizeof ext, "_%d%s", j, src->fld_name_ext ? src->fld_name_ext : "");
      kobFREE(f->fld_name_ext);
      f->fld_name_ext = kobSTRDUP(ext);
      // Until _vxdbListAdd succeeds the copy belongs to this function, so both failures free it
      // here.
      if (!f->fld_name_ext || _vxdbListAdd(out, f) != VXDBRET_OK) {
        XFDFreeField(f);
        return 1;
      }
    }
  }
  return 0;
}

// ---- the record ----

extern "C" VX_API void XFDFree(VXXFD *handle) {
  // Also serves records that are only partly built, from XFDInit or from a parse that failed
  // midway, so the lists are tested or passed on to functions that accept null.
  if (!handle) return;
  XFDFreeKEYList(handle->keys);
  if (handle->conditions) {
    for (int32_t i = 0; i < _vxdbListCount(handle->conditions); ++i)
      free_condition(static_cast<VXXFDCONDDET *>(_vxdbListItem(handle->conditions, i)));
    _vxdbListFree(handle->conditions);
  }
  XFDFreeFIELDList(handle->fields);
  XFDFreeCOUT(handle->cout);
  // Groups still open when a parse stopped are left on the stack, and each entry is released as a
  // VXXFDOCCURS, so nothing else may be left there. The range test mirrors the one in
  // VXXFDPopStack: with stackptr out of range the pop would return null without moving it, and the
  // loop would not end.
  while (handle->stackptr > 0 && handle->stackptr <= VXXFD_STACKSIZE)
    XFDFreeOccurs(static_cast<VXXFDOCCURS *>(VXXFDPopStack(handle)));
  xfd_lex_destroy(handle);
  kobFREE(handle);
}

extern "C" VX_API VXXFD *XFDInit(void) {
  auto *x = static_cast<VXXFD *>(kobCALLOC(1, sizeof(VXXFD)));
  if (!x) return nullptr;
  x->lineno = 1;
  x->keys = XFDAllocKEYList();
  x->conditions = _vxdbListAlloc();
  x->fields = _vxdbListAlloc();
  // Any missing list makes the record unusable; XFDFree releases the ones that were created.
  if (!x->keys || !x->conditions || !x->fields) {
    XFDFree(x);
    return nullptr;
  }
  return x;
}

extern "C" VX_API int32_t XFDParseASCII(VXXFD *handle, const char *buffer, int32_t size) {
  if (!handle) return 1;
  // Only the pointer is stored, so the caller's buffer must stay valid until xfd_parse returns.
  handle->instr = buffer;
  // A null buffer or a size of zero or less is parsed as empty input.
  handle->size = buffer && size > 0 ? size : 0;
  handle->pos = 0;
  if (xfd_lex_init(handle) != 0) {
    xfd_error(handle, nullptr, "not enough memory");
    return 1;
  }
  const int32_t r = xfd_parse(handle, handle->yyscanner);
  // The scanner is released whether or not the parse succeeded; only the parser's result is passed
  // on.
  xfd_lex_destroy(handle);
  return r;
}

// Tries the text format first and lets errflag decide what follows: 0 is success, a positive value
// an error in a text XFD (1), and -2 ends with 4. Any other negative value sends the same buffer
// to the XML parser, where 2 means it is not readable XML, 3 that its content was rejected and 4
// that xfd:version is missing.
extern "C" VX_API int32_t XFDParse(VXXFD *handle, const char *buffer, int32_t size) {
  if (!handle) return 1;
  // The return value is dropped on purpose of the flow below, which needs the finer distinctions
  // in errflag.
  XFDParseASCII(handle, buffer, size);
  if (handle->errflag == 0) return 0;
  if (handle->errflag > 0) return 1;
  if (handle->errflag == -2) {
    // The negative codes steer this function only; on return errflag is 0 or positive.
    handle->errflag = 1;
    return 4;
  }
  VXXML *doc = nullptr;
  int32_t result;
  if (vxxmlParser(&doc, buffer, size) != 0 || !doc || !doc->tree) {
    handle->errflag = 1;
    snprintf(handle->errmsg, sizeof handle->errmsg, "%s", "Error Parsing XDD in XML format");
    result = 2;
  } else {
    // It resets errflag to 0 before reading, so the negative value left by the text attempt cannot
    // be taken for a result of this step.
    InterpretXFD_XML(handle, doc);
    if (handle->errflag == -1) {
      handle->errflag = 1;
      result = 4;
    } else {
      result = handle->errflag ? 3 : 0;
    }
    // XFDs of the COBOL compiler say so near their start.
    static const char kMark[] = "generated by ZAKCOBOL-NX";
    // sizeof counts the terminating NUL, which the document does not contain after the mark.
    const int32_t m = static_cast<int32_t>(sizeof kMark - 1);
    // The mark may start at any position from 0 to 1024. The second condition keeps memcmp inside
    // the buffer when the document is shorter. The search does not depend on result, so the flag
    // is set for rejected documents too.
    for (int32_t i = 0; i <= 1024 && i + m <= size; ++i)
      if (memcmp(buffer + i, kMark, static_cast<size_t>(m)) == 0) {
        handle->xfd_fromzak = 1;
        break;
      }
  }
  // The reader copies the names, values and numbers it keeps, so the handle does not point into
  // the document when it goes.
  vxxmlFree(doc);
  return result;
}

// ---- node lookups ----

namespace {

// With prefix set only the length of name is compared, so "xfd:field" also matches
// "xfd:field-occurs".
bool is_named(const VXXMLNODE *n, const char *name, bool prefix) {
  if (!n->name || !name) return false;
  return prefix ? strncmp(n->name, name, strlen(name)) == 0 : strcmp(n->name, name) == 0;
}

// The nodes of a chain in document order.
std::vector<VXXMLNODE *> in_order(VXXMLNODE *head) {
  // Sibling chains are linked with the latest node first; collecting and reversing them restores
  // the order in which keys, segments and fields were written.
  std::vector<VXXMLNODE *> v;
  for (VXXMLNODE *c = head; c; c = c->next) v.push_back(c);
  return std::vector<VXXMLNODE *>(v.rbegin(), v.rend());
}

// A positive depth goes down that many levels and matches only there, 0 matches this chain without
// descending, and a negative depth matches at every level. A parent is added before its
// descendants. False means an add failed, with earlier matches still in list.
bool collect(pVXDBLIST list, VXXMLNODE *head, const char *name, int32_t depth, bool prefix) {
  for (VXXMLNODE *e : in_order(head)) {
    if (e->type != VXXML_BEGIN) continue;
    if (depth <= 0 && is_named(e, name, prefix) && _vxdbListAdd(list, e) != VXDBRET_OK) return false;
    if (depth != 0 && !collect(list, e->child, name, depth > 0 ? depth - 1 : -1, prefix)) return false;
  }
  return true;
}

// The concatenated text content of an element; null when it has none.
bool element_text(VXXMLNODE *e, std::string *out) {
  // Cleared first, so a caller that reuses one string does not see the previous element's text
  // after a false return. Only direct children count; text inside nested elements is left out.
  out->clear();
  bool any = false;
  for (VXXMLNODE *c : in_order(e->child))
    if (c->type == VXXML_CONTENT && c->value) {
      *out += c->value;
      any = true;
    }
  return any;
}

// A decimal integer with optional blanks around it and an optional sign.
bool parse_int(const char *s, int32_t *out) {
  if (!s) return false;
  // strtoll sets errno when the value is out of range but does not reset it on success, so an old
  // error would be mistaken for a new one.
  errno = 0;
  char *end = nullptr;
  const long long v = strtoll(s, &end, 10);
  // end == s means that no digit was found, as with an empty or blank string.
  if (end == s || errno) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
  // Anything left after the blanks makes the text invalid, so "12x" fails. The range is tested on
  // the wide value: 2147483648 is refused, not wrapped.
  if (*end || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

extern "C" VX_API int32_t ExtractTags(pVXDBLIST list, VXXMLNODE *node, const char *name, int32_t depth,
                                      int32_t prefix) {
  // A null argument counts as success with nothing found. Matches are appended, so callers clear a
  // list they reuse.
  if (!list || !node || !name) return 0;
  bool ok;
  // Depth 0 searches node and the siblings after it in the chain; otherwise the search starts at
  // the children, so 1 means children, 2 grandchildren and a negative depth all descendants.
  if (depth == 0)
    ok = collect(list, node, name, 0, prefix != 0);
  else
    ok = collect(list, node->child, name, depth > 0 ? depth - 1 : -1, prefix != 0);
  return ok ? 0 : 1;
}

// Finds an element that must be unique. No match, several matches and a failed search all give
// null. The list is only scratch space and is emptied before and after, so its previous contents
// are lost; the node returned still belongs to the document.
extern "C" VX_API VXXMLNODE *ExtractTag(pVXDBLIST list, VXXMLNODE *node, const char *name, int32_t depth) {
  if (!list) return nullptr;
  _vxdbListClear(list);
  VXXMLNODE *r = nullptr;
  if (ExtractTags(list, node, name, depth, 0) == 0 && _vxdbListCount(list) == 1)
    r = static_cast<VXXMLNODE *>(_vxdbListItem(list, 0));
  _vxdbListClear(list);
  return r;
}

extern "C" VX_API VXXMLNODE *GetAttributeNode(VXXMLNODE *node, const char *name) {
  if (!node || !name) return nullptr;
  for (VXXMLNODE *a = node->attr; a; a = a->next)
    if (a->name && strcmp(a->name, name) == 0) return a;
  return nullptr;
}

extern "C" VX_API VXXMLNODE *GetParentNode(VXXMLNODE *node, const char *name) {
  // The search begins at the parent, so node itself is never returned, and the nearest matching
  // ancestor wins.
  if (!node || !name) return nullptr;
  for (VXXMLNODE *p = node->parent; p; p = p->parent)
    if (p->type == VXXML_BEGIN && p->name && strcmp(p->name, name) == 0) return p;
  return nullptr;
}

// ---- the XML reader ----

namespace {

// Holds the record being filled and one scratch list. Every ExtractTag call empties work, so
// conditions and keys move their matches into a vector before the next lookup.
struct XmlReader {
  VXXFD *x;
  pVXDBLIST work;

  // Returns false so that a reader can report and leave in one statement. The string always
  // precedes the number in the argument list, so a format that takes only a number cannot go
  // through here; keys builds such messages itself.
  bool fail(const char *fmt, const char *arg = nullptr, int n = 0) {
    snprintf(x->errmsg, sizeof x->errmsg, fmt, arg ? arg : "", n);
    x->errflag = 1;
    return false;
  }
  // The text of the single element of that name at that depth.
  bool single_text(VXXMLNODE *root, const char *name, int32_t depth, std::string *out) {
    // A missing, repeated or empty element is treated alike, and the caller supplies the message.
    VXXMLNODE *e = ExtractTag(work, root, name, depth);
    return e && element_text(e, out) && !out->empty();
  }
  bool attr_int(VXXMLNODE *e, const char *name, int32_t *out) {
    VXXMLNODE *a = GetAttributeNode(e, name);
    if (a && parse_int(a->value, out)) return true;
    // An absent attribute and one that is not an integer share this message.
    return fail("missing or invalid \"%s\" in XFD", name);
  }
  bool text_int(VXXMLNODE *e, const char *name, int32_t *out) {
    // If the element is repeated, the last one in document order counts.
    VXXMLNODE *c = nullptr;
    for (VXXMLNODE *k : in_order(e->child))
      if (k->type == VXXML_BEGIN && is_named(k, name, false)) c = k;
    std::string t;
    if (c && element_text(c, &t) && parse_int(t.c_str(), out)) return true;
    return fail("missing or invalid \"%s\" in XFD", name);
  }
  VXXMLNODE *child(VXXMLNODE *e, const char *name) {
    VXXMLNODE *found = nullptr;
    for (VXXMLNODE *k : in_order(e->child))
      if (k->type == VXXML_BEGIN && is_named(k, name, false)) found = k;
    return found;
  }
  bool conditions(VXXMLNODE *root);
  bool keys(VXXMLNODE *root);
};

// Fills the record's condition list. It needs selectname, which InterpretXFD_XML stores before
// calling, for the default table names.
bool XmlReader::conditions(VXXMLNODE *root) {
  VXXMLNODE *cs = ExtractTag(work, root, "xfd:conditions", 1);
  VXXMLNODE *cnt = cs ? GetAttributeNode(cs, "xfd:condition-count") : nullptr;
  // The count is required even when there are no conditions; a document without any has to state
  // 0.
  if (!cnt || !parse_int(cnt->value, &x->nbrofconds))
    return fail("missing content or none or multiple \"xfd:conditions\" nodes in XFD");
  _vxdbListClear(work);
  if (ExtractTags(work, root, "xfd:condition", 2, 0) != 0)
    return fail("memory allocation failed in InterpretXFD_XML");
  std::vector<VXXMLNODE *> items;
  for (int32_t i = 0; i < _vxdbListCount(work); ++i)
    items.push_back(static_cast<VXXMLNODE *>(_vxdbListItem(work, i)));
  _vxdbListClear(work);
  // The elements found must match the stated count exactly, which also rejects a negative count.
  if (static_cast<int32_t>(items.size()) != x->nbrofconds) return fail("inconsistent condition information in XFD");
  // The position in this table plus one becomes the condition type: eq is 1, and is 2, other is 3,
  // or is 9. The tests for 2, 3 and 9 below depend on this order.
  static const char *const kCmp[] = {"eq", "and", "other", "gt", "ge", "lt", "le", "ne", "or"};
  for (VXXMLNODE *e : items) {
    auto *c = XFDAllocConditionDetails();
    // The condition joins the record before it is filled, so any later failure can simply return
    // and leave the cleanup to XFDFree.
    if (!c || _vxdbListAdd(x->conditions, c) != VXDBRET_OK) {
      kobFREE(c);
      return fail("not enough memory");
    }
    if (!attr_int(e, "xfd:condition-number", &c->number)) return false;
    std::string t;
    VXXMLNODE *cmp = child(e, "xfd:condition-comparison");
    if (cmp) element_text(cmp, &t);
    // 0 is not a valid type, so it still marks an unknown comparison after the loop.
    c->type = 0;
    for (int k = 0; k < 9; ++k)
      if (cmp && t == kCmp[k]) c->type = k + 1;
    if (!c->type) return fail("unknown condition comparison");
    // These two combine a left and a right operand given as integers and read no field or value.
    // Type 3 reads neither operands nor a field; all other types need both a variable and a value.
    if (c->type == 2 || c->type == 9) {
      const bool isand = c->type == 2;
      if (!text_int(e, isand ? "xfd:condition-and-1" : "xfd:condition-or-1", &c->lcond) ||
          !text_int(e, isand ? "xfd:condition-and-2" : "xfd:condition-or-2", &c->rcond))
        return false;
    } else if (c->type != 3) {
      VXXMLNODE *var = child(e, "xfd:condition-variable");
      if (!var || !element_text(var, &t) || t.empty())
        return fail("missing \"%s\" in XFD", "xfd:condition-variable");
      // The variable gets the same name conversion as the field names, so the two can be compared.
      if (!(c->field = fldstrdup(t.c_str()))) return fail("not enough memory");
      VXXMLNODE *val = child(e, "xfd:condition-value");
      if (!val || !element_text(val, &t)) return fail("missing \"%s\" in XFD", "xfd:condition-value");
      // A value is kept in quotes: 10 becomes "10", and text that already begins with a quote is
      // taken unchanged.
      const std::string v = (!t.empty() && t[0] == '"') ? t : "\"" + t + "\"";
      if (!(c->value = kobSTRDUP(v.c_str()))) return fail("not enough memory");
    }
    VXXMLNODE *tn = child(e, "xfd:condition-tablename");
    // Built by appends: GCC 12 warns falsely on a concatenation of temporaries.
    std::string name = "\"";
    if (tn && element_text(tn, &t)) {
      name += t;
    } else {
      // Without a table name of its own, a condition is named after the file and its number: CUST
      // and 2 give "CUST_2", quotes included.
      name += x->selectname;
      name += '_';
      name += std::to_string(c->number);
    }
    name += '"';
    if (!(c->tblname = fldstrdup(name.c_str()))) return fail("not enough memory");
  }
  return true;
}

// Reads each key with its segments and columns, checking every stated count against the elements
// present. Like conditions, it adds an object to the record as soon as it exists, so an early
// return leaks nothing.
bool XmlReader::keys(VXXMLNODE *root) {
  std::string t;
  if (!single_text(root, "xfd:number-of-keys", 2, &t) || !parse_int(t.c_str(), &x->nbrofkeys))
    return fail("missing content or none or multiple \"%s\" nodes in XFD", "xfd:number-of-keys");
  _vxdbListClear(work);
  if (ExtractTags(work, root, "xfd:key", 2, 0) != 0) return fail("memory allocation failed in InterpretXFD_XML");
  std::vector<VXXMLNODE *> items;
  for (int32_t i = 0; i < _vxdbListCount(work); ++i)
    items.push_back(static_cast<VXXMLNODE *>(_vxdbListItem(work, i)));
  _vxdbListClear(work);
  const int n = static_cast<int>(items.size());
  if (n != x->nbrofkeys) return fail("inconsistent key information in XFD");
  for (int i = 0; i < n; ++i) {
    VXXMLNODE *e = items[static_cast<size_t>(i)];
    // Error messages number the keys from the end: of three keys, the first in the document is
    // reported as # 3 and the last as # 1.
    const int fromlast = n - i;
    VXXFDKEY *k = XFDAllocKeyInfo();
    if (!k || _vxdbListAdd(x->keys, k) != VXDBRET_OK) {
      // The key is not in the list yet when this runs, so it has to be freed here.
      XFDFreeKeyInfo(k);
      return fail("not enough memory");
    }
    VXXMLNODE *d = GetAttributeNode(e, "xfd:duplicates-allowed");
    // Only the exact text "true" allows duplicates; a missing attribute or any other spelling
    // gives 0.
    k->dupl = d && d->value && strcmp(d->value, "true") == 0;
    int32_t nsegs = 0;
    if (!attr_int(e, "xfd:segment-count", &nsegs)) return false;
    pVXDBLIST segs = _vxdbListAlloc();
    // Depth 2 from the key: the segments sit inside one enclosing element.
    if (!segs || ExtractTags(segs, e, "xfd:segment", 2, 0) != 0) {
      _vxdbListFree(segs);
      return fail("memory allocation failed in InterpretXFD_XML");
    }
    std::vector<VXXMLNODE *> sv;
    for (int32_t s = 0; s < _vxdbListCount(segs); ++s) sv.push_back(static_cast<VXXMLNODE *>(_vxdbListItem(segs, s)));
    // Frees only the list. The nodes belong to the document and stay usable through sv.
    _vxdbListFree(segs);
    if (static_cast<int32_t>(sv.size()) != nsegs) {
      snprintf(x->errmsg, sizeof x->errmsg, "inconsistent segment information in XFD for key # %d", fromlast);
      x->errflag = 1;
      return false;
    }
    // Document order is kept, so the segments end up in the sequence in which they make up the
    // key.
    for (VXXMLNODE *s : sv) {
      int32_t size = 0, off = 0;
      if (!attr_int(s, "xfd:segment-size", &size) || !attr_int(s, "xfd:segment-offset", &off)) return false;
      VXXFDKEYSEG *seg = XFDAllocKeySeg(size, off);
      if (!seg || _vxdbListAdd(k->segments, seg) != VXDBRET_OK) {
        XFDFreeKeySeg(seg);
        return fail("not enough memory");
      }
    }
    VXXMLNODE *kc = ExtractTag(work, e, "xfd:key-columns", 1);
    int32_t ncols = 0;
    if (!kc) return fail("missing content or none or multiple \"%s\" nodes in XFD", "xfd:key-columns");
    if (!attr_int(kc, "xfd:key-column-count", &ncols)) return false;
    pVXDBLIST cols = _vxdbListAlloc();
    if (!cols || ExtractTags(cols, e, "xfd:key-column", 2, 0) != 0) {
      _vxdbListFree(cols);
      return fail("memory allocation failed in InterpretXFD_XML");
    }
    std::vector<VXXMLNODE *> cv;
    for (int32_t s = 0; s < _vxdbListCount(cols); ++s) cv.push_back(static_cast<VXXMLNODE *>(_vxdbListItem(cols, s)));
    _vxdbListFree(cols);
    if (static_cast<int32_t>(cv.size()) != ncols) {
      snprintf(x->errmsg, sizeof x->errmsg, "inconsistent key-column information in XFD for key # %d", fromlast);
      x->errflag = 1;
      return false;
    }
    for (VXXMLNODE *c : cv) {
      VXXMLNODE *a = GetAttributeNode(c, "xfd:key-column-name");
      if (!a || !a->value || !*a->value) return fail("missing \"%s\" in XFD", "xfd:key-column-name");
      // Converted by fldstrdup just like fld_name in get_fields, so a column can be matched to its
      // field by name.
      char *nm = fldstrdup(a->value);
      if (!nm || _vxdbListAdd(k->fieldnames, nm) != VXDBRET_OK) {
        kobFREE(nm);
        return fail("not enough memory");
      }
    }
  }
  return true;
}

// Reads the field children of element into list; limit bounds the offsets
// that OCCURS copies may take.
int16_t get_fields(pVXDBLIST list, VXXMLNODE *element, int32_t limit) {
  // Calls itself for OCCURS groups. Returns 1 for any bad attribute, for lack of memory and for an
  // element without a single field, and sets no message; fields already added stay in list.
  if (!list || !element) return 1;
  bool any = false;
  for (VXXMLNODE *e : in_order(element->child)) {
    if (e->type != VXXML_BEGIN || !is_named(e, "xfd:field", true)) continue;
    any = true;
    // An absent optional attribute keeps the preset value, but one that is present and malformed
    // fails even if it is optional.
    auto num = [&](const char *name, int32_t *out, bool required) {
      VXXMLNODE *a = GetAttributeNode(e, name);
      if (!a) return !required;
      return parse_int(a->value, out);
    };
    if (strcmp(e->name, "xfd:field-occurs") == 0) {
      int32_t count = 0, size = 0;
      if (!num("xfd:occurs-count", &count, true) || !num("xfd:occurs-size", &size, true)) return 1;
      // The group is read into a list of its own first, so nested groups are already expanded when
      // this one is multiplied.
      pVXDBLIST own = _vxdbListAlloc();
      if (!own) return 1;
      int16_t r = get_fields(own, e, limit);
      if (r == 0 && xfd_expand_occurs(list, own, count, size, limit) != 0) r = 1;
      // xfd_expand_occurs added copies to list, so the originals are released on success and on
      // failure alike.
      XFDFreeFIELDList(own);
      if (r) return 1;
      continue;
    }
    // Starts at zero because the last attribute, the level, may be missing and then stays 0.
    int32_t v[8] = {0};
    static const char *const kNames[8] = {"xfd:field-offset", "xfd:field-bytes",      "xfd:field-type",
                                          "xfd:field-length", "xfd:field-scale",      "xfd:field-user-flags",
                                          "xfd:field-condition", "xfd:field-level"};
    // The order of kNames fixes the meaning of each v index used below; only index 7 is optional.
    for (int i = 0; i < 8; ++i)
      if (!num(kNames[i], &v[i], i < 7)) return 1;
    VXXMLNODE *nm = GetAttributeNode(e, "xfd:field-name");
    if (!nm || !nm->value || !*nm->value) return 1;
    VXXFDFIELD *f = XFDAllocField();
    if (!f) return 1;
    f->offset = v[0];
    f->size = v[1];
    f->type = static_cast<int16_t>(v[2]);
    f->digits = static_cast<int16_t>(v[3]);
    // The document gives the scale with the opposite sign: -2 there is stored as 2.
    f->scale = static_cast<int16_t>(-v[4]);
    f->usertype = static_cast<int16_t>(v[5]);
    f->condition = v[6];
    f->level = v[7];
    f->fld_name = fldstrdup(nm->value);
    VXXMLNODE *df = GetAttributeNode(e, "xfd:field-date-format");
    if (df && df->value) f->datefmt = kobSTRDUP(df->value);
    // Both copies and the insertion are checked together; until the insertion succeeds the field
    // is not owned by list.
    if (!f->fld_name || (df && df->value && !f->datefmt) || _vxdbListAdd(list, f) != VXDBRET_OK) {
      XFDFreeField(f);
      return 1;
    }
  }
  return any ? 0 : 1;
}

}  // namespace

extern "C" VX_API int16_t XFD_XMLGetFieldList(pVXDBLIST list, VXXMLNODE *element) {
  // OCCURS copies stay inside the document's maximum record size when it
  // states one, so a hostile count cannot exhaust memory here either.
  int32_t limit = INT32_MAX;
  if (element && element->handle && element->handle->tree) {
    pVXDBLIST work = _vxdbListAlloc();
    if (!work) return 1;
    VXXMLNODE *m = ExtractTag(work, element->handle->tree, "xfd:maximum-record-size", 2);
    // The node found is part of the document, so it outlives the scratch list.
    _vxdbListFree(work);
    std::string t;
    int32_t v = 0;
    // A missing, repeated or unreadable size leaves limit at INT32_MAX and is not an error here.
    if (m && element_text(m, &t) && parse_int(t.c_str(), &v)) limit = v;
  }
  return get_fields(list, element, limit);
}

// Fills the record in a fixed order, since later steps use earlier results: the select name for
// the conditions, the maximum record size for the fields. errflag becomes -1 only when the version
// is missing, which XFDParse reports separately, and 1 for every other failure. What was read
// before a failure stays in the record for XFDFree.
extern "C" VX_API void InterpretXFD_XML(VXXFD *record, VXXML *document) {
  if (!record) return;
  record->errflag = 0;
  if (!document || !document->tree) {
    record->errflag = -1;
    snprintf(record->errmsg, sizeof record->errmsg, "%s", "missing xfd:version information in XFD");
    return;
  }
  XmlReader rd{record, _vxdbListAlloc()};
  if (!rd.work) {
    rd.fail("memory allocation failed in InterpretXFD_XML");
    return;
  }
  VXXMLNODE *root = document->tree;
  // Every exit from here on goes through done, which releases the scratch list.
  auto done = [&] { _vxdbListFree(rd.work); };
  VXXMLNODE *id = ExtractTag(rd.work, root, "xfd:identification", 1);
  VXXMLNODE *ver = id ? GetAttributeNode(id, "xfd:version") : nullptr;
  if (!ver) {
    record->errflag = -1;
    snprintf(record->errmsg, sizeof record->errmsg, "%s", "missing xfd:version information in XFD");
    return done();
  }
  if (!parse_int(ver->value, &record->xfdversion)) {
    rd.fail("missing or invalid \"%s\" in XFD", "xfd:version");
    return done();
  }
  std::string t;
  if (!rd.single_text(root, "xfd:select-name", 2, &t)) {
    rd.fail("missing content or none or multiple \"xfd:select-name\" nodes in XFD");
    return done();
  }
  name_into(record->selectname, t.c_str());
  if (!rd.single_text(root, "xfd:table-name", 2, &t)) {
    rd.fail("missing content or none or multiple \"xfd:table-name\" nodes in XFD");
    return done();
  }
  name_into(record->basename, t.c_str());
  // The text must be exactly "Indexed"; no other organization is accepted.
  if (!rd.single_text(root, "xfd:file-organization", 2, &t) || t != "Indexed") {
    rd.fail("missing or unsupported file organization");
    return done();
  }
  record->filetype = 12;
  if (!rd.single_text(root, "xfd:minimum-record-size", 2, &t) || !parse_int(t.c_str(), &record->minlen)) {
    rd.fail("missing content or none or multiple \"%s\" nodes in XFD", "xfd:minimum-record-size");
    return done();
  }
  if (!rd.single_text(root, "xfd:maximum-record-size", 2, &t) || !parse_int(t.c_str(), &record->maxlen)) {
    rd.fail("missing content or none or multiple \"%s\" nodes in XFD", "xfd:maximum-record-size");
    return done();
  }
  // Both have already set errflag and a message when they return false.
  if (!rd.conditions(root) || !rd.keys(root)) return done();
  VXXMLNODE *fs = ExtractTag(rd.work, root, "xfd:fields", 1);
  // maxlen limits the offsets of OCCURS copies, so it has to be read before the fields. The
  // message is set here because get_fields returns only a code.
  if (!fs || get_fields(record->fields, fs, record->maxlen) != 0) rd.fail("inconsistent field information in XFD");
  done();
}
