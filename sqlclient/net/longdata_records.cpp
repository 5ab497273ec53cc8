// Long values piece by piece: the put-data and get-data records, and the
// two readers that take a string or a binary item into memory of a heap.
#include <stddef.h>
#include <string.h>

#include "sqlclient/internal/heap.h"
#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/net_handle.h"
#include "sqlclient/internal/record_pass.h"
#include "vxsql/sqlrecords.h"

using vxsql::WireIn;
using vxsql::WireOut;
using vxsql::wire_fail;

static_assert(sizeof(sn_dataitem_t) == 40 && offsetof(sn_dataitem_t, destination) == 8 &&
                  offsetof(sn_dataitem_t, source) == 24 && offsetof(sn_dataitem_t, kind) == 32,
              "data item: 40 bytes in natural C order");

namespace {

constexpr int kNetManager = 22;
constexpr int kNoMemory = -30011;
constexpr int kInternal = -20000;
constexpr int kInvalidBuf = -20066;
constexpr int kLongBinary = 15;   // LVARBINARY: a long value of `length` bytes
constexpr size_t kSourceMax = 65500;
constexpr size_t kBinaryBuf = 65504;

bool is_text(int t) { return t == 1 || (t >= 14 && t <= 15) || (t >= 17 && t <= 25); }
// CHARACTER and NCHAR pieces travel as exactly `length` bytes.
bool fixed_text(int t) { return t == 1 || t == 17; }
uint32_t len_of(int32_t length) { return length > 0 ? static_cast<uint32_t>(length) : 0; }

// The bytes the caller's destination holds, from the kind and length it
// asked for: a text takes `length` characters and its terminator, a
// binary value its length word and `length` bytes, a fixed-size value
// its type's size (or `length`, when larger).
size_t capacity(const sn_dataitem_t &it) {
  const size_t len = len_of(it.length);
  if (it.kind == kLongBinary) return len;
  if (is_text(it.kind)) return len + 1;
  if (it.kind == 12 || it.kind == 26) return 4 + len;
  const size_t fixed = vxsql::value_fixed_size(it.kind);
  return fixed > len ? fixed : len;
}

// Reads one value of `kind` into `dest` of `cap` bytes; for a long value
// the wire size goes to *wire.
bool read_piece(WireIn &in, void *dest, size_t cap, int kind, int32_t *wire) {
  if (kind == kLongBinary) {
    const char *at = in.pos();
    uint32_t n = 0;
    if (!in.item(dest, cap, &n)) return false;
    if (wire) *wire = static_cast<int32_t>(in.pos() - at);
    return true;
  }
  return vxsql::get_value(in, dest, cap, kind);
}

// Accepts what read_piece would store, storing nothing.
bool check_piece(WireIn &in, size_t cap, int kind) {
  if (kind != kLongBinary) return vxsql::check_value(in, cap, kind);
  if (!in.need(4)) return false;
  uint32_t n = 0;
  dsn_umsh_ulong(nullptr, in.pos(), &n, in.flag());
  const size_t whole = 4 + ((static_cast<size_t>(n) + 3) & ~size_t{3});
  if (n > cap || in.left() < whole) {
    in.fail();
    return false;
  }
  in.skip(whole);
  return true;
}

int direction_fault(const char *name, int code) {
  vxsql::log_panic_err(kNetManager, name, "client or server", code);
  return -1;
}

int write_put(dnw_hdl_t *h, WireOut &o, const sn_putdata_t &r) {
  if (r.direction != 0 && r.direction != 1) {
    if (!o.p) return direction_fault("get_size_sn_putdata_t", kInternal);
    direction_fault("dsn_msh_sn_putdata_t", kNoMemory);
    return wire_fail(h, kNoMemory);
  }
  o.u32(static_cast<uint32_t>(r.status));
  o.i16(r.direction == 0 ? 1 : 0);
  if (r.direction == 1) return o.n;
  const sn_dataitem_t *it = r.item;
  if (!it) return wire_fail(h, kInvalidBuf);
  o.i16(it->kind);
  o.u32(static_cast<uint32_t>(it->length));
  o.u32(static_cast<uint32_t>(it->offset));
  if (it->length >= 0 && it->destination) {
    // A long value and a CHARACTER or NCHAR piece: exactly `length` bytes.
    if (it->kind == kLongBinary || fixed_text(it->kind)) o.lvb(it->destination, len_of(it->length));
    else o.value(it->destination, it->kind, is_text(it->kind) ? len_of(it->length) : SIZE_MAX);
  }
  o.str(it->source, SIZE_MAX);
  return (o.n + 3) & ~3;
}

int write_get(dnw_hdl_t *h, WireOut &o, const sn_getdata_t &r) {
  if (r.direction != 0 && r.direction != 1) {
    if (!o.p) return direction_fault("get_size_sn_getdata_t", kInternal);
    direction_fault("dsn_msh_sn_getdata_t", kInternal);
    o.u32(static_cast<uint32_t>(r.status));  // the status alone
    return o.n;
  }
  o.u32(static_cast<uint32_t>(r.status));
  o.i16(r.direction == 0 ? 1 : 0);
  if (r.direction == 1 && r.status != 0) return o.n;
  const sn_dataitem_t *it = r.item;
  if (!it) return wire_fail(h, kInvalidBuf);
  o.i16(it->kind);
  if (r.direction == 0) {
    o.u32(static_cast<uint32_t>(it->length));
    o.u32(static_cast<uint32_t>(it->offset));
    o.str(it->source, SIZE_MAX);
    return (o.n + 3) & ~3;
  }
  o.u32(static_cast<uint32_t>(it->offset));
  if (it->kind == kLongBinary) {
    o.lvb(it->destination, len_of(it->length));
  } else if (vxsql::value_fixed_size(it->kind) || is_text(it->kind)) {
    if (!it->destination) {
      vxsql::log_panic_err(kNetManager, "dsn_msh_sn_getdata_t", "invalid buf", kInvalidBuf);
      return wire_fail(h, kInvalidBuf);
    }
    o.value(it->destination, it->kind, is_text(it->kind) ? len_of(it->length) : SIZE_MAX);
  }
  return (o.n + 3) & ~3;
}

// A new item from the handle's heap, with the source area of the request.
sn_dataitem_t *new_item(dnw_hdl_t *h) {
  auto *it = static_cast<sn_dataitem_t *>(h->dsn_alloc(sizeof(sn_dataitem_t)));
  if (it) memset(it, 0, sizeof *it);
  return it;
}

void free_item(dnw_hdl_t *h, sn_dataitem_t *it) {
  if (!h || !it) return;
  if (it->destination) h->dsn_free(it->destination);
  if (it->source) h->dsn_free(it->source);
  h->dsn_free(it);
}

bool read_source(WireIn &in, dnw_hdl_t *h, sn_dataitem_t *it, const char *who) {
  it->source = static_cast<char *>(h->dsn_alloc(kSourceMax + 1));
  if (!it->source) {
    vxsql::log_panic_err(kNetManager, who, "no mem", kNoMemory);
    in.fail(kNoMemory);
    return false;
  }
  return in.str(it->source, kSourceMax);
}

// The server's side of a put-data request, after status and marker.
bool read_put_request(WireIn &in, dnw_hdl_t *h, sn_dataitem_t **out) {
  sn_dataitem_t *it = new_item(h);
  if (!it) {
    vxsql::log_panic_err(kNetManager, "unmsh_putdata_t", "no mem", kNoMemory);
    in.fail(kNoMemory);
    return false;
  }
  it->kind = in.i16();
  it->length = in.i32();
  it->offset = in.i32();
  bool ok = in.ok();
  if (ok && it->length != -1) {
    size_t bytes = 0;
    if (it->kind == kLongBinary) bytes = len_of(it->length);
    else if (it->kind == 12 || it->kind == 26) bytes = kBinaryBuf;
    else if (fixed_text(it->kind)) bytes = len_of(it->length) + 1;
    else {
      vxsql::log_panic_err(kNetManager, "unmsh_putdata_t", "wrong types ", kInternal);
      in.fail(kInternal);
      ok = false;
    }
    // A length the body cannot hold is refused before it sizes a buffer.
    if (ok && (it->length < 0 || (it->kind != 12 && it->kind != 26 && in.left() < 4 + len_of(it->length)))) {
      in.fail();
      ok = false;
    }
    if (ok && bytes) {
      it->destination = h->dsn_alloc(bytes);
      if (!it->destination) {
        vxsql::log_panic_err(kNetManager, "unmsh_putdata_t", "no mem", kNoMemory);
        in.fail(kNoMemory);
        ok = false;
      }
    }
    if (ok) {
      if (fixed_text(it->kind)) ok = in.str(static_cast<char *>(it->destination), len_of(it->length));
      else ok = read_piece(in, it->destination, bytes, it->kind, nullptr);
    }
  }
  if (ok) ok = read_source(in, h, it, "unmsh_putdata_t");
  if (!ok) {
    free_item(h, it);
    return false;
  }
  *out = it;
  return true;
}

bool read_get_request(WireIn &in, dnw_hdl_t *h, sn_dataitem_t **out) {
  sn_dataitem_t *it = new_item(h);
  if (!it) {
    vxsql::log_panic_err(kNetManager, "unmsh_getdata_t", "no mem", kNoMemory);
    in.fail(kNoMemory);
    return false;
  }
  it->kind = in.i16();
  it->length = in.i32();
  it->offset = in.i32();
  if (!in.ok() || !read_source(in, h, it, "unmsh_getdata_t")) {
    free_item(h, it);
    return false;
  }
  *out = it;
  return true;
}

// Reads a length and bytes into a new block of `heap`: the bytes
// consumed, 0 for nothing read or no memory, -1 for a body too short.
int read_new(dnw_hdl_t *h, vxsql::hm_hdl_t *heap, const char *in, void **out, char flag, bool text,
             const char *who) {
  if (!heap || !in) return 0;
  WireIn w(h, in, flag);
  if (!w.need(4)) return wire_fail(h, DSN_ERR_PACKET_SIZE);
  uint32_t n = 0;
  dsn_umsh_ulong(h, in, &n, flag);
  if (n == 0) return 4;
  // Sized in size_t: a length near 2^32 must not wrap the item's size.
  if (w.left() < 4 + ((static_cast<size_t>(n) + 3) & ~size_t{3})) return wire_fail(h, DSN_ERR_PACKET_SIZE);
  char *block = static_cast<char *>(heap->hmh_alloc(static_cast<size_t>(n) + (text ? 1 : 0), 0));
  if (!block) {
    vxsql::log_panic_err(kNetManager, who, "no mem", kNoMemory);
    wire_fail(h, kNoMemory);
    return 0;
  }
  memcpy(block, in + 4, n);
  if (text) block[n] = '\0';
  *out = block;
  return dsn_get_size_LVB(n);
}

}  // namespace

