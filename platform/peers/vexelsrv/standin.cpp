// vexel-standin: the logon exchange (hashed password), the session calls
// of the engine client, and a request loop that bounds everything a client
// declares. One thread per connection.
#include "conninfo.h"
#include "copy.h"
#include "cryptfile.h"
#include "ext.h"
#include "fulltext.h"
#include "standin.h"
#include "cluster.h"
#include "paramfile.h"
// the interface's remote procedure
#include "rpc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <chrono>
#include <thread>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>

#include "vexel/vxblock.h"
#include "vexel/vxifil.h"

#include "replog.h"
#include "store.h"
#include "resource.h"
#include "fileblock.h"
#include "txn.h"
#include "range.h"
#include "autotime.h"
#include "batch.h"
#include "filter.h"
#include "security.h"
#include "superfile.h"
#include "vexel/vxdigest.h"
#include "vexel/vxsec.h"
#include <openssl/crypto.h>

#include "session.h"

namespace vexelsrv {
using namespace serving;
namespace {

constexpr int16_t kBadLogon = 1131;      // refusal of an unknown user or wrong password

std::atomic<bool> g_stop{false};
int g_listen = -1;
std::mutex g_trace_mu;

void sha512(const Bytes &in, unsigned char out[64]) {
  SHA2CTX c;
  SHA2Init(&c, 64);
  SHA2Update(&c, in.data(), (unsigned)in.size());
  SHA2Final(out, &c);
}

std::string hex(const unsigned char *b, size_t n) {
  static const char *d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) s += d[b[i] >> 4], s += d[b[i] & 15];
  return s;
}

bool unhex(const std::string &h, Bytes &out) {
  if (h.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < h.size(); i += 2) {
    unsigned v;
    if (std::sscanf(h.substr(i, 2).c_str(), "%2x", &v) != 1) return false;
    out.push_back((unsigned char)v);
  }
  return true;
}

Bytes random_bytes(size_t n) {
  Bytes b(n);
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(b.data() + got, n - got, 0);
    if (r <= 0) break;
    got += (size_t)r;
  }
  return b;
}

void trace(const Options &o, const std::string &line) {
  if (o.trace_file.empty()) return;
  std::lock_guard<std::mutex> lk(g_trace_mu);
  std::ofstream t(o.trace_file, std::ios::app);
  t << line << "\n";
}

SSL_CTX *g_tls = nullptr;

