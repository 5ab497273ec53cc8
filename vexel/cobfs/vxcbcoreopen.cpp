// The core's ordinary open: the data file and its indexes opened in the
// mode the runtime asked for, described to the client from the engine's
// header and definition and the COBOL file information, with the per-open
// engine settings.
#include <cstdio>
#include <cstring>
#include <memory>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxres.h"
#include "vexel/vxtran.h"

namespace {

// Engine code for a resource or setting that the file does not have; the callers treat it as a
// normal answer, not a failure.
constexpr int16_t kNoResource = 408;
// Returned when a resource exists but does not fit the buffer. The probes below use deliberately
// small buffers and read this as a sign that it is there.
constexpr int16_t kTooSmall = 404;
// The fixed part of the open reply ends where the key array starts; the length sent grows with the
// number of keys reported.
constexpr int32_t kReplyFixed = offsetof(VX_OPEN2_OUTPUT, key);

void error(VX_ERROR *err, int32_t line, const char *func, int32_t logical, int32_t vexel, int32_t system,
           const char *msg) {
  vxcb_core_error(err, line, func, logical, vexel, system, msg);
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_open", nullptr, FileDebugEvent,
               nullptr, msg);
}

// The position and length of a GETFIL value pair with its high word.
int64_t size_of(int32_t filno) {
  // The low word must be fetched first, because the engine leaves the matching high word in its
  // variables during that call. Both pass through unsigned types so that a low word of 0x80000000
  // is not sign-extended: with high word 1 the result is 0x180000000.
  const uint32_t low = static_cast<uint32_t>(GETFIL(filno, 11));
  vxgvars *g = vxcb_engine_vars();
  const uint32_t high = g ? static_cast<uint32_t>(g->svxhghwrd) : 0;
  return static_cast<int64_t>(static_cast<uint64_t>(high) << 32 | low);
}

}  // namespace

// On success the caller owns the block in *ifil and frees it with kobFREE. On failure *ifil is
// null and err is set.
int32_t vxs_GETIFIL(const VX_INPUT *input, int32_t filno, IFIL **ifil, VX_ERROR *err) {
  (void)input;
  *ifil = nullptr;
  // The definition comes unpacked in place, which takes more room than the
  // packed length the engine reports: the room grows until it fits, within
  // a bound.
  constexpr uint32_t kFirst = 4096, kMost = 1u << 20;
  uint32_t room = kFirst;
  for (;;) {
    void *b = kobCALLOC(1, room);
    if (!b) {
      error(err, __LINE__, "vxs_GETIFIL", 14, 0, 0, "out of memory");
      return 0;
    }
    const VRLEN got = GETIFIL(filno, static_cast<VRLEN>(room), b);
    // A length within the room means that the definition is complete. A larger one is the room
    // needed, and zero or less is a failure whose code decides whether a bigger block may help.
    if (got > 0 && got <= static_cast<VRLEN>(room)) {
      *ifil = static_cast<IFIL *>(b);
      return 1;
    }
    kobFREE(b);
    const int16_t e = vxcb_engine_error(-1);
    uint32_t next = 0;
    // A reported need is rounded up to 8, so 5001 becomes 5008. Without a figure the room doubles,
    // from 4096 up to at most 1048576, which is still allowed.
    if (got > static_cast<VRLEN>(room)) next = (static_cast<uint32_t>(got) + 7) & ~7u;
    else if (got <= 0 && e == 198) next = room * 2;
    // The next size has to be larger than the present one, otherwise the loop could ask for the
    // same room forever.
    if (!next || next > kMost || next <= room) {
      error(err, __LINE__, "vxs_GETIFIL", 19, e, vxcb_engine_system(), "GETIFIL()");
      return 0;
    }
    room = next;
  }
}

