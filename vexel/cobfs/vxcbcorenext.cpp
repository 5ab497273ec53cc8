// The core's sequential reads: READ NEXT, PREVIOUS, first and last along an
// index, and the data scan in physical order, with the client's position
// state carried through each reply (the end states, the undefined position,
// the record a START or a locked record leaves to be read again).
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

// Length of a reply that carries no data. A successful read adds the data length rounded up to 8,
// so a 101-byte record gives 104 + 104.
constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataOut = offsetof(VX_COMM_OUTPUT, var);
// Upper bound for a key sent back alone; the buffer that receives it has 16 bytes more.
constexpr int32_t kKeyRoom = 1024;
constexpr int32_t kMaxRecord = 16 << 20;  // the longest record a request may announce
// Request env bits.
constexpr int32_t kReturnLocked = 0x10, kSkipLocked = 0x800, kKeyOnly = 0x8000, kPrefetched = 0x300000;
// Position state bits of the reply's env.
constexpr int32_t kAtCurrent = 0x1000000, kAtEnd = 0x2000000, kAtStart = 0x4000000, kUndefined = 0x8000000;
constexpr int32_t kEnds = kAtEnd | kAtStart;
// env2 bits.
constexpr int32_t kIgnoreEnd = 0x8, kRuntimeNext = 0x10;
// Key number flags and drvfilemode bits.
constexpr int32_t kNoKey = 0x1000, kReposition = 0x2000, kByRecnum = 0x4000;
constexpr int32_t kVarLen = 0x10000, kSerialIndex = 0x40000000;
// Operations (keytype & 0xf000).
constexpr int32_t kFirst = 0x1000, kNext = 0x2000, kNextOrFirst = 0x3000, kPrev = 0x4000, kLast = 0x8000,
                  kPrevOrLast = 0xC000;

// Only fills the reply's error block. The caller still has to release its record area and return 0
// itself.
void fail(VX_COMM_OUTPUT *out, int32_t line, const char *func, int32_t logical, int32_t vexel, int32_t system,
          const char *msg) {
  vxcb_core_error(&out->hdr.err, line, func, logical, vexel, system, msg);
}

// "NAME(filno,0x...)" with the high word when there is one.
void call_text(char *buf, size_t size, const char *call, int32_t filno, int32_t pos, int32_t posh) {
  // With posh 1 and pos 0x20 the text ends in 0x100000020: the low word is padded to eight digits
  // so that the two halves read as one number.
  if (posh)
    snprintf(buf, size, "%s(%d,0x%X%08X)", call, filno, static_cast<unsigned>(posh), static_cast<unsigned>(pos));
  else
    snprintf(buf, size, "%s(%d,0x%08X)", call, filno, static_cast<unsigned>(pos));
}

// Variable-length records as the request's open mode says, like the random read.
bool is_variable(const VX_COMM_INPUT *in) { return (in->drvfilemode & kVarLen) != 0; }

// The record at the client's position made the engine's current one by
// reading it into an area of its own: 1, or 0 with err.
int32_t read_client_record(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out) {
  // The area has to hold the record header as well as the client's longest record, because the
  // engine delivers both together.
  const int32_t reclen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || reclen > kMaxRecord) {
    fail(out, __LINE__, "vxs_nextprev", 2, 0, 0, "invalid record length");
    return 0;
  }
  void *rec = vxs_getcrec(reclen);
  if (!rec) {
    fail(out, __LINE__, "vxs_nextprev", 14, 0, 0, "out of memory");
    return 0;
  }
  const FILNO fil = static_cast<FILNO>(in->filno);
  const bool var = is_variable(in);
  // A position is 64 bits in two halves and the read calls take the low one as an argument, so the
  // high one is handed over beforehand. The same is done again before SETCURI.
  vxSETHGH(in->current_offseth);
  int32_t r;
  if (var) {
    // Goes in as the room of the area, so the engine knows where to stop.
    VRLEN len = reclen;
    r = REDIVREC(fil, in->current_offset, rec, &len);
    if (r == 153) r = 0;  // longer than the area: current all the same
  } else if (GETFIL(fil, 0) > reclen) {
    r = 13;  // the engine would write past the area
  } else {
    r = REDIREC(fil, in->current_offset, rec);
  }
  // The bytes were never wanted, only the move of the current record. Releasing the area here,
  // before r is examined, covers success and failure alike.
  vxs_putcrec(rec);
  if (r) {
    char msg[96];
    call_text(msg, sizeof msg, var ? "REDIVREC" : "REDIREC", in->filno, in->current_offset, in->current_offseth);
    fail(out, __LINE__, "vxs_nextprev", 19, r, vxcb_engine_system(), msg);
    return 0;
  }
  // Reading by position leaves the indexes where a batch left them: their
  // next and previous steps go on from the client's record only once it is
  // the current ISAM record.
  vxSETHGH(in->current_offseth);
  if (const int32_t e = SETCURI(fil, in->current_offset, nullptr, 0)) {
    fail(out, __LINE__, "vxs_nextprev", 19, e, vxcb_engine_system(), "SETCURI()");
    return 0;
  }
  return 1;
}

