// The maintenance an open request may carry instead of an ordinary open:
// segments, transaction mode, compression, the index file deleted, rebuild,
// compaction, verification, the key part of the file information, the
// record-header check, the unique-id reset and truncation. The request
// always ends with the file closed.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxres.h"
#include "vexel/vxtran.h"

namespace {

constexpr int32_t kTranBits = 0x70;  // pre-image 0x10, full logging 0x30, write-through 0x40
constexpr int32_t kPimg = 0x400, kTran = 0x200;  // vxPIMGMODE, vxTRANMODE in x8mode
constexpr int32_t kIdxTran = 0x20000000;         // an index file with transaction support
constexpr COUNT kKeepOut = 41;

int32_t fail(VX_OPEN2_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->hdr.err, line, "vxs_open", logical, vexel, system, msg);
  return 0;
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_open", nullptr, FileDebugEvent,
               nullptr, msg);
}

const char *bits_name(int32_t bits) {
  return bits == (kPimg | kTran) ? "vxPIMGMODE|vxTRANMODE" : bits == kPimg ? "vxPIMGMODE" : "vxTRANMODE";
}

// The header bits of one file switched off, then on.
int32_t header_bits(VX_OPEN2_OUTPUT *out, int32_t filno, int32_t off, int32_t on) {
  char msg[96];
  if (off) {
    snprintf(msg, sizeof msg, "PUTHDR(%d,%s,vxXFLOFFhdr)", filno, bits_name(off));
    debug(__LINE__, msg);
    if (PUTHDR(filno, off, 21) != 0) return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
  }
  if (on) {
    snprintf(msg, sizeof msg, "PUTHDR(%d,%s,vxXFL_ONhdr)", filno, bits_name(on));
    debug(__LINE__, msg);
    if (PUTHDR(filno, on, 20) != 0) return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
  }
  return 1;
}

// The request's name without its last data-file extension.
void set_name(IFIL *ifil, const VX_OPEN_INPUT *in, char *name, size_t room) {
  snprintf(name, room, "%s", in->name);
  const size_t d = strlen(in->datext);
  if (d) {
    for (size_t at = strlen(name); at-- > 0;) {
      if (at + d <= strlen(name) && strncasecmp(name + at, in->datext, d) == 0) {
        name[at] = '\0';
        break;
      }
    }
  }
  ifil->pfilnam = name;
}

struct Exts {
  const char *dat, *idx;
};
Exts exts_of(const VX_OPEN_INPUT *in) { return {in->datext[0] ? in->datext : " ", in->idxext[0] ? in->idxext : " "}; }

// An own transaction around a change of the file, when the file needs one
// and the client is not in its own.
struct OwnTran {
  bool on = false;
  bool begin(COUNT mode) {
    on = TRANBEG(mode) != 0;
    return on;
  }
  bool end() {
    if (!on) return true;
    on = false;
    if (TRANEND(kKeepOut) == 0) return true;
    TRANABTX(kKeepOut);
    return false;
  }
  ~OwnTran() {
    if (on) TRANABTX(kKeepOut);
  }
};

