// The core's addition of keys to an open COBOL data file: the keys as the
// engine's index definitions, added permanently inside the transaction
// frame the file and the client's state call for, and appended to the key
// part of the file information.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxidxset.h"
#include "vexel/vxtran.h"

namespace {

// Masks for drvfilemode. kTranMode and kFullLog are the same two bits used in two ways: any of
// them set makes the file transactional, both set mean full logging. 0x20000 alone is thus
// transactional but not fully logged.
constexpr int32_t kTranMode = 0x60000, kFullLog = 0x60000, kTranDep = 0x2000000, kDupScan = 0x400000;
constexpr COUNT kKeepOut = 41;
// The most indexes one data file may have, the hidden serial one included.
constexpr uint32_t kMostIndexes = 128;

// Returns 0 so that a caller can leave in one statement. Once a transaction, bracket or header
// change may be open, abort() has to follow instead of a plain return.
int32_t fail(VX_OUTPUT *out, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(&out->err, line, "vxs_addidx", logical, vexel, system, msg);
  return 0;
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_addidx", nullptr, TranDebugEvent,
               nullptr, msg);
}

}  // namespace

// Checks the limits and translates the keys before it touches the file, then opens the transaction
// frame, adds the indexes, extends the file information and commits. A null block or a short
// request gives 0 with no err filled.
int32_t vxs_addidx(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || l_input < static_cast<int32_t>(sizeof(VX_ADDIDX2_INPUT))) return 0;
  const auto *in = static_cast<const VX_ADDIDX2_INPUT *>(input);
  auto *out = static_cast<VX_OUTPUT *>(output);
  if (l_output) *l_output = sizeof(VX_ADDIDX_OUTPUT);
  const VX_OPEN2 &mk = in->make;
  const int32_t filno = in->filno;
  char msg[160];
  // The tables are sized by the keys of the request, which are bounded by
  // its own key room; a file may not pass the index limit.
  const uint32_t nkeys = mk.nkeys;
  if (nkeys > VX_MAXKEYS) {
    snprintf(msg, sizeof msg, "too many indices: %u > %u", nkeys, static_cast<unsigned>(VX_MAXKEYS));
    return fail(out, __LINE__, 2, 0, 0, msg);
  }
  if (nkeys == 0) return 1;
  // The indexes the file has, from its stored definition.
  uint32_t existing = 0;
  {
    // The definition comes in a block of its own that must be freed here; on failure the reply's
    // err is already filled.
    IFIL *now = nullptr;
    if (!vxs_GETIFIL(&in->hdr, filno, &now, &out->err)) return 0;
    existing = now->dnumidx > 0 ? static_cast<uint32_t>(now->dnumidx) : 0;
    kobFREE(now);
  }
  // With 125 indexes present, 3 more make 128 and pass; with 126 they make 129 and are refused.
  // nkeys is bounded above, so the sum cannot wrap.
  if (existing + nkeys > kMostIndexes) {
    snprintf(msg, sizeof msg, "too many indices: %u > %u", existing + nkeys, kMostIndexes);
    return fail(out, __LINE__, 2, 0, 0, msg);
  }
  // Must precede the translation: seg below has room for VX_MAXSEGS + 1 segments per key, and a
  // larger nsegs would also read past key.seg.
  for (uint32_t k = 0; k < nkeys; ++k)
    if (mk.key[k].nsegs > VX_MAXSEGS) {
      snprintf(msg, sizeof msg, "too many key segments: %u > %d", mk.key[k].nsegs, VX_MAXSEGS);
      return fail(out, __LINE__, 2, 0, 0, msg);
    }
  COUNT altseq[256];
  // A table counts as given when either of its first two entries is non-zero, so even the identity
  // table (0, 1, 2, ...) is recognised by its second entry.
  const bool has_altseq = mk.trans[0] || mk.trans[1];
  // Entries are widened as signed bytes: 200 becomes -56. Without a table the array stays unset,
  // and a null pointer is passed instead.
  if (has_altseq)
    for (int i = 0; i < 256; ++i) altseq[i] = static_cast<COUNT>(static_cast<int8_t>(mk.trans[i]));
  // ifil points into ix, and the index entries refer to their segments, so neither vector may be
  // resized or go away before the last engine call.
  std::vector<IIDX> ix(nkeys);
  std::vector<ISEG> seg(static_cast<size_t>(nkeys) * (VX_MAXSEGS + 1) + 1);
  IFIL ifil;
  memset(&ifil, 0, sizeof ifil);
  ifil.dfilno = filno;
  ifil.dnumidx = static_cast<COUNT>(nkeys);
  // Example: drvfilemode 0xE0000 has both transaction bits, giving 0x30, and 0x80000, giving 0x40,
  // together 0x70. 0x20000 alone gives 0x10.
  ifil.ifilmod = static_cast<COUNT>(((in->drvfilemode & kTranMode) == kFullLog ? 0x30 : (in->drvfilemode & 0x20000) ? 0x10 : 0) |
                                    ((in->drvfilemode & 0x80000) ? 0x40 : 0));
  ifil.tfilno = -1;
  ifil.ix = ix.data();
  // Added keys sit behind the record header as those made at creation:
  // the header the open reported counts the byte a file stored with
  // fixed-length records has in front.
  const int32_t base = in->rechdr;
  // 1 only for fixed-length records with a header; variable-length records get 0 whatever rechdr
  // says.
  const int32_t srloff = !in->is_vlen && in->rechdr ? 1 : 0;
  int32_t gnxseg = 0;
  if (!vxs_key2iidx(&in->hdr, out, ix.data(), seg.data(), mk.key, static_cast<int32_t>(nkeys), has_altseq ? altseq : nullptr,
                    in->is_huge, in->is_vlen, in->drvfilemode & kDupScan, base, srloff, in->srlsegsiz, &gnxseg))
    return 0;

  const bool tranmode = (in->drvfilemode & kTranMode) != 0;
  const bool trandep = (in->drvfilemode & kTranDep) != 0;
  const bool in_tran = (in->env & 0x2) != 0, iict = (in->env & 0x1000) != 0, dep = (in->env & 0x1) != 0;
  // Each flag is set only after its call succeeded, so abort() undoes exactly what was begun.
  // bracket and own exclude each other, as they are set in opposite branches of in_tran.
  bool header_off = false, bracket = false, own = false;
  auto header_back = [&]() {
    if (header_off && PUTHDR(filno, 1, 46) != 0) {
      header_off = false;
      return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(YES,vxIICThdr)");
    }
    header_off = false;
    return 1;
  };
  // Undoes the bracket or the transaction first and the header change last. header_back may fill
  // err with a failure of its own, so the first error is saved and restored.
  auto abort = [&]() {
    if (bracket) {
      debug(__LINE__, "PUTHDR(vxIICTabort)");
      PUTHDR(-3, 0, 46);
    }
    if (own) {
      debug(__LINE__, "TRANABTX(vxKEEP_OUT)");
      TRANABTX(kKeepOut);
    }
    const VX_ERROR keep = out->err;
    header_back();
    out->err = keep;
    return 0;
  };
  if (tranmode) {
    // A failure here may return directly, because nothing has been begun yet.
    if (!(in->drvfilemode & 0x200) && iict && !dep) {
      if (PUTHDR(filno, 0, 46) != 0) return fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(NO,vxIICThdr)");
      header_off = true;
    }
    // Inside a client's transaction, a dependent request joins it and needs trandep, an iict one
    // gets a bracket of its own, and others are refused. Outside one, a transaction is begun only
    // for a trandep file.
    if (in_tran) {
      if (dep) {
        if (!trandep) {
          fail(out, __LINE__, 17, 0, 0, "transaction dependent index creation is not available: vxTRANDEP mode required");
          return abort();
        }
      } else if (!iict) {
        fail(out, __LINE__, 17, 0, 0, "creating index under transaction is not supported");
        return abort();
      } else {
        debug(__LINE__, "PUTHDR(vxIICTbegin,vxTRNLOG)");
        if (PUTHDR(-1, 48, 46) != 0) {
          fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxIICTbegin,vxTRNLOG)");
          return abort();
        }
        bracket = true;
      }
    } else if (trandep) {
      const COUNT mode = (in->drvfilemode & kTranMode) == kFullLog ? 48 : 16;
      snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
      debug(__LINE__, msg);
      // Zero is the failure here, the reverse of the PUTHDR and TRANEND calls.
      if (!TRANBEG(mode)) {
        fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
        return abort();
      }
      own = true;
    }
  }

  // Has to be set before PRMIIDX: the extended definitions can be attached only to indexes that
  // exist, and RBLIIDX runs after all of them are in place.
  if (gnxseg) ifil.dxtdsiz = 3;
  const int16_t p = PRMIIDX(&ifil);
  if (p == 448) {
    fail(out, __LINE__, 16, 448, 0, "not enough permissions to redefine file");
    return abort();
  }
  if (p) {
    fail(out, __LINE__, 19, p, vxcb_engine_system(), "PRMIIDX()");
    return abort();
  }
  if (gnxseg) {
    for (uint32_t k = 0; k < nkeys; ++k) {
      const VX_KEY2 &key = mk.key[k];
      // Bounded by both counts, since an engine segment beyond nsegs has no key segment to take a
      // type from.
      for (int s = 0; s < ix[k].inumseg && s < key.nsegs; ++s) {
        if (!(ix[k].seg[s].segmode & VXSEG_GNXSEG)) continue;
        keysegdef def;
        memset(&def, 0, sizeof def);
        if (vxs_setKSegdef(key.seg[s].typ, &def) != 0) {
          fail(out, __LINE__, 19, 0, 0, "vxs_setKSegdef");
          return abort();
        }
        // New index k has file number tfilno + k, so with tfilno 12 the third key is file 14. A
        // negative answer is the engine's code with its sign turned.
        const int32_t r = PUTKSEGDEF(static_cast<int32_t>(ifil.tfilno) + static_cast<int32_t>(k), s, &def);
        if (r < 0) {
          fail(out, __LINE__, 19, -r, 0, "PUTKSEGDEF()");
          return abort();
        }
      }
    }
    if (RBLIIDX(&ifil) != 0) {
      fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "RBLIIDX()");
      return abort();
    }
  }

  // The file information grows by the new keys, when it has a key part.
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> info(RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS), RESINFOfree);
  if (!info) {
    fail(out, __LINE__, 14, 0, 0, "out of memory");
    return abort();
  }
  RESINFOzero(info.get());
  // Information that cannot be read is no failure: its error lands here, not in the reply, and the
  // keys are added without it.
  VX_ERROR ignored{};
  if (vxcbGetInfo(filno, info.get(), &in->hdr, &ignored, nullptr) == 0 && info->__kobi != RESINFO_KOBI_NONE) {
    RESINFO &ri = *info;
    for (uint32_t k = 0; k < nkeys && ri.nkeys < RESINFO_MAXKEYS; ++k) {
      const VX_KEY2 &key = mk.key[k];
      RESKEY &rk = ri.key[ri.nkeys++];
      memset(&rk, 0, sizeof rk);
      // Only the low two bits of the key type are kept: 0x13 gives 3.
      rk._dup = 1, rk.dup = key.type & 0x3;
      rk.nsegs = key.nsegs;
      for (unsigned s = 0; s < key.nsegs && s < RESINFO_MAXSEGS; ++s) rk.seg[s] = RESSEG{1, 1, key.seg[s].typ, key.seg[s].mod};
    }
    // Saved before the commit, so that a failure also takes back the new indexes when a bracket or
    // transaction is open.
    if (vxcbSaveInfo(filno, &ri, &in->hdr, &out->err, SAVEINFO_ADD_KEYS) != 0) return abort();
  }

  if (bracket) {
    debug(__LINE__, "PUTHDR(vxIICTcommit)");
    if (PUTHDR(-2, 0, 46) != 0) {
      fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxIICTcommit)");
      return abort();
    }
    // Cleared only after the commit succeeded; a failed one still reaches abort() with the flag
    // set.
    bracket = false;
  }
  if (own) {
    debug(__LINE__, "TRANEND(vxKEEP_OUT)");
    if (TRANEND(kKeepOut) != 0) {
      fail(out, __LINE__, 19, vxcb_engine_error(-1), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
      return abort();
    }
    own = false;
  }
  // The header is turned back on after the commit, and its outcome is the result of the whole
  // call.
  return header_back();
}