// True when both halves of the engine's current position equal the client's. GETCURP returns the
// low half, and vxGETHGH must follow at once, since another engine call in between could replace
// the high half.
bool engine_at(const VX_COMM_INPUT *in) {
  const LONG cur = GETCURP(static_cast<FILNO>(in->filno));
  const int32_t high = vxGETHGH();
  return cur == in->current_offset && high == in->current_offseth;
}

// The reply's env as the outer call left it, so that each retry of an
// inconsistency starts from the same position state.
thread_local int32_t t_entry_env;

// vxs_nextprev3 clears position bits as it works. If a first try took away kAtCurrent and the
// retry did not get it back, the retry would step with NXTKEY and pass over the record the client
// was due to read.
int32_t nextprev3_again(void *input, int32_t l_input, void *output, int32_t *l_output) {
  static_cast<VX_COMM_OUTPUT *>(output)->env = t_entry_env;
  return vxs_nextprev3(input, l_input, output, l_output);
}

}  // namespace

// The reply's env must already hold the client's position state, as vxs_nextprev copies it there.
// It is saved before the first try, and the retry helper then runs the read through
// nextprev3_again.
int32_t vxs_nextprev2(void *input, int32_t l_input, void *output, int32_t *l_output) {
  t_entry_env = static_cast<VX_COMM_OUTPUT *>(output)->env;
  return vxs_itimretry(nextprev3_again, input, l_input, output, l_output);
}

