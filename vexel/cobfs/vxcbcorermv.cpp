// The core's remove of a file set by name: opened exclusively first, an
// orphan data or index file handled, deleted inside the transaction the
// file needs.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxtran.h"

namespace {

int16_t engine_error() {
  vxgvars *g = vxcb_engine_vars();
  return g ? (g->sisam_err ? g->sisam_err : g->suerr_cod) : -1;
}

void error(VX_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->err, line, "vxs_remove", logical, vexel, system, msg);
}

void tran_debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_remove", nullptr, TranDebugEvent,
               nullptr, msg);
}

}  // namespace

// The transaction frame of remove and rename around the work on a file
// opened exclusively: begun by the file's transaction facts, ended by the
// work's outcome.
class TranFrame {
 public:
  TranFrame(int32_t env, int32_t drvfilemode, VX_OUTPUT *out, const char *what)
      : env_(env), mode_(drvfilemode), out_(out), what_(what) {}
  bool begin() {
    const bool control = (mode_ & 0x60000) != 0, dep = (mode_ & 0x2000000) != 0;
    char msg[120];
    if (control && (env_ & 0x2)) {
      if (env_ & 0x1) {
        if (!dep) {
          snprintf(msg, sizeof msg, "transaction dependent file %s is not available: vxTRANDEP mode required",
                   what_[0] == 'd' ? "deletion" : "rename");
          return fail(__LINE__, 17, 0, msg);
        }
        return true;  // the caller's transaction decides
      }
      if (!(env_ & 0x1000)) {
        snprintf(msg, sizeof msg, "%s files under transaction is not supported",
                 what_[0] == 'd' ? "deleting" : "renaming");
        return fail(__LINE__, 17, 0, msg);
      }
      tran_debug(__LINE__, "PUTHDR(vxIICTbegin,vxTRNLOG)");
      if (PUTHDR(-1, 48, 46) != 0) return fail(__LINE__, 19, engine_error(), "PUTHDR(vxIICTbegin,vxTRNLOG)");
      iict_ = true;
      return true;
    }
    if (dep) {
      const int32_t m = control ? 48 : 16;
      const char *name = control ? "TRANBEG(vxTRNLOG)" : "TRANBEG(vxPREIMG)";
      tran_debug(__LINE__, name);
      if (TRANBEG(static_cast<COUNT>(m)) == 0) return fail(__LINE__, 19, engine_error(), name);
      own_ = true;
    }
    return true;
  }
  void end(bool ok) {
    if (iict_) {
      if (ok) {
        tran_debug(__LINE__, "PUTHDR(vxIICTcommit)");
        if (PUTHDR(-2, 0, 46) == 0) return;
        fail(__LINE__, 19, engine_error(), "PUTHDR(vxIICTcommit)");
      }
      tran_debug(__LINE__, "PUTHDR(vxIICTabort)");
      PUTHDR(-3, 0, 46);
      return;
    }
    if (!own_) return;
    if (ok) {
      tran_debug(__LINE__, "TRANEND(vxKEEP_OUT)");
      if (TRANEND(41) == 0) return;
      fail(__LINE__, 19, engine_error(), "TRANEND(vxKEEP_OUT)");
    }
    tran_debug(__LINE__, "TRANABTX(vxKEEP_OUT)");
    TRANABTX(41);
  }

 private:
  bool fail(int32_t line, int32_t logical, int32_t vexel, const char *msg) {
    vxcb_core_error(&out_->err, line, what_, logical, vexel, vexel ? vxcb_engine_system() : 0, msg);
    return false;
  }
  int32_t env_, mode_;
  VX_OUTPUT *out_;
  const char *what_;
  bool iict_ = false, own_ = false;
};

// The transaction facts of an open file into a driver file mode word.
int32_t vxcb_tran_facts(int32_t filno, int32_t drvfilemode) {
  const int32_t fm = GETFIL(filno, 3), fm2 = GETFIL(filno, 33);
  drvfilemode &= ~(0x60000 | 0x2000000);
  if ((fm & 0x30) == 0x30) drvfilemode |= 0x60000;
  else if (fm & 0x30) drvfilemode |= 0x20000;
  if (fm2 & 0x10) drvfilemode |= 0x2000000;
  return drvfilemode;
}

