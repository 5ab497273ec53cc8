// The COBOL file-information record and its one-line XML text.
#include "vexel/vxcbxmli.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/vxcbstdr.h"

namespace {

// Stops at a zero or after max characters, so a fixed-size field without a terminator can be
// passed. Each source character is handled once, which keeps the & of an inserted entity from
// being escaped again.
std::string esc(const char *s, size_t max) {
  std::string r;
  for (size_t i = 0; i < max && s[i]; ++i) switch (s[i]) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += s[i];
    }
  return r;
}

// The leading blank lets results be joined directly behind a tag name. A long long holds both a
// uint32_t such as 4000000000 and negative values.
std::string attr(const char *name, long long v) {
  return std::string(" ") + name + "=\"" + std::to_string(v) + "\"";
}

void doc_error(VXXML *x, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Keeps the latest message, cut to the size of errmsg, and raises the count that vxxml2RESINFO
// returns as its failure result.
void doc_error(VXXML *x, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(x->errmsg, sizeof x->errmsg, fmt, ap);
  va_end(ap);
  x->errflag++;
}

// The element children of a node in document order.
std::vector<VXXMLNODE *> children(VXXMLNODE *n) {
  std::vector<VXXMLNODE *> v;
  for (VXXMLNODE *c = n->child; c; c = c->next) v.push_back(c);
  // The parser chains the newest child first, so the copy is reversed. Text and end nodes are in
  // the list too, and callers must sort them out by type.
  return std::vector<VXXMLNODE *>(v.rbegin(), v.rend());
}

bool named(const VXXMLNODE *n, const char *name) { return n->name && !strcmp(n->name, name); }

// An element that has been closed holds an end node of its own name.
bool closed(const VXXMLNODE *n) {
  for (const VXXMLNODE *c = n->child; c; c = c->next)
    if (c->type == VXXML_END && named(c, n->name)) return true;
  return false;
}

// The name is compared first because closed hands n->name to strcmp, which must not get a null.
// Both passes of vxxml2RESINFO use this test, so they number keys and segments alike.
bool closed_child(const VXXMLNODE *n, const char *name) {
  return n->type == VXXML_BEGIN && named(n, name) && closed(n);
}

long num(const char *s) { return strtol(s, nullptr, 10); }

}  // namespace

// On entry dstlen holds the room in dst, on return the size needed with the terminating zero,
// whether or not the text fitted. A null dst only measures, so callers can ask for the size,
// allocate and call again. With a null in or dstlen nothing is written.
extern "C" VX_API void vxRESINFO2Text(char *dst, int32_t *dstlen, const RESINFO *in) {
  if (!in || !dstlen) return;
  // Without a buffer the incoming length is not read, so it need not be set.
  const int32_t room = dst ? *dstlen : 0;
  if (dst && room > 0) dst[0] = 0;
  // Pieces are appended while they fit; after the first that does not,
  // only the length is counted.
  int32_t used = 0, total = 0;
  bool full = !dst || room <= 0;
  // A piece goes in whole or not at all. An empty record makes pieces of 18 and 7 characters: room
  // 26 takes both, while room 25 keeps only the first and still reports 26.
  auto put = [&](const std::string &s) {
    int32_t n = static_cast<int32_t>(s.size());
    total += n;
    if (full) return;
    // The sum is taken in 64 bits so that it cannot wrap, and the 1 reserves the terminating zero.
    if (static_cast<int64_t>(used) + n + 1 <= room) {
      memcpy(dst + used, s.data(), s.size());
      used += n;
      dst[used] = 0;
    } else {
      full = true;
    }
  };
  std::string head = "<file" + attr("version", in->version);
  // The underscore members say whether a value is present, so a zero that was set is written and
  // an unset one is left out. The version has no such flag and is written in every case.
  if (in->_minlen) head += attr("minreclen", in->minlen);
  if (in->_maxlen) head += attr("maxreclen", in->maxlen);
  if (in->_blockfact) head += attr("blockfact", in->blockfact);
  if (in->_prealloc) head += attr("prealloc", in->prealloc);
  if (in->_extension) head += attr("extension", in->extension);
  if (in->_compress) head += attr("compress", in->compress);
  if (in->_comment) head += " comment=\"" + esc(in->comment, sizeof in->comment) + "\"";
  if (in->_convention) head += std::string(" convention=\"") + in->convention + "\"";
  if (in->_rechdr) head += attr("rechdr", in->rechdr);
  // The cast writes the byte as 0 to 255: a stored -56 comes out as 200, and the reader's int8_t
  // cast turns 200 back into -56.
  if (in->_srlidx) head += attr("srlidx", static_cast<uint8_t>(in->srlidx));
  if (in->_dupscanwa) head += attr("dupscan", static_cast<uint8_t>(in->dupscanwa));
  if (in->_srlsegsiz) head += attr("srlsegsiz", static_cast<uint8_t>(in->srlsegsiz));
  if (in->_XDDrechdrmap) head += attr("XDDrechdrmap", in->XDDrechdrmap);
  put(head + ">");
  // A count above the array size is cut here, which keeps the loop inside key; the segments get
  // the same limit below.
  const int nkeys = in->nkeys < RESINFO_MAXKEYS ? in->nkeys : RESINFO_MAXKEYS;
  for (int k = 0; k < nkeys; ++k) {
    const RESKEY &key = in->key[k];
    put(std::string("<key") + (key._dup ? attr("dup", key.dup) : "") + ">");
    const int nsegs = key.nsegs < RESINFO_MAXSEGS ? key.nsegs : RESINFO_MAXSEGS;
    for (int s = 0; s < nsegs; ++s) {
      const RESSEG &seg = key.seg[s];
      put(std::string("<seg") + (seg._type ? attr("type", seg.type) : "") +
          (seg._mode ? attr("mode", seg.mode) : "") + "/>");
    }
    put("</key>");
  }
  put("</file>");
  *dstlen = total + 1;
}