// Settles on a position first (the client's own record, or a step in the index), then reads the
// record or takes the key, then fills the reply. out->env is input as well as output. Returns the
// number of data bytes; 0 comes with an error in the reply, and a locked record that is returned
// comes with both data and error 5.
int32_t vxs_nextprev3(void *input, int32_t l_input, void *output, int32_t *l_output) {
  (void)l_input;
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  const int32_t cap = *l_output;
  *l_output = kReplyHead;
  const bool serial = (in->drvfilemode & kSerialIndex) != 0;
  int32_t keyno = in->keyno & ~kReposition;
  if (serial) keyno &= ~kByRecnum;
  const FILNO ikey = static_cast<FILNO>(vxs_keyno(in->keyno, in));
  out->recnum = 0;
  const int32_t reclen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || reclen > kMaxRecord) {
    fail(out, __LINE__, "vxs_nextprev", 2, 0, 0, "invalid record length");
    return 0;
  }

  // The operation decides the direction, and the direction decides which end state blocks a step
  // and which one is set when the step finds nothing.
  const int32_t op = in->keytype & 0xF000;
  const bool forward = op == kNext || op == kNextOrFirst;
  const bool backward = op == kPrev || op == kPrevOrLast;
  const bool old_client = !vxcbStructverHas(in->hdr.structver, 7);  // structure version 6 or lower
  const bool had_end = (out->env & kEnds) != 0;
  // Receives the key of the entry found by a search. It is passed on with the record read, and it
  // is the data itself when the client wants the key alone.
  unsigned char found[kKeyRoom + 16] = {};
  const unsigned char *chk = nullptr;
  LONG pos = 0;
  int32_t posh = 0;
  bool searched = false;
  auto clear_user_error = [] {
    if (vxgvars *gv = vxcb_engine_vars()) gv->suerr_cod = 0;
  };
  auto client_position = [&] {
    pos = in->current_offset, posh = in->current_offseth;
  };

  // After an end was reported, a step further in that direction finds nothing, and a step the
  // other way returns the client's own record instead of moving. With keys A to D, NEXT past D
  // gives end of file, and the PREVIOUS after it gives D again, not C.
  if (!(in->env2 & kIgnoreEnd) && had_end && op != kFirst && op != kLast) {
    if ((forward && (out->env & kAtEnd)) || (backward && (out->env & kAtStart))) {
      clear_user_error();  // still at that end
    } else {
      client_position();  // back from the end: the record read last
      out->env &= ~kEnds;
    }
  } else if (out->env & kAtCurrent) {
    // The client's record has not been delivered yet, so it is read where it stands. The bit goes
    // away, so the following read steps normally.
    client_position();
    out->env &= ~kAtCurrent;
  } else {
    const bool undefined = (out->env & kUndefined) != 0;
    int32_t how = op;
    // For these clients a plain next from an undefined position reads the first record instead of
    // failing.
    if (op == kNext && old_client) how = kNextOrFirst;
    switch (how) {
    case kFirst:
      pos = FRSKEY(ikey, found), searched = true;
      out->env &= ~(kUndefined | kEnds);
      break;
    case kLast:
      pos = LSTKEY(ikey, found), searched = true;
      out->env &= ~(kUndefined | kEnds);
      break;
    case kNextOrFirst:
      // Without a position there is nothing to step from, so the walk begins at the first entry;
      // with one, this is an ordinary next.
      pos = undefined ? FRSKEY(ikey, found) : NXTKEY(ikey, found), searched = true;
      out->env &= ~kUndefined;
      break;
    case kPrevOrLast:
      pos = undefined ? LSTKEY(ikey, found) : PRVKEY(ikey, found), searched = true;
      out->env &= ~kUndefined;
      break;
    case kNext:
      // No search is made, so the position stays zero. If the undefined bit stays, the reply is
      // error 9; if kRuntimeNext removes it, the same zero position is reported further down as
      // end of file, error 25.
      if (undefined) {
        clear_user_error();
        if (in->env2 & kRuntimeNext) out->env &= ~kUndefined;
      } else {
        pos = NXTKEY(ikey, found), searched = true;
      }
      break;
    case kPrev:
      // As for next, except that old clients also get end of file here, with the start state set,
      // and not the undefined position.
      if (undefined) {
        clear_user_error();
        if (old_client || (in->env2 & kRuntimeNext)) out->env &= ~kUndefined;
      } else {
        pos = PRVKEY(ikey, found), searched = true;
      }
      break;
    default:
      fail(out, __LINE__, "vxs_nextprev", 2, 0, 0, "invalid parameter");
      return 0;
    }
    // The high half is fetched only when the search found an entry, so that a search without
    // result leaves both halves zero, which is the sign for an end below. chk stays null when the
    // position came from the client, as no key was looked up.
    if (searched) {
      chk = found;
      posh = pos ? vxGETHGH() : 0;
    }
  }

  // A zero position can mean an end or a failed search. User error 0 or 101 is an end; another
  // code is a real failure and must not reach the client as end of file. In an end state the check
  // is passed over, since there may have been no search.
  if (!pos && !posh && !(out->env & (kAtCurrent | kEnds))) {
    vxgvars *gv = vxcb_engine_vars();
    if (!gv || (gv->suerr_cod && gv->suerr_cod != 101)) {
      fail(out, __LINE__, "vxs_nextprev", 19, gv ? gv->suerr_cod : 0, vxcb_engine_system(), "FRSKEY/NXTKEY/PRVKEY/LSTKEY()");
      return 0;
    }
  }
  if (out->env & kUndefined) {
    fail(out, __LINE__, "vxs_nextprev", 9, 0, 0, "undefined record position");
    return 0;
  }
  if (!pos && !posh) {  // past an end: the client keeps its record
    // The client's position goes back unchanged, so that a step in the other direction can return
    // to this record.
    out->record = in->current_offset, out->recordh = in->current_offseth;
    out->recnum = in->current_recnum;
    // The first step past an end gives 25 and a repeated one 9. With kIgnoreEnd set the answer is
    // 25 each time.
    if (!had_end || (in->env2 & kIgnoreEnd))
      fail(out, __LINE__, "vxs_nextprev", 25, 0, 0, "end of file");
    else
      fail(out, __LINE__, "vxs_nextprev", 9, 0, 0, "no records beyond end of file");
    out->keyno = static_cast<int16_t>(keyno);
    // A first or last read that finds nothing, as in an empty index, is not backward and sets the
    // end state.
    out->env |= backward ? kAtStart : kAtEnd;
    return 0;
  }

  out->record = pos, out->recordh = posh;
  void *rec = vxs_getcrec(reclen);
  if (!rec) {
    fail(out, __LINE__, "vxs_nextprev", 14, 0, 0, "out of memory");
    return 0;
  }
  const char *chkkey = reinterpret_cast<const char *>(chk);
  int32_t datalen = 0;
  const unsigned char *data = static_cast<const unsigned char *>(rec);
  // With a serial index the record number lies in the record header, so the record is read even
  // for a key-only request. A header shorter than the serial segment cannot hold the number and is
  // handled like an ordinary file.
  if (!serial || in->rechdr < in->srlsegsiz) {
    if (!(in->env & kKeyOnly)) datalen = vxs_getrecord(in, out, rec, reclen, keyno, chkkey);
  } else {
    datalen = vxs_getrecord(in, out, rec, reclen, keyno, chkkey);
    uint32_t n = 0;
    if (datalen && vxcbGetRecordNumber(&n, rec, in->rechdr, in->srlsegsiz)) out->recnum = static_cast<int32_t>(n);
  }
  // A lock error does not keep the key from being sent; another error does.
  if ((in->env & kKeyOnly) && !(out->hdr.err.logical && out->hdr.err.logical != 5)) {
    const LONG klen = GETFIL(ikey, 1);
    if (klen < 0) {
      fail(out, __LINE__, "vxs_nextprev", 19, vxcb_engine_system(), 0, "GETFIL(KEYLEN)");
      vxs_putcrec(rec);
      return 0;
    }
    uTFRMKEY(ikey, found);
    // The request's length is held between 0 and kKeyRoom, then cut to the index's key length. For
    // a 10-byte key, 2000 becomes 1024 and then 10, while 4 stays 4.
    const int32_t keylen = in->keylen < 0 ? 0 : in->keylen > kKeyRoom ? kKeyRoom : in->keylen;
    datalen = klen < keylen ? klen : keylen;
    data = found;
  }
  // A position was found, so the client is no longer at an end. A step made under kIgnoreEnd can
  // still carry the old end bits up to this point.
  out->env &= ~kEnds;

  if (out->hdr.err.logical == 5) {
    out->keyno = static_cast<int16_t>(keyno);
    // The reply already holds this record's position, and kAtCurrent is left off, so the next read
    // steps from it. An area without data does not count as skipped and is met again.
    if (datalen && (in->env & kSkipLocked) && !(in->env & kReturnLocked)) {
      vxs_putcrec(rec);
      return 0;  // skipped: the next read goes past it
    }
    out->env |= kAtCurrent;  // the next read meets this record again
  }
  int32_t result = 0;
  if (datalen) {
    const int32_t rounded = (datalen + 7) & ~7;
    // The rounded length is compared, because that is what the reply grows by. With 120 bytes of
    // room 16 remain after the head, and a 101-byte record, rounded to 104, is refused.
    if (rounded > cap - kReplyHead) {
      char msg[64];
      snprintf(msg, sizeof msg, "record is too large: %d > %d", rounded, cap - kReplyHead);
      fail(out, __LINE__, "vxs_nextprev", 13, 0, 0, msg);
    } else {
      memcpy(reinterpret_cast<unsigned char *>(out) + kDataOut, data, static_cast<size_t>(datalen));
      out->keyno = static_cast<int16_t>(keyno);
      *l_output += rounded;
      result = datalen;
    }
  }
  vxs_putcrec(rec);
  return result;
}