int32_t vxs_remove(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_REMOVE_INPUT))) return 0;
  auto *in = static_cast<VX_REMOVE_INPUT *>(input);
  auto *out = static_cast<VX_REMOVE_OUTPUT *>(output);
  const int32_t room = *l_output;
  *l_output = room >= static_cast<int32_t>(sizeof(VX_REMOVE_OUTPUT)) ? sizeof(VX_REMOVE_OUTPUT) : sizeof(VX_OUTPUT);
  in->name[sizeof in->name - 1] = '\0';
  in->datext[sizeof in->datext - 1] = '\0';
  in->idxext[sizeof in->idxext - 1] = '\0';
  const std::string dat = std::string(in->name) + in->datext;
  char msg[400];
  int32_t filno = vxcbOPNRFIL(-1, dat.c_str(), 0, 0);
  bool single = false;  // an orphan file alone
  if (filno < 0) {
    const int16_t e = engine_error(), sys = vxcb_engine_system();
    vxgvars *g = vxcb_engine_vars();
    if (e == 12 && sys == 11) {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): file is locked", dat.c_str());
      error(&out->hdr, __LINE__, 11, e, sys, msg);
      return 0;
    }
    if (e == 12 && sys == 13) {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): not enough permission", dat.c_str());
      error(&out->hdr, __LINE__, 16, e, sys, msg);
      return 0;
    }
    if (e == 12 && sys == -8) {
      const uint32_t task = vxcb_filelocktaskid(dat.c_str());
      if (room >= static_cast<int32_t>(sizeof(VX_REMOVE_OUTPUT))) out->locker_taskid = static_cast<int32_t>(task);
      snprintf(msg, sizeof msg, "file is locked by taskid:%u", task);
      error(&out->hdr, __LINE__, 11, e, sys, msg);
      return 0;
    }
    if (e == 12 && g && g->sisam_fil > 0) {
      // An index of the set is missing.
      if (in->forcedelete) {
        const FILNO no = AVLFILNUM(1);
        if (no >= 0 && OPNFIL(no, dat.c_str(), 0) == 0) {
          snprintf(msg, sizeof msg, "orphan data file detected: %s", dat.c_str());
          vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_remove", nullptr, WarningEvent,
                  NoExtraEvent, "%s", msg);
          error(&out->hdr, __LINE__, 44, 12, sys, msg);
          filno = no, single = true;
        }
      }
      if (filno < 0) {
        snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): index file is missing", dat.c_str());
        error(&out->hdr, __LINE__, 44, e, sys, msg);
        return 0;
      }
    } else if (e == 12) {
      // The data file itself is missing.
      if (in->forcedelete) {
        const std::string idx = std::string(in->name) + in->idxext;
        const FILNO no = AVLFILNUM(1);
        if (no >= 0 && OPNFIL(no, idx.c_str(), 0) == 0) {
          snprintf(msg, sizeof msg, "orphan index file detected: %s", idx.c_str());
          vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_remove", nullptr, WarningEvent,
                  NoExtraEvent, "%s", msg);
          filno = no, single = true;
        }
      }
      if (filno < 0) {
        snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): file not found", dat.c_str());
        error(&out->hdr, __LINE__, 15, e, sys, msg);
        return 0;
      }
    } else if (e == 13 || (e == 36 && sys == -539)) {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): unknown file format", dat.c_str());
      error(&out->hdr, __LINE__, 41, e, sys, msg);
      return 0;
    } else if (e == 14) {
      filno = vxcbOPNRFIL(-1, dat.c_str(), 0, 0x4000);
      if (filno < 0) {
        snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE)", dat.c_str());
        error(&out->hdr, __LINE__, 19, engine_error(), vxcb_engine_system(), msg);
        return 0;
      }
    } else {
      if (e == 456) snprintf(msg, sizeof msg, "not enough permissions to access file %s", dat.c_str());
      else if (e == 643) snprintf(msg, sizeof msg, "file is being deleted: %s", dat.c_str());
      else snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE)", dat.c_str());
      error(&out->hdr, __LINE__, e == 456 ? 16 : e == 643 ? 15 : 19, e, sys, msg);
      return 0;
    }
  }
  in->drvfilemode = vxcb_tran_facts(filno, in->drvfilemode);
  TranFrame frame(in->env, in->drvfilemode, &out->hdr, "vxs_remove");
  const VX_ERROR before = out->hdr.err;  // an orphan's 44 stays in the reply
  if (!frame.begin()) {
    if (single) CLSFIL(filno, 0);
    else CLRFIL(filno);
    return 1;
  }
  const int16_t d = single ? DELFIL(filno) : DELRFIL(filno);
  if (d) {
    if (d == 459) snprintf(msg, sizeof msg, "not enough permissions to delete file %s", dat.c_str());
    else snprintf(msg, sizeof msg, "%s", single ? "DELFIL()" : "DELRFIL()");
    error(&out->hdr, __LINE__, d == 459 ? 16 : 19, d, vxcb_engine_system(), msg);
    if (single) CLSFIL(filno, 0);
    else CLRFIL(filno);
  }
  frame.end(d == 0);
  if (!d && !out->hdr.err.logical) out->hdr.err = before;
  return 1;
}

