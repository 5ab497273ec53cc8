// The hosting of the interface's remote procedure: the block behind the
// header is run by vxs_remote with its remote flag on, on the connection's
// own thread; log lines of the operation go back to the client as message
// replies while it runs.
#include "rpc.h"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "vexel/vxatrd.h"
#include "vexel/vxcbblk.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxgvars.h"
#include "vexel/vxsess.h"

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

void put32(unsigned char *p, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
}

// A connection that claims the other byte order gets the words of the
// record blocks' data areas in that order too, as a server of that order
// writes them; vxs_remote reads and writes them in this machine's. In a
// request: the length word before each variable-length record of a batch
// write. In a reply: the position words (and a variable-length record's
// length) before each record of a batch of prefetched reads, and the two
// words a batch write answers for each record it added.
constexpr int32_t kBatchWrite = 0x2000, kVarLen = 0x10000, kAddedWords = 0x1 | 0x2;
constexpr size_t kRequestData = offsetof(VX_COMM_INPUT, var), kReplyData = offsetof(VX_COMM_OUTPUT, var);

bool comm_head(uint8_t function, const unsigned char *in, size_t len, VX_COMM_INPUT &h) {
  if ((function != VXFN_WRITE && function != VXFN_NEXTPREV) || len < kRequestData) return false;
  std::memcpy(&h, in, std::min(len, sizeof h));
  return true;
}

void batch_lengths_from(bool big, uint8_t function, unsigned char *in, size_t len) {
  VX_COMM_INPUT h;
  if (!comm_head(function, in, len, h) || function != VXFN_WRITE || !(h.env & kBatchWrite) ||
      !(h.drvfilemode & kVarLen))
    return;
  size_t at = kRequestData;
  for (int32_t i = 0; i < h.batrdy && at + 4 <= len; ++i) {
    const uint32_t n = get32(in + at, big);
    put32(in + at, n, false);
    at += 4 + (size_t)n;
  }
}

void reply_words_to(bool big, uint8_t function, const unsigned char *in, size_t len, unsigned char *out,
                    int32_t back) {
  VX_COMM_INPUT h;
  if (!comm_head(function, in, len, h) || back < (int32_t)kReplyData) return;
  VX_COMM_OUTPUT r;
  std::memcpy(&r, out, sizeof r);
  const size_t end = (size_t)back;
  size_t at = kReplyData;
  if (function == VXFN_NEXTPREV) {
    const bool var = (h.drvfilemode & kVarLen) != 0;
    const size_t head = var ? 12 : 8, fixed = (size_t)h.rechdr + (size_t)std::max(h.maxlen, 0);
    for (int32_t i = 0; i < r.fetret && at + head <= end; ++i) {
      const size_t n = var ? get32(out + at + 8, false) : fixed;
      for (size_t w = 0; w < head; w += 4) put32(out + at + w, get32(out + at + w, false), big);
      at += head + n;
    }
  } else if ((h.env & kBatchWrite) && (h.env2 & kAddedWords)) {
    for (int32_t i = 0; i < 2 * r.batadd && at + 4 <= end; ++i, at += 4) put32(out + at, get32(out + at, false), big);
  }
}

// vxs_swap turns a block of the other order into ours, so the counts it
// goes by (the reply's structure version, an open reply's key count and
// each key's segment count) are read after their own turning. To turn a
// reply of ours into the order a connection claims, those counts are
// turned first, so that vxs_swap finds them in ours, and turned once more
// after it.
void reply_to_claimed_order(uint8_t function, unsigned char *out, int32_t back) {
  std::vector<std::pair<size_t, size_t>> counts;  // offset, width
  const size_t end = (size_t)back;
  auto count = [&](size_t off, size_t width) {
    if (off + width <= end) counts.push_back({off, width});
  };
  count(offsetof(VX_OUTPUT, structver), 4);
  if (function == VXFN_OPEN && end >= sizeof(VX_OUTPUT)) {
    int32_t sv;
    std::memcpy(&sv, out + offsetof(VX_OUTPUT, structver), 4);
    const bool v2 = vxcbStructverHas(sv, 2) != 0;
    const size_t at = v2 ? offsetof(VX_OPEN2_OUTPUT, nkeys) : offsetof(VX_OPEN1_OUTPUT, nkeys);
    const size_t keys = v2 ? offsetof(VX_OPEN2_OUTPUT, key) : offsetof(VX_OPEN1_OUTPUT, key);
    const size_t keysize = v2 ? sizeof(VX_KEY2) : sizeof(VX_KEY1);
    uint16_t nkeys = 0;
    if (at + 2 <= end) std::memcpy(&nkeys, out + at, 2);
    count(at, 2);
    for (size_t k = 0; k < nkeys && k < VX_MAXKEYS; ++k) count(keys + k * keysize + 4, 2);  // nsegs
  }
  auto turn = [&] {
    for (auto [off, width] : counts) std::reverse(out + off, out + off + width);
  };
  turn();
  vxs_swap(function, out, 0);
  turn();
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

int g_port = 0;

// The aliases: a name with its one-time user record until it logs on,
// then the session it acts on until it is done, and its in-process path
// while its connection offers one.
struct Binding {
  User user;
  bool spent = false;
  void *session = nullptr;
  bool done = false;
  std::shared_ptr<AliasInproc::Slot> inproc;
};
std::mutex g_mu;
std::condition_variable g_cv;
std::map<std::string, Binding> g_aliases;

std::shared_ptr<AliasInproc::Slot> inproc_of(const std::string &user) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_aliases.find(user);
  return it == g_aliases.end() ? nullptr : it->second.inproc;
}

