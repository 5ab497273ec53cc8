// Local and remote execution of request blocks: the request head filled
// from the connection's current instance and the file rule, the log lines
// of the operation routed to the client's log, checksums both ways and the
// reply turned to the client's byte order.
#include "vxcblocl.h"

#include <cstring>

#include "vxcbmshl.h"

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxgvars.h"

namespace {

constexpr int32_t kHead = sizeof(VX_INPUT);
constexpr int32_t kReplyHead = sizeof(VX_OUTPUT);
constexpr int16_t kParam = 2;      // "Parameter not correct"
constexpr int16_t kInterface = 19; // "Interface error"

using MsgFunc = int32_t (*)(const char *);

vxgvars *thread_state() { return vxThrdHandle() >= 0 ? vxThrdGet() : nullptr; }

VX_INSTANCE *current(VX_INIT *conn) {
  if (!conn || conn->a_instance < 0 || conn->a_instance >= VX_MAX_INSTANCES) return nullptr;
  return &conn->instance[conn->a_instance];
}

int32_t rev32(int32_t v) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(v))); }

// The message routine and its LOGOBJ for the length of one call, so that
// the lines the operation logs reach the client's log in one form.
class CallLog {
 public:
  CallLog(const VX_INPUT *in, void *logctx, const char *whofmt) {
    gv_ = thread_state();
    if (!gv_) return;
    obj_.name = in->logfile ? reinterpret_cast<const char *>(static_cast<uintptr_t>(in->logfile)) : nullptr;
    if (in->function >= VXFN_MAKE && in->function <= VXFN_UNLOCK) {
      obj_.vxfile = static_cast<VX_FILE *>(logctx);
      obj_.vxinst = nullptr;
    } else {
      obj_.vxfile = nullptr;
      obj_.vxinst = static_cast<VX_INSTANCE *>(logctx);
    }
    obj_.whofmt = whofmt;
    obj_.taskid = obj_.vxinst ? obj_.vxinst->taskid : 0;
    fn_ = gv_->skobmsgcbfnc, ctx_ = gv_->skobmsgcbusrctx;
    gv_->skobmsgcbfnc = reinterpret_cast<void *>(&kob_message_func);
    gv_->skobmsgcbusrctx = &obj_;
  }
  ~CallLog() {
    if (gv_) gv_->skobmsgcbfnc = fn_, gv_->skobmsgcbusrctx = ctx_;
  }
  CallLog(const CallLog &) = delete;
  CallLog &operator=(const CallLog &) = delete;

 private:
  vxgvars *gv_ = nullptr;
  void *fn_ = nullptr, *ctx_ = nullptr;
  LOGOBJ obj_{};
};

void store_checksum(void *request, int32_t l_request) {
  auto *in = static_cast<VX_INPUT *>(request);
  in->checksum = vxs_checksum(static_cast<unsigned char *>(request) + 32, l_request - 32);
}

// The reply's checksum against its bytes; a reply whose length leads past
// its buffer fails too. swapped: both words came in the other byte order.
bool reply_checksum_ok(const void *reply, int32_t l_reply, bool swapped) {
  const auto *out = static_cast<const VX_OUTPUT *>(reply);
  int32_t sum = out->checksum, len = out->backlen;
  if (swapped) sum = rev32(sum), len = rev32(len);
  if (len < kReplyHead || len > l_reply) return false;
  return vxs_checksum(reply, len) == sum;
}

void crc_failed(const VX_INPUT *in, VX_OUTPUT *out) {
  VX_LOGINPUT li;
  memset(&li, 0, sizeof li);
  li.structver = in->structver;
  li.logevents = static_cast<int8_t>(in->logevents & 0x7F);
  li.logerrorevents = in->logerrorevents & 0x7FFFFFFF;
  li.logdebugevents = in->logdebugevents & 0x7FFFFFFF;
  if (in->logfile)
    strncpy(li.logfile, reinterpret_cast<const char *>(static_cast<uintptr_t>(in->logfile)), sizeof li.logfile - 1);
  vxcbLogError(nullptr, nullptr, nullptr, &li, "locl", __LINE__, "vxl_call", nullptr, &out->err, kParam, 0, 0,
               nullptr, "RPC CRC failed");
}

