// Fuzz target: the engine client's replies. An input is a selector byte and
// bytes from the server. Selectors below the unpackers' count hand the
// bytes to that replication payload unpacker (in both byte orders); the
// others build a request of the function the next two bytes name, with the
// output area the next two give, and let rcvblk read the rest as its
// reply off a pipe that serves it (the message form and the server's byte
// order from the selector), converting it by the function's reply kind,
// growing the file tables an open or create reply asks for. Nothing may be
// written past the output area; an unpacked block must be whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/unsound.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxrplpay.h"

namespace {

using fuzz::unsound;

// ---- the replication payloads ----

template <typename T>
void unpack2(int32_t (*mak)(const char *, int32_t, int32_t, T **), void (*fre)(T *), const char *b, int32_t n) {
  for (int32_t flip : {0, 1}) {
    T *out = nullptr;
    if (mak(b, n, flip, &out) == 0) {
      if (!out) unsound("an unpacker answered 0 without a block");
      fre(out);
    }
  }
}

template <typename T>
void unpack1(int32_t (*mak)(const char *, int32_t, T **), void (*fre)(T *), const char *b, int32_t n) {
  T *out = nullptr;
  if (mak(b, n, &out) == 0) {
    if (!out) unsound("an unpacker answered 0 without a block");
    fre(out);
  }
}

void free_block(void *p) { mbfreel(p); }

void replication(int which, const char *b, int32_t n) {
  char err[128];
  switch (which) {
    case 0: unpack1(makPTADMIN, frePTADMIN, b, n); break;
    case 1: unpack2(makSETDEFBLK, freSETDEFBLK, b, n); break;
    case 2: unpack2(makRESADD, freRESADD, b, n); break;
    case 3: unpack2(makRESUPD, freRESUPD, b, n); break;
    case 4: unpack2(makRESDEL, freRESDEL, b, n); break;
    case 5: unpack2(makDELIFIL, freDELIFIL, b, n); break;
    case 6: unpack2(makDROPIDX, freDROPIDX, b, n); break;
    case 7: unpack2(makADDIDFIELD, freADDIDFIELD, b, n); break;
    case 8: unpack2(makDELIDFIELD, freDELIDFIELD, b, n); break;
    case 9: unpack2(makRESETIDFIELD, freRESETIDFIELD, b, n); break;
    case 10: unpack2(makXTDATRIDFIELD, freXTDATRIDFIELD, b, n); break;
    case 11: unpack2(makCREDATX8, freCREDATX8, b, n); break;
    case 12: unpack2(makDELFIL, freDELFIL, b, n); break;
    case 13: unpack2(makSERIALNUM, freSERIALNUM, b, n); break;
    case 14: unpack2(makRestorePoint, freRestorePoint, b, n); break;
    case 15: unpack2(makCREIFIL, freCREIFIL, b, n); break;
    case 16: unpack2(makPUTIFIL, frePUTIFIL, b, n); break;
    case 17: unpack2(makRENIFIL, freRENIFIL, b, n); break;
    case 18: unpack2(makCreateIsamIndex, freCreateIsamIndex, b, n); break;
    case 19: {
      for (int32_t flip : {0, 1}) {
        int32_t count = -1;
        vxKSEGDEF **segments = nullptr;
        if (makksegdef(b, n, flip, &count, &segments) == 0) {
          if (count < 0 || (count > 0 && !segments)) unsound("segments counted but not made");
          if (segments) free_block(segments);
        }
      }
      break;
    }
    case 20: {
      RCDSC *d = nullptr;
      if (makAlterSchema(b, n, &d) == 0 && d) free_block(d);
      break;
    }
    case 21: {
      vxTruncateFileRequest_t *t = nullptr;
      if (mak_vxTruncateFile(b, n, &t, err, sizeof err) == 0 && t) {
        if (!t->filename) unsound("a truncate request without a name");
        (void)std::strlen(t->filename);
        free_block(t);
      }
      break;
    }
    case 22: {
      CPYFIL *c = nullptr;
      if (makcpyfil(b, n, &c, err, sizeof err) == 0 && c) free_block(c);
      break;
    }
  }
}
constexpr int kUnpackers = 23;

// ---- rcvblk on a pipe that serves one reply ----

const unsigned char *g_reply = nullptr;
std::size_t g_reply_size = 0;
bool g_served = false;

int32_t pipe_read(SrvrGbls *, uint16_t, void *p1, int32_t l1, void *p2, int32_t total, int32_t *n) {
  *n = 0;
  if (g_served) return 128;
  g_served = true;
  // The stream layer never hands over more than the room it is given.
  const int32_t room = total < l1 ? total : l1 + (p2 ? total - l1 : 0);
  if (static_cast<int64_t>(g_reply_size) > room) return 128;
  const int32_t m = static_cast<int32_t>(g_reply_size);
  const int32_t first = m < l1 ? m : l1;
  if (first > 0) std::memcpy(p1, g_reply, static_cast<std::size_t>(first));
  if (m > first) std::memcpy(p2, g_reply + first, static_cast<std::size_t>(m - first));
  *n = m;
  return 0;
}

int32_t pipe_write(SrvrGbls *, uint16_t, void *, int32_t, void *, int32_t total, int32_t *n) {
  *n = total;
  return 0;
}

int32_t pipe_packsiz(SrvrGbls *, int32_t size, int32_t *r) {
  *r = size + 4096 - size % 4096;
  return 4096;
}

CommFuncStruct kPipeOps = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, pipe_read,
                           pipe_write, nullptr, nullptr, nullptr, nullptr, pipe_packsiz, nullptr};

