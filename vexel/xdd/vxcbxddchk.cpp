// The runtime's XDD checks: an open that reads an XDD file into one SQL
// view description per record layout, a check of one record (its layout
// by the filters, its length, and every converted field through the SQL
// link's value conversion), and a close.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbxml.h"
#include "vexel/vxsqlcbk.h"

namespace {

// An open parses the XDD file once and turns it into an XDD_HDL: entry 0 describes the file as a
// whole, and each filter adds an entry whose index is the filter's number. The document is freed
// at the end of the open, and checks work from the field descriptions alone. A check tests the
// length, then the filter, then the fields, and stops at the first failure. The handle changes
// during checks, as filter trees are parsed on first use and the conversion buffer grows, so one
// handle serves one check at a time.
constexpr size_t kPathRoom = 255;
// Also the room a caller must provide for msg, since check_layout writes up to this many bytes
// there.
constexpr size_t kMsgRoom = 256;

// One layout: its description and, for a filter, the schema the filter
// is parsed against (the record as one field) and the parsed tree.
struct Layout {
  // Its arrays come from heap() and are freed by ~XDD_HDL. Layout has no destructor of its own, so
  // the vector can move entries when it grows without freeing them.
  TABLEINFO info{};
  // Null until the first record gets as far as this layout's filter.
  pTREE tree = nullptr;
  // Kept beside the tree because cndxeval reads the schema again for each record.
  std::vector<unsigned char> schema, names;
};

struct XDD_HDL {
  std::vector<Layout> layouts;  // one, or entry 0 and one per filter
  // True when the XDD has filters; entry 0 is then not used for checking.
  bool multi = false;
  // Receives converted values that are thrown away; only the return code of the conversion counts.
  std::vector<unsigned char> tempbuf;
  XDD_HDL() = default;
  XDD_HDL(const XDD_HDL &) = delete;
  XDD_HDL &operator=(const XDD_HDL &) = delete;
  // Also runs on a handle whose open failed halfway: pointers not yet filled are null, which free
  // ignores.
  ~XDD_HDL() {
    for (Layout &l : layouts) {
      if (l.tree) cndxfree(l.tree);
      std::free(l.info.fltrptr);
      std::free(l.info.dusrptr);
      std::free(l.info.dodaptr);
      std::free(l.info.vdusrptr);
      std::free(l.info.vdodaptr);
    }
  }
};

// Passed to GetXDDinfo as its allocator. It must stay in the calloc family, since the destructor
// uses free. A size of zero or less gives null; a negative one would otherwise turn into a huge
// size_t.
void *heap(int32_t size) { return size > 0 ? std::calloc(1, static_cast<size_t>(size)) : nullptr; }

// Puts the failure into the thread's runtime error fields, where a caller that got a null handle
// finds it, for example errno 31.
void open_failed(int32_t logical, int32_t vexel, int32_t count, const std::string &msg) {
  VX_ERROR err{};
  vxcbSetError(&err, logical, vexel, count, nullptr, msg.c_str());
  vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), *vxAstdlib_f_errmsg(), &err,
            msg.c_str());
}

// Fills one layout in two steps, the second working on the field array the first has made. Filter
// 0 asks for the XDD as a whole. On failure the layout may be partly filled and is left for the
// destructor.
bool describe(VXXML *doc, Layout &l, char sign, int32_t filter, bool log) {
  CBKINFO cbk{};
  cbk.loglevel = 2;
  if (GetXDDinfo(doc, &l.info, sign, filter, heap, log ? &cbk : nullptr) != VXDBRET_OK) return false;
  return FIELDINFO2DODA(static_cast<DATOBJ *>(l.info.dodaptr), l.info.dodacount, l.info.tmap_ver,
                        log ? &cbk : nullptr) == VXDBRET_OK;
}

// The filter's schema: the whole record as one byte array, so that the
// filter's FIELD(offset, length) terms read the raw bytes.
void filter_schema(Layout &l, int32_t reclen) {
  l.schema.assign(vxsql::kRawSchemaSize, 0);
  l.names.assign(vxsql::kRawNamesSize, 0);
  vxsql::raw_record_schema(reclen, l.schema.data(), l.names.data());
}