// Fills the head common to the three call routines; the reply is zeroed
// with its backlen at its room.
void fill_head(uint8_t function, VX_INIT *conn, void *request, void *reply, int32_t l_reply, int32_t structver,
               char do_checksum) {
  auto *in = static_cast<VX_INPUT *>(request);
  memset(in, 0, sizeof *in);
  in->structver = structver;
  in->do_checksum = do_checksum;
  in->function = function;
  VX_INSTANCE *vi = current(conn);
  in->byteswap = vi ? static_cast<uint8_t>(vi->byteswap) : 0;
  memset(reply, 0, static_cast<size_t>(l_reply));
  static_cast<VX_OUTPUT *>(reply)->backlen = l_reply;
}

void log_fields(VX_INPUT *in, const CONFOPTS *o, const char **whofmt) {
  *whofmt = nullptr;
  if (!o || !(o->log & 0x7F)) return;
  in->logevents = static_cast<uint8_t>(o->logevents & 0x7F);
  in->logerrorevents = o->logerrorevents & 0x7FFFFFFF;
  in->logdebugevents = o->logdebugevents & 0x7FFFFFFF;
  in->logfile = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(o->logfile));
  *whofmt = o->logwhofmt[0] ? o->logwhofmt : nullptr;
}

bool usable(VX_INIT *conn, const void *request, int32_t l_request, const void *reply, int32_t l_reply) {
  if (!conn) return false;
  if (!request || l_request < kHead || !reply || l_reply < kReplyHead) {
    vxcbSetError(&conn->err, kParam, 0, 0, conn->errmsg, "request or reply block too short");
    return false;
  }
  return true;
}

void finish(VX_INIT *conn, int32_t *status, int32_t result, const void *reply) {
  if (status) *status = result;
  conn->err = static_cast<const VX_OUTPUT *>(reply)->err;
}

}  // namespace

int32_t vxl_server(void *request, int32_t l_request, void *reply, int32_t l_reply, void *logctx,
                   const char *whofmt) {
  auto *in = static_cast<VX_INPUT *>(request);
  auto *out = static_cast<VX_OUTPUT *>(reply);
  const bool check = in->do_checksum != 'n';
  const bool swap = in->byteswap != 0;
  if (check) store_checksum(request, l_request);
  int32_t result;
  {
    CallLog routed(in, logctx, whofmt);
    result = RPC_CALL(request, l_request, reply, l_reply);
  }
  if (result < 0) result += 65536;  // the server's result word is taken modulo 65536
  if (result == 0 && out->err.logical == 0) {
    // The request itself failed: the transport's codes say why.
    vxgvars *gv = thread_state();
    const char *inst = gv ? WCHVEXEL() : nullptr;
    if (!gv || !inst || !inst[0])
      vxcbSetError(&out->err, kInterface, -1, -1, nullptr, nullptr);
    else if (gv->suerr_cod)
      vxcbSetError(&out->err, kInterface, gv->suerr_cod, gv->ssysiocod, nullptr, nullptr);
  }
  if (check && out->backlen && !reply_checksum_ok(reply, l_reply, swap)) {
    crc_failed(in, out);
    return result;  // the reply is not turned: its data are not to be used
  }
  if (swap) vxcb_swap(in->function, reply, 0, static_cast<size_t>(l_reply));
  return result;
}

int32_t vxl_local(void *request, int32_t l_request, void *reply, int32_t l_reply, void *logctx,
                  const char *whofmt) {
  auto *in = static_cast<VX_INPUT *>(request);
  auto *out = static_cast<VX_OUTPUT *>(reply);
  const bool check = in->do_checksum != 'n';
  if (check) store_checksum(request, l_request);
  int32_t result;
  int32_t back = 0;
  {
    CallLog routed(in, logctx, whofmt);
    result = vxs_remote(request, l_request, reply, l_reply, &back, 0);
  }
  if (check && !reply_checksum_ok(reply, l_reply, false)) crc_failed(in, out);
  return result;
}

void VX_CALL(uint8_t function, int32_t *status, VX_INIT *conn, void *request, int32_t l_request, void *reply,
             int32_t l_reply, CONFFILE *rule, void *logctx) {
  if (status) *status = 0;
  if (!usable(conn, request, l_request, reply, l_reply)) return;
  VX_INSTANCE *vi = current(conn);
  fill_head(function, conn, request, reply, l_reply, vi ? vi->structver : vxcbStructverID(),
            vxl_rpc(rule) == 2 ? 'y' : 'n');
  if (!logctx) logctx = vi;
  const char *whofmt;
  log_fields(static_cast<VX_INPUT *>(request), rule ? &rule->opt : nullptr, &whofmt);
  const bool local = (vi && (vi->status & VXINST_FORCELOCAL)) || (rule && vxl_rpc(rule) == 0);
  int32_t r = local ? vxl_local(request, l_request, reply, l_reply, logctx, whofmt)
                    : vxl_server(request, l_request, reply, l_reply, logctx, whofmt);
  finish(conn, status, r, reply);
}

