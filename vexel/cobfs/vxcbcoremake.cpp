// The core's create: a COBOL file description turned into the engine's
// file set, created (over files that exist when asked), with its file
// information and carried-over XDD, inside the transaction the file needs.
#include <sched.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

constexpr int32_t kMaxKeys = 127;  // one more index is the hidden serial one
// read_xdd takes this engine code as "the file holds no XDD", which is a normal result and not a
// failure.
constexpr int16_t kNoResource = 408;
constexpr int32_t kTrnlog = 48, kPreimg = 16, kKeepOut = 41;
// kTranMode covers two bits that are tested in two ways. Either bit set means transaction control;
// both set selects the fuller mode. With 0x20000 alone make2 begins with kPreimg (16), with
// 0x60000 it begins with kTrnlog (48).
constexpr int32_t kTranMode = 0x60000, kTranDep = 0x2000000, kNoReplace = 0x20000000;
constexpr int32_t kSerialIndex = 0x40000000, kDupScan = 0x400000;

// The locker field lies past the common VX_OUTPUT head, so it is written only when the caller's
// buffer holds the whole VX_MAKE2_OUTPUT. A shorter reply goes without it.
void set_locker(VX_MAKE2_OUTPUT *out, int32_t l_output, uint32_t task) {
  if (l_output >= static_cast<int32_t>(sizeof(VX_MAKE2_OUTPUT))) out->locker_taskid = static_cast<int32_t>(task);
}

// Fills the reply's err and nothing more: the caller still has to return. A nonzero logical code
// left here is how vxs_make3 and make2 tell their callers that the failure is already described.
void error(VX_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->err, line, "vxs_make", logical, vexel, system, msg);
}

// An extension that starts with a blank means none, which is how prepare stores an empty one:
// "one" with ".dat" gives "one.dat", "one" with " " gives "one".
std::string joined(const char *name, const char *ext) { return std::string(name) + (ext[0] == ' ' ? "" : ext); }

bool opened(int32_t r) { return r >= 0; }

// The XDD of an open data file: 0 with the bytes (or none), or the
// engine's code with the reply's err set.
int32_t read_xdd(int32_t datno, VX_OUTPUT *out, unsigned char **xdd, int32_t *len) {
  *xdd = nullptr, *len = 0;
  // The first read fetches only the 16-byte header, with the type at offset 0, the number at 4 and
  // the total length at 8. The length is needed before a buffer for the whole resource can be
  // allocated.
  unsigned char h[16] = {};
  const uint32_t type = PXRES_TYPE, number = PXRES_COBOL_XML;
  memcpy(h, &type, 4), memcpy(h + 4, &number, 4);
  if (!GETRES(datno, h, h, sizeof h, VX_RES_BYNUM | VX_RES_HEADER)) {
    const int16_t e = vxcb_engine_error(-1);
    if (e == kNoResource) return 0;
    error(out, __LINE__, 19, e, vxcb_engine_system(), "GETRES(PXRES_COBOL_XML)");
    return e;
  }
  uint32_t n;
  memcpy(&n, h + 8, 4);
  // The length counts the header, so less than 16 cannot be right. The upper bound keeps the
  // rounding below from wrapping and lets the length fit the signed *len.
  if (n < 16 || n > 0x7FFFFFF0u) {
    error(out, __LINE__, 19, 749, 0, "GETRES(PXRES_COBOL_XML)");
    return 749;
  }
  // The size is rounded up to a multiple of 8, so 61 bytes get a buffer of 64, and the zeroed
  // allocation leaves the padding clean. On success the buffer passes to the caller, who releases
  // it with kobFREE.
  auto *b = static_cast<unsigned char *>(kobCALLOC(1, (n + 7) & ~7u));
  if (!b) {
    error(out, __LINE__, 14, 0, 0, "out of memory");
    return -1;
  }
  // GETRES takes the wanted type and number from the same buffer it then fills, so both have to be
  // put into the new buffer before the second read.
  memcpy(b, &type, 4), memcpy(b + 4, &number, 4);
  if (!GETRES(datno, b, b, static_cast<VRLEN>((n + 7) & ~7u), VX_RES_BYNUM)) {
    const int16_t e = vxcb_engine_error(-1);
    kobFREE(b);
    error(out, __LINE__, 19, e, vxcb_engine_system(), "GETRES(PXRES_COBOL_XML)");
    return e;
  }
  *xdd = b, *len = static_cast<int32_t>(n);
  return 0;
}