// The server's TLS context from its certificate and key; false with a
// message when they do not load.
bool make_tls(const Options &o) {
  g_tls = SSL_CTX_new(TLS_server_method());
  if (!g_tls || SSL_CTX_use_certificate_chain_file(g_tls, o.tls_cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(g_tls, o.tls_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(g_tls) != 1) {
    std::fprintf(stderr, "vexel-standin: cannot load %s and %s\n", o.tls_cert.c_str(), o.tls_key.c_str());
    return false;
  }
  return true;
}

// The 2048-bit group of the key agreement (generator 2).
constexpr size_t kPrimeLen = 256;

Bytes bn_bytes(const BIGNUM *v, size_t len) {
  Bytes b(len);
  BN_bn2binpad(v, b.data(), (int)len);
  return b;
}

// Key agreement: the length word and the client's S word, the group and
// our public value, then the client's message with the password under
// AES-256-GCM keyed by SHA-256 of the shared secret. True when the message
// holds the user's password; the password itself is never kept.
bool key_agreement(Conn &c, const User *u) {
  c.user_hash.clear();
  const size_t L = kPrimeLen, N = 1 + 2 * L;
  BN_CTX *bc = BN_CTX_new();
  BIGNUM *p = BN_get_rfc3526_prime_2048(nullptr), *g = BN_new(), *x = BN_new(), *y = BN_new();
  BIGNUM *cy = BN_new(), *sec = BN_new();
  bool ok = false;
  Bytes msg;
  if (bc && p && g && x && y && cy && sec && BN_set_word(g, 2) && BN_rand_range(x, p) &&
      BN_mod_exp(y, g, x, p, bc)) {
    Bytes params(1, 2), pb = bn_bytes(p, L), yb = bn_bytes(y, L);
    params.insert(params.end(), pb.begin(), pb.end());
    params.insert(params.end(), yb.begin(), yb.end());
    Bytes sw;
    if (c.read_msg(sw) && sw.size() == 4 && c.send_msg(params) && c.read_msg(msg) && msg.size() > L + 77) {
      size_t E = msg.size() - L - 77;
      BN_bin2bn(msg.data(), (int)L, cy);
      if (E % 16 == 0 && E >= 80 && msg[L + E + 64] == 2 && BN_mod_exp(sec, cy, x, p, bc)) {
        Bytes s = bn_bytes(sec, L);
        unsigned char key[32];
        unsigned int kl = 0;
        EVP_Digest(s.data(), s.size(), key, &kl, EVP_sha256(), nullptr);
        EVP_CIPHER_CTX *cx = EVP_CIPHER_CTX_new();
        Bytes plain(E + 64);
        int outl = 0;
        bool dec = cx && EVP_DecryptInit_ex(cx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) &&
                   EVP_CIPHER_CTX_ctrl(cx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) &&
                   EVP_DecryptInit_ex(cx, nullptr, nullptr, key, &msg[L + E + 65]) &&
                   EVP_DecryptUpdate(cx, plain.data(), &outl, &msg[L], (int)(E + 64)) &&
                   outl == (int)(E + 64);
        EVP_CIPHER_CTX_free(cx);
        unsigned char h[64];
        if (dec) {
          SHA2CTX d;
          SHA2Init(&d, 64);
          SHA2Update(&d, plain.data(), (unsigned)E);
          SHA2Final(h, &d);
        }
        if (dec && std::memcmp(h, &plain[E], 64) == 0 && u) {
          Bytes in(u->salt);
          in.insert(in.end(), plain.begin(), plain.begin() + (long)strnlen((const char *)plain.data(), 64));
          unsigned char hh[64];
          sha512(in, hh);
          ok = std::memcmp(hh, u->hash.data(), 64) == 0;
          OPENSSL_cleanse(in.data(), in.size());
          if (ok) {
            // The key the client wraps its data under: SHA-512(secret ‖ password).
            Bytes k(s);
            k.insert(k.end(), plain.begin(), plain.begin() + (long)strnlen((const char *)plain.data(), 64));
            c.user_hash.resize(64);
            sha512(k, c.user_hash.data());
            OPENSSL_cleanse(k.data(), k.size());
          }
        }
        OPENSSL_cleanse(plain.data(), plain.size());
        OPENSSL_cleanse(s.data(), s.size());
        OPENSSL_cleanse(key, sizeof key);
      }
    }
  }
  (void)N;
  BN_clear_free(x), BN_clear_free(sec), BN_free(p), BN_free(g), BN_free(y), BN_free(cy);
  BN_CTX_free(bc);
  if (!msg.empty()) OPENSSL_cleanse(msg.data(), msg.size());
  return ok;
}

// The logon: true when the client is logged on; admin tells whether the
// user may stop the server.
bool logon(Conn &c, bool &admin, bool &stop_request) {
  const Options &o = c.o;
  Bytes b;
  if (!c.read_msg(b) || b.size() != 128) return false;
  bool wants_tls = (b[56] | b[57] << 8) == 3;
  if (g_tls) {
    // TLS is required: the handshake, then the block again with the user.
    if (!wants_tls) return false;
    c.ssl = SSL_new(g_tls);
    if (!c.ssl || !SSL_set_fd(c.ssl, c.fd) || SSL_accept(c.ssl) != 1) return false;
    if (!c.read_msg(b) || b.size() != 128) return false;
  } else if (wants_tls) {
    return false;
  }
  stop_request = (b[74] | b[75] << 8) == 2;
  // The logon block's words for the trace: an older logon has none of the
  // three and no 0x0C00 in its task word (it ends after the version word).
  auto w32 = [&b](size_t at) { return std::to_string(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24); };
  trace(o, "logon cid=" + w32(52) + " tls=" + w32(56) + " stop=" + w32(60) +
               " task=" + std::to_string(b[82] | b[83] << 8));
  std::string user((const char *)&b[86], strnlen((const char *)&b[86], 32));
  unsigned char w941[2] = {(unsigned char)(-941 & 0xff), (unsigned char)((-941 >> 8) & 0xff)};
  // The word -941 belongs to TCP logons; over shared memory the challenge comes first.
  if (!c.port && !c.send_msg(Bytes(w941, w941 + 2))) return false;
  // The security file holds the users (seeded from the users file).
  User found;
  const User *u = g_security && g_security->lookup(user, found) ? &found : nullptr;
  // the alias of a client's remote procedures: its one-time token
  if (!u && rpc_alias_user(user, found)) u = &found;
  bool ok = false;
  if (u && u->hash.empty()) {
    ok = c.send_msg({});  // no password step
  } else if (o.key_agreement) {
    Bytes ch(68, 0);
    ch[0] = 2, ch[1] = 0x20;
    Bytes rnd = random_bytes(64);
    std::copy(rnd.begin(), rnd.end(), ch.begin() + 4);
    ch[4] = (unsigned char)o.flavour, ch[5] = 3;
    Conn order{c.fd, o};
    order.big = o.flavour == 1;  // the length word in the server's order
    order.put32(&ch[6], (uint32_t)(1 + 2 * kPrimeLen));
    if (!c.send_msg(ch)) return false;
    ok = key_agreement(c, u);
  } else {
    Bytes ch(68, 0);
    ch[0] = 2, ch[1] = 0x08;
    Bytes salt = u ? u->salt : random_bytes(32);
    salt.resize(32);
    std::copy(salt.begin(), salt.end(), ch.begin() + 4);
    Bytes nonce = random_bytes(32);
    std::copy(nonce.begin(), nonce.end(), ch.begin() + 36);
    if (!c.send_msg(ch)) return false;
    Bytes ans;
    if (!c.read_msg(ans) || ans.size() < 72) return false;
    if (u) {
      Bytes in(u->hash);
      in.insert(in.end(), nonce.begin(), nonce.end());
      unsigned char proof[64];
      sha512(in, proof);
      ok = std::memcmp(proof, ans.data(), 64) == 0;
    }
  }
  if (!ok) {
    unsigned char v[2] = {(unsigned char)(kBadLogon & 0xff), (unsigned char)(kBadLogon >> 8)};
    c.send_msg(Bytes(v, v + 2));
    return false;
  }
  admin = u->admin;
  c.admin = u->admin, c.user = user;
  if (!o.key_agreement || u->hash.empty()) c.user_hash = u->hash;  // else made by the agreement
  for (auto &ch : c.user) ch = (char)toupper((unsigned char)ch);
  int16_t ver = (int16_t)-(int32_t)o.options;
  unsigned char v[2] = {(unsigned char)(ver & 0xff), (unsigned char)((uint16_t)ver >> 8)};
  if (!c.send_msg(Bytes(v, v + 2))) return false;
  Bytes second;
  if (!c.read_msg(second) || second.size() != 128) return false;
  Bytes r(128, 0);
  r[4] = 1;
  r[8] = (unsigned char)o.flavour, r[9] = 8, r[10] = 8;
  c.big = o.flavour == 1;  // attributes and status in the server's order
  c.put32(&r[20], o.attributes | (c.port ? 0x1u : 0u));  // shared memory: spin-waits
  c.put32(&r[24], 0);
  c.big = false;
  if (!c.send_msg(r)) return false;
  c.big = o.flavour == 1;
  return true;
}

// The --fault form call:NAME:ERR: the first request of the wire function
// NAME (its code by the names below) answers ERR and is not carried out.
// The names are those of the calls a create, open or load sends.
struct CallName {
  const char *name;
  uint16_t fn;
};
const CallName kCallNames[] = {
    {"SETDEFBLKX", 563}, {"SETDEFBLKX", 51},    {"CREIFILX8", 8543}, {"OPNIFILX", 8545},
    {"OPNRFILX", 9156},  {"OPNFILX", 8394},    {"CLIFIL", 352},     {"DELIFIL", 349},
    {"CLRFIL", 273},     {"DELRFIL", 274},     {"CLSFIL", 12},      {"PUTHDR", 728},
    {"ADDRES", 1150},    {"UPDRES", 1149},     {"DELRES", 123},     {"GETRES", 1702},
    {"UPDCIDX", 293},    {"PUTCRES", 1407},    {"GETCIDX", 4025},   {"SECURITY", 9294},
    {"GETDODAX", 3767},  {"GETIFILX", 4022},   {"GETFIL", 682},     {"GETNAM", 11339},
    {"CREDATX8", 8332},  {"RBLIFILX8", 8542},  {"CMPIFILX8", 8549}, {"PRMIIDX8", 354},
    {"TMPIIDXX8", 355},  {"vxSETENCRYPT", 9444}, {"AVLFILNUM", 8393}, {"TRANBEG", 8867},
    {"TRANEND", 8205},   {"TRANABT", 8207},
    {"PTADMIN", 641},    {"PUTIFILX8", 8548},
};
// SETDEFBLKX travels as 563, or as 51 to a server without option 0x400.
bool call_fault_names(const std::string &fault, uint16_t fn) {
  if (fault.rfind("call:", 0) != 0) return false;
  size_t colon = fault.find(':', 5);
  std::string name = fault.substr(5, colon == std::string::npos ? std::string::npos : colon - 5);
  for (const CallName &c : kCallNames)
    if (name == c.name && fn == c.fn) return true;
  return false;
}
int16_t call_fault_error(const std::string &fault) {
  size_t colon = fault.find(':', 5);
  return colon == std::string::npos ? 0 : (int16_t)std::atoi(fault.c_str() + colon + 1);
}
// True once, for the first request of the faulted function in the
// server's life (across connections).
bool call_fault_hits(const std::string &fault, uint16_t fn) {
  static std::atomic<bool> done{false};
  if (done.load() || !call_fault_names(fault, fn)) return false;
  return !done.exchange(true);
}

std::atomic<int> g_conn_ids{0};

// The TCP connections still served: their sockets, shut at the end so
// that every connection thread has ended before the process does (the
// state is never destroyed, so a thread may still leave it at exit).
struct LiveConns {
  std::mutex mu;
  std::condition_variable ended;
  std::set<int> fds;
  int threads = 0;
};
LiveConns &live_conns() {
  static LiveConns *l = new LiveConns;
  return *l;
}

// A request's data for the trace: the file password of a parameter-file
// session (its block travels as it is) shows as zeros.
std::string traced_data(const Request &q) {
  if ((q.fn == 12634 || q.fn == 12635) && q.data.size() >= 418) {
    Bytes d = q.data;
    std::memset(&d[408], 0, 10);
    std::string h = hex(d.data(), d.size());
    OPENSSL_cleanse(d.data(), d.size());
    return h;
  }
  return hex(q.data.data(), q.data.size());
}

void serve_conn(int fd, const Options &o, MsgPort *port) {
  Conn c{fd, o};
  c.port = port;
  bool admin = false, stop = false;
  if (fd >= 0) {
    std::lock_guard<std::mutex> l(live_conns().mu);
    live_conns().fds.insert(fd);
  }
  struct Closer {
    Conn &c;
    ~Closer() {
      if (c.ssl) SSL_shutdown(c.ssl), SSL_free(c.ssl);
      if (c.fd >= 0) {
        std::lock_guard<std::mutex> l(live_conns().mu);
        live_conns().fds.erase(c.fd);
        close(c.fd);
      }
    }
  } closer{c};
  if (!logon(c, admin, stop)) return;
  if (stop) {
    if (admin) {
      g_stop = true;
      shutdown(g_listen, SHUT_RDWR);
    }
    return;
  }
  const int conn_id = ++g_conn_ids;
  conn_register(conn_id, c.user);  // until ext_conn_end
  Session own_files(conn_id, c);
  // An alias of a client's remote procedures acts on that client's session.
  Session *bound = static_cast<Session *>(rpc_alias_session(c.user));
  Session &files = bound ? *bound : own_files;
  struct AliasEnd {
    const std::string user;
    bool on;
    ~AliasEnd() {
      if (on) rpc_alias_done(user);
    }
  } alias_end{c.user, bound != nullptr};
  RpcAlias alias;  // this client's own alias, when its remote procedures need one
  uint32_t ops_word = 0;  // SETOPS: the operation bits this connection set
  if (!bound) files.set_ops_word(&ops_word);
  struct ExtEnd {
    int id;
    ~ExtEnd() { ext_conn_end(id), copy_conn_end(id); }
  } ext_end{conn_id};
  const bool huge = (o.options & 0x40) != 0, sums = huge && (o.options & 0x80);
  const size_t reqsiz = huge ? 48 : 24, rspsiz = huge ? 56 : 32;
  const size_t inoff = reqsiz + 16, outoff = rspsiz + 16;
  // The reply's data cut to the room the request asked for, and the size
  // its block gives (the server's own figure, else that of the data).
  auto cut_reply = [](const Request &q, Reply &x) {
    if ((int32_t)x.out.size() > q.ol) x.out.resize((size_t)std::max(q.ol, 0));
    return x.qbsz >= 0 ? x.qbsz : (int32_t)x.out.size();
  };
  // One reply message: the block in the connection's order, its data cut
  // to the room the request asked for.
  // Written into r, whose earlier contents go (its storage is kept).
  auto build_into = [&](const Request &q, Reply &x, Bytes &r) {
    const int32_t size = cut_reply(q, x);
    Bytes &out = x.out;
    r.resize(outoff + out.size());
    std::memset(r.data(), 0, outoff);
    unsigned char *p = &r[16];
    c.put16(p, (uint16_t)q.fn), c.put16(p + 2, (uint16_t)q.fl);
    c.put32(p + 4, (uint32_t)x.qblg), c.put32(p + 8, (uint32_t)x.qbrv), c.put32(p + 12, (uint32_t)x.qbr3);
    c.put32(p + 16, (uint32_t)size);
    c.put16(p + 20, (uint16_t)x.qbsh), c.put16(p + 22, (uint16_t)x.err), c.put16(p + 26, (uint16_t)x.sys);
    if (huge) c.put32(p + 32, (uint32_t)x.qblg2), c.put32(p + 48, (uint32_t)q.fl32), c.put32(p + 52, (uint32_t)x.qbef32);
    c.put32(&r[0], (uint32_t)rspsiz), c.put32(&r[4], (uint32_t)out.size());
    std::copy(out.begin(), out.end(), r.begin() + (long)outoff);
    if (sums) {
      unsigned char blk[56];
      std::memcpy(blk, p, sizeof blk);
      if (c.big) {
        for (size_t i = 0; i < 56; i += 2) std::swap(blk[i], blk[i + 1]);
        for (size_t i : {4u, 8u, 12u, 16u, 28u, 32u, 36u, 40u, 44u, 48u, 52u}) {
          std::swap(blk[i], blk[i + 2]);
          std::swap(blk[i + 1], blk[i + 3]);
        }
      }
      uint32_t s = 0;
      for (int i = 0; i < 22; i++) s += (uint32_t)(blk[2 * i] | blk[2 * i + 1] << 8);
      if (!s) s = 0x12345678;
      if (o.fault == "bad-checksum") s ^= 1;
      c.put32(p + 44, s);
    }
  };
  auto build = [&](const Request &q, Reply &x) {
    Bytes r;
    build_into(q, x, r);
    return r;
  };
  // One request message into q; false when the connection must end (too
  // short, a bad checksum).
  auto parse = [&](const unsigned char *m, size_t n, Request &q) {
    if (n < inoff) return false;  // shorter than header and block
    const unsigned char *b = m + 16;
    if (sums) {
      // The client's checksum covers the block in its own order.
      unsigned char blk[48];
      std::memcpy(blk, b, sizeof blk);
      if (c.big) {
        for (size_t i = 0; i < 48; i += 2) std::swap(blk[i], blk[i + 1]);
        for (size_t i : {4u, 8u, 12u, 24u, 28u, 32u, 36u, 40u, 44u}) {
          std::swap(blk[i], blk[i + 2]);
          std::swap(blk[i + 1], blk[i + 3]);
        }
      }
      uint32_t s = 0;
      for (int i = 0; i < 18; i++) s += (uint32_t)(blk[2 * i] | blk[2 * i + 1] << 8);
      if (!s) s = 0x12345678;
      uint32_t got = blk[36] | blk[37] << 8 | blk[38] << 16 | (uint32_t)blk[39] << 24;
      if (got != s) return false;
    }
    q.fn = (int16_t)c.get16(b), q.fl = (int16_t)c.get16(b + 2);
    q.lg = (int32_t)c.get32(b + 4), q.sz = (int32_t)c.get32(b + 8), q.ol = (int32_t)c.get32(b + 12);
    q.md = (int16_t)c.get16(b + 16);
    q.fl32 = huge ? (int32_t)c.get32(b + 40) : q.fl;
    q.hw = huge ? (int32_t)c.get32(b + 24) : 0;
    q.rva = huge ? (int32_t)c.get32(b + 28) : 0;
    q.mp = c.get16(b + 22);
    q.vr = c.get16(b + 18);
    q.data.assign(m + inoff, m + n);
    return true;
  };
  auto trace_request = [&](const Request &q) {
    if (o.trace_file.empty()) return;
    trace(o, "fn=" + std::to_string(q.fn) + " fl=" + std::to_string(q.fl32) + " lg=" +
                 std::to_string(q.lg) + " sz=" + std::to_string(q.sz) + " ol=" +
                 std::to_string(q.ol) + " md=" + std::to_string(q.md) +
                 (q.hw ? " hw=" + std::to_string(q.hw) : std::string()) +
                 " data=" + traced_data(q));
  };
  auto room_ok = [](const Request &q) { return q.ol >= 0 && (uint32_t)q.ol <= kMaxFrame; };
  // An alias's file operations also run on its client's own thread, with
  // no round trip: the client's engine calls hand the request message
  // here, and what the session does not serve goes over the alias's
  // connection as before (rpc.cpp).
  // The request and reply are kept from call to call (calls come one at a
  // time), so that a call allocates nothing once their storage has grown.
  Request iq;
  Reply ir;
  // The call of a request read, in either form: false when it must go
  // over the connection.
  auto run_inproc = [&](Request &q, Reply &fr) {
    if (!room_ok(q) || o.fault == "silent") return false;
    fr.out.clear();
    Bytes keep = std::move(fr.out);
    fr = Reply{};
    fr.out = std::move(keep);
    if (call_fault_hits(o.fault, (uint16_t)q.fn)) fr.err = call_fault_error(o.fault);
    else if (!files.handle(q, fr)) return false;  // the connection's thread traces it
    trace_request(q);
    return true;
  };
  AliasInproc inproc(
      bound ? c.user : std::string(),
      [&](const unsigned char *m, size_t n, Bytes &reply) {
        if (!parse(m, n, iq) || !run_inproc(iq, ir)) return false;
        build_into(iq, ir, reply);
        return true;
      },
      // The block form carries what parse and build_into would read and
      // write. A damaged checksum is the message form's own fault, so under
      // it a request goes as a message.
      [&](const reqpb &pb, const unsigned char *d1, size_t l1, const unsigned char *d2, size_t l2, rsppb &rb,
          Bytes &data) {
        if (o.fault == "bad-checksum" || c.big) return false;
        Request &q = iq;
        q.fn = pb.pbfn, q.fl = pb.pbfl, q.lg = pb.pblg, q.sz = pb.pbsz, q.ol = pb.pbol, q.md = pb.pbmd;
        q.fl32 = huge ? pb.pbfl32 : q.fl;
        q.hw = huge ? pb.pblg2 : 0, q.rva = huge ? pb.pbrva : 0;
        q.mp = pb.pbmp, q.vr = (uint16_t)pb.pbvr;
        q.data.assign(d1, d1 + l1);
        if (l2) q.data.insert(q.data.end(), d2, d2 + l2);
        if (!run_inproc(q, ir)) return false;
        Reply &x = ir;
        rb = rsppb{};
        rb.qbsz = cut_reply(q, x);
        rb.qbfn = q.fn, rb.qbfl = q.fl;
        rb.qblg = x.qblg, rb.qbrv = x.qbrv, rb.qbr3 = x.qbr3;
        rb.qbsh = x.qbsh, rb.qber = x.err, rb.qbio = x.sys;
        if (huge) rb.qblg2 = x.qblg2, rb.qbfl32 = q.fl32, rb.qbef32 = x.qbef32;
        data.swap(x.out);  // both keep their storage from call to call
        return true;
      });
  Bytes m;
  Bytes wire_reply;  // each reply's frame, its storage kept from request to request
  c.buffered = true;
  while (!g_stop && c.read_msg(m)) {
    Request q;
    if (!parse(m.data(), m.size(), q)) break;
    trace_request(q);
    if (!room_ok(q)) break;  // traced first, so a test sees what was asked
    if (o.fault == "silent") continue;
    int16_t err = 0, sys = 0;
    int32_t qblg = 0, qbr3 = 0, qbsz_override = -1, qblg2 = -1, qbrv = 0, qbef32 = 0;
    int16_t qbsh = 0;
    Bytes out;
    bool logoff = false, quiet = false;
    bool conn_gone = false;  // the client left during a remote procedure
    Reply fr;
    // Outside the remote procedures a request sees and leaves the files
    // committed: the read transactions their groups kept end around it.
    struct Outside {
      bool on;
      explicit Outside(bool o) : on(o) {
        if (on) g_store->end_idle();
      }
      ~Outside() {
        if (on) g_store->end_idle();
      }
    } outside((uint16_t)q.fn != 8390);
    if (call_fault_hits(o.fault, (uint16_t)q.fn)) {
      fr.err = call_fault_error(o.fault);
      err = fr.err;
    } else if (files.handle(q, fr)) {
      err = fr.err, sys = fr.sys, qblg = fr.qblg, qblg2 = fr.qblg2, qbr3 = fr.qbr3, qbrv = fr.qbrv;
      qbef32 = fr.qbef32, out = fr.out, qbsz_override = fr.qbsz, qbsh = fr.qbsh;
    } else
    switch ((uint16_t)q.fn) {
    case 12655: case 12398:  // the logon call itself
      qbr3 = 32;
      break;
    case 13273:  // the logon that tells a position: the connection's number
      qbr3 = 32, qblg = conn_id;
      break;
    case 10455: {  // SYSCFG: 256 entries
      out.assign(1024, 0);
      const uint32_t users = o.fault == "many-users" ? 0x7fffffff : 64;
      c.put32(&out[400], users);
      c.put32(&out[4], 12);
      // what the record API reads: the path separator, the version words
      // (12.0 in the 0xA1 form), the connection limit
      c.put32(&out[4 * 150], '/');
      c.put32(&out[4 * 184], 0xA100C000);
      c.put32(&out[4 * 186], users);
      // a transactional server: transactions (129) with immediate commit
      // support (208), its byte order word (144: ours is 1, the word the
      // client writes into 176; the other order shows the bytes turned), the
      // logon limit (200), transfers (231 bit 2), copies towards another
      // server (231 bit 1) and the file copy (239)
      c.put32(&out[4 * 129], 1);
      c.put32(&out[4 * 208], 0x40000000);
      c.put32(&out[4 * 144], o.flavour == 1 ? 0x01000000u : 1u);
      c.put32(&out[4 * 200], users);
      c.put32(&out[4 * 231], 0x6);
      c.put32(&out[4 * 239], 0x1);
      for (const auto &e : o.syscfg) c.put32(&out[4 * (size_t)e.first], e.second);
      break;
    }
    case 10263: {  // USERLIST: the tasks, 16-bit entries
      out.assign((size_t)std::min<int32_t>(q.ol, 16386), 0);
      if (out.size() >= 4) c.put16(&out[0], 1), c.put16(&out[2], 1);
      break;
    }
    case 10264: {  // USERINFO: a task's profile
      out.assign(144, 0);
      c.put16(&out[0], 1), c.put16(&out[2], 33);
      std::memcpy(&out[4], "user", 4);
      c.put32(&out[84], (uint32_t)q.fl32);
      break;
    }
    case 9922:  // the communication buffer's size
      qbsz_override = q.sz;
      break;
    case 8307:  // SETNODE
      break;
    case 8217: case 8221: case 8222: case 8218: case 9425: case 9807:
      // vxklusr, VXFLUSH, VXCHKPNT, vxtestfunc, setfndval, SYSLOG: accepted
      // (the trace keeps what came); nothing is kept or flushed here.
      break;
    case 8310:  // vxLOKDMP: the name is the client's; no file is written
      break;
    case 8881:  // vxImpersonateTask: the task acted for
      qblg = q.fl32;
      break;
    case 9864:  // SETOPS: the connection's word after the change
      // with bit 0x8 the state word is a length limit: the bits are set
      if (q.sz == 2 || (q.lg & 0x8)) ops_word |= (uint32_t)q.lg;
      else if (q.sz == 0) ops_word &= ~(uint32_t)q.lg;
      // The client's own flags (0xE4, which it keeps and sends in every
      // request's pbmp) stay in the answer, so that the word it takes back
      // does not lose them.
      qblg = (int32_t)(ops_word | (q.mp & 0xE4u));
      break;
    case 9897: case 9901: case 9902: {  // VXUSER, VXSQLCTL, VXSRVCTL: the text echoed
      if (o.sql && q.fn == (int16_t)9901) {
        // The SQL engine's options and its catalog cache; an option it
        // does not know is refused with 4004.
        static const struct {
          const char *option, *answer;
        } kSqlOptions[] = {{"getsqlopt:dba", "admin"},           {"getsqlopt:maxidslen", "128"},
                           {"getsqlopt:maxfldlen", "8192"},      {"getsqlopt:maxfields", "2000"},
                           {"getsqlopt:maxidxentries", "1000"}};
        const std::string t = text_of(q.data);
        const char *answer = nullptr;
        for (const auto &e : kSqlOptions)
          if (t == e.option) answer = e.answer;
        if (!answer && t.compare(0, 12, "clear_cache:") == 0) answer = "";
        if (!answer) {
          qblg = 4004;
          break;
        }
        out.assign(answer, answer + std::strlen(answer));
        out.push_back(0);
        qblg = (int32_t)std::strlen(answer);
        break;
      }
      std::string a = (q.fn == (int16_t)9897 ? "user:" : q.fn == (int16_t)9901 ? "sql:" : "srv:") +
                      text_of(q.data);
      out.assign(a.begin(), a.end());
      out.push_back(0);
      qblg = (int32_t)a.size();
      break;
    }
    case 9904: {  // VXUSERX: {control length, input size, control text, input}
      if (q.data.size() < 9) {
        err = 749;
        break;
      }
      uint32_t L = c.get32(&q.data[0]), in = c.get32(&q.data[4]);
      if ((uint64_t)L + 9 + in != q.data.size() || q.data[8 + L] != 0) {
        err = 749;
        break;
      }
      out.assign(q.data.begin() + 8, q.data.begin() + 8 + L);
      out.push_back('|');
      out.insert(out.end(), q.data.begin() + 9 + L, q.data.end());
      qblg = (int32_t)in;
      break;
    }
    case 11835: {  // SYSMON: the mode and the time-out back in the first words
      out.assign((size_t)std::max(std::min<int32_t>(q.ol, 256), 0), 0);
      if (out.size() >= 8) c.put32(&out[0], (uint32_t)q.fl32), c.put32(&out[4], (uint32_t)q.lg);
      break;
    }
    case 10450: case 10464: {  // IOPERFORMANCE(X): counters 1, 2, 3, …
      out.assign(q.fn == (int16_t)10450 ? 32 : 128, 0);
      for (size_t i = 0; i + 4 <= out.size(); i += 4) c.put32(&out[i], (uint32_t)(i / 4 + 1));
      break;
    }
    case 11461: {  // TMPNAME: a name after the text sent
      std::string a = text_of(q.data) + "vxtmp" + std::to_string(g_conn_ids.load());
      out.assign(a.begin(), a.end());
      out.push_back(0);
      break;
    }
    case 10211: {  // RTSCRIPT: the script (or the block's head) told back as the message
      std::string a;
      if (q.lg & 0x10) {
        if (q.data.size() < 48 || c.get32(&q.data[0]) != q.data.size()) {
          err = 749;
          break;
        }
        uint64_t at = 32 + (uint64_t)c.get32(&q.data[4]) + c.get32(&q.data[8]) + c.get32(&q.data[12]);
        if (at >= q.data.size()) {
          err = 749;
          break;
        }
        a = "fields " + std::to_string(c.get32(&q.data[32 + 8])) + ": " + text_of(q.data, (size_t)at);
      } else {
        a = "script: " + text_of(q.data);
      }
      out.assign(a.begin(), a.end());
      out.push_back(0);
      break;
    }
    case 8202: case 8457: case 8280:
      if (!bound) files.close_all();  // an alias leaves its client's files to the client
      logoff = true;
      break;
    case 9415: {  // dyndmp: the stand-in's dump stream (ext.cpp)
      ExtReply er;
      ext_dump({conn_id, q.md, q.fl32, q.lg, q.sz, q.ol, 0, c.big, q.data}, er);
      err = er.err, qbrv = er.qbrv, out = std::move(er.out);
      break;
    }
    case 9899: {  // the extended call, by subcode (ext.cpp; copies and transfers copy.cpp)
      if (copy_serves(q.md)) {
        // a conversation's step: replies sent ahead, the last one below,
        // or none while the client's countdown runs
        std::vector<CopyReply> rs;
        copy_handle({conn_id, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, q.rva, c.big, q.data, &files.repl()},
                    c.user_hash, *g_store, rs);
        for (size_t i = 0; i + 1 < rs.size(); i++) {
          Reply a;
          a.err = rs[i].err, a.sys = rs[i].sys, a.qblg = rs[i].qblg, a.qbrv = rs[i].qbrv, a.out = std::move(rs[i].out);
          if (o.fault == "long-blocks") a.qbsz = (int32_t)a.out.size() + 4096;
          if (!c.send_msg(build(q, a))) rs.clear();
        }
        if (rs.empty()) {
          quiet = true;
          break;
        }
        err = rs.back().err, sys = rs.back().sys, qblg = rs.back().qblg, qbrv = rs.back().qbrv;
        qbef32 = rs.back().qbef32;
        out = std::move(rs.back().out);
        if (o.fault == "long-blocks") qbsz_override = (int32_t)out.size() + 4096;
        break;
      }
      ExtReply er;
      if (q.md == 4) {  // the Unicode key request: its block's form follows the attributes
        ext_unicode({conn_id, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c.big, q.data}, (o.attributes & 0x100) != 0, er);
      } else if (!ext_handle({conn_id, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c.big, q.data}, er)) {
        std::fprintf(stderr, "vexel-standin: extended call %d not served\n", q.md);
        err = kNotServed;
        break;
      }
      err = er.err, qblg = er.qblg, qbsz_override = er.qbsz, out = std::move(er.out);
      break;
    }
    case 8390: {  // the interface's request block (rpc.cpp); its log lines as message replies
      RpcRelay relay = [&](const char *line) {
        Reply msg;
        msg.qbrv = 1;
        msg.out.assign(line, line + std::strlen(line) + 1);
        Bytes again;
        if (conn_gone || !c.send_msg(build(q, msg)) || !c.read_msg(again) || again.size() < inoff) {
          conn_gone = true;
          return true;
        }
        // the request comes again: 997 in its position word stops the lines
        return (int32_t)c.get32(&again[16 + 4]) == 997;
      };
      // The version exchange makes no engine calls: no alias for it.
      const bool engine_calls = q.data.size() > 42 && q.data[42] != 11;
      if (engine_calls && !bound && !alias.open(conn_id, &files, c.admin)) {
        err = 133;  // no session for the block's engine calls
        break;
      }
      // The block's writes outside a transaction commit once, at its end,
      // before the reply.
      struct Group {
        int id;
        explicit Group(int i) : id(i) { set_write_group(i); }
        ~Group() {
          set_write_group(0);
          g_store->end_group(id);
        }
      } group(conn_id);
      RpcResult rr = rpc_serve(q.data, c.big, q.ol, relay);
      err = rr.err, qblg = rr.result, out = std::move(rr.reply);
      break;
    }
    default:
      std::fprintf(stderr, "vexel-standin: function %d not served\n", q.fn);
      err = kNotServed;
    }
    if (conn_gone) break;
    if (quiet) continue;
    Reply fin;
    fin.err = err, fin.sys = sys, fin.qblg = qblg, fin.qblg2 = qblg2, fin.qbr3 = qbr3, fin.qbrv = qbrv;
    fin.qbef32 = qbef32, fin.qbsz = qbsz_override, fin.qbsh = qbsh, fin.out = std::move(out);
    Bytes &r = wire_reply;
    build_into(q, fin, r);
    if (o.fault == "keepalive") {
      unsigned char k[4] = {0xFF, 0xFF, 0xFF, 0xFF};
      c.write_all(k, 4);
    }
    if (o.fault == "heartbeat") {
      unsigned char h[8] = {0xFF, 0xFE, 0xFD, 0xFC, 0xFF, 0xFE, 0xFD, 0xFC};
      c.write_all(h, 8);
    }
    if (o.fault == "long-frame") {
      unsigned char w[4];
      c.put32(w, 0x100000);
      c.write_all(w, 4);
      c.write_all(r.data(), r.size());
      break;
    }
    if (o.fault == "short-reply") r.resize(outoff - 8), std::memset(&r[0], 0, 4);
    if (!c.send_msg(r) || logoff) break;
  }
}

void on_term(int) {
  g_stop = true;
  if (g_listen >= 0) shutdown(g_listen, SHUT_RDWR);
}

}  // namespace

void serve_port(MsgPort &port, const Options &o) { serve_conn(-1, o, &port); }
bool stopping() { return g_stop; }

User make_user(const std::string &password, bool admin) {
  User u;
  u.salt = random_bytes(32);
  Bytes in(u.salt);
  in.insert(in.end(), password.begin(), password.end());
  u.hash.resize(64);
  sha512(in, u.hash.data());
  u.admin = admin;
  return u;
}

std::string hash_line(const std::string &name, const std::string &password) {
  User u = make_user(password, false);
  return name + ":" + hex(u.salt.data(), u.salt.size()) + ":" + hex(u.hash.data(), u.hash.size());
}

bool load_users(const std::string &path, std::map<std::string, User> &users, std::string &err) {
  std::ifstream in(path);
  if (!in) {
    err = "cannot open";
    return false;
  }
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    no++;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string part;
    while (std::getline(ss, part, ':')) f.push_back(part);
    if (line.back() == ':') f.push_back("");
    User u;
    if (f.size() < 3 || f[0].empty() || f[0].size() > 31 || !unhex(f[1], u.salt) ||
        !unhex(f[2], u.hash) || (!u.hash.empty() && u.hash.size() != 64) || u.salt.size() > 32 ||
        (f.size() > 3 && f[3] != "admin")) {
      err = "line " + std::to_string(no) + ": expected name:salt:hash[:admin] in hex";
      return false;
    }
    u.admin = f.size() > 3;
    users[f[0]] = u;
  }
  return true;
}