namespace vxsql {

int read_putdata_record(dnw_hdl_t *h, const char *in, sn_putdata_t *r, char flag, RecordPass pass) {
  if (h && h->error() != 0) return -1;
  WireIn w(h, in, flag);
  const int32_t status = w.i32();
  const uint32_t marker = w.u32() & 0xFFFF;
  if (!w.ok()) return wire_fail(h, w.code());
  if (marker == 1) {
    // The request form reaches only the server's side, which reads it whole.
    sn_dataitem_t *it = nullptr;
    if (!h || pass != RecordPass::kWhole || !read_put_request(w, h, &it)) return wire_fail(h, w.code());
    r->item = it;
  } else if (marker != 0) {
    vxsql::log_panic_err(kNetManager, "unmsh_putdata_t", "client or server", kInternal);
    return wire_fail(h, kInternal);
  }
  if (pass != RecordPass::kCheck) {
    r->status = status;
    r->direction = static_cast<int32_t>(marker);
  }
  return w.consumed();
}

int read_getdata_record(dnw_hdl_t *h, const char *in, sn_getdata_t *r, char flag, RecordPass pass) {
  if (h && h->error() != 0) return -1;
  WireIn w(h, in, flag);
  const int32_t status = w.i32();
  const uint32_t marker = w.u32() & 0xFFFF;
  if (!w.ok()) return wire_fail(h, w.code());
  const bool stores = pass != RecordPass::kCheck;
  if (marker == 1) {
    sn_dataitem_t *it = nullptr;
    if (!h || pass != RecordPass::kWhole || !read_get_request(w, h, &it)) return wire_fail(h, w.code());
    r->item = it;
  } else if (marker != 0) {
    vxsql::log_panic_err(kNetManager, "unmsh_getdata_t", "client or server", kInternal);
    return wire_fail(h, kInternal);
  } else if (status == 0) {
    sn_dataitem_t *it = r->item;
    if (!it) return wire_fail(h, DSN_ERR_PACKET_SIZE);
    const int16_t kind = w.i16();
    const int32_t offset = w.i32();
    if (!w.ok()) return wire_fail(h, w.code());
    // The destination takes what the caller asked for and no more; the
    // value readers check every bound before they store a byte, and the
    // item's members change only once the value is in.
    const size_t cap = it->destination ? capacity(*it) : 0;
    if (!stores) return check_piece(w, cap, kind) ? w.consumed() : wire_fail(h, w.code());
    int32_t wire = it->length;
    if (!read_piece(w, it->destination, cap, kind, &wire)) return wire_fail(h, w.code());
    it->kind = kind;
    it->offset = offset;
    if (kind == kLongBinary) it->length = wire;
  }
  if (stores) {
    r->status = status;
    r->direction = static_cast<int32_t>(marker);
  }
  return w.consumed();
}

}  // namespace vxsql