// Reads the next record in physical order, without an index. The engine continues from its current
// ISAM record, so that must be the client's record first. A success keeps kNoKey in the reply's
// key number and a failure takes it away, which tells the client that the scan has ended.
int32_t vxs_datascan(void *input, int32_t l_input, void *output, int32_t *l_output) {
  (void)l_input;
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  const int32_t cap = *l_output;
  *l_output = kReplyHead;
  out->keyno = in->keyno;
  const int32_t reclen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || reclen > kMaxRecord) {
    fail(out, __LINE__, "vxs_datascan", 2, 0, 0, "invalid record length");
    out->keyno &= ~kNoKey;
    return 0;
  }
  const FILNO fil = static_cast<FILNO>(in->filno);
  const bool var = is_variable(in);
  void *rec = vxs_getcrec(reclen);
  if (!rec) {
    fail(out, __LINE__, "vxs_datascan", 14, 0, 0, "out of memory");
    out->keyno &= ~kNoKey;
    return 0;
  }
  // Ends the scan once the area exists: it sets the error, drops the flag, and releases the area.
  // A plain return of 0 would leave the area unreleased.
  auto failed = [&](int32_t line, int32_t logical, int32_t vexel, const char *msg) {
    fail(out, line, "vxs_datascan", logical, vexel, vxcb_engine_system(), msg);
    out->keyno &= ~kNoKey;
    vxs_putcrec(rec);
    return 0;
  };
  // At the start of a scan there is no record to go on from, so the first physical record is read
  // and no repositioning is needed.
  const bool first = (out->env & kAtCurrent) != 0;
  if (first) {
    out->env &= ~kAtCurrent;
  } else if (!engine_at(in)) {
    vxSETHGH(in->current_offseth);
    if (const int32_t r = SETCURI(fil, in->current_offset, nullptr, 0)) return failed(__LINE__, 19, r, "SETCURI()");
  }
  VRLEN len = reclen;
  int32_t r;
  if (var) {
    r = first ? FRSVREC(fil, rec, &len) : NXTVREC(fil, rec, &len);
    // The length is used for the copy below, so one outside the area is turned into an error
    // before that.
    if (!r && (len < 0 || len > reclen)) r = 153;  // never more than the area holds
  } else if (GETFIL(fil, 0) > reclen) {
    char msg[96];
    snprintf(msg, sizeof msg, "record exceeds maximum length: %d > %d", GETFIL(fil, 0), reclen);
    return failed(__LINE__, 13, 2, msg);
  } else {
    r = first ? FRSREC(fil, rec) : NXTREC(fil, rec);
  }
  // 101 is the regular end of the scan and gets its own logical code; other codes are engine
  // failures.
  if (r == 101) return failed(__LINE__, 25, r, "end of file");
  if (r) return failed(__LINE__, 19, r, var ? (first ? "FRSVREC()" : "NXTVREC()") : (first ? "FRSREC()" : "NXTREC()"));
  out->record = GETCURP(fil);
  out->recordh = vxGETHGH();
  if (!out->record && !out->recordh) return failed(__LINE__, 19, 0, "GETCURP()");
  const int32_t rounded = (len + 7) & ~7;
  if (rounded > cap - kReplyHead) {
    char msg[64];
    snprintf(msg, sizeof msg, "record is too large: %d > %d", rounded, cap - kReplyHead);
    return failed(__LINE__, 13, 0, msg);
  }
  memcpy(reinterpret_cast<unsigned char *>(out) + kDataOut, rec, static_cast<size_t>(len));
  *l_output += rounded;
  vxs_putcrec(rec);
  return len;
}

