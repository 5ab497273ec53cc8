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

namespace vexelsrv {
namespace {

constexpr uint32_t kMaxFrame = 1 << 20;  // the largest message a client may send
constexpr int16_t kBadLogon = 1131;      // refusal of an unknown user or wrong password
constexpr int16_t kNotServed = 454;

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

// A connection: framing with the length word in the order in force.
struct Conn {
  int fd;
  const Options &o;
  bool big = false;  // words most significant byte first (after the logon, flavour 1)
  SSL *ssl = nullptr;  // after the TLS handshake every byte goes through it
  MsgPort *port = nullptr;  // messages through another transport (shared memory)
  std::string user{};  // the logged-on id in upper case
  bool admin = false;
  Bytes user_hash{};  // SHA-512(salt || password): the key of the client's wrapped data

  uint32_t get32(const unsigned char *p) const {
    return big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
               : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
  }
  uint16_t get16(const unsigned char *p) const {
    return big ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[0] | p[1] << 8);
  }
  void put32(unsigned char *p, uint32_t v) const {
    for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
  }
  void put16(unsigned char *p, uint16_t v) const {
    p[0] = (unsigned char)(big ? v >> 8 : v), p[1] = (unsigned char)(big ? v : v >> 8);
  }

  // After the logon a plain connection reads through a buffer: a request's
  // length word and body come with one receive, and a wait for the next
  // request first tries to receive without blocking for a short while,
  // since on loopback a wake-up from a blocking wait costs more than the
  // client's answer. Before it (and under TLS, whose handshake follows the
  // logon block) every byte is read as it is needed.
  // The tries last up to 250 us: a client reading or writing a file a
  // batch at a time sends its next request some 100 to 200 us after the
  // last reply came, once it has used it or made the next batch. A client
  // at a screen, whose requests come seconds apart, soon stops being tried
  // for: tries that found nothing make the next 1, 3, 7 ... waits block at
  // once.
  bool buffered = false;
  Bytes inbuf{};
  size_t inpos = 0, inend = 0;
  unsigned spin_skip = 0, spin_misses = 0;  // waits to block at once after spins that found nothing
  static constexpr long kSpinUs = 250;
  static constexpr unsigned kSpinMissesMax = 10;
  // Receives what is there (at least one byte), into inbuf; false when the
  // peer left.
  bool fill() {
    if (inbuf.empty()) inbuf.resize(64 * 1024);
    inpos = inend = 0;
    if (spin_skip) {
      --spin_skip;
    } else if (Spinner spinner; spinner.on) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinUs);
      for (int i = 0; i < 16384; ++i) {
        ssize_t r = recv(fd, inbuf.data(), inbuf.size(), MSG_DONTWAIT);
        if (r > 0) {
          inend = (size_t)r, spin_misses = 0;
          return true;
        }
        if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
        if (std::chrono::steady_clock::now() >= end) break;
      }
      if (spin_misses < kSpinMissesMax) ++spin_misses;
      spin_skip = (1u << spin_misses) - 1;
    }
    for (;;) {
      ssize_t r = recv(fd, inbuf.data(), inbuf.size(), 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      inend = (size_t)r;
      return true;
    }
  }
  // A connection's tries while it holds one of the turns: spinning pays
  // only with a CPU for the peer beside this one, and at most half the
  // CPUs try at once, so that busy connections leave the others to the
  // requests' work.
  struct Spinner {
    static inline std::atomic<int> spinning{0};
    static inline const int turns = [] {
      cpu_set_t set;
      return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1 ? CPU_COUNT(&set) / 2 : 0;
    }();
    bool on = turns > 0 && spinning.fetch_add(1, std::memory_order_relaxed) < turns;
    Spinner() = default;
    ~Spinner() {
      if (turns > 0) spinning.fetch_sub(1, std::memory_order_relaxed);
    }
    Spinner(const Spinner &) = delete;
    Spinner &operator=(const Spinner &) = delete;
  };
  bool read_full(unsigned char *b, size_t n) {
    size_t have = 0;
    if (buffered && !ssl) {
      while (have < n) {
        if (inpos == inend && !fill()) return false;
        const size_t k = std::min(n - have, inend - inpos);
        std::memcpy(b + have, inbuf.data() + inpos, k);
        inpos += k, have += k;
      }
      return true;
    }
    while (have < n) {
      ssize_t r = ssl ? SSL_read(ssl, b + have, (int)std::min<size_t>(n - have, 1 << 30))
                      : recv(fd, b + have, n - have, 0);
      if (r < 0 && !ssl && errno == EINTR) continue;
      if (r <= 0) return false;
      have += (size_t)r;
    }
    return true;
  }
  bool write_all(const unsigned char *b, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ssl ? SSL_write(ssl, b + done, (int)std::min<size_t>(n - done, 1 << 30))
                      : send(fd, b + done, n - done, MSG_NOSIGNAL);
      if (w < 0 && !ssl && errno == EINTR) continue;
      if (w <= 0) return false;
      done += (size_t)w;
    }
    return true;
  }
  // Whether the client has closed its end or the connection broke: asked
  // while a request waits (for a lock), when nothing else reads the socket.
  bool gone() const {
    if (port) return port->gone();
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
  }
  // One message; false when the peer left or declared a length out of
  // bounds (the connection is then closed).
  bool read_msg(Bytes &m) {
    if (port) return port->read(m);
    unsigned char w[4];
    for (;;) {
      if (!read_full(w, 4)) return false;
      uint32_t n = get32(w);
      if (n == 0xFFFFFFFFu) continue;
      if (n > kMaxFrame) return false;
      m.resize(n);
      return n == 0 || read_full(m.data(), n);
    }
  }
  bool send_msg(const Bytes &m) {
    if (port) return port->write(m);
    if (!ssl) {  // the length word and the message as one piece, without a copy
      unsigned char w[4];
      put32(w, (uint32_t)m.size());
      iovec v[2] = {{w, 4}, {const_cast<unsigned char *>(m.data()), m.size()}};
      msghdr h{};
      h.msg_iov = v, h.msg_iovlen = 2;
      size_t left = 4 + m.size();
      while (left) {
        ssize_t k = sendmsg(fd, &h, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        left -= (size_t)k;
        while (k > 0 && h.msg_iovlen) {
          const size_t t = std::min((size_t)k, h.msg_iov->iov_len);
          h.msg_iov->iov_base = (unsigned char *)h.msg_iov->iov_base + t;
          h.msg_iov->iov_len -= t, k -= (ssize_t)t;
          if (!h.msg_iov->iov_len) ++h.msg_iov, --h.msg_iovlen;
        }
      }
      return true;
    }
    Bytes f(4 + m.size());
    put32(f.data(), (uint32_t)m.size());
    std::copy(m.begin(), m.end(), f.begin() + 4);
    return write_all(f.data(), f.size());
  }
};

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

std::unique_ptr<Security> g_security;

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

// The terminated text at the start of a request's data ("" when none).
std::string text_of(const Bytes &d, size_t at = 0) {
  if (at >= d.size()) return "";
  return std::string((const char *)&d[at], strnlen((const char *)&d[at], d.size() - at));
}

// PUTHDR mode of our own: value 1 marks a data file as refusing
// alteration (GETFIL 34 bit 0x4000), 0 clears the mark.
constexpr int16_t kNoAlterMode = 250;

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
// The --fault form shared-open:ERR[:N]: the first N (1 to 100, default 1)
// opens in shared mode that a connection makes inside its transaction, in
// the server's life, answer ERR and open nothing. The record API's shared
// dictionary add sends such an open; the opens of dictionaries and of
// reads outside a transaction, and exclusive ones, are not counted.
bool shared_open_fault_hits(const std::string &fault, int16_t &err) {
  static std::atomic<long> used{0};
  static const char kForm[] = "shared-open:";
  if (fault.rfind(kForm, 0) != 0) return false;
  char *end = nullptr;
  const long e = std::strtol(fault.c_str() + sizeof kForm - 1, &end, 10);
  const long n = *end == ':' ? std::clamp(std::strtol(end + 1, nullptr, 10), 1L, 100L) : 1L;
  for (long u = used.load(); u < n;)
    if (used.compare_exchange_weak(u, u + 1)) {
      err = (int16_t)e;
      return true;
    }
  return false;
}
// The --fault form vlen:N: the length every variable-length read and
// GETVLEN report; -1 without it.
int64_t vlen_fault(const std::string &fault) {
  if (fault.rfind("vlen:", 0) != 0) return -1;
  long long v = std::atoll(fault.c_str() + 5);
  return v < 0 ? -1 : std::min<long long>(v, INT32_MAX);
}
// True once, for the first request of the faulted function in the
// server's life (across connections).
bool call_fault_hits(const std::string &fault, uint16_t fn) {
  static std::atomic<bool> done{false};
  if (done.load() || !call_fault_names(fault, fn)) return false;
  return !done.exchange(true);
}

struct Request {
  int16_t fn = 0, fl = 0, md = 0;
  int32_t lg = 0, sz = 0, ol = 0, fl32 = 0;
  int32_t hw = 0;   // the high word (long blocks only)
  int32_t rva = 0;  // a transfer's acknowledgement countdown (long blocks only)
  uint16_t mp = 0;  // the operation flags the client keeps (0x20: reads lock what they find)
  uint16_t vr = 0;  // the client's version word (0x4000: a rebuild takes progress replies)
  Bytes data;
};

// What a reply carries besides its data.
struct Reply {
  int16_t err = 0, sys = 0;
  int32_t qblg = 0, qblg2 = -1, qbr3 = 0, qbrv = 0, qbef32 = 0, qbsz = -1;
  int16_t qbsh = 0;
  Bytes out;
};

// The numbers a definition sent with a request carries, read by the engine
// client's own unpacker; false, with 197 (no memory) or 198 (not a
// definition) in the reply, when it cannot be read.
struct DefNumbers {
  int tfilno = 0, dfilno = 0, dfilmod = 0, dnumidx = 0;
};
bool definition_numbers(const FileDef &def, Reply &r, DefNumbers &n) {
  void *buf = malloc(def.packed.size());
  if (!buf) {
    r.err = 197;
    return false;
  }
  memcpy(buf, def.packed.data(), def.packed.size());
  VRLEN out = 0;
  IFIL *f = (IFIL *)makifilx(buf, nullptr, nullptr, 1, (VRLEN)def.packed.size(), &out, 2, nullptr, 0, 4, 4);
  if (!f) {
    free(buf);  // on success the unpacker frees the form itself
    r.err = 198;
    return false;
  }
  n.tfilno = f->tfilno, n.dfilno = f->dfilno, n.dfilmod = f->dfilmod, n.dnumidx = f->dnumidx;
  free(f);
  return true;
}

std::unique_ptr<Store> g_store;
constexpr int kExists = 19;  // a create of a set that is there
constexpr int16_t kTargetExists = 'C';  // a rename onto a name that is there
std::atomic<int> g_conn_ids{0};

// One file number of a connection: a data file or one of its indexes.
struct Slot {
  std::shared_ptr<DataFile> f;
  int idx = -1;     // -1: the data file
  int datno = -1;   // the data file's number
  int mode = 0;
  bool opened = false;  // this slot holds the set's open (the data file)
  Cursor cur;       // the position in this index (or in physical order)
  Cursor base;      // the index's own position while a context is current
  int active = -1;  // the current index context, -1 none
  int64_t current = 0;  // the data file's current record
  std::shared_ptr<Condition> filter;  // the data file's record filter (SETFLTR)
};

// The file-set work of one connection.
class Session {
 public:
  Session(int id, Conn &c) : id_(id), c_(c), txn_(id), repl_(c.big, g_store.get()) {
    set_thread_conn(id);
    txn_.set_waits([this](const DataFile &f) { return wait_of(f); });
  }
  ~Session() { close_all(); }

  void close_all() {
    txn_.abort();  // a session ending inside a transaction loses its work
    for (auto &c : changed_) reload_conditions(*c.second);  // and its conditions
    changed_.clear();
    for (auto &s : slots_)
      if (s.second.opened) g_store->drop_temp(id_, *s.second.f), g_store->close(id_, s.second.f);
    if (g_store) g_store->unlock_all(id_);
    slots_.clear();
  }

  // Handles a file call; false when the code is not a file call.
  bool handle(const Request &q, Reply &r);
  ReplSession &repl() { return repl_; }
  // The connection's operation word (SETOPS), which some file calls obey.
  void set_ops_word(const uint32_t *w) { ops_ = w; }

 private:
  const uint32_t *ops_ = nullptr;
  // vxLOKTIMOUT for every file of the connection (seconds, -1 none set),
  // and for data file numbers.
  int lock_timeout_all_ = -1;
  std::map<int, int> file_lock_timeouts_;
  // How long a lock of this connection on f may wait: the file's own
  // time-out, else the connection's, else the server's default; and the
  // wait ends at once when the server stops or the client has gone, so
  // that the connection ends and its locks go with it.
  LockWait wait_of(const DataFile &f) const {
    int secs = lock_timeout_all_;
    for (const auto &e : file_lock_timeouts_) {
      auto it = slots_.find(e.first);
      if (it != slots_.end() && it->second.f.get() == &f && it->second.idx < 0) secs = e.second;
    }
    if (secs < 0) secs = c_.o.lock_timeout;
    LockWait w;
    w.until = std::chrono::steady_clock::now() + std::chrono::seconds(secs);
    w.abandon = [this] { return stopping() || c_.gone(); };
    return w;
  }
  static bool waits(int mode) { return mode == 3 || mode == 11 || mode == 23; }
  // Whether a write may go through this file number: its own open was not
  // read-only (each open of a file has its numbers and mode), and the
  // store lets the connection write the file.
  bool may_write(const Slot &s) const { return !(s.mode & 0x8) && g_store->writable(id_, *s.f); }
  // Lock-on-read: the lock mode a record read of the running request takes
  // (operation flags 0x4 or 0x80 in its pbmp), 0 for none.
  int ops_read_lock_ = 0;
  int id_;
  Conn &c_;
  Txn txn_;
  ReplSession repl_;  // the replication log's side of this connection
  Batches batches_;
  // The running full-text search of each data file (by file number): the
  // matches and the one last returned (-1 before the first).
  struct FtsSearch {
    std::vector<int64_t> hits;
    long at = -1;
  };
  std::map<int32_t, FtsSearch> fts_;
  bool fts_search_call(const Request &q, Reply &r);
  std::map<int, Slot> slots_;
  // A rebuild that reported its progress: its result, answered to the
  // request the client sends again after the progress reply.
  std::optional<Reply> rebuild_final_;
  int16_t rebuild_fn_ = 0;
  // Index numbers whose condition this connection changed inside the
  // running transaction, with their files: the end tells the client to
  // drop what it cached of them, a rollback compiles the kept ones again.
  std::vector<std::pair<int, std::shared_ptr<DataFile>>> changed_;
  struct Context {
    int keyno;
    Cursor cur;
  };
  std::map<int, Context> contexts_;
  int next_context_ = 1;
  // A context over a whole file set (OPNICON with key number -1, as the
  // record API opens one per record): the positions of the data file and
  // of every index of the set. While one is current, the set's own
  // positions wait in set_base_.
  struct SetContext {
    int datno = -1;
    std::map<int, Cursor> cur;  // by file number
    int64_t current = 0;
    // The data file's filter while this context is current: SETFLTR with a
    // context current belongs to it, so records on one table filter apart.
    std::shared_ptr<Condition> filter;
  };
  std::map<int, SetContext> set_contexts_;
  std::map<int, int> set_active_;  // data file number -> the current set context
  std::map<int, SetContext> set_base_;
  void save_set(int datno, SetContext &into) {
    into.cur.clear();
    for (auto &e : slots_)
      if (e.second.datno == datno) into.cur[e.first] = e.second.cur;
    if (Slot *d = data_slot(datno)) into.current = d->current, into.filter = d->filter;
  }
  void load_set(int datno, const SetContext &from) {
    for (auto &e : slots_)
      if (e.second.datno == datno) {
        auto it = from.cur.find(e.first);
        e.second.cur = it == from.cur.end() ? Cursor{} : it->second;
      }
    if (Slot *d = data_slot(datno)) d->current = from.current, d->filter = from.filter;
  }
  bool set_context_call(const Request &q, int fno, Reply &r) {
    auto it = set_contexts_.find(fno);
    if (it == set_contexts_.end()) return false;
    int datno = it->second.datno;
    auto act = set_active_.find(datno);
    bool is_current = act != set_active_.end() && act->second == fno;
    if (q.fn == (int16_t)8475 && !is_current) {
      if (act != set_active_.end() && set_contexts_.count(act->second)) save_set(datno, set_contexts_[act->second]);
      else save_set(datno, set_base_[datno]);
      load_set(datno, it->second);
      set_active_[datno] = fno;
    } else if (q.fn == (int16_t)8476) {
      if (is_current) {
        load_set(datno, set_base_[datno]);
        set_active_.erase(datno);
      }
      set_contexts_.erase(it);
    }
    r.err = 0;
    return true;
  }