constexpr unsigned char kGuard = 0xA5;

void reply(std::uint8_t form, const std::uint8_t *p, std::size_t n) {
  if (n < 4) return;
  // The function is the client's own request: one of its table's.
  const auto fn = static_cast<int16_t>(p[0] << 8 | p[1] % 233);
  const int32_t out_size = (p[2] << 8 | p[3]) % 8193;
  g_reply = p + 4;
  g_reply_size = n - 4;
  g_served = false;

  vxgvars *g = vxThrdGet();
  if (!g) return;
  lqmsg q;
  std::memset(&q, 0, sizeof q);
  q.lcommcmds = &kPipeOps;
  q.lhdl = 1;
  q.lsize = 4096;
  std::vector<unsigned char> buf(4096, 0);
  g->svxlqmsg = &q;
  g->svxusrbuf = buf.data();
  g->svxusrlen = 4096;
  g->svxsrvlen = 1 << 20;
  const bool huge = form & 1;
  g->svxhugflg = huge;
  g->svxreqsiz = huge ? 48 : 24, g->svxrspsiz = huge ? 56 : 32;
  g->svxinpoff = huge ? 64 : 40, g->svxoutoff = huge ? 72 : 48;
  g->svxsrvopt = (form & 2 ? 0x80 : 0) | (huge ? 0x40 : 0);
  g->svxsflvr[0] = form & 4 ? 1 : 0;
  g->svx_mxfil = 4;
  g->shlocl = std::calloc(4, 32);
  g->shauxl = std::calloc(4, 64);

  reqpb pb;
  std::memset(&pb, 0, sizeof pb);
  pb.pbfn = fn, pb.pbfl = -1, pb.pbsz = out_size, pb.pbol = out_size, pb.pbfl32 = 7;
  pb.pbna = vxfunc[fn & 0xff].numarg;
  rsppb rb;
  std::memset(&rb, 0, sizeof rb);
  std::vector<unsigned char> out(static_cast<std::size_t>(out_size) + 64, kGuard);
  void *entry = static_cast<unsigned char *>(g->shlocl) + 32;
  (void)rcvblk(nullptr, fn, &rb, &pb, out.data(), form & 8 ? &entry : nullptr, g);
  for (std::size_t i = static_cast<std::size_t>(out_size); i < out.size(); ++i)
    if (out[i] != kGuard) unsound("reply data past the output area");
  std::free(g->shlocl);
  std::free(g->shauxl);
  g->shlocl = g->shauxl = nullptr;
  g->svxlqmsg = nullptr;
  g->svxusrbuf = nullptr;
  vxThrdTerm();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const int selector = data[0];
  if (selector < kUnpackers) {
    // The payload on its own block, so that a read past it is seen.
    std::vector<char> payload(data + 1, data + size);
    replication(selector, payload.data(), static_cast<int32_t>(payload.size()));
  } else {
    reply(static_cast<std::uint8_t>(selector - kUnpackers), data + 1, size - 1);
  }
  return 0;
}
