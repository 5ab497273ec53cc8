// The core's START: the file positioned on a key relation, on a fraction of
// an index or on the client's current record, the record found checked
// against its key, and the client told that its next sequential read
// returns that record.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"

namespace {

// Positions a file for vxs_start's caller and reports where it stands. The request's lengths are
// checked before its key is copied, then the context is switched and locks are released or taken.
// A start on the current record then rereads it and returns. Any other start loops: it transforms
// a fresh copy of the key, searches the index, and reads the record found with the key as a check,
// searching again if the two do not agree. The reply carries the position in two halves, record
// and recordh, and env bits that mark it as current.
constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataIn = offsetof(VX_COMM_INPUT, var), kDataOut = offsetof(VX_COMM_OUTPUT, var);
constexpr int32_t kKeyRoom = 1024;
constexpr int32_t kDupSuffix = 8;  // the position after the key bytes of an index with duplicates
constexpr int32_t kMaxRecord = 16 << 20;
// Request env bits.
constexpr int32_t kKeepLocks = 0x20, kPrefetchLocked = 0x4000, kKeyOnly = 0x8000, kFreeAtStart = 0x20000,
                  kFileLock = 0x80000, kPrefetched = 0x300000;
// Position state bits.
constexpr int32_t kAtCurrent = 0x1000000, kUndefined = 0x8000000, kPositionBits = 0xE000000;
// keytype bits of a START.
constexpr int32_t kEqual = 0x10000, kGreater = 0x20000, kNotLess = 0x40000, kLess = 0x80000, kNotGreater = 0x100000,
                  kCurrent = 0x200000, kFraction = 0x400000, kPartial = 0x800000, kDupKey = 0x1;
constexpr int32_t kSerialIndex = 0x40000000;

// Returns 0, the failure result of vxs_start, so that callers can report and leave in one
// statement.
int32_t fail(VX_COMM_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->hdr.err, line, "vxs_start", logical, vexel, system, msg);
  return 0;
}

// Turns the result round: vxs_LOKREC gives 0 for success, this gives 1. On failure the error is
// already in the reply.
int32_t lock(VX_COMM_OUTPUT *out, const VX_COMM_INPUT *in, int32_t line, int32_t mode, int32_t record,
             const char *what) {
  if (const int32_t r = vxs_LOKREC(&out->env, in->filno, mode, record, 0, &in->hdr))
    return fail(out, line, 19, r, vxcb_engine_system(), what);
  return 1;
}

}  // namespace

