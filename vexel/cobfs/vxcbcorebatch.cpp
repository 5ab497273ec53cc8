// The core's batch write: the records a client queued with WRITE added in
// one request, inside the client's transaction or one of the batch's own,
// the records before a failing one kept when the client asks for their
// positions.
//
// Data area: batrdy entries one after another; for a variable-length file
// a 4-byte length (header and record, our byte order) first, then the
// header and the record; a fixed file's entries are rechdr + maxlen bytes.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxtran.h"

namespace {

// Length of a reply that carries no positions; the 8-byte slots are counted on top of it, so two
// of them make a reply of 120 bytes.
constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataIn = offsetof(VX_COMM_INPUT, var);
constexpr int32_t kDataOut = offsetof(VX_COMM_OUTPUT, var);
constexpr int32_t kMaxRecord = 16 << 20;
constexpr int32_t kInTran = 0x2, kTranMode = 0x20000 | 0x40000, kFullLog = 0x60000, kVarLen = 0x10000;
constexpr int32_t kPositions = 0x1, kNumbers = 0x2;
constexpr COUNT kKeepOut = 41;

// Only records the error in the reply. Each caller still has to leave the loop or return, and undo
// whatever transaction it has begun.
void fail(VX_COMM_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->hdr.err, line, "vxs_write", logical, vexel, system, msg);
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_write", nullptr, BatchaddDebugEvent,
               nullptr, msg);
}

void put32(unsigned char *p, int32_t v) { memcpy(p, &v, 4); }

}  // namespace

