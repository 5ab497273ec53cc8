// The stored-procedure record on the wire: status and phase, then (for
// status 0 and phases 0 and 1) the options, the routine's texts and
// body, and the column list whose form the kind decides. A reply is read
// whole into a scratch copy before the record changes.
//
//   status, phase                      32-bit each
//   [phase 1] options                  32-bit (low 16 bits)
//   kind, ident1, ident2, value        16-bit, text, text, 16-bit
//   text_c (64), text_d (1023), text_a, text_b, body (binary)
//   [phase 0] options
//   kind 0, 1: full column list, flag word (flag1..3 in bits 0..2)
//   kind 2:    names, text_e, text_f, char1, char2, char3, flag word (flag4, flag5)
//   other:     names
//   a column list: 32-bit count; a full entry: num (16), name, text, code
//   (16), len (32), small (32), flag (16), extra; a name entry: name.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/net_handle.h"
#include "sqlclient/internal/record_pass.h"
#include "vxsql/sqlstp.h"

// Converts the stored-procedure record between its C struct and its wire form, and creates and
// frees the struct. One writer, write_rec, serves both for measuring and for sending, since a
// WireOut without a buffer only counts. Reading goes the other way in two stages: read_rec decodes
// into a Scratch, then store copies that into the record's own heap, so a bad reply or lack of
// memory leaves the decoded fields as they were. Writer and reader must keep the same field order.
static_assert(sizeof(px_proccol_t) == 152 && offsetof(px_proccol_t, pc_code) == 132 &&
                  offsetof(px_proccol_t, pc_extra) == 144,
              "column entry: 152 bytes in natural C order");

using vxsql::WireIn;
using vxsql::WireOut;
using vxsql::wire_fail;

