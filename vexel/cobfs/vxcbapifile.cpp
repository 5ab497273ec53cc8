// The file operations of the interface layer: create, open and close of a
// COBOL file, each one request block run in the process or on the server,
// with the client's checks of the description before and after.
#include <cstdio>
#include <cstring>
#include <memory>

#include "vxcbapibatch.h"
#include "vxcbapipool.h"
#include "vxcbapipref.h"
#include "vxcblocl.h"
#include "vxcbmshl.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

// Used on the way in, to let an open without an access mode through, and on the reply, to
// recognise an operation that yields no open file. Bits 0x8 and 0x10000 lie outside it, so
// requests with just those still need a mode.
constexpr int32_t kMaintMask = 0x2FFC7;

// Truncates silently and terminates the result: with room 32 at most 31 characters are kept. room
// must be at least 1, because room - 1 is unsigned.
void cut(char *dst, const char *src, size_t room) {
  size_t n = strnlen(src, room - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Logs the failure and stores it in conn->err. The constant 0 lets functions with an integer
// result write "return fail(...)"; those returning a file call it and then return nullptr. rule
// may be null when no rule has been found yet.
int32_t fail(VX_INIT *conn, CONFFILE *rule, int32_t line, const char *func, int32_t logical, int32_t vexel,
             int32_t system, const char *msg) {
  kobFLogError(conn, rule, "api", line, func, logical, vexel, system, msg);
  vxcbSetError(&conn->err, logical, vexel, system, conn->errmsg, msg);
  // Both codes are stored again after vxcbSetError, so callers that test conn->err see exactly the
  // values passed in.
  conn->err.vexel = vexel, conn->err.system = system;
  return 0;
}

// The low seven bits are the value and the top bit marks an option that was not set explicitly. So
// 0x81 is on but not given, and 0 is given and off. Testing opt_given first lets the caller's own
// flags decide when the rule is silent.
bool opt_on(int8_t v) { return (v & 0x7F) != 0; }
bool opt_given(int8_t v) { return !(v & 0x80); }

// There is no bounds check here; n must already be a valid instance slot.
VX_INSTANCE &inst_of(VX_INIT *conn, int32_t n) { return conn->instance[n]; }

// The request's state bits every file-level request carries.
int32_t common_env(VX_INIT *conn, int32_t n, CONFFILE *rule) {
  int32_t env = 0;
  // The bit needs both options: transactiondepend has no effect on the request when transaction is
  // off.
  if (opt_on(rule->opt.transaction) && opt_on(rule->opt.transactiondepend)) env |= 0x1;
  if (inst_of(conn, n).trlevel) env |= 0x2;
  if (inst_of(conn, n).iict) env |= 0x1000;
  return env;
}

// The name as the server takes it: the data-file suffix handled by the
// rule, then appended for the open.
void server_name(CONFFILE *rule, const char *name, char *out, bool append) {
  // Works on a local copy, as the suffix handling writes its result over its input. out must have
  // room for 256 bytes.
  char base[256];
  cut(base, name, sizeof base);
  vxl_getfilename(rule, base, base, rule->opt.datafilesuffix);
  if (append) {
    char full[512];
    snprintf(full, sizeof full, "%s%s", base, rule->opt.datafilesuffix);
    cut(out, full, 256);
  } else {
    cut(out, base, 256);
  }
}

// With the rule's sql on, the file's SQL table is unlinked before the
// file goes: with the server's skip-missing feature any failure stops the
// operation, without it only one other than a missing file or table.
bool sql_unlink_first(VX_INIT *conn, CONFFILE *rule, int32_t n, const char *name) {
  if (!opt_on(rule->opt.sql)) return true;
  // With the feature present, skipping what is missing is left to the unlink itself through its
  // last argument, so a failure that still comes back is a real one.
  const bool skip = vxcbStructverHas(inst_of(conn, n).structver, 0x10000) != 0;
  const char *db = rule->opt.sqldb[0] ? rule->opt.sqldb : nullptr;
  if (vxl_sqllink(conn, name, db, rule->opt.sqlpw, 1, rule->opt.sqlsymb[0] ? rule->opt.sqlsymb : nullptr,
                  rule->opt.sqlowner[0] ? rule->opt.sqlowner : nullptr, 0,
                  rule->opt.sqlprefix[0] ? rule->opt.sqlprefix : nullptr, 1, 0, skip ? 1 : 0))
    return true;
  if (skip) return false;
  // Logical codes 15 and 36 are the ones tolerated here. The error is cleared before going on,
  // otherwise the callers' test of conn->err.logical could report a failed operation.
  if (conn->err.logical != 15 && conn->err.logical != 36) return false;
  conn->err = VX_ERROR{};
  return true;
}

}  // namespace

extern "C" {

// Checks the description, copies it into a request block, lays the rule's options over the copy,
// and tests options the server may lack against its structure version before sending. Returns 1 on
// success; on 0 the reason is in conn->err where one was recorded.
VX_API int32_t vxl_make(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys) {
  if (!conn || !conn->conf || !open) return 0;
  conn->err = VX_ERROR{};
  char *name = open->name;
  CONFFILE *rule = nullptr;
  const int32_t n = vxl_getfileinst2(conn, &name, &rule);
  if (n < 0 || !rule) return 0;
  if (!vxl_setinstance(conn, n)) return 0;
  if (vxl_rpc(rule) && !vxl_compatible(conn, n, rule)) return 0;
  VX_INSTANCE &vi = inst_of(conn, n);
  const CONFOPTS &o = rule->opt;
  char msg[200];
  // This changes the caller's own block, not a copy, so the bit is still set there after the call.
  if (opt_on(o.rowid)) open->mode |= 0x40000000;
  // For variable records the minimum length is held to 65535, for fixed ones the maximum. A
  // variable file may therefore have a maximum above 65535.
  const bool vlen = (open->mode & 0x10000) != 0;
  if (vlen && open->minlen >= 65536) {
    snprintf(msg, sizeof msg, "minimum record length is too large: %u > %d", open->minlen, 65535);
    return fail(conn, rule, __LINE__, "make", 2, 0, 0, msg);
  }
  if (!vlen && open->maxlen > 65535) {
    snprintf(msg, sizeof msg, "record length is too large: %u > %d", open->maxlen, 65535);
    return fail(conn, rule, __LINE__, "make", 2, 0, 0, msg);
  }
  // At most 31 characters are checked, and the position in the message counts from 0. Besides
  // control and non-ASCII characters, the markup characters <, " and & are refused.
  for (unsigned i = 0; i < 31 && open->comment[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(open->comment[i]);
    if (c < 32 || c > 126 || c == '<' || c == '"' || c == '&') {
      snprintf(msg, sizeof msg, "comment contains an invalid character at position %u", i);
      return fail(conn, rule, __LINE__, "make", 2, 0, 0, msg);
    }
  }
  // The limits the instance reports take precedence; the built-in ones serve when it reports none.
  // The check on nkeys has to come before the keys are copied below.
  const int32_t maxdkey = vi.maxdkey > 0 ? vi.maxdkey : VX_MAXKEYS;
  const int32_t maxkseg = vi.maxkseg > 0 ? vi.maxkseg : VX_MAXSEGS;
  if (open->nkeys > maxdkey) {
    snprintf(msg, sizeof msg, "too many indices: %u > %d", open->nkeys, maxdkey);
    return fail(conn, rule, __LINE__, "make", 19, 107, 0, msg);
  }
  auto req = std::make_unique<VX_MAKE2_INPUT>();
  memset(req.get(), 0, sizeof *req);
  VX_OPEN2 &mk = req->make;
  mk = *open;
  // Keys passed separately replace those in the copied description. When keys is null or points at
  // open->key, the structure copy already brought them along.
  if (keys && keys != open->key) memcpy(mk.key, keys, open->nkeys * sizeof(VX_KEY2));
  for (unsigned k = 0; k < mk.nkeys; ++k) {
    VX_KEY2 &key = mk.key[k];
    if (key.nsegs > maxkseg) {
      snprintf(msg, sizeof msg, "too many key segments: %u > %d", key.nsegs, maxkseg);
      return fail(conn, rule, __LINE__, "make", 19, 109, 0, msg);
    }
    // An explicit setting in the rule overrides the caller's key type: the 0x330 bits are cleared
    // first, so an explicit "off" removes compression the caller asked for. Without a setting the
    // type goes through unchanged.
    if (opt_given(o.keycompress)) {
      key.type &= ~0x330;
      if (opt_on(o.keycompress)) key.type |= o.keycompresstype;
    }
    // Without feature 9 the server knows just the segment types listed below, so a key with type
    // 3, for instance, is refused here before anything is sent.
    if (!vxcbStructverHas(vi.structver, 9)) {
      for (unsigned s = 0; s < key.nsegs && s < VX_MAXSEGS; ++s) {
        const uint8_t t = key.seg[s].typ;
        if (t != 0 && t != 1 && t != 2 && t != 11 && t != 14 && t != 15 && t != 32)
          return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support extended segment types");
      }
    }
  }
  // The name goes without its suffix, since the make request has separate fields for the data and
  // index suffixes. vxl_open2 sends the name with the suffix appended.
  server_name(rule, name, mk.name, false);
  cut(req->datext, o.datafilesuffix, sizeof req->datext);
  cut(req->idxext, o.indexfilesuffix, sizeof req->idxext);
  if (!vlen && !opt_on(o.vxfixed)) req->drvfilemod2 |= 0x800000;
  if (opt_on(o.automkdir)) req->drvfilemod2 |= 0x1000000;
  // The rule decides if it says anything about compression, otherwise the caller's flag does.
  // Type, level and strategy come from the rule in both cases. Encryption below is chosen the same
  // way.
  if (opt_given(o.datacompress) ? opt_on(o.datacompress) : open->compress != 0) {
    req->drvfilemod2 |= 0x400000;
    req->comptype = static_cast<uint8_t>(o.datacompresstype);
    req->complevl = static_cast<uint8_t>(o.datacompresslevel);
    req->compstgy = static_cast<uint8_t>(o.datacompressstrategy);
  }
  if (opt_on(o.temporary)) req->drvfilemod2 |= 0x40000000;
  // The two values differ in bit 0x40000, which selects logging. The memory-file check below
  // depends on this having run.
  if (opt_on(o.transaction)) req->drvfilemode |= opt_on(o.transactionlogging) ? 0x2060000 : 0x2020000;
  if (opt_on(o.writethru)) req->drvfilemode |= 0x80000;
  const bool encrypt = opt_given(o.encrypt) ? opt_on(o.encrypt) : open->encrypt != 0;
  // Servers with the feature get an explicit encrypt flag. For the others the absence of
  // encryption is what gets flagged, by 0x100 in x8mode, and an encrypted file is sent with its
  // type alone.
  if (vxcbStructverHas(vi.structver, 0x20000)) {
    if (encrypt) req->encrypt = 1, req->encrtype = static_cast<uint8_t>(o.encrypttype);
  } else if (!encrypt) {
    req->x8mode |= 0x100;
  } else {
    req->encrtype = static_cast<uint8_t>(o.encrypttype);
  }
  if (opt_on(o.hugefile)) req->x8mode |= 0x40;
  if (opt_on(o.memoryfile)) {
    // Both bits of 0x60000 are set when transaction and transactionlogging are on, giving
    // 0x2060000, and that is refused. Plain transactions give 0x2020000 and pass.
    if ((req->drvfilemode & 0x60000) == 0x60000)
      return fail(conn, rule, __LINE__, "make", 17, 0, 0, "transaction logging is not supported for <memoryfile>");
    req->x8mode |= static_cast<int32_t>(0x80000000u);
    // A memory file that is not meant to persist needs the extra server feature; the persisting
    // kind is sent without that check.
    if (!opt_on(o.memoryfilepersist)) {
      if (!vxcbStructverHas(vi.structver, 0x40000))
        return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support <memoryfile persist> configuration");
      req->drvfilemod2 |= 0x2000000;
    }
  }
  if (opt_on(o.truncateifexist)) {
    if (!vxcbStructverHas(vi.structver, 0x400000))
      return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support <truncateifexist> configuration");
    req->drvfilemod2 |= 0x4000000;
  }
  req->drvfilemode |= open->mode & (0x10000 | 0x20000000);
  req->rechdr = 0;
  // An unset row id size becomes 4. Servers without VXSV_SRLSEGSIZ get a record header of 4
  // whatever the rule says: a size of 8 gives rechdr 8 with the feature and 4 without.
  req->srlsegsiz = static_cast<uint8_t>(o.rowidsize > 0 ? o.rowidsize : 4);
  const bool feat100 = vxcbStructverHas(vi.structver, VXSV_SRLSEGSIZ) != 0;
  if (open->mode & 0x40000000) {
    if (!vxcbStructverHas(vi.structver, 3))
      return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support serial index");
    req->drvfilemode |= 0x40000000;
    req->rechdr = feat100 ? req->srlsegsiz : 4;
  }
  // Variable or compressed records get this mode unless fastdup is on. It must follow the
  // compression choice above, which sets the 0x400000 bit of drvfilemod2 tested here.
  if (!opt_on(o.fastdup) && (vlen || (req->drvfilemod2 & 0x400000))) {
    if (!vxcbStructverHas(vi.structver, 4))
      return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support <fastdup> configuration");
    req->drvfilemode |= 0x400000;
    const uint8_t least = feat100 ? req->srlsegsiz : 4;
    // Raises the header to the needed size without shrinking or adding to it, so a serial index
    // and this mode share the same bytes.
    if (req->rechdr < least) req->rechdr = least;
  }
  if (vxcbStructverHas(vi.structver, 0x200)) req->permmask = o.permission;
  else if (o.permission)
    return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support <permission> configuration");
  req->env = common_env(conn, n, rule);
  // The log context: a record of the file to be.
  VX_FILE logfile{};
  // No file is open yet, so filno is -1; the record gives the call an instance, a rule and a name.
  logfile.filno = -1;
  logfile.inst = static_cast<int16_t>(n);
  logfile.conf = rule;
  {
    char full[512];
    snprintf(full, sizeof full, "%s%s", mk.name, o.datafilesuffix);
    cut(logfile.rname, full, sizeof logfile.rname);
  }
  VX_MAKE2_OUTPUT out;
  int32_t status = 0;
  // Without feature 2 the server takes the first form of the request. The conversion fails when
  // the keys use something that form cannot hold, and the make is then refused rather than sent
  // with less than was asked.
  if (!vxcbStructverHas(vi.structver, 2)) {
    auto v1 = std::make_unique<VX_MAKE1_INPUT>();
    memset(v1.get(), 0, sizeof *v1);
    int32_t len = 0;
    if (!toVX_MAKE1_INPUT(v1.get(), req.get(), &len))
      return fail(conn, rule, __LINE__, "make", 17, -4, 0, "server does not support key segment modes");
    VX_CALL(VXFN_MAKE, &status, conn, v1.get(), len, &out, sizeof out, rule, &logfile);
  } else {
    VX_CALL(VXFN_MAKE, &status, conn, req.get(), sizeof *req, &out, sizeof out, rule, &logfile);
  }
  // For this pair of codes the reply also names the task that holds the file, which is kept on the
  // connection for the caller.
  if (conn->err.vexel == 12 && conn->err.system == -8) conn->locker_taskid = static_cast<KOBTASKID>(out.locker_taskid);
  if (conn->err.logical) return 0;  // any logical code is a failure
  return status ? 1 : 0;
}

// Opens on instance n with a rule the caller has already found, bypassing the pool and SQL steps
// of vxl_open. A returned file can come with a non-zero conn->err, and null can follow a
// maintenance operation that worked, so callers need to look at both the pointer and the error.
VX_API VX_FILE *vxl_open2(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys, char *name, int32_t n, CONFFILE *rule) {
  if (!conn || !conn->conf || !rule || !open) return nullptr;
  conn->err = VX_ERROR{};
  char msg[300];
  if (!(open->mode & 0xF) && !(open->operation & kMaintMask)) {
    fail(conn, rule, __LINE__, "open", 2, 0, 0, "open mode not specified");
    return nullptr;
  }
  // Bulk addition needs one of the mode bits 0xC: mode 0x81 is refused here, 0x84 goes on.
  if ((open->mode & 0x80) && !(open->mode & 0xC)) {
    fail(conn, rule, __LINE__, "open", 2, 0, 0, "open mode not consistent with bulk addition");
    return nullptr;
  }
  if (!vxl_setinstance(conn, n)) return nullptr;
  if (vxl_rpc(rule) && !vxl_compatible(conn, n, rule)) return nullptr;
  VX_INSTANCE &vi = inst_of(conn, n);
  const CONFOPTS &o = rule->opt;
  // The three operations checked here are refused locally when the server's structure version
  // lacks them, so no request is sent for them.
  if ((open->operation & 0x4000) && !vxcbStructverHas(vi.structver, 0x40)) {
    fail(conn, rule, __LINE__, "open", 17, -4, 0, "server does not support -fileid command");
    return nullptr;
  }
  if ((open->operation & 0x8) && !vxcbStructverHas(vi.structver, 0x800)) {
    fail(conn, rule, __LINE__, "open", 17, -4, 0, "server does not support -repairdata option");
    return nullptr;
  }
  if ((open->operation & 0x10000) && !vxcbStructverHas(vi.structver, 0x100000)) {
    fail(conn, rule, __LINE__, "open", 17, -4, 0, "server does not support file truncate");
    return nullptr;
  }
  VX_OPEN_INPUT req;
  memset(&req, 0, sizeof req);
  cut(req.datext, o.datafilesuffix, sizeof req.datext);
  cut(req.idxext, o.indexfilesuffix, sizeof req.idxext);
  server_name(rule, name, req.name, true);
  req.maintmode = open->operation;
  req.minlen = static_cast<int32_t>(open->minlen);
  req.maxlen = static_cast<int32_t>(open->maxlen);
  req.nkeys = open->nkeys;
  req.signconv = open->signconv;
  if (open->operation & 0x1000) req.segsiz = open->segsiz, req.segmax = open->segmax;
  // A rule timeout of 0 or more wins, and -1 falls back to the caller's retry count. The result is
  // clamped to the 16-bit field: 70000 becomes 65535 and a negative count becomes 0.
  const int32_t retry = o.locktimeout >= 0 ? o.locktimeout : open->retrycount;
  req.retrycount = static_cast<uint16_t>(retry > 65535 ? 65535 : retry < 0 ? 0 : retry);
  int32_t env = common_env(conn, n, rule);
  const bool local_engine = (vi.server_prof & 0x40) != 0;
  // The caller's two bits have opposite senses when the rule is silent: 0x08000000 turns lock
  // detection off, while 0x10000000 turns the other option on.
  if (opt_given(o.runitlockdetect) ? opt_on(o.runitlockdetect) : !(open->mode & 0x08000000)) env |= 0x80;
  if (opt_given(o.runitanyunlocks) ? opt_on(o.runitanyunlocks) : (open->mode & 0x10000000) != 0) env |= 0x10000;
  if (local_engine) {
    env |= 0x40000;
    if (opt_given(o.runitlockdetect))
      kobFLogWarning(conn, rule, "api", __LINE__, "open", "<runitlockdetect> not supported in <localinstance>");
  }
  int32_t mode = open->mode;
  // Bit 0x2 was set by common_env for an active transaction. It drops the caller's bulk bit with a
  // warning and also skips the bulkaddition option, so the rule cannot bring the mode back.
  if (env & 0x2) {
    if (mode & 0x80) {
      mode &= ~0x80;
      kobFLogWarning(conn, rule, "api", __LINE__, "open", "bulk addition ignored due to active transaction");
    }
  } else if (mode & 0xC) {
    // The two bits of 0x200080 are set or cleared together. With mode 0x84 and no setting in the
    // rule, 0x84 becomes 0x200084, and the step below adds 0x40 to give 0x2000C4. An explicit
    // "off" leaves 0x04. Bit 0x2000 forces bulk addition whatever the rule says.
    if (mode & 0x2000) mode |= 0x200080;
    else if (!opt_given(o.bulkaddition)) mode = (mode & 0x200080) ? (mode | 0x200080) : (mode & ~0x200080);
    else if (opt_on(o.bulkaddition)) mode |= 0x200080;
    else mode &= ~0x200080;
    if (mode & 0x200080) mode |= 0x40;
  }
  if (opt_on(o.maxlencheck)) mode |= 0x800;
  if (opt_on(o.optimisticadd)) mode |= 0x4000000;
  // An older server causes a refusal if scancache was set at all, even to off; left unset it
  // passes silently.
  if (vxcbStructverHas(vi.structver, 0x400)) {
    if (opt_on(o.scancache)) mode |= 0x800000;
  } else if (opt_given(o.scancache)) {
    fail(conn, rule, __LINE__, "open", 17, -4, 0, "server does not support <scancache> configuration");
    return nullptr;
  }
  if (open->operation & 0x40) {
    req.comptype = static_cast<uint8_t>(o.datacompresstype);
    req.complevl = static_cast<uint8_t>(o.datacompresslevel);
    req.compstgy = static_cast<uint8_t>(o.datacompressstrategy);
  }
  if (local_engine) mode |= static_cast<int32_t>(0x80000000u);
  req.drvfilemode = mode;
  req.env = env;
  // The record of the file to be, as the log context of the request.
  VX_FILE first{};
  first.filno = -1;
  first.inst = static_cast<int16_t>(n);
  first.conf = rule;
  cut(first.rname, req.name, sizeof first.rname);
  auto reply = std::make_unique<VX_OPEN2_OUTPUT>();
  memset(reply.get(), 0, sizeof *reply);
  int32_t status = 0;
  if (!vxcbStructverHas(vi.structver, 2)) {
    auto v1 = std::make_unique<VX_OPEN1_OUTPUT>();
    VX_CALL(VXFN_OPEN, &status, conn, &req, sizeof req, v1.get(), sizeof *v1, rule, &first);
    int32_t len = 0;
    // A first-form reply is widened to the second form, so everything after this branch reads one
    // layout. The error header is copied separately.
    toVX_OPEN2_OUTPUT(reply.get(), v1.get(), &len);
    reply->hdr.err = v1->hdr.err;
  } else {
    VX_CALL(VXFN_OPEN, &status, conn, &req, sizeof req, reply.get(), sizeof *reply, rule, &first);
  }
  VX_OPEN2_OUTPUT &r = *reply;
  if (conn->err.vexel == 12 && conn->err.system == -8) conn->locker_taskid = static_cast<KOBTASKID>(r.locker_taskid);
  // A maintenance operation ends here without a file even when it succeeded, so for those callers
  // success shows in conn->err and not in the pointer.
  if (!status || (r.maintmode & kMaintMask)) return nullptr;
  // Capped to the size of the reply's key array, because this count sizes the allocation and the
  // copy of the keys below. The key count checks further down use the uncapped value.
  const unsigned nkeys = r.nkeys > VX_MAXKEYS ? VX_MAXKEYS : r.nkeys;
  const uint32_t area = vxl_reqarea_size(r.maxkeysize, r.rechdr, r.maxlen);
  // The buffers of records read ahead and queued for a batch, behind the
  // request area in the same allocation.
  const VxBuffers bufs = vxl_buffers_size(conn, rule, &first, open, &r, vi.structver);
  // One block holds the file record, its keys, the request area and the buffers, in that order.
  // The sum is made in 64 bits so it cannot wrap before the comparison with the 32-bit limit of
  // the allocator's argument.
  const uint64_t total = sizeof(VX_FILE) + nkeys * sizeof(VX_KEY2) + uint64_t(area) + bufs.room;
  auto *file = static_cast<VX_FILE *>(
      area && bufs.fits && total <= 0xFFFFFFFFu ? kobCALLOC(1, static_cast<uint32_t>(total)) : nullptr);
  if (!file) {
    fail(conn, rule, __LINE__, "open", 14, 0, 0, "out of memory");
    return nullptr;
  }
  // keys and reqarea point into the same block as file. They must not be freed on their own;
  // freeing file releases them all.
  file->keys = reinterpret_cast<VX_KEY2 *>(file + 1);
  file->reqarea = reinterpret_cast<unsigned char *>(file->keys + nkeys);
  file->conf = rule;
  vxl_buffers_place(conn, file, file->reqarea + area, bufs);
  cut(file->name, open->name, sizeof file->name);
  cut(file->rname, req.name, sizeof file->rname);
  // Servers without 32-bit file numbers deliver the number in the 16-bit field. vxl_info and
  // vxl_close2 fill both fields when they send it back.
  file->filno = vxcbStructverHas(vi.structver, VXSV_FILNO32) ? r.filno : r.filno16;
  file->drvfilemode = r.drvfilemode;
  file->io_context = r.io_context;
  file->context = file->act_context = r.context;
  file->minlen = r.minlen, file->maxlen = r.maxlen;
  file->nkeys = static_cast<uint16_t>(nkeys);
  file->maxkeysize = r.maxkeysize;
  file->inst = static_cast<int16_t>(n);
  // Remembers the instance's reconnect mark at open time. vxl_close compares it to tell whether
  // the server session that knew this file is still the current one.
  file->reconnected = vi.reconnected;
  file->got_filtyp = r.got_filtyp, file->got_physiz = r.got_physiz, file->got_iphysiz = r.got_iphysiz;
  file->got_physizh = r.got_physizh, file->got_iphysizh = r.got_iphysizh, file->got_filmod = r.got_filmod;
  file->got_flmode2 = r.got_flmode2, file->got_flmode3 = r.got_flmode3, file->got_cmptype = r.cmptype;
  file->got_ifilmod = r.got_ifilmod, file->got_numrecords = r.got_numrecords;
  file->got_delrecords = r.got_delrecords, file->got_segsiz = r.got_segsiz, file->got_segmax = r.got_segmax;
  file->got_segmented = static_cast<int8_t>(r.got_segmented), file->got_encrypted = static_cast<int8_t>(r.got_encrypted);
  file->is_huge = static_cast<int8_t>(r.is_huge), file->signconv = r.signconv;
  file->rechdr = r.rechdr, file->srlsegsiz = r.srlsegsiz, file->xmllen = r.xmllen;
  file->blockfact = r.blockfact, file->prealloc = r.prealloc, file->extension = r.extension;
  file->compress = r.compress;
  cut(file->comment, r.comment, 31);
  file->fileformat = open->fileformat;
  file->autoinc.idx = r.autoinc[0], file->autoinc.off = r.autoinc[1], file->autoinc.len = r.autoinc[2];
  file->vxbrvk = r.vxbrvk;
  // The description a pooled reopen must match.
  if (opt_on(o.filepool) && opt_on(o.inpool)) file->vx_open = *open;
  // Copied when the server sent something; otherwise the table keeps the zeros of the allocation.
  if (r.trans[0] || r.trans[1]) memcpy(file->trans, r.trans, sizeof file->trans);
  file->curr_index = 1;
  // The server's env bits are taken when it has the feature that supplies them, else 0; the
  // 0x08000000 bit is added in both cases.
  file->env = (vxcbStructverHas(vi.structver, 0x8000) ? r.env : 0) | 0x08000000;
  memcpy(file->keys, r.key, nkeys * sizeof(VX_KEY2));

  // The file's transaction mode against the rule.
  const int32_t fm = r.drvfilemode;
  // With a transaction active on the instance, a file that cannot take part is refused. Outside
  // one, the same kind of disagreement between rule and file just produces the warnings below.
  if (vi.transaction && opt_on(o.transaction)) {
    // The close after the refusal keeps the refusal as the open's error.
    auto refused = [&](int32_t line, const char *msg) -> VX_FILE * {
      fail(conn, rule, line, "open", 17, 0, 0, msg);
      // vxl_close2 makes a server call that may write conn->err, so the refusal is saved first and
      // put back afterwards.
      const VX_ERROR keep = conn->err;
      vxl_close2(conn, file, 1);
      conn->err = keep;
      return nullptr;
    };
    if (!(fm & 0x60081))
      return refused(__LINE__, "transactions are not available: file mode is not vxPREIMG/vxTRNLOG");
    if (opt_on(o.transactiondepend) && !(fm & 0x2000000))
      return refused(__LINE__, "transaction dependent file operations are not available: file mode is not vxTRANDEP");
  }
  const bool logging = (fm & 0x60000) != 0;
  const char *kind = (fm & 0x60000) == 0x60000 ? "vxTRNLOG" : "vxPREIMG";
  if (opt_on(o.transaction)) {
    if (logging) {
      const bool full = (fm & 0x60000) == 0x60000;
      // A file with both 0x60000 bits is reported as vxTRNLOG, one with a single bit as vxPREIMG.
      // A rule with transactionlogging on and a file with just 0x20000 is therefore a mismatch,
      // warned about but still opened.
      if (opt_on(o.transactionlogging) != full) {
        snprintf(msg, sizeof msg, "configuration mismatch: '<transaction logging=\"%s\">' but file mode is '%s'",
                 opt_on(o.transactionlogging) ? "yes" : "no", kind);
        kobFLogWarning(conn, rule, "api", __LINE__, "open", msg);
      }
    } else if (!(fm & 0x80)) {
      kobFLogWarning(conn, rule, "api", __LINE__, "open",
                     "configuration mismatch: '<transaction>yes' but file mode is not vxPREIMG/vxTRNLOG");
    }
  } else if (logging) {
    snprintf(msg, sizeof msg, "configuration mismatch: '<transaction>no' but file file mode is '%s'", kind);
    kobFLogWarning(conn, rule, "api", __LINE__, "open", msg);
  }

  // The file against the program's description: hard checks close it
  // again, soft ones (for the COBOL hosts) are recorded and the open goes on.
  const bool cobol_host = conn->intf == INTF_ZAKCOBOL || conn->intf == INTF_ILVAR;
  // Holds the first soft mismatch until the end; later ones are logged but do not replace it.
  VX_ERROR soft{};
  // Returns true when the file has been closed and the caller must return nullptr at once, since
  // file is then freed. False means the mismatch was recorded and checking goes on. The text comes
  // from msg, which must be filled before the call. The softly flag has an effect for the COBOL
  // hosts alone; for others each mismatch closes the file.
  auto refuse = [&](int32_t vexel, bool softly, int32_t system = 0) -> bool {
    VX_ERROR keep;
    kobFLogErrorX(conn, rule, file, "api", __LINE__, "open", 13, vexel, system, msg);
    vxcbSetError(&keep, 13, vexel, system, conn->errmsg, msg);
    keep.vexel = vexel, keep.system = system;
    if (softly && cobol_host) {
      if (!soft.logical) soft = keep;
      return false;
    }
    vxl_close2(conn, file, 1);
    conn->err = keep;
    return true;
  };
  if (r.minlen > r.maxlen) {
    snprintf(msg, sizeof msg, "record size mismatch: minlen=%u > maxlen=%u", r.minlen, r.maxlen);
    if (refuse(0, false)) return nullptr;
  }
  const bool vfile = (fm & 0x10000) != 0, vgiven = (open->mode & 0x10000) != 0;
  // A description without a minimum length says nothing about fixed or variable records, so the
  // check is skipped, except for INTF_ZFHND, where a maximum length is enough.
  if (open->minlen || (conn->intf == INTF_ZFHND && open->maxlen)) {
    if (vfile != vgiven) {
      snprintf(msg, sizeof msg, "file type mismatch: expected '%s' but file is '%s'", vgiven ? "variable" : "fixed",
               vfile ? "variable" : "fixed");
      if (refuse(0, false)) return nullptr;
    }
  }
  // Zero means the caller did not state a length. For INTF_ZFHND the minimum is compared on
  // variable files alone.
  if (open->minlen && open->minlen != r.minlen && !(conn->intf == INTF_ZFHND && !vfile)) {
    snprintf(msg, sizeof msg, "minimum record size mismatch: expected '%u' but file has '%u'", open->minlen, r.minlen);
    if (refuse(3, true)) return nullptr;
  }
  // For example, a COBOL host expecting 100 on a file with 120 gets the file, with logical 13 and
  // vexel 2 left in conn->err. Another host gets null and the same codes.
  if (open->maxlen && open->maxlen != r.maxlen) {
    snprintf(msg, sizeof msg, "maximum record size mismatch: expected '%u' but file has '%u'", open->maxlen, r.maxlen);
    if (refuse(2, true)) return nullptr;
  }
  if (open->nkeys && !(fm & 0x200000)) {
    // Without a setting in the rule, the caller's 0x400 bit turns the check off. It governs extra
    // keys in the file: fewer keys than described is reported regardless, but softly, while extra
    // keys under keycheck close the file for COBOL hosts as well.
    const bool keycheck = opt_given(o.keycheck) ? opt_on(o.keycheck) : !(open->mode & 0x400);
    if (r.nkeys < open->nkeys) {
      snprintf(msg, sizeof msg, "number of keys mismatch: expected '%u' but file has '%u'", open->nkeys, r.nkeys);
      if (refuse(4, true)) return nullptr;
    } else if (r.nkeys > open->nkeys && keycheck) {
      snprintf(msg, sizeof msg, "number of keys mismatch: expected '%u' but file has '%u'", open->nkeys, r.nkeys);
      if (refuse(4, false)) return nullptr;
    }
  }
  // The program's key descriptions against the file's, for the hosts
  // that are not COBOL (whose programs describe their keys by number
  // only), from the last key both sides have to the first.
  if (keys && !cobol_host && !(fm & 0x200000)) {
    // Bounded by both counts, so neither array is read past its described keys. As the loop runs
    // downwards, the mismatch reported is the one in the highest-numbered key.
    const unsigned common = open->nkeys < file->nkeys ? open->nkeys : file->nkeys;
    for (unsigned k = common; k-- > 0;) {
      const VX_KEY2 &want = keys[k], &have = file->keys[k];
      int32_t rc = vxl_chkkeyseg(&want, nullptr, &have, nullptr);
      if (rc && conn->intf == INTF_ZFHND) {
        // A file handler may describe one field as several adjacent ones.
        VX_KEY2 mw, mh;
        // Both sides are merged before the second comparison, so a field split differently by
        // program and file still matches when the merged segments agree.
        vxl_mrgkeyseg(&want, nullptr, &mw, nullptr);
        vxl_mrgkeyseg(&have, nullptr, &mh, nullptr);
        rc = vxl_chkkeyseg(&mw, nullptr, &mh, nullptr);
      }
      if (!rc) continue;
      // A positive rc packs the kind of mismatch above bit 16 and the segment below it: 0x30002 is
      // kind 3 at segment 2. A negative rc is a kind by itself and has no segment.
      const unsigned seg = rc > 0 ? static_cast<unsigned>(rc) & 0xFFFF : 0;
      // Keeps the index inside the segment array even if the reported number is out of range; the
      // error record still carries the number as reported.
      const unsigned bounded = seg < VX_MAXSEGS ? seg : 0;
      const VX_SEG2 &ws = want.seg[bounded], &hs = have.seg[bounded];
      switch (rc > 0 ? rc >> 16 : rc) {
      case KEYMISMATCH_KEYSEG:
        snprintf(msg, sizeof msg, "number of key segments mismatch: expected '%u' != '%u'", want.nsegs, have.nsegs);
        break;
      case KEYMISMATCH_KEYTYP:
        snprintf(msg, sizeof msg, "key type mismatch: expected '%d' != '%d'", want.type & 0xC5, have.type & 0xC5);
        break;
      case KEYMISMATCH_SEGOFF:
        snprintf(msg, sizeof msg, "key segment position mismatch: expected '%u' != '%u'", ws.off, hs.off);
        break;
      case KEYMISMATCH_SEGLEN:
        snprintf(msg, sizeof msg, "key segment length mismatch: expected '%u' != '%u'", ws.len, hs.len);
        break;
      case KEYMISMATCH_SEGTYP:
        snprintf(msg, sizeof msg, "key segment type mismatch: expected '%u' != '%u'", ws.typ, hs.typ);
        break;
      case KEYMISMATCH_SEGMOD:
        snprintf(msg, sizeof msg, "key segment mode mismatch: expected '%u' != '%u'", ws.mod, hs.mod);
        break;
      default:
        snprintf(msg, sizeof msg, "%s", rc < 0 ? "key definition mismatch" : "key segment definition mismatch");
        break;
      }
      // The key's index plus 5 becomes the vexel code, so the first key gives 5 and the third 7,
      // clear of the codes 0, 2, 3 and 4 used above. The segment goes into the system code.
      if (refuse(static_cast<int32_t>(k) + 5, false, static_cast<int32_t>(seg))) return nullptr;
    }
  }
  // Delete current: a unique primary key of an input-output file.
  if (!vxl_delcurrent_open(conn, file)) {
    // The close would otherwise be able to overwrite the error that explains the refusal.
    const VX_ERROR keep = conn->err;
    vxl_close2(conn, file, 1);
    conn->err = keep;
    return nullptr;
  }
  // Empty when everything matched, which also clears what earlier calls left in conn->err.
  // Otherwise a COBOL host finds its mismatch here beside a valid file.
  conn->err = soft;
  kobFLogDebugX(conn, rule, file, "api", __LINE__, "open", FileDebugEvent, "opened");
  return file;
}

// Finds the rule, then tries in turn the pool, the SQL link and a real open. If that open meets a
// file held open, the pooled copies of the name are dropped and the open is tried once more.
VX_API VX_FILE *vxl_open(VX_INIT *conn, VX_OPEN2 *open, VX_KEY2 *keys) {
  if (!conn || !conn->conf || !open) return nullptr;
  conn->err = VX_ERROR{};
  char *name = open->name;
  CONFFILE *rule = nullptr;
  const int32_t n = vxl_getfileinst2(conn, &name, &rule);
  if (n < 0 || !rule) return nullptr;
  if (!vxl_setinstance(conn, n)) return nullptr;
  if (vxl_rpc(rule) && !vxl_compatible(conn, n, rule)) return nullptr;
  // A pooled file of this name and description needs no request.
  auto *pool = static_cast<VX_FILEPOOL *>(conn->filepool);
  // Both options are needed, here and where vxl_open2 saves the description that a later search
  // compares.
  const bool pooling = opt_on(rule->opt.filepool) && opt_on(rule->opt.inpool);
  if (pooling) {
    if (VX_FILE *f = vxl_findFP(conn, rule, pool, open, name)) {
      kobFLogDebugX(conn, rule, f, "api", __LINE__, "open", FileDebugEvent, "opened (from pool)");
      // Marks the file as handed out again from the pool. No server call is made on this path, and
      // the mismatch checks of vxl_open2 are not repeated.
      f->filepool_reopen = 1;
      return f;
    }
    // A pooled copy opened another way stays open beside the new open:
    // the server gives each open its own file numbers and mode.
  }
  // SQL presentation: an open that may write links the file on the fly; a
  // file not there yet is linked when it is made.
  if (opt_on(rule->opt.sql) && (open->mode & (0x04 | 0x08 | 0x40)) && !vxl_sqlize(conn, open, name, n, rule, 0)) {
    // Logical 15 is the file that does not exist yet, which must not stop an open. Any other
    // linking failure does, and its error is left for the caller.
    if (conn->err.logical != 15) return nullptr;
    conn->err = VX_ERROR{};
  }
  VX_FILE *file = vxl_open2(conn, open, keys, name, n, rule);
  if (file || !pooling || conn->err.vexel != 12 || conn->err.system != -8) return file;
  // The server holds the file open, perhaps for one of our pooled copies.
  vxl_delFP(conn, rule, pool, name);
  // One retry and no more: if the file is still held after the pooled copies are gone, someone
  // else has it and that error is returned.
  return vxl_open2(conn, open, keys, name, n, rule);
}

VX_API int32_t vxl_remove(VX_INIT *conn, const char *given) {
  if (!conn || !conn->conf) return 0;
  conn->err = VX_ERROR{};
  if (!given) return fail(conn, nullptr, __LINE__, "remove", 2, 0, 0, "file name missing");
  char copy[256];
  // The lookup takes the address of the pointer and may change it, so it works on a copy; the SQL
  // unlink below still needs the name as given. Names longer than 255 characters are cut.
  cut(copy, given, sizeof copy);
  char *name = copy;
  CONFFILE *rule = nullptr;
  const int32_t n = vxl_getfileinst2(conn, &name, &rule);
  if (n < 0 || !rule) return 0;
  if (!vxl_setinstance(conn, n)) return 0;
  // Comes before the request is built, so a failed unlink leaves the file in place.
  if (!sql_unlink_first(conn, rule, n, given)) return 0;
  VX_INSTANCE &vi = inst_of(conn, n);
  VX_REMOVE_INPUT req;
  memset(&req, 0, sizeof req);
  req.env = common_env(conn, n, rule);
  req.forcedelete = opt_on(rule->opt.forcedelete) ? 1 : 0;
  cut(req.datext, rule->opt.datafilesuffix, sizeof req.datext);
  cut(req.idxext, rule->opt.indexfilesuffix, sizeof req.idxext);
  // Sent without the suffix, as in vxl_make, since both suffixes travel in their own fields.
  server_name(rule, name, req.name, false);
  VX_FILE logfile{};
  logfile.filno = -1;
  logfile.inst = static_cast<int16_t>(n);
  logfile.conf = rule;
  cut(logfile.rname, req.name, sizeof logfile.rname);
  VX_REMOVE_OUTPUT out;
  int32_t status = 0;
  // Older servers do not remove on their side.
  if (!vxcbStructverHas(vi.structver, 12))
    VXL_CALL(VXFN_REMOVE, &status, conn, &req, sizeof req, &out, sizeof out, rule, &logfile);
  else
    VX_CALL(VXFN_REMOVE, &status, conn, &req, sizeof req, &out, sizeof out, rule, &logfile);
  if (conn->err.vexel == 12 && conn->err.system == -8) conn->locker_taskid = static_cast<KOBTASKID>(out.locker_taskid);
  // Any logical code means the files may still be there.
  if (!status || conn->err.logical) return 0;
  // Reached when the status is set and no logical code is left, the same double test as in
  // vxl_make and vxl_rename.
  kobFLogDebugX(conn, rule, &logfile, "api", __LINE__, "remove", FileDebugEvent, "removed");
  return 1;
}

// Both names go through their own rule, which may differ in suffixes, but must lead to the same
// instance. The source rule supplies the SQL settings, the env bits and the log context.
VX_API int32_t vxl_rename(VX_INIT *conn, const char *from, const char *to, int32_t overwrite) {
  if (!conn || !conn->conf) return 0;
  conn->err = VX_ERROR{};
  if (!from || !to) return fail(conn, nullptr, __LINE__, "rename", 2, 0, 0, "file name missing");
  VX_RENAME_INPUT req;
  memset(&req, 0, sizeof req);
  char copy[256];
  cut(copy, from, sizeof copy);
  char *name = copy;
  CONFFILE *frule = nullptr;
  const int32_t fn = vxl_getfileinst2(conn, &name, &frule);
  if (fn < 0 || !frule) return 0;
  if (!vxl_setinstance(conn, fn)) return 0;
  cut(req.fdatext, frule->opt.datafilesuffix, sizeof req.fdatext);
  cut(req.fidxext, frule->opt.indexfilesuffix, sizeof req.fidxext);
  server_name(frule, name, req.fname, false);
  // The copy buffer is reused for the second name, so everything needed from the first must
  // already be in req.
  cut(copy, to, sizeof copy);
  name = copy;
  CONFFILE *trule = nullptr;
  const int32_t tn = vxl_getfileinst2(conn, &name, &trule);
  if (tn < 0 || !trule) return 0;
  // Tested before the SQL unlink, so a rename refused for this reason leaves the table linked.
  if (tn != fn)
    return fail(conn, frule, __LINE__, "rename", 17, 0, 0, "rename not supported between different instances");
  if (!sql_unlink_first(conn, frule, fn, from)) return 0;
  // Selected again so that the request does not depend on which instance the second lookup or the
  // unlink left current.
  if (!vxl_setinstance(conn, fn)) return 0;
  cut(req.tdatext, trule->opt.datafilesuffix, sizeof req.tdatext);
  cut(req.tidxext, trule->opt.indexfilesuffix, sizeof req.tidxext);
  server_name(trule, name, req.tname, false);
  req.env = common_env(conn, fn, frule);
  req.overwrite = overwrite ? 1 : 0;
  VX_INSTANCE &vi = inst_of(conn, fn);
  VX_FILE logfile{};
  logfile.filno = -1;
  logfile.inst = static_cast<int16_t>(fn);
  logfile.conf = frule;
  cut(logfile.rname, req.fname, sizeof logfile.rname);
  VX_RENAME_OUTPUT out;
  int32_t status = 0;
  if (!vxcbStructverHas(vi.structver, 12))
    VXL_CALL(VXFN_RENAME, &status, conn, &req, sizeof req, &out, sizeof out, frule, &logfile);
  else
    VX_CALL(VXFN_RENAME, &status, conn, &req, sizeof req, &out, sizeof out, frule, &logfile);
  if (conn->err.vexel == 12 && conn->err.system == -8) conn->locker_taskid = static_cast<KOBTASKID>(out.locker_taskid);
  if (!status || conn->err.logical) return 0;
  char msg[300];
  snprintf(msg, sizeof msg, "renamed: %s", req.tname);
  kobFLogDebugX(conn, frule, &logfile, "api", __LINE__, "rename", FileDebugEvent, msg);
  return 1;
}

// Refreshes the record counts and sizes kept in the file record, which otherwise stay as they were
// at open. A remote server without feature 6 yields 1 with the old figures unchanged.
VX_API int32_t vxl_info(VX_INIT *conn, VX_FILE *file) {
  if (!conn || !file || file->inst < 0 || file->inst >= VX_MAX_INSTANCES) return 0;
  VX_INSTANCE &vi = inst_of(conn, file->inst);
  // Older servers do not tell on their side.
  if (vxl_rpc(file->conf) && !vxcbStructverHas(vi.structver, 6)) return 1;
  if (!vxl_setinstance(conn, file->inst)) return 0;
  VX_INFO_INPUT req;
  memset(&req, 0, sizeof req);
  // Both widths are filled so the server can read whichever it knows.
  req.filno = file->filno, req.filno16 = static_cast<int16_t>(file->filno);
  req.nkeys = file->nkeys;
  VX_INFO_OUTPUT out;
  int32_t status = 0;
  VX_CALL(VXFN_INFO, &status, conn, &req, sizeof req, &out, sizeof out, file->conf, file);
  if (!status || conn->err.logical) return 0;
  file->got_numrecords = out.got_numrecords, file->got_delrecords = out.got_delrecords;
  file->got_physiz = out.got_physiz, file->got_physizh = out.got_physizh;
  file->got_iphysiz = out.got_iphysiz, file->got_iphysizh = out.got_iphysizh;
  return 1;
}

// Consumes the file once the instance is selected: from there on the record is freed even if the
// server reports an error, so the caller must not use or close it again.
VX_API int32_t vxl_close2(VX_INIT *conn, VX_FILE *file, int32_t callsrv) {
  if (!file) return 0;
  // With callsrv zero, or no connection, just the memory goes. Records still queued for a batch
  // are not sent in that case.
  if (!callsrv || !conn) {
    kobFREE(file);
    return 1;
  }
  if (!vxl_setinstance(conn, file->inst)) return 0;
  // Records still queued for a batch go first. The caller lets go of the
  // file whatever the result, so a refused record does not keep it open:
  // its error is the close's, after every other record was sent.
  VX_ERROR batch_error{};
  // The error is kept aside because the close call that follows may overwrite conn->err.
  if (file->batrdy && !vxl_batch_pending(conn, file)) batch_error = conn->err;
  VX_INSTANCE &vi = inst_of(conn, file->inst);
  VX_CLOSE2_INPUT req;
  memset(&req, 0, sizeof req);
  req.env = file->env, req.env2 = file->env2;
  req.filno = file->filno, req.filno16 = static_cast<int16_t>(file->filno);
  req.context = file->context, req.io_context = file->io_context;
  req.drvfilemode = file->drvfilemode;
  // The name is sent along for files whose mode has the 0x80 bit; for others it stays empty.
  if (file->drvfilemode & 0x80) cut(req.name, file->rname, sizeof req.name);
  VX_CLOSE_OUTPUT out;
  int32_t status = 0;
  // Servers without this feature get the request converted to the first form, with the length the
  // conversion reports.
  if (vxcbStructverHas(vi.structver, VXSV_BLOCKS2)) {
    VX_CALL(VXFN_CLOSE, &status, conn, &req, sizeof req, &out, sizeof out, file->conf, file);
  } else {
    VX_CLOSE1_INPUT v1;
    memset(&v1, 0, sizeof v1);
    int32_t len = 0;
    toVX_CLOSE1_INPUT(&v1, &req, &len);
    VX_CALL(VXFN_CLOSE, &status, conn, &v1, len, &out, sizeof out, file->conf, file);
  }
  kobFLogDebugX(conn, file->conf, file, "api", __LINE__, "close", FileDebugEvent, "closed");
  // Comes after the debug entry and the calls, which all read the file record. It also releases
  // the keys, request area and buffers that share its block.
  kobFREE(file);
  if (batch_error.logical) {
    // A failed batch record outranks the result of the close, even when the close itself went
    // well.
    conn->err = batch_error;
    return 0;
  }
  return status && !conn->err.logical ? 1 : 0;
}

VX_API int32_t vxl_close(VX_INIT *conn, VX_FILE *file) {
  if (!conn || !conn->conf || !file || !file->conf) return 0;
  if (file->inst >= 0 && file->inst < VX_MAX_INSTANCES) {
    const VX_INSTANCE &vi = conn->instance[file->inst];
    // After a reconnect the server no longer knows this file under its old number, so the local
    // record alone is freed. A file opened at mark 1 on an instance now at 2 takes this path. It
    // must come before the pool, which would otherwise keep a dead file for reuse.
    if ((vi.status & VXINST_RECONNECT) || vi.reconnected != file->reconnected) return vxl_close2(conn, file, 0);
  }
  // The open-file pool keeps the file open on the server.
  if (vxl_pool_close(conn, file)) return 1;
  // Reached when the pool did not take the file. After a successful pool close the record still
  // belongs to the pool and must not be freed here.
  return vxl_close2(conn, file, 1);
}

}  // extern "C"