// Reports a failed exclusive open under logical 41 for code 13, or for 36 with system code -539,
// and under 19 otherwise. The engine's codes are fetched first, before anything else is called.
int32_t open_failure(VX_OUTPUT *out, int32_t line, const std::string &name, const char *what) {
  const int16_t e = vxcb_engine_error(-1), sys = vxcb_engine_system();
  char msg[320];
  snprintf(msg, sizeof msg, "%s(%s,EXCLUSIVE)", what, name.c_str());
  error(out, line, e == 13 || (e == 36 && sys == -539) ? 41 : 19, e, sys, msg);
  return e;
}

}  // namespace

// Returns the engine's code of the creation, 0 when the set was made. Several failures on the way
// set err and still return the first creation's 18 or 19, so a caller has to look at both the
// result and err.logical. When an XDD is read, *xddptr belongs to the caller, also if a later step
// fails.
int32_t vxs_make3(const VX_MAKE2_INPUT *in, VX_MAKE2_OUTPUT *out, int32_t l_output, const char *makename, IFIL *ifil,
                  const char *datext, const char *idxext, int32_t permmask, XCREblk *xcb, unsigned char **xddptr,
                  int32_t *xddlen) {
  const bool trancontrol = (in->drvfilemode & kTranMode) != 0;
  const bool trandep = (in->drvfilemode & kTranDep) != 0;
  int16_t r = 0;
  // A name being deleted elsewhere, or a data file that went missing while
  // it was looked at, asks for another round; the rounds are bounded.
  for (int round = 0; round < kMake3Rounds; ++round) {
    if (round) sched_yield();
    // Callers read a nonzero logical code as a failure already reported, so each round starts with
    // it cleared.
    out->hdr.err.logical = 0;
    // The plain creation comes first. Only when it is refused does the code look at what stands in
    // the way, so a new name costs a single call.
    r = CREIFILX8(ifil, datext, idxext, permmask, nullptr, nullptr, xcb);
    // With kNoReplace the first answer is final, which keeps an existing file from being opened or
    // deleted below.
    if (in->drvfilemode & kNoReplace) return r;
    if (r != 18 && r != 19 && r != 643) return r;
    // The refused creation happened inside the transaction vxs_make began for a
    // transaction-dependent file. Going back to the savepoint set there with TRANSAV lets the
    // following steps run in that transaction. Inside the client's own transaction (env 0x2) there
    // is no such savepoint of ours, so it is left alone.
    if (trancontrol && trandep && !(in->env & 0x2) && TRANRST(-1) != 0) {
      error(&out->hdr, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANRST(-1)");
      return r;
    }
    if (r == 643) continue;
    if (r == 18) {
      // An index file without its data file.
      const std::string idx = joined(makename, idxext);
      const FILNO no = AVLFILNUM(1);
      if (no < 0) {
        error(&out->hdr, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "AVLFILNUM(1)");
        return r;
      }
      // Opened exclusively, since the file is about to be deleted through this number.
      if (OPNFIL(no, idx.c_str(), 0) != 0) {
        // Somebody holds the index. No err is set on this path: the 18 goes back, and vxs_make
        // turns it into logical 11 with the locker's task.
        if (vxcb_engine_error(-1) == 12 && vxcb_engine_system() == -8) {
          set_locker(out, l_output, vxcb_filelocktaskid(idx.c_str()));
          return r;
        }
        open_failure(&out->hdr, __LINE__, idx, "OPNFIL");
        return r;
      }
      char msg[320];
      snprintf(msg, sizeof msg, "orphan index file detected: %s", idx.c_str());
      vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_make3", nullptr, WarningEvent,
              NoExtraEvent, "%s", msg);
      if (int16_t d = DELFIL(no)) {
        error(&out->hdr, __LINE__, 19, d, vxcb_engine_system(), "DELFIL()");
        return d;
      }
      // With the orphan gone the creation is tried once more, and its code is returned as it is,
      // without another round.
      return CREIFILX8(ifil, datext, idxext, permmask, nullptr, nullptr, xcb);
    }
    // The data file exists: opened with its indexes, exclusively.
    const std::string dat = joined(makename, datext);
    int32_t datno = vxcbOPNRFIL(-1, dat.c_str(), 0, 0);
    if (!opened(datno)) {
      const int16_t e = vxcb_engine_error(-1), sys = vxcb_engine_system();
      // Code 12 with system code 2 means that a file was not found, but not which one: an index
      // may be missing, or the data file itself. Opening the data file by itself tells the two
      // apart.
      if (e == 12 && sys == 2) {
        // A member is missing: the data file alone.
        const FILNO no = AVLFILNUM(1);
        if (no >= 0 && OPNFIL(no, dat.c_str(), 0) == 0) {
          char msg[320];
          snprintf(msg, sizeof msg, "orphan data file detected: %s", dat.c_str());
          vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_make3", nullptr, WarningEvent,
                  NoExtraEvent, "%s", msg);
          // The lone data file takes the place of the whole set, so the XDD is still read from it
          // and the delete below works on this number.
          datno = no;
        } else if (vxcb_engine_error(-1) == 12 && vxcb_engine_system() == 2) {
          continue;  // gone meanwhile
        } else {
          open_failure(&out->hdr, __LINE__, dat, "OPNFIL");
          return r;
        }
      } else if (e == 12 && sys == -8) {
        set_locker(out, l_output, vxcb_filelocktaskid(dat.c_str()));
        error(&out->hdr, __LINE__, 11, e, sys, "file is locked");
        return r;
      } else if (e == 643) {
        continue;
      } else if (e == 14) {
        // Code 14 gets a second open with 0x4000 added, which the message below calls OPENCRPT, so
        // that a set refused by the ordinary open can still be replaced.
        datno = vxcbOPNRFIL(-1, dat.c_str(), 0, 0x4000);
        if (!opened(datno)) {
          char msg[320];
          snprintf(msg, sizeof msg, "OPNFIL(%s,EXCLUSIVE|OPENCRPT)", dat.c_str());
          error(&out->hdr, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
          return r;
        }
      } else {
        open_failure(&out->hdr, __LINE__, dat, "OPNFIL");
        return r;
      }
    }
    // The XDD lives in the file about to be deleted, so it has to be read before DELRFIL. If the
    // read fails, the old set is closed and stays as it was.
    if (xddptr && xddlen) {
      if (read_xdd(datno, &out->hdr, xddptr, xddlen) != 0) {
        CLRFIL(datno);
        return r;
      }
    }
    // Code 459 gets its own logical code, 16, with the file's name. After a failed delete the set
    // is still open, hence the CLRFIL before returning.
    if (int16_t d = DELRFIL(datno)) {
      char msg[320];
      if (d == 459) {
        snprintf(msg, sizeof msg, "not enough permissions to replace file %s", dat.c_str());
        error(&out->hdr, __LINE__, 16, 459, vxcb_engine_system(), msg);
      } else {
        error(&out->hdr, __LINE__, 19, d, vxcb_engine_system(), "DELRFIL()");
      }
      CLRFIL(datno);
      return d;
    }
    return CREIFILX8(ifil, datext, idxext, permmask, nullptr, nullptr, xcb);
  }
  return r;  // still in the way after the last round: the creation's code
}

