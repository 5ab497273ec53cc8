// The core's copy of every record of one open file into another in one
// request: by whole engine batches in physical order for a raw copy
// between files that store their records alike, else record by record
// through the core's own next and write.
#include <cstdio>
#include <cstring>
#include <memory>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxtran.h"

namespace {

constexpr int32_t kTranMode = 0x60000, kFullLog = 0x60000;
constexpr int32_t kBatchDone = 428;
constexpr size_t kCommHead = offsetof(VX_COMM_INPUT, var);
constexpr size_t kReplyHead = offsetof(VX_COMM_OUTPUT, var);
// The most a record image may announce before it sizes an area.
constexpr int64_t kMostRecord = 16 << 20;

void error(VX_ERROR *err, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(err, line, "vxs_copy", logical, vexel, system, msg);
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_copy", nullptr, FileDebugEvent,
               nullptr, msg);
}

size_t round8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

void put32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }  // the engine client's own order

// Both batches ended, whatever state they are in.
void cancel_batches(const VX_COPY_INPUT *in) {
  CHGBAT(0);
  BATSETX(in->fromfilno, nullptr, nullptr, 0, VXBAT_CANCEL);
  CHGBAT(1);
  BATSETX(in->tofilno, nullptr, nullptr, 0, VXBAT_CANCEL);
}

uint32_t get32(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

// The entries of a physical read (each record behind its position, and
// behind its length when the file has a variable part) made the entries an
// insert takes (the records without their positions), in place: false
// when an entry reaches past the entries read.
bool drop_positions(unsigned char *entries, size_t room, uint32_t count, bool var, bool huge, size_t reclen) {
  const size_t pos = huge ? 8 : 4;
  size_t from = 0, to = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (room - from < pos + (var ? 4 : 0)) return false;
    from += pos;
    size_t len = reclen, head = 0;
    if (var) len = get32(entries + from), head = 4;
    if (room - from - head < len) return false;
    memmove(entries + to, entries + from, head + len);
    from += head + len, to += head + len;
  }
  return true;
}

