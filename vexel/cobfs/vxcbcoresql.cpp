// The core's SQL information of an open COBOL data file: the numeric sign
// convention (in the file information, or the legacy feature resource) and
// the XDD text (the "PX!COBX" resource), stored or read, inside the
// transaction frame the file and the client's state call for.
#include <cstdio>
#include <cstring>
#include <memory>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxres.h"
#include "vexel/vxtran.h"

namespace {

// Handles one request both ways: vxs_sqlinfo checks it, opens a transaction frame if a write calls
// for one, reads the file information, settles the sign, then stores or reads the XDD text. A sign
// or a text makes the request a write. A sign sent without a text is stored, and the stored text
// is still read back. One status runs through all steps after the frame is open, and it decides at
// the end whether the frame is committed or undone. The helpers judge GETRES by the engine's error
// code, so user_error() has to follow it directly.
constexpr size_t kDataIn = offsetof(VX_SQLINFO2_INPUT, var);
constexpr size_t kDataOut = offsetof(VX_SQLINFO_OUTPUT, var);
constexpr size_t kResHead = 16;
constexpr char kXmlName[8] = "PX!COBX";
constexpr char kFeatName[8] = "PX!COBF";
constexpr COUNT kKeepOut = 41;
constexpr int32_t kOutOfMemory = 82;

// Gives -1 when there are no engine variables. The caller then sees a negative status, which ends
// the request without being mapped to a logical error.
int32_t user_error() {
  vxgvars *g = vxcb_engine_vars();
  return g ? g->suerr_cod : -1;
}

void error(VX_ERROR *err, int32_t line, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  vxcb_core_error(err, line, "vxs_sqlinfo", logical, vexel, system, msg);
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_sqlinfo", nullptr, FileDebugEvent,
               nullptr, msg);
}

void put32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }

// Lays out the 16 bytes that start a resource: type at 0, number at 4, name at 8. A null name
// leaves zeros, which is enough for a lookup by number. A given name must have 8 readable bytes,
// as the 7-character names here have with their ending zero.
void res_head(unsigned char *p, uint32_t number, const char name[8]) {
  memset(p, 0, kResHead);
  put32(p, PXRES_TYPE);
  put32(p + 4, number);
  if (name) memcpy(p + 8, name, 8);
}

size_t round8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

// The XDD text stored: replaced when the resource is there, else added.
int32_t store_xdd(int32_t filno, const char *text, size_t len, VX_ERROR *err) {
  unsigned char h[kResHead];
  res_head(h, PXRES_COBOL_XML, nullptr);
  // Probes for the resource with no buffer. Code 0 means it is there, 404 and 408 lead to an add,
  // and any other code ends the call before anything is written.
  GETRES(filno, h, nullptr, 0, VX_RES_BYNUM);
  const int32_t found = user_error();
  if (found != 0 && found != 404 && found != 408) return found;
  // The 16 bytes of head, the text and 5 zero bytes, which end the text because the block is
  // allocated zeroed. A text of 100 characters makes 121 bytes, with the text at 16 to 115.
  const size_t total = len + 21;
  std::unique_ptr<unsigned char[]> res(new (std::nothrow) unsigned char[total]());
  if (!res) {
    error(err, __LINE__, 14, 0, 0, "out of memory");
    return kOutOfMemory;
  }
  res_head(res.get(), PXRES_COBOL_XML, kXmlName);
  memcpy(res.get() + kResHead, text, len);
  return found == 0 ? UPDRES(filno, res.get(), static_cast<VRLEN>(total))
                    : ADDRES(filno, res.get(), static_cast<VRLEN>(total));
}

// The stored XDD text into out (room bytes, always ended): 0, or the
// engine's error (408, none stored, gives an empty text and 0).
int32_t read_xdd(int32_t filno, int32_t xmllen, char *out, size_t room, VX_ERROR *err) {
  out[0] = '\0';
  if (xmllen <= 0) return 0;
  // An xmllen of 101 gives 121, rounded up to 128, and one more zeroed byte is allocated. The same
  // block serves as search key and as buffer, so its head must be filled before GETRES.
  const size_t size = round8(static_cast<size_t>(xmllen) + 20);
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[size + 1]());
  if (!block) {
    error(err, __LINE__, 14, 0, 0, "out of memory");
    return kOutOfMemory;
  }
  res_head(block.get(), PXRES_COBOL_XML, nullptr);
  GETRES(filno, block.get(), block.get(), static_cast<VRLEN>(xmllen + 20), VX_RES_BYNUM);
  const int32_t e = user_error();
  if (e == 408) return 0;
  if (e) return e;
  // At most xmllen - 1 characters, and never past the block or the room.
  const char *text = reinterpret_cast<const char *>(block.get() + kResHead);
  // Three bounds apply in turn: the block, xmllen - 1 and the room less the ending zero. With an
  // xmllen of 101 at most 100 characters are copied, so xmllen counts the ending zero.
  size_t n = strnlen(text, size - kResHead);
  if (n > static_cast<size_t>(xmllen) - 1) n = static_cast<size_t>(xmllen) - 1;
  if (n >= room) n = room - 1;
  memcpy(out, text, n);
  out[n] = '\0';
  return 0;
}

}  // namespace