namespace {

// All that one create carries from prepare to the end. ifil points into name, ix and seg of this
// same object, so after prepare it must not be moved or copied, nor the two vectors resized, while
// ifil is in use.
struct MakeState {
  VX_MAKE2_INPUT *in;
  VX_MAKE2_OUTPUT *out;
  int32_t l_output;
  IFIL ifil{};
  std::vector<IIDX> ix;
  std::vector<ISEG> seg;
  // Holds values only when has_altseq is true; otherwise it is left unset and a null pointer is
  // passed in its place.
  COUNT altseq[256];
  bool has_altseq = false;
  std::vector<XCREblk> xcb;
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> info{nullptr, RESINFOfree};
  char name[256];
  char datext[16], idxext[16];
  int32_t permmask = 0;
  // Set by vxs_key2iidx. Nonzero sends make2 through the segments to store extended definitions.
  int32_t gnxseg = 0;
  // rechdr counts the bytes in front of the program's record, srloff is the offset of the serial
  // number within the stored record.
  int32_t rechdr = 0, srloff = 0;
  bool serial = false;
  // Set by make2 once the files exist. It decides whether vxs_make closes them at the end, and
  // whether a failure has files to close or delete.
  bool created = false;
  bool own_tran = false;  // a transaction of our own around a transaction-dependent create
  bool iict = false;      // the create bracketed inside the client's transaction
};

// The false it returns lets a caller write "ok = fail(...)" or "return fail(...)" in one step.
bool fail(MakeState &m, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  error(&m.out->hdr, line, logical, vexel, system, msg);
  return false;
}

// The creation and what belongs to it: extended segments, the file
// information, the carried-over XDD, and a transaction when the file needs
// one and none runs.
int32_t make2(MakeState &m) {
  VX_MAKE2_INPUT *in = m.in;
  unsigned char *xdd = nullptr;
  int32_t xddlen = 0;
  int32_t r = vxs_make3(in, m.out, m.l_output, m.name, &m.ifil, m.datext, m.idxext, m.permmask, m.xcb.data(), &xdd,
                        &xddlen);
  // Either sign means that no new set is there to work on. An XDD may have been read all the same,
  // for example when the delete after it failed, so the buffer is released here too.
  if (r != 0 || m.out->hdr.err.logical) {
    kobFREE(xdd);
    return r;
  }
  // From here on a failure leaves files behind, and the flag makes vxs_make remove or close them.
  m.created = true;
  const bool trancontrol = (in->drvfilemode & kTranMode) != 0;
  const bool trandep = (in->drvfilemode & kTranDep) != 0;
  bool began = false;
  bool ok = true;
  // This transaction covers the writes after the creation, not the creation itself. A
  // transaction-dependent file already has one from vxs_make, and inside the client's transaction
  // none is begun.
  if (trancontrol && !trandep && !(in->env & 0x2)) {
    const int32_t mode = (in->drvfilemode & kTranMode) == kTranMode ? kTrnlog : kPreimg;
    char msg[40];
    snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
    vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_make2", nullptr, TranDebugEvent,
                 nullptr, msg);
    // TRANBEG gives 0 on failure. Then began stays false, so nothing is ended or aborted below.
    if (TRANBEG(static_cast<COUNT>(mode)) == 0) ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    else began = true;
  }
  if (ok && m.gnxseg) {
    // Extended definitions of the segments that need one.
    const int first = m.serial ? 1 : 0;
    for (int i = first; ok && i < m.ifil.dnumidx; ++i) {
      const VX_KEY2 &key = in->make.key[i - first];
      // Bounded by both counts, so that a segment in the index with no counterpart in the request
      // is not looked up there.
      for (int s = 0; ok && s < m.ifil.ix[i].inumseg && s < key.nsegs; ++s) {
        if (!(m.ifil.ix[i].seg[s].segmode & VXSEG_GNXSEG)) continue;
        keysegdef def;
        memset(&def, 0, sizeof def);
        if (vxs_setKSegdef(key.seg[s].typ, &def) != 0) {
          ok = fail(m, __LINE__, 19, 0, 0, "vxs_setKSegdef");
          break;
        }
        // The set's files are numbered in a row: tfilno is the data file, and index i is tfilno +
        // 1 + i. A negative result is the engine's code with its sign turned.
        const int32_t pr = PUTKSEGDEF(m.ifil.tfilno + 1 + i, s, &def);
        if (pr < 0) ok = fail(m, __LINE__, 19, -pr, 0, "PUTKSEGDEF()");
      }
    }
  }
  // vxcbSaveInfo gets the reply's err to fill, so only ok has to change here.
  if (ok && vxcbSaveInfo(m.ifil.tfilno, m.info.get(), &in->hdr, &m.out->hdr.err, SAVEINFO_CREATE) != 0) ok = false;
  if (ok && xdd && xddlen > 0) {
    if (int16_t a = ADDRES(m.ifil.tfilno, xdd, xddlen)) ok = fail(m, __LINE__, 19, a, vxcb_engine_system(), "ADDRES()");
  }
  // Ends only the transaction begun above. A failed TRANEND also turns the whole create into a
  // failure, and vxs_make then deletes the files.
  if (began) {
    if (!ok) {
      vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_make2", nullptr,
                   TranDebugEvent, nullptr, "TRANABTX(vxKEEP_OUT)");
      TRANABTX(kKeepOut);
    } else {
      vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_make2", nullptr,
                   TranDebugEvent, nullptr, "TRANEND(vxKEEP_OUT)");
      if (TRANEND(kKeepOut) != 0) ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
    }
  }
  kobFREE(xdd);
  // A failure must not look like 0. vxs_setKSegdef, for one, is reported with no engine code, and
  // 19 is returned for it.
  return ok ? 0 : (m.out->hdr.err.vexel ? m.out->hdr.err.vexel : 19);
}

