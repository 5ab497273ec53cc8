// vexel-standin: file copies, temporary directories, truncation and file
// transfer (copy.h). A conversation's state lives per connection between
// its requests.
#include "copy.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "fileblock.h"
#include "replog.h"
#include "security.h"
#include "store.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfcp.h"
#include "vexel/vxgvars.h"
#include "vexel/vxsess.h"
#include "vexel/vxsmall.h"

namespace vexelsrv {
namespace {

constexpr int kFilewordDef = 90;  // the definition row of a file's sealed password
constexpr int16_t kExists = 880;  // a destination that is there, without leave to replace it
constexpr size_t kSrvPrm = 356;     // the other server's logon in a copy block
constexpr int32_t kReplace = 0x10;  // copy and transfer: an existing destination is replaced

uint32_t get32(const unsigned char *p, bool big) {
  return big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
             : (uint32_t)p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0];
}

// A bounded reader of a request's bytes.
struct Reader {
  const Bytes &d;
  size_t at = 0;
  bool ok = true;
  uint32_t u32(bool big) {
    if (!ok || d.size() - at < 4) return ok = false, 0;
    uint32_t v = get32(&d[at], big);
    at += 4;
    return v;
  }
  std::string text() {
    if (!ok || at >= d.size()) return ok = false, std::string();
    const void *z = std::memchr(&d[at], 0, d.size() - at);
    if (!z) return ok = false, std::string();
    size_t n = (size_t)((const unsigned char *)z - &d[at]);
    std::string t((const char *)&d[at], n);
    at += n + 1;
    return t;
  }
  void skip(size_t n) {
    if (!ok || d.size() - at < n) ok = false;
    else at += n;
  }
};

CopyReply final_reply(int16_t err, int16_t sys, const std::string &msg) {
  CopyReply r;
  r.err = err, r.sys = sys;
  if (!msg.empty()) r.out.assign(msg.begin(), msg.end()), r.out.push_back(0);
  return r;
}

std::string why(const std::string &what, const std::string &name, int e) {
  return "vexel-standin: " + what + " " + name + ": " + std::strerror(e);
}

// One step of a copy or temporary-directory request.
struct Step {
  int kind;  // 1 copy, 2 create, 3 delete, 4 delete with what it holds
  std::string a, b, word;
  int32_t opts = 0;
  uint32_t blk = 0;     // the copy request's parameter block it came from
  int32_t fbopts = 0;  // that block's file options
  // A copy towards another server (option 0x80): its logon.
  std::string user, password, server;
};

// A transfer under way.
struct Transfer {
  bool to_client = false;  // the server reads and sends
  int fd = -1;
  std::string path;
  int32_t interval = 1, block = 4096;
  int16_t pending = 0, pending_sys = 0;  // a write that failed, told at the next answer
  bool ended = false;                    // the empty block went out
  ~Transfer() {
    if (fd >= 0) close(fd);
  }
};

struct Conv {
  int16_t sub = 0;
  std::vector<Step> steps;
  size_t next = 0;
  bool progress = false;
  std::unique_ptr<Transfer> xfr;
  ~Conv() {
    for (Step &s : steps) OPENSSL_cleanse(&s.password[0], s.password.size());  // another server's logon
  }
};

std::mutex g_mu;
std::map<int, Conv> &convs() {
  static auto *m = new std::map<int, Conv>;
  return *m;
}

// ---- copying -------------------------------------------------------------

// Copies the regular file at from to to (created 0600, replaced only with
// leave); 0 or an error with the system error in sys.
int16_t copy_bytes(const std::string &from, const std::string &to, bool replace, int16_t &sys) {
  int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return sys = (int16_t)errno, 12;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return sys = EINVAL, 12;
  }
  struct stat dt;
  if (stat(to.c_str(), &dt) == 0 && dt.st_dev == st.st_dev && dt.st_ino == st.st_ino) {
    // replacing a file by itself would empty it
    close(in);
    return sys = EINVAL, 12;
  }
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  int out = open(to.c_str(), flags, 0600);
  if (out < 0) {
    int e = errno;
    close(in);
    if (e == EEXIST) return kExists;
    return sys = (int16_t)e, 12;
  }
  char buf[65536];
  int16_t err = 0;
  for (;;) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = 36, sys = (int16_t)errno;
      break;
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      ssize_t w = write(out, buf + at, (size_t)(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        err = 37, sys = (int16_t)errno;
        break;
      }
      at += w;
    }
    if (err) break;
  }
  close(in);
  if (close(out) != 0 && !err) err = 37, sys = (int16_t)errno;
  if (err) unlink(to.c_str());
  return err;
}