// Checks the record against one layout. On entry *offset is the start: fields at or before it are
// skipped, so -1 checks from the first byte and 0 leaves out a field at offset 0. On return the
// three outputs describe the failing field, or are 0.
int32_t check_layout(XDD_HDL &h, Layout &l, int32_t number, const unsigned char *rec, int32_t len, char *msg,
                     int32_t *offset, int32_t *size, int32_t *type) {
  // Must be read before the next line clears the output it shares.
  const int32_t start = *offset;
  *offset = *size = *type = 0;
  if (len < l.info.minreclen) return XDD_CONV_UNDERLEN;
  if (len > l.info.maxreclen) return XDD_CONV_OVERLEN;
  if (l.info.fltrptr && l.info.fltrcount > 0 && h.multi) {
    const char *crit = l.info.fltrptr[0].criteria;
    if (crit && *crit) {
      // Parsed once per layout and then reused for later records.
      if (!l.tree) {
        filter_schema(l, l.info.maxreclen);
        int32_t kind = 0;
        std::string text = crit;
        l.tree = cndxparse(reinterpret_cast<const ConvMap *>(l.schema.data()), l.names.data(), text.c_str(),
                           static_cast<int32_t>(text.size()) + 1, &kind);
        if (!l.tree) return XDD_CONV_NOMRTFILTERERR;
      }
      const int32_t r = cndxeval(l.tree, rec, reinterpret_cast<const ConvMap *>(l.schema.data()), len, len);
      // Tested before the match value: an error has a non-zero low half and would otherwise count
      // as a match.
      if (r & 0x8000) return XDD_CONV_NOMRTFILTERERR;
      if ((r & 0xFFFF) == 0) return XDD_CONV_NOMRTMATCH;
    }
  }
  const auto *doda = static_cast<const DATOBJ *>(l.info.dodaptr);
  for (int32_t i = 0; i < l.info.dodacount; i++) {
    auto *fi = static_cast<FIELDINFO *>(doda[i].fusrp);
    // Skips entries without field info, fields up to the start, fields whose type is the same on
    // both sides and so needs no conversion, and hidden ones.
    if (!fi || fi->offset <= start || fi->doda_ftype == doda[i].ftype || fi->hidden) continue;
    if (fi->offset + fi->size > len) continue;  // a field past a short record's end
    const size_t need = std::max<size_t>(64, static_cast<size_t>(fi->doda_flen) + 1);
    if (h.tempbuf.size() < need) h.tempbuf.resize(need);
    char err[kMsgRoom] = {0};
    const VXDB_FIELD_METATYPE mt = getMetaType(fi->doda_ftype, nullptr);
    const unsigned char *src = rec + fi->offset;
    XDD_CONV_RET e = sqlize(fi, src, h.tempbuf.data(), static_cast<int32_t>(h.tempbuf.size()), nullptr, mt,
                            l.info.sign_conv, err, l.info.tmap_ver);
    // The returned code replaces the first one, so a field that sqlFixError settles with 0 counts
    // as good.
    if (e) e = sqlFixError(e, fi, mt, src, h.tempbuf.data(), 1);
    if (e) {
      *offset = fi->offset;
      *size = fi->size;
      *type = fi->type;
      if (msg) {
        // Builds texts such as "[0] QTY " followed by the conversion's own message; the number is
        // the layout's.
        std::string m = "[";
        m += std::to_string(number);
        m += "] ";
        if (doda[i].fsymb) m += doda[i].fsymb;
        m += ' ';
        m += err;
        std::snprintf(msg, kMsgRoom, "%s", m.c_str());
      }
      return e;
    }
  }
  return XDD_CONV_NOERR;
}

}  // namespace