std::string hex(const unsigned char *b, size_t n) {
  static const char *d = "0123456789ABCDEF";
  std::string h;
  for (size_t i = 0; i < n; ++i) h += d[b[i] >> 4], h += d[b[i] & 15];
  return h;
}

}  // namespace

struct AliasInproc::Slot {
  std::mutex mu;  // held during a call; serve and call are emptied under it at the end
  Serve serve;
  Call call;
};

namespace {

// The client side of the in-process path: the transport's send and
// receive of the thread's alias state, replaced once it is logged on. A
// request the alias's session serves is answered at once and its reply
// kept for the receive that follows; any other goes over the connection.
// The engine calls' own exchanges go to the session as blocks (the
// library's local server), and their replies' blocks and data wait here
// for the library to take them.
struct InprocHook {
  bool on = false;
  CmFuncPtrs tcp{};
  std::string user;
  std::shared_ptr<AliasInproc::Slot> slot;
  std::vector<unsigned char> msg, reply;
  bool have = false;
  rsppb block{};
};
thread_local InprocHook t_hook;

std::shared_ptr<AliasInproc::Slot> &slot_of(InprocHook &h) {
  if (!h.slot) h.slot = inproc_of(h.user);  // the alias's connection offers it once logged on
  return h.slot;
}

int local_serve(void *, const reqpb *pb, const unsigned char *d1, int32_t l1, const unsigned char *d2, int32_t l2) {
  InprocHook &h = t_hook;
  auto &slot = slot_of(h);
  if (!slot || l1 < 0 || l2 < 0) return 0;
  std::lock_guard<std::mutex> l(slot->mu);
  return slot->call && slot->call(*pb, d1, (size_t)l1, d2, (size_t)l2, h.block, h.reply);
}

// The kept reply's bytes, the first len1 into buf1 and the rest into buf2,
// as the transport's receive puts them: 0, or 128 when they do not fit.
int32_t give_reply(const InprocHook &h, void *buf1, int32_t len1, void *buf2, int32_t len2, int32_t *got) {
  if (got) *got = 0;
  if (len1 < 0) len1 = 0;
  if (len2 < 0 || !buf2) len2 = 0;
  const size_t n = h.reply.size();
  if ((int64_t)n > (int64_t)len1 + len2) return 128;  // as the transport refuses a reply too long
  const size_t first = std::min(n, (size_t)len1);
  if (first) std::memcpy(buf1, h.reply.data(), first);
  if (n > first) std::memcpy(buf2, h.reply.data() + first, n - first);
  if (got) *got = (int32_t)n;
  return 0;
}

int32_t local_take(void *, rsppb *rb, unsigned char *buf1, int32_t len1, unsigned char *buf2, int32_t len2,
                   int32_t *got) {
  *rb = t_hook.block;
  return give_reply(t_hook, buf1, len1, buf2, len2, got);
}

int32_t inproc_write(void *globals, void *session, void *buf1, int32_t len1, void *buf2, int32_t len2,
                     int32_t *sent) {
  InprocHook &h = t_hook;
  if (sent) *sent = 0;
  if (slot_of(h) && len1 >= 0 && len2 >= 0) {
    // A message in one piece is served where it lies; two pieces are joined.
    const unsigned char *m = (const unsigned char *)buf1;
    size_t n = (size_t)len1;
    if (buf2 && len2) {
      h.msg.assign(m, m + len1);
      h.msg.insert(h.msg.end(), (const unsigned char *)buf2, (const unsigned char *)buf2 + len2);
      m = h.msg.data(), n = h.msg.size();
    }
    std::lock_guard<std::mutex> l(h.slot->mu);
    if (h.slot->serve && h.slot->serve(m, n, h.reply)) {
      h.have = true;
      if (sent) *sent = len1 + len2;
      return 0;
    }
  }
  return h.tcp.CmWRITE(globals, session, buf1, len1, buf2, len2, sent);
}

int32_t inproc_read(void *globals, void *session, void *buf1, int32_t len1, void *buf2, int32_t len2,
                    int32_t *got) {
  InprocHook &h = t_hook;
  if (!h.have) return h.tcp.CmREAD(globals, session, buf1, len1, buf2, len2, got);
  h.have = false;
  return give_reply(h, buf1, len1, buf2, len2, got);
}

void inproc_install(const std::string &user) {
  vxgvars *g = vxThrdGet();
  if (!g || t_hook.on || !g->svxcommfns.CmWRITE || !g->svxcommfns.CmREAD) return;
  t_hook.tcp = g->svxcommfns;
  t_hook.user = user;
  t_hook.slot.reset();
  t_hook.have = false;
  t_hook.on = true;
  g->svxcommfns.CmWRITE = inproc_write;
  g->svxcommfns.CmREAD = inproc_read;
  const vxlocalsrv local{.serve = local_serve, .take = local_take, .ctx = nullptr};
  vx_local_server(g, &local);
}

void inproc_remove() {
  if (!t_hook.on) return;
  vxgvars *g = vxThrdGet();
  if (g) g->svxcommfns.CmWRITE = t_hook.tcp.CmWRITE, g->svxcommfns.CmREAD = t_hook.tcp.CmREAD;
  vx_local_server(g, nullptr);
  t_hook.on = false;
  t_hook.slot.reset();
  t_hook.have = false;
}

}  // namespace