// Maps a creation code to the logical one, used only when no err was set on the way. Codes 18 and
// 19 depend on the request: with kNoReplace a 19 means that the file exists and gives 38, without
// it the file could not be replaced and 11 leads vxs_make to look up the locker.
int16_t created_logical(int32_t r, int32_t drvfilemode) {
  switch (r) {
  case 14: return 6;
  case 16: case 17: return 15;
  case 18: return (drvfilemode & kNoReplace) ? 52 : 11;
  case 19: return (drvfilemode & kNoReplace) ? 38 : 11;
  case 20: case 21: case 454: return 17;
  case 22: case 46: case 165: case 166: return 3;
  case 45: case 107: case 109: case 115: return 2;
  default: return 19;
  }
}

// Checks the request and builds the file description, the create blocks and the file information
// before any file is touched, so a false return needs no clean-up of files. The order counts: the
// record header must be final before the keys are converted, since their offsets build on it.
bool prepare(MakeState &m) {
  VX_MAKE2_INPUT *in = m.in;
  VX_OPEN2 &mk = in->make;
  mk.name[sizeof mk.name - 1] = '\0';  // texts from a request end inside their fields
  mk.comment[sizeof mk.comment - 1] = '\0';
  in->datext[sizeof in->datext - 1] = '\0';
  in->idxext[sizeof in->idxext - 1] = '\0';
  const unsigned nkeys = mk.nkeys;
  char msg[160];
  // Checked before nkeys sizes the vectors and bounds the walk over the keys. 127 passes, 128 is
  // refused with logical 2.
  if (nkeys > kMaxKeys) {
    snprintf(msg, sizeof msg, "too many indices: %u > %u", nkeys, static_cast<unsigned>(kMaxKeys));
    return fail(m, __LINE__, 2, 0, 0, msg);
  }
  snprintf(m.name, sizeof m.name, "%s", mk.name);
  const bool vlen = (in->drvfilemode & 0x10000) != 0;
  int32_t dfilmod = vlen ? 0x4 : 0;
  if ((in->drvfilemode & kTranMode) == kTranMode) dfilmod |= 0x30;
  else if (in->drvfilemode & 0x20000) dfilmod |= 0x10;
  if (in->drvfilemode & 0x80000) dfilmod |= 0x40;
  // A file that is fixed-length for the program can still be stored as variable-length. It then
  // gets the 0x4 mode and no extra byte in front.
  const bool storedvar = !vlen && (in->drvfilemod2 & (0x800000 | 0x400000));
  if (storedvar) dfilmod |= 0x4;
  // The table counts as given when one of its first two entries is nonzero.
  if (mk.trans[0] || mk.trans[1]) {
    // The entries are taken as signed bytes before widening, so 0xFF becomes -1 and 0x80 becomes
    // -128.
    for (int i = 0; i < 256; ++i) m.altseq[i] = static_cast<COUNT>(static_cast<int8_t>(mk.trans[i]));
    m.has_altseq = true;
  }
  // The record header; a file stored with fixed-length records has one
  // byte more in front.
  m.rechdr = in->rechdr;
  m.srloff = 0;
  const bool fixedstore = !(dfilmod & 0x4);
  if (fixedstore) {
    m.rechdr += 1;
    if (in->drvfilemode & (kSerialIndex | kDupScan)) m.srloff = 1;
  }
  const uint32_t reclen = vlen ? mk.minlen : mk.maxlen;
  if (fixedstore) {
    // A fixed stored record has a least size of 5 bytes, or 9 with x8mode 0x40, and a short record
    // is filled up by widening the header. A 2-byte record with header 1 makes 3, so the header
    // becomes 3 and the total 5.
    const uint32_t least = (in->x8mode & 0x40) ? 9 : 5;
    if (m.rechdr + reclen < least) {
      m.rechdr = static_cast<int32_t>(least - reclen);
      m.srloff = m.rechdr - in->srlsegsiz;
    }
  }
  // Added in 64 bits so that a large length cannot wrap past the check. With a header of 1, a
  // length of 65534 just fits and 65535 is refused. Variable-length files skip this test, and
  // their dreclen is capped below instead.
  if (!vlen && static_cast<uint64_t>(m.rechdr) + reclen > 65535) {
    snprintf(msg, sizeof msg, "record length is too large: %u > %d", reclen, 65535 - m.rechdr);
    return fail(m, __LINE__, 2, 0, 0, msg);
  }
  const uint64_t total = static_cast<uint64_t>(m.rechdr) + reclen;
  m.serial = (in->drvfilemode & kSerialIndex) != 0;
  const int nidx = static_cast<int>(nkeys) + (m.serial ? 1 : 0);
  m.ix.assign(static_cast<size_t>(nidx > 0 ? nidx : 1), IIDX{});
  // Room for 17 segments for each index and one more, so the vector is never empty: three indexes
  // get 52. The indexes keep pointers into it, so it is sized once, before they are filled.
  m.seg.assign(static_cast<size_t>(nidx) * 17 + 1, ISEG{});
  m.ifil.pfilnam = m.name;
  m.ifil.dfilno = -1;
  m.ifil.tfilno = -1;
  m.ifil.dreclen = static_cast<UCOUNT>(total >= 0xFFFF ? 0xFFFF : total);
  m.ifil.dfilmod = static_cast<COUNT>(dfilmod);
  // The variable-length mode 0x4 concerns the data file alone, so the index files get the other
  // modes without it.
  m.ifil.ifilmod = static_cast<COUNT>(dfilmod & ~0x4);
  m.ifil.dnumidx = static_cast<COUNT>(nidx);
  m.ifil.ix = nidx ? m.ix.data() : nullptr;
  ISEG *segs = m.seg.data();
  // The serial index takes place 0 and the first segment. Moving segs on keeps the program's keys
  // from writing over that segment.
  if (m.serial) {
    IIDX &s0 = m.ix[0];
    s0.ikeylen = in->srlsegsiz;
    s0.inumseg = 1;
    s0.seg = segs;
    segs->soffset = static_cast<COUNT>(m.srloff);
    segs->slength = in->srlsegsiz;
    segs->segmode = VXSEG_SRLSEG;
    ++segs;
  }
  // The conversion reports its own failure in the reply, so false is enough here. The serial
  // index's place is skipped when there is one.
  if (nkeys && !vxs_key2iidx(&in->hdr, &m.out->hdr, m.ix.data() + (m.serial ? 1 : 0), segs, mk.key,
                             static_cast<int32_t>(nkeys), m.has_altseq ? m.altseq : nullptr, in->x8mode & 0x40,
                             (dfilmod & 0x4) != 0, in->drvfilemode & kDupScan, m.rechdr, m.srloff, in->srlsegsiz,
                             &m.gnxseg))
    return false;
  // A single blank stands for no extension, the form that joined tests for.
  snprintf(m.datext, sizeof m.datext, "%s", in->datext[0] ? in->datext : " ");
  snprintf(m.idxext, sizeof m.idxext, "%s", in->idxext[0] ? in->idxext : " ");
  // One create block for the data file and one for the index file.
  m.xcb.assign(nidx ? 2 : 1, XCREblk{});
  int32_t x8 = in->x8mode;
  if ((in->drvfilemode & kTranMode) == kTranMode) x8 |= 0x200;
  else if (in->drvfilemode & 0x20000) x8 |= 0x400;
  if (in->drvfilemode & kTranDep) x8 |= 0x10;
  for (XCREblk &b : m.xcb) b.x8mode = x8, b.splval = 0;
  if (storedvar) m.xcb[0].splval |= 0x400;
  if (m.xcb[0].x8mode & static_cast<int32_t>(0x80000000u)) {
    for (XCREblk &b : m.xcb) b.splval |= 0x4, b.mxfilzhw = 0, b.mxfilzlw = static_cast<LONG>(0xFFFFFFFFu);
    if (in->drvfilemod2 & 0x2000000) m.xcb[0].splval |= 0x40000;
  }
  for (XCREblk &b : m.xcb) {
    if (in->drvfilemod2 & 0x1000000) b.splval |= 0x1000;
    if (in->drvfilemod2 & 0x40000000) b.splval |= 0x2000;
  }
  // Compression is set up before the creation, and the length passed counts the text's terminating
  // zero. It goes with the stored variable-length form, which the same bit selected above.
  if (in->drvfilemod2 & 0x400000) {
    m.xcb[0].splval |= 0x200;
    char text[64] = {};
    vxs_setcompress(text, sizeof text, in->comptype, in->complevl, in->compstgy);
    if (vxSETCOMPRESS(in->comptype, 1, nullptr, text, static_cast<int32_t>(strlen(text) + 1)) != 0) {
      snprintf(msg, sizeof msg, "vxSETCOMPRESS(%d,\"%s\")", in->comptype, text);
      return fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    }
  }
  // A request whose structure version lacks the permission mask gets a fixed default instead of
  // whatever its field holds.
  m.permmask = vxcbStructverHas(in->hdr.structver, 0x200) ? in->permmask : 0x7BDE;
  // The file information kept with the file.
  m.info.reset(RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS));
  if (!m.info) return fail(m, __LINE__, 14, 0, 0, "out of memory");
  vxs_infopack(m.info.get(), &mk, mk.key);
  RESINFO &ri = *m.info;
  if (mk.signconv) ri.convention = mk.signconv, ri._convention = 1;
  // Keeps the final header, with the extra byte and any filling, and not the one the request gave.
  // Each of these fields has its underscore partner set along with it.
  ri.rechdr = static_cast<uint8_t>(m.rechdr), ri._rechdr = 1;
  ri.srlidx = m.serial ? 1 : 0, ri._srlidx = 1;
  ri.dupscanwa = (in->drvfilemode & kDupScan) ? 1 : 0, ri._dupscanwa = 1;
  ri.srlsegsiz = static_cast<int8_t>(in->srlsegsiz), ri._srlsegsiz = 1;
  ri.version = in->srlsegsiz != 4 ? 0x100 : 0;
  return true;
}