// Delivers one block for the data file, followed by one for each separate index file. The caller
// owns the array and frees it with kobFREE; *count tells how many blocks it has.
int32_t vxs_GETXCREBLK(const VX_INPUT *input, int32_t filno, int32_t drvfilemode, int32_t nkeys, const IFIL *ifil,
                       XCREblk **xcb, int32_t *count, VX_ERROR *err) {
  (void)input;
  if (!xcb || !count) return 0;
  // The first index always counts as a file, later ones only if they carry a file name of their
  // own. With four indexes of which the third is named, n is 3: data, first and third. Without a
  // definition, a key count above zero stands for a single index file.
  int32_t n = 1;
  const int nidx = ifil ? ifil->dnumidx : 0;
  if (ifil && nidx > 0) {
    n = 2;
    for (int i = 1; i < nidx; ++i)
      if (ifil->ix[i].aidxnam && ifil->ix[i].aidxnam[0]) ++n;
  } else if (nkeys > 0) {
    n = 2;
  }
  auto *b = static_cast<XCREblk *>(kobCALLOC(static_cast<uint32_t>(n), sizeof(XCREblk)));
  if (!b) {
    error(err, __LINE__, "vxs_GETXCREBLK", 14, 0, 0, "out of memory");
    return 0;
  }
  char msg[40];
  if (GETXCREBLK(filno, &b[0]) != 0) {
    snprintf(msg, sizeof msg, "GETXCREBLK(%d)", filno);
    error(err, __LINE__, "vxs_GETXCREBLK", 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    kobFREE(b);
    return 0;
  }
  // When the data file is open alone its index files have no open file numbers to ask. Their
  // blocks are copies of the data file's, with some mode bits removed.
  if (!ifil || (drvfilemode & 0x200000) || nkeys == 0) {
    for (int j = 1; j < n; ++j) {
      b[j] = b[0];
      b[j].x8mode &= ~0x50000000;
      b[j].splval &= ~0x8600;
    }
  } else {
    int j = 1;
    for (int i = 0; i < nidx && j < n; ++i) {
      // Must be the same rule as in the count above, so that the array is filled exactly. Skipped
      // indexes still use up a file number: in the example the third index is asked as filno + 3.
      if (i > 0 && !(ifil->ix[i].aidxnam && ifil->ix[i].aidxnam[0])) continue;
      if (GETXCREBLK(filno + 1 + i, &b[j]) != 0) {
        snprintf(msg, sizeof msg, "GETXCREBLK(%d)", filno + 1 + i);
        error(err, __LINE__, "vxs_GETXCREBLK", 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
        kobFREE(b);
        return 0;
      }
      ++j;
    }
  }
  *xcb = b, *count = n;
  return 1;
}

// Describes the open file in r from the engine's header and, when there is one, the definition.
// r->filno must be set. It runs before vxs_infounpack, which checks the COBOL information against
// the keys written here.
int32_t vxs_getinfo(const VX_INPUT *input, VX_OPEN2_OUTPUT *r, const IFIL *ifil) {
  (void)input;
  const int32_t filno = r->filno;
  char msg[160];
  r->vxbrvk = static_cast<uint8_t>(vxs_isvxbrvk(filno));
  r->got_filtyp = GETFIL(filno, 2);
  const int64_t phys = size_of(filno);
  r->got_physiz = static_cast<int32_t>(phys), r->got_physizh = static_cast<int32_t>(phys >> 32);
  r->got_filmod = GETFIL(filno, 3);
  r->got_flmode2 = GETFIL(filno, 33);
  r->got_flmode3 = GETFIL(filno, 34);
  if (r->got_flmode3 & 0x200) {
    // One buffer serves as request and answer: the resource number goes in at offset 4, and the
    // answer has a 16-byte head followed by the first 4 bytes of content, which are all that is
    // needed. When the engine says the buffer is too small, the number is compared to make sure
    // that the head was really filled.
    unsigned char c[20] = {};
    const uint32_t number = 14;
    memcpy(c + 4, &number, 4);
    if (!GETRES(filno, c, c, sizeof c, VX_RES_BYNUM) && vxcb_engine_error(-1) == kTooSmall) {
      uint32_t n;
      memcpy(&n, c + 4, 4);
      if (n == 14) memcpy(&r->cmptype, c + 16, 4);
    } else if (vxcb_engine_error(-1) == 0) {
      memcpy(&r->cmptype, c + 16, 4);
    }
  }
  if (!(r->got_flmode2 & 0x100)) {
    // Here only the existence of the resource matters, so 12 bytes are enough and the content is
    // not looked at.
    unsigned char e[12] = {};
    const uint32_t number = 6;
    memcpy(e + 4, &number, 4);
    if (!GETRES(filno, e, e, sizeof e, VX_RES_BYNUM) && vxcb_engine_error(-1) == kTooSmall) {
      uint32_t n;
      memcpy(&n, e + 4, 4);
      if (n == 6) r->got_encrypted = 1;
    }
  }
  // Without a definition the file is described as having no keys.
  const int nidx = ifil ? ifil->dnumidx : 0;
  if (nidx > 0) {
    const int64_t iphys = size_of(filno + 1);
    r->got_iphysiz = static_cast<int32_t>(iphys), r->got_iphysizh = static_cast<int32_t>(iphys >> 32);
    r->got_ifilmod = GETFIL(filno + 1, 3);
  }
  // These files have no usable record count of their own, so the records are counted as entries of
  // the first index, or 0 if there is none, and IDXENT on the data file gives the deleted ones.
  // For other files DATENT is enough.
  if (r->got_filmod & 0x4) {
    r->got_numrecords = nidx > 0 ? IDXENT(filno + 1) : 0;
    r->got_delrecords = IDXENT(filno);
  } else {
    r->got_numrecords = DATENT(filno);
  }
  // These bits came from the request as the client's expectation. They are cleared first so that
  // the reply shows what the file is, not what was asked for.
  r->drvfilemode &= ~(0x10000 | 0x80000 | 0x60000 | 0x2000000);
  if ((r->got_filmod & 0x4) && !(r->got_flmode3 & 0x400)) r->drvfilemode |= 0x10000;
  if (r->got_filmod & 0x40) r->drvfilemode |= 0x80000;
  // The full pair has to be tested before the single bit, as 0x30 contains 0x10: 0x30 gives
  // 0x60000 and 0x10 alone gives 0x20000.
  if ((r->got_filmod & 0x30) == 0x30) r->drvfilemode |= 0x60000;
  else if (r->got_filmod & 0x10) r->drvfilemode |= 0x20000;
  if (r->got_flmode2 & 0x10) r->drvfilemode |= 0x2000000;
  const int32_t reclen = GETFIL(filno, 0);
  r->minlen = static_cast<uint32_t>(reclen);
  // Header and stored definition must agree on the record length, or the key offsets taken from
  // the definition could not be relied on for this file.
  if (ifil && static_cast<uint32_t>(reclen) != ifil->dreclen) {
    snprintf(msg, sizeof msg, "record length mismatch: header reclen=%d != IFIL reclen=%u", reclen, ifil->dreclen);
    error(&r->hdr.err, __LINE__, "vxs_getinfo", 6, 0, 0, msg);
    return 0;
  }
  const bool vlen = (r->drvfilemode & 0x10000) != 0;
  // Provisional value: the COBOL information may replace it later, and vxs_open sets it to minlen
  // for a fixed-length file without such information.
  if (!r->maxlen) r->maxlen = vlen ? 65535 : r->minlen;
  if (vlen && reclen > 65535) {
    snprintf(msg, sizeof msg, "record length mismatch: reclen=%d != %d given minlen=%u", reclen, 65535, r->minlen);
    error(&r->hdr.err, __LINE__, "vxs_getinfo", 13, 0, 0, msg);
    return 0;
  }
  if (!vlen && r->maxlen > 65535 && reclen != 65535) {
    snprintf(msg, sizeof msg, "record length mismatch: reclen=%d != %d given maxlen=%u", reclen, 65535, r->maxlen);
    error(&r->hdr.err, __LINE__, "vxs_getinfo", 13, 0, 0, msg);
    return 0;
  }
  // The key array in the reply has VX_MAXKEYS places, so the check has to come before the loop
  // that fills them.
  if (nidx > VX_MAXKEYS) {
    snprintf(msg, sizeof msg, "too many indices: %u > %u", static_cast<unsigned>(nidx), VX_MAXKEYS);
    error(&r->hdr.err, __LINE__, "vxs_getinfo", 13, 0, 0, msg);
    return 0;
  }
  r->nkeys = static_cast<uint16_t>(nidx);
  r->maxkeysize = 0;
  for (int i = 0; i < nidx; ++i) {
    const IIDX &ix = ifil->ix[i];
    VX_KEY2 &k = r->key[i];
    memset(&k, 0, sizeof k);
    if (ix.ikeylen > r->maxkeysize) r->maxkeysize = static_cast<uint16_t>(ix.ikeylen);
    int32_t t = 0;
    // The first index is left out because it is the serial one in these files, which vxs_open
    // later removes. The bit set here makes vxs_open apply a setting to that index.
    if (r->vxbrvk && i > 0 && vxs_ismodres(filno, i) == kNoResource) t |= 4;
    if (ix.ikeytyp & 0x04) t |= 0x10;
    if (ix.ikeytyp & 0x08) t |= 0x20;
    if (ix.ikeytyp & 0x200) t |= 0x100;
    if (ix.ikeytyp & 0x800) t |= 0x200;
    if (ix.ikeytyp & 0x80) t |= 4;
    if (ix.ikeydup) t |= 1;
    if (ix.inulkey == 1) t |= 0x80;
    k.nulval = static_cast<uint8_t>(ix.iempchr);
    // One segment more than the reply can hold is let through at first, so that a trailing serial
    // segment can still be seen and dropped. A key with VX_MAXSEGS visible segments and the serial
    // one thus keeps all the visible ones; the second limit below catches the rest.
    int nsegs = ix.inumseg > VX_MAXSEGS + 1 ? VX_MAXSEGS + 1 : ix.inumseg;
    if (nsegs > 1 && ix.seg && ix.seg[nsegs - 1].segmode == VXSEG_SRLSEG) {
      // The serial number that makes a duplicate key unique is not shown.
      --nsegs;
      t |= 1;
      r->drvfilemode |= 0x400000;
    }
    if (nsegs > VX_MAXSEGS) nsegs = VX_MAXSEGS;
    k.type = t;
    k.nsegs = static_cast<uint16_t>(nsegs);
    for (int s = 0; s < nsegs && ix.seg; ++s) {
      k.seg[s].off = static_cast<uint16_t>(ix.seg[s].soffset);
      k.seg[s].len = static_cast<uint16_t>(ix.seg[s].slength);
      const int m = ix.seg[s].segmode;
      // A low digit of 2 becomes 1, other low digits become 0, and the bits of 0x30 are kept: 0x12
      // turns into 0x11.
      k.seg[s].mod = static_cast<uint8_t>(((m & 0xF) == 2 ? 1 : 0) | (m & 0x30));
    }
  }
  return 1;
}

// Lays the COBOL file information over what vxs_getinfo found. A field counts only if its
// underscore flag says it was given. Keys are checked against the file before they are extended,
// so the information cannot contradict the real indexes. Returns 0 with an error on the first
// mismatch.
int32_t vxs_infounpack(const RESINFO *info, VX_OPEN2_OUTPUT *r, const VX_INPUT *input) {
  (void)input;
  // For these two lengths a given zero is ignored as well, and the header's value stays.
  if (info->_minlen && info->minlen) r->minlen = info->minlen;
  if (info->_maxlen && info->maxlen) r->maxlen = info->maxlen;
  if (info->_blockfact) r->blockfact = info->blockfact;
  if (info->_prealloc) r->prealloc = info->prealloc;
  if (info->_extension) r->extension = info->extension;
  if (info->_compress) r->compress = static_cast<uint8_t>(info->compress);
  if (info->_comment) {
    // At most 30 characters are taken, and clearing the field first leaves zeros behind a shorter
    // text.
    memset(r->comment, 0, sizeof r->comment);
    memcpy(r->comment, info->comment, strnlen(info->comment, 30));
  }
  if (info->_convention) r->signconv = info->convention;
  if (info->_rechdr) r->rechdr = info->rechdr;
  if (info->_srlsegsiz) r->srlsegsiz = static_cast<uint8_t>(info->srlsegsiz);
  if (info->_dupscanwa && info->dupscanwa == 1) r->drvfilemode |= 0x400000;
  if (info->__kobi == RESINFO_KOBI_NONE) return 1;
  // The serial index exists in the file but not among the keys of the information, which shifts
  // the numbering by one. With 3 indexes in the file and 2 keys described, information key 0
  // belongs to file key 1.
  const unsigned s = info->_srlidx && info->srlidx == 1 ? 1 : 0;
  char msg[160];
  if (info->nkeys + s != r->nkeys) {
    error(&r->hdr.err, __LINE__, "vxs_infounpack", 19, 0, 0,
          "bad resource: number of keys does not match file definition");
    return 0;
  }
  for (unsigned k = s; k < r->nkeys && k < VX_MAXKEYS; ++k) {
    const RESKEY &rk = info->key[k - s];
    VX_KEY2 &key = r->key[k];
    if (rk._dup) {
      // Only the lowest bit is compared, since it is the one vxs_getinfo derived from the file;
      // the remaining bits are added to the key type.
      if ((rk.dup & 1) != (key.type & 1)) {
        snprintf(msg, sizeof msg, "bad resource: mismatch <key dup> attribute value on key[%d]", static_cast<int>(k - s));
        error(&r->hdr.err, __LINE__, "vxs_infounpack", 19, 0, 0, msg);
        return 0;
      }
      key.type |= rk.dup;
    }
    for (unsigned g = 0; g < key.nsegs && g < RESINFO_MAXSEGS; ++g) {
      const RESSEG &rs = rk.seg[g];
      VX_SEG2 &sg = key.seg[g];
      if (rs._type) {
        sg.typ = rs.type;
        if (rs.type == 15) {
          // The auto-increment field: its index as the record operations
          // count it, its offset and length.
          r->autoinc[0] = static_cast<int16_t>(k + 1);
          r->autoinc[1] = static_cast<int16_t>(sg.off);
          r->autoinc[2] = static_cast<int16_t>(sg.len);
        }
      }
      if (rs._mode) {
        // Bit 0x08 is left out of the comparison because vxs_getinfo never sets it; it reaches the
        // client only through the merge below.
        if ((rs.mode & ~0x08) != (sg.mod & ~0x08)) {
          snprintf(msg, sizeof msg, "bad resource: mismatch <seg mode> attribute value on key[%u]/seg[%u]", k - s, g);
          error(&r->hdr.err, __LINE__, "vxs_infounpack", 19, 0, 0, msg);
          return 0;
        }
        sg.mod |= rs.mode;
      }
    }
  }
  return 1;
}

namespace {

// The logical code and text of a failed open.
void open_failed(VX_OPEN_INPUT *in, VX_OPEN2_OUTPUT *out, const char *call, int32_t mode) {
  vxgvars *g = vxcb_engine_vars();
  // The ISAM error comes first; the user error is used only when that is zero.
  int16_t e = g ? (g->sisam_err ? g->sisam_err : g->suerr_cod) : 0;
  const int16_t sys = vxcb_engine_system();
  char msg[400];
  snprintf(msg, sizeof msg, "%s(%s,%d)", call, in->name, mode);
  int16_t logical = 19;
  if (!g) {
    error(&out->hdr.err, __LINE__, "vxs_open", 19, 0, 0, msg);
    return;
  }
  switch (e) {
  case 12:
    // Code 12 just says that the file could not be opened, so the system code decides between a
    // lock, permissions and a file not found.
    if (sys == 11) logical = 11;
    else if (sys == 13) logical = 16;
    else if (sys == -8) {
      // For a lock held by another task, the holder is looked up by file name and returned both in
      // the reply and in the text.
      const uint32_t task = vxcb_filelocktaskid(in->name);
      out->locker_taskid = static_cast<int32_t>(task);
      snprintf(msg, sizeof msg, "file is locked by taskid:%u", task);
      logical = 11;
    } else logical = g->sisam_fil > 0 ? 44 : 15;
    break;
  case 13: case 672:
    logical = 41, snprintf(msg, sizeof msg, "unknown file format: %s", in->name);
    break;
  case 36:
    if (sys == -539) logical = 41, snprintf(msg, sizeof msg, "unknown file format: %s", in->name);
    else logical = 6;
    break;
  case 14: logical = 6; break;
  case 20: case 45: case 107: case 109: logical = 2; break;
  case 46: logical = 3; break;
  case 643: logical = 15, snprintf(msg, sizeof msg, "file is being deleted"); break;
  case 456: logical = 16, snprintf(msg, sizeof msg, "not enough permissions to access file %s", in->name); break;
  default: logical = 19; break;
  }
  error(&out->hdr.err, __LINE__, "vxs_open", logical, e, sys, msg);
}

// Frees the open's working blocks on each way out of vxs_open, including failures at which some
// are still null. vxs_openmaint receives these pointers as a loan: they are gone once vxs_open
// returns.
struct OpenWork {
  IFIL *ifil = nullptr;
  XCREblk *xcb = nullptr;
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> info{nullptr, RESINFOfree};
  ~OpenWork() {
    kobFREE(ifil);
    kobFREE(xcb);
  }
};

// Closes the file if one is open and returns 0, so that a failure can end in a single return
// statement. The error is put in the reply before this is called.
int32_t undo(VX_OPEN_INPUT *in, VX_OPEN2_OUTPUT *out) {
  if (out->filno >= 0) vxs_clopen(in, out);
  return 0;
}

// The key at k removed (a hidden serial key), the later keys moved down.
void drop_first_key(VX_OPEN2_OUTPUT *out) {
  if (!out->nkeys) return;
  // It is always the first key that goes. Of three keys the second and third move to places 0 and
  // 1, and place 2 is zeroed so that no old description stays behind.
  memmove(&out->key[0], &out->key[1], (out->nkeys - 1) * sizeof(VX_KEY2));
  memset(&out->key[out->nkeys - 1], 0, sizeof(VX_KEY2));
  out->nkeys--;
}

}  // namespace

// Opens the file, describes it, applies the per-open settings and finally adapts lengths, offsets
// and keys to the client's view. The order matters: vxs_getinfo works from the definition,
// vxs_infounpack from the result of vxs_getinfo, and the hiding of header and serial key comes
// last. Returns 1, or 0 with the error in the reply and the file closed again.
int32_t vxs_open(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_OPEN_INPUT))) return 0;
  auto *in = static_cast<VX_OPEN_INPUT *>(input);
  auto *out = static_cast<VX_OPEN2_OUTPUT *>(output);
  const int32_t room = *l_output;
  if (room < static_cast<int32_t>(sizeof(VX_OPEN2_OUTPUT))) {
    // The reply must hold every key the file may have.
    error(&out->hdr.err, __LINE__, "vxs_open", 2, 0, 0, "reply room too small for the open reply");
    *l_output = sizeof(VX_OUTPUT);
    return 0;
  }
  // The names come from the request and are used as C strings from here on, so a terminator is
  // forced into the last byte.
  in->name[sizeof in->name - 1] = '\0';
  in->datext[sizeof in->datext - 1] = '\0';
  in->idxext[sizeof in->idxext - 1] = '\0';
  *l_output = kReplyFixed + 1;
  out->filno = -1, out->keyno = 0, out->record = out->recordh = 0;
  out->nkeys = in->nkeys;
  out->drvfilemode = in->drvfilemode;
  out->maintmode = in->maintmode;
  out->env = in->env;
  char msg[400];
  if (in->cccstatus & 0x1) {
    error(&out->hdr.err, __LINE__, "vxs_open", 17, 0, 0, "server does not support <ccc> feature");
    return 0;
  }
  // A maintenance open chooses its mode by its own rules and leaves through vxs_openmaint before
  // any of the per-open settings.
  const bool maint = (in->maintmode & 0x2FFC7) != 0;
  const bool input_open = (in->drvfilemode & 0x1) != 0;
  int32_t mode, xmode = 0;
  if (maint) {
    mode = (in->maintmode & 0x4) ? 0x4008 : (in->maintmode & 0x3) ? 0x4000 : 0;
  } else if (in->drvfilemode & 0x5c) {
    mode = 0;
  } else if (in->drvfilemode & 0x20) {
    if (input_open) mode = (in->drvfilemode & 0x80000000) ? 0x1 : 0x8;
    else mode = 0x1, xmode = 1;
  } else {
    mode = input_open ? ((in->drvfilemode & 0x80000000) ? 0x1 : 0x9) : 0x1;
  }
  // Added to the 1 that may already be set, giving 3 when both apply. The same env bit selects the
  // value for the PUTHDR call further down, so the two settings stay in step.
  if (!(in->env & 0x80)) xmode += 2;
  if (!input_open) mode |= 0x80;
  if (in->drvfilemode & 0x100000) mode |= 0x4000;

  const bool alone_asked = (in->drvfilemode & 0x200000) != 0;
  bool alone = alone_asked;
  int32_t filno = -1;
  // A second attempt is made only after engine error 407 and only if the request allows opening a
  // damaged file. It then opens the data file alone, without its resources.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!alone) {
      filno = vxcbOPNRFIL(-1, in->name, mode, xmode);
      snprintf(msg, sizeof msg, "OPNRFIL(-1,%s,%d)=%d", in->name, mode, filno);
      debug(__LINE__, msg);
      // A client without support for large file numbers could not store this one. The file has to
      // be closed right here, because out->filno is still -1 and undo would not close it.
      if (filno >= 32640 && !vxcbStructverHas(in->hdr.structver, VXSV_FILNO32)) {
        CLRFIL(filno);
        snprintf(msg, sizeof msg, "too many files: %d", filno);
        error(&out->hdr.err, __LINE__, "vxs_open", 3, 0, 0, msg);
        return 0;
      }
    } else {
      // OPNFIL needs a number chosen beforehand. Nothing is open yet, so the refusals below have
      // nothing to close.
      const FILNO no = AVLFILNUM(1);
      if (no < 0) {
        error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), "AVLFILNUM(1)");
        return 0;
      }
      if (no >= 32768 && !vxcbStructverHas(in->hdr.structver, VXSV_FILNO32)) {
        snprintf(msg, sizeof msg, "too many files: %d", no);
        error(&out->hdr.err, __LINE__, "vxs_open", 3, 0, 0, msg);
        return 0;
      }
      // The extended mode is set just for this call and put back to 0 whether it succeeds or not,
      // so that it does not carry over to a later open.
      if (xmode) SetXtdFileOpenMode(xmode);
      const int16_t e = OPNFIL(no, in->name, static_cast<COUNT>(mode));
      if (xmode) SetXtdFileOpenMode(0);
      snprintf(msg, sizeof msg, "OPNFIL(%d,%s,%d)=%d", no, in->name, mode, e);
      debug(__LINE__, msg);
      filno = e ? -1 : no;
    }
    if (filno >= 0) break;
    if (vxcb_engine_error(-1) == 407 && (in->drvfilemode & 0x100000) && attempt == 0) {
      if (mode & 0x800) break;
      vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_open", nullptr, WarningEvent,
              NoExtraEvent, "file resource chain is corrupted; trying with mode OPENCRPT|DISABLERES");
      mode |= 0x800;
      // Marks the data file as opened alone, so that the code below does not query index files
      // that are not open.
      out->drvfilemode |= 0x200000;
      alone = true;
      continue;
    }
    break;
  }
  if (filno < 0) {
    if ((mode & 0x800) && vxcb_engine_error(-1) == 407)
      error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(),
            "failed to open with mode OPENCRPT|DISABLERES; no ADMIN permissions?");
    else
      open_failed(in, out, alone ? "OPNFIL" : "OPNRFIL", mode);
    return 0;
  }
  // From here on the file is open, and each failure has to leave through undo to close it.
  out->filno = filno;
  if (alone) out->drvfilemode |= 0x200000;
  OpenWork w;
  w.info.reset(RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS));
  if (!w.info) {
    error(&out->hdr.err, __LINE__, "vxs_open", 14, 0, 0, "out of memory");
    return undo(in, out);
  }
  // With resources disabled the stored definition cannot be read. w.ifil stays null, and the file
  // is described without keys.
  const bool disableres = (mode & 0x800) != 0;
  if (!disableres && !vxs_GETIFIL(&in->hdr, filno, &w.ifil, &out->hdr.err)) return undo(in, out);
  // The data file alone is still described with its keys (the stored
  // definition has them); the reply drops them at the end.
  if (!vxs_getinfo(&in->hdr, out, w.ifil)) return undo(in, out);
  if (out->vxbrvk && !vxcbStructverHas(in->hdr.structver, 0x80000)) {
    error(&out->hdr.err, __LINE__, "vxs_open", 17, -3, 0, "client does not support VXBRVK files");
    return undo(in, out);
  }
  out->is_huge = 0, out->got_segmented = 0;
  int32_t nxcb = 0;
  if (!vxs_GETXCREBLK(&in->hdr, filno, out->drvfilemode, out->nkeys, w.ifil, &w.xcb, &nxcb, &out->hdr.err))
    return undo(in, out);
  // Block 0 is the data file's; the blocks of the index files are used by vxs_openmaint.
  out->got_segsiz = static_cast<int32_t>(w.xcb[0].segsiz);
  out->got_segmax = w.xcb[0].segmax;
  out->got_segmented = (w.xcb[0].x8mode & 0x200000) ? 1 : 0;
  out->is_huge = (w.xcb[0].x8mode & 0x40) ? 1 : 0;
  if (maint) return vxs_openmaint(in, out, w.ifil, w.xcb, nxcb, w.info.get(), alone ? 1 : 0);

  // 8.1 - 8.7: the per-open engine settings.
  if (in->retrycount && vxLOKTIMOUT(filno, 0, in->retrycount) != 0) {
    snprintf(msg, sizeof msg, "vxLOKTIMOUT(%u)", static_cast<unsigned>(in->retrycount));
    error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    return undo(in, out);
  }
  // Two contexts are opened, each with its own current record; the first is the one a client sends
  // back for its reads. If the second fails, the first is closed here, since undo_contexts does
  // not exist yet and would need both.
  int32_t ctx[2];
  for (int i = 0; i < 2; ++i) {
    ctx[i] = OPNICON(filno, -1, -1);
    snprintf(msg, sizeof msg, "OPNICON(%d)=%d", filno, ctx[i]);
    debug(__LINE__, msg);
    if (ctx[i] == -1) {
      if (i) CLSICON(ctx[0]);
      snprintf(msg, sizeof msg, "OPNICON(%d)", filno);
      error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
      return undo(in, out);
    }
  }
  out->context = static_cast<int16_t>(ctx[0]);
  out->io_context = static_cast<int16_t>(ctx[1]);
  // Replaces undo from here on: both contexts are closed before the file they belong to.
  auto undo_contexts = [&]() {
    CLSICON(ctx[0]);
    CLSICON(ctx[1]);
    return undo(in, out);
  };
  if (CHGICON(ctx[0]) != 0) {
    snprintf(msg, sizeof msg, "CHGICON(%d)", ctx[0]);
    error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    return undo_contexts();
  }
  {
    // Bit 0x80 wins over 0x10000, and with neither set the value is 4.
    const int32_t value = (in->env & 0x80) ? 1 : (in->env & 0x10000) ? 3 : 4;
    const char *name = value == 1 ? "vxMULTIOPNdifusr" : value == 3 ? "vxMULTIOPNsamusr_1" : "vxMULTIOPNsamusr_M";
    snprintf(msg, sizeof msg, "PUTHDR(%d,%s,vxMULTIOPNhdr)", filno, name);
    debug(__LINE__, msg);
    const int16_t p = PUTHDR(filno, value, 49);
    // 996 gets a message of its own because it means a conflict with how the same file is already
    // open, not a fault of the engine.
    if (p == 996) {
      error(&out->hdr.err, __LINE__, "vxs_open", 13, p, 0,
            "attempting to open same file with different <runitlockdetect> setting");
      return undo_contexts();
    }
    // 454 is tolerated only when the request says so in env; otherwise it fails like other codes.
    if (p && !(p == 454 && (in->env & 0x40000))) {
      snprintf(msg, sizeof msg, "PUTHDR(%d,%s)", filno, name);
      error(&out->hdr.err, __LINE__, "vxs_open", 19, p, vxcb_engine_system(), msg);
      return undo_contexts();
    }
  }
  const bool tranmode = (out->drvfilemode & 0x60000) != 0;
  // Concerns files under transaction control. Without env bit 0x1 the engine setting is switched
  // on; with it, an open for writing is refused and an input open goes on unchanged.
  if (tranmode && (in->env & 0x1000) && !(in->drvfilemode & 0x200)) {
    if (!(in->env & 0x1)) {
      if (PUTHDR(filno, 1, 46) != 0) {
        error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxIICThdr)");
        return undo_contexts();
      }
    } else if (!input_open) {
      error(&out->hdr.err, __LINE__, "vxs_open", 13, 0, 0,
            "transaction dependent file operations require OPEN WITH ROLLBACK");
      return undo_contexts();
    }
  }
  if ((out->drvfilemode & 0x10000) && !(in->drvfilemode & 0x4000000) && PUTHDR(filno, 1, 47) != 0) {
    error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxADDUNQFRShdr)");
    return undo_contexts();
  }
  if ((in->drvfilemode & 0x800000) && PUTHDR(filno, 1, 37) != 0) {
    error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTHDR(vxSCANCACHEhdr)");
    return undo_contexts();
  }
  // The client wants no transaction control, so the mode bits are taken away for this open.
  // drvfilemode is brought into line, while got_filmod keeps showing the mode the file was found
  // in.
  if ((in->drvfilemode & 0x80) && (out->got_filmod & 0x30)) {
    if (PUTFIL(filno, static_cast<COUNT>(out->got_filmod & ~0x30)) != 0) {
      error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), "PUTFIL()");
      return undo_contexts();
    }
    out->drvfilemode &= ~0x60000;
  }
  if (!alone) {
    // The reply has room for one translation table, so the first index with an alternate sequence
    // supplies it. Indexes without one are passed over, and another error ends the open.
    for (int k = 1; k <= out->nkeys; ++k) {
      COUNT seq[256];
      const int16_t e = GETALTSEQ(filno + k, seq);
      if (e == 0) {
        for (int i = 0; i < 256; ++i) out->trans[i] = static_cast<unsigned char>(seq[i]);
        break;
      }
      if (e == kNoResource || e == 438) continue;
      error(&out->hdr.err, __LINE__, "vxs_open", 19, e, vxcb_engine_system(), "GETALTSEQ()");
      return undo_contexts();
    }
  }
  RESINFO &info = *w.info;
  if (!disableres) {
    RESINFOzero(&info);
    // Has to come before the serial key is dropped and the offsets are moved, as the comparison
    // works with the file's own numbering.
    if (vxcbGetInfo(filno, &info, &in->hdr, &out->hdr.err, nullptr) != 0) return undo_contexts();
    if (!vxs_infounpack(&info, out, &in->hdr)) return undo_contexts();
  }
  // A single version bit unknown to this server is enough to refuse the file, since that feature
  // could not be honoured.
  if (info.version & ~vxcbStructverID()) {
    error(&out->hdr.err, __LINE__, "vxs_open", 17, -4, 0, "server does not support feature required to open the file");
    return undo_contexts();
  }
  {
    // Asks for the head alone: type and number go in, and the length of the stored text comes back
    // at offset 8. A file without this resource reports length 0.
    unsigned char h[16] = {};
    const uint32_t type = PXRES_TYPE, number = PXRES_COBOL_XML;
    memcpy(h, &type, 4), memcpy(h + 4, &number, 4);
    if (GETRES(filno, h, h, 12, VX_RES_BYNUM | VX_RES_HEADER)) {
      memcpy(&out->xmllen, h + 8, 4);
    } else if (vxcb_engine_error(-1) == kNoResource) {
      out->xmllen = 0;
    } else {
      error(&out->hdr.err, __LINE__, "vxs_open", 19, vxcb_engine_error(-1), vxcb_engine_system(), "GETRES(PXRES_COBOL_XML)");
      return undo_contexts();
    }
  }
  if (out->srlsegsiz != 4 && out->srlsegsiz && !vxcbStructverHas(in->hdr.structver, VXSV_SRLSEGSIZ)) {
    error(&out->hdr.err, __LINE__, "vxs_open", 17, -3, 0, "client does not support serial segment size != 4");
    return undo_contexts();
  }
  // With no COBOL information at all, the header's record length is the only one known for a
  // fixed-length file.
  if (!info.__kobi && !info.__cobn && !(out->drvfilemode & 0x10000)) out->maxlen = out->minlen;
  // Compared only when both the file and the client state a convention; if one is silent the open
  // goes on.
  if (info._convention && in->signconv && info.convention != in->signconv) {
    error(&out->hdr.err, __LINE__, "vxs_open", 13, 0, 0, "mismatch numeric convention");
    return undo_contexts();
  }
  const int32_t rechdr = info._rechdr ? info.rechdr : 0;
  const bool srlidx = info._srlidx && info.srlidx;
  out->rechdr = static_cast<uint8_t>(rechdr);
  // These files begin each record with 8 bytes the client does not see, so lengths and offsets
  // shrink by 8: a record length of 108 becomes 100, and a key segment at 8 moves to 0. The first
  // index, on the hidden number, is removed too.
  if (out->vxbrvk) {
    out->minlen -= 8, out->maxlen -= 8;
    out->rechdr = 8, out->srlsegsiz = 4;
    out->drvfilemode |= 0x40000000;
    drop_first_key(out);
    for (int k = 0; k < out->nkeys; ++k) {
      // The first key is gone by now, so key k of the reply belongs to index k + 1 of the file,
      // whose file number is filno + 1 + k + 1. For k 0 that is filno + 2.
      if (out->key[k].type & 0x4) PUTHDR(filno + k + 2, 1, 51);
      for (int s = 0; s < out->key[k].nsegs; ++s) out->key[k].seg[s].off -= 8;
    }
  } else if (rechdr) {
    if (!vxcbStructverHas(in->hdr.structver, 3)) {
      error(&out->hdr.err, __LINE__, "vxs_open", 17, -3, 0, "client does not support record header and/or serial index");
      return undo_contexts();
    }
    // The key must be dropped before the offsets are moved: its segment can lie within the header,
    // where subtracting the header length would go below zero.
    if (srlidx) {
      drop_first_key(out);
      out->drvfilemode |= 0x40000000;
    }
    for (int k = 0; k < out->nkeys; ++k)
      for (int s = 0; s < out->key[k].nsegs; ++s) out->key[k].seg[s].off = static_cast<uint16_t>(out->key[k].seg[s].off - rechdr);
  }
  // A data file opened alone was described with its keys so far, but has no index to read by. The
  // reply length grows by 104 for each key that remains, so 3 keys add 312 bytes and here none are
  // added.
  if (out->drvfilemode & 0x200000) out->nkeys = 0;
  *l_output += 104 * out->nkeys;
  // Probes for resources that are not there leave error codes behind even in a successful open.
  // They are cleared because later calls, such as the sequential reads, take a code found here for
  // their own failure.
  if (vxgvars *g = vxcb_engine_vars()) g->suerr_cod = 0, g->sisam_err = 0, g->ssysiocod = 0;
  return 1;
}