// Step 7.2: the transaction mode; *rebuild set when the change needs new
// index files, *done when nothing else is left to do.
int32_t transaction_mode(VX_OPEN_INPUT *in, VX_OPEN2_OUTPUT *out, IFIL *ifil, XCREblk *xcb, int32_t nxcb,
                         bool *done) {
  const int32_t filno = out->filno, op = in->maintmode;
  const int32_t olddat = ifil->dfilmod, oldidx = ifil->ifilmod;
  // The mode asked for: pre-image 0x10, full logging 0x30, write-through
  // 0x40 or none; the header bits it switches on and off.
  const int32_t bits = (op & 0x200) ? 0x10 : (op & 0x400) ? 0x30 : (op & 0x800) ? 0x40 : 0;
  const int32_t on = bits == 0x10 ? kPimg : bits == 0x30 ? kTran : 0;
  const int32_t off = (kPimg | kTran) & ~on;
  auto changed = [&](int32_t old) { return bits == 0x40 ? (old & kTranBits) != 0x40 : bits ? (old & 0x30) != bits || (old & 0x40) : (old & kTranBits) != 0; };
  const bool datchg = changed(olddat), idxchg = changed(oldidx);
  const int32_t dat = datchg ? (olddat & ~kTranBits) | bits : olddat;
  const int32_t idx = idxchg ? (oldidx & ~kTranBits) | bits : oldidx;
  bool idx_lacks = false;
  for (int32_t i = 1; i < nxcb; ++i)
    if (!(xcb[i].x8mode & kIdxTran)) idx_lacks = true;
  // Transactions on a file that had none need index files made for them.
  const bool logging = bits == 0x10 || bits == 0x30;
  const bool rebuild = logging && ((datchg && !(olddat & kTranBits)) || (idxchg && (!(oldidx & kTranBits) || idx_lacks)));
  const int32_t datoff = off, daton = on, idxoff = off, idxon = on;
  ifil->dfilmod = static_cast<COUNT>(dat);
  ifil->ifilmod = static_cast<COUNT>(idx);
  char msg[64];
  if (rebuild) {
    // The new index files are made by the rebuild: the header bits are
    // set in the create blocks only.
    auto apply = [](XCREblk &b, int32_t off, int32_t on) { b.x8mode = (b.x8mode & ~off) | on; };
    if (datchg) apply(xcb[0], datoff, daton);
    for (int32_t i = 1; i < nxcb; ++i)
      if (idxchg) apply(xcb[i], idxoff, idxon);
    if (idxchg) in->maintmode |= 0x21;
  } else {
    if (datchg) {
      snprintf(msg, sizeof msg, "PUTFIL(%d,%d)", filno, dat);
      debug(__LINE__, msg);
      if (PUTFIL(filno, static_cast<COUNT>(dat)) != 0) return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
      if (!header_bits(out, filno, datoff, daton)) return 0;
    }
    if (idxchg) {
      for (int32_t i = 1; i < nxcb; ++i) {
        snprintf(msg, sizeof msg, "PUTFIL(%d,%d)", filno + i, idx);
        debug(__LINE__, msg);
        if (PUTFIL(filno + i, static_cast<COUNT>(idx)) != 0)
          return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
        if (!header_bits(out, filno + i, idxoff, idxon)) return 0;
      }
    }
  }
  *done = !datchg && !idxchg && !(op & ~0xf00 & 0x2FFC7);
  return 1;
}

}  // namespace