int32_t vxs_start(void *input, int32_t l_input, void *output, int32_t *l_output) {
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  // The room must be read before the reply length replaces it; the key-only answer is checked
  // against it.
  const int32_t cap = *l_output;
  *l_output = kReplyHead;
  // With a serial index the reply's key number drops bit 0x4000. The search uses ikey, which
  // vxs_keyno works out from the number as sent.
  const int32_t keyno = in->drvfilemode & kSerialIndex ? in->keyno & ~0x4000 : in->keyno;
  const FILNO ikey = static_cast<FILNO>(vxs_keyno(in->keyno, in));
  const bool partial = (in->keytype & kPartial) != 0, dup = (in->keytype & kDupKey) != 0;
  // Both lengths are unsigned 16-bit numbers on the wire.
  const int32_t keysiz = static_cast<uint16_t>(in->keysiz), keylen = static_cast<uint16_t>(in->keylen);
  out->keyno = 0, out->record = 0, out->recordh = 0, out->recnum = 0, out->env = in->env;
  if (partial && keysiz > kKeyRoom) return fail(out, __LINE__, 19, 0, 0, "invalid keysiz");
  if (!partial && keylen > kKeyRoom) return fail(out, __LINE__, 19, 0, 0, "invalid keylen");
  const int32_t given = partial ? keysiz : keylen;
  // The key bytes claimed must have arrived. A request shorter than its head makes the right side
  // negative and fails even for a length of zero.
  if (given > l_input - kDataIn) return fail(out, __LINE__, 2, 0, 0, "key length exceeds the request");
  const int32_t reclen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || reclen > kMaxRecord) return fail(out, __LINE__, 2, 0, 0, "invalid record length");
  // Holds the key as received, with zeros after it. It is not changed again, since each retry
  // starts from it.
  unsigned char orig[kKeyRoom + kDupSuffix] = {};
  memcpy(orig, in->var, static_cast<size_t>(given));

  if (!vxs_CHGICON(in->context, &out->context)) return fail(out, __LINE__, 19, vxcb_engine_system(), 0, "CHGICON()");
  if (in->env2 & 0x8000) return fail(out, __LINE__, 17, 0, 0, "ClearFileState() not available");
  // kKeepLocks blocks only the release of the whole file. With it set, read locks of records sent
  // ahead are still released by the second branch.
  if ((in->env & kFreeAtStart) && !(in->env & kKeepLocks)) {
    if (!lock(out, in, __LINE__, VXS_LOCK_FREE_FILE, 0, "LOKREC(vxFREE_FILE)")) return 0;
  } else if ((in->env & kPrefetched) && (in->env & kPrefetchLocked)) {
    if (!lock(out, in, __LINE__, VXS_LOCK_FREE_REDLOKS, 0, "LOKREC(vxFREE_REDLOKS)")) return 0;
  }
  // The file lock is asked for after the releases, so they come too early to give it up.
  if ((in->env & kFileLock) && !lock(out, in, __LINE__, VXS_LOCK_FILE, VXS_LOCK_ENABLE_BLK, "LOKREC(vxLOCK_FILE)"))
    return 0;

  const bool var = (in->drvfilemode & 0x10000) != 0;  // as the random read takes it
  if (in->keytype & kCurrent) {
    // Both halves zero mean that there is no current record to read; the position is then just
    // copied back.
    if (in->current_offset || in->current_offseth) {
      void *rec = vxs_getcrec((reclen + 7) & ~7);
      if (!rec) return fail(out, __LINE__, 14, 0, 0, "out of memory");
      out->record = in->current_offset, out->recordh = in->current_offseth;
      // Record buffers are rounded up to 8 bytes: a reclen of 20 gives 24.
      int32_t len = (reclen + 7) & ~7;
      const int32_t r = vxs_REDIREC(in, out, rec, &len, var, 0, nullptr);
      // The read only shows that the record can still be had; its contents are not used, so the
      // buffer goes back at once on both outcomes.
      vxs_putcrec(rec);
      if (r) return 0;  // the error of the read stands
      // The indexes go on from the record too (records sent ahead left
      // them further on).
      vxSETHGH(in->current_offseth);
      // SETCURI takes just the low half of the offset, so the high half has to be set immediately
      // before it.
      if (const int32_t e = SETCURI(static_cast<FILNO>(in->filno), in->current_offset, nullptr, 0))
        return fail(out, __LINE__, 19, e, vxcb_engine_system(), "SETCURI()");
    }
    out->record = in->current_offset, out->recordh = in->current_offseth;
    out->recnum = in->current_recnum;
    out->keyno = static_cast<int16_t>(keyno);
    return 1;
  }

  // The mask keeps the relation bits and kFraction. Two relations at once, such as 0x30000, match
  // no case below and are refused as an invalid parameter.
  const int32_t op = in->keytype & 0x5F0000;
  // The bytes past a partial key (and a duplicate's position) padded high, so
  // that a greater search passes every key that begins with it.
  const int32_t padfrom = partial ? keysiz : keylen;
  // For a partial key keylen has not been checked against kKeyRoom, so it is capped here. A keysiz
  // of 3 with a keylen of 10 pads bytes 3 to 9.
  const int32_t padto = keylen < kKeyRoom ? keylen : kKeyRoom;
  vxgvars *gv = vxcb_engine_vars();
  // Ten searches are allowed when the engine's variables give no limit.
  const int32_t limit = gv && gv->svxITIMlimit ? static_cast<int32_t>(gv->svxITIMlimit) : 10;
  unsigned char key[kKeyRoom + kDupSuffix + 8], found[kKeyRoom + kDupSuffix + 8];
  for (int32_t retries = 0;; retries++) {
    // The transform and the padding change key in place; a retry on the changed bytes would
    // transform them twice.
    memcpy(key, orig, sizeof orig);
    memset(key + sizeof orig, 0, sizeof key - sizeof orig);
    memset(found, 0, sizeof found);
    // chk is the key the record is checked against, kept the one returned to a key-only client.
    // Both are the key found in the index, except after EQLKEY, which returns none.
    const unsigned char *chk = found, *kept = found;
    LONG pos = 0;
    const char *call = "GTEKEY()";
    const bool pad = op == kGreater || op == kNotGreater;
    // Only these two relations need the high padding. For the others the bytes after a partial key
    // stay zero, so the search starts at the lowest key with that beginning.
    if (pad && partial && padfrom < padto) memset(key + padfrom, 0xFF, static_cast<size_t>(padto - padfrom));
    // The transform writes the search position into a duplicate's suffix:
    // the highest one goes in after it.
    auto transform = [&] {
      TFRMKEY(ikey, key);
      // With a keylen of 10 the suffix is bytes 10 to 17. At the cap it ends at 1032, still inside
      // key.
      if (pad && dup) memset(key + padto, 0xFF, kDupSuffix);
    };
    switch (op) {
    case kEqual:
      TFRMKEY(ikey, key);
      if (!partial && !dup) {
        pos = EQLKEY(ikey, key), call = "EQLKEY()";
        chk = kept = key;
      } else {
        // An equal search on a partial or duplicate key takes the first key not less and then
        // compares the bytes given: for "AB", a found "ABC" stays and "AC1" counts as not found.
        pos = GTEKEY(ikey, key, found);
        if (pos && memcmp(found, key, static_cast<size_t>(partial ? keysiz : keylen)) != 0) pos = 0;
      }
      break;
    case kGreater:
      transform();
      pos = GTKEY(ikey, key, found), call = "GTKEY()";
      break;
    case kNotLess:
      TFRMKEY(ikey, key);
      pos = GTEKEY(ikey, key, found);
      break;
    case kLess:
      TFRMKEY(ikey, key);
      pos = LTKEY(ikey, key, found), call = "LTKEY()";
      break;
    case kNotGreater:
      transform();
      pos = LTEKEY(ikey, key, found), call = "LTEKEY()";
      break;
    case kFraction:
      // The first key byte carries the fraction and is read as signed: 0xFF becomes -1.
      pos = FRCKEY(ikey, found, static_cast<COUNT>(static_cast<signed char>(orig[0]))), call = "FRCKEY()";
      break;
    default:
      return fail(out, __LINE__, 2, 0, 0, "invalid parameter");
    }
    gv = vxcb_engine_vars();
    // A position of 0 can mean an error or no key, so the error code is looked at first. 101 is
    // let through to the not-found answer.
    if (!gv || (gv->suerr_cod && gv->suerr_cod != 101))
      return fail(out, __LINE__, 19, gv ? gv->suerr_cod : 0, vxcb_engine_system(), call);
    if (!pos) {
      // If the client asks for it and its position is not undefined, the reply names its current
      // record again. Otherwise the position fields stay at the zeros set at the start.
      if ((in->env2 & 0x4) && !(out->env & kUndefined)) {
        out->keyno = in->keyno;
        out->record = in->current_offset, out->recordh = in->current_offseth;
        out->recnum = in->current_recnum;
      }
      return fail(out, __LINE__, 8, 0, 0, "key not found");
    }
    // The high half belongs to the search just made, so it is taken before the read.
    out->record = pos, out->recordh = vxGETHGH();
    void *rec = vxs_getcrec((reclen + 7) & ~7);
    if (!rec) return fail(out, __LINE__, 14, 0, 0, "out of memory");
    int32_t len = (reclen + 7) & ~7;
    const int32_t r = vxs_REDIREC(in, out, rec, &len, var, in->keyno, reinterpret_cast<const char *>(chk));
    // A 160 means that the record did not agree with its index key, as when it changes between
    // search and read. It is worth a new search unless the system code is -1.
    if (r == 160 && out->hdr.err.system != -1) {
      vxs_putcrec(rec);
      // A limit of 10 allows ten searches, with retries going from 0 to 9. After the last one the
      // read's error stays in the reply.
      if (retries + 1 >= limit) {
        vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_start", nullptr, WarningEvent,
                NoExtraEvent, "reached maximum number of ITIM_ERR retry: %d", limit);
        return 0;
      }
      // The engine's error and the reply's are both cleared, or a retry that succeeds would still
      // carry the old one.
      if ((gv = vxcb_engine_vars())) gv->sisam_err = 0;
      memset(&out->hdr.err, 0, sizeof out->hdr.err);
      continue;
    }
    if (r) {
      vxs_putcrec(rec);
      return 0;
    }
    if (retries)
      vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_start", nullptr, WarningEvent,
              NoExtraEvent, "ITIM_ERR detected and resolved with %d retr%s", retries, retries == 1 ? "y" : "ies");
    uint32_t n = 0;
    // The record number is taken from the record's header, so the header must be at least as long
    // as the serial number, and the buffer must not be released before this.
    if ((in->drvfilemode & kSerialIndex) && in->rechdr >= in->srlsegsiz &&
        vxcbGetRecordNumber(&n, rec, in->rechdr, in->srlsegsiz))
      out->recnum = static_cast<int32_t>(n);
    vxs_putcrec(rec);

    int32_t result = 1;
    if (in->env & kKeyOnly) {
      const LONG klen = GETFIL(ikey, 1);
      if (klen < 0) return fail(out, __LINE__, 19, vxcb_engine_system(), 0, "GETFIL(KEYLEN)");
      // The shorter of the index's key length and the client's is sent. For 10 bytes the reply
      // grows by 16, to 120, while the result is 10.
      const int32_t n_key = klen < keylen ? klen : keylen;
      const int32_t rounded = (n_key + 7) & ~7;
      if (rounded > cap - kReplyHead) {
        char msg[64];
        snprintf(msg, sizeof msg, "record is too large: %d > %d", rounded, cap - kReplyHead);
        return fail(out, __LINE__, 13, 0, 0, msg);
      }
      // Turns the key back into the client's form in place. This has to wait until the read has
      // used the same bytes for its check.
      uTFRMKEY(ikey, const_cast<unsigned char *>(kept));
      memcpy(reinterpret_cast<unsigned char *>(out) + kDataOut, kept, static_cast<size_t>(n_key));
      *l_output += rounded;
      result = n_key;
    }
    out->keyno = static_cast<int16_t>(keyno);
    // Old position bits, kUndefined among them, are cleared before the record is marked as
    // current.
    out->env = (out->env & ~kPositionBits) | kAtCurrent;
    return result;
  }
}