// Works in two passes: the first checks and stores the counts, the second fills in the values.
// Values and flags of attributes that are absent stay as they were, so a record should be cleared
// with RESINFOzero before it is reused. After a failure the record may be partly filled.
extern "C" VX_API int32_t vxxml2RESINFO(VXXML *hXML, RESINFO *out) {
  if (!hXML) return 1;
  if (!hXML->tree || !out) return 0;
  out->version = 0;
  // Counting pass; a text of more keys or segments than the record holds is
  // refused before anything is written past it.
  for (VXXMLNODE *f = hXML->tree; f; f = f->next) {
    // Other roots are passed over here and reported by the second pass.
    if (!named(f, "file")) continue;
    out->nkeys = 0;
    int keys = 0;
    for (VXXMLNODE *k : children(f)) {
      if (!closed_child(k, "key")) continue;
      // The count is raised before the test, so the first key beyond the limit is refused before
      // its slot is touched.
      if (++keys > RESINFO_MAXKEYS) {
        doc_error(hXML, "too many keys near line %d, column %d", k->lineno, k->colno);
        return hXML->errflag;
      }
      int segs = 0;
      for (VXXMLNODE *s : children(k)) {
        if (!closed_child(s, "seg")) continue;
        if (++segs > RESINFO_MAXSEGS) {
          doc_error(hXML, "too many segments near line %d, column %d", s->lineno, s->colno);
          return hXML->errflag;
        }
      }
      out->key[keys - 1].nsegs = static_cast<uint16_t>(segs);
    }
    out->nkeys = static_cast<uint16_t>(keys);
  }
  for (VXXMLNODE *f = hXML->tree; f; f = f->next) {
    if (f->type != VXXML_BEGIN || !named(f, "file")) {
      doc_error(hXML, "<file> is not the root element");
      return hXML->errflag;
    }
    for (VXXMLNODE *a = f->attr; a; a = a->next) {
      if (!a->name) continue;
      if (!a->value) {
        doc_error(hXML, "missing <%s %s> attribute value", "file", a->name);
        return hXML->errflag;
      }
      const char *n = a->name, *v = a->value;
      // Each value sets its flag with it, so vxRESINFO2Text will write it again. The record
      // lengths use strtoul because 4000000000 does not fit a 32-bit long. Unknown names are
      // ignored.
      if (!strcmp(n, "version")) out->version = static_cast<int32_t>(num(v));
      else if (!strcmp(n, "minreclen")) out->minlen = static_cast<uint32_t>(strtoul(v, nullptr, 10)), out->_minlen = 1;
      else if (!strcmp(n, "maxreclen")) out->maxlen = static_cast<uint32_t>(strtoul(v, nullptr, 10)), out->_maxlen = 1;
      else if (!strcmp(n, "blockfact")) out->blockfact = static_cast<int32_t>(num(v)), out->_blockfact = 1;
      else if (!strcmp(n, "prealloc")) out->prealloc = static_cast<int32_t>(num(v)), out->_prealloc = 1;
      else if (!strcmp(n, "extension")) out->extension = static_cast<int32_t>(num(v)), out->_extension = 1;
      else if (!strcmp(n, "compress")) out->compress = static_cast<int8_t>(num(v)), out->_compress = 1;
      else if (!strcmp(n, "rechdr")) out->rechdr = static_cast<uint8_t>(num(v)), out->_rechdr = 1;
      else if (!strcmp(n, "srlidx")) out->srlidx = static_cast<int8_t>(num(v)), out->_srlidx = 1;
      else if (!strcmp(n, "dupscan")) out->dupscanwa = static_cast<int8_t>(num(v)), out->_dupscanwa = 1;
      else if (!strcmp(n, "srlsegsiz")) out->srlsegsiz = static_cast<int8_t>(num(v)), out->_srlsegsiz = 1;
      else if (!strcmp(n, "XDDrechdrmap")) out->XDDrechdrmap = static_cast<int8_t>(num(v)), out->_XDDrechdrmap = 1;
      else if (!strcmp(n, "comment")) {
        // At most 30 characters are kept, and the terminator is always written.
        snprintf(out->comment, sizeof out->comment, "%.30s", v);
        out->_comment = 1;
      } else if (!strcmp(n, "convention")) {
        out->convention = v[0];
        out->_convention = 1;
      }
    }
    int k = 0;
    for (VXXMLNODE *key : children(f)) {
      if (key->type == VXXML_CONTENT) break;  // text ends the element's children
      if (!closed_child(key, "key")) continue;
      // The index stays in range because the first pass accepted at least as many closed keys as
      // this loop reaches.
      RESKEY &rk = out->key[k];
      for (VXXMLNODE *a = key->attr; a; a = a->next) {
        if (!named(a, "dup")) continue;
        if (!a->value) {
          doc_error(hXML, "missing <%s %s> attribute value on key[%d]", "key", "dup", k);
          return hXML->errflag;
        }
        rk.dup = static_cast<int32_t>(num(a->value));
        rk._dup = 1;
      }
      int s = 0;
      for (VXXMLNODE *seg : children(key)) {
        if (seg->type == VXXML_CONTENT) break;
        if (!closed_child(seg, "seg")) continue;
        RESSEG &rs = rk.seg[s];
        for (VXXMLNODE *a = seg->attr; a; a = a->next) {
          bool type = named(a, "type"), mode = named(a, "mode");
          if (!type && !mode) continue;
          if (!a->value) {
            doc_error(hXML, "missing <%s %s> attribute value on key[%d]/seg[%d]", "seg", a->name,
                      k, s);
            return hXML->errflag;
          }
          if (type) rs.type = static_cast<uint8_t>(num(a->value)), rs._type = 1;
          else rs.mode = static_cast<uint8_t>(num(a->value)), rs._mode = 1;
        }
        // Skipped children do not advance the index, so it agrees with the first pass.
        ++s;
      }
      ++k;
    }
  }
  // Set only once the whole text has been read, so the mark tells a complete record from a partly
  // filled one.
  out->__kobi = RESINFO_KOBI_XLM;
  return 0;
}

// The arguments have no effect: a record has fixed arrays for its keys and segments. Release it
// with RESINFOfree, which uses the matching allocator.
extern "C" VX_API RESINFO *RESINFOalloc(int32_t, int32_t) {
  return static_cast<RESINFO *>(kobCALLOC(1, sizeof(RESINFO)));
}

extern "C" VX_API void RESINFOfree(RESINFO *info) { kobFREE(info); }

// Clears the presence flags as well, so nothing of an earlier text shows up in the next one.
extern "C" VX_API void RESINFOzero(RESINFO *info) {
  if (info) memset(info, 0, sizeof *info);
}