void VXS_CALL(uint8_t function, int32_t *status, VX_INIT *conn, void *request, int32_t l_request, void *reply,
              int32_t l_reply, const CONFOPTS *opts, void *logctx) {
  if (status) *status = 0;
  if (!usable(conn, request, l_request, reply, l_reply)) return;
  VX_INSTANCE *vi = current(conn);
  const int32_t sv = function == VXFN_VERSION || !vi ? vxcbStructverID() : vi->structver;
  fill_head(function, conn, request, reply, l_reply, sv, opts && (opts->rpccrc & 0x7F) ? 'y' : 'n');
  if (!logctx) logctx = vi;
  const char *whofmt;
  log_fields(static_cast<VX_INPUT *>(request), opts, &whofmt);
  finish(conn, status, vxl_server(request, l_request, reply, l_reply, logctx, whofmt), reply);
}

void VXL_CALL(uint8_t function, int32_t *status, VX_INIT *conn, void *request, int32_t l_request, void *reply,
              int32_t l_reply, CONFFILE *rule, void *logctx) {
  if (status) *status = 0;
  if (!usable(conn, request, l_request, reply, l_reply)) return;
  fill_head(function, conn, request, reply, l_reply, vxcbStructverID(), vxl_rpc(rule) == 2 ? 'y' : 'n');
  if (!logctx) logctx = current(conn);
  const char *whofmt;
  log_fields(static_cast<VX_INPUT *>(request), rule ? &rule->opt : nullptr, &whofmt);
  finish(conn, status, vxl_local(request, l_request, reply, l_reply, logctx, whofmt), reply);
}

int32_t GetBitSetting(int32_t word, int8_t setting, const int32_t *mode, int32_t bit) {
  bool on;
  if ((setting & 0x80) && mode)
    on = (*mode & bit) != 0;  // a default: the program's mode word decides
  else
    on = (setting & 0x7F) != 0;
  return on ? (word | bit) : (word & ~bit);
}

namespace {

VX_INSTANCE *file_instance(VX_INIT *conn, const VX_FILE *file) {
  if (!conn || file->inst < 0 || file->inst >= VX_MAX_INSTANCES) return nullptr;
  return &conn->instance[file->inst];
}

int32_t &state_word(VX_FILE *file, int16_t context) {
  return context == file->io_context ? file->io_env : file->env;
}

constexpr int32_t kInternalIO = 0x200;
constexpr int32_t kRelative = 0x400;

}  // namespace

void VX_COMM_PRE(VX_INIT *conn, VX_COMM_INPUT *in, VX_FILE *file, int16_t context) {
  memset(in, 0, sizeof *in);
  in->context = context;
  const int16_t used = context == -1 ? file->act_context : context;
  int32_t env = state_word(file, used);
  in->env2 = file->env2;
  VX_INSTANCE *cur = current(conn);
  if (cur && vxcbStructverHas(cur->structver, VXSV_FILNO32))
    in->filno = file->filno;
  else
    in->filno16 = static_cast<int16_t>(file->filno);
  in->drvfilemode = file->drvfilemode;
  in->minlen = static_cast<int32_t>(file->minlen);
  in->maxlen = static_cast<int32_t>(file->maxlen);
  VX_INSTANCE *vi = file_instance(conn, file);
  if (vi && vi->trlevel) env |= 0x2;
  if (vi && vi->iict) env |= 0x1000;
  if (file->drvfilemode & 0x100) env |= 0x20;
  in->current_offset = file->current_offset;
  in->current_offseth = file->current_offseth;
  in->current_recnum = file->last_recnum;
  in->rechdr = file->rechdr;
  in->srlsegsiz = file->srlsegsiz;
  // The first request of the file inside an exclusive transaction says so.
  if (vi && conn->in_transaction && conn->exclusive_tran &&
      (file->trnum != vi->trnum || file->trnumh != vi->trnumh)) {
    env |= 0x80000;
    file->trnum = vi->trnum, file->trnumh = vi->trnumh;
  }
  in->env = env;
}

void VX_COMM_POST(VX_INIT *conn, const VX_COMM_OUTPUT *out, VX_FILE *file) {
  if (out->context != -1) file->act_context = out->context;
  // The used context's word takes the reply's top 12 bits; the other one
  // only its bits 20 to 23.
  int32_t &mine = state_word(file, file->act_context);
  int32_t &other = &mine == &file->env ? file->io_env : file->env;
  mine = out->env & ~0xFFFFF;
  other = (other & ~0x00F00000) | (out->env & 0x00F00000);
  if (out->hdr.err.vexel == 42) conn->locker_taskid = static_cast<KOBTASKID>(out->locker_taskid);
}