AliasInproc::AliasInproc(const std::string &user, Serve serve, Call call) {
  if (user.empty()) return;
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_aliases.find(user);
  if (it == g_aliases.end()) return;
  slot_ = std::make_shared<Slot>();
  slot_->serve = std::move(serve);
  slot_->call = std::move(call);
  it->second.inproc = slot_;
}

AliasInproc::~AliasInproc() {
  if (!slot_) return;
  std::lock_guard<std::mutex> l(slot_->mu);  // a call under way ends first
  slot_->serve = nullptr;
  slot_->call = nullptr;
}

void rpc_start() { (void)vx_initsrv(1); }
void rpc_stop() {
  std::lock_guard<std::mutex> l(g_mu);
  if (g_aliases.empty()) (void)vx_exitsrv(1);  // no connection is inside the client any more
}
void rpc_set_port(int port) { g_port = port; }

bool rpc_alias_user(const std::string &user, User &out) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_aliases.find(user);
  if (it == g_aliases.end() || it->second.spent) return false;
  it->second.spent = true;  // one logon per token
  out = it->second.user;
  return true;
}

void *rpc_alias_session(const std::string &user) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_aliases.find(user);
  return it == g_aliases.end() ? nullptr : it->second.session;
}

void rpc_alias_done(const std::string &user) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_aliases.find(user);
  if (it != g_aliases.end()) it->second.done = true;
  g_cv.notify_all();
}

bool RpcAlias::open(int conn_id, void *session, bool admin) {
  if (up_) return true;
  if (!thread_state() || g_port <= 0) return false;
  unsigned char tok[16], salt[32];
  if (RAND_bytes(tok, sizeof tok) != 1 || RAND_bytes(salt, sizeof salt) != 1) return false;
  const std::string token = hex(tok, sizeof tok);
  user_ = "#RPC" + std::to_string(conn_id);
  Binding b;
  b.user.salt.assign(salt, salt + sizeof salt);
  std::vector<unsigned char> in(b.user.salt);
  in.insert(in.end(), token.begin(), token.end());
  b.user.hash.resize(64);
  SHA512(in.data(), in.size(), b.user.hash.data());
  b.user.admin = admin;
  b.session = session;
  {
    std::lock_guard<std::mutex> l(g_mu);
    g_aliases[user_] = b;
  }
  std::string server = "#";
  server += std::to_string(g_port);
  server += "@127.0.0.1";
  const int16_t rc = INTISAMX4(10, 32, 4, 10, 33, user_.c_str(), token.c_str(), server.c_str());
  OPENSSL_cleanse(const_cast<char *>(token.data()), token.size());
  if (rc != 0) {
    std::lock_guard<std::mutex> l(g_mu);
    g_aliases.erase(user_);
    return false;
  }
  up_ = true;
  inproc_install(user_);
  return true;
}