// Entry point for sequential reads. The client's context has to be selected first, since the
// current record compared and stepped from below belongs to it; then come the locks, the return
// from a prefetched batch, and the choice between data scan, batch and single read.
int32_t vxs_nextprev(void *input, int32_t l_input, void *output, int32_t *l_output) {
  auto *in = static_cast<VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  const int32_t cap = *l_output;
  // The position state travels in env. The reads below work on the reply's copy and leave the
  // request's as it came.
  out->keyno = 0, out->env = in->env;
  *l_output = kReplyHead;
  if (!vxs_CHGICON(in->context, &out->context)) {
    fail(out, __LINE__, "vxs_nextprev", 19, vxcb_engine_system(), 0, "CHGICON()");
    return 0;
  }
  if (in->env2 & 0x8000) {
    fail(out, __LINE__, "vxs_nextprev", 17, 0, 0, "ClearFileState() not available");
    return 0;
  }
  if (!vxs_lockpreamble(in, out)) return 0;

  // Records the client holds from a batch moved the engine past them: back
  // to the client's record when the two differ.
  if ((in->env & kPrefetched) && (in->current_offset || in->current_offseth)) {
    // Both halves zero would mean that the client holds no record yet, so there is nothing to
    // return to.
    if (!engine_at(in)) {
      vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_nextprev", nullptr, WarningEvent,
              NoExtraEvent, "prefetch: last prefetched record does not match current ISAM record");
      if (!read_client_record(in, out)) return 0;
    }
    out->env &= ~kPrefetched;
  }
  *l_output = cap;
  // The full room is back in *l_output by now, because the reads below take their capacity from it
  // before they set it to the head length.
  if (in->keyno & kNoKey) return vxs_datascan(input, l_input, output, l_output);
  if (in->keyno & kReposition) {
    in->keyno = static_cast<int16_t>(in->keyno & ~kReposition);
    const int32_t op = in->keytype & 0xF000;
    // The mask matches the four operations that step (0x2000, 0x3000, 0x4000, 0xC000) but not
    // first and last, which do not depend on the current record.
    if ((op & (kNext | kPrev)) && (in->current_offset || in->current_offseth) && !engine_at(in) &&
        !read_client_record(in, out)) {
      *l_output = kReplyHead;
      return 0;
    }
  }
  // A client with a prefetch buffer gets following records in one reply.
  if (vxs_batch_wanted(in, out)) return vxs_nextprev_batch(input, l_input, output, l_output);
  return vxs_nextprev2(input, l_input, output, l_output);
}