void VX_WRITE_PRE(VX_INIT *conn, VX_COMM_INPUT *in, VX_FILE *file, int32_t mode) {
  int16_t ctx = (mode & kInternalIO) ? file->context : file->io_context;
  VX_COMM_PRE(conn, in, file, ctx == file->act_context ? static_cast<int16_t>(-1) : ctx);
  in->keyno = file->curr_index;
  in->batrdy = file->batrdy;
  in->autoinc[0] = file->autoinc.idx, in->autoinc[1] = file->autoinc.off, in->autoinc[2] = file->autoinc.len;
}

void VX_WRITE_POST_OFFSETS(VX_FILE *file, int32_t pos, int32_t posh, int32_t mode, int32_t recnum) {
  file->last_offset = pos, file->last_offseth = posh;
  file->last_recnum = recnum;
  if (mode & kInternalIO) {
    file->last_retrvd = pos, file->last_retrvdh = posh;
    file->current_offset = pos, file->current_offseth = posh;
  }
}

void VX_WRITE_POST(VX_INIT *conn, const VX_COMM_OUTPUT *out, VX_FILE *file, int32_t mode) {
  VX_COMM_POST(conn, out, file);
  file->curr_index = out->keyno;
  file->batadd = out->batadd;
  if ((mode & kInternalIO) && out->hdr.err.logical == 0 && (out->record || out->recordh))
    file->env &= ~0x08000000;  // the mark of the open and the pool goes with the first write
  VX_WRITE_POST_OFFSETS(file, out->record, out->recordh, mode, out->recnum);
}

void VX_READ_PRE(VX_INIT *conn, VX_COMM_INPUT *in, VX_FILE *file, int32_t mode, int32_t mode2) {
  int16_t ctx = (mode & kInternalIO) ? file->io_context : file->context;
  VX_COMM_PRE(conn, in, file, ctx == file->act_context ? static_cast<int16_t>(-1) : ctx);
  in->env2 |= mode2;
  in->env |= mode;
  if (mode & kRelative)
    in->current_offset = file->last_offset, in->current_offseth = file->last_offseth;
  else if (mode & kInternalIO)
    in->current_offset = file->last_retrvd, in->current_offseth = file->last_retrvdh;
  if (file->conf) {
    const CONFOPTS &o = file->conf->opt;
    int32_t env = in->env;
    env = GetBitSetting(env, o.ignorelock, &mode, 0x100);
    env = GetBitSetting(env, o.skiplock, &mode, 0x800);
    env = GetBitSetting(env, o.detectlock, &mode, 0x40);
    if (o.locktype & 0x80)
      env = (mode & 0x10) ? (env | 0x10) : (env & ~0x10);
    else
      env = (o.locktype & 0x7F) == 0 ? (env | 0x10) : (env & ~0x10);
    env = GetBitSetting(env, o.retrylock, &mode, 0x4);
    in->env = env;
  }
}

void VX_READ_POST_OFFSETS(VX_FILE *file, int32_t pos, int32_t posh, int32_t mode, int32_t recnum,
                          const unsigned char *rec) {
  file->last_retrvd = pos, file->last_retrvdh = posh;
  file->last_offset = pos, file->last_offseth = posh;
  file->last_recnum = recnum;
  if (!(mode & kInternalIO)) file->current_offset = pos, file->current_offseth = posh;
  (void)rec;
}

void VX_READ_POST(VX_INIT *conn, const VX_COMM_OUTPUT *out, VX_FILE *file, int32_t mode) {
  VX_COMM_POST(conn, out, file);
  file->curr_index = out->keyno;
  VX_READ_POST_OFFSETS(file, out->record, out->recordh, mode, out->recnum, out->var);
  // Servers of structure version 4 or less send the record number only in
  // the record header of a serial-numbered file.
  VX_INSTANCE *vi = file_instance(conn, file);
  if (vi && !vxcbStructverHas(vi->structver, 5) && (file->drvfilemode & 0x40000000) &&
      file->rechdr >= file->srlsegsiz) {
    uint32_t n = 0;
    if (vxcbGetRecordNumber(&n, out->var, file->rechdr, file->srlsegsiz)) file->last_recnum = static_cast<int32_t>(n);
  }
  file->recptr = const_cast<unsigned char *>(out->var);
  file->fetret = out->fetret;
}
