// vexel-standin: the logon exchange (hashed password), the session calls
// of the engine client, and a request loop that bounds everything a client
// declares. One thread per connection.
#include "standin.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "vexel/vxdigest.h"

namespace vexelsrv {
namespace {

using Bytes = std::vector<unsigned char>;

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

  bool read_full(unsigned char *b, size_t n) {
    size_t have = 0;
    while (have < n) {
      ssize_t r = recv(fd, b + have, n - have, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      have += (size_t)r;
    }
    return true;
  }
  bool write_all(const unsigned char *b, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = send(fd, b + done, n - done, MSG_NOSIGNAL);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += (size_t)w;
    }
    return true;
  }
  // One message; false when the peer left or declared a length out of
  // bounds (the connection is then closed).
  bool read_msg(Bytes &m) {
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

// The logon: true when the client is logged on; admin tells whether the
// user may stop the server.
bool logon(Conn &c, bool &admin, bool &stop_request) {
  const Options &o = c.o;
  Bytes b;
  if (!c.read_msg(b) || b.size() != 128) return false;
  stop_request = (b[74] | b[75] << 8) == 2;
  std::string user((const char *)&b[86], strnlen((const char *)&b[86], 32));
  unsigned char w941[2] = {(unsigned char)(-941 & 0xff), (unsigned char)((-941 >> 8) & 0xff)};
  if (!c.send_msg(Bytes(w941, w941 + 2))) return false;
  auto it = o.users.find(user);
  bool ok = false;
  if (it != o.users.end() && it->second.hash.empty()) {
    ok = c.send_msg({});  // no password step
  } else {
    Bytes ch(68, 0);
    ch[0] = 2, ch[1] = 0x08;
    Bytes salt = it != o.users.end() ? it->second.salt : random_bytes(32);
    salt.resize(32);
    std::copy(salt.begin(), salt.end(), ch.begin() + 4);
    Bytes nonce = random_bytes(32);
    std::copy(nonce.begin(), nonce.end(), ch.begin() + 36);
    if (!c.send_msg(ch)) return false;
    Bytes ans;
    if (!c.read_msg(ans) || ans.size() < 72) return false;
    if (it != o.users.end()) {
      Bytes in(it->second.hash);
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
  admin = it->second.admin;
  int16_t ver = (int16_t)-(int32_t)o.options;
  unsigned char v[2] = {(unsigned char)(ver & 0xff), (unsigned char)((uint16_t)ver >> 8)};
  if (!c.send_msg(Bytes(v, v + 2))) return false;
  Bytes second;
  if (!c.read_msg(second) || second.size() != 128) return false;
  Bytes r(128, 0);
  r[4] = 1;
  r[8] = (unsigned char)o.flavour, r[9] = 8, r[10] = 8;
  c.big = o.flavour == 1;  // attributes and status in the server's order
  c.put32(&r[20], o.attributes);
  c.put32(&r[24], 0);
  c.big = false;
  if (!c.send_msg(r)) return false;
  c.big = o.flavour == 1;
  return true;
}

struct Request {
  int16_t fn = 0, fl = 0, md = 0;
  int32_t lg = 0, sz = 0, ol = 0, fl32 = 0;
  Bytes data;
};

void serve_conn(int fd, const Options &o) {
  Conn c{fd, o};
  bool admin = false, stop = false;
  if (!logon(c, admin, stop)) {
    close(fd);
    return;
  }
  if (stop) {
    if (admin) {
      g_stop = true;
      shutdown(g_listen, SHUT_RDWR);
    }
    close(fd);
    return;
  }
  const bool huge = (o.options & 0x40) != 0, sums = huge && (o.options & 0x80);
  const size_t reqsiz = huge ? 48 : 24, rspsiz = huge ? 56 : 32;
  const size_t inoff = reqsiz + 16, outoff = rspsiz + 16;
  Bytes m;
  while (!g_stop && c.read_msg(m)) {
    if (m.size() < inoff) break;  // shorter than header and block
    const unsigned char *b = &m[16];
    if (sums) {
      // The client's checksum covers the block in its own order.
      Bytes blk(b, b + 48);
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
      if (got != s) break;
    }
    Request q;
    q.fn = (int16_t)c.get16(b), q.fl = (int16_t)c.get16(b + 2);
    q.lg = (int32_t)c.get32(b + 4), q.sz = (int32_t)c.get32(b + 8), q.ol = (int32_t)c.get32(b + 12);
    q.md = (int16_t)c.get16(b + 16);
    q.fl32 = huge ? (int32_t)c.get32(b + 40) : q.fl;
    q.data.assign(m.begin() + (long)inoff, m.end());
    if (q.ol < 0 || (uint32_t)q.ol > kMaxFrame) break;
    trace(o, "fn=" + std::to_string(q.fn) + " fl=" + std::to_string(q.fl32) + " lg=" +
                 std::to_string(q.lg) + " sz=" + std::to_string(q.sz) + " ol=" +
                 std::to_string(q.ol) + " md=" + std::to_string(q.md) +
                 " data=" + hex(q.data.data(), q.data.size()));
    if (o.fault == "silent") continue;
    int16_t err = 0;
    int32_t qblg = 0, qbr3 = 0, qbsz_override = -1;
    Bytes out;
    bool logoff = false;
    switch ((uint16_t)q.fn) {
    case 12655: case 12398:  // the logon call itself
      qbr3 = 32;
      break;
    case 10455: {  // SYSCFG: 256 entries
      out.assign(1024, 0);
      c.put32(&out[400], 64);
      c.put32(&out[4], 12);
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
    case 8202: case 8457: case 8280:
      logoff = true;
      break;
    default:
      std::fprintf(stderr, "vexel-standin: function %d not served\n", q.fn);
      err = kNotServed;
    }
    if ((int32_t)out.size() > q.ol) out.resize((size_t)std::max(q.ol, 0));
    Bytes r(outoff + out.size(), 0);
    unsigned char *p = &r[16];
    c.put16(p, (uint16_t)q.fn), c.put16(p + 2, (uint16_t)q.fl);
    c.put32(p + 4, (uint32_t)qblg), c.put32(p + 12, (uint32_t)qbr3);
    c.put32(p + 16, (uint32_t)(qbsz_override >= 0 ? qbsz_override : (int32_t)out.size()));
    c.put16(p + 22, (uint16_t)err);
    if (huge) c.put32(p + 32, 0xFFFFFFFFu), c.put32(p + 48, (uint32_t)q.fl32);
    c.put32(&r[0], (uint32_t)rspsiz), c.put32(&r[4], (uint32_t)out.size());
    std::copy(out.begin(), out.end(), r.begin() + (long)outoff);
    if (sums) {
      Bytes blk(p, p + 56);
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
  close(fd);
}

void on_term(int) {
  g_stop = true;
  if (g_listen >= 0) shutdown(g_listen, SHUT_RDWR);
}

}  // namespace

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
  signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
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
  g_listen = fd;
  if (!o.port_file.empty()) {
    std::string tmp = o.port_file + ".tmp";
    {
      std::ofstream pf(tmp);
      pf << ntohs(a.sin_port) << "\n";
    }
    std::rename(tmp.c_str(), o.port_file.c_str());
  }
  std::vector<std::thread> conns;
  while (!g_stop) {
    int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    conns.emplace_back(serve_conn, c, std::cref(o));
  }
  close(fd);
  for (auto &t : conns) t.detach();
  return 0;
}

}  // namespace vexelsrv