extern "C" {

// Returns a handle for vx_XDDClose, or null after setting the runtime error. A non-zero log passes
// a log block to the description calls.
VX_API void *vx_XDDOpenX(int signconv, const char *text, char log) {
  // The path as a COBOL field gives it: cut to 255 characters, trailing
  // blanks and NULs dropped (from our copy; the caller's text is left).
  std::string path;
  if (text) path.assign(text, strnlen(text, kPathRoom));
  while (!path.empty() && (path.back() == ' ' || path.back() == 0)) path.pop_back();
  if (path.empty()) {
    open_failed(31, -31, 1, "XDD file name is empty");
    return nullptr;
  }
  VXXML *doc = nullptr;
  const int32_t rc = vxxmlFileParser(&doc, path.c_str());
  if (!doc) {
    open_failed(14, 0, 0, "not enough memory to parse configuration file");
    return nullptr;
  }
  // The parser can fail and still return a document. It holds the message, so it is freed only
  // after the error is reported.
  if (rc != 0 || doc->errflag) {
    open_failed(31, -31, doc->errflag, path + ": " + doc->errmsg);
    vxxmlFree(doc);
    return nullptr;
  }
  auto *h = new (std::nothrow) XDD_HDL;
  if (!h) {
    vxxmlFree(doc);
    open_failed(14, 0, 0, "not enough memory to parse configuration file");
    return nullptr;
  }
  const char sign = static_cast<char>(signconv);
  h->layouts.resize(1);
  // Entry 0 has to be described first, as its filter count decides how many more entries are
  // needed.
  bool ok = describe(doc, h->layouts[0], sign, 0, log != 0);
  const int32_t n = ok ? h->layouts[0].info.fltrcount : 0;
  if (ok && n > 0) {
    h->multi = true;
    h->layouts.resize(static_cast<size_t>(n) + 1);
    for (int32_t k = n; k >= 1 && ok; k--) ok = describe(doc, h->layouts[static_cast<size_t>(k)], sign, k, log != 0);
  }
  vxxmlFree(doc);
  if (!ok) {
    delete h;
    open_failed(31, -31, 1, path + ": the XDD does not describe a record layout");
    return nullptr;
  }
  return h;
}

VX_API void *vx_XDDOpen(int signconv, const char *text) { return vx_XDDOpenX(signconv, text, 0); }

// *offset and *schema go both ways, so a caller can pass them back unchanged after a failure and
// go on behind the failing field in the same layout.
VX_API int32_t vx_XDDCheckX(void *hdl, char *buffer, int32_t buflen, char *msg, int32_t *offset, int32_t *size,
                            int32_t *type, int32_t *schema) {
  auto *h = static_cast<XDD_HDL *>(hdl);
  if (!h || !buffer) return XDD_CONV_INTERNAL;
  int32_t o = -1, s = 0, t = 0, first = 1;
  if (!offset) offset = &o;
  if (!size) size = &s;
  if (!type) type = &t;
  if (schema && *schema > 1) first = *schema;
  if (msg) msg[0] = 0;
  const auto *rec = reinterpret_cast<const unsigned char *>(buffer);
  if (!h->multi) return check_layout(*h, h->layouts[0], 0, rec, buflen, msg, offset, size, type);
  if (first >= static_cast<int32_t>(h->layouts.size())) return XDD_CONV_NOMRTMATCH;
  // The start offset holds for the first layout tried; the others are
  // checked whole.
  bool matched = false;
  // Goes on after a match, so a record that fits several filters must convert under each of them.
  // A result other than success or no match, a length error included, ends the loop.
  for (int32_t k = first; k < static_cast<int32_t>(h->layouts.size()); k++) {
    const int32_t r = check_layout(*h, h->layouts[static_cast<size_t>(k)], k, rec, buflen, msg, offset, size, type);
    // The start is set back to -1 because check_layout has zeroed it, and 0 would skip a field at
    // offset 0 in the next layout.
    if (r == XDD_CONV_NOMRTMATCH) {
      *offset = -1;
      continue;
    }
    if (r == XDD_CONV_NOERR) {
      matched = true;
      *offset = -1;
      continue;
    }
    if (schema) *schema = k;
    return r;
  }
  return matched ? XDD_CONV_NOERR : XDD_CONV_NOMRTMATCH;
}

// Starts from its own -1, so what the caller's offset holds on entry has no effect.
VX_API int32_t vx_XDDCheck(void *hdl, char *buffer, int32_t buflen, char *msg, int32_t *offset, int32_t *size,
                           int32_t *type) {
  int32_t o = -1;
  const int32_t r = vx_XDDCheckX(hdl, buffer, buflen, msg, &o, size, type, nullptr);
  if (offset) *offset = o;
  return r;
}

// Returns 1 for a null handle too, as deleting null does nothing.
VX_API int32_t vx_XDDClose(void *hdl) {
  delete static_cast<XDD_HDL *>(hdl);
  return 1;
}

}  // extern "C"