void RpcAlias::close() {
  if (!up_) return;
  up_ = false;
  if (SWTVEXEL(kThreadInstance) == 0) {
    inproc_remove();  // the logoff goes over the connection, which ends with it
    STPUSR();
  }
  std::unique_lock<std::mutex> l(g_mu);
  // Its connection is done with the session before the session may go.
  g_cv.wait_for(l, std::chrono::seconds(10), [this] {
    auto it = g_aliases.find(user_);
    return it == g_aliases.end() || it->second.done;
  });
  g_aliases.erase(user_);
}

RpcAlias::~RpcAlias() { close(); }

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
  // The block is in the client's byte order, which is this machine's when
  // the connection only claims the other one: then the reply alone is
  // turned to the order claimed.
  const bool swapflag = len > offsetof(VX_INPUT, byteswap) && data[offsetof(VX_INPUT, byteswap)] == 1;
  const uint8_t function = len > offsetof(VX_INPUT, function) ? data[offsetof(VX_INPUT, function)] : 0;
  // vxs_remote works on its own copies of both blocks and writes the whole
  // room of the reply, so the request is handed over where it lies and the
  // reply area is this thread's, kept from call to call. Only a block to
  // be turned needs room past it (vxs_swap reads whole block forms), clear.
  thread_local std::vector<unsigned char> t_in, t_out;
  unsigned char *in = const_cast<unsigned char *>(data.data());
  const bool check = len > offsetof(VX_INPUT, do_checksum) && data[offsetof(VX_INPUT, do_checksum)] != 'n';
  // A block marked for turning: of a client of the other order on a
  // connection of ours (turned whole), or of ours on a connection that
  // claims the other order (only a batch's length words are the claimed
  // order's). Either is turned on a copy. The client summed the block as
  // it sent it: the sum is checked before the turning and made again
  // after it for vxs_remote's own check; a block that does not add up
  // keeps its word, which vxs_remote then refuses.
  if (swapflag && (!big || function == VXFN_WRITE)) {
    t_in.resize(len + kSwapRoom);
    std::memcpy(t_in.data(), data.data(), len);
    std::memset(t_in.data() + len, 0, kSwapRoom);
    in = t_in.data();
    const bool sum_ok = check && len > kHeader + 4 &&
                        get32(in + offsetof(VX_INPUT, checksum), !big) ==
                            (uint32_t)vxs_checksum(in + kHeader, (int32_t)(len - kHeader));
    if (big) batch_lengths_from(big, function, in, len);
    else vxs_swap(function, in, 1);
    if (sum_ok) {
      const int32_t sum = vxs_checksum(in + kHeader, (int32_t)(len - kHeader));
      std::memcpy(in + offsetof(VX_INPUT, checksum), &sum, 4);
    }
  }
  if (t_out.size() < (size_t)room + kSwapRoom) t_out.resize((size_t)room + kSwapRoom);
  unsigned char *out = t_out.data();
  if (swapflag && big) std::memset(out + room, 0, kSwapRoom);
  // The block's engine calls go through this thread's own engine state,
  // which the alias is logged on in.
  vxgvars *state = thread_state();
  vxgvars *gv = messages && relay ? state : nullptr;
  void *fn = nullptr, *ctx = nullptr;
  if (gv) {
    fn = gv->skobmsgcbfnc, ctx = gv->skobmsgcbusrctx;
    gv->skobmsgcbfnc = reinterpret_cast<void *>(&relay_line);
    gv->skobmsgcbusrctx = nullptr;
    t_relay = &relay;
    t_stopped = false;
  }
  int32_t back = 0;
  r.result = room > 0 ? vxs_remote(in, (int32_t)len, out, room, &back, 1) : 0;
  if (gv) {
    gv->skobmsgcbfnc = fn, gv->skobmsgcbusrctx = ctx;
    t_relay = nullptr;
  }
  if (back < 0) back = 0;
  if (back > room) back = room;
  if (swapflag && big && back > 0) {
    // The reply goes in the order the connection claims, summed as it goes
    // (the client checks the sum over the bytes it receives).
    reply_words_to(big, function, in, len, out, back);
    reply_to_claimed_order(function, out, back);
    if (check && back > 4) {
      const uint32_t sum = (uint32_t)vxs_checksum(out, back);
      for (int i = 0; i < 4; ++i) out[i] = (unsigned char)(sum >> (24 - 8 * i));
    }
  }
  r.reply.assign(out, out + back);
  return r;
}

}  // namespace vexelsrv