// Reports the present sizes and record counts of an open file. A size or count does not show by
// itself whether the call worked, so the engine's error is checked after each step, and the first
// one found ends the request.
int32_t vxs_info(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_INFO_INPUT))) return 0;
  auto *in = static_cast<VX_INFO_INPUT *>(input);
  auto *out = static_cast<VX_INFO_OUTPUT *>(output);
  if (*l_output < static_cast<int32_t>(sizeof(VX_INFO_OUTPUT))) {
    error(&out->hdr.err, __LINE__, "vxs_info", 2, 0, 0, "reply room too small for the information");
    *l_output = sizeof(VX_OUTPUT);
    return 0;
  }
  *l_output = sizeof(VX_INFO_OUTPUT);
  const int32_t f = in->filno;
  char msg[64];
  // The text passed in must contain exactly one %d, which receives the file number.
  auto failed = [&](const char *fmt) {
    snprintf(msg, sizeof msg, fmt, f);
    error(&out->hdr.err, __LINE__, "vxs_info", 19, vxcb_engine_error(-1), vxcb_engine_system(), msg);
    return 0;
  };
  const int64_t phys = size_of(f);
  if (vxcb_engine_error(-1)) return failed("GETFIL(%d,PHYSIZ)");
  out->got_physiz = static_cast<int32_t>(phys), out->got_physizh = static_cast<int32_t>(phys >> 32);
  // The first index has the file number after the data file's. It is asked for its size only if
  // the client says that there are keys.
  if (in->nkeys) {
    const int64_t iphys = size_of(f + 1);
    if (vxcb_engine_error(-1)) return failed("GETFIL(%d+1,PHYSIZ)");
    out->got_iphysiz = static_cast<int32_t>(iphys), out->got_iphysizh = static_cast<int32_t>(iphys >> 32);
  }
  const int32_t fm = GETFIL(f, 3);
  if (vxcb_engine_error(-1)) return failed("GETFIL(%d,FILMOD)");
  // Same distinction as in vxs_getinfo: entries of the first index for the records and of the data
  // file for the deleted ones, or DATENT for other files.
  if (fm & 0x4) {
    out->got_numrecords = IDXENT(f + 1);
    if (vxcb_engine_error(-1)) return failed("IDXENT(%d+1)");
    out->got_delrecords = IDXENT(f);
    if (vxcb_engine_error(-1)) return failed("IDXENT(%d)");
  } else {
    out->got_numrecords = DATENT(f);
    if (vxcb_engine_error(-1)) return failed("DATENT(%d)");
  }
  return 1;
}