int32_t vxs_sqlinfo(void *input, int32_t l_input, void *output, int32_t *l_output) {
  // A request must hold at least the sign byte. Otherwise the call fails with neither the reply
  // nor its length touched.
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(kDataIn + 1)) return 0;
  const auto *in = static_cast<const VX_SQLINFO2_INPUT *>(input);
  auto *out = static_cast<VX_SQLINFO_OUTPUT *>(output);
  // The caller's room arrives in *l_output and must be taken before the reply length overwrites
  // it.
  const int32_t room = *l_output;
  *l_output = static_cast<int32_t>(kDataOut + 8);
  if (room < static_cast<int32_t>(kDataOut + 8)) {
    error(&out->hdr.err, __LINE__, 2, 0, 0, "reply room too small for the SQL information");
    *l_output = sizeof(VX_OUTPUT);
    return 0;
  }
  const int32_t filno = in->filno;
  const unsigned char *data = static_cast<const unsigned char *>(input) + kDataIn;
  const size_t area = static_cast<size_t>(l_input) - kDataIn;
  const char sign = static_cast<char>(data[0]);
  const char *text = area > 1 ? reinterpret_cast<const char *>(data + 1) : "";
  // The text need not end with a zero: the bytes after the sign limit it. A request holding just
  // the sign byte has an empty text.
  const size_t textlen = area > 1 ? strnlen(text, area - 1) : 0;
  const bool write = sign != 0 || textlen != 0;
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> info(RESINFOalloc(RESINFO_MAXKEYS, RESINFO_MAXSEGS), RESINFOfree);
  if (!info) {
    error(&out->hdr.err, __LINE__, 14, 0, 0, "out of memory");
    return 0;
  }
  out->xmllen = 0;
  out->env = in->env;
  unsigned char *reply = static_cast<unsigned char *>(output) + kDataOut;
  const size_t reply_room = static_cast<size_t>(room) - kDataOut;
  // The reply's data starts as sign 0 and an empty text, so both are defined even if nothing is
  // found.
  memset(reply, 0, 2);

  // The transaction frame of a write.
  const bool tranmode = (in->drvfilemode & 0x60000) != 0;
  const bool in_tran = (in->env & 0x2) != 0, iict = (in->env & 0x1000) != 0, dep = (in->env & 0x1) != 0;
  bool own = false, bracket = false;
  // The env bits choose the frame. With neither 0x2 nor 0x1000 set the call starts its own
  // transaction; 0x1000 alone starts one only if drvfilemode has 0x200. 0x1002 brackets the write
  // with PUTHDR, 0x2 alone is refused, and 0x2 with 0x1 adds no frame. At most one of own and
  // bracket becomes true, and from then on each exit has to pass the frame's end.
  if (write && tranmode) {
    if (!in_tran) {
      if (!iict || (in->drvfilemode & 0x200)) {
        debug(__LINE__, "TRANBEG(vxTRNLOG)");
        if (!TRANBEG(48)) {
          error(&out->hdr.err, __LINE__, 19, user_error(), vxcb_engine_system(), "TRANBEG(vxTRNLOG)");
          return 0;
        }
        own = true;
      }
    } else if (!dep) {
      if (!iict) {
        error(&out->hdr.err, __LINE__, 17, 0, 0, "adding resources under transaction is not supported yet");
        return 0;
      }
      debug(__LINE__, "PUTHDR(vxIICTbegin,vxTRNLOG)");
      if (PUTHDR(-1, 48, 46) != 0) {
        error(&out->hdr.err, __LINE__, 19, user_error(), vxcb_engine_system(), "PUTHDR(vxIICTbegin,vxTRNLOG)");
        return 0;
      }
      bracket = true;
    }
  }

  int32_t status = 0;
  RESINFOzero(info.get());
  status = vxcbGetInfo(filno, info.get(), &in->hdr, &out->hdr.err, nullptr);
  if (status == 0 && write) {
    RESINFO &ri = *info;
    // Nothing is written when the sign is absent or already recorded and the XDDrechdrmap mark is
    // set. The fields with a leading underscore say whether their partner holds a value, so both
    // are tested.
    if ((sign == 0 || (ri._convention && sign == ri.convention)) && ri._XDDrechdrmap && ri.XDDrechdrmap) {
      reply[0] = static_cast<unsigned char>(ri._convention ? ri.convention : 0);
    } else if (ri.__kobi == RESINFO_KOBI_NONE) {
      // The legacy feature resource: the sign, then the header size and
      // the serial flag the file information recorded.
      unsigned char feat[20];
      res_head(feat, PXRES_COBOL_FEAT, kFeatName);
      feat[16] = static_cast<unsigned char>(sign);
      if (ri.__cobf) {
        feat[17] = ri._rechdr ? ri.rechdr : 0;
        feat[18] = static_cast<unsigned char>(ri._srlidx ? ri.srlidx : 0);
        UPDRES(filno, feat, sizeof feat);
      } else {
        ADDRES(filno, feat, sizeof feat);
      }
      reply[0] = static_cast<unsigned char>(sign);
    } else {
      if (sign) ri.convention = sign, ri._convention = 1;
      // The value and its presence flag are set together, since the first branch above accepts the
      // mark only when it finds both.
      ri.XDDrechdrmap = 1, ri._XDDrechdrmap = 1;
      vxcbSaveInfo(filno, &ri, &in->hdr, &out->hdr.err, SAVEINFO_ADD_XDD_INFO);
      out->hdr.err = VX_ERROR{};  // its result does not decide
      reply[0] = static_cast<unsigned char>(ri._convention ? ri.convention : 0);
    }
  } else if (status == 0) {
    reply[0] = static_cast<unsigned char>(info->_convention ? info->convention : 0);
  }
  if (status == 0) {
    // A text in the request is stored and not echoed. Without one the stored text is read, also
    // when the request has just written a sign.
    if (textlen) {
      status = store_xdd(filno, text, textlen, &out->hdr.err);
    } else if (reply_room > 1) {
      // Bounded by both the request's length and the reply's room.
      status = read_xdd(filno, in->xmllen, reinterpret_cast<char *>(reply + 1), reply_room - 1, &out->hdr.err);
      if (status == 0 && reply[1]) {
        // The reply repeats the request's xmllen, but its length is measured from the text copied:
        // the sign byte, the characters and the ending zero. For 100 characters that is kDataOut +
        // 102. With no text the length stays at kDataOut + 8.
        out->xmllen = in->xmllen;
        *l_output = static_cast<int32_t>(kDataOut + 1 + strlen(reinterpret_cast<char *>(reply + 1)) + 1);
      }
    }
  }

  // The end of the frame.
  if (own) {
    // The write counts only once TRANEND succeeds. If it fails, its codes go into the reply before
    // TRANABTX, which could change them.
    if (status == 0) {
      debug(__LINE__, "TRANEND(vxKEEP_OUT)");
      if (TRANEND(kKeepOut) == 0) return 1;
      error(&out->hdr.err, __LINE__, 19, user_error(), vxcb_engine_system(), "TRANEND(vxKEEP_OUT)");
      TRANABTX(kKeepOut);
      return 0;
    }
    // After an earlier failure the transaction is aborted, and control goes on to the common error
    // report below.
    TRANABTX(kKeepOut);
  } else if (bracket) {
    // The bracket ends in the same way: -2 to commit, and -3 when a step or the commit itself has
    // failed.
    if (status == 0) {
      debug(__LINE__, "PUTHDR(vxIICTcommit)");
      if (PUTHDR(-2, 0, 46) == 0) return 1;
      error(&out->hdr.err, __LINE__, 19, user_error(), vxcb_engine_system(), "PUTHDR(vxIICTcommit)");
      PUTHDR(-3, 0, 46);
      return 0;
    }
    PUTHDR(-3, 0, 46);
  }
  if (status == 0) return 1;
  // A negative status is no engine code to translate, so the call fails without writing over the
  // error in the reply.
  if (status < 0) return 0;
  int32_t logical;
  switch (status) {
  case 31: logical = 6; break;
  case 37: logical = 10; break;
  // A logical error already in the reply is kept for 41; 19 is used when there is none.
  case 41: logical = out->hdr.err.logical ? out->hdr.err.logical : 19; break;
  case 405: logical = 7; break;
  default: logical = 19; break;
  }
  error(&out->hdr.err, __LINE__, logical, status, vxcb_engine_system(),
        write ? "SQL resource write failed" : "SQL resource read failed");
  return 0;
}