  // The field list of GETDODAX mode 4: 28-byte entries (name offset from
  // the start of the reply, record offset, type, length, fwhat 1) in the
  // connection's order, an end entry with fwhat -1, then the names, each
  // with its zero. The record offsets are those of the fixed part, aligned
  // as the map says; fields of the variable part get 0.
  bool field_list(DataFile &f, Bytes &out) {
    Bytes map, names;
    if (!file_schema(f, map, names) || map.size() < sizeof(ConvMap)) return false;
    ConvMap h;
    std::memcpy(&h, map.data(), sizeof h);
    if (h.nbrblks <= 0 || (size_t)h.nbrblks > (map.size() - sizeof h) / sizeof(ConvBlk2)) return false;
    struct Field {
      std::string name;
      uint16_t type, len;
    };
    std::vector<Field> fields;
    size_t at = 0;
    for (VRLEN b = 0; b < h.nbrblks; b++) {
      ConvBlk2 k;
      std::memcpy(&k, &map[sizeof h + sizeof k * (size_t)b], sizeof k);
      for (int rep = 0; rep <= k.repcnt; rep++) {
        if (at >= names.size() || names[at] < 2 || at + names[at] > names.size()) return false;
        size_t n = names[at] - 2;  // the length byte counts itself and the zero
        if (names[at + 1 + n] != 0) return false;
        fields.push_back({std::string((const char *)&names[at + 1], n), k.kind, k.len});
        at += names[at];
      }
    }
    const size_t head = 28 * (fields.size() + 1);
    size_t text = head;
    for (auto &x : fields) text += x.name.size() + 1;
    out.assign(text, 0);
    uint32_t off = 0, name_at = (uint32_t)head;
    bool fixed = true;
    for (size_t i = 0; i < fields.size(); i++) {
      const Field &x = fields[i];
      unsigned char *e = &out[28 * i];
      bool var = x.type == 146 || x.type == 154 || x.type == 162 || x.type == 170 || x.type == 259;
      if (var) fixed = false;
      uint32_t adr = 0;
      if (fixed) {
        // vxadjadr gives the padding to the type's alignment.
        adr = off + vxadjadr(h.align ? h.align : 8, x.type, off);
        off = adr + x.len;
      }
      c_.put32(e, name_at);
      c_.put32(e + 4, adr);
      c_.put16(e + 8, x.type);
      c_.put16(e + 10, x.len);
      c_.put16(e + 12, 1);
      std::memcpy(&out[name_at], x.name.c_str(), x.name.size() + 1);
      name_at += (uint32_t)x.name.size() + 1;
    }
    c_.put16(&out[28 * fields.size() + 12], 0xFFFF);
    return true;
  }