int32_t vxs_openmaint(VX_OPEN_INPUT *in, VX_OPEN2_OUTPUT *out, IFIL *ifil, XCREblk *xcb, int32_t nxcb, RESINFO *info,
                      int32_t alone) {
  char msg[400];
  const int32_t filno = out->filno;
  auto close_file = [&]() {
    if (out->filno >= 0) vxs_clopen(in, out);
  };
  auto failed = [&]() {
    close_file();
    return 0;
  };
  if (!ifil) {
    fail(out, __LINE__, 17, 0, 0, "operation not supported with file mode DISABLERES");
    return failed();
  }
  const bool trandep = (out->drvfilemode & 0x2000000) != 0;
  const bool tranmode = (out->drvfilemode & 0x60000) != 0;

  // 7.1 segments
  if (in->maintmode & 0x1000) {
    SEGMDEF seg{nullptr, static_cast<int32_t>(in->segsiz)};
    if (vxSETSEG(filno, 0, in->segmax, &seg) != 0 || vxSETSEG(filno + 1, 0, in->segmax, &seg) != 0) {
      fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "vxSETSEG()");
      return failed();
    }
    close_file();
    return 1;
  }
  // 7.2 transaction mode
  if (in->maintmode & 0xf00) {
    bool done = false;
    if (!transaction_mode(in, out, ifil, xcb, nxcb, &done)) return failed();
    if (done) {
      close_file();
      return 1;
    }
  }
  // 7.3 compression
  bool compress_switch = false;
  if (in->maintmode & 0xC0) {
    const bool compressed = (out->got_flmode3 & 0x200) != 0;
    const bool on = (in->maintmode & 0x40) && !compressed, off = (in->maintmode & 0x80) && compressed;
    if (!on && !off && !(in->maintmode & 0x2)) {
      close_file();
      return 1;
    }
    if (on || off) {
      compress_switch = true;
      in->maintmode |= 0x2;
    }
    if (on) {
      char attr[256] = "";
      vxs_setcompress(attr, sizeof attr, in->comptype, in->complevl, in->compstgy);
      snprintf(msg, sizeof msg, "vxSETCOMPRESS(%d,\"%s\")", in->comptype, attr);
      debug(__LINE__, msg);
      if (vxSETCOMPRESS(in->comptype, 1, nullptr, attr, static_cast<int32_t>(strlen(attr)) + 1) != 0) {
        fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
        return failed();
      }
    }
  }
  const int32_t op = in->maintmode;
  const Exts ext = exts_of(in);
  char name[256];
  // 7.4 the index file deleted, or the file closed, before the set is
  // made again from its definition.
  if (op & 0x10F03) {
    if (op & 0xf00) {
      // The changed modes go into the stored definition while the set is
      // still open under its number.
      ifil->tfilno = filno;
      set_name(ifil, in, name, sizeof name);
      debug(__LINE__, "PUTIFILX()");
      if (PUTIFILX8(ifil, ext.dat, ext.idx, nullptr, xcb) != 0) {
        fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTIFILX()");
        return failed();
      }
    }
    if ((op & 0x20) && !alone) {
      OwnTran own;
      if (trandep && !(in->env & 0x2)) {
        debug(__LINE__, "TRANBEG(vxTRNLOG)");
        if (!own.begin(0x30)) {
          fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANBEG(vxTRNLOG)");
          return failed();
        }
      }
      debug(__LINE__, "DELFIL()");
      if (DELFIL(filno + 1) != 0) {
        fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "DELFIL()");
        return failed();
      }
      if (!own.end()) {
        fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
        return failed();
      }
      const int16_t e = CLRFIL(filno);
      out->filno = -1;
      if (e && e != 26) {
        snprintf(msg, sizeof msg, "CLRFIL(%d)", filno);
        return fail(out, __LINE__, 19, e, vxcb_engine_system(), msg);
      }
    } else {
      close_file();
    }
    if ((op & 0xF00) && !(op & 0x3)) return 1;
    int32_t options = 0;
    if (op & 0xD8) {
      if (compress_switch) options |= 0x20;
      if (op & 0x10) options |= 0x4;
      if (op & 0x8) options |= 0x200;
    }
    ifil->tfilno = options ? (-options) & ~0x4000 : -1;
    ifil->dfilno = -1;
    set_name(ifil, in, name, sizeof name);
    // 7.5 rebuild or compaction
    int16_t r;
    const char *what;
    if (op & 0x1) {
      if (ifil->ifilmod & 0x30)
        for (int32_t i = 1; i < nxcb; ++i)
          if (xcb[i].x8mode & 0x2) xcb[i].x8mode |= kIdxTran;
      what = "RBLIFILX()";
      debug(__LINE__, what);
      r = RBLIFILX8(ifil, ext.dat, ext.idx, 0, nullptr, nullptr, xcb);
    } else {
      what = "CMPIFILX()";
      debug(__LINE__, what);
      r = CMPIFILX(ifil, ext.dat, ext.idx, 0, nullptr, nullptr);
    }
    if (r != 0 && r != 650) return fail(out, __LINE__, r == 1107 ? 6 : 19, r, vxcb_engine_system(), what);
    if (vxgvars *g = vxcb_engine_vars()) g->suerr_cod = 0, g->sisam_err = 0;
    if (!(op & 0x1C000)) return 1;
    // The set is closed from here on: what follows needs it open again.
    const FILNO no = static_cast<FILNO>(vxcbOPNRFIL(-1, in->name, 0, 2));
    if (no < 0) {
      snprintf(msg, sizeof msg, "OPNRFIL(-1,%s,%d)", in->name, 0);
      return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    }
    out->filno = no;
  }
  const int32_t f = out->filno;
  // 7.6 verification
  if (op & 0x4) {
    const LONG damaged = GETFIL(f, 25);
    if (damaged) {
      fail(out, __LINE__, 6, 14, static_cast<int32_t>(damaged), "file is corrupted and needs to be rebuilt");
      return failed();
    }
    vxVFYIDX vin{};
    vin.verson = 2, vin.vfyopt = 7, vin.maxnod = 15;
    int32_t reply[7 + 15];
    const int32_t nkeys = ifil->dnumidx > 0 ? ifil->dnumidx : 0;
    for (int32_t k = 0; k < nkeys; ++k) {
      memset(reply, 0, sizeof reply);
      const int32_t r = vxVERIFYidx(f + 1 + k, &vin, reply);
      if (r) {
        const bool corrupt = r < 0 || r == 69 || r == 601;
        fail(out, __LINE__, corrupt ? 6 : 19, r < 0 ? 601 : r, r < 0 ? r : 0, "index verification failed");
        return failed();
      }
    }
  }
  // 7.7 the key part of the file information
  if ((op & 0x2000) && info) {
    RESINFOzero(info);
    if (vxcbGetInfo(f, info, &in->hdr, &out->hdr.err, ifil) != 0) return failed();
    if (info->__kobi == RESINFO_KOBI_NONE) {
      int32_t first = 0;
      const int32_t rechdr = info->_rechdr ? info->rechdr : 0;
      if (rechdr && info->_srlidx && info->srlidx) first = 1;
      const int32_t nkeys = out->nkeys - first > RESINFO_MAXKEYS ? RESINFO_MAXKEYS : out->nkeys - first;
      info->nkeys = static_cast<uint16_t>(nkeys > 0 ? nkeys : 0);
      for (int32_t k = 0; k < info->nkeys; ++k) {
        const VX_KEY2 &key = out->key[k + first];
        RESKEY &rk = info->key[k];
        rk._dup = 1, rk.dup = key.type & 0x3;
        rk.nsegs = key.nsegs > RESINFO_MAXSEGS ? RESINFO_MAXSEGS : key.nsegs;
        for (unsigned s = 0; s < rk.nsegs; ++s)
          rk.seg[s] = RESSEG{1, 1, key.seg[s].typ, key.seg[s].mod};
      }
      OwnTran own;
      if (tranmode && !(in->env & 0x2)) {
        const COUNT mode = static_cast<COUNT>(ifil->ifilmod & 0x30 ? ifil->ifilmod & 0x30 : 0x10);
        snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
        if (!own.begin(mode)) {
          fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
          return failed();
        }
      }
      if (vxcbSaveInfo(f, info, &in->hdr, &out->hdr.err, SAVEINFO_ADD_KOBI) != 0) return failed();
      if (!own.end()) {
        fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
        return failed();
      }
    }
  }
  // 7.8 the record header against the serial segment size
  if ((op & 0x8000) && info) {
    RESINFOzero(info);
    if (vxcbGetInfo(f, info, &in->hdr, &out->hdr.err, ifil) != 0) return failed();
    if ((ifil->dfilmod & 0x4) && info->__kobi != RESINFO_KOBI_NONE && info->_rechdr && info->rechdr) {
      const int32_t srl = info->_srlsegsiz ? info->srlsegsiz
                          : ((info->_srlidx && info->srlidx) || (info->_dupscanwa && info->dupscanwa)) ? 4
                                                                                                        : 0;
      if (srl != info->rechdr) {
        if (vxgvars *g = vxcb_engine_vars()) g->suerr_cod = 0, g->sisam_err = 0, g->ssysiocod = 0;
        snprintf(msg, sizeof msg, "unexpected size of rechdr detected: %u", static_cast<unsigned>(info->rechdr));
        fail(out, __LINE__, 50, 0, 0, msg);
        return failed();
      }
    }
  }
  // 7.9 the unique-id headers reset
  if (op & 0x4000) {
    debug(__LINE__, "PUTHDR(vxUNIQIDhdr)");
    if (PUTHDR(f, 0, 8) != 0 || PUTHDR(f + 1, 0, 8) != 0) {
      fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxUNIQIDhdr)");
      return failed();
    }
    close_file();
  }
  // 7.10 truncation, of the closed file
  if (op & 0x10000) {
    close_file();
    const int32_t r = vxTruncateFile(in->name, nullptr);
    if (r) {
      snprintf(msg, sizeof msg, "vxTruncateFile(%s)", in->name);
      return fail(out, __LINE__, 19, r, vxcb_engine_system(), msg);
    }
  }
  close_file();
  return 1;
}