// The key of the engine's file encryption: VEXEL_FILE_KEY of the process
// that runs the create (the client, or the server for a create run there)
// names one of the engine's file keys by its number, 0 to 4294967295, so
// the key itself never leaves the engine. Not set (or not such a number),
// encryption is not configured here.
bool file_key(unsigned char out[4]) {
  const char *v = getenv("VEXEL_FILE_KEY");
  if (!v || !*v) return false;
  char *end = nullptr;
  errno = 0;
  const unsigned long long n = strtoull(v, &end, 10);
  // strtoull would skip a leading blank and take a sign, even turning "-1" into a huge number, so
  // the first character is checked as well. Trailing text as in "12x", an overflow and values past
  // 32 bits are refused too.
  if (*end || errno || n > 0xFFFFFFFFull || *v == '-' || *v == '+' || *v == ' ') return false;
  // The bytes are laid out by shifting, so the result is the same on any machine: 258 gives 2, 1,
  // 0, 0.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(n >> (8 * i));  // least significant first
  return true;
}

// The engine told to encipher what this create makes: the cipher by its
// number, the key by the configured number.
bool set_encryption(MakeState &m) {
  const VX_MAKE2_INPUT *in = m.in;
  unsigned char key[4];
  // Without a key the create is refused, so a request for an encrypted file never ends in a plain
  // one.
  if (!file_key(key))
    return fail(m, __LINE__, 17, 454, 0, "advanced encryption disabled in server configuration");
  char cipher[16];
  snprintf(cipher, sizeof cipher, "%d", in->hdr.structver > 0 ? in->encrtype : 0);
  const int16_t r = vxSETENCRYPT(cipher, reinterpret_cast<const char *>(key), 4);
  // The engine's own 454 is reported with the same codes and text as a missing key, so the client
  // sees one answer for both.
  if (r == 454) return fail(m, __LINE__, 17, 454, 0, "advanced encryption disabled in server configuration");
  if (r != 0) {
    char msg[40];
    snprintf(msg, sizeof msg, "vxSETENCRYPT(\"%d\")", in->encrtype);
    return fail(m, __LINE__, 19, r, vxcb_engine_system(), msg);
  }
  return true;
}

}  // namespace