int32_t copy_batches(const VX_COPY_INPUT *in, VX_OUTPUT *out) {
  const int64_t want = static_cast<int64_t>(in->maxlen) * 10;
  const size_t size = round8(want > 65535 ? static_cast<size_t>(want) : 65536);
  std::unique_ptr<unsigned char[]> buf(new (std::nothrow) unsigned char[size]());
  if (!buf) {
    error(&out->err, __LINE__, 14, 0, 0, "out of memory");
    cancel_batches(in);
    return 0;
  }
  unsigned char *head = buf.get();
  put32(head + 12, static_cast<uint32_t>(in->current_offseth));
  put32(head + 16, static_cast<uint32_t>(in->current_offset));
  const VRLEN room = static_cast<VRLEN>(size - 20);
  const bool own = (in->todrvfilemode & kTranMode) && !(in->env & (0x2 | 0x1000));
  const COUNT tranmode = (in->todrvfilemode & kFullLog) == kFullLog ? 0x32 : 0x12;
  char msg[64];
  CHGBAT(0);
  debug(__LINE__, "BATSETX(BAT_GET|BAT_PHYS)");
  int16_t r = BATSETX(in->fromfilno, head, head + 20, room, 0x390803);
  // Entries carry their length for a file with a variable part, and for
  // a fixed-length one the server keeps as a variable-length one.
  const bool var = (GETFIL(in->fromfilno, 3) & 0x4) || (GETFIL(in->fromfilno, 34) & 0x400);
  const bool huge = (GETFIL(in->fromfilno, 26) & 0x40) != 0;
  const LONG reclen = GETFIL(in->fromfilno, 1);
  while (r == 0) {
    if (!drop_positions(head + 20, static_cast<size_t>(room), get32(head + 8), var, huge,
                        reclen > 0 ? static_cast<size_t>(reclen) : 0)) {
      error(&out->err, __LINE__, 19, 0, 0, "BATSETX(BAT_GET|BAT_PHYS): entries past the records read");
      cancel_batches(in);
      return 0;
    }
    CHGBAT(1);
    if (own) {
      snprintf(msg, sizeof msg, "TRANBEG(%d)", tranmode);
      debug(__LINE__, msg);
      if (!TRANBEG(tranmode)) {
        error(&out->err, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
        cancel_batches(in);
        return 0;
      }
    }
    if (BATSETX(in->tofilno, head, nullptr, room, 0x200006) != 0) {
      error(&out->err, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "BATSETX(BAT_INS)");
      if (own && TRANABTX(9) != 0)
        error(&out->err, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANABTX(vxKEEP)");
      cancel_batches(in);
      return 0;
    }
    if (own && TRANEND(9) != 0) {
      error(&out->err, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANEND(vxKEEP)");
      cancel_batches(in);
      return 0;
    }
    CHGBAT(0);
    r = BATSETX(in->fromfilno, head, head + 20, room, VXBAT_NEXT);
  }
  cancel_batches(in);
  if (r == kBatchDone) return 1;
  error(&out->err, __LINE__, 19, r, vxcb_engine_system(), "BATSETX(BAT_GET|BAT_PHYS)");
  return 0;
}

int32_t copy_records(const VX_COPY_INPUT *in, VX_OUTPUT *out) {
  const int32_t rechdr = vxcbStructverHas(in->hdr.structver, 8) ? in->rechdr : 0;
  const int64_t announced = static_cast<int64_t>(rechdr) + in->maxlen;
  if (in->maxlen < 0 || announced > kMostRecord) {
    error(&out->err, __LINE__, 2, 0, 0, "invalid record length");
    return 0;
  }
  const size_t area = round8(static_cast<size_t>(announced));
  // The reply blocks of the core's record operations: 104 bytes, then the
  // record.
  const size_t l_read = sizeof(VX_COMM_INPUT), l_rreply = 104 + area;
  const size_t l_write = kCommHead + area + 8, l_wreply = 104;
  std::unique_ptr<unsigned char[]> read(new (std::nothrow) unsigned char[l_read]()),
      rreply(new (std::nothrow) unsigned char[l_rreply]()), write(new (std::nothrow) unsigned char[l_write]()),
      wreply(new (std::nothrow) unsigned char[l_wreply]());
  if (!read || !rreply || !write || !wreply) {
    error(&out->err, __LINE__, 14, 0, 0, "out of memory");
    return 0;
  }
  auto *rq = reinterpret_cast<VX_COMM_INPUT *>(read.get());
  rq->hdr = in->hdr;
  rq->hdr.function = VXFN_NEXTPREV;
  rq->context = in->context, rq->env = in->env, rq->drvfilemode = in->drvfilemode;
  // Every record is copied: a next read of a source whose position is not
  // yet defined (as a fresh open leaves it) starts at its first record.
  const int32_t op = in->keytype & 0xF000;
  rq->keyno = in->keyno, rq->keytype = (in->keytype & ~0xF000) | (op == 0x2000 ? 0x3000 : op);
  rq->maxlen = in->maxlen;
  rq->current_offset = in->current_offset, rq->current_offseth = in->current_offseth;
  rq->filno = in->fromfilno, rq->filno16 = static_cast<int16_t>(in->fromfilno);
  rq->rechdr = static_cast<uint8_t>(rechdr);
  auto *wq = reinterpret_cast<VX_COMM_INPUT *>(write.get());
  wq->hdr = in->hdr;
  wq->hdr.function = VXFN_WRITE;
  wq->context = in->context;
  wq->env = vxcbStructverHas(in->hdr.structver, 8) ? in->toenv : in->env;
  wq->drvfilemode = in->todrvfilemode;
  wq->filno = in->tofilno, wq->filno16 = static_cast<int16_t>(in->tofilno);
  wq->rechdr = static_cast<uint8_t>(rechdr);
  const auto *rr = reinterpret_cast<const VX_COMM_OUTPUT *>(rreply.get());
  const auto *wr = reinterpret_cast<const VX_COMM_OUTPUT *>(wreply.get());
  for (;;) {
    memset(rreply.get(), 0, l_rreply);
    int32_t lr = static_cast<int32_t>(l_rreply);
    const int32_t len = vxs_nextprev(read.get(), static_cast<int32_t>(l_read), rreply.get(), &lr);
    if (len <= 0) {
      if (rr->hdr.err.logical == 25) return 1;  // the source's end
      out->err.logical = rr->hdr.err.logical ? rr->hdr.err.logical : 19;
      out->err.vexel = rr->hdr.err.vexel, out->err.system = rr->hdr.err.system;
      return 0;
    }
    // The record image: its header and the record, within the reply.
    const int64_t image = static_cast<int64_t>(rechdr) + len;
    if (image > static_cast<int64_t>(area)) {
      error(&out->err, __LINE__, 13, 0, 0, "record is too large");
      return 0;
    }
    wq->maxlen = len;
    memcpy(wq->var, rr->var, static_cast<size_t>(image));
    memset(wreply.get(), 0, l_wreply);
    int32_t lw = static_cast<int32_t>(l_wreply);
    if (vxs_write(write.get(), static_cast<int32_t>(l_write), wreply.get(), &lw) <= 0 || wr->hdr.err.logical) {
      out->err.logical = wr->hdr.err.logical ? wr->hdr.err.logical : 19;
      out->err.vexel = wr->hdr.err.vexel, out->err.system = wr->hdr.err.system;
      return 0;
    }
    rq->env = rr->env;
    rq->current_offset = rr->record, rq->current_offseth = rr->recordh;
  }
}

}  // namespace

int32_t vxs_copy(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || l_input < static_cast<int32_t>(sizeof(VX_COPY_INPUT))) return 0;
  const auto *in = static_cast<const VX_COPY_INPUT *>(input);
  auto *out = static_cast<VX_OUTPUT *>(output);
  if (l_output) *l_output = sizeof(VX_COPY_OUTPUT);
  const int32_t from = GETFIL(in->fromfilno, 3), to = GETFIL(in->tofilno, 3);
  const bool same = ((from ^ to) & 0x4) == 0;
  if (same && (in->drvfilemode & 0x8000)) return copy_batches(in, out);
  return copy_records(in, out);
}