int serve(const Options &o) {
  if (!o.tls_cert.empty() && !make_tls(o)) return 1;
  g_store.reset(new Store(o.data_dir));
  Store::schema_of = file_map_held;  // schema segments keyed by their field
  g_store->big = o.flavour == 1;
  g_security.reset(new Security(*g_store, o.flavour == 1));
  std::string sec_err;
  if (!g_security->seed(o.users, sec_err)) {
    std::fprintf(stderr, "vexel-standin: %s\n", sec_err.c_str());
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
  cluster_setup(o);
  std::string bcast_err;
  if (!broadcast_start(o, bcast_err)) {
    std::fprintf(stderr, "vexel-standin: broadcast keys: %s\n", bcast_err.c_str());
    return 1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)o.port);
  if (bind(fd, (sockaddr *)&a, sizeof a) != 0 || listen(fd, 128) != 0) {
    std::fprintf(stderr, "vexel-standin: cannot listen on 127.0.0.1:%d: %s\n", o.port,
                 std::strerror(errno));
    return 1;
  }
  socklen_t l = sizeof a;
  getsockname(fd, (sockaddr *)&a, &l);
  rpc_set_port(ntohs(a.sin_port));  // the aliases of remote procedures log on here
  std::string shm_err;
  if (!o.shm_dir.empty() && !shm_start(o, shm_err)) {
    std::fprintf(stderr, "vexel-standin: shared memory: %s\n", shm_err.c_str());
    close(fd);
    return 1;
  }
  g_listen = fd;
  if (!o.port_file.empty()) {
    std::string tmp = o.port_file + ".tmp";
    {
      std::ofstream pf(tmp);
      pf << ntohs(a.sin_port) << "\n";
    }
    std::rename(tmp.c_str(), o.port_file.c_str());
  }
  while (!g_stop) {
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    {
      std::lock_guard<std::mutex> l(live_conns().mu);
      live_conns().threads++;
    }
    std::thread([c, &o] {
      serve_conn(c, o, nullptr);
      std::lock_guard<std::mutex> l(live_conns().mu);
      live_conns().threads--;
      live_conns().ended.notify_all();
    }).detach();
  }
  close(fd);
  shm_stop();
  {
    // Shut the sockets still open; their threads then end (at most 10 s).
    std::unique_lock<std::mutex> l(live_conns().mu);
    for (int c : live_conns().fds) shutdown(c, SHUT_RDWR);
    live_conns().ended.wait_for(l, std::chrono::seconds(10), [] { return live_conns().threads == 0; });
  }
  return 0;
}

}  // namespace vexelsrv
