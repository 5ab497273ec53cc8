// The interface layer's checks and copies of files by name: the quick and
// the full verification, the copy by records (in the client or in one
// request on the server) and the copy of the files as a whole with the
// engine's file-copy service.
#include <cstdio>
#include <cstring>
#include <memory>

#include "vxcblocl.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

namespace {

void cut(char *dst, const char *src, size_t room) {
  size_t n = strnlen(src, room - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

int32_t fail(VX_INIT *conn, CONFFILE *rule, int32_t line, const char *func, int32_t logical, int32_t vexel,
             int32_t system, const char *msg) {
  kobFLogError(conn, rule, "api", line, func, logical, vexel, system, msg);
  vxcbSetError(&conn->err, logical, vexel, system, conn->errmsg, msg);
  conn->err.vexel = vexel, conn->err.system = system;
  return 0;
}

bool opt_on(int8_t v) { return (v & 0x7F) != 0; }

vxgvars *gv() { return vxThrdHandle() >= 0 ? vxThrdGet() : nullptr; }
int32_t isam_error() {
  vxgvars *g = gv();
  return g ? (g->sisam_err ? g->sisam_err : g->suerr_cod) : -1;
}
int32_t system_error() {
  vxgvars *g = gv();
  return g ? g->ssysiocod : -1;
}

// The data file's name as the engine takes it: the rule's suffix handling,
// then the suffix (or another suffix given).
void data_name(CONFFILE *rule, const char *name, char *out, const char *suffix) {
  char base[256];
  cut(base, name, sizeof base);
  vxl_getfilename(rule, base, base, rule->opt.datafilesuffix);
  snprintf(out, 256, "%.200s%s", base, suffix);
}

// A name mapped into its rule and instance, the instance made current.
struct Mapped {
  char name[256];
  char *mapped = nullptr;  // into name: the mapping's own buffer is the connection's
  CONFFILE *rule = nullptr;
  int32_t n = -1;
};

bool map_name(VX_INIT *conn, const char *given, Mapped &m) {
  cut(m.name, given, sizeof m.name);
  char *mapped = m.name;
  m.n = vxl_getfileinst2(conn, &mapped, &m.rule);
  if (m.n < 0 || !m.rule) return false;
  if (mapped != m.name) {
    char keep[256];
    cut(keep, mapped, sizeof keep);
    cut(m.name, keep, sizeof m.name);
  }
  m.mapped = m.name;
  return vxl_setinstance(conn, m.n) != 0;
}

// The holder of a locked file, for the host that asks who holds it.
void note_holder(VX_INIT *conn, const char *name, int32_t system) {
  if (conn->intf == INTF_ILVAR && system == -8) conn->locker_taskid = vxcb_filelocktaskid(name);
}

// Closes a file keeping the first error of the operation.
int32_t close_keep(VX_INIT *conn, VX_FILE *file, VX_ERROR &first) {
  const int32_t r = vxl_close(conn, file);
  if (!first.logical) first = conn->err;
  return r;
}

}  // namespace

extern "C" {

VX_API int32_t vxl_check(VX_INIT *conn, const char *given, int32_t keyno, int32_t full, VXL_VFYMSGCB msgcb,
                         VXL_VFYPRGCB prgcb, VXL_VFYERRCB errcb) {
  if (!conn || !conn->conf || !given) return 0;
  conn->err = VX_ERROR{};
  Mapped m;
  if (!map_name(conn, given, m)) return 0;
  char name[256];
  data_name(m.rule, m.mapped, name, m.rule->opt.datafilesuffix);
  char msg[400];
  if (!full) {
    const int32_t filno = vxcbOPNRFIL(-1, name, 0x9, 0);  // shared, read-only
    if (filno < 0) {
      const int32_t e = isam_error(), sys = system_error();
      switch (e) {
      case 0:
        return 1;
      case 12:
        if (sys == 11 || sys == -8) {
          snprintf(msg, sizeof msg, "OPNRFIL(%s): file is locked", name);
          note_holder(conn, name, sys);
          fail(conn, m.rule, __LINE__, "check", 11, e, sys, msg);
        } else if (sys == 13) {
          snprintf(msg, sizeof msg, "OPNRFIL(%s): not enough permission", name);
          fail(conn, m.rule, __LINE__, "check", 16, e, sys, msg);
        } else {
          snprintf(msg, sizeof msg, "OPNRFIL(%s): file not found", name);
          fail(conn, m.rule, __LINE__, "check", 15, e, sys, msg);
        }
        return 0;
      case 13:
        snprintf(msg, sizeof msg, "OPNRFIL(%s)", name);
        fail(conn, m.rule, __LINE__, "check", 19, e, sys, msg);
        return 1;
      case 456:
        snprintf(msg, sizeof msg, "not enough permissions to access file %s", name);
        fail(conn, m.rule, __LINE__, "check", 16, e, sys, msg);
        return 1;
      default:
        snprintf(msg, sizeof msg, "OPNRFIL(%s)", name);
        fail(conn, m.rule, __LINE__, "check", 6, e, sys, msg);
        return 1;
      }
    }
    vxVFYIDX in{};
    in.verson = 2, in.vfyopt = 7, in.maxnod = 15;
    in.msgcb = msgcb, in.prgcb = prgcb;
    int32_t reply[7 + 15] = {};
    for (int32_t k = keyno > 0 ? keyno : 1;; ++k) {
      const int32_t r = vxVERIFYidx(filno + k, &in, reply);
      if (keyno <= 0 && r == 22) break;  // no such index: all verified
      if (r != 0) {
        const bool corrupt = r < 0 || r == 69 || r == 601;
        fail(conn, m.rule, __LINE__, "check", corrupt ? 6 : 19, r < 0 ? 601 : r, r > 0 ? 0 : r,
             "index integrity verification failed");
        break;
      }
      if (keyno > 0) break;
    }
    CLSFIL(static_cast<FILNO>(filno), 0);
    return 1;
  }
  char errbuf[256] = {};
  vxVFYFIL vf{};
  vf.versn = 1, vf.vfyopts = 20, vf.errbufsiz = sizeof errbuf, vf.vfyrsv = keyno;
  vf.datfilnam = name, vf.msgcb = msgcb, vf.prgcb = prgcb, vf.errcb = errcb, vf.errbuf = errbuf;
  const int32_t r = vxVerifyFile(&vf);
  const int32_t sys = system_error();
  switch (r) {
  case 0:
    return 1;
  case 12:
    if (sys == 11 || sys == -8) {
      snprintf(msg, sizeof msg, "vxVerifyFile(%s): file is locked", name);
      note_holder(conn, name, sys);
      fail(conn, m.rule, __LINE__, "check", 11, r, sys, msg);
    } else if (sys == 13) {
      snprintf(msg, sizeof msg, "vxVerifyFile(%s): not enough permission", name);
      fail(conn, m.rule, __LINE__, "check", 16, r, sys, msg);
    } else {
      snprintf(msg, sizeof msg, "vxVerifyFile(%s): file not found", name);
      fail(conn, m.rule, __LINE__, "check", 15, r, sys, msg);
    }
    return 0;
  case 13:
    snprintf(msg, sizeof msg, "vxVerifyFile(%s)", name);
    fail(conn, m.rule, __LINE__, "check", 19, r, sys, msg);
    return 1;
  case 910:
    snprintf(msg, sizeof msg, "vxVerifyFile(%s) cancelled by user", name);
    kobFLogWarning(conn, m.rule, "api", __LINE__, "check", msg);
    return 1;
  default:
    snprintf(msg, sizeof msg, "vxVerifyFile(%s)", name);
    fail(conn, m.rule, __LINE__, "check", 6, r, sys, msg);
    return 1;
  }
}

VX_API int32_t vxl_filecopy(VX_INIT *conn, const char *from, const char *to, CONFFILE *frule, CONFFILE *trule,
                            int32_t fn, int32_t tn, int32_t mode) {
  if (!conn || !from || !to || !frule || !trule || fn < 0 || tn < 0 || fn >= VX_MAX_INSTANCES ||
      tn >= VX_MAX_INSTANCES)
    return 0;
  char msg[900];
  FCPHND hnd = nullptr;
  int32_t r = vxfcpAllocateHandle(&hnd);
  if (r) return fail(conn, frule, __LINE__, "filecopy", 19, r, 0, "vxfcpAllocateHandle()");
  struct HandleGuard {
    FCPHND h;
    ~HandleGuard() { vxfcpFreeHandle(h); }
  } guard{hnd};
  FCPOPR opr = nullptr;
  r = vxfcpAddFileCopyOperation(hnd, &opr);
  if (r) return fail(conn, frule, __LINE__, "filecopy", 19, r, 0, "vxfcpAddFileCopyOperation()");
  char src[256], dst[256];
  data_name(frule, from, src, frule->opt.datafilesuffix);
  data_name(trule, to, dst, trule->opt.datafilesuffix);
  std::unique_ptr<IFIL, void (*)(IFIL *)> ifil(static_cast<IFIL *>(vxcbGETIFIL(src)),
                                                [](IFIL *p) { kobFREE(p); });
  if (!ifil) {
    snprintf(msg, sizeof msg, "GETIFIL(%s)", src);
    return fail(conn, frule, __LINE__, "filecopy", 19, isam_error(), 0, msg);
  }
  int32_t named = 0;
  const int32_t nidx = ifil->dnumidx > 0 ? ifil->dnumidx : 0;
  for (int32_t i = 0; i < nidx && ifil->ix; ++i)
    if (ifil->ix[i].aidxnam && ifil->ix[i].aidxnam[0]) ++named;
  int32_t total = 1;
  std::unique_ptr<char[][VXFCP_NAME]> slist, dlist;
  char s1[1][VXFCP_NAME] = {}, d1[1][VXFCP_NAME] = {};
  char(*sl)[VXFCP_NAME] = s1, (*dl)[VXFCP_NAME] = d1;
  if (named) {
    slist.reset(new (std::nothrow) char[named + 2][VXFCP_NAME]());
    dlist.reset(new (std::nothrow) char[named + 2][VXFCP_NAME]());
    if (!slist || !dlist) return fail(conn, frule, __LINE__, "filecopy", 14, 0, 0, "out of memory");
    sl = slist.get(), dl = dlist.get();
  }
  cut(sl[0], src, VXFCP_NAME);
  cut(dl[0], dst, VXFCP_NAME);
  if (named) {
    bool plain = false;
    const size_t srclen = strlen(src);
    for (int32_t i = 0; i < nidx; ++i) {
      const char *an = ifil->ix[i].aidxnam;
      if (an && an[0]) {
        size_t common = 0;
        while (common < srclen && an[common] && an[common] == src[common]) ++common;
        cut(sl[total], an, VXFCP_NAME);
        snprintf(dl[total], VXFCP_NAME, "%.*s%s", 200, dst, an + common);
        ++total;
      } else if (!plain) {
        plain = true;
        data_name(frule, from, sl[total], frule->opt.indexfilesuffix);
        data_name(trule, to, dl[total], trule->opt.indexfilesuffix);
        ++total;
      }
    }
  }
  r = vxfcpSetCopyFilenames(opr, total, sl, dl);
  if (r) {
    snprintf(msg, sizeof msg, "vxfcpSetCopyFilenames(%s,%s)", src, dst);
    return fail(conn, frule, __LINE__, "filecopy", 19, r, 0, msg);
  }
  // The server replaces an existing destination for the bit 0x10: only
  // the replacing mode sends it, so that a plain file copy never writes
  // over a file that is there.
  int32_t options;
  if (fn == tn) {
    options = mode == VXCOPY_FILECOPY_REPLACE ? 25 : 9;
  } else {
    const VX_INSTANCE &ti = conn->instance[tn];
    r = vxfcpSetServerParameters(opr, ti.server_user, ti.server_word, ti.server_name);
    if (r) {
      snprintf(msg, sizeof msg, "vxfcpSetServerParameters(%s,%s)", ti.server_user, ti.server_name);
      return fail(conn, frule, __LINE__, "filecopy", 19, r, 0, msg);
    }
    options = mode == VXCOPY_FILECOPY_REPLACE ? 153 : 137;
  }
  r = vxfcpSetCopyOptions(opr, options);
  if (r) {
    snprintf(msg, sizeof msg, "vxfcpSetCopyOptions(%d)", options);
    return fail(conn, frule, __LINE__, "filecopy", 19, r, 0, msg);
  }
  char errbuf[256] = {};
  r = vxfcpSetErrorBuffer(hnd, errbuf, sizeof errbuf);
  if (r) return fail(conn, frule, __LINE__, "filecopy", 19, r, 0, "vxfcpSetErrorBuffer()");
  r = vxfcpCopyFile(hnd);
  if (r == 0) return 1;
  const int32_t sys = gv() ? system_error() : 0;
  switch (r) {
  case 12:
    if (sys == 11 || sys == -8) {
      snprintf(msg, sizeof msg, "vxfcpCopyFile(%s,%s): file is locked", src, dst);
      note_holder(conn, src, sys);
      return fail(conn, frule, __LINE__, "filecopy", 11, r, sys, msg);
    }
    if (sys == 13) {
      snprintf(msg, sizeof msg, "vxfcpCopyFile(%s,%s): not enough permissions", src, dst);
      return fail(conn, frule, __LINE__, "filecopy", 16, r, sys, msg);
    }
    snprintf(msg, sizeof msg, "vxfcpCopyFile(%s,%s): file not found", src, dst);
    return fail(conn, frule, __LINE__, "filecopy", 15, r, sys, msg);
  case 18:
  case 19:
  case 880:
    snprintf(msg, sizeof msg, "vxfcpCopyFile(%s,%s): file already exists", src, dst);
    return fail(conn, frule, __LINE__, "filecopy", 38, r, sys, msg);
  case 589:
    snprintf(msg, sizeof msg, "vxfcpCopyFile(%s,%s): no ADMIN permissions; use COMPATIBILITY NONADMIN_TRANSFER_FILE",
             src, dst);
    return fail(conn, frule, __LINE__, "filecopy", 16, r, sys, msg);
  default:
    snprintf(msg, sizeof msg, "vxfcpCopyFile(%s,%s): %s", src, dst, errbuf);
    return fail(conn, frule, __LINE__, "filecopy", 19, r, sys, msg);
  }
}

VX_API int32_t vxl_copy(VX_INIT *conn, const char *from, const char *to, int32_t mode) {
  if (!conn || !conn->conf) return 0;
  conn->err = VX_ERROR{};
  if (!from || !to) return fail(conn, nullptr, __LINE__, "copy", 2, 0, 0, "file name missing");
  Mapped t, s;
  if (!map_name(conn, to, t)) return 0;
  if (!map_name(conn, from, s)) return 0;
  const bool clone = mode == VXCOPY_CLONE_REPLACE || mode == VXCOPY_CLONE;
  const bool upgrade = mode == VXCOPY_UPGRADE;
  bool filecopy = mode == VXCOPY_FILECOPY || mode == VXCOPY_FILECOPY_REPLACE;
  int32_t fcmode = mode;
  if (!filecopy && !clone && !upgrade && opt_on(s.rule->opt.filecopy)) {
    filecopy = true;
    fcmode = opt_on(t.rule->opt.filecopyoverwrite) ? VXCOPY_FILECOPY_REPLACE : VXCOPY_FILECOPY;
  }
  const VX_INSTANCE &si = conn->instance[s.n], &ti = conn->instance[t.n];
  if (filecopy) {
    if (!si.copyfile)
      return fail(conn, s.rule, __LINE__, "copy", 17, 0, 0, "<filecopy> not supported: file copy API not available");
    if (s.n != t.n) {
      if (si.byteswap != ti.byteswap)
        return fail(conn, s.rule, __LINE__, "copy", 17, 0, 0, "<filecopy> not supported between heterogeneous instances");
      if (!si.vxlink)
        return fail(conn, s.rule, __LINE__, "copy", 17, 0, 0,
                    "<filecopy> not supported on source instance: no vxlink support");
      if (!ti.xfrfile)
        return fail(conn, s.rule, __LINE__, "copy", 17, 0, 0,
                    "<filecopy> not supported on destination instance: no transfer-file support");
    }
    if (!vxl_filecopy(conn, s.mapped, t.mapped, s.rule, t.rule, s.n, t.n, fcmode)) return 0;
    kobFLogDebug(conn, s.rule, "api", __LINE__, "copy", FileDebugEvent, "copied");
    return 1;
  }

  // The copy by records.
  const CONFOPTS &so = s.rule->opt, &to_ = t.rule->opt;
  auto open = std::make_unique<VX_OPEN2>();
  memset(open.get(), 0, sizeof *open);
  cut(open->name, from, sizeof open->name);
  open->mode = 0x1;
  if (opt_on(so.smartcopy) && !clone) {
    open->mode = 0x1001;
    if (opt_on(so.smartcopyrpc) && !upgrade) open->mode = opt_on(so.smartcopyraw) ? 0xD001 : 0x5001;
  }
  VX_FILE *src = vxl_open(conn, open.get(), nullptr);
  if (!src) return 0;
  auto make = std::make_unique<VX_OPEN2>();
  memset(make.get(), 0, sizeof *make);
  cut(make->name, to, sizeof make->name);
  make->minlen = src->minlen, make->maxlen = src->maxlen;
  make->nkeys = src->nkeys;
  memcpy(make->key, src->keys, src->nkeys * sizeof(VX_KEY2));
  if (src->trans[0] || src->trans[1]) memcpy(make->trans, src->trans, sizeof make->trans);
  make->signconv = src->signconv;
  make->blockfact = src->blockfact, make->prealloc = src->prealloc, make->extension = src->extension;
  make->compress = src->compress;
  make->encrypt = src->got_encrypted ? 1 : 0;
  cut(make->comment, src->comment, 31);
  make->mode = src->drvfilemode;
  if (upgrade && conn->intf == INTF_BRVK) make->mode |= 0x40000000;
  if (mode == VXCOPY_COPY || mode == VXCOPY_CLONE) make->mode |= 0x20000000;
  make->segsiz = static_cast<uint32_t>(src->got_segsiz), make->segmax = src->got_segmax;
  make->fileformat = src->fileformat;
  make->retrycount = 0;
  VX_ERROR first{};
  std::unique_ptr<char[]> xdd;
  if (src->xmllen > 0) {
    xdd.reset(new (std::nothrow) char[static_cast<size_t>(src->xmllen) + 1]());
    if (!xdd) {
      fail(conn, s.rule, __LINE__, "copy", 14, 0, 0, "out of memory");
      first = conn->err;
      close_keep(conn, src, first);
      conn->err = first;
      return 0;
    }
    if (!vxl_sqlinfo(conn, src, xdd.get(), 0, nullptr)) {
      first = conn->err;
      close_keep(conn, src, first);
      conn->err = first;
      return 0;
    }
  }
  if (!vxl_make(conn, make.get(), nullptr)) {
    first = conn->err;
    close_keep(conn, src, first);
    conn->err = first;
    return 0;
  }
  auto topen = std::make_unique<VX_OPEN2>();
  memset(topen.get(), 0, sizeof *topen);
  cut(topen->name, to, sizeof topen->name);
  topen->mode = opt_on(to_.smartcopy) ? 0x2014 : 0x14;
  VX_FILE *dst = vxl_open(conn, topen.get(), nullptr);
  if (!dst) {
    first = conn->err;
    close_keep(conn, src, first);
    conn->err = first;
    return 0;
  }
  bool ok = true;
  if (xdd && xdd[0] && !vxl_sqlinfo(conn, dst, xdd.get(), 0, nullptr)) ok = false;
  if (ok && !clone) {
    const VX_INSTANCE &vi = conn->instance[src->inst];
    if (src->inst == dst->inst && (src->drvfilemode & 0x4000) && vxcbStructverHas(vi.structver, 8) &&
        src->rechdr == dst->rechdr) {
      VX_COPY_INPUT req;
      memset(&req, 0, sizeof req);
      req.drvfilemode = src->drvfilemode, req.todrvfilemode = dst->drvfilemode;
      req.env = src->env, req.toenv = dst->env;
      req.keytype = 0x2000;
      req.current_offset = src->current_offset, req.current_offseth = src->current_offseth;
      req.maxlen = static_cast<int32_t>(src->maxlen);
      req.fromfilno = src->filno, req.tofilno = dst->filno;
      req.fromfilno16 = static_cast<int16_t>(src->filno), req.tofilno16 = static_cast<int16_t>(dst->filno);
      req.keyno = src->curr_index;
      req.context = -1;
      req.rechdr = src->rechdr;
      VX_COPY_OUTPUT out;
      int32_t status = 0;
      vxl_setinstance(conn, src->inst);
      VX_CALL(VXFN_COPY, &status, conn, &req, sizeof req, &out, sizeof out, src->conf, src);
      if (!status || conn->err.logical) ok = false;
      else dst->env2 |= 0x1000;
    } else {
      // Next-or-first reads of the source and writes to the target until
      // one of them fails; the source's end is the copy's success.
      const uint32_t room = src->maxlen + 8;
      std::unique_ptr<char[]> rec(new (std::nothrow) char[room]());
      if (!rec) {
        fail(conn, s.rule, __LINE__, "copy", 14, 0, 0, "out of memory");
        ok = false;
      } else {
        for (;;) {
          const uint32_t len = kob_nextprev(conn, src, 0, 0, VXS_NEXT_OR_FIRST_RECORD, rec.get(), room);
          if (!len || conn->err.logical) break;
          if (!kob_write(conn, dst, rec.get(), len, 0)) break;
        }
        if (conn->err.logical == 25) {
          conn->err = VX_ERROR{};
        } else {
          const VX_ERROR e = conn->err;
          fail(conn, s.rule, __LINE__, "copy", e.logical ? e.logical : 19, e.vexel, e.system,
               "failure while copying records");
          ok = false;
        }
      }
    }
  }
  if (!ok) first = conn->err;
  kobFLogDebug(conn, s.rule, "api", __LINE__, "copy", FileDebugEvent, "copied");
  close_keep(conn, src, first);
  const int32_t closed = close_keep(conn, dst, first);
  conn->err = first;
  if (!ok) return 0;
  if (opt_on(to_.smartcopy)) return closed;
  return first.logical ? 0 : 1;
}

}  // extern "C"
