// The core's WRITE of one record: inside the client's transaction behind a
// save point, or in a short transaction of its own on a transactional file,
// with the engine's answer turned into the COBOL result.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxtran.h"

namespace {

constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataIn = offsetof(VX_COMM_INPUT, var);
constexpr int32_t kInTran = 0x2, kIict = 0x1000, kBatch = 0x2000;
// kTranMode and kFullLog are the same two bits used in two ways: one of them makes the file
// transactional, both together ask for the full log.
constexpr int32_t kTranMode = 0x20000 | 0x40000, kFullLog = 0x60000, kRollback = 0x200;
constexpr int32_t kVarLen = 0x10000, kSerialIndex = 0x40000000;
constexpr COUNT kKeepOut = 41;

void fail(VX_COMM_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->hdr.err, line, "vxs_write", logical, vexel, system, msg);
}

bool transactional(const VX_COMM_INPUT *in) { return (in->drvfilemode & kTranMode) != 0; }

}  // namespace

// True when the write must bring its own transaction: the file is transactional, the client has
// none open, and kIict is either off or outweighed by the file's kRollback bit. It therefore
// excludes the client_tran case in vxs_write().
int32_t vxs_owntran(const VX_COMM_INPUT *in) {
  return transactional(in) && !(in->env & kInTran) && (!(in->env & kIict) || (in->drvfilemode & kRollback));
}

// The engine's answer to the last add turned into the reply (a batch that
// returns no positions reports a duplicate as logical 19).
void vxs_write_result(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, int32_t r, const void *rec, bool vlen,
                      bool batch_without_positions) {
  const int32_t dup_logical = batch_without_positions ? 19 : 7;
  char call[32];
  snprintf(call, sizeof call, "%s(%d)", vlen ? "ADDVREC" : "ADDREC", in->filno);
  // An error that is already in the reply wins; the engine's code is then not looked at and no
  // position is filled in.
  if (!out->hdr.err.logical) {
    switch (r) {
      case 0: {
        if (!in->keyno) out->keyno = 1;
        vxs_addedpos(in->filno, &out->record, &out->recordh);
        uint32_t n = 0;
        out->recnum = 0;
        // The record number sits in the record header, so it is read when the header is wide
        // enough: a header of 1 byte with srlsegsiz 4 leaves recnum at 0.
        if ((in->drvfilemode & kSerialIndex) && in->rechdr >= in->srlsegsiz &&
            vxcbGetRecordNumber(&n, rec, in->rechdr, in->srlsegsiz))
          out->recnum = static_cast<int32_t>(n);
        break;
      }
      case 2: case 420: fail(out, __LINE__, dup_logical, r, vxcb_engine_system(), "record already exists"); break;
      case 31: fail(out, __LINE__, 6, r, vxcb_engine_system(), call); break;
      case 37: case 674: fail(out, __LINE__, 10, r, vxcb_engine_system(), call); break;
      case 41: fail(out, __LINE__, 0, r, vxcb_engine_system(), call); break;
      case 42: {
        // System code -1024 marks the lock as one held on the file, and then the holder's task id
        // can be asked for and returned with the message.
        if (vxcb_engine_system() == -1024) {
          const int32_t task = vxs_locktaskid(in->filno, 0, 0);
          out->locker_taskid = task;
          char msg[48];
          snprintf(msg, sizeof msg, "file is locked by taskid:%u", static_cast<unsigned>(task));
          fail(out, __LINE__, 5, r, vxcb_engine_system(), msg);
        } else {
          fail(out, __LINE__, 5, r, vxcb_engine_system(), call);
        }
        break;
      }
      case 458: fail(out, __LINE__, 16, r, vxcb_engine_system(), "not enough permissions to write to file"); break;
      default: fail(out, __LINE__, 19, r, vxcb_engine_system(), call); break;
    }
  }
}

int32_t vxs_write(void *input, int32_t l_input, void *output, int32_t *l_output) {
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  // The batch form goes off before the reply is touched, as it fills the reply itself.
  if (in->env & kBatch) return vxs_write_batch(input, l_input, output, l_output);
  out->env = in->env;
  *l_output = kReplyHead;
  // The record stays inside the request's data area.
  const int32_t reclen = in->rechdr + in->maxlen;
  // Both lengths come from the request, so they are tested before the memcpy() below. With 16 data
  // bytes, a header of 1 and maxlen 100, the 101 bytes are refused.
  if (in->maxlen < 0 || reclen > l_input - kDataIn) {
    char msg[64];
    snprintf(msg, sizeof msg, "invalid record length: %d", in->maxlen);
    fail(out, __LINE__, 2, 0, 0, msg);
    return 0;
  }
  if (!vxs_CHGICON(in->context, &out->context)) {
    fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "CHGICON()");
    return 0;
  }
  if (!vxs_lockpreamble(in, out)) return 0;

  const bool client_tran = transactional(in) && (in->env & kInTran);
  const bool own = vxs_owntran(in) != 0;
  // The save point lets a duplicate be taken back further down without losing what the client did
  // earlier in its transaction.
  if (client_tran && !SPCLSAV()) {
    fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "SPCLSAV()");
    return 0;
  }
  if (own) {
    // 0x30 needs both log bits of the file mode; one bit alone gives 0x10.
    const COUNT mode = (in->drvfilemode & kFullLog) == kFullLog ? 0x30 : 0x10;
    if (!TRANBEG(mode)) {
      char msg[32];
      snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
      fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), msg);
      return 0;
    }
  }
  // The request's data area is not ours to change: the add fills the
  // auto-increment field in a copy.
  void *rec = vxs_getcrec(reclen);
  if (!rec) {
    fail(out, __LINE__, 14, 0, 0, "out of memory");
    // The transaction begun above must not stay open when the write gives up here.
    if (own) (void)TRANABTX(kKeepOut);
    return 0;
  }
  memcpy(rec, in->var, static_cast<size_t>(reclen));
  const bool vlen = (in->drvfilemode & kVarLen) != 0;
  const int32_t r = vxs_ADDREC(in, out, rec, reclen, vlen);
  // vxs_ADDREC() also gets the reply and can record an error there, so its return code alone does
  // not decide.
  const bool failed = r != 0 || out->hdr.err.logical != 0;

  if (own) {
    if (failed) {
      // A failed abort is reported if nothing else was; vxs_write_result() then leaves that error
      // in place of the add's code.
      if (TRANABTX(kKeepOut) != 0 && !out->hdr.err.logical)
        fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANABTX(vxKEEP_OUT)");
    } else if (TRANEND(kKeepOut) != 0) {
      // The codes are read before the abort, which could replace them. The path returns directly,
      // so no position of the uncommitted record is reported.
      fail(out, __LINE__, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
      (void)TRANABTX(kKeepOut);
      vxs_putcrec(rec);
      return 0;
    }
  } else if (client_tran && (r == 2 || r == 420)) {
    // The duplicate leaves nothing of the add in the client's transaction.
    const int16_t t = TRANRST(-1);
    // 71 is accepted like 0 from the return to the save point; other codes become the reply's
    // error.
    if (t != 0 && t != 71) fail(out, __LINE__, 19, t, vxcb_engine_system(), "TRANRST(-1)");
  }

  // The copy is still needed here, because the record number is read from its header; it goes back
  // to the pool afterwards.
  vxs_write_result(in, out, r, rec, vlen, false);
  vxs_putcrec(rec);
  if (out->hdr.err.logical) return 0;
  // The length returned leaves out the record header, unlike reclen.
  return in->maxlen;
}