// A source that is a file set of the store must be given its password.
bool word_fits(Store &st, int conn, const std::string &name, const std::string &word) {
  std::shared_ptr<DataFile> f;
  int sys = 0;
  if (st.open(conn, name, "", 0x1, f, sys) != kOk) return true;  // a plain file, or held: the copy says
  Bytes sealed;
  bool ok = !st.get_def(*f, kFilewordDef, 0, sealed) || fileword_check(sealed, word);
  st.close(conn, f);
  return ok;
}

std::string base_name(const std::string &n) {
  size_t s = n.rfind('/');
  return s == std::string::npos ? n : n.substr(s + 1);
}

int remove_entry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }

// A copy towards another server: this server logs on to it as a client
// (an engine instance of the connection's thread of its own, for the
// length of the step) and sends the file with the transfer request, the
// destination name being the other server's. 0, or the error.
int16_t remote_copy(const Step &s, const std::string &path, int16_t &sys, std::string &msg) {
  const bool attached = vxThrdHandle() < 0;
  if (attached && vxThrdAttach() != 0) return msg = "vexel-standin: no engine thread for the copy", 12;
  const char *was = WCHVEXEL();
  const std::string before = was ? was : "";
  static std::atomic<int> seq{0};
  const std::string inst = "xcp" + std::to_string(++seq);
  int16_t e = REGVEXEL(inst.c_str());
  if (!e) e = SWTVEXEL(inst.c_str());
  if (!e) {
    e = INTISAMX4(10, 32, 4, 10, 33, s.user.c_str(), s.password.c_str(), s.server.c_str());
    if (e) {
      msg = "vexel-standin: no logon to " + s.server;
    } else {
      vxxfrfil x;
      std::memset(&x, 0, sizeof x);
      x.ver = 2, x.mode = 0x1 | (s.opts & kReplace ? 0x10 : 0), x.blksiz = 16384, x.ackint = 1;
      x.srcnam = const_cast<char *>(path.c_str()), x.dstnam = const_cast<char *>(s.b.c_str());
      e = (int16_t)vxTransferFile(&x);
      if (e == kExists) msg = "vexel-standin: " + s.b + " exists on " + s.server;
      else if (e) msg = "vexel-standin: cannot send " + s.a + " to " + s.server;
      STPUSR();
    }
  }
  vxgvars *g = vxThrdGet();
  sys = g ? g->ssysiocod : 0;
  if (!before.empty()) SWTVEXEL(before.c_str());
  UNRVEXEL(inst.c_str());
  if (attached) vxThrdDetach();
  return e;
}