// Returns the bytes of slots filled when positions or numbers were asked for, otherwise the length
// of the last record handed to the add. A result of 0 can mean failure or an empty batch, so the
// reply's error block decides.
int32_t vxs_write_batch(void *input, int32_t l_input, void *output, int32_t *l_output) {
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  // The caller's capacity has to be read here, because the next lines replace it with the reply's
  // length.
  const int32_t cap = *l_output;
  out->env = in->env;
  *l_output = kReplyHead;
  char msg[120];
  const int32_t ask = in->env2 & (kPositions | kNumbers);
  const int32_t count = in->batrdy;
  const int32_t full = in->rechdr + in->maxlen;
  // Requiring the whole fixed part of the request keeps the data area computed below from being
  // negative.
  if (count < 0 || in->maxlen < 0 || full > kMaxRecord || l_input < kDataIn) {
    fail(out, __LINE__, 2, 0, 0, "invalid batch");
    return 0;
  }
  // Checked before anything is added, so the loop can fill slots without looking at the room
  // again. Three records need 24 bytes, hence an output area of at least 128. The product is taken
  // in 64 bits so that a huge count cannot wrap past the test.
  if (ask && static_cast<int64_t>(count) * 8 > cap - kReplyHead) {
    snprintf(msg, sizeof msg, "not enough space to return records positions: %lld > %d",
             static_cast<long long>(count) * 8, cap - kReplyHead);
    fail(out, __LINE__, 19, 0, 0, msg);
    return 0;
  }
  if (!vxs_CHGICON(in->context, &out->context)) {
    fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "CHGICON()");
    return 0;
  }
  if (!vxs_lockpreamble(in, out)) return 0;
  const bool transactional = (in->drvfilemode & kTranMode) != 0;
  const bool client_tran = transactional && (in->env & kInTran);
  const bool own = vxs_owntran(in) != 0;
  // The client's transaction gets one save point ahead of the whole loop, so that a failing add
  // can be undone further down without aborting a transaction this function did not begin.
  if (client_tran && !SPCLSAV()) {
    fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "SPCLSAV()");
    return 0;
  }
  if (own) {
    // Both mode bits must be set for 0x30; either one alone gives 0x10.
    const COUNT mode = (in->drvfilemode & kFullLog) == kFullLog ? 0x30 : 0x10;
    if (!TRANBEG(mode)) {
      snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
      fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), msg);
      return 0;
    }
  }
  const bool vlen = (in->drvfilemode & kVarLen) != 0;
  // Every entry stays inside the request's data area.
  const int32_t area = l_input - kDataIn;
  snprintf(msg, sizeof msg, "receiving %u records in %d bytes", static_cast<unsigned>(count), area);
  debug(__LINE__, msg);
  // Rounded up to a multiple of 8: a header of 1 and a maxlen of 100 give 101, so 104 bytes are
  // requested. From here on every exit has to hand the buffer back with vxs_putcrec.
  void *rec = vxs_getcrec((full + 7) & ~7);
  if (!rec) {
    fail(out, __LINE__, 14, 0, 0, "out of memory");
    if (own) (void)TRANABTX(kKeepOut);
    return 0;
  }
  unsigned char *slots = reinterpret_cast<unsigned char *>(out) + kDataOut;
  int32_t at = 0, added = 0, r = 0, last = 0;
  for (int32_t i = 0; i < count; ++i) {
    int32_t len = full;
    if (vlen) {
      if (area - at < 4) {
        // Not an engine code, just a mark that the length prefix itself did not fit; the check
        // below turns it into the same error as a bad length.
        r = -1;
      } else {
        memcpy(&len, in->var + at, 4);
        at += 4;
      }
    }
    // Comparing with what is left of the area avoids adding an unchecked length to the offset.
    // With fixed entries of 101 bytes, two records sent in 208 bytes and three announced, the
    // third finds 6 bytes left and is refused.
    if (r || len < in->rechdr || len > full || len > area - at) {
      snprintf(msg, sizeof msg, "invalid record length in batch: record %d of %d", i + 1, count);
      fail(out, __LINE__, 2, 0, 0, msg);
      break;
    }
    // A save point before each record lets the one that fails be taken back alone. Without a
    // request for positions a failure aborts everything, so none is needed.
    if (own && ask && !SPCLSAV()) {
      fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "SPCLSAV()");
      (void)TRANABTX(kKeepOut);
      vxs_putcrec(rec);
      return 0;
    }
    memcpy(rec, in->var + at, static_cast<size_t>(len));
    at += len;
    last = len;
    r = vxs_ADDREC(in, out, rec, len, vlen);
    if (out->hdr.err.logical) break;
    if (r) {
      snprintf(msg, sizeof msg, "stopped due to error on record %u/%u", static_cast<unsigned>(i + 1),
               static_cast<unsigned>(count));
      debug(__LINE__, msg);
      break;
    }
    // Positions win when both bits are set. The position has to be fetched before the next add,
    // while the record just added is still the latest one.
    if (ask & kPositions) {
      int32_t pos = 0, posh = 0;
      vxs_addedpos(in->filno, &pos, &posh);
      put32(slots + added * 8, pos);
      put32(slots + added * 8 + 4, posh);
    } else if (ask & kNumbers) {
      uint32_t n = 0;
      // A header shorter than srlsegsiz holds no number to read, and the slot is then all zero.
      if (in->rechdr >= in->srlsegsiz) (void)vxcbGetRecordNumber(&n, rec, in->rechdr, in->srlsegsiz);
      memset(slots + added * 8, 0, 8);
      put32(slots + added * 8, static_cast<int32_t>(n));
    }
    ++added;
  }
  const bool failed = r != 0 || out->hdr.err.logical != 0;
  if (own) {
    // Only an engine code from the add comes this way; a malformed entry has already set the
    // logical error and aborts the batch. For keys D, E, A, F with A a duplicate, the third add
    // fails, its save point is restored, D and E are committed and 16 bytes of slots are returned.
    if (ask && failed && !out->hdr.err.logical) {
      // The records before the failing one stay: back to the save point
      // before it, then commit.
      if (TRANRST(-1) != 0) {
        fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANRST(-1)");
        (void)TRANABTX(kKeepOut);
        vxs_putcrec(rec);
        return 0;
      }
      if (TRANEND(kKeepOut) != 0) {
        fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
        (void)TRANABTX(kKeepOut);
        vxs_putcrec(rec);
        return 0;
      }
    } else if (failed) {
      // An abort that fails is reported only if no earlier error is in the reply, so the first
      // cause stays visible.
      if (TRANABTX(kKeepOut) != 0 && !out->hdr.err.logical)
        fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANABTX(vxKEEP_OUT)");
      // Nothing of the batch survived the abort, so the reply must not count or return any slots.
      added = 0;
    } else if (TRANEND(kKeepOut) != 0) {
      fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
      (void)TRANABTX(kKeepOut);
      vxs_putcrec(rec);
      return 0;
    }
  } else if (client_tran && (r == 2 || r == 420)) {
    const int16_t t = TRANRST(-1);
    if (t != 0 && t != 71) fail(out, __LINE__, 19, t, vxcb_engine_system(), "TRANRST(-1)");
  }
  snprintf(msg, sizeof msg, "added %u records out of %u", static_cast<unsigned>(added), static_cast<unsigned>(count));
  debug(__LINE__, msg);
  out->batadd = added;
  out->keyno = in->keyno;
  // The loop leaves a failing add's code in r without reporting it; it is passed on here, together
  // with the record buffer, which therefore can be released only afterwards.
  vxs_write_result(in, out, r, rec, vlen, !ask);
  vxs_putcrec(rec);
  if (ask) {
    const int32_t n = added * 8;
    *l_output += (n + 7) & ~7;
    // The slot bytes are returned even beside an error, so that the client learns which records
    // came before the failing one.
    return out->hdr.err.logical ? (n ? n : 0) : n;
  }
  if (out->hdr.err.logical) return 0;
  return last;
}
