// The core's batch of sequential reads: when the client offers a prefetch
// buffer on its second READ NEXT (or PREVIOUS) in a row, one reply carries
// as many following records as that buffer holds.
//
// Batch layout in the reply's data area, entry after entry (only the total
// is rounded to 8): 4 bytes recordh, 4 bytes record (our byte order), for a
// variable-length file 4 bytes record length with header, then the record
// with its header. The reply head describes the first record.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataOut = offsetof(VX_COMM_OUTPUT, var);
constexpr int32_t kMaxRecord = 16 << 20;
constexpr int32_t kForward = 0x100000, kBackward = 0x200000, kPrefetched = kForward | kBackward;
constexpr int32_t kAtCurrent = 0x1000000;
constexpr int32_t kWasNext = 0x20, kWasPrev = 0x40;
constexpr int32_t kNext = 0x2000, kPrev = 0x4000;

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_nextprev", nullptr, PrefetchDebugEvent,
               nullptr, msg);
}

void put32(unsigned char *p, int32_t v) { memcpy(p, &v, 4); }

}  // namespace

bool vxs_batch_wanted(const VX_COMM_INPUT *in, const VX_COMM_OUTPUT *out) {
  if (in->fetsiz <= 0) return false;
  const int32_t op = in->keytype & 0xF000;
  const int32_t sv = in->hdr.structver;
  if (op & kNext)
    return vxcbStructverHas(sv, 11) ? (in->env2 & kWasNext) != 0 : !(out->env & kAtCurrent);
  if (op & kPrev) return (in->env2 & kWasPrev) && vxcbStructverHas(sv, 128);
  return false;
}

int32_t vxs_nextprev_batch(void *input, int32_t l_input, void *output, int32_t *l_output) {
  auto *in = static_cast<VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  const int32_t cap = *l_output;
  *l_output = kReplyHead;
  char msg[120];
  const int32_t reclen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || reclen > kMaxRecord) {
    vxcb_core_error(&out->hdr.err, __LINE__, "vxs_nextprev", 2, 0, 0, "invalid record length");
    return 0;
  }
  const int32_t worklen = kReplyHead + ((reclen + 7) & ~7);
  auto *work = static_cast<VX_COMM_OUTPUT *>(calloc(1, static_cast<size_t>(worklen)));
  if (!work) {
    vxcb_core_error(&out->hdr.err, __LINE__, "vxs_nextprev", 14, 0, 0, "out of memory");
    return 0;
  }
  out->env &= ~kPrefetched;
  memcpy(work, out, kReplyHead);
  int32_t wl = worklen;
  int32_t r = vxs_nextprev2(in, l_input, work, &wl);
  if (!r || work->hdr.err.logical) {
    // The single read's reply stands, as far as the caller's room reaches.
    const int32_t n = wl < cap ? wl : cap;
    memcpy(out, work, static_cast<size_t>(n > kReplyHead ? n : kReplyHead));
    *l_output = n;
    free(work);
    return 0;
  }
  const bool var = (in->drvfilemode & 0x10000) != 0;
  const int32_t entryhead = var ? 12 : 8;
  work->env |= (in->keytype & kPrev) && !(in->keytype & kNext) ? kBackward : kForward;
  memcpy(out, work, kReplyHead);
  out->fetret = 0;
  // The batch fits both the client's buffer and the reply it is written
  // into (in the process nobody else checks the second).
  int64_t limit = in->fetsiz;
  if (limit > cap - kReplyHead) limit = cap - kReplyHead;
  if (limit < entryhead + r) {
    snprintf(msg, sizeof msg, "prefetch buffer size is smaller than prefetched record length: %lld < %d",
             static_cast<long long>(limit), entryhead + r);
    vxcb_core_error(&out->hdr.err, __LINE__, "vxs_nextprev", 19, 0, 0, msg);
    free(work);
    return 0;
  }
  unsigned char *data = reinterpret_cast<unsigned char *>(out) + kDataOut;
  int32_t total = 0;
  for (;;) {
    int32_t len = r;
    if (var && len > reclen) {
      snprintf(msg, sizeof msg, "prefetched record length greater than maximum: %d > %d", len, reclen);
      debug(__LINE__, msg);
      len = reclen;
    } else if (!var && len != reclen) {
      snprintf(msg, sizeof msg, "unexpected fixed record length: %d != %d", len, reclen);
      debug(__LINE__, msg);
      len = reclen;
    }
    unsigned char *e = data + total;
    put32(e, work->recordh);
    put32(e + 4, work->record);
    if (var) put32(e + 8, len);
    memcpy(e + entryhead, reinterpret_cast<unsigned char *>(work) + kDataOut, static_cast<size_t>(len));
    ++out->fetret;
    total += entryhead + len;
    if (limit < static_cast<int64_t>(entryhead) + total + reclen) break;
    wl = worklen;
    work->hdr.err = VX_ERROR{};
    r = vxs_nextprev2(in, l_input, work, &wl);
    if (!r || work->hdr.err.logical) {
      if (work->hdr.err.logical == 25)
        snprintf(msg, sizeof msg, "stopped after %u records due to end of file", static_cast<unsigned>(out->fetret));
      else
        snprintf(msg, sizeof msg, "stopped after %u records due to error: %d:%d:%d", static_cast<unsigned>(out->fetret),
                 work->hdr.err.logical, work->hdr.err.vexel, work->hdr.err.system);
      debug(__LINE__, msg);
      break;
    }
  }
  *l_output += (total + 7) & ~7;
  snprintf(msg, sizeof msg, "returning %u records in %d bytes", static_cast<unsigned>(out->fetret), total);
  debug(__LINE__, msg);
  free(work);
  return total;
}