// One step; 0, or an error with its message.
int16_t run_step(Store &st, int conn, const Step &s, int16_t &sys, std::string &msg) {
  std::string a;
  if (!st.resolve(s.a, a)) {
    msg = "vexel-standin: the name " + s.a + " is not inside the data directory";
    return 12;
  }
  struct stat sb;
  switch (s.kind) {
  case 1: {
    if (s.opts & 0x80) {
      if (!word_fits(st, conn, s.a, s.word)) {
        msg = "vexel-standin: wrong password for " + s.a;
        return 12;
      }
      return remote_copy(s, a, sys, msg);
    }
    std::string to, dest = s.b;
    if (s.opts & 0x4) {
      std::string d;
      if (!st.resolve(s.b, d) || stat(d.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
        msg = "vexel-standin: " + s.b + " is not a directory inside the data directory";
        return 12;
      }
      dest = s.b + "/" + base_name(s.a);
    }
    if (!st.resolve(dest, to)) {
      msg = "vexel-standin: the name " + dest + " is not inside the data directory";
      return 12;
    }
    if (!word_fits(st, conn, s.a, s.word)) {
      msg = "vexel-standin: wrong password for " + s.a;
      return 12;
    }
    int16_t e = copy_bytes(a, to, (s.opts & kReplace) != 0, sys);
    if (e == kExists) msg = "vexel-standin: " + dest + " exists";
    else if (e) msg = why("cannot copy", s.a, sys);
    return e;
  }
  case 2:
    if (mkdir(a.c_str(), 0700) != 0) return sys = (int16_t)errno, msg = why("cannot create", s.a, sys), 12;
    return 0;
  case 3:
    if (rmdir(a.c_str()) != 0) return sys = (int16_t)errno, msg = why("cannot delete", s.a, sys), 12;
    return 0;
  default:
    // what the directory holds goes too; links are removed, never followed
    if (lstat(a.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
      sys = (int16_t)(errno ? errno : ENOTDIR);
      msg = why("cannot delete", s.a, sys);
      return 12;
    }
    if (nftw(a.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS) != 0)
      return sys = (int16_t)errno, msg = why("cannot delete", s.a, sys), 12;
    return 0;
  }
}

// The copy request (enciphered): the steps, or false for a malformed one.
bool parse_copy(const Bytes &plain, bool big, std::vector<Step> &steps, bool &progress, int16_t &err) {
  Reader r{plain};
  uint32_t versn = r.u32(big), n = r.u32(big);
  r.u32(big);  // the client's error buffer size
  r.skip(1);
  if (!r.ok) return err = 749, false;
  progress = plain[12] != 0;
  if (versn != 1) return err = 43, false;
  if (n == 0 || n > 4096) return err = 749, false;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t v = r.u32(big), opts = r.u32(big), fbopts = r.u32(big);
    uint32_t names = r.u32(big);
    std::string word = r.text();
    if (!r.ok) return err = 749, false;
    if (v != 1) return err = 43, false;
    // The other server's logon: a version word, the user (32 bytes), the
    // password (64) and the server's name (256), each ended inside its field.
    std::string user, password, server;
    if (opts & 0x80) {
      if (plain.size() - r.at < kSrvPrm) return err = 749, false;
      auto field = [&](size_t off, size_t n) {
        const char *p = (const char *)&plain[r.at + off];
        return std::string(p, strnlen(p, n));
      };
      user = field(4, 32), password = field(36, 64), server = field(100, 256);
      r.at += kSrvPrm;
      if (user.empty() || server.empty()) return err = 749, false;
    }
    if (names > 65536) return err = 749, false;
    for (uint32_t k = 0; k < names; k++) {
      Step s{1, r.text(), r.text(), word, (int32_t)opts, i, (int32_t)fbopts, user, password, server};
      if (!r.ok) return err = 749, false;
      steps.push_back(std::move(s));
    }
    OPENSSL_cleanse(&password[0], password.size());
  }
  // the cipher's padding: zeros up to the next 16 bytes
  for (size_t i = r.at; i < plain.size(); i++)
    if (plain[i] || plain.size() - r.at >= 16) return err = 749, false;
  return true;
}

bool parse_tmpdir(const Bytes &d, bool big, std::vector<Step> &steps, bool &progress, int16_t &err) {
  Reader r{d};
  uint32_t versn = r.u32(big), n = r.u32(big);
  r.u32(big);
  r.skip(1);
  if (!r.ok) return err = 749, false;
  progress = d[12] != 0;
  if (versn != 1) return err = 43, false;
  if (n == 0 || n > 4096) return err = 749, false;
  for (uint32_t i = 0; i < n; i++) {
    r.u32(big);
    uint32_t opts = r.u32(big), names = r.u32(big);
    if (!r.ok || names > 65536) return err = 749, false;
    if ((opts & 0x1) && (opts & 0x6)) return err = 749, false;
    int kind = opts & 0x1 ? 2 : (opts & 0x4) ? 4 : (opts & 0x2) ? 3 : 0;
    if (!kind) return err = 749, false;
    for (uint32_t k = 0; k < names; k++) {
      Step s{kind, r.text(), "", "", (int32_t)opts, 0, 0, "", "", ""};
      if (!r.ok) return err = 749, false;
      steps.push_back(std::move(s));
    }
  }
  return r.at == d.size() || (err = 749, false);
}

// Runs steps from the next one: a progress reply after each when asked
// for (the client answers with its callback's word), else the end.
void run_steps(Store &st, int conn, Conv &c, std::vector<CopyReply> &out, bool &done) {
  done = false;
  while (c.next < c.steps.size()) {
    const Step &s = c.steps[c.next];
    int16_t sys = 0;
    std::string msg;
    int16_t e = run_step(st, conn, s, sys, msg);
    if (e) {
      out.push_back(final_reply(e, sys, msg));
      done = true;
      return;
    }
    size_t i = c.next++;
    if (c.progress) {
      CopyReply p;
      p.qbrv = 1;
      p.qblg = (int32_t)((uint32_t)s.kind << 16 | (uint32_t)(i & 0xFFFF));
      p.out.assign(s.a.begin(), s.a.end());
      p.out.push_back(0);
      out.push_back(std::move(p));
      return;
    }
  }
  // A copied data file names index files beside it: made when missing.
  for (const Step &s : c.steps) {
    std::string b;
    if (s.kind == 1 && !(s.opts & 0x84) && st.resolve(s.b, b)) st.make_markers(b);
  }
  out.push_back(CopyReply{});
  done = true;
}

// ---- truncation -------------------------------------------------------------

void truncate_steps(Store &st, const CopyRequest &q, const Bytes &hash, std::vector<CopyReply> &out) {
  Bytes plain;
  if (!unwrap(q.data, hash, plain)) return out.push_back(final_reply(749, 0, ""));
  struct Wipe {
    Bytes &b;
    ~Wipe() { std::fill(b.begin(), b.end(), 0); }
  } wipe{plain};
  if (plain.size() <= 16) return out.push_back(final_reply(749, 0, ""));
  uint16_t v = q.big ? (uint16_t)(plain[0] << 8 | plain[1]) : (uint16_t)(plain[1] << 8 | plain[0]);
  if (v != 1) return out.push_back(final_reply(43, 0, ""));
  Reader r{plain, 16};
  std::string name = r.text(), word = r.text();
  if (!r.ok) return out.push_back(final_reply(749, 0, ""));
  std::shared_ptr<DataFile> f;
  int sys = 0;
  int e = st.open(q.conn, name, "", 0, f, sys);  // alone: nobody else may hold it
  if (e) return out.push_back(final_reply((int16_t)e, (int16_t)sys, ""));
  Bytes sealed;
  if (st.get_def(*f, kFilewordDef, 0, sealed) && !fileword_check(sealed, word)) {
    st.close(q.conn, f);
    return out.push_back(final_reply(12, 0, ""));
  }
  // A set made with the huge-file mode (bit 64 of its extended create
  // block, kept in the connection's order) is not truncated in place:
  // 1140, so that the client makes a new empty set instead.
  Bytes xcre;
  if (st.get_def(*f, 92, 0, xcre) && xcre.size() == 64) {
    uint32_t mode = q.big ? (uint32_t)xcre[0] << 24 | (uint32_t)xcre[1] << 16 | (uint32_t)xcre[2] << 8 | xcre[3]
                          : (uint32_t)xcre[3] << 24 | (uint32_t)xcre[2] << 16 | (uint32_t)xcre[1] << 8 | xcre[0];
    if (mode & 64) {
      st.close(q.conn, f);
      return out.push_back(final_reply(1140, 0, ""));
    }
  }
  Cursor none, at;
  while (st.find(*f, -1, Op::First, Bytes(), none, at) == kOk && at.valid)
    if (st.erase(*f, at.pos) != kOk) break;
  if (q.repl) q.repl->note_truncate(*f, name);
  st.close(q.conn, f);
  out.push_back(CopyReply{});
}

// The truncation leaves no file of the connection open: its reply says so
// in the ISAM file field.
void truncate_file(Store &st, const CopyRequest &q, const Bytes &hash, std::vector<CopyReply> &out) {
  truncate_steps(st, q, hash, out);
  for (CopyReply &r : out) r.qbef32 = -1;
}

// A finished copy of a replicated set goes into the log: one change per
// parameter block (the block's name pairs), in the plain form of the
// request, little-endian as our clients pack it, without the password.
void log_copies(const CopyRequest &q, const Conv &c) {
  if (!q.repl) return;
  for (size_t i = 0; i < c.steps.size();) {
    const Step &first = c.steps[i];
    Bytes p;
    auto w32 = [&p](uint32_t v) {
      for (int k = 0; k < 4; k++) p.push_back((unsigned char)(v >> (8 * k)));
    };
    auto txt = [&p](const std::string &t) {
      p.insert(p.end(), t.begin(), t.end());
      p.push_back(0);
    };
    w32(1), w32(1), w32(0), p.push_back(0);
    size_t n = 0;
    while (i + n < c.steps.size() && c.steps[i + n].blk == first.blk) n++;
    w32(1), w32((uint32_t)first.opts), w32((uint32_t)first.fbopts), w32((uint32_t)n);
    txt("");  // passwords are not logged
    for (size_t k = 0; k < n; k++) txt(c.steps[i + k].a), txt(c.steps[i + k].b);
    q.repl->note_copy(q.conn, first.a, p);
    std::fill(p.begin(), p.end(), 0);
    i += n;
  }
}

// ---- transfer ----------------------------------------------------------------

CopyReply block_reply(Transfer &t) {
  CopyReply r;
  r.qblg = 1;
  r.out.resize((size_t)t.block);
  size_t got = 0;
  while (got < r.out.size()) {
    ssize_t n = read(t.fd, r.out.data() + got, r.out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return final_reply(36, (int16_t)errno, "");
    if (n == 0) break;
    got += (size_t)n;
  }
  r.out.resize(got);
  if (!got) t.ended = true;  // the empty block ends the file
  return r;
}

// One interval of blocks (stops after the empty block).
void send_group(Conv &c, std::vector<CopyReply> &out, bool &done) {
  Transfer &t = *c.xfr;
  done = false;
  for (int32_t i = 0; i < t.interval && !t.ended; i++) {
    CopyReply r = block_reply(t);
    bool failed = r.err != 0;
    out.push_back(std::move(r));
    if (failed) return void(done = true);
  }
}

void transfer_start(Store &st, const CopyRequest &q, Conv &c, std::vector<CopyReply> &out, bool &done) {
  done = true;
  Reader r{q.data};
  std::string src = r.text(), dst = r.text();
  if (!r.ok || src.empty() || dst.empty()) return out.push_back(final_reply(749, 0, ""));
  auto t = std::make_unique<Transfer>();
  t->to_client = !(q.lg & 0x1);
  t->interval = q.rva > 0 ? q.rva + 1 : 1;
  std::string path;
  if (!st.resolve(t->to_client ? src : dst, path))
    return out.push_back(final_reply(12, EACCES, "vexel-standin: the name is not inside the data directory"));
  if (t->to_client) {
    t->block = std::min(q.sz, q.ol);
    if (t->block <= 0) return out.push_back(final_reply(749, 0, ""));
    t->fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat sb;
    if (t->fd < 0 || fstat(t->fd, &sb) != 0 || !S_ISREG(sb.st_mode))
      return out.push_back(final_reply(12, (int16_t)(errno ? errno : EINVAL), why("cannot open", src, errno)));
    c.xfr = std::move(t);
    send_group(c, out, done);
    return;
  }
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | ((q.lg & kReplace) ? O_TRUNC : O_EXCL);
  t->fd = open(path.c_str(), flags, 0600);
  if (t->fd < 0) {
    if (errno == EEXIST) return out.push_back(final_reply(kExists, EEXIST, ""));
    return out.push_back(final_reply(12, (int16_t)errno, why("cannot create", dst, errno)));
  }
  t->path = path;
  c.xfr = std::move(t);
  CopyReply go;
  go.qblg = 1;
  out.push_back(go);
  done = false;
}

void transfer_next(const CopyRequest &q, Conv &c, std::vector<CopyReply> &out, bool &done) {
  Transfer &t = *c.xfr;
  done = true;
  if (t.to_client) {
    if (q.lg) return out.push_back(final_reply(q.lg == 101 ? 0 : (int16_t)q.lg, 0, ""));
    // a client that goes on after the empty block is answered with the end
    if (t.ended) return out.push_back(CopyReply{});
    send_group(c, out, done);
    return;
  }
  // the client sends: a piece, or its status alone
  if (q.lg) {
    int16_t e = q.lg == 101 ? t.pending : (int16_t)q.lg;
    if (q.lg == 101 && !e && close(t.fd) != 0) e = 37;
    else if (q.lg != 101 || e) close(t.fd);
    t.fd = -1;
    if (e) unlink(t.path.c_str());
    return out.push_back(final_reply(e, q.lg == 101 ? t.pending_sys : 0, ""));
  }
  for (size_t at = 0; !t.pending && at < q.data.size();) {
    ssize_t w = write(t.fd, q.data.data() + at, q.data.size() - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) t.pending = 874, t.pending_sys = (int16_t)errno;
    else at += (size_t)w;
  }
  done = false;
  if (q.rva != 0) return;  // inside the interval: no answer
  if (t.pending) {
    close(t.fd);
    t.fd = -1;
    unlink(t.path.c_str());
    out.push_back(final_reply(t.pending, t.pending_sys, ""));
    done = true;
    return;
  }
  CopyReply go;
  go.qblg = 1;
  out.push_back(go);
}

}  // namespace

bool copy_serves(int16_t sub) { return sub == 42 || sub == 57 || sub == 66 || sub == 85; }

void copy_handle(const CopyRequest &q, const Bytes &user_hash, Store &st, std::vector<CopyReply> &out) {
  std::lock_guard<std::mutex> l(g_mu);
  if (q.sub == 85) return truncate_file(st, q, user_hash, out);
  auto it = convs().find(q.conn);
  bool going = it != convs().end() && it->second.sub == q.sub;
  // A request that carries data starts afresh, one without continues; a
  // transfer's pieces carry data too, its first request alone the version
  // in the high word.
  bool start = q.sub == 42 ? q.hw > 0 : !q.data.empty();
  if (start && it != convs().end()) convs().erase(it), going = false;
  bool done = true;
  if (!start) {
    if (!going) return out.push_back(final_reply(749, 0, ""));
    Conv &c = it->second;
    if (q.sub == 42) {
      transfer_next(q, c, out, done);
      // A data file received names index files of its own here.
      if (done && c.xfr && !c.xfr->to_client && !out.empty() && out.back().err == 0 && !c.xfr->path.empty())
        st.make_markers(c.xfr->path);
    }
    else if (q.lg) out.push_back(final_reply((int16_t)q.lg, 0, "vexel-standin: stopped by the client"));
    else run_steps(st, q.conn, c, out, done);
  } else {
    Conv &c = convs()[q.conn];
    c.sub = q.sub;
    int16_t err = 0;
    if (q.sub == 42) {
      transfer_start(st, q, c, out, done);
    } else {
      Bytes plain;
      bool ok;
      if (q.sub == 57) {
        ok = unwrap(q.data, user_hash, plain) && parse_copy(plain, q.big, c.steps, c.progress, err);
        std::fill(plain.begin(), plain.end(), 0);
        if (!ok && !err) err = 749;
      } else {
        ok = parse_tmpdir(q.data, q.big, c.steps, c.progress, err);
      }
      if (ok) run_steps(st, q.conn, c, out, done);
      else out.push_back(final_reply(err, 0, ""));
    }
  }
  if (done) {
    auto d = convs().find(q.conn);
    if (d != convs().end() && d->second.sub == 57 && !out.empty() && out.back().err == 0) log_copies(q, d->second);
    convs().erase(q.conn);
  }
}

void copy_conn_end(int conn) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = convs().find(conn);
  if (it == convs().end()) return;
  Transfer *t = it->second.xfr.get();
  if (t && !t->to_client && t->fd >= 0) {
    close(t->fd);
    t->fd = -1;
    unlink(t->path.c_str());
  }
  convs().erase(it);
}

}  // namespace vexelsrv