namespace {

constexpr int kNoMemory = -30011;
// A count of columns a reply may declare: each takes at least 4 bytes.
constexpr uint32_t kMaxColumns = 1u << 20;

// Kinds 0 and 1 have full column entries. The writer, the reader and store all ask here, so they
// agree on the form of the list.
bool full_list(int kind) { return kind == 0 || kind == 1; }

void put_text(WireOut &o, const char *s) { o.str(s ? s : "", SIZE_MAX); }

void dsn_msh_proccolinfolist(WireOut &o, const px_stpdump_t &r, bool full) {
  // A null array counts as no columns whatever ncols says, so the count written matches the
  // entries that follow it.
  const int n = r.cols ? r.ncols : 0;
  o.u32(static_cast<uint32_t>(n));
  for (int i = 0; i < n; ++i) {
    const px_proccol_t &c = r.cols[i];
    if (!full) {
      o.str(c.pc_name, 64);
      continue;
    }
    o.i16(c.pc_num);
    o.str(c.pc_name, 64);
    o.str(c.pc_text, 64);
    o.i16(static_cast<int16_t>(c.pc_code));
    o.u32(static_cast<uint32_t>(c.pc_len));
    // Widened with its sign: -2 goes out as 0xFFFFFFFE, and the reader narrows it back to -2.
    o.u32(static_cast<uint32_t>(static_cast<int32_t>(c.pc_small)));
    o.i16(c.pc_flag ? 1 : 0);
    put_text(o, c.pc_extra);
  }
}

void write_rec(WireOut &o, const px_stpdump_wrap_t &w) {
  o.u32(static_cast<uint32_t>(w.status));
  o.u32(static_cast<uint32_t>(w.phase));
  const px_stpdump_t *r = w.rec;
  // Without a record to carry, the message ends after these 8 bytes; the reader stops at the same
  // place by the same test on status and phase.
  if (w.status != 0 || (w.phase != 0 && w.phase != 1) || !r) return;
  if (w.phase == 1) o.u32(static_cast<uint32_t>(r->options & 0xFFFF));
  o.i16(static_cast<int16_t>(r->kind));
  put_text(o, r->ident1);
  put_text(o, r->ident2);
  o.i16(static_cast<int16_t>(r->value));
  o.str(r->text_c, 64);
  o.str(r->text_d, 1023);
  put_text(o, r->text_a);
  put_text(o, r->text_b);
  // A null body or a length of 0 or less is written as an empty value, so a negative length cannot
  // turn into a huge unsigned one.
  o.lvb(r->body, r->body && r->body_len > 0 ? static_cast<uint32_t>(r->body_len) : 0);
  if (w.phase == 0) o.u32(static_cast<uint32_t>(r->options & 0xFFFF));
  if (full_list(r->kind)) {
    dsn_msh_proccolinfolist(o, *r, true);
    // Packs the flags into one word: flag1 and flag3 set with flag2 clear give 1 + 4 = 5. store
    // takes the same bits apart.
    o.i16(static_cast<int16_t>((r->flag1 ? 1 : 0) | (r->flag2 ? 2 : 0) | (r->flag3 ? 4 : 0)));
  } else if (r->kind == 2) {
    dsn_msh_proccolinfolist(o, *r, false);
    put_text(o, r->text_e);
    put_text(o, r->text_f);
    o.u32(r->char1);
    o.u32(r->char2);
    o.u32(r->char3);
    o.i16(static_cast<int16_t>((r->flag4 ? 1 : 0) | (r->flag5 ? 2 : 0)));
  } else {
    dsn_msh_proccolinfolist(o, *r, false);
  }
}

// A whole decoded record before it is stored.
struct Scratch {
  int32_t options = 0, kind = 0, value = 0;
  std::string ident1, ident2, text_a, text_b, text_e, text_f, body;
  char text_c[65] = {}, text_d[1024] = {};
  struct Col {
    px_proccol_t c{};
    std::string extra;
  };
  std::vector<Col> cols;
  int flags = 0;
  unsigned char char1 = 0, char2 = 0, char3 = 0;
};

bool take(WireIn &in, std::string &out, size_t max) {
  if (!in.need(4)) return false;
  uint32_t n = 0;
  // Looks at the length without moving the read position, because item reads the same length word
  // again. The string is sized only after n has been held against the bytes left, so a false
  // length cannot cause a large allocation.
  dsn_umsh_ulong(nullptr, in.pos(), &n, in.flag());
  if (n > max || n > in.left()) {
    in.fail();
    return false;
  }
  out.assign(n, '\0');
  return in.item(out.data(), n, &n);
}

bool dsn_umsh_proccolinfolist_new(WireIn &in, Scratch &s, bool full) {
  const uint32_t n = in.u32();
  // Each entry takes at least the 4 bytes of a length word, so 40 bytes left allow at most 10
  // columns. The test has to come before the resize, which allocates from this count.
  if (!in.ok() || n > kMaxColumns || n > in.left() / 4) {
    in.fail();
    return false;
  }
  s.cols.resize(n);
  for (uint32_t i = 0; i < n && in.ok(); ++i) {
    Scratch::Col &c = s.cols[i];
    if (!full) {
      in.str(c.c.pc_name, 64);
      continue;
    }
    c.c.pc_num = in.i16();
    in.str(c.c.pc_name, 64);
    in.str(c.c.pc_text, 64);
    c.c.pc_code = in.i16();
    c.c.pc_len = in.i32();
    c.c.pc_small = static_cast<int16_t>(in.i32());
    c.c.pc_flag = in.i16() ? 1 : 0;
    take(in, c.extra, SIZE_MAX);
  }
  return in.ok();
}

bool read_rec(WireIn &in, int32_t phase, Scratch &s) {
  if (phase == 1) s.options = in.i32();
  s.kind = in.i16();
  take(in, s.ident1, SIZE_MAX);
  take(in, s.ident2, SIZE_MAX);
  s.value = in.i16();
  in.str(s.text_c, 64);
  in.str(s.text_d, 1023);
  take(in, s.text_a, SIZE_MAX);
  take(in, s.text_b, SIZE_MAX);
  take(in, s.body, SIZE_MAX);
  if (phase == 0) s.options = in.i32();
  // The results of the calls above are not looked at one by one; a failed reader is caught here,
  // before kind is trusted to choose the form of the rest.
  if (!in.ok()) return false;
  if (full_list(s.kind)) {
    dsn_umsh_proccolinfolist_new(in, s, true);
    s.flags = in.i16();
  } else if (s.kind == 2) {
    dsn_umsh_proccolinfolist_new(in, s, false);
    take(in, s.text_e, SIZE_MAX);
    take(in, s.text_f, SIZE_MAX);
    s.char1 = static_cast<unsigned char>(in.u32());
    s.char2 = static_cast<unsigned char>(in.u32());
    s.char3 = static_cast<unsigned char>(in.u32());
    s.flags = in.i16();
  } else {
    dsn_umsh_proccolinfolist_new(in, s, false);
  }
  return in.ok();
}

// Copies a text into the heap with a terminator. ok is only ever set to false, so one flag can
// collect the outcome of many calls.
char *heap_text(vxsql::hm_hdl_t *heap, const std::string &s, bool *ok) {
  char *p = static_cast<char *>(heap->hmh_alloc(s.size() + 1, 0));
  if (!p) {
    *ok = false;
    return nullptr;
  }
  memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

// Moves a decoded record into the record's heap; false without memory
// (the record then keeps what it held).
bool store(const Scratch &s, px_stpdump_t *r) {
  vxsql::hm_hdl_t *heap = r->heap;
  if (!heap) return false;
  bool ok = true;
  // All allocations are made before the first field of r changes. Past the test of ok nothing can
  // fail, which is what keeps the record whole when memory runs out.
  char *ident1 = heap_text(heap, s.ident1, &ok), *ident2 = heap_text(heap, s.ident2, &ok);
  char *text_a = heap_text(heap, s.text_a, &ok), *text_b = heap_text(heap, s.text_b, &ok);
  char *text_e = s.kind == 2 ? heap_text(heap, s.text_e, &ok) : nullptr;
  char *text_f = s.kind == 2 ? heap_text(heap, s.text_f, &ok) : nullptr;
  void *body = s.body.empty() ? nullptr : heap->hmh_alloc(s.body.size(), 0);
  if (!s.body.empty() && !body) ok = false;
  px_proccol_t *cols = s.cols.empty() ? nullptr
                                      : static_cast<px_proccol_t *>(heap->hmh_alloc(sizeof(px_proccol_t) * s.cols.size(), 0));
  if (!s.cols.empty() && !cols) ok = false;
  for (size_t i = 0; ok && i < s.cols.size(); ++i) {
    cols[i] = s.cols[i].c;
    // Name-only lists carry no extra text, so the pointer is null for them.
    cols[i].pc_extra = full_list(s.kind) ? heap_text(heap, s.cols[i].extra, &ok) : nullptr;
  }
  if (!ok) return false;
  if (body) memcpy(body, s.body.data(), s.body.size());
  r->options = s.options & 0xFFFF;
  r->kind = s.kind;
  r->ident1 = ident1;
  r->ident2 = ident2;
  r->value = s.value;
  // The length copied is that of the record's field, so the scratch arrays must not be made
  // smaller than it.
  memcpy(r->text_c, s.text_c, sizeof r->text_c);
  memcpy(r->text_d, s.text_d, sizeof r->text_d);
  r->text_a = text_a;
  r->text_b = text_b;
  r->body = body;
  r->body_len = static_cast<int32_t>(s.body.size());
  r->cols = cols;
  r->ncols = static_cast<int32_t>(s.cols.size());
  // Only the fields that belong to this kind are set. After a record of kind 0, text_e, text_f and
  // the chars keep their former values, so users of the record must look at kind first.
  if (full_list(s.kind)) {
    r->flag1 = s.flags & 1 ? 1 : 0;
    r->flag2 = s.flags & 2 ? 1 : 0;
    r->flag3 = s.flags & 4 ? 1 : 0;
  } else if (s.kind == 2) {
    r->text_e = text_e;
    r->text_f = text_f;
    r->char1 = s.char1, r->char2 = s.char2, r->char3 = s.char3;
    r->flag4 = s.flags & 1 ? 1 : 0;
    r->flag5 = s.flags & 2 ? 1 : 0;
  }
  return true;
}

}  // namespace

namespace vxsql {

int read_stpdump_record(dnw_hdl_t *h, const char *in, px_stpdump_wrap_t *w, char flag, RecordPass pass) {
  // An error already on the handle ends the call before any byte is read, and the first error is
  // kept.
  if (h && h->error() != 0) return -1;
  WireIn r(h, in, flag);
  const int32_t status = r.i32(), phase = r.i32();
  if (!r.ok()) return wire_fail(h, r.code());
  const bool stores = pass != RecordPass::kCheck;
  // A nonzero status or another phase brings no record: only the two leading words are consumed,
  // and they are stored unless this is the check pass.
  if (status != 0 || (phase != 0 && phase != 1) || !w->rec) {
    if (stores) {
      w->status = status;
      w->phase = phase;
    }
    return r.consumed();
  }
  Scratch s;
  if (!read_rec(r, phase, s)) return wire_fail(h, r.code());
  // The check pass decodes everything and returns the length, but leaves w and its record alone.
  if (!stores) return r.consumed();
  if (!store(s, w->rec)) return wire_fail(h, kNoMemory);
  // Set after store, so that without memory w keeps its former status and phase as well.
  w->status = status;
  w->phase = phase;
  return r.consumed();
}

}  // namespace vxsql

extern "C" {

int get_px_stpdump_size(const px_stpdump_wrap_t *w, char flag) {
  if (!w) return 8;
  // With a null buffer the writer only counts, so the size comes from the same code as the bytes.
  WireOut o{nullptr, 0, flag};
  write_rec(o, *w);
  return o.n;
}

int dsn_msh_px_stpdump(dnw_hdl_t *, char *out, const px_stpdump_wrap_t *w, char flag) {
  if (!w) return 0;
  WireOut o{out, 0, flag};
  write_rec(o, *w);
  return o.n;
}

int dsn_umsh_px_stpdump(dnw_hdl_t *h, const char *in, px_stpdump_wrap_t *w, char flag) {
  return vxsql::read_stpdump_record(h, in, w, flag, vxsql::RecordPass::kWhole);
}

px_stpdump_t *alloc_px_stpdump_t(void) {
  // Zeroed memory makes a valid empty record: null texts are written as empty strings and null
  // cols as a count of 0.
  auto *r = static_cast<px_stpdump_t *>(calloc(1, sizeof(px_stpdump_t)));
  if (!r) return nullptr;
  vxsql::hm_hdl_t local(1, vxsql::ALLOC_DEFAULT);
  r->heap = new (local) vxsql::hm_hdl_t(local, vxsql::ALLOC_DEFAULT);
  if (!r->heap) {
    // The caller gets either a record with a heap or null, since store cannot work without the
    // heap.
    free(r);
    return nullptr;
  }
  return r;
}

void free_px_stpdump_t(px_stpdump_t *r) {
  if (!r) return;
  if (r->heap) {
    // The texts, body and columns placed by store live in this heap, so pointers taken from the
    // record end with it. The heap goes first because r holds the only pointer to it.
    r->heap->hmh_hdl_free();
    delete r->heap;
  }
  free(r);
}

}  // extern "C"
