// The hosting of the interface's remote procedure: the block behind the
// header is run by vxs_remote with its remote flag on, on the connection's
// own thread; log lines of the operation go back to the client as message
// replies while it runs.
#include "rpc.h"

#include <algorithm>
#include <cstring>

#include "vexel/vxatrd.h"
#include "vexel/vxcbblk.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxgvars.h"

namespace vexelsrv {
namespace {

constexpr size_t kHeader = 32;
constexpr int32_t kMaxRoom = 1 << 20;  // the largest frame a reply may fill
constexpr size_t kSwapRoom = 16384;    // past the largest block form: vxs_swap reads whole blocks
constexpr char kThreadInstance[] = "rpc";

uint32_t get32(const unsigned char *p, bool big) {
  return big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
             : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

thread_local const RpcRelay *t_relay = nullptr;
thread_local bool t_stopped = false;

int32_t relay_line(const char *line) {
  if (!t_relay || t_stopped || !line) return t_stopped ? 1 : 0;
  if ((*t_relay)(line)) t_stopped = true;  // no further lines after the client's 997
  return t_stopped ? 1 : 0;
}

// The connection thread's engine state, made once: it holds the message
// routine while an operation runs.
// Given back when the connection's thread ends.
struct ThreadState {
  bool made = false;
  ~ThreadState() {
    if (made) UNRVEXEL(kThreadInstance), vxThrdDetach();
  }
};
thread_local ThreadState t_state;

vxgvars *thread_state() {
  if (!t_state.made) {
    if (vxThrdAttach() != 0) return nullptr;
    if (REGVEXEL(kThreadInstance) != 0) return nullptr;
    t_state.made = true;
  }
  if (SWTVEXEL(kThreadInstance) != 0) return nullptr;
  return vxThrdGet();
}

}  // namespace

void rpc_start() { (void)vx_initsrv(1); }

RpcResult rpc_serve(const std::vector<unsigned char> &data, bool big, int32_t room, const RpcRelay &relay) {
  RpcResult r;
  if (data.size() < kHeader) {
    r.err = 749;
    return r;
  }
  const uint32_t n = get32(&data[24], big);
  const bool messages = get32(&data[4], big) == 1;
  if (n > data.size() - kHeader || room < 0) {
    r.err = 749;  // a block longer than what came
    return r;
  }
  room = std::min(room, kMaxRoom);
  const size_t len = kHeader + n;
  std::vector<unsigned char> in(len + kSwapRoom, 0);
  std::copy(data.begin(), data.begin() + (long)len, in.begin());
  // The block is in the client's byte order, which is this machine's when
  // the connection only claims the other one: then the reply alone is
  // turned to the order claimed.
  const bool swapflag = len > offsetof(VX_INPUT, byteswap) && in[offsetof(VX_INPUT, byteswap)] == 1;
  const uint8_t function = len > offsetof(VX_INPUT, function) ? in[offsetof(VX_INPUT, function)] : 0;
  if (swapflag && !big) vxs_swap(function, in.data(), 1);

  std::vector<unsigned char> out((size_t)room + kSwapRoom, 0);
  vxgvars *gv = messages && relay ? thread_state() : nullptr;
  void *fn = nullptr, *ctx = nullptr;
  if (gv) {
    fn = gv->skobmsgcbfnc, ctx = gv->skobmsgcbusrctx;
    gv->skobmsgcbfnc = reinterpret_cast<void *>(&relay_line);
    gv->skobmsgcbusrctx = nullptr;
    t_relay = &relay;
    t_stopped = false;
  }
  int32_t back = 0;
  r.result = room > 0 ? vxs_remote(in.data(), (int32_t)len, out.data(), room, &back, 1) : 0;
  if (gv) {
    gv->skobmsgcbfnc = fn, gv->skobmsgcbusrctx = ctx;
    t_relay = nullptr;
  }
  if (back < 0) back = 0;
  if (swapflag && big && back > 0) vxs_swap(function, out.data(), 0);
  out.resize((size_t)back);
  r.reply = std::move(out);
  return r;
}

}  // namespace vexelsrv