  Slot *slot(int n) {
    auto it = slots_.find(n);
    return it == slots_.end() ? nullptr : &it->second;
  }
  Slot *data_slot(int n) {
    Slot *s = slot(n);
    return s && s->idx >= 0 ? slot(s->datno) : s;
  }
  // The extended create block the data file of file n was made with (64
  // bytes, in the order of the connection that made it), when it keeps one.
  bool data_xcre(int n, Bytes &b) {
    Slot *d = data_slot(n);
    return d && g_store->get_def(*d->f, kXcreDef, 0, b) && b.size() == 64;
  }
  // Whether file n belongs to a set made partitioned (x8mode bit 0x800000).
  bool partitioned(int n) {
    Bytes b;
    return data_xcre(n, b) && (c_.get32(b.data()) & 0x800000);
  }
  // The extended call's connection services: 9 snapshots, 22 TRANUSR,
  // 37 and 78 open files, 38 file users, 39 file locks, 40 lock dumping,
  // 69 connections, 71 users, 77 file regions; false for the other subcodes.
  bool ext_conn_call(const Request &q, Reply &r);
  void fulltext_call(const Request &q, Reply &r);
  // Full-text dictionaries in files of their own (written when an index
  // naming one is created, read by request 6).
  void keep_dictionary(const std::string &params);
  bool read_dictionary(const std::string &dir, const std::string &name, std::string &text);
  // The encryption and compression settings the connection gave for the
  // sets it creates next (vxSETENCRYPT, vxSETCOMPRESS): kept with each
  // new data file (meta rows "encrypt", "compress"); the store keeps the
  // records plain whatever they say.
  std::string encrypt_;
  int64_t enckey_ = kPlain;  // the file key number of the sets created next
  bool compress_ = false;
  void set_compress(const Request &q, Reply &r);
  void keep_settings(DataFile &f) {
    if (!encrypt_.empty()) g_store->put_meta(f, "encrypt", Bytes(encrypt_.begin(), encrypt_.end()));
    if (enckey_ != kPlain) {
      const auto n = (uint32_t)enckey_;
      g_store->put_meta(f, "enckey", Bytes{(unsigned char)n, (unsigned char)(n >> 8), (unsigned char)(n >> 16),
                                           (unsigned char)(n >> 24)});
      keep_encryption_resource(f);
    }
    if (compress_) g_store->put_meta(f, "compress", Bytes{1});
  }
  // The engine's encryption resource (type 0, number 6) on an enciphered
  // file: its 16-byte head and the cipher's name in 16 bytes.
  void keep_encryption_resource(DataFile &f) {
    Bytes body(32, 0);
    c_.put32(&body[0], 0), c_.put32(&body[4], 6);
    std::memcpy(&body[8], "PX!ENCR", 7);
    std::memcpy(&body[16], encrypt_.data(), std::min<size_t>(encrypt_.size(), 15));
    ResRequest add;
    add.fn = 1150, add.sz = (int32_t)body.size(), add.data = &body, add.big = c_.big;
    ResAnswer a;
    (void)resource_call(f, add, a);
  }
  // Files created while it lives are enciphered under the connection's key.
  struct CreateKey {
    explicit CreateKey(int64_t n) { crypt_set_create_key(n); }
    ~CreateKey() { crypt_set_create_key(kPlain); }
  };
  std::map<int, int32_t> tranusr_;  // TRANUSR entries written, by data file number
  bool lokdyn_ = false;
  // A free run of count numbers from first on.
  int free_run(int first, int count) {
    for (int n = first < 0 ? 0 : first;; n++) {
      bool ok = true;
      for (int i = 0; i < count && ok; i++) ok = !slots_.count(n + i);
      if (ok) return n;
    }
  }
  void put_record(Bytes &out, int fno, int len, int typ, int mode, int key, int rev) {
    size_t at = out.size();
    out.resize(at + 16);
    c_.put32(&out[at], (uint32_t)fno);
    c_.put16(&out[at + 4], (uint16_t)len);
    c_.put16(&out[at + 6], (uint16_t)typ);
    c_.put16(&out[at + 8], (uint16_t)mode);
    c_.put16(&out[at + 10], (uint16_t)key);
    c_.put32(&out[at + 12], (uint32_t)rev);
  }
  // The type flag 0x40 of a file record of a set made with the huge-file
  // mode (bit 64 of its extended create block): the client then reads and
  // sends the set's record positions in 8 bytes, as the batch, resource
  // and position replies carry them.
  int huge_flag(DataFile &f) {
    Bytes b;
    return g_store->get_def(f, kXcreDef, 0, b) && b.size() == 64 && (c_.get32(b.data()) & 64) ? 0x40 : 0;
  }
  // Gives a set its numbers from dat on and describes them in the reply.
  void attach(const std::shared_ptr<DataFile> &f, int dat, int nidx, int mode, Reply &r) {
    Slot d;
    d.f = f, d.datno = dat, d.mode = mode, d.opened = true;
    slots_[dat] = d;
    const int huge = huge_flag(*f);
    // The data file's mode word: the stored mode with the sharing,
    // permanence and read-only bits of this open.
    put_record(r.out, dat, f->def.reclen, huge, (f->def.filmod & ~0xB) | (mode & 0xF), 0, -1);
    for (int i = 0; i < nidx; i++) {
      Slot x;
      x.f = f, x.idx = i, x.datno = dat, x.mode = mode;
      slots_[dat + 1 + i] = x;
      const IndexDef &ix = f->def.idx[(size_t)i];
      put_record(r.out, dat + 1 + i, ix.keylen, 1 | huge, mode, ix.keytyp + 100 * ix.keydup, dat);
    }
  }
  // CREISAMX4, OPNISAMX4: the sets a parameter file (a name inside the
  // data directory) names, created or opened under their numbers; the
  // reply holds their file records and the session's file count.
  void param_session(const Request &q, Reply &r) {
    const bool create = q.fn == (int16_t)12634;
    r.qbr3 = 32;
    if (q.data.size() < 676) {
      r.err = 749;
      return;
    }
    const int room = c_.get16(&q.data[0]);  // the file records the client has room for
    std::string pname((const char *)&q.data[418], strnlen((const char *)&q.data[418], 256)), path;
    ParamFile pf;
    int sys = 0, line = 0;
    int e = pname.empty() || !g_store->resolve(pname, path) ? kOpenFail
                                                            : read_param_file(path, pf, sys, line);
    std::string word = text_of(q.data, 408).substr(0, 10);
    int records = 0;
    for (const ParamSet &ps : pf.sets) {
      if (e) break;
      std::shared_ptr<DataFile> df;
      e = open_check(ps.name);
      if (!e) e = create ? g_store->create(id_, ps.name, ".dat", ".idx", ps.def, df, sys)
                         : g_store->open(id_, ps.name, ".dat", ps.mode, df, sys);
      if (e == kOpenFail && sys == EEXIST && create) e = kExists;
      if (e) break;
      if (!fileword(df, word, create, r)) {
        e = r.err;
        break;
      }
      const int nidx = (int)df->def.idx.size();
      bool free_numbers = ps.datno + nidx < 0x8000 && records + 1 + nidx <= room;
      for (int i = 0; i <= nidx && free_numbers; i++) free_numbers = !slots_.count(ps.datno + i);
      if (!free_numbers) {
        g_store->close(id_, df);
        e = 46;  // a number in use, or more files than the client has room for
        break;
      }
      attach(df, ps.datno, nidx, ps.mode, r);
      repl_.opened(*df, ps.name + ".dat");
      records += 1 + nidx;
    }
    OPENSSL_cleanse(&word[0], word.size());
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return;
    }
    size_t at = r.out.size();
    r.out.resize(at + 4);
    c_.put32(&r.out[at], (uint32_t)pf.count());
  }
  void detach(int dat) {
    Slot *d = slot(dat);
    if (!d) return;
    std::shared_ptr<DataFile> f = d->f;
    for (auto it = slots_.begin(); it != slots_.end();) {
      if (it->second.f == f && (it->first == dat || it->second.datno == dat)) {
        ranges_.erase(it->first);
        fts_.erase(it->first);  // a search ends with its file
        file_lock_timeouts_.erase(it->first);
        it = slots_.erase(it);
      }
      else ++it;
    }
    g_store->drop_temp(id_, *f);
    g_store->close(id_, f);
  }
  // Takes the file's write gate for a change inside or outside a
  // transaction; false with the transaction's error in the reply.
  bool enter_write(const std::shared_ptr<DataFile> &f, WriteGate &gate, Reply &r) {
    if (int te = txn_.before_write(f, gate)) {
      r.err = (int16_t)te;
      return false;
    }
    return true;
  }
  bool tran_call(const Request &q, Reply &r);
  // GETNAM's questions about the server itself: 137 its local time as
  // nine words in the connection's order (seconds, minutes, hours, day,
  // month from 0, years since 1900, weekday, day of the year, summer
  // time), 141 "1": this server is the primary one.
  void server_info(const Request &q, Reply &r) {
    Bytes out;
    if (q.md == 137) {
      time_t now = time(nullptr);
      struct tm t {};
      localtime_r(&now, &t);
      const int w[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                        t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
      out.assign(36, 0);
      for (int i = 0; i < 9; i++) c_.put32(&out[4 * (size_t)i], (uint32_t)w[i]);
    } else {
      out = {'1', 0};
    }
    if ((int32_t)out.size() > q.sz) {
      r.err = kTooSmall, r.qbsz = (int32_t)out.size();
      return;
    }
    r.out = out;
  }
  bool security_call(const Request &q, Reply &r);
  // Whether this connection may open or make the file: 456 for the
  // security files unless an administrator, 413 for a member whose host
  // this connection has not open, 920 when that is no superfile host.
  int open_check(const std::string &name, Slot **host_slot = nullptr) {
    if (!c_.admin && g_security->is_security_name(name)) return kNoPermission;
    std::string host, mem, hp;
    if (!split_member(name, host, mem)) return 0;
    Slot *h = nullptr;
    if (g_store->resolve(host, hp))
      for (auto &e : slots_)
        if (e.second.opened && e.second.f->path == hp) h = &e.second;
    if (!h) return kNoHost;
    if (!is_host(*h->f)) return kNoSuperfile;
    if (host_slot) *host_slot = h;
    return 0;
  }
  void note_changed(int fno) {
    Slot *s = slot(fno);
    if (!txn_.active() || !s) return;
    for (auto &c : changed_)
      if (c.first == fno) return;
    changed_.emplace_back(fno, s->f);
  }
  // The transaction-file list of an end: a type-2 entry (16-bit type,
  // 32-bit file number, in the connection's order) per index whose
  // condition changed, as many as the room holds. rolled_back: the
  // conditions kept in the files are compiled again.
  void end_list(const Request &q, Reply &r, bool rolled_back, bool ended) {
    for (auto &c : changed_) {
      if (rolled_back) reload_conditions(*c.second);
      if (r.out.size() + 6 > (size_t)(q.ol > 0 ? q.ol : 0)) continue;
      size_t at = r.out.size();
      r.out.resize(at + 6);
      c_.put16(&r.out[at], 2);
      c_.put32(&r.out[at + 2], (uint32_t)c.first);
    }
    if (ended) changed_.clear();
  }
  bool condition_call(const Request &q, Reply &r);
  bool passes(Slot &d, int64_t pos) {
    Bytes rec;
    return g_store->read(*d.f, pos, rec) == kOk && d.filter->match(rec);
  }
  bool batch_call(const Request &q, Reply &r);
  // A packed definition sent most significant byte first turned into our
  // own order, every count checked against its length; false when they
  // lead past it. The index records' presence words and the extended
  // blocks are left as they came (the client does not turn the former;
  // the latter are kept, and given back by GETXCREBLK, as sent).
  static bool native_definition(Bytes &b) { return turn_definition(b, true); }
  // to_native: the counts are read after turning (a form that came in the
  // other order), else before (our own form, to be sent).
  static bool turn_definition(Bytes &b, bool to_native) {
    size_t n = b.size();
    auto rev = [&](size_t at, size_t w) { std::reverse(b.begin() + (long)at, b.begin() + (long)(at + w)); };
    auto get16 = [&](size_t at) { return (int16_t)(b[at] | b[at + 1] << 8); };
    if (n < 36) return false;
    int nidx = to_native ? 0 : get16(14);
    rev(0, 4), rev(4, 4);
    for (size_t i = 0; i < 6; i++) rev(8 + 2 * i, 2);
    for (size_t i = 0; i < 4; i++) rev(20 + 4 * i, 4);
    if (to_native) nidx = get16(14);
    if (nidx < 0 || 36 + 32 * (size_t)nidx > n) return false;
    std::vector<int> segs((size_t)nidx);
    std::vector<bool> rid((size_t)nidx), aid((size_t)nidx), alt((size_t)nidx), pv((size_t)nidx);
    auto word = [&](size_t at) { return b[at] | b[at + 1] | b[at + 2] | b[at + 3]; };
    for (int i = 0; i < nidx; i++) {
      size_t r0 = 36 + 32 * (size_t)i;
      if (!to_native) segs[(size_t)i] = get16(r0 + 10);
      for (size_t k = 0; k < 6; k++) rev(r0 + 2 * k, 2);
      if (to_native) segs[(size_t)i] = get16(r0 + 10);
      rid[(size_t)i] = word(r0 + 16), aid[(size_t)i] = word(r0 + 20);
      alt[(size_t)i] = word(r0 + 24), pv[(size_t)i] = word(r0 + 28);
      if (segs[(size_t)i] < 0) return false;
    }
    size_t at = 36 + 32 * (size_t)nidx;
    for (int i = 0; i < nidx; i++) {
      if (at + 6 * (size_t)segs[(size_t)i] > n) return false;
      for (int k = 0; k < 3 * segs[(size_t)i]; k++, at += 2) rev(at, 2);
    }
    auto skip_text = [&]() {
      const void *z = at < n ? memchr(&b[at], 0, n - at) : nullptr;
      if (!z) return false;
      at = (size_t)((const unsigned char *)z - b.data()) + 1;
      return true;
    };
    if (!skip_text() || at + 128 > n) return false;
    at += 128;
    for (int i = 0; i < nidx; i++) {
      if (rid[(size_t)i] && !skip_text()) return false;
      if (aid[(size_t)i] && !skip_text()) return false;
      if (alt[(size_t)i]) {
        if (at + 512 > n) return false;
        for (int k = 0; k < 256; k++, at += 2) rev(at, 2);
      }
      if (pv[(size_t)i]) at += 4;
    }
    return true;
  }
  // One key-prefix set of the connection: its index, prefix and entry.
  struct SetState {
    int keyno = -1;
    Bytes prefix;
    Cursor cur;
  };
  std::map<int, SetState> sets_;
  int cur_set_ = 0;
  std::map<int, KeyRange> ranges_;  // the connection's range of an index, by its number
  // ALCRNG (20): the block checked against the index, then kept (a new
  // one replaces the old); ESTRNG (43): the keys from the lower to the
  // upper whole key, both included, in qblg.
  void range_define(const Request &q, Reply &r) {
    Slot *x = slot(q.fl32);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return;
    }
    const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
    if (q.md == 43) {
      size_t kl = (size_t)std::max(ix.keylen, 0);
      if (q.data.size() != 1 + 2 * kl) {
        r.err = 749;
        return;
      }
      Bytes lo(q.data.begin() + 1, q.data.begin() + 1 + (long)kl), hi(q.data.begin() + 1 + (long)kl, q.data.end());
      if ((q.hw & 3) != 2) hi.assign(kl, 0xFF);  // no upper key: to the end
      native_target(ix, lo), native_target(ix, hi);
      int64_t n = g_store->range_count(*x->f, x->idx, lo, hi);
      r.qblg = (int32_t)n, r.qblg2 = (int32_t)(n >> 32);
      return;
    }
    KeyRange kr;
    if (int e = parse_range(ix, q.lg, (q.hw & 4) != 0, c_.big, q.data, kr)) {
      r.err = (int16_t)e;
      return;
    }
    ranges_[q.fl32] = std::move(kr);
    x->cur = Cursor{};
  }
  // FRERNG frees the index's range; the reads (first, last, next,
  // previous; the odd function numbers variable-length) walk the index's
  // entries whose keys lie inside it (and that the file's filter passes).
  // A read without a range gives 100.
  void range_read(const Request &q, int n, Reply &r) {
    Slot *x = slot(q.fl32);
    Slot *d = data_slot(q.fl32);
    if (!x || !d) {
      r.err = 26;
      return;
    }
    if (x->idx < 0) {
      r.err = 48;
      return;
    }
    if (n == 137) {
      ranges_.erase(q.fl32);
      return;
    }
    auto it = ranges_.find(q.fl32);
    if (it == ranges_.end()) {
      r.err = kNoRecord;
      return;
    }
    const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
    Op op = n <= 139 ? Op::First : n <= 145 ? Op::Last : n <= 147 ? Op::Next : Op::Prev;
    Op step = op == Op::First || op == Op::Next ? Op::Next : Op::Prev;
    Cursor found;
    int e = g_store->find(*x->f, x->idx, op, Bytes{}, x->cur, found);
    while (!e && (!in_range(ix, it->second, found.key) || (d->filter && !passes(*d, found.pos)))) {
      Cursor from = found;
      e = g_store->find(*x->f, x->idx, step, Bytes{}, from, found);
    }
    if (e) {
      r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
      return;
    }
    move_into(x->cur, found, *d, r, (n & 1) != 0, q.ol);
  }
  void set_call(const Request &q, Slot &x, Slot &d, Reply &r) {
    const IndexDef &ix = x.f->def.idx[(size_t)x.idx];
    int n = q.fn & 0xff;
    bool starts = n == 80 || n == 81 || n == 55 || n == 56, mid = n == 52 || n == 57;
    bool var = n == 55 || n == 56 || n == 57 || n == 108 || n == 109;
    SetState &st = sets_[cur_set_];
    Bytes target = q.data;
    native_target(ix, target);
    if (starts || mid) {
      int kp = 0;
      for (auto &sg : ix.segs) kp += sg.len;
      if (ix.keylen > 0 && kp > ix.keylen) kp = ix.keylen;
      int sig = q.md > 0 && q.md < kp ? q.md : kp;
      if (starts) {
        st.prefix.assign(target.begin(), target.begin() + std::min<long>(sig, (long)target.size()));
      } else {
        // The current record becomes the set's position: the set is the
        // entries beginning with the first sig bytes of its key, and the
        // set stands at its entry (the index's current one, else the
        // entry of the data file's current record).
        Cursor found;
        if (x.cur.valid) {
          found = x.cur;
        } else {
          Bytes rec;
          if (!d.current || g_store->read(*x.f, d.current, rec) != kOk) {
            r.err = 100;  // no current record
            return;
          }
          Bytes key = g_store->make_key(*x.f, x.idx, rec);
          Cursor at;
          int e = g_store->set_find(*x.f, x.idx, key, Op::First, Cursor{}, at);
          while (!e && at.pos != d.current) e = g_store->set_find(*x.f, x.idx, key, Op::Next, at, at);
          if (e) {
            r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
            return;
          }
          found = at;
        }
        st.prefix.assign(found.key.begin(), found.key.begin() + std::min<long>(sig, (long)found.key.size()));
        st.keyno = q.fl32;
        st.cur = found;
        x.cur = found;
        read_into(d, found.pos, r, var, q.ol);
        return;
      }
      st.keyno = q.fl32;
    } else if (st.keyno != q.fl32) {
      r.err = 100;  // no set of this index is current
      return;
    }
    Cursor found;
    Op op = n == 80 || n == 55 ? Op::First : n == 81 || n == 56 ? Op::Last
          : n == 47 || n == 108 ? Op::Next : Op::Prev;
    int e = mid ? g_store->set_mid(*x.f, x.idx, st.prefix, found)
                : g_store->set_find(*x.f, x.idx, st.prefix, op, st.cur, found);
    if (e) {
      r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
      return;
    }
    const Cursor was = st.cur;
    st.cur = found;
    move_into(x.cur, found, d, r, var, q.ol);
    if (var && r.err == 938) st.cur = was;
  }
  // A key of an ISAM-level call from a client of the other order: it put
  // the integer segments in our byte order; they go back to the compared
  // form the store keeps (most significant byte first).
  void native_target(const IndexDef &x, Bytes &t) const {
    if (c_.big) Store::native_key(x, t);
  }
  // An index entry as the client sees its key: the key part, then for an
  // index with duplicates the position most significant byte first in the
  // room the key length leaves.
  static Bytes entry_key(const IndexDef &x, const Cursor &c) {
    Bytes k = c.key;
    size_t kl = (size_t)std::max(x.keylen, 0);
    if (k.size() > kl) k.resize(kl);
    size_t kp = k.size(), room = kl - kp;
    k.resize(kl, 0);
    if (x.keydup)
      for (size_t i = 0; i < room && i < 8; i++) k[kl - 1 - i] = (unsigned char)(c.pos >> (8 * i));
    return k;
  }
  static void put_pos(Reply &r, int64_t pos) {
    r.qblg = (int32_t)(pos & 0xFFFFFFFF), r.qblg2 = (int32_t)(pos >> 32);
  }
  // The key-level calls on one index.
  void key_call(const Request &q, Slot &x, Reply &r) {
    const IndexDef &ix = x.f->def.idx[(size_t)x.idx];
    int n = q.fn & 0xff;
    uint16_t code = (uint16_t)q.fn;
    Cursor found;
    int e = kOk;
    switch (code) {
    case 642: case 643: {  // the entry for the record at the position word
      if (!may_write(x)) {
        r.err = 48;
        return;
      }
      e = g_store->add_key(*x.f, x.idx, q.data, (int64_t)(uint32_t)q.lg);
      if (e == kDupKey) r.qbef32 = q.fl32;
      r.err = (int16_t)e;
      return;
    }
    case 644: case 666: {  // DELCHK at the position word, DELBLD the first entry of the key
      if (!may_write(x)) {
        r.err = 48;
        return;
      }
      int64_t pos = code == 644 ? (int64_t)(uint32_t)q.lg : -1;
      e = g_store->del_key(*x.f, x.idx, q.data, pos);
      r.err = (int16_t)e;
      if (!e && code == 666) put_pos(r, pos);
      return;
    }
    case 673: case 680: {
      // the count's high word too: the client takes it from qblg2
      int64_t n = (int64_t)g_store->key_count(*x.f, x.idx, code == 680);
      r.qblg = (int32_t)(n & 0xFFFFFFFF), r.qblg2 = (int32_t)(n >> 32);
      return;
    }
    case 687:
      r.qblg = q.md;
      return;
    case 3517: case 2238:  // the current key
      if (!x.cur.valid) {
        r.err = 100, r.qbsz = 0;
        return;
      }
      r.out = entry_key(ix, x.cur);
      r.qbsz = (int32_t)r.out.size();
      return;
    case 1749:  // ORDKEY: the offset in the size word
      e = g_store->nth_key(*x.f, x.idx, q.data, q.sz, found);
      break;
    case 19144: {  // FRCKEY: the entry at the mode's percent of the index (0 the first, 100 the last)
      const int64_t entries = (int64_t)g_store->key_count(*x.f, x.idx, false);
      const int64_t percent = q.md < 0 ? 0 : q.md > 100 ? 100 : q.md;
      if (entries <= 0) {
        e = kNoRecord;
        break;
      }
      e = g_store->nth_key(*x.f, x.idx, Bytes(), (entries - 1) * percent / 100, found);
      break;
    }
    case 667:
      e = g_store->find(*x.f, x.idx, Op::Eq, q.data, x.cur, found);
      break;
    default: {
      Op op = n == 150 ? Op::Ge : n == 151 ? Op::Gt : n == 152 ? Op::Lt : n == 153 ? Op::Le
            : n == 156 ? Op::First : n == 157 ? Op::Last : n == 164 ? Op::Next : Op::Prev;
      e = g_store->find(*x.f, x.idx, op, q.data, x.cur, found);
    }
    }
    if (e) {
      r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
      return;
    }
    put_pos(r, found.pos);
    if (code != 667) r.out = entry_key(ix, found);
    x.cur = std::move(found);
  }
  // vxDeferredIndexControl 9 (build indexes in the background) and 10
  // (convert the records to the stored schema in the background): this
  // store keeps every index whole and every record in its schema at all
  // times, so the work is done at once; the load's entry in the data
  // file's load status resource (type 0, number 19) says it succeeded.
  // The record: the control block (8 bytes), the operation's numbers (9:
  // version, pad, the data file, the index count, then the index numbers;
  // 10: version, pad, the data file), then the load id.
  void deferred_load(const Request &q, Reply &r) {
    const Bytes &d = q.data;
    const bool nine = c_.get16(&d[2]) == 9;
    size_t at = nine ? 8 + 16 : 8 + 8;
    if (d.size() < at) {
      r.err = 749;
      return;
    }
    int32_t datno = (int32_t)c_.get32(&d[nine ? 8 + 8 : 8 + 4]);
    if (nine) {
      int32_t n = (int32_t)c_.get32(&d[8 + 12]);
      if (n < 1 || (size_t)n > (d.size() - at) / 4) {
        r.err = 749;
        return;
      }
      at += 4 * (size_t)n;
    }
    std::string loadid = at < d.size() ? std::string((const char *)&d[at], strnlen((const char *)&d[at], d.size() - at)) : "";
    Slot *f = slot(datno);
    if (!f || f->idx >= 0) {
      r.err = f ? 48 : 26;
      return;
    }
    // The resource as it is, then the load's entry replaced or added.
    constexpr size_t kHead = 24, kEntry = 120;
    Bytes key(8, 0);
    c_.put32(&key[4], 19);
    ResRequest get;
    get.fn = 1702, get.md = 2, get.ol = 1 << 20, get.data = &key, get.big = c_.big;
    ResAnswer have;
    bool found = resource_call(*f->f, get, have) && have.err == 0 && have.out.size() >= kHead;
    Bytes res = found ? have.out : Bytes(kHead, 0);
    if (!found) {
      c_.put32(&res[4], 19);
      memcpy(&res[8], "PX!BGLD", 7);
      c_.put32(&res[16], 1);
    }
    uint32_t count = c_.get32(&res[20]);
    if ((size_t)count > (res.size() - kHead) / kEntry) count = (uint32_t)((res.size() - kHead) / kEntry);
    res.resize(kHead + kEntry * count);
    size_t e = 0;
    while (e < count && strncmp((const char *)&res[kHead + kEntry * e + 88], loadid.c_str(), 32) != 0) e++;
    if (e == count) res.resize(kHead + kEntry * ++count, 0);
    unsigned char *x = &res[kHead + kEntry * e];
    memset(x, 0, kEntry);
    auto put64 = [&](unsigned char *p, int64_t v) {
      c_.put32(p + (c_.big ? 0 : 4), (uint32_t)((uint64_t)v >> 32));
      c_.put32(p + (c_.big ? 4 : 0), (uint32_t)v);
    };
    int64_t now = (int64_t)time(nullptr);
    put64(x, now), put64(x + 8, now);
    put64(x + 24, 1);  // one pass
    c_.put32(x + 40, 2);    // succeeded
    c_.put32(x + 48, 100);  // per cent done
    snprintf((char *)x + 88, 32, "%s", loadid.c_str());
    c_.put32(&res[20], count);
    ResRequest put;
    put.fn = found ? 1149 : 1150, put.data = &res, put.big = c_.big, put.sz = (int32_t)res.size();
    ResAnswer done;
    resource_call(*f->f, put, done);
    r.err = (int16_t)done.err;
  }
  bool file_set(const Request &q, Bytes &head, FileDef &def, std::string &name, Reply &r,
                bool named = true) {
    size_t used = 0;
    if (!open_block(q.data, 62, c_.user_hash, head, used)) {
      // a block with a password needs the logon's hash (none without a password step)
      r.err = !q.data.empty() && q.data[0] == 2 && c_.user_hash.empty() ? 454 : 198;
      return false;
    }
    Bytes packed(q.data.begin() + (long)used, q.data.end());
    pending_ksd_.clear();
    if (q.hw == 1 && (q.fn == (int16_t)8543 || q.fn == 354 || q.fn == 355)) {
      // key-segment definitions for the creation: the two lengths, the
      // packed definition, the definitions
      uint32_t plen = packed.size() >= 8 ? c_.get32(&packed[0]) : 0, klen = packed.size() >= 8 ? c_.get32(&packed[4]) : 0;
      if (packed.size() < 8 || (uint64_t)plen + klen != packed.size() - 8) {
        r.err = 198;
        return false;
      }
      pending_ksd_.assign(packed.begin() + 8 + (long)plen, packed.end());
      packed = Bytes(packed.begin() + 8, packed.begin() + 8 + (long)plen);
    }
    if ((c_.big && !native_definition(packed)) || !def_from_packed(packed, def, name) || (named && name.empty())) {
      r.err = 198;
      return false;
    }
    return true;
  }
  // A file's password: kept sealed when a create gives one; an open must
  // give the same (12 otherwise, and the file is closed again).
  bool fileword(const std::shared_ptr<DataFile> &df, const std::string &word, bool create, Reply &r) {
    Bytes sealed;
    if (create) {
      sealed = fileword_seal(word);
      if (word.empty() || !sealed.empty()) {
        if (!sealed.empty()) g_store->put_def(*df, kFilewordDef, 0, sealed);
        return true;
      }
    } else if (!g_store->get_def(*df, kFilewordDef, 0, sealed) || fileword_check(sealed, word)) {
      return true;
    }
    if (create) g_store->remove(id_, df);
    else g_store->close(id_, df);
    r.err = 12;
    return false;
  }
  Bytes pending_ksd_;  // key-segment definitions that came with the last file-set block
  // The definitions that came with a creation, kept per index and segment
  // as PUTKSEGDEF keeps them: segment i of the list is the i-th segment
  // counting through the indexes in order from first (0 for a new set, the
  // first added index for an addition). 749 for a list that does not add
  // up.
  int keep_pending_ksd(DataFile &f, size_t first = 0) {
    const Bytes &d = pending_ksd_;
    if (d.empty()) return 0;
    if (d.size() < 8) return 749;
    uint32_t total = c_.get32(&d[0]), count = c_.get32(&d[4]);
    if (total != d.size() || count > (d.size() - 8) / 8) return 749;
    std::vector<std::pair<int, int>> where;  // index, segment
    for (size_t x = first; x < f.def.idx.size(); x++)
      for (size_t g = 0; g < f.def.idx[x].segs.size(); g++) where.emplace_back((int)x, (int)g);
    size_t at = 8 + 8 * (size_t)count;
    for (uint32_t i = 0; i < count; i++) {
      if (!c_.get32(&d[8 + 8 * i])) continue;  // absent
      if (at + 64 > d.size()) return 749;
      const unsigned char *k = &d[at];
      size_t n = strnlen((const char *)k + 32, d.size() - at - 32);
      size_t desc = n + 1 <= 32 ? 32 : (n + 1 + 7) / 8 * 8;
      if (at + 32 + desc > d.size()) return 749;
      if (i < where.size() && where[i].second < 32) {
        Bytes body(64, 0);
        std::memcpy(body.data(), k, 32);
        std::memcpy(&body[32], k + 32, std::min<size_t>(n, 31));
        g_store->put_def(f, kKsegDef, where[i].first * 32 + where[i].second, body);
      }
      at += 32 + desc;
    }
    return 0;
  }
  static constexpr int kFilewordDef = 90;
  // The extended create blocks as they came, by physical file: 0 the data
  // file, then the index files in the order the definition makes them.
  static constexpr int kXcreDef = 92;
  static int xcre_number(const Slot &x) {
    if (x.idx < 0) return 0;
    int k = 0;
    for (int i = 0; i <= x.idx && (size_t)i < x.f->def.idx.size(); i++)
      if (i == 0 || !x.f->def.idx[(size_t)i].marker.empty()) k++;
    return k;  // an index without a file of its own lives in the last one made
  }
  // A creation's blocks kept: those the packed definition carries.
  void keep_xcre(DataFile &f) {
    Bytes p = f.def.packed;
    void *buf = malloc(p.size());
    if (!buf) return;
    memcpy(buf, p.data(), p.size());
    VRLEN out = 0;
    XCREblk *x = nullptr;
    IFIL *d = (IFIL *)makifilx(buf, nullptr, nullptr, 1, (VRLEN)p.size(), &out, 2, &x, 0, 4, 4);
    if (!d) {
      free(buf);
      return;
    }
    int n = 0;
    for (int i = 0; i < d->dnumidx; i++) n += i == 0 || d->ix[i].aidxnam;
    if (x)
      for (int k = 0; k <= n; k++) {
        const unsigned char *b = (const unsigned char *)(x + k);
        g_store->put_def(f, kXcreDef, k, Bytes(b, b + 64));
      }
    free(d);
  }
  static constexpr int kKsegDef = 91;  // extended key-segment definitions, by index * 32 + segment  // the definition row of the sealed password
  static std::string extn(const Bytes &head, size_t at, const char *dflt) {
    std::string e((const char *)&head[at], strnlen((const char *)&head[at], 8));
    return e.empty() ? dflt : e;
  }
  // BLKIREC: {target length, condition length, target, condition}; the
  // opcode in the high word: 1 first, 2 next, 3 previous, 4 last (from the
  // slot's position, in its index or in physical order), 10 greater, 11
  // greater or equal, 12 equal, 13 less or equal, 14 less than the target
  // in the index. The record found in that direction that satisfies the
  // condition, when one is given (compiled as a filter is: 596 without a
  // schema, 597 when it does not compile), awaited up to the time-out (the
  // position word, in seconds) for another connection to add it, then 101.
  // Opcode 0 (the form before opcodes): with a target the first record
  // whose key equals it, else the first record of the file.
  void blocking_read(const Request &q, Reply &r) {
    Slot *s = slot(q.fl32);
    Slot *d = data_slot(q.fl32);
    if (!s || !d) {
      r.err = 26;
      return;
    }
    if (q.data.size() < 8) {
      r.err = 749;
      return;
    }
    uint64_t tl = c_.get32(&q.data[0]), cl = c_.get32(&q.data[4]);
    if (8 + tl + cl != q.data.size()) {
      r.err = 749;
      return;
    }
    Op op;
    switch (q.hw) {
      case 0: op = tl ? Op::Eq : Op::First; break;
      case 1: op = Op::First; break;
      case 2: op = Op::Next; break;
      case 3: op = Op::Prev; break;
      case 4: op = Op::Last; break;
      case 10: op = Op::Gt; break;
      case 11: op = Op::Ge; break;
      case 12: op = Op::Eq; break;
      case 13: op = Op::Le; break;
      case 14: op = Op::Lt; break;
      default: r.err = 116; return;
    }
    const bool keyed = op == Op::Eq || op == Op::Ge || op == Op::Gt || op == Op::Le || op == Op::Lt;
    if (keyed && (!tl || s->idx < 0)) {
      r.err = tl ? 80 : 749;  // a key search needs an index and a target
      return;
    }
    const Op step = op == Op::Last || op == Op::Prev || op == Op::Le || op == Op::Lt ? Op::Prev : Op::Next;
    std::shared_ptr<Condition> cond;
    if (cl) {
      std::string text((const char *)&q.data[8 + tl], strnlen((const char *)&q.data[8 + tl], cl));
      Bytes schema, names;
      int ce = file_schema(*d->f, schema, names) ? Condition::compile(schema, names, text, cond) : 596;
      if (ce) {
        r.err = (int16_t)ce;
        return;
      }
    }
    Bytes target(q.data.begin() + 8, q.data.begin() + 8 + (long)tl);
    if (keyed) native_target(s->f->def.idx[(size_t)s->idx], target);
    // Opcode 0 without a target walked physical order whatever the slot.
    const int idx = q.hw == 0 && !tl ? -1 : s->idx;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(q.lg, 0));
    // The first record in the direction that the condition passes (for
    // an equal search, among the entries of the target key).
    auto pick = [&](Cursor &found) {
      int e = g_store->find(*s->f, idx, op, target, s->cur, found);
      const Bytes key = found.key;
      while (!e && cond) {
        Bytes rec;
        if (g_store->read(*d->f, found.pos, rec) == kOk && cond->match(rec)) break;
        Cursor from = found;
        e = g_store->find(*s->f, idx, step, target, from, found);
        if (!e && op == Op::Eq && found.key != key) e = kNotFound;
      }
      return e;
    };
    for (;;) {
      Cursor found;
      int e = pick(found);
      if (!e) {
        s->cur = found;
        read_into(*d, found.pos, r, false, q.ol);
        return;
      }
      if (e != kNotFound && e != kNoRecord) {
        r.err = (int16_t)e;
        return;
      }
      if (std::chrono::steady_clock::now() >= until || stopping() || c_.gone()) {
        r.err = kNotFound;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // A move's read: the cursor takes the entry found, except when the
  // record does not fit the room (938), so that the client's call again
  // with a larger buffer reads that record rather than the one after it.
  void move_into(Cursor &cur, const Cursor &found, Slot &d, Reply &r, bool var, int32_t room) {
    const Cursor was = cur;
    cur = found;
    read_into(d, found.pos, r, var, room);
    if (var && r.err == 938) cur = was;
  }

  // A variable-length read whose record passes the room answers small
  // (938 for the finds, 153 for the reads at a position) with the length
  // in qbsz.
  void read_into(Slot &d, int64_t pos, Reply &r, bool var, int32_t room, int16_t small = 938) {
    Bytes rec;
    int e = g_store->read(*d.f, pos, rec);
    if (e) {
      r.err = (int16_t)e;
      return;
    }
    if (int m = ops_read_lock_ ? ops_read_lock_ : txn_.read_lock()) {
      // The session lock mode: a read locks the record it reads.
      std::optional<LockWait> w;
      if (waits(m)) w = wait_of(*d.f);
      if ((e = g_store->lock(id_, *d.f, pos, m, nullptr, w ? &*w : nullptr))) {
        r.err = (int16_t)e;
        return;
      }
    }
    d.current = pos;
    r.qblg = (int32_t)(pos & 0xFFFFFFFF), r.qblg2 = (int32_t)(pos >> 32);
    if (var) {
      int64_t faulted = vlen_fault(c_.o.fault);
      r.qbsz = faulted >= 0 ? (int32_t)faulted : (int32_t)rec.size();
      if (r.qbsz > room) {
        r.err = small;
        return;
      }
    } else {
      rec.resize((size_t)d.f->def.reclen);
    }
    r.out = std::move(rec);
  }
};

// Transactions, save points, the lock mode and free file numbers; false
// when the code is none of them.
bool Session::tran_call(const Request &q, Reply &r) {
  int e = kOk;
  switch ((uint16_t)q.fn) {
  case 8867:  // TRANBEG: the number in the position word
    // Record locks still held under an enabled lock mode would pass into
    // the transaction unseen: the client is told to suspend first (112).
    if (!txn_.active() && txn_.read_lock() && g_store->locks_held(id_) > 0) {
      e = 112;
      break;
    }
    e = txn_.begin(r.qblg);
    if (!e) repl_.begin();
    break;
  case 8205: case 8250:  // TRANEND, TRANRDY
    e = q.fn == 8250 ? (txn_.active() ? (int)kOk : (int)kNoTran) : txn_.commit();
    if (!e && q.fn == 8205) {
      g_store->unlock_all(id_);
      end_list(q, r, false, true);
      repl_.commit();
    }
    break;
  case 8207: case 8223:  // TRANABT, TRANABTX
    e = txn_.abort();
    repl_.abort();
    if (!e) {
      g_store->unlock_all(id_);
      end_list(q, r, true, true);
    }
    break;
  case 8208:  // TRANCLR: whatever runs is abandoned
    repl_.abort();
    if (txn_.active()) {
      txn_.abort();
      Reply none;
      end_list(Request{}, none, true, true);
    }
    break;
  case 8206:  // TRANRST: the save point in the file number
    e = txn_.restore(q.fl32);
    if (!e) end_list(q, r, true, false);
    break;
  case 8912:  // TRANBAK: mode 0 (the file number) answers the running transaction's number
    if (q.fl32 != 0) e = 116;
    else r.qblg = txn_.number();
    break;
  case 8399: case 8935: {  // TRANSAV (number in qbsh), SPCLSAV (in the position word)
    int32_t v = 0;
    e = txn_.save(v);
    if (q.fn == 8399) r.qbsh = (int16_t)v;
    else r.qblg = v;
    break;
  }
  case 8226:  // SAVPCLR
    e = txn_.drop_save();
    break;
  case 8284:  // TRANISO: the level (1 to 3) in the file number; one isolation for all
    if (q.fl32 < 1 || q.fl32 > 3) e = 116;
    break;
  case 8452: {  // LKISAM: the mode in the file number
    int answer = 0;
    e = txn_.set_lock_mode(q.fl32, answer);
    if (!e && q.fl32 == 128) e = answer;
    else if (!e && q.fl32 == 0 && txn_.may_free()) g_store->unlock_all(id_);
    break;
  }
  case 8393:  // AVLFILNUM: the count in the file number
    if (q.fl32 < 1 || q.fl32 > 32767) e = 116;
    else r.qblg = free_run(0, q.fl32);
    break;
  default:
    return false;
  }
  r.err = (int16_t)e;
  return true;
}

// Filters and conditional indexes; false when the code is none of them.
// vxSETCOMPRESS: type 99 (version 0) clears the setting, type 98 (version
// 1) with an open data file's number as the library text compresses like
// that file, any other type compresses.
void Session::set_compress(const Request &q, Reply &r) {
  if (q.fl32 == 99) {
    compress_ = false;
    return;
  }
  if (q.fl32 == 98) {
    std::string num = q.data.empty() ? "" : std::string((const char *)q.data.data(), strnlen((const char *)q.data.data(), q.data.size()));
    Slot *src = num.empty() ? nullptr : slot(std::atoi(num.c_str()));
    if (!src) {
      r.err = 26;
      return;
    }
    Bytes v;
    compress_ = g_store->get_meta(*src->f, "compress", v);
    return;
  }
  compress_ = true;
}

// Full-text indexes (63: 1 create on an open data file, 5 delete by the
// table's path and name), the record-update callback list (61/4) that
// holds their definitions and the queue of background loads (61/5).
// A named dictionary of a new full-text index lives in a file of its own:
// "<path>/<name>.ftd" in the data directory, holding its definition text.
// A dictionary in a superfile ("!name"), one without a name, or a path
// that leaves the data directory is kept nowhere.
static std::string data_dir();

static bool dictionary_file(const std::string &dir, const std::string &name, std::string &file) {
  if (name.empty() || name[0] == '!') return false;
  return g_store->resolve((dir.empty() ? "" : dir + "/") + name + ".ftd", file);
}

void Session::keep_dictionary(const std::string &params) {
  std::string text, dir, name, file;
  if (!fts_dictionary(params, text, dir, name) || !dictionary_file(dir, name, file)) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

bool Session::read_dictionary(const std::string &dir, const std::string &name, std::string &text) {
  std::string file;
  if (!dictionary_file(dir, name, file)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream all;
  all << in.rdbuf();
  text = all.str();
  // a definition is one text: nothing larger than a request can carry
  return text.size() < (1u << 20) && text.find('\0') == std::string::npos;
}

// Full-text searches (63/2 start, 3 end, 4 move); false for the other
// operations.
bool Session::fts_search_call(const Request &q, Reply &r) {
  const Bytes &d = q.data;
  if (q.md != 63 || d.size() < 8) return false;
  const int op = (int)(c_.big ? d[2] << 8 | d[3] : d[2] | d[3] << 8);
  if (op < 2 || op > 4) return false;
  auto w32 = [&](size_t at) { return (int32_t)c_.get32(&d[at]); };
  if (op == 3) {
    if (d.size() < 16) return r.err = 749, true;
    fts_.erase(w32(12));
    return true;
  }
  if (d.size() < 8 + (op == 2 ? 15 : 12)) return r.err = 749, true;
  const int32_t datno = w32(12);
  Slot *s = slot(datno);
  if (!s || s->idx >= 0) return r.err = s ? 48 : 26, true;
  if (op == 2) {
    const int32_t ftsno = w32(16);
    const void *z = std::memchr(&d[22], 0, d.size() - 22);
    if (!z) return r.err = 749, true;
    std::string query((const char *)&d[22], (const char *)z);
    FtsSearch found;
    int32_t type = 0, pos = 0;
    r.err = (int16_t)fts_search(*s->f, ftsno, query, found.hits, type, pos);
    r.out.resize(8);
    c_.put32(&r.out[0], (uint32_t)type), c_.put32(&r.out[4], (uint32_t)pos);
    if (!r.err) fts_[datno] = std::move(found);
    return true;
  }
  // A move: 1 first, 2 last, 3 next, 4 previous; the room at 16.
  const int how = (int)(c_.big ? d[10] << 8 | d[11] : d[10] | d[11] << 8);
  const int32_t room = w32(16);
  auto it = fts_.find(datno);
  if (it == fts_.end()) return r.err = 101, true;
  FtsSearch &f = it->second;
  const long n = (long)f.hits.size();
  long next = how == 1 ? 0 : how == 2 ? n - 1 : how == 3 ? f.at + 1 : f.at - 1;
  if (how == 3 && f.at < 0) next = 0;
  if (next < 0 || next >= n) return r.err = 101, true;
  Bytes rec;
  if (g_store->read(*s->f, f.hits[(size_t)next], rec) != kOk) return r.err = 101, true;
  if ((int64_t)rec.size() > room) {
    r.err = 938, r.qbsz = (int32_t)rec.size();
    return true;
  }
  f.at = next;
  s->current = f.hits[(size_t)next];
  r.qbsz = (int32_t)rec.size();
  r.out = std::move(rec);
  return true;
}

void Session::fulltext_call(const Request &q, Reply &r) {
  if (fts_search_call(q, r)) return;
  CtlRequest c;
  if ((r.err = (int16_t)ctl_parse(q.md, q.data, c_.big, c)) != 0) {
    if (r.err == kNotServed) std::fprintf(stderr, "vexel-standin: extended call %d not served\n", q.md);
    return;
  }
  if (q.md == 63 && c.op == 6) {  // a dictionary definition from its own file
    std::string text;
    if (!read_dictionary(c.texts[0], c.texts[1], text)) {
      r.err = 12;
      return;
    }
    r.qbsz = (int32_t)text.size() + 1;
    if (c.room < r.qbsz) {
      r.err = 153;  // qbsz: the room needed
      return;
    }
    r.out.assign(text.begin(), text.end());
    r.out.push_back(0);
    return;
  }
  if (q.md == 63 && c.op == 7) {  // renamed indexes of the table now named texts[2]
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = g_store->open(id_, c.texts[2], ".dat", 1, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return;
    }
    r.err = (int16_t)fts_rename(*df, c);
    g_store->close(id_, df);
    return;
  }
  if ((q.md == 63 && c.op == 5) || (q.md == 61 && c.op == 5 && c.datno < 0)) {
    // the table is named, its files need not be open here
    std::string whole = q.md == 61 ? c.texts[0] : c.texts[1].empty() ? c.texts[2] : c.texts[1] + "/" + c.texts[2];
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = g_store->open(id_, whole, ".dat", 1, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return;
    }
    r.err = (int16_t)(q.md == 61 ? rucb_queue(*df, c, c_.big) : fts_delete(*df, c.texts[0]));
    g_store->close(id_, df);
    return;
  }
  Slot *d = slot(c.datno);
  if (!d || d->idx >= 0) {
    r.err = d ? 48 : 26;
    return;
  }
  if (q.md == 63) {
    r.err = (int16_t)fts_create(*d->f, c);
    if (!r.err) keep_dictionary(c.texts[0]);
    return;
  }
  if (c.op == 5) {
    r.err = (int16_t)rucb_queue(*d->f, c, c_.big);
    return;
  }
  ExtReply er;
  rucb_list(*d->f, c_.big, q.ol, er);
  r.err = er.err, r.qblg = er.qblg, r.qbsz = er.qbsz, r.out = std::move(er.out);
}

bool Session::condition_call(const Request &q, Reply &r) {
  switch ((uint16_t)q.fn) {
  case 38: {  // SETFLTR: the data file's filter, an empty text removes it
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    std::string text = text_of(q.data);
    if (text.empty()) {
      d->filter.reset();
      return true;
    }
    // A system filter ("@@?" read, "@@!" write, with or without a name)
    // names a filter kept by the server's administration: none is kept
    // here, so it is taken and filters nothing.
    if (text.rfind("@@?", 0) == 0 || text.rfind("@@!", 0) == 0) return true;
    Bytes schema, names;
    std::shared_ptr<Condition> c;
    r.err = (int16_t)(file_schema(*d->f, schema, names) ? Condition::compile(schema, names, text, c) : 596);
    if (!r.err) d->filter = c;
    return true;
  }
  case 293: {  // UPDCIDX: the condition of an index
    Slot *s = slot(q.fl32);
    if (!s || s->idx < 0) {
      r.err = s ? 48 : 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(s->f, gate, r)) return true;
    r.err = (int16_t)set_condition(*g_store, *s->f, s->idx, text_of(q.data));
    if (!r.err) note_changed(q.fl32);
    s->cur = Cursor{};
    return true;
  }
  case 1407: {  // PUTCRES: the conditions of a resource set on their indexes
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    std::vector<std::pair<int, std::string>> conds;
    Bytes res = q.data;
    r.err = (int16_t)(c_.big && !turn_condition_resource(res, true) ? 597 : parse_condition_resource(res, conds));
    for (auto &c : conds)  // every entry names a kept index, or none is set
      if (!r.err && ((size_t)c.first >= d->f->def.idx.size() || (size_t)c.first >= d->f->temporary_from)) r.err = 597;
    for (size_t i = 0; !r.err && i < conds.size(); i++) {
      r.err = (int16_t)set_condition(*g_store, *d->f, conds[i].first, conds[i].second);
      if (!r.err) note_changed(d->datno + 1 + conds[i].first);
    }
    return true;
  }
  case 4024: case 4025: {  // GETCRES, GETCIDX: the room in the position word
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    Bytes res = condition_resource(*d->f);
    if (res.size() <= 4 && res[0] == 0) {
      r.err = 408;  // no conditions kept
      return true;
    }
    r.qbsz = (int32_t)res.size();
    if (q.lg == 0) return true;  // the size alone
    if (q.lg < (int32_t)res.size() || q.ol < (int32_t)res.size()) {
      r.err = kTooSmall;
      return true;
    }
    if (c_.big) turn_condition_resource(res, false);
    r.out = std::move(res);
    return true;
  }
  default:
    return false;
  }
}

// Batches; false when the code is none of their calls.
bool Session::batch_call(const Request &q, Reply &r) {
  switch ((uint16_t)q.fn) {
  case 1483: case 1983: {  // BATSET, BATSETX
    Slot *s = slot(q.fl32);
    if (!s) {
      r.err = 26;
      return true;
    }
    BatchIn in;
    in.md = q.md, in.lg = (uint32_t)q.lg, in.data = &q.data, in.room = q.ol;
    if (Slot *d = data_slot(q.fl32)) in.filter = d->filter.get();
    in.big = c_.big;
    std::shared_ptr<DataFile> bf = s->f;
    const bool big = c_.big;
    // Each inserted record is added as ADDREC adds one: its serial number,
    // identity value and insert time stamps, in order.
    in.stamp = [this, bf, big](Bytes &rec) -> int {
      int soff = 0, slen = 0;
      if (serial_field(bf->def, soff, slen) && slen >= 4 && (size_t)(soff + 4) <= rec.size())
        c_.put32(&rec[(size_t)soff], (uint32_t)g_store->next_serial(*bf));
      if (int ie = ext_identity_assign(*bf, rec, big)) return ie;
      autotime_stamp(*g_store, *bf, rec, nullptr, big);
      return 0;
    };
    in.keep = [bf](const Bytes &stored, Bytes &rec) {
      int soff = 0, slen = 0;
      if (serial_field(bf->def, soff, slen) && slen > 0 && (size_t)(soff + slen) <= rec.size() &&
          (size_t)(soff + slen) <= stored.size())
        std::memcpy(&rec[(size_t)soff], &stored[(size_t)soff], (size_t)slen);
    };
    {
      Bytes b;
      Slot *d = data_slot(q.fl32);
      in.huge = d && g_store->get_def(*d->f, kXcreDef, 0, b) && b.size() == 64 && (c_.get32(b.data()) & 64);
    }
    in.marker = (c_.o.attributes & 0x200000) != 0;
    BatchOut o;
    batches_.run(*g_store, txn_, id_, s->f, s->idx, in, o);
    r.err = (int16_t)o.err, r.qblg = o.total, r.qbrv = o.avail, r.qbr3 = o.ret, r.qblg2 = o.flags;
    r.out = std::move(o.out);
    return true;
  }
  case 8467: r.err = (int16_t)batches_.alloc(q.fl32); return true;   // ALCBAT
  case 8468: r.err = (int16_t)batches_.change(q.fl32); return true;  // CHGBAT
  case 8469: batches_.free_all(); return true;                       // FREBAT
  case 8581: batches_.free_one(q.fl32); return true;                 // FREBATN
  default:
    return false;
  }
}

Op op_of(int n) {
  switch (n) {
  case 82: case 69: return Op::Eq;
  case 83: case 70: return Op::Ge;
  case 85: case 72: return Op::Gt;
  case 84: case 71: return Op::Le;
  case 86: case 73: return Op::Lt;
  case 42: case 104: return Op::Next;
  case 43: case 105: return Op::Prev;
  case 44: case 106: return Op::First;
  default: return Op::Last;
  }
}

bool Session::security_call(const Request &q, Reply &r) {
  int fno = q.fl32;
  switch ((uint16_t)q.fn) {
  case 8332: {  // CREDATX8: a data file, a superfile host (mode 0x200) or a member
    Bytes blk;
    size_t used = 0;
    if (!open_block(q.data, 380, c_.user_hash, blk, used)) {
      // a block with a password needs the logon's hash (none without a password step)
      r.err = !q.data.empty() && q.data[0] == 2 && c_.user_hash.empty() ? 454 : 749;
      return true;
    }
    int reclen = c_.get16(&blk[0]), mode = (int16_t)c_.get16(&blk[4]);
    uint32_t perm = c_.get32(&blk[12]);
    std::string group = text_of(Bytes(blk.begin() + 16, blk.begin() + 48));
    std::string word = text_of(Bytes(blk.begin() + 48, blk.begin() + 58));
    std::string name = text_of(Bytes(blk.begin() + 58, blk.begin() + 314));
    const Bytes xcre(blk.begin() + 316, blk.begin() + 380);  // the extended create block as it came
    OPENSSL_cleanse(blk.data(), blk.size());
    Slot *host = nullptr;
    int e = open_check(name, &host);
    std::string hn, mem;
    bool member = split_member(name, hn, mem);
    if (!e && g_security->is_security_name(name)) e = kNoPermission;  // made by the server alone
    if (!e && member && (mode & kSuperHostMode)) e = kNoSuperfile;  // a member is no host
    if (fno < 0) fno = free_run(0, 1);
    if (!e && slots_.count(fno)) e = 46;
    FileDef def;
    if (!e && !plain_def(name, reclen, mode, def)) e = 198;
    std::shared_ptr<DataFile> df;
    int sys = 0;
    if (!e) e = g_store->create(id_, name, "", "", def, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return true;
    }
    // Only a salted hash of the file's password is kept (12 and nothing made when it cannot be).
    bool sealed = fileword(df, word, true, r);
    OPENSSL_cleanse(&word[0], word.size());
    if (!sealed) return true;
    repl_.opened(*df, name);  // the name its logged changes carry
    if (member) add_member(*g_store, *host->f, mem);
    if (mode & kSuperHostMode) g_store->put_meta(*df, "name", Bytes(name.begin(), name.end()));
    g_store->put_def(*df, kXcreDef, 0, xcre);
    g_store->put_meta(*df, "sec.owner", Bytes(c_.user.begin(), c_.user.end()));
    for (auto &ch : group) ch = (char)toupper((unsigned char)ch);
    if (!group.empty()) g_store->put_meta(*df, "sec.group", Bytes(group.begin(), group.end()));
    if (perm) {
      std::string t = std::to_string(perm);
      g_store->put_meta(*df, "sec.mask", Bytes(t.begin(), t.end()));
    }
    attach(df, fno, 0, mode, r);
    r.qbr3 = 1;
    return true;
  }
  case 3146: case 11339: {  // GETMNAME (member by mode), GETNAM (7 owner, 8 group)
    if (q.fn == (int16_t)11339 && (q.md == 137 || q.md == 141)) {
      server_info(q, r);  // about the server, for any file number
      return true;
    }
    if (q.fn == (int16_t)11339 && q.md == 129) {
      // the server's directory, for any file number
      std::string dir = data_dir() + "/";
      if ((int32_t)dir.size() + 1 > q.sz) {
        r.err = kTooSmall, r.qbsz = (int32_t)dir.size() + 1;
        return true;
      }
      r.out.assign(dir.begin(), dir.end());
      r.out.push_back(0);
      return true;
    }
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    std::string out;
    if (q.fn == (int16_t)3146) {
      if (!is_host(*d->f)) {
        r.err = kNoSuperfile;
        return true;
      }
      Bytes hn;
      std::string host = g_store->get_meta(*d->f, "name", hn) ? std::string(hn.begin(), hn.end())
                                                               : d->f->path.substr(d->f->path.rfind('/') + 1);
      r.err = (int16_t)member_name(*g_store, *d->f, host, q.md, out);
    } else if (q.md == VXNAM_OWNER || q.md == VXNAM_GROUP) {
      out = q.md == VXNAM_OWNER ? file_owner(*g_store, *d->f) : file_group(*g_store, *d->f);
    } else if (q.md == 0 || q.md == 7 || q.md == 8) {
      // 0 the data file's path, 7 its extension, 8 the extension of the
      // set's first index file (empty without indexes): from the last "."
      // after the last "/".
      auto ext = [](const std::string &path) {
        size_t slash = path.rfind('/'), dot = path.rfind('.');
        return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string()
                                                                                      : path.substr(dot);
      };
      if (q.md == 0)
        out = d->f->path;
      else if (q.md == 7)
        out = ext(d->f->path);
      else
        out = d->f->markers.empty() ? std::string() : ext(d->f->markers[0]);
    } else if (q.md == 136) {
      // the permission mask in the connection's order (an 8-byte value
      // when the room holds one)
      uint32_t mask = file_mask(*g_store, *d->f);
      unsigned char w[8] = {0};
      size_t n = 4;
      if (q.sz >= 8) {
        uint64_t v = mask;
        for (int i = 0; i < 8; i++) w[i] = (unsigned char)(v >> (c_.big ? 56 - 8 * i : 8 * i));
        n = 8;
      } else {
        c_.put32(w, mask);
      }
      if ((int32_t)n > q.sz) {
        r.err = kTooSmall, r.qbsz = (int32_t)n;
        return true;
      }
      r.out.assign(w, w + n);
      return true;
    } else {
      r.err = 116;
    }
    if (r.err) return true;
    if ((int32_t)out.size() + 1 > q.sz) {
      r.err = kTooSmall, r.qbsz = (int32_t)out.size() + 1;
      return true;
    }
    r.out.assign(out.begin(), out.end());
    r.out.push_back(0);
    return true;
  }
  case 9294: {  // SECURITY
    int m = q.md;
    Bytes msg = q.data;
    if ((m == 1 || m == 13 || m == 17 || m == 24 || m == 27) && !unwrap(q.data, c_.user_hash, msg)) {
      r.err = kNotServed;
      return true;
    }
    if (m >= 13) {
      r.err = (int16_t)g_security->op(m, msg, c_.user, c_.admin);
    } else {
      Slot *d = data_slot(fno);
      if (!d) {
        r.err = 26;
      } else {
        std::string own = file_owner(*g_store, *d->f);
        if (!c_.admin && !own.empty() && own != c_.user) r.err = kNoPermission;
        else r.err = (int16_t)file_security(*g_store, *d->f, m, msg, c_.big);
      }
    }
    OPENSSL_cleanse(msg.data(), msg.size());
    return true;
  }
  default:
    return false;
  }
}

// The data file a peer names (as given, or with the data extension)
// among the open ones; empty when none is open.
static std::string open_data_path(const std::string &name) {
  std::string a, b;
  if (g_store->resolve(name, a) && !g_store->file_users(a).empty()) return a;
  if (g_store->resolve(name + ".dat", b) && !g_store->file_users(b).empty()) return b;
  return a.empty() ? b : a;
}

static std::string data_dir() {
  std::string x;
  if (!g_store->resolve("x", x) || x.size() < 2) return "";
  return x.substr(0, x.size() - 2);
}

bool Session::ext_conn_call(const Request &q, Reply &r) {
  auto text = [&](size_t at) {
    if (at >= q.data.size()) return std::string();
    const void *z = std::memchr(&q.data[at], 0, q.data.size() - at);
    return z ? std::string((const char *)&q.data[at]) : std::string();
  };
  size_t room = q.ol > 0 ? (size_t)q.ol : 0;
  int32_t count = 0;
  switch (q.md) {
  case 9: {  // vxSNAPSHOT: the action in the file number, the request text when the long value is 1
    std::string desc = q.lg == 1 ? text(0) : "";
    r.err = (int16_t)snapshot_answer(*g_store, id_, q.fl32, desc, c_.big, r.out);
    if (r.err) r.out.clear();
    return true;
  }
  case 22: {  // TRANUSR: a data file's user entry; its number in qblg
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.sz < 0 || (size_t)q.sz > q.data.size()) {
      r.err = 749;
      return true;
    }
    r.qblg = ++tranusr_[d->datno >= 0 ? d->datno : q.fl32];
    return true;
  }
  case 37: case 78:  // the files a connection (0: this one) holds open
    r.err = (int16_t)open_files_answer(*g_store, data_dir(), (int16_t)q.fl32 ? (int16_t)q.fl32 : id_,
                                       q.md == 78, room, c_.big, r.out, count);
    r.qbsz = count;
    if (r.err && r.err != 153) r.out.clear();
    return true;
  case 38: case 39: {  // a file's users, its record locks
    std::string name = text(0);
    if (name.empty()) {
      r.err = 749;
      return true;
    }
    std::string path = open_data_path(name);
    if (q.md == 38) {
      // the count in the position word, the packed entries' length in the size value
      r.err = (int16_t)file_users_answer(*g_store, path, room, c_.big, r.out, count);
      r.qblg = count;
    } else {
      r.err = (int16_t)file_locks_answer(*g_store, path, room, c_.big, r.out, count);
      r.qbsz = count;
    }
    return true;
  }
  case 40:  // vxLOKDYN: dynamic lock dumping on (1) or off (0); 64 asks for the demotion bit
    if (q.lg == 64) r.qblg = 0x40;
    else if (q.lg != 0 && q.lg != 1) r.err = 749;
    else lokdyn_ = q.lg == 1;
    return true;
  case 58: {  // vxVerifyFile: the request comes wrapped (ext.cpp)
    Bytes plain;
    if (!q.data.empty() && !unwrap(q.data, c_.user_hash, plain)) {
      r.err = 454;
      return true;
    }
    bool exists = false;
    if (plain.size() > 17 && std::memchr(&plain[17], 0, plain.size() - 17)) {
      std::string name((const char *)&plain[17]), path;
      struct stat sb;
      exists = (g_store->resolve(name, path) && stat(path.c_str(), &sb) == 0) ||
               (g_store->resolve(name + ".dat", path) && stat(path.c_str(), &sb) == 0);
    }
    ExtReply er;
    ext_verify_file({id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, plain}, exists, er);
    r.err = er.err, r.qblg = er.qblg, r.qbrv = er.qbrv, r.out = std::move(er.out);
    return true;
  }
  case 71: {  // USERINFOX: {version, task, width, room}; the task named back in the high word
    if (q.data.size() < 12) {
      r.err = 749;
      return true;
    }
    int version = c_.get16(&q.data[0]), task = (int16_t)c_.get16(&q.data[2]);
    if (version != 1 && version != 2) {
      r.err = 43;
      return true;
    }
    r.err = (int16_t)user_info_answer(*g_store, task, (int32_t)c_.get32(&q.data[4]), room, c_.big, r.out, count);
    r.qbsz = count;
    r.qblg2 = task ? task : id_;
    return true;
  }
  case 77: {  // GetFileRegions: the data file's one region
    Slot *d = data_slot(q.fl32);
    if (!d) {
      r.err = 26;
      return true;
    }
    r.err = (int16_t)file_regions_answer(d->f->path, room, c_.big, r.out, count);
    r.qbsz = count;
    return true;
  }
  case 69:
    r.err = (int16_t)conn_info_answer(*g_store, q.lg, room, c_.big, r.out, count);
    r.qbsz = count;
    if (r.err && r.err != 153) r.out.clear();
    return true;
  default:
    return false;
  }
}

bool Session::handle(const Request &q, Reply &r) {
  int n = q.fn & 0xff;
  int fno = q.fl32;
  // The client keeps the lock-on-read flags itself and sends them with
  // every request: a read under them write-locks what it reads.
  ops_read_lock_ = (q.mp & 0x84) ? 2 : 0;
  if (q.fn == 12655 || q.fn == 12398 || q.fn == 12634 || q.fn == 12635 || q.fn == 13273)
    repl_.logon(q.data);
  // The extended call: the replication reader's subcodes here, the
  // other services below and in ext.cpp.
  // A file's users are listed for every connection (the replication
  // reader's diagnosis among them).
  if ((uint16_t)q.fn == 9899 && q.md == 38 && ext_conn_call(q, r)) return true;
  if ((uint16_t)q.fn == 9899 && repl_.xcall(q.md, q.fl32, q.lg, q.sz, q.hw, q.data, r.err, r.qblg, r.qblg2, r.qbsz, r.out))
    return true;
  if (tran_call(q, r) || batch_call(q, r) || condition_call(q, r)) return true;
  switch ((uint16_t)q.fn) {
  case 12634: case 12635:  // CREISAMX4, OPNISAMX4
    param_session(q, r);
    return true;
  case 8543: case 8545: {  // CREIFILX8, OPNIFILX
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r)) return true;
    if (!c_.admin && g_security->is_security_name(name)) {
      r.err = kNoPermission;
      return true;
    }
    if (q.fn == (int16_t)8543) {
      // a member set ("host!member") is made only inside a host this connection has open
      if (int oc = open_check(name)) {
        r.err = (int16_t)oc;
        return true;
      }
    }
    VRLEN dummy = 0;
    (void)dummy;
    // The caller's definition gives its numbers and open mode.
    // (def.packed: the form in our own order)
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    int dat = nums.dfilno, mode = nums.dfilmod, nidx = nums.dnumidx;
    if (g_security->is_security_name(name)) {
      // The security files are made by the server and changed only through SECURITY.
      if (q.fn == (int16_t)8543) {
        r.err = kNoPermission;
        return true;
      }
      mode |= 0x8;
    }
    std::string dext = extn(head, 46, ".dat"), iext = extn(head, 54, ".idx");
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e;
    {
      CreateKey ck(encrypt_.empty() ? kPlain : enckey_);
      e = q.fn == (int16_t)8543 ? g_store->create(id_, name, dext, iext, def, df, sys)
                                : g_store->open(id_, name, dext, mode, df, sys);
    }
    if (e == kOpenFail && sys == EEXIST && q.fn == (int16_t)8543) e = kExists;
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return true;
    }
    if (!fileword(df, text_of(head, 36).substr(0, 10), q.fn == (int16_t)8543, r)) return true;
    if (q.fn == (int16_t)8543) keep_settings(*df);
    if (nidx > (int)df->def.idx.size() || nidx < 0) nidx = (int)df->def.idx.size();
    if (dat < 0) dat = free_run(0, nidx + 1);
    for (int i = 0; i <= nidx; i++)
      if (slots_.count(dat + i)) {
        g_store->close(id_, df);
        r.err = 46;  // a number already in use
        return true;
      }
    if (q.fn == (int16_t)8543) {
      if (int ke = keep_pending_ksd(*df)) {
        g_store->remove(id_, df);
        r.err = (int16_t)ke;
        return true;
      }
      keep_xcre(*df);
      // a member set is listed in its host, as CREDATX8's members are
      std::string hn, mem;
      Slot *host = nullptr;
      if (split_member(name, hn, mem) && open_check(name, &host) == 0 && host) add_member(*g_store, *host->f, mem + dext);
    }
    attach(df, dat, nidx, mode, r);
    repl_.opened(*df, name + dext);  // the name an open by name takes
    r.qbr3 = nidx + 1;
    return true;
  }
  case 8548: {  // PUTIFILX8: the definition of the open set its tfilno names, stored again
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r, false)) return true;
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    int dat = nums.tfilno;
    Slot *d = slot(dat);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    r.err = (int16_t)g_store->put_definition(*d->f, def);
    return true;
  }
  case 9156: case 8394: {  // OPNRFILX, OPNFILX
    // A block with a file password comes encrypted under the logon's hash.
    Bytes ob;
    size_t used = 0;
    if (!open_block(q.data, 268, c_.user_hash, ob, used)) {
      r.err = !q.data.empty() && q.data[0] == 2 && c_.user_hash.empty() ? 454 : 12;
      return true;
    }
    int mode = (int16_t)c_.get16(&ob[0]);
    std::string name((const char *)&ob[12], strnlen((const char *)&ob[12], 256));
    std::string word = text_of(ob, 2).substr(0, 10);
    OPENSSL_cleanse(ob.data(), ob.size());
    if ((mode & 0x1) && txn_.active() && shared_open_fault_hits(c_.o.fault, r.err)) {
      OPENSSL_cleanse(&word[0], word.size());
      if (q.fn == (int16_t)9156) r.qblg = -1;
      return true;
    }
    // "Open if not open yet" (extended open mode 0x10, the high word of
    // OPNFILX): a file this connection holds already answers its number
    // with the system code -1043, and is not opened twice.
    if (q.fn == (int16_t)8394 && (q.hw & 0x10)) {
      std::string path;
      if (open_check(name) == 0 && g_store->resolve(name, path))
        for (auto &s : slots_)
          if (s.second.idx < 0 && s.second.f && s.second.f->path == path) {
            r.sys = -1043, r.qbef32 = s.first;
            return true;
          }
    }
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = open_check(name);
    if (!e && g_security->is_security_name(name)) mode |= 0x8;  // changed only through SECURITY
    if (!e) e = g_store->open(id_, name, "", mode, df, sys);
    if (!e && (mode & kSuperHostMode) && !is_host(*df)) {
      g_store->close(id_, df);
      e = kNoSuperfile;
    }
    if (!e && !fileword(df, word, false, r)) e = r.err;
    OPENSSL_cleanse(&word[0], word.size());
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      if (q.fn == (int16_t)9156) r.qblg = -1;
      return true;
    }
    int nidx = q.fn == (int16_t)9156 ? (int)df->def.idx.size() : 0;
    if (q.fn == (int16_t)9156) {
      // The set's index files must be there: a missing member is 12 with
      // ENOENT, and the member's number (from 1) tells it is an index.
      for (size_t m = 0; m < df->markers.size(); m++) {
        struct stat st;
        if (lstat(df->markers[m].c_str(), &st) != 0) {
          g_store->close(id_, df);
          r.err = 12, r.sys = ENOENT, r.qbef32 = (int32_t)m + 1, r.qblg = -1;
          return true;
        }
      }
    }
    int dat = q.fn == (int16_t)9156 ? free_run(fno, nidx + 1) : fno;
    if (slots_.count(dat)) {
      g_store->close(id_, df);
      r.err = 46;
      return true;
    }
    attach(df, dat, nidx, mode, r);
    repl_.opened(*df, name);
    r.qblg = dat, r.qbr3 = nidx + 1;
    return true;
  }
  case 352: case 349: case 273: case 274: case 12:  // CLIFIL, DELIFIL, CLRFIL, DELRFIL, CLSFIL
  case 3: {                                           // DELFIL: a data file (with what it holds)
    Slot *s = slot(fno);
    if (!s) {
      r.err = 26;
      return true;
    }
    if (q.fn == 3 && s->idx >= 0) {
      // An index file: deleted by a connection that holds its set alone,
      // the set staying open until it is closed.
      if (!may_write(*s) || s->f->excl != id_) {
        r.err = 12, r.sys = -8;
        return true;
      }
      if (g_store->drop_index_file(*s->f, s->idx) != kOk) r.err = 12;
      return true;
    }
    if (q.fn == 12 && s->idx >= 0) {
      slots_.erase(fno);
      r.qbr3 = 1;
      return true;
    }
    int dat = s->idx >= 0 ? s->datno : fno;
    std::shared_ptr<DataFile> f = slot(dat) ? slot(dat)->f : s->f;
    int count = 0;
    for (auto &e : slots_)
      if (e.second.f == f) count++;
    bool del = q.fn == 349 || q.fn == 274 || q.fn == 3;
    if (del && !g_store->writable(id_, *f)) {
      r.err = 12;
      return true;
    }
    if (del && q.fn == 3) repl_.note_delete_data(*f);
    else if (del) repl_.note_delete_set(*f);
    detach(dat);
    if (del && g_store->remove(id_, f) != kOk) r.err = 12;
    r.qbr3 = q.fn == 12 ? 1 : count;
    return true;
  }
  case 296: case 1400: {  // ADDREC, ADDVREC
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    if (!may_write(*d)) {
      r.err = kBadWrite;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    load_conditions(*d->f);
    Bytes rec = q.data;
    if (q.fn == 296) rec.resize((size_t)d->f->def.reclen);
    int soff = 0, slen = 0;
    int64_t serial = 0;
    if (serial_field(d->f->def, soff, slen) && slen >= 4 && (size_t)(soff + 4) <= rec.size()) {
      Bytes keep;
      if (g_store->get_meta(*d->f, "keepserial", keep) && keep.size() == 1 && keep[0] == 1) {
        // PUTHDR 23: the serial value the record brings is kept (a copy
        // of another file's records), the counter not below it.
        serial = c_.get32(&rec[(size_t)soff]);
        if (serial > g_store->serial(*d->f)) g_store->set_serial(*d->f, serial);
      } else {
        serial = g_store->next_serial(*d->f);
        c_.put32(&rec[(size_t)soff], (uint32_t)serial);
      }
    }
    if (int ie = ext_identity_assign(*d->f, rec, c_.big)) {
      r.err = (int16_t)ie;
      return true;
    }
    autotime_stamp(*g_store, *d->f, rec, nullptr, c_.big);
    int64_t pos = 0;
    int bad = -1;
    int e = g_store->add(*d->f, rec, pos, bad);
    if (e == kDupKey) r.qbef32 = fno + 1 + bad;
    if (e) {
      r.err = (int16_t)e;
      return true;
    }
    d->current = pos;
    repl_.note_record(*d->f, 3, {}, rec);
    r.qblg = (int32_t)pos, r.qblg2 = (int32_t)(pos >> 32);
    r.qbrv = (int32_t)serial;
    return true;
  }
  case 297: case 1401: case 261: case 264:  // RWTREC, RWTVREC, DELREC, DELVREC
  case 1399: {                              // RWTPREC: the first bytes replaced, the rest kept
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    if (!d->current) {
      r.err = kNoRecord;
      return true;
    }
    if (!may_write(*d)) {
      r.err = kBadWrite;
      return true;
    }
    if (g_store->locked_by_other(id_, *d->f, d->current)) {
      r.err = kNoLock;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    load_conditions(*d->f);
    int bad = -1, e = 0;
    Bytes before;
    if (repl_.replicated(*d->f)) g_store->read(*d->f, d->current, before);
    if (q.fn == 261 || q.fn == 264) {
      e = g_store->erase(*d->f, d->current);
      if (!e) d->current = 0;
      if (!e) repl_.note_record(*d->f, 5, {}, before);
    } else {
      Bytes rec = q.data;
      if (q.fn == 297) rec.resize((size_t)d->f->def.reclen);
      if (q.fn == 1399 && !(e = g_store->read(*d->f, d->current, rec))) {
        if (rec.size() < q.data.size()) rec.resize(q.data.size());
        std::copy(q.data.begin(), q.data.end(), rec.begin());
      }
      Bytes old;
      if (!e && !g_store->read(*d->f, d->current, old)) autotime_stamp(*g_store, *d->f, rec, &old, c_.big);
      if (!e) e = g_store->rewrite(*d->f, d->current, rec, bad);
      if (!e) repl_.note_record(*d->f, 4, before, rec);
      // Unlock-after-rewrite (operation word 0x2): the record's lock goes
      // with the rewrite, kept like any free inside a transaction.
      if (!e && ops_ && (*ops_ & 0x2u) && txn_.may_free()) (void)g_store->lock(id_, *d->f, d->current, 0);
      if (e == kDupKey) r.qbef32 = fno + 1 + bad;
      r.qblg = (int32_t)d->current;
    }
    r.err = (int16_t)e;
    return true;
  }
  case 338: case 339: case 340: case 341: case 342:  // EQLREC ... LTREC
  case 2346: case 2347: case 2348: case 2349:         // NXTREC ... LSTREC
  case 325: case 326: case 327: case 328: case 329:   // EQLVREC ... LTVREC
  case 2408: case 2409: case 2410: case 2411: {       // NXTVREC ... LSTVREC
    Slot *s = slot(fno);
    Slot *d = data_slot(fno);
    if (!s || !d) {
      r.err = 26;
      return true;
    }
    bool var = n >= 69 && n <= 73 ? true : n >= 104 && n <= 107;
    Cursor found;
    Op op = op_of(n);
    Bytes target = q.data;
    if (s->idx >= 0) native_target(s->f->def.idx[(size_t)s->idx], target);
    int e = g_store->find(*s->f, s->idx, op, target, s->cur, found);
    while (!e && d->filter && !passes(*d, found.pos)) {
      // A record the filter refuses is stepped over in the search's direction.
      op = op == Op::Eq ? Op::Eq : (op == Op::Le || op == Op::Lt || op == Op::Last || op == Op::Prev) ? Op::Prev : Op::Next;
      if (op == Op::Eq) e = kNotFound;
      else {
        Cursor from = found;
        e = g_store->find(*s->f, s->idx, op, q.data, from, found);
      }
    }
    if (e) {
      r.err = (int16_t)(e == kNoRecord ? kNotFound : e);
      return true;
    }
    if ((q.mp & 0x20) && g_store->locked_by_other(id_, *d->f, found.pos)) {
      r.err = kNoLock;  // a read under operation flag 0x20 takes what it finds
      return true;
    }
    move_into(s->cur, found, *d, r, var, q.ol);
    return true;
  }
  case 2350: case 2903: case 3041: {  // RRDREC, REDIREC, REDIVREC
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    int64_t pos = q.fn == 2350 ? d->current : (int64_t)(uint32_t)q.lg;
    if (!pos) {
      r.err = kNoRecord;
      return true;
    }
    read_into(*d, pos, r, q.fn == 3041, q.sz, 153);
    if (q.fn == 3041 && r.err == 0 && vlen_fault(c_.o.fault) < 0) r.qbsz = (int32_t)r.out.size();
    return true;
  }
  case 393: case 2442: case 2443: case 2448: case 2449:  // FRERNG, FRSRNG, FRSVRNG, LSTRNG, LSTVRNG
  case 2450: case 2451: case 2452: case 2453:             // NXTRNG, NXTVRNG, PRVRNG, PRVVRNG
    range_read(q, n, r);
    return true;
  case 1856: case 1860: {  // SETCURI (1856 with the record's image): the position becomes current
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    int64_t pos = (int64_t)(uint32_t)q.lg;
    Bytes rec;
    if (!pos || g_store->read(*d->f, pos, rec)) {
      r.err = kNoRecord;
      return true;
    }
    d->current = pos;
    // a physical-order read goes on from it as well
    d->cur = Cursor{true, Bytes(), pos};
    // the set's indexes stand at the record's keys, so that their next
    // and previous reads go on from it
    for (auto &e : slots_)
      if (e.second.f == d->f && e.second.idx >= 0 && e.second.datno == d->datno)
        e.second.cur = Cursor{true, g_store->make_key(*d->f, e.second.idx, rec), pos};
    r.qblg = (int32_t)pos;
    return true;
  }
  case 3450: {  // REDVREC: the current record again into the room of the length word
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (!d->current) {
      r.err = kNoRecord;
      return true;
    }
    read_into(*d, d->current, r, true, q.sz, 153);
    return true;
  }
  case 1461: {  // GETVLEN
    Slot *d = data_slot(fno);
    Bytes rec;
    if (!d || !d->current || g_store->read(*d->f, d->current, rec)) {
      r.err = d ? kNoRecord : 26;
      return true;
    }
    int64_t faulted = vlen_fault(c_.o.fault);
    r.qbsz = faulted >= 0 ? (int32_t)faulted : (int32_t)rec.size();
    return true;
  }
  case 672: case 674: case 926: {  // DATENT, SERIALNUM, GETCURP
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    // With operation bit 0x80000 on, SERIALNUM advances the counter and
    // answers the new value (the record API hands out dictionary uids so).
    const bool advance = q.fn == 674 && ops_ && (*ops_ & 0x80000u);
    int64_t v = q.fn == 672 ? g_store->count(*d->f)
                : q.fn == 674 ? (advance ? g_store->next_serial(*d->f) : g_store->serial(*d->f))
                              : d->current;
    r.qblg = (int32_t)v, r.qblg2 = (int32_t)(v >> 32);
    return true;
  }
  case 1: {  // PUTFIL: the set's open mode (the mode word), for the data file and its indexes
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    int sys = 0, mode = q.md;
    if (g_security->is_security_name(d->f->path)) mode |= 0x8;  // changed only through SECURITY
    int e = g_store->change_mode(id_, *d->f, mode, sys);
    r.err = (int16_t)e, r.sys = (int16_t)sys;
    if (!e)
      for (auto &s : slots_)
        if (s.second.f == d->f) s.second.mode = mode;
    return true;
  }
  case 716: {  // LOKREC
    // The free-all forms carry their form in a negative file number with
    // mode 18: every lock of the connection goes.
    if (fno < 0 && q.md == 18) {
      g_store->unlock_all(id_);
      return true;
    }
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.md == 26) {  // whether any connection holds a lock on the file: 1 or 0 in the system code
      r.sys = g_store->file_locks(d->f->path).empty() && !g_store->file_locked(d->f->path) ? 0 : 1;
      return true;
    }
    int held = 0;
    // Locks taken inside a transaction are kept until its end.
    bool freeing = q.md == 0 || q.md == 18 || q.md == 22 || q.md == 25;
    std::optional<LockWait> w;
    if (waits(q.md)) w = wait_of(*d->f);
    int e = freeing && !txn_.may_free()
                ? kOk
                : g_store->lock(id_, *d->f, (int64_t)(uint32_t)q.lg, q.md, &held, w ? &*w : nullptr);
    if (q.md == 21 || q.md == 27) r.sys = (int16_t)held;  // the lock queries answer in the system code
    r.err = (int16_t)(e == kOk || e == kNoLock || e == kNotLocked || e == kLockTimeOut ? e : 116);
    return true;
  }
  case 9899: {  // BLKIREC (21), vxLOKLST (30), identity fields (49-53); the rest in ext.cpp
    if (q.md == 55) {  // vxSETCOMPRESS: kept for the sets created next
      set_compress(q, r);
      return true;
    }
    if (q.md == 61 || q.md == 63) {  // callback lists and full-text indexes (fulltext.cpp)
      fulltext_call(q, r);
      return true;
    }
    if (q.md == 21) {
      blocking_read(q, r);
      return true;
    }
    if (q.md == 35) {  // vxLOKTIMOUT: the time-out (long value) of a data file's waits, or of all (-1)
      const int secs = q.lg > 0 ? (int)q.lg : -1;  // 0 or less: back to the default
      if (fno == -1) {
        lock_timeout_all_ = secs;
        return true;
      }
      // Kept by the number, for the data file open (or opened next) under
      // it; its close drops it.
      if (secs < 0) file_lock_timeouts_.erase(fno);
      else file_lock_timeouts_[fno] = secs;
      return true;
    }
    if (q.md == 60 && q.data.size() >= 8 && (c_.get16(&q.data[2]) == 9 || c_.get16(&q.data[2]) == 10)) {
      deferred_load(q, r);
      return true;
    }
    if (q.md == 46 || q.md == 47) {  // vxDISTINCTestXtd, vxDISTINCTsetXtd
      // Per leading segment count k (1 to the segments asked for, at most
      // the index's): a 16-byte entry of four words in the connection's
      // order: k, 0, and the number of distinct keys told apart by their
      // first k segments (high, low). The size value answers the entries
      // given; the set's action is taken and kept nowhere.
      Slot *x = slot(fno);
      if (!x || x->idx < 0) {
        r.err = x ? 48 : 26;
        return true;
      }
      const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
      int32_t n = q.sz;
      if (n < 0 || n > 4096) {
        r.err = 749;
        return true;
      }
      if (n > (int32_t)ix.segs.size()) n = (int32_t)ix.segs.size();
      int len = 0, kp = ix.keylen;  // never past the key itself
      r.out.assign((size_t)n * 16, 0);
      for (int32_t k = 0; k < n; k++) {
        len += ix.segs[(size_t)k].len;
        int64_t c = g_store->prefix_count(*x->f, x->idx, kp > 0 ? std::min(len, kp) : len);
        c_.put32(&r.out[(size_t)k * 16], (uint32_t)(k + 1));
        c_.put32(&r.out[(size_t)k * 16 + 8], (uint32_t)(c >> 32));
        c_.put32(&r.out[(size_t)k * 16 + 12], (uint32_t)c);
      }
      r.qbsz = n;
      return true;
    }
    if (q.md == 20 || q.md == 43) {  // ALCRNG, ESTRNG
      range_define(q, r);
      return true;
    }
    if (q.md >= 73 && q.md <= 76) {  // automatic time-stamp fields (autotime.cpp)
      Slot *d = slot(fno);
      if (!d || d->idx >= 0) {
        r.err = d ? 48 : 26;
        return true;
      }
      // a change of the definition is a write: 42 while another
      // connection's transaction holds the file
      WriteGate gate;
      if (q.md != 75 && !enter_write(d->f, gate, r)) return true;
      ExtReply er;
      autotime_call(*g_store, *d->f, {id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, q.data}, er);
      r.err = er.err, r.qblg = er.qblg, r.qbsz = er.qbsz, r.out = std::move(er.out);
      return true;
    }
    if (q.md == 5) {  // GETXCREBLK: the block kept for the physical file
      Slot *x = slot(fno);
      if (!x) {
        r.err = 26;
        return true;
      }
      Bytes b;
      if (!g_store->get_def(*x->f, kXcreDef, xcre_number(*x), b) || b.size() != 64) {
        r.err = 408;
        return true;
      }
      r.out = b;
      return true;
    }
    if (ext_conn_call(q, r)) return true;  // open files, users, locks, snapshots ... (conninfo.cpp)
    if (q.md == 48) {  // vxVERIFYidx (ext.cpp)
      Slot *x = slot(fno);
      if (!x || x->idx < 0) {
        // The number after a set's last index: no such index (22), which
        // ends a walk over the indexes.
        r.err = x ? 48 : slot(fno - 1) ? 22 : 26;
        return true;
      }
      ExtReply er;
      ext_verify({id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, q.data},
                 g_store->key_count(*x->f, x->idx, false), er);
      r.err = er.err, r.qblg = er.qblg, r.qbrv = er.qbrv, r.out = std::move(er.out);
      return true;
    }
    if (q.md == 8) {  // vxksegswpchk: this store keeps Unicode units as they come, nothing to swap
      Slot *x = slot(fno);
      if (!x || x->idx < 0) r.err = x ? 48 : 26;
      r.qblg = 0;
      return true;
    }
    if (q.md == 1 || q.md == 2) {  // PUTKSEGDEF, GETKSEGDEF: an index segment's definition
      Slot *x = slot(fno);
      if (!x || x->idx < 0) {
        r.err = x ? 48 : 26;
        return true;
      }
      if (q.data.size() != 68) {
        r.err = 749;
        return true;
      }
      int32_t segno = (int32_t)c_.get32(&q.data[0]);
      if (segno < 0 || segno >= 32) {
        r.err = 749;
        return true;
      }
      int alt = x->idx * 32 + segno;
      if (q.md == 1) {
        g_store->put_def(*x->f, kKsegDef, alt, Bytes(q.data.begin() + 4, q.data.begin() + 68));
        return true;
      }
      Bytes def;
      if (!g_store->get_def(*x->f, kKsegDef, alt, def) || def.size() < 64) {
        r.err = 408;
        return true;
      }
      if (q.sz < (int32_t)def.size()) {
        // too small: the size needed goes back in kseg_rsv1
        uint32_t need = (uint32_t)def.size();
        def.resize(64);
        c_.put32(&def[24], need);
        r.err = 153;
      }
      r.out = def;
      return true;
    }
    if (q.md >= 49 && q.md <= 53) {
      Slot *d = slot(fno);
      if (!d || d->idx >= 0) {
        r.err = d ? 48 : 26;
        return true;
      }
      ExtReply er;
      ext_identity(*d->f, {id_, q.md, q.fl32, q.lg, q.sz, q.ol, q.hw, c_.big, q.data}, er);
      r.err = er.err, r.qblg = er.qblg, r.out = std::move(er.out);
      if (!r.err) repl_.note_identity(*d->f, q.md, q.lg, q.sz, q.hw, q.data);
      return true;
    }
    if (q.md != 30) return false;
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    std::vector<int> who = g_store->lock_holders(*d->f, (int64_t)(uint32_t)q.lg);
    // The counts always; as many 68-byte entries as the room holds.
    size_t room = q.ol >= 8 ? ((size_t)q.ol - 8) / 68 : 0;
    r.out.assign(8 + 68 * std::min(room, who.size()), 0);
    if (q.ol < 8) r.out.clear();
    if (r.out.size() >= 8) c_.put32(&r.out[0], (uint32_t)who.size()), c_.put32(&r.out[4], 0);
    for (size_t i = 0; i < who.size() && 8 + 68 * (i + 1) <= r.out.size(); i++) {
      unsigned char *e = &r.out[8 + 68 * i];
      c_.put32(e, (uint32_t)who[i]);
      std::string u = "task" + std::to_string(who[i]);
      std::memcpy(e + 4, u.data(), u.size());
      std::memcpy(e + 36, "localhost", 9);
    }
    return true;
  }
  case 3405: {  // the key map of a data file
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    int32_t n = q.sz / 4;
    if (n < 0 || n > 1024) n = 0;
    std::vector<int32_t> map((size_t)n, -1);
    int soff = 0, slen = 0;
    bool srl = serial_field(d->f->def, soff, slen);
    if (n > 0) map[0] = srl ? soff + 1 : 0;
    int k = 1;
    for (auto &e : slots_)
      if (e.second.f == d->f && e.second.idx >= 0 && e.second.datno == fno && k <= 32 && k < n)
        map[(size_t)k++] = e.first;
    if (n > 34) map[34] = srl ? slen : -1;
    r.out.resize((size_t)n * 4);
    for (int32_t i = 0; i < n; i++) c_.put32(&r.out[(size_t)i * 4], (uint32_t)map[(size_t)i]);
    return true;
  }
  case 3404: {  // the segment list of an index: 99 words
    Slot *x = slot(fno);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    const IndexDef &ix = x->f->def.idx[(size_t)x->idx];
    std::vector<int16_t> w(99, 0);
    w[0] = (int16_t)(ix.nulkey & 0xF), w[1] = (int16_t)ix.empchr, w[2] = (int16_t)ix.segs.size();
    size_t k = 3;
    for (size_t i = 0; i < ix.segs.size() && i < 31; i++, k += 3)
      w[k] = (int16_t)ix.segs[i].off, w[k + 1] = (int16_t)ix.segs[i].len, w[k + 2] = (int16_t)ix.segs[i].mode;
    w[k] = -1;
    size_t n = std::min<size_t>(99, (size_t)std::max(q.sz, 0) / 2);
    r.out.resize(n * 2);
    for (size_t i = 0; i < n; i++) c_.put16(&r.out[i * 2], (uint16_t)w[i]);
    return true;
  }
  case 717: case 724: {  // ESTKEY, RNGENT
    Slot *s = slot(fno);
    if (!s || s->idx < 0 || q.data.size() < 2048) {
      r.err = s ? 48 : 26;
      return true;
    }
    Bytes lo(q.data.begin(), q.data.begin() + 1024), hi(q.data.begin() + 1024, q.data.begin() + 2048);
    r.qblg = (int32_t)g_store->range_count(*s->f, s->idx, lo, hi);
    return true;
  }
  case 982: {  // OPNICON: keyno in the position word, a wished number in the mode
    if (q.lg == -1) {  // the whole file set
      Slot *d = data_slot(fno);
      if (!d) {
        r.err = 26;
        return true;
      }
      int id = q.md > 0 && !contexts_.count(q.md) && !set_contexts_.count(q.md) ? q.md : 0;
      while (!id || contexts_.count(id) || set_contexts_.count(id)) id = next_context_++;
      set_contexts_[id].datno = d->datno;
      r.qbsh = (int16_t)id;
      return true;
    }
    Slot *x = slot(q.lg);
    if (!x || x->idx < 0 || !slot(fno)) {
      r.err = x ? 48 : 26;
      return true;
    }
    int id = q.md > 0 && !contexts_.count(q.md) && !set_contexts_.count(q.md) ? q.md : 0;
    while (!id || contexts_.count(id) || set_contexts_.count(id)) id = next_context_++;
    contexts_[id] = Context{q.lg, Cursor{}};
    r.qbsh = (int16_t)id;
    return true;
  }
  case 8475: case 8476: {  // CHGICON, CLSICON: the file number is the context
    if (set_context_call(q, fno, r)) return true;
    auto it = contexts_.find(fno);
    if (it == contexts_.end()) {
      r.err = 26;
      return true;
    }
    Slot *x = slot(it->second.keyno);
    if (x) {
      // The index's position goes back to its owner, the context's comes in.
      if (x->active >= 0 && contexts_.count(x->active)) contexts_[x->active].cur = x->cur;
      else if (x->active < 0) x->base = x->cur;
      if (q.fn == (int16_t)8475) x->cur = it->second.cur, x->active = fno;
      else if (x->active == fno) x->cur = x->base, x->active = -1;
    }
    if (q.fn == (int16_t)8476) contexts_.erase(it);
    return true;
  }
  case 563: case 51: {  // SETDEFBLKX: {8 bytes, length, total, kind, type, 4 bytes} and the body
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    if (q.data.size() < 24) {
      r.err = 749;
      return true;
    }
    int32_t len = (int32_t)c_.get32(&q.data[8]);
    int kind = (int16_t)c_.get16(&q.data[16]);
    if (len < 0 || (size_t)len > q.data.size() - 24 || (kind != 1 && kind != 2) ||
        (kind == 1 && len < 16)) {
      r.err = 749;
      return true;
    }
    g_store->put_def(*d->f, kind, q.lg, Bytes(q.data.begin() + 24, q.data.begin() + 24 + len));
    return true;
  }
  case 4022: {  // GETIFILX: the definition the set was made with (number 0 only)
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.sz != 0) {
      r.err = 408, r.qbsz = 0;
      return true;
    }
    Bytes b = d->f->def.packed;
    if (c_.big && !turn_definition(b, false)) {
      r.err = 198, r.qbsz = 0;
      return true;
    }
    r.qbsz = (int32_t)b.size();
    if (q.ol >= 0 && (size_t)q.ol < b.size()) b.resize((size_t)q.ol);
    r.out = b;
    return true;
  }
  case 642: case 643: case 644: case 666: case 667:  // ADDKEY, LOADKEY, DELCHK, DELBLD, EQLKEY
  case 17046: case 17047: case 17048: case 17049:     // GTEKEY, GTKEY, LTKEY, LTEKEY
  case 19100: case 19101: case 19108: case 19109:     // FRSKEY, LSTKEY, NXTKEY, PRVKEY
  case 1749: case 673: case 680: case 687:            // ORDKEY, IDXENT, vxDISTINCTest, vxDISTINCTset
  case 19144:                                         // FRCKEY
  case 3517: case 2238: {                             // GETCURK, GETCURKL
    Slot *x = slot(fno);
    if (x && x->idx < 0 && q.fn == (int16_t)673 && (x->f->def.filmod & 0x4)) {
      // IDXENT of a variable-length data file: its deleted records, none
      // in this store (a deleted record is gone at once)
      r.qblg = 0, r.qblg2 = 0;
      return true;
    }
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    key_call(q, *x, r);
    return true;
  }
  case 49: case 2098: {  // SETALTSEQ, GETALTSEQ: 512 bytes kept by index as they came
    Slot *x = slot(fno);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    if (q.fn == 49) {
      if (q.data.size() < 512) r.err = 749;
      else g_store->put_def(*x->f, 3, x->idx, Bytes(q.data.begin(), q.data.begin() + 512));
      return true;
    }
    Bytes seq;
    if (!g_store->get_def(*x->f, 3, x->idx, seq)) r.err = 438;  // the index has no sequence
    else r.out = seq;
    return true;
  }
  case 54: {  // SETVARBYTS: the two pad bytes kept with the file
    Slot *d = data_slot(fno);
    if (!d || q.data.size() < 2) {
      r.err = d ? 749 : 26;
      return true;
    }
    g_store->put_def(*d->f, 4, 0, Bytes(q.data.begin(), q.data.begin() + 2));
    return true;
  }
  case 36: {  // vxRENFIL: a data file of this connection to the name sent (as given)
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    const void *z = memchr(q.data.data(), 0, q.data.size());
    if (!z || q.data[0] == 0) {
      r.err = 749;
      return true;
    }
    if (!may_write(*d) || g_security->is_security_name((const char *)q.data.data())) {
      r.err = !may_write(*d) ? 48 : kNoPermission;  // the security files keep their names
      return true;
    }
    int sys = 0;
    r.err = (int16_t)g_store->rename(id_, *d->f, std::string((const char *)q.data.data()), nullptr, sys);
    r.sys = (int16_t)sys;
    if (r.err == kOpenFail && sys == EEXIST) r.err = kTargetExists;
    return true;
  }
  case 8542: case 8549: {  // RBLIFILX8, CMPIFILX8: the named set's indexes derived again from its records
    if (rebuild_final_ && rebuild_fn_ == q.fn) {
      r = *rebuild_final_;
      rebuild_final_.reset();
      return true;
    }
    rebuild_final_.reset();
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r)) return true;
    if (g_security->is_security_name(name)) {
      r.err = kNoPermission;  // changed only through SECURITY
      return true;
    }
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    // The temporary-file member says how: -101 and -200 purge duplicate
    // keys, -99 and -200 keep the definition sent.
    int tf = nums.tfilno;
    bool purge = tf == -101 || tf == -200, keep = tf == -99 || tf == -200;
    // Below -1 without 0x4000: the negated rebuild options (0x4 purge
    // duplicate keys, 0x20 the compression switched to what the
    // connection's vxSETCOMPRESS says, 0x200 repair).
    bool recompress = false;
    if (tf < -1 && !(tf & 0x4000)) {
      const int options = -(tf | 0x4000);
      purge = (options & 0x4) != 0, recompress = (options & 0x20) != 0;
    }
    std::string dext = extn(head, 46, ".dat"), iext = extn(head, 54, ".idx");
    std::shared_ptr<DataFile> df;
    int sys = 0;
    int e = open_check(name);
    if (!e) e = g_store->open(id_, name, dext, 0, df, sys);
    if (e) {
      r.err = (int16_t)e, r.sys = (int16_t)sys;
      return true;
    }
    if (!fileword(df, text_of(head, 36).substr(0, 10), false, r)) return true;
    std::vector<std::string> markers;
    if (keep && !g_store->marker_paths(name, iext, def, markers)) {
      g_store->close(id_, df);
      r.err = 12;
      return true;
    }
    int bad = -1;
    int64_t purged = 0;
    e = g_store->rebuild_set(*df, purge, keep ? &def : nullptr, keep ? &markers : nullptr, bad, purged);
    if (!e && recompress) {
      if (compress_) g_store->put_meta(*df, "compress", Bytes{1});
      else g_store->drop_meta(*df, "compress");
      compress_ = false;
    }
    g_store->close(id_, df);
    r.err = (int16_t)e;
    r.qblg = (int32_t)purged;
    if (q.vr & 0x4000) {
      // One progress reply before the result, the rebuild being done: kind
      // 109 with its text, then the 12-byte status in the connection's
      // order (its length 12, the per cent done, the word the client
      // answers with, 0).
      rebuild_final_ = r;
      rebuild_fn_ = q.fn;
      Reply p;
      std::string text = (q.fn == (int16_t)8549 ? "compacting " : "rebuilding ") + name;
      p.out.assign(text.begin(), text.end());
      p.out.push_back(0);
      Bytes st(12, 0);
      c_.put32(&st[0], 12);
      c_.put32(&st[4], 100);
      p.out.insert(p.out.end(), st.begin(), st.end());
      p.qbrv = 109;
      p.qblg = 100;
      r = p;
    }
    return true;
  }
  case 8562: {  // RENIFILX: the open set (tfilno of the definition) to the definition's names
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r)) return true;
    if (!c_.admin && g_security->is_security_name(name)) {
      r.err = kNoPermission;
      return true;
    }
    DefNumbers nums;
    if (!definition_numbers(def, r, nums)) return true;
    int tf = nums.tfilno;
    Slot *d = slot(tf);
    if (!d || d->idx >= 0 || !may_write(*d)) {
      r.err = d ? 48 : 26;  // read-only opens (the security files among them) keep their names
      return true;
    }
    std::string dext = extn(head, 46, ".dat"), iext = extn(head, 54, ".idx");
    std::vector<std::string> markers;
    if (def.idx.size() != d->f->def.idx.size() || !g_store->marker_paths(name, iext, def, markers)) {
      r.err = 12;
      return true;
    }
    int sys = 0;
    uint32_t was = repl_.id_of(*d->f);
    r.err = (int16_t)g_store->rename(id_, *d->f, name + dext, &markers, sys);
    r.sys = (int16_t)sys;
    if (r.err == kOpenFail && sys == EEXIST) r.err = kTargetExists;
    if (!r.err) {
      // The definition kept with the set takes the names sent.
      g_store->rename_definition(*d->f, def.packed);
      repl_.note_rename(*d->f, was, def.packed, dext, iext);
      repl_.opened(*d->f, name + dext);  // later changes name the file by its new name
    }
    return true;
  }
  case 8454: case 8459: case 8582: case 8455:  // ALCSET, FRESET, FRESETN, CHGSET
    if (q.fn == (int16_t)8459) sets_.clear(), cur_set_ = 0;
    else if (q.fn == (int16_t)8582) sets_.erase(fno);
    else if (q.fn == (int16_t)8455) cur_set_ = fno;
    return true;
  case 336: case 337: case 2356: case 2351: case 2352:  // FRSSET, LSTSET, MIDSET, NXTSET, PRVSET
  case 311: case 312: case 2361: case 2412: case 2413: {  // and the variable forms
    Slot *x = slot(fno);
    Slot *d = data_slot(fno);
    if (!x || !d || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    set_call(q, *x, *d, r);
    return true;
  }
  case 3767: {  // GETDODAX: mode 1 the schema map, 2 the field names; the number in the size word
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    Bytes body;
    if (q.md == 4) {
      // The field list: built from the schema and names stored for the
      // file's own schema (number 0).
      if (q.sz != 0 || !field_list(*d->f, body)) {
        r.err = 401, r.qbsz = 0;
        return true;
      }
    } else if ((q.md != 1 && q.md != 2) || !g_store->get_def(*d->f, q.md, q.sz, body)) {
      r.err = q.md == 1 || q.md == 2 ? 401 : 116, r.qbsz = 0;
      return true;
    }
    r.qbsz = (int32_t)body.size();
    if (q.ol >= 0 && (size_t)q.ol < body.size()) body.resize((size_t)q.ol);
    r.out = body;
    return true;
  }
  case 728: {  // PUTHDR (kNoAlterMode: our own mark of a file that refuses alteration)
    if (fno >= -3 && fno <= -1) return true;  // the session's marks (-1 to -3): taken, kept nowhere
    Slot *d = data_slot(fno);
    if (!d) {
      r.err = 26;
      return true;
    }
    if (q.md == 1) g_store->set_serial(*d->f, (uint32_t)q.lg);
    if (q.md == 23) g_store->put_meta(*d->f, "keepserial", Bytes{(unsigned char)(q.lg == 1)});
    // 20 switches header bits on, 21 off: the transaction-dependent one
    // (0x10) is kept and told by GETFIL 33.
    if ((q.md == 20 || q.md == 21) && (q.lg & 0x10)) g_store->put_meta(*d->f, "trandep", Bytes{(unsigned char)(q.md == 20)});
    if (q.md == kNoAlterMode) g_store->put_meta(*d->f, "noalter", Bytes{(unsigned char)(q.lg == 1)});
    if (q.md == 25) {  // the maximum partition members, kept in the connection's order
      Bytes v(4);
      c_.put32(v.data(), (uint32_t)q.lg);
      g_store->put_meta(*d->f, "ptmaxmbr", v);
    }
    if (q.md == 24) {
      bool was = repl_.replicated(*d->f);
      g_store->put_def(*d->f, kReplFlagKind, 0, Bytes{(unsigned char)(q.lg == 1)});
      if (!was && q.lg == 1) repl_.note_create_set(*d->f);
    }
    return true;
  }
  case 641: {  // PTADMIN: the partition settings a create makes; administration 454
    if (q.md != 8192 && q.md != 132) {  // the rule text, the base raw number
      r.err = 454;
      return true;
    }
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    if (q.md == 132) {
      Bytes v(4);
      c_.put32(v.data(), (uint32_t)q.lg);
      g_store->put_meta(*d->f, "ptbase", v);
      return true;
    }
    // The rule as the partition rule resource (type 0, number 10): its
    // text 16 bytes in, after an empty name; no text is "none".
    std::string rule;
    if (!q.data.empty()) rule.assign((const char *)q.data.data(), strnlen((const char *)q.data.data(), q.data.size()));
    if (rule.empty()) rule = "none";
    Bytes body(16, 0);
    c_.put32(&body[4], 10);
    body.insert(body.end(), rule.begin(), rule.end());
    body.push_back(0);
    ResRequest rq;
    rq.fn = 1149, rq.sz = (int32_t)body.size(), rq.data = &body, rq.big = c_.big;
    rq.writable = may_write(*d);
    ResAnswer a;
    resource_call(*d->f, rq, a);
    if (a.err == 408) {
      rq.fn = 1150, a = ResAnswer();
      resource_call(*d->f, rq, a);
    }
    r.err = (int16_t)a.err;
    return true;
  }
  case 1150: case 1149: case 123: case 124: case 1702:  // ADDRES, UPDRES, DELRES, ENARES, GETRES
  case 8309: {                                          // vxSETSEG
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    ResRequest rq;
    rq.fn = q.fn, rq.md = q.md, rq.sz = q.sz, rq.ol = q.ol, rq.data = &q.data, rq.big = c_.big;
    rq.writable = may_write(*d);
    WriteGate gate;
    if (q.fn != (int16_t)1702 && q.fn != 124 && !enter_write(d->f, gate, r)) return true;
    ResAnswer a;
    resource_call(*d->f, rq, a);
    r.err = (int16_t)a.err, r.qbrv = a.qbrv, r.qbsz = a.qbsz, r.out = a.out;
    if (!a.err && (q.fn == 1150 || q.fn == 1149 || q.fn == 123))
      repl_.note_resource(*d->f, q.fn == 1150 ? 20 : q.fn == 1149 ? 21 : 22, q.data);
    put_pos(r, a.pos);
    return true;
  }
  case 354: case 355: case 359: {  // PRMIIDX8, TMPIIDXX8, RBLIIDX: indexes of the open data file
    Slot *d = slot(fno);
    if (!d || d->idx >= 0) {
      r.err = d ? 48 : 26;
      return true;
    }
    Bytes head;
    FileDef def;
    std::string name;
    if (!file_set(q, head, def, name, r, false)) return true;
    if (q.fn != 359 && def.idx.size() > 32) {
      r.err = 198;
      return true;
    }
    if (!may_write(*d)) {
      r.err = kBadWrite;
      return true;
    }
    WriteGate gate;
    if (!enter_write(d->f, gate, r)) return true;
    int bad = -1;
    if (q.fn == 359) {
      r.err = (int16_t)g_store->rebuild_indexes(*d->f, bad);
      if (bad >= 0) r.qbef32 = fno + 1 + bad;
      return true;
    }
    size_t had = d->f->def.idx.size();
    int e = g_store->add_indexes(id_, *d->f, def.packed, q.fn == 355, bad);
    if (e) {
      r.err = (int16_t)e, r.sys = e == kOpenFail ? -8 : 0;
      return true;
    }
    // The new indexes under the first free numbers after the data file.
    int n = (int)(d->f->def.idx.size() - had), at = free_run(fno + 1, n), dat = fno;
    std::shared_ptr<DataFile> f = d->f;
    int mode = d->mode;
    for (int i = 0; i < n; i++) {
      Slot x;
      x.f = f, x.idx = (int)had + i, x.datno = dat, x.mode = mode;
      slots_[at + i] = x;
      const IndexDef &ix = f->def.idx[had + (size_t)i];
      put_record(r.out, at + i, ix.keylen, 1 | huge_flag(*f), mode, ix.keytyp + 100 * ix.keydup, dat);
    }
    r.qbr3 = n;
    // Key-segment definitions that came with the request belong to the
    // added indexes.
    if (int ke = keep_pending_ksd(*f, had)) r.err = (int16_t)ke;
    if (q.fn == 354) repl_.note_add_indexes(*f, def.packed);
    return true;
  }
  case 8333: case 142:  // CREIDXX8, CREMEM: index files alone are not kept by this store
    r.err = 454;
    return true;
  case 143: {  // vxDROPIDX: the index leaves its set; the later ones keep their numbers
    Slot *x = slot(fno);
    if (!x || x->idx < 0) {
      r.err = x ? 48 : 26;
      return true;
    }
    if (!may_write(*x)) {
      r.err = kBadWrite;
      return true;
    }
    std::shared_ptr<DataFile> f = x->f;
    int gone = x->idx;
    if (int e = g_store->drop_index(id_, *f, gone)) {
      r.err = (int16_t)e, r.sys = -8;
      return true;
    }
    slots_.erase(fno);
    for (auto &e : slots_)
      if (e.second.f == f && e.second.idx > gone) e.second.idx--;
    r.qbr3 = 1;
    repl_.note_drop_index(*f, gone, "");
    return true;
  }
  case 9444: {  // vxSETENCRYPT: kept for the sets created next, which cryptfile.h enciphers
    if (q.data.empty() || !memchr(q.data.data(), 0, q.data.size())) {
      r.err = 749;
      return true;
    }
    std::string cipher((const char *)q.data.data());
    const size_t z = cipher.size() + 1;
    if (cipher == "98") {  // like the open data file whose number is the key text
      std::string key = z < q.data.size() ? std::string((const char *)&q.data[z], strnlen((const char *)&q.data[z], q.data.size() - z)) : "";
      Slot *src = slot(std::atoi(key.c_str()));
      if (!src) {
        r.err = 26;
        return true;
      }
      Bytes v, k;
      encrypt_ = g_store->get_meta(*src->f, "encrypt", v) ? std::string(v.begin(), v.end()) : "";
      enckey_ = kPlain;
      if (g_store->get_meta(*src->f, "enckey", k) && k.size() == 4)
        enckey_ = (int64_t)((uint32_t)k[0] | (uint32_t)k[1] << 8 | (uint32_t)k[2] << 16 | (uint32_t)k[3] << 24);
    } else if (cipher.empty()) {
      encrypt_.clear(), enckey_ = kPlain;
    } else if (!crypt_enabled()) {
      r.err = kNotServed;  // advanced encryption: no file keys in the server's configuration
    } else {
      // The key bytes name one of the server's file keys: a number of up to
      // 4 bytes, least significant first.
      uint32_t n = 0;
      for (size_t i = z; i < q.data.size() && i < z + 4; ++i) n |= (uint32_t)q.data[i] << (8 * (i - z));
      if (q.data.size() > z + 4 || !crypt_has_key(n)) r.err = 116;
      else encrypt_ = cipher, enckey_ = n;
    }
    return true;
  }
  case 8332: case 3146: case 11339: case 9294:  // CREDATX8, GETMNAME, GETNAM, SECURITY
    return security_call(q, r);
  case 682: {  // GETFIL, the modes not answered by the client
    Slot *s = slot(fno);
    if (!s) {
      r.err = 26, r.qblg = -1;
      return true;
    }
    switch (q.md) {
    case 1: case 0: r.qblg = s->idx >= 0 ? s->f->def.idx[(size_t)s->idx].keylen : s->f->def.reclen; break;
    case 4: r.qblg = s->idx >= 0 ? s->datno : -1; break;
    case 26: {  // the extended mode: 0x40 where positions travel in 8 bytes
      int room = 8;
      if (s->idx < 0) {
        // A data file is a huge file only when its set was made so (the
        // huge-file bit 64 of its extended create block).
        Bytes b;
        room = g_store->get_def(*s->f, kXcreDef, 0, b) && b.size() == 64 && (c_.get32(b.data()) & 64) ? 8 : 0;
      } else {
        const IndexDef &x = s->f->def.idx[(size_t)s->idx];
        int kp = 0;
        for (auto &sg : x.segs) kp += sg.len;
        room = x.keydup ? x.keylen - kp : 0;
      }
      r.qblg = room >= 8 ? 0x40 : 0;
      // 0x08: a data file with the replication flag (PUTHDR 24).
      if (s->idx < 0 && repl_.replicated(*s->f)) r.qblg |= 0x08;
      break;
    }
    case 13: case 29: {
      // The index file an index lives in: the first index's, or the one
      // a later index with a file name of its own starts. 13 the number of
      // indexes that file holds, 29 the index's place among them.
      if (s->idx < 0) {
        r.qblg = -1, r.err = 48;
        break;
      }
      const auto &ix = s->f->def.idx;
      size_t first = (size_t)s->idx;
      while (first > 0 && ix[first].marker.empty()) first--;
      size_t last = first + 1;
      while (last < ix.size() && ix[last].marker.empty()) last++;
      r.qblg = q.md == 13 ? (int32_t)(last - first) : (int32_t)((size_t)s->idx - first);
      break;
    }
    case 21: r.qblg = 0; break;  // alignment
    // Partitions: a set made with the partition bit of its data file's
    // extended create block answers its flags (bit 22), its key number
    // (the block's prtkey) and the maximum members PUTHDR 25 kept; it
    // holds no partition of its own, so first and last are 0.
    case 33: {
      // 0x10: transaction-dependent, as made (the data file's create block)
      // or as switched since (PUTHDR 20, 21)
      r.qblg = partitioned(fno) ? 1 << 22 : 0;
      Slot *d = data_slot(fno);
      Bytes v, x;
      bool dep = false;
      if (d && g_store->get_meta(*d->f, "trandep", v) && v.size() == 1) dep = v[0] == 1;
      else if (d && g_store->get_def(*d->f, kXcreDef, 0, x) && x.size() == 64) dep = (c_.get32(x.data()) & 0x10) != 0;
      if (dep) r.qblg |= 0x10;
      break;
    }
    case 25: r.qblg = 0; break;  // damaged: the store marks no file so
    case 30: {
      Bytes b;
      r.qblg = partitioned(fno) && data_xcre(fno, b) ? (int32_t)c_.get32(&b[36]) : -1;
      break;
    }
    case 38: case 39: r.qblg = 0; break;
    case 32: r.qblg = s->f->def.idx.empty() ? -1 : 0; break;  // the key replication uses
    case 34: {  // the third mode: 0x08 replicated, 0x200 compressed
      Bytes v;
      Slot *d = data_slot(fno);
      r.qblg = (repl_.replicated(*s->f) ? 0x08 : 0) | (d && g_store->get_meta(*d->f, "compress", v) ? 0x200 : 0);
      // 0x400: a fixed-length file kept as a variable-length one (the data
      // file's create block asked for it)
      Bytes x;
      if (d && g_store->get_def(*d->f, kXcreDef, 0, x) && x.size() == 64) {
        if (c_.get32(&x[40]) & 0x400) r.qblg |= 0x400;  // splval, in the maker's order
      }
      Bytes na;
      if (d && g_store->get_meta(*d->f, "noalter", na) && na.size() == 1 && na[0] == 1) r.qblg |= 0x4000;
      break;
    }
    case 23: r.qblg = (int32_t)file_mask(*g_store, *s->f); break;  // the permission mask
    case 19: r.qblg = (int32_t)file_mask(*g_store, *s->f); break;  // the same mask
    case 44: {  // the maximum partition members (0: none)
      Bytes v;
      Slot *d = data_slot(fno);
      r.qblg = d && g_store->get_meta(*d->f, "ptmaxmbr", v) && v.size() == 4 ? (int32_t)c_.get32(v.data()) : 0;
      break;
    }
    case 11: {  // the data file's size in bytes, as its one region says
      struct stat sb;
      Slot *d = data_slot(fno);
      if (!d || stat(d->f->path.c_str(), &sb) != 0) {
        r.qblg = -1, r.err = 26;
        break;
      }
      // The high word travels too: the client reads it with the size.
      const uint64_t n = (uint64_t)sb.st_size;
      r.qblg = (int32_t)(n & 0xFFFFFFFF), r.qblg2 = (int32_t)(n >> 32);
      break;
    }
    default: r.qblg = -1, r.err = 116;
    }
    return true;
  }
  default:
    return false;
  }
}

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