// Returns 1 on success and 0 on failure, with the reason in the reply's err. *l_output comes in as
// the room in the buffer and goes out as the length of the reply. Arguments that are null or too
// short give 0 with nothing written.
int32_t vxs_make(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_MAKE2_INPUT))) return 0;
  MakeState m;
  m.in = static_cast<VX_MAKE2_INPUT *>(input);
  m.out = static_cast<VX_MAKE2_OUTPUT *>(output);
  // The incoming size is kept, as the next statement overwrites it with the reply's length while
  // set_locker still needs it.
  m.l_output = *l_output;
  *l_output = m.l_output >= static_cast<int32_t>(sizeof(VX_MAKE2_OUTPUT)) ? sizeof(VX_MAKE2_OUTPUT)
                                                                          : sizeof(VX_OUTPUT);
  VX_MAKE2_INPUT *in = m.in;
  if (!prepare(m)) return 0;
  // The engine enciphers the sets created while its setting holds; the
  // setting goes again on every return from here on.
  struct EncryptionReset {
    bool on = false;
    ~EncryptionReset() {
      if (on) (void)vxSETENCRYPT(nullptr, nullptr, 0);
    }
  } reset;
  if (in->encrypt && vxcbStructverHas(in->hdr.structver, 0x20000)) {
    // Switched on before the attempt, so the setting is also cleared when set_encryption fails.
    reset.on = true;
    if (!set_encryption(m)) return 0;
  }
  // A rebuild returns from here, past the transaction handling and the creation below.
  if (m.in->make.operation & 0x1) {
    // Rebuild the existing set from the definition instead of creating it.
    m.ifil.tfilno = -99;
    if (RBLIFILX(&m.ifil, m.datext, m.idxext, 0, nullptr, nullptr) != 0) {
      error(&m.out->hdr, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "RBLIFILX()");
      return 0;
    }
    return 1;
  }
  const bool trancontrol = (in->drvfilemode & kTranMode) != 0;
  const bool trandep = (in->drvfilemode & kTranDep) != 0;
  const bool inside = (in->env & 0x2) != 0;
  bool ok = true;
  if (trancontrol) {
    if (!inside) {
      // A transaction-dependent file needs its transaction before it is created. The savepoint is
      // what vxs_make3 returns to when the first creation is refused. For other files nothing
      // happens here, as make2 begins a transaction after the creation.
      if (trandep) {
        if (TRANBEG(kTrnlog) == 0) ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANBEG(vxTRNLOG)");
        else if (TRANSAV() == 0) ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANSAV()");
        // Set even when TRANSAV failed, so that the transaction already begun is aborted at the
        // end.
        m.own_tran = true;
      }
    } else if (in->env & 0x1) {
      // fail gives false, so this returns 0. Nothing has been created or begun yet, which is why
      // the refusals in this chain can leave at once.
      if (!trandep)
        return fail(m, __LINE__, 17, 0, 0,
                    "transaction dependent file creation is not available: vxTRANDEP mode required") ? 1 : 0;
    } else if (!(in->env & 0x1000)) {
      return fail(m, __LINE__, 17, 0, 0, "creating files under transaction is not supported") ? 1 : 0;
    } else if (PUTHDR(-1, kTrnlog, 46) != 0) {
      return fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxIICTbegin,vxTRNLOG)") ? 1 : 0;
    } else {
      // The bracket stays open until PUTHDR(-2) commits it after success or PUTHDR(-3) undoes it
      // at the failure end.
      m.iict = true;
    }
  }
  bool truncated = false;
  const std::string datname = joined(m.name, m.datext);
  if (ok && (in->drvfilemod2 & 0x4000000)) {
    // Empty a file of the same description rather than replacing it.
    const int32_t datno = vxcbOPNRFIL(-1, datname.c_str(), 0, 0);
    if (datno < 0) {
      const int16_t e = vxcb_engine_error(-1), sys = vxcb_engine_system();
      // Only a lock ends the create here. After another open failure, such as a missing file, ok
      // stays true and make2 creates the set in the usual way.
      if (e == 920 || (e == 12 && sys == -8)) {
        const uint32_t task = vxcb_filelocktaskid(datname.c_str());
        set_locker(m.out, m.l_output, task);
        char msg[80];
        snprintf(msg, sizeof msg, "file is locked by taskid:%u", task);
        ok = fail(m, __LINE__, 11, e, sys, msg);
      }
    } else {
      std::unique_ptr<RESINFO, void (*)(RESINFO *)> old(RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS), RESINFOfree);
      if (!old) ok = fail(m, __LINE__, 14, 0, 0, "out of memory");
      const bool read = ok && vxcbGetInfo(datno, old.get(), &in->hdr, &m.out->hdr.err, nullptr) == 0;
      // Closed before the truncation, which works by name and not on this open file.
      CLRFIL(datno);
      // Information that cannot be read is no failure of the create: the reply is cleared, and the
      // file is replaced by make2 like one with a different description.
      m.out->hdr.err = VX_ERROR{};
      if (ok && read && vxs_infomatch(old.get(), m.info.get())) {
        const int32_t t = vxTruncateFile(datname.c_str(), nullptr);
        if (t != 0) {
          char msg[320];
          snprintf(msg, sizeof msg, "vxTruncateFile(%s)", datname.c_str());
          ok = fail(m, __LINE__, 19, t, vxcb_engine_system(), msg);
        } else {
          truncated = true;
        }
      }
    }
  }
  if (ok && !truncated) {
    const int32_t r = make2(m);
    // A logical code already set is kept, since it says more than the bare result. Only an
    // unexplained code goes through created_logical.
    if (m.out->hdr.err.logical) {
      ok = false;
    } else if (r != 0) {
      const int16_t logical = created_logical(r, in->drvfilemode);
      char msg[320];
      if (logical == 11) {
        const uint32_t task = vxcb_filelocktaskid(datname.c_str());
        set_locker(m.out, m.l_output, task);
        snprintf(msg, sizeof msg, "file is locked by taskid:%u", task);
      } else {
        snprintf(msg, sizeof msg, "CREIFILX(%s)", m.name);
      }
      ok = fail(m, __LINE__, logical, r, vxcb_engine_system(), msg);
    }
  }
  if (ok) {
    if (trancontrol && m.iict && PUTHDR(-2, 0, 46) != 0)
      ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxIICTcommit)");
    else if (trancontrol && m.own_tran && TRANEND(kKeepOut) != 0)
      ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
    // Cleared whether TRANEND worked or not, so the failure end does not abort a transaction that
    // was already ended.
    m.own_tran = false;
  }
  // The files stay open until the transaction is finished. A truncated file was never opened
  // through ifil, so created is false and nothing is closed for it.
  if (ok && m.created && CLIFIL(&m.ifil) != 0) ok = fail(m, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "CLIFIL()");
  if (ok) {
    char msg[320];
    snprintf(msg, sizeof msg, "%s: %s", truncated ? "truncated" : "created", datname.c_str());
    vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_make", nullptr, FileDebugEvent,
                 nullptr, msg);
    return 1;
  }
  // The failure end: the bracket or our own transaction undone, created
  // files closed (those of a transaction-dependent file) or deleted.
  if (trancontrol && m.iict) PUTHDR(-3, 0, 46);
  if (trancontrol && m.own_tran) TRANABTX(kKeepOut);
  // The transaction is undone first. The files of a transaction-dependent create go away with it
  // and only need closing, while others outlive the abort and have to be deleted.
  if (m.created) {
    if (trandep) CLIFIL(&m.ifil);
    else DELIFIL(&m.ifil);
  }
  return 0;
}