namespace {

constexpr int16_t kTargetExists = 'C';

struct RenameWork {
  VX_RENAME_INPUT *in;
  VX_RENAME_OUTPUT *out;
  int32_t room;
  int32_t filno = -1;
  IFIL *ifil = nullptr;
  bool savepoint = false;
  std::vector<std::string> altnames;  // the new names of separately named index files
};

void rename_error(RenameWork &w, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&w.out->hdr.err, line, "vxs_rename", logical, vexel, system, msg);
}

std::string ext_or_blank(const char *e) { return e[0] ? std::string(e) : std::string(" "); }

// One attempt: as a set (the definition under the new names), or the data
// file alone.
int16_t attempt(RenameWork &w, bool as_set) {
  if (as_set) {
    w.ifil->tfilno = w.filno;
    w.ifil->pfilnam = w.in->tname;
    for (int i = 0, a = 0; i < w.ifil->dnumidx; ++i)
      if (w.ifil->ix[i].aidxnam && w.ifil->ix[i].aidxnam[0] && a < static_cast<int>(w.altnames.size()))
        w.ifil->ix[i].aidxnam = const_cast<char *>(w.altnames[static_cast<size_t>(a++)].c_str());
    return RENIFILX(w.ifil, ext_or_blank(w.in->tdatext).c_str(), ext_or_blank(w.in->tidxext).c_str());
  }
  const std::string to = std::string(w.in->tname) + w.in->tdatext;
  return vxRENFIL(w.filno, to.c_str());
}

// The target is there: replaced with overwrite (true to try again), else
// refused with 38.
bool target_exists(RenameWork &w, const char *call, const std::string &target) {
  char msg[400];
  if (w.savepoint && TRANRST(-1) != 0) {
    rename_error(w, __LINE__, 19, engine_error(), vxcb_engine_system(), "TRANRST(-1)");
    return false;
  }
  int32_t t = vxcbOPNRFIL(-1, target.c_str(), 0, 0);
  bool alone = false;
  if (t < 0) {
    const int16_t e = engine_error(), sys = vxcb_engine_system();
    if (e == 12 && sys == 2) {
      const FILNO no = AVLFILNUM(1);
      if (no >= 0 && OPNFIL(no, target.c_str(), 0) == 0) {
        snprintf(msg, sizeof msg, "orphan data file detected: %s", target.c_str());
        vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_rename", nullptr, WarningEvent,
                NoExtraEvent, "%s", msg);
        t = no, alone = true;
      }
    } else if (e == 12 && sys == -8) {
      const uint32_t task = vxcb_filelocktaskid(target.c_str());
      if (w.room >= static_cast<int32_t>(sizeof(VX_RENAME_OUTPUT))) w.out->locker_taskid = static_cast<int32_t>(task);
      snprintf(msg, sizeof msg, "file is locked by taskid:%u", task);
      rename_error(w, __LINE__, 11, kTargetExists, sys, msg);
      return false;
    } else if (e == 14) {
      t = vxcbOPNRFIL(-1, target.c_str(), 0, 0x4000);
      if (t < 0) {
        snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE|OPENCRPT)", target.c_str());
        rename_error(w, __LINE__, 19, engine_error(), vxcb_engine_system(), msg);
        return false;
      }
    }
  }
  if (!w.in->overwrite) {
    if (t >= 0) {
      if (alone) CLSFIL(t, 0);
      else CLRFIL(t);
    }
    snprintf(msg, sizeof msg, "%s(%s)", call, target.c_str());
    rename_error(w, __LINE__, 38, kTargetExists, 0, msg);
    return false;
  }
  if (t < 0) {
    snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE)", target.c_str());
    rename_error(w, __LINE__, 19, engine_error(), vxcb_engine_system(), msg);
    return false;
  }
  const int16_t d = alone ? DELFIL(t) : DELRFIL(t);
  if (d) {
    snprintf(msg, sizeof msg, "DELRFIL(%s)", target.c_str());
    rename_error(w, __LINE__, 19, d, vxcb_engine_system(), msg);
    if (alone) CLSFIL(t, 0);
    else CLRFIL(t);
    return false;
  }
  return true;
}