extern "C" {

int dsn_msh_sn_putdata_t(dnw_hdl_t *h, char *out, const sn_putdata_t *r, char flag) {
  WireOut o{out, 0, flag};
  return write_put(h, o, *r);
}
int get_size_sn_putdata_t(const sn_putdata_t *r) {
  WireOut o{nullptr, 0, 0};
  return write_put(nullptr, o, *r);
}

int dsn_umsh_sn_putdata_t(dnw_hdl_t *h, const char *in, sn_putdata_t *r, char flag) {
  return vxsql::read_putdata_record(h, in, r, flag, vxsql::RecordPass::kWhole);
}

int dsn_msh_sn_getdata_t(dnw_hdl_t *h, char *out, const sn_getdata_t *r, char flag) {
  WireOut o{out, 0, flag};
  return write_get(h, o, *r);
}
int get_size_sn_getdata_t(const sn_getdata_t *r) {
  WireOut o{nullptr, 0, 0};
  return write_get(nullptr, o, *r);
}

int dsn_umsh_sn_getdata_t(dnw_hdl_t *h, const char *in, sn_getdata_t *r, char flag) {
  return vxsql::read_getdata_record(h, in, r, flag, vxsql::RecordPass::kWhole);
}

int dsn_alloc_sn_putdata_t(dnw_hdl_t *, sn_putdata_t *r) {
  r->item = nullptr;
  return 0;
}
int dsn_free_sn_putdata_t(dnw_hdl_t *h, sn_putdata_t *r) {
  free_item(h, r->item);
  r->item = nullptr;
  return 0;
}
int dsn_alloc_sn_getdata_t(dnw_hdl_t *, sn_getdata_t *r) {
  r->item = nullptr;
  return 0;
}
int dsn_free_sn_getdata_t(dnw_hdl_t *h, sn_getdata_t *r) {
  free_item(h, r->item);
  r->item = nullptr;
  return 0;
}

int dsn_umsh_charptr_new(dnw_hdl_t *h, vxsql_heap_t *heap, const char *in, char **text, char flag) {
  void *block = nullptr;
  const int n = read_new(h, heap, in, &block, flag, true, "dsn_umsh_charptr_new");
  if (block) *text = static_cast<char *>(block);
  return n;
}

int dsn_umsh_binary_new(dnw_hdl_t *h, vxsql_heap_t *heap, const char *in, void **data, char flag) {
  void *block = nullptr;
  const int n = read_new(h, heap, in, &block, flag, false, "dsn_umsh_binary_new");
  if (block) *data = block;
  return n;
}

}  // extern "C"