bool do_rename(RenameWork &w) {
  char msg[400];
  const bool named = !w.altnames.empty();
  const std::string target = std::string(w.in->tname) + w.in->tdatext;
  int16_t r = attempt(w, true);
  if (r == kTargetExists) {
    if (!target_exists(w, "RENIFILX", target)) return false;
    r = attempt(w, true);
  }
  if (r == 0) return true;
  if (named) {
    snprintf(msg, sizeof msg, "RENIFILX(%s)", target.c_str());
    rename_error(w, __LINE__, r == kTargetExists ? 38 : 19, r, vxcb_engine_system(), msg);
    return false;
  }
  // The set did not go as a whole: its data file, then its index file.
  r = attempt(w, false);
  if (r == kTargetExists) {
    if (!target_exists(w, "vxRENFIL", target)) return false;
    r = attempt(w, false);
  }
  if (r) {
    snprintf(msg, sizeof msg, "vxRENFIL(%s)", target.c_str());
    rename_error(w, __LINE__, r == kTargetExists ? 38 : 19, r, vxcb_engine_system(), msg);
    return false;
  }
  if (w.ifil->dnumidx > 0) {
    const std::string idx = std::string(w.in->tname) + w.in->tidxext;
    r = vxRENFIL(w.filno + 1, idx.c_str());
    if (r) {
      snprintf(msg, sizeof msg, "vxRENFIL(%s)", idx.c_str());
      rename_error(w, __LINE__, r == kTargetExists ? 38 : 19, r, vxcb_engine_system(), msg);
      return false;
    }
  }
  return true;
}

}  // namespace

int32_t vxs_rename(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_RENAME_INPUT))) return 0;
  RenameWork w;
  w.in = static_cast<VX_RENAME_INPUT *>(input);
  w.out = static_cast<VX_RENAME_OUTPUT *>(output);
  w.room = *l_output;
  *l_output = w.room >= static_cast<int32_t>(sizeof(VX_RENAME_OUTPUT)) ? sizeof(VX_RENAME_OUTPUT) : sizeof(VX_OUTPUT);
  VX_RENAME_INPUT *in = w.in;
  for (char *t : {in->fdatext, in->tdatext, in->fidxext, in->tidxext}) t[15] = '\0';
  in->fname[sizeof in->fname - 1] = '\0';
  in->tname[sizeof in->tname - 1] = '\0';
  const std::string from = std::string(in->fname) + in->fdatext;
  char msg[400];
  w.filno = vxcbOPNRFIL(-1, from.c_str(), 0, 0);
  if (w.filno < 0) {
    const int16_t e = engine_error(), sys = vxcb_engine_system();
    if (e == 12 && sys == 11) {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): file is locked", from.c_str());
      rename_error(w, __LINE__, 11, e, sys, msg);
    } else if (e == 12 && sys == 13) {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): not enough permission", from.c_str());
      rename_error(w, __LINE__, 16, e, sys, msg);
    } else if (e == 12 && sys == -8) {
      const uint32_t task = vxcb_filelocktaskid(from.c_str());
      if (w.room >= static_cast<int32_t>(sizeof(VX_RENAME_OUTPUT))) w.out->locker_taskid = static_cast<int32_t>(task);
      snprintf(msg, sizeof msg, "file is locked by taskid:%u", task);
      rename_error(w, __LINE__, 11, e, sys, msg);
    } else if (e == 12) {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE): file not found", from.c_str());
      rename_error(w, __LINE__, 15, e, sys, msg);
    } else if (e == 456) {
      snprintf(msg, sizeof msg, "not enough permissions to access file %s", from.c_str());
      rename_error(w, __LINE__, 16, e, sys, msg);
    } else {
      snprintf(msg, sizeof msg, "OPNRFIL(%s,EXCLUSIVE)", from.c_str());
      rename_error(w, __LINE__, 19, e, sys, msg);
    }
    return 0;
  }
  in->drvfilemode = vxcb_tran_facts(w.filno, in->drvfilemode);
  TranFrame frame(in->env, in->drvfilemode, &w.out->hdr, "vxs_rename");
  bool ok = frame.begin();
  const bool control = (in->drvfilemode & 0x60000) != 0, dep = (in->drvfilemode & 0x2000000) != 0;
  if (ok && control && dep && !(in->env & 0x2)) {
    if (TRANSAV() == 0) {
      rename_error(w, __LINE__, 19, engine_error(), vxcb_engine_system(), "TRANSAV()");
      ok = false;
    } else {
      w.savepoint = true;
    }
  }
  if (ok) ok = vxs_GETIFIL(&in->hdr, w.filno, &w.ifil, &w.out->hdr.err) != 0;
  if (ok) {
    // Separately named index files take the new name with their own ending.
    const char *old = w.ifil->pfilnam ? w.ifil->pfilnam : "";
    for (int i = 0; i < w.ifil->dnumidx; ++i) {
      const char *a = w.ifil->ix[i].aidxnam;
      if (!a || !a[0]) continue;
      size_t common = 0;
      while (a[common] && old[common] && a[common] == old[common]) ++common;
      w.altnames.push_back(std::string(in->tname) + (a + common));
    }
    ok = do_rename(w);
  }
  frame.end(ok);
  kobFREE(w.ifil);
  if (CLRFIL(w.filno) != 0 && ok) {
    rename_error(w, __LINE__, 19, engine_error(), vxcb_engine_system(), "CLRFIL()");
    ok = false;
  }
  return ok ? 1 : 0;
}
