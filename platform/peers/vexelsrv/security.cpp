// vexel-standin's security files and per-file settings (security.h).
#include "security.h"

#include "fileblock.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "superfile.h"
#include "vexel/vxifil.h"

namespace vexelsrv {
namespace {

constexpr int kServerConn = 0;  // the server's own opens (connections count from 1)

std::string upper(std::string s) {
  for (auto &c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

std::string field(const unsigned char *p, size_t n) {
  return std::string((const char *)p, strnlen((const char *)p, n));
}

void put_text(unsigned char *p, size_t n, const std::string &s) {
  std::memset(p, 0, n);
  std::memcpy(p, s.data(), std::min(s.size(), n - 1));
}

// A terminated text at at inside msg; false when it does not end there.
bool text_at(const Bytes &msg, size_t at, std::string &out, size_t &next) {
  if (at >= msg.size()) return false;
  const void *z = std::memchr(&msg[at], 0, msg.size() - at);
  if (!z) return false;
  size_t n = (size_t)((const unsigned char *)z - &msg[at]);
  out.assign((const char *)&msg[at], n);
  next = at + n + 1;
  return true;
}

void sha512(const Bytes &in, unsigned char out[64]) {
  unsigned int n = 64;
  EVP_Digest(in.data(), in.size(), out, &n, EVP_sha512(), nullptr);
}

// userword and usersalt of a password: a fresh salt, SHA-512(salt ‖ password).
void set_password(unsigned char *rec, const std::string &pw) {
  Bytes salt(32);
  for (size_t got = 0; got < salt.size();) {
    ssize_t r = getrandom(salt.data() + got, salt.size() - got, 0);
    if (r > 0) got += (size_t)r;
  }
  Bytes in(salt);
  in.insert(in.end(), pw.begin(), pw.end());
  sha512(in, rec + 48);
  OPENSSL_cleanse(in.data(), in.size());
  std::memcpy(rec + 112, salt.data(), 32);
}

struct MemberSpec {
  const char *name;
  int reclen;
  std::vector<std::vector<std::pair<int, int>>> idx;  // per index: segments (offset, length)
};
const MemberSpec kMembers[] = {
    {"USER", (int)kUserLen, {{{0, 32}}}},
    {"UVAL", (int)kUvalLen, {{{0, 32}}}},
    {"GROUP", (int)kGroupLen, {{{0, 32}}}},
    {"UG", (int)kUgLen, {{{0, 33}}, {{33, 32}, {0, 32}}}},
};

std::string member_file(const char *m) { return std::string(kSecHost) + "!" + m + ".dat"; }

bool member_def(const MemberSpec &m, FileDef &def) {
  std::vector<IIDX> ix(m.idx.size());
  std::vector<std::vector<ISEG>> segs(m.idx.size());
  for (size_t i = 0; i < m.idx.size(); i++) {
    std::memset(&ix[i], 0, sizeof ix[i]);
    int len = 0;
    for (auto &s : m.idx[i]) {
      segs[i].push_back(ISEG{(COUNT)s.first, (COUNT)s.second, 0});
      len += s.second;
    }
    ix[i].ikeylen = (COUNT)len, ix[i].inumseg = (COUNT)segs[i].size(), ix[i].seg = segs[i].data();
  }
  IFIL f;
  std::memset(&f, 0, sizeof f);
  std::string n = member_file(m.name);
  f.pfilnam = n.data();
  f.dreclen = (UCOUNT)m.reclen;
  f.dfilmod = 0;
  f.dnumidx = (COUNT)ix.size();
  f.ix = ix.data();
  f.tfilno = -1;
  if (!def_from_ifil(f, def)) return false;
  for (auto &x : def.idx) x.marker.clear();
  return true;
}

// The four members opened by the server for one operation.
struct Files {
  Store &st;
  std::shared_ptr<DataFile> f[4];  // USER, UVAL, GROUP, UG
  bool ok = true;
  explicit Files(Store &s) : st(s) {
    for (int i = 0; i < 4; i++) {
      int sys = 0;
      if (st.open(kServerConn, member_file(kMembers[i].name), "", 0x1, f[i], sys) != kOk) ok = false;
    }
  }
  ~Files() {
    for (auto &x : f)
      if (x) st.close(kServerConn, x);
  }
  Files(const Files &) = delete;
  Files &operator=(const Files &) = delete;
};
enum { kUser = 0, kUval = 1, kGroup = 2, kUg = 3 };

// Every record of a file in physical order, with its position.
void each(Store &st, DataFile &f, const std::function<bool(int64_t, Bytes &)> &fn) {
  Cursor cur, next;
  for (int e = st.find(f, -1, Op::First, {}, cur, next); e == kOk;
       e = st.find(f, -1, Op::Next, {}, cur, next)) {
    cur = next;
    Bytes rec;
    if (st.read(f, cur.pos, rec) != kOk) continue;
    if (!fn(cur.pos, rec)) return;
  }
}

// The position of the first record whose id field (offset at, 32 bytes)
// equals id; -1 when there is none.
int64_t find_id(Store &st, DataFile &f, const std::string &id, size_t at, Bytes *rec = nullptr) {
  int64_t pos = -1;
  each(st, f, [&](int64_t p, Bytes &r) {
    if (r.size() >= at + 32 && field(&r[at], 32) == id) {
      pos = p;
      if (rec) *rec = r;
      return false;
    }
    return true;
  });
  return pos;
}

Bytes ug_record(const std::string &user, int seq, const std::string &group) {
  Bytes r(kUgLen, 0);
  put_text(&r[0], 32, user);
  r[32] = (unsigned char)seq;
  put_text(&r[33], 32, group);
  return r;
}

}  // namespace

uint32_t Security::get32(const unsigned char *p) const {
  return big_ ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
              : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}
void Security::put32(unsigned char *p, uint32_t v) const {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big_ ? 24 - 8 * i : 8 * i));
}

bool Security::is_security_name(const std::string &name) const {
  std::string host, member, path, sec;
  std::string h = split_member(name, host, member) ? host : name;
  if (!st_.resolve(kSecHost, sec) || !st_.resolve(h, path)) return false;
  return path == sec;
}

bool Security::seed(const std::map<std::string, User> &users, std::string &err) {
  std::lock_guard<std::mutex> lk(mu_);
  std::string path;
  if (!st_.resolve(kSecHost, path)) {
    err = "the security superfile's name does not resolve";
    return false;
  }
  struct stat sb;
  if (lstat(path.c_str(), &sb) == 0) return true;  // kept from an earlier run
  FileDef hd;
  std::shared_ptr<DataFile> host;
  int sys = 0;
  if (!plain_def(kSecHost, 0, kSuperHostMode, hd) ||
      st_.create(kServerConn, kSecHost, "", "", hd, host, sys) != kOk) {
    err = "cannot create the security superfile";
    return false;
  }
  std::shared_ptr<DataFile> f[4];
  for (int i = 0; i < 4; i++) {
    FileDef d;
    if (!member_def(kMembers[i], d) ||
        st_.create(kServerConn, member_file(kMembers[i].name), "", ".idx", d, f[i], sys) != kOk) {
      err = std::string("cannot create the security file ") + kMembers[i].name;
      return false;
    }
    add_member(st_, *host, std::string(kMembers[i].name) + ".dat");
  }
  int64_t pos;
  int bad;
  uint32_t now = (uint32_t)time(nullptr);
  for (const char *g : {kAdminGroup, "GUEST"}) {
    Bytes r(kGroupLen, 0);
    put_text(&r[0], 32, g);
    put32(&r[32], now);
    put_text(&r[48], 64, std::string(g) == kAdminGroup ? "administrators" : "guests");
    st_.add(*f[kGroup], r, pos, bad);
  }
  for (auto &u : users) {
    std::string id = upper(u.first);
    Bytes r(kUserLen, 0);
    put_text(&r[0], 32, id);
    put32(&r[32], now);
    if (!u.second.hash.empty()) std::memcpy(&r[48], u.second.hash.data(), 64);
    if (!u.second.salt.empty())
      std::memcpy(&r[112], u.second.salt.data(), std::min<size_t>(32, u.second.salt.size()));
    if (st_.add(*f[kUser], r, pos, bad) != kOk) continue;  // an id twice in other case
    if (u.second.admin) st_.add(*f[kUg], ug_record(id, 0, kAdminGroup), pos, bad);
  }
  for (auto &x : f) st_.close(kServerConn, x);
  st_.close(kServerConn, host);
  return true;
}

bool Security::lookup(const std::string &id, User &u) {
  std::lock_guard<std::mutex> lk(mu_);
  Files fs(st_);
  if (!fs.ok) return false;
  std::string uid = upper(id);
  Bytes rec;
  if (uid.empty() || find_id(st_, *fs.f[kUser], uid, 0, &rec) < 0) return false;
  u = User{};
  bool none = std::all_of(rec.begin() + 48, rec.begin() + 112, [](unsigned char c) { return c == 0; });
  if (!none) u.hash.assign(rec.begin() + 48, rec.begin() + 112);
  u.salt.assign(rec.begin() + 112, rec.begin() + 144);
  u.admin = false;
  each(st_, *fs.f[kUg], [&](int64_t, Bytes &r) {
    if (field(&r[0], 32) == uid && field(&r[33], 32) == kAdminGroup) u.admin = true;
    return !u.admin;
  });
  OPENSSL_cleanse(rec.data(), rec.size());
  return true;
}

int Security::op(int mode, const Bytes &msg, const std::string &caller, bool admin) {
  std::lock_guard<std::mutex> lk(mu_);
  if (mode < 13 || mode > 26 || mode == 24) return 116;
  std::string id, text;
  size_t next = 0;
  // The modes that start with a terminated id.
  bool lead_text = mode == 16 || mode == 17 || mode == 18 || mode == 22 || mode == 23 || mode == 25 ||
                   mode == 26;
  if (lead_text && !text_at(msg, 0, id, next)) return 749;
  if (!admin) {
    // One's own password and description only.
    if (!((mode == 16 || mode == 17) && upper(id) == upper(caller))) return kNoPermission;
  }
  Files fs(st_);
  if (!fs.ok) return 12;
  DataFile &U = *fs.f[kUser], &V = *fs.f[kUval], &G = *fs.f[kGroup], &UG = *fs.f[kUg];
  int64_t pos;
  int bad;
  Bytes rec;
  auto user_rewrite = [&](const std::function<void(Bytes &)> &change) {
    int64_t p = find_id(st_, U, id, 0, &rec);
    if (p < 0) return (int)kNotFound;
    change(rec);
    return st_.rewrite(U, p, rec, bad);
  };
  auto group_rewrite = [&](const std::function<void(Bytes &)> &change) {
    int64_t p = find_id(st_, G, id, 0, &rec);
    if (p < 0) return (int)kNotFound;
    change(rec);
    return st_.rewrite(G, p, rec, bad);
  };
  auto groups_of = [&](const std::string &uid) {
    std::vector<std::pair<int64_t, Bytes>> out;
    each(st_, UG, [&](int64_t p, Bytes &r) {
      if (field(&r[0], 32) == uid) out.push_back({p, r});
      return true;
    });
    return out;
  };
  switch (mode) {
  case 13: {  // add a user: [3 numbers][208][PX_USER][184][PX_UVAL][flag][group]
    if (msg.size() < 410) return 749;
    Bytes u(msg.begin() + 14, msg.begin() + 14 + (long)kUserLen);
    Bytes v(msg.begin() + 224, msg.begin() + 224 + (long)kUvalLen);
    id = field(&u[0], 32);
    if (id.empty()) return 749;
    if (find_id(st_, U, id, 0) >= 0) return kDupKey;
    std::string grp;
    bool with_group = msg[408] == 1 && text_at(msg, 409, grp, next) && !grp.empty();
    if (with_group && find_id(st_, G, grp, 0) < 0) return kNotFound;  // before anything is written
    std::string pw = field(&u[48], 64);
    set_password(u.data(), pw);
    OPENSSL_cleanse(pw.data(), pw.size());
    int e = st_.add(U, u, pos, bad);
    OPENSSL_cleanse(u.data(), u.size());
    if (e) return e;
    put_text(&v[0], 32, id);
    if (find_id(st_, V, id, 0) < 0) st_.add(V, v, pos, bad);
    if (with_group) st_.add(UG, ug_record(id, 0, grp), pos, bad);
    return kOk;
  }
  case 14: {  // remove a user: [UVAL][UG][id]
    if (!text_at(msg, 8, id, next)) return 749;
    int64_t p = find_id(st_, U, id, 0);
    if (p < 0) return kNotFound;
    st_.erase(U, p);
    int64_t vp = find_id(st_, V, id, 0);
    if (vp >= 0) st_.erase(V, vp);
    for (auto &g : groups_of(id)) st_.erase(UG, g.first);
    return kOk;
  }
  case 15: {  // groups of a user: [GROUP][UG][id] then 129/130 and a group, or a list
    if (!text_at(msg, 8, id, next) || next >= msg.size()) return 749;
    if (find_id(st_, U, id, 0) < 0) return kNotFound;
    unsigned char b = msg[next++];
    auto have = groups_of(id);
    if (b == 129 || b == 130) {
      std::string grp;
      if (!text_at(msg, next, grp, next)) return 749;
      if (find_id(st_, G, grp, 0) < 0) return kNotFound;
      for (auto &h : have)
        if (field(&h.second[33], 32) == grp) {
          if (b == 130) st_.erase(UG, h.first);
          return kOk;
        }
      if (b == 130) return kNotFound;
      int seq = 0;
      for (auto &h : have) seq = std::max(seq, h.second[32] + 1);
      if (seq > 127) return 749;
      return st_.add(UG, ug_record(id, seq, grp), pos, bad);
    }
    std::vector<std::string> list;
    for (int i = 0; i < b; i++) {
      std::string grp;
      if (!text_at(msg, next, grp, next)) return 749;
      if (find_id(st_, G, grp, 0) < 0) return kNotFound;
      list.push_back(grp);
    }
    for (auto &h : have) st_.erase(UG, h.first);
    for (size_t i = 0; i < list.size(); i++) st_.add(UG, ug_record(id, (int)i, list[i]), pos, bad);
    return kOk;
  }
  case 16:  // [id][description]
    if (!text_at(msg, next, text, next)) return 749;
    return user_rewrite([&](Bytes &r) { put_text(&r[144], 64, text); });
  case 17: {  // [id][password]
    if (!text_at(msg, next, text, next)) return 749;
    int e = user_rewrite([&](Bytes &r) { set_password(r.data(), text); });
    OPENSSL_cleanse(text.data(), text.size());
    return e;
  }
  case 18:  // [id][limit][attributes]
    if (next + 8 > msg.size()) return 749;
    return user_rewrite([&](Bytes &r) { std::memcpy(&r[36], &msg[next], 8); });
  case 19: {  // extended validation: [UVAL][UG][184][PX_UVAL]
    if (msg.size() < 10 + kUvalLen) return 749;
    Bytes v(msg.begin() + 10, msg.begin() + 10 + (long)kUvalLen);
    id = field(&v[0], 32);
    if (find_id(st_, U, id, 0) < 0) return kNotFound;
    int64_t p = find_id(st_, V, id, 0);
    return p < 0 ? st_.add(V, v, pos, bad) : st_.rewrite(V, p, v, bad);
  }
  case 20: {  // add a group: [112][PX_GROUP]
    if (msg.size() < 2 + kGroupLen) return 749;
    Bytes g(msg.begin() + 2, msg.begin() + 2 + (long)kGroupLen);
    id = field(&g[0], 32);
    if (id.empty()) return 749;
    if (find_id(st_, G, id, 0) >= 0) return kDupKey;
    return st_.add(G, g, pos, bad);
  }
  case 21: {  // remove a group: [UG][id]
    if (!text_at(msg, 4, id, next)) return 749;
    int64_t p = find_id(st_, G, id, 0);
    if (p < 0) return kNotFound;
    st_.erase(G, p);
    std::vector<int64_t> gone;
    each(st_, UG, [&](int64_t q, Bytes &r) {
      if (field(&r[33], 32) == id) gone.push_back(q);
      return true;
    });
    for (int64_t q : gone) st_.erase(UG, q);
    return kOk;
  }
  case 22:  // [id][description]
    if (!text_at(msg, next, text, next)) return 749;
    return group_rewrite([&](Bytes &r) { put_text(&r[48], 64, text); });
  case 23:  // [id][limit][attributes]
    if (next + 8 > msg.size()) return 749;
    return group_rewrite([&](Bytes &r) { std::memcpy(&r[36], &msg[next], 8); });
  case 25:  // [id][logon limit]
    if (next + 4 > msg.size()) return 749;
    return user_rewrite([&](Bytes &r) { std::memcpy(&r[44], &msg[next], 4); });
  case 26:
    if (next + 4 > msg.size()) return 749;
    return group_rewrite([&](Bytes &r) { std::memcpy(&r[44], &msg[next], 4); });
  }
  return 116;
}

int file_security(Store &st, DataFile &f, int mode, const Bytes &msg, bool big) {
  if (mode < 1 || mode > 4) return 116;
  if (msg.size() < 2) return 749;
  if (mode == 3) {
    if (msg.size() < 5) return 749;
    const unsigned char *p = &msg[1];
    uint32_t m = big ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
                     : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    std::string t = std::to_string(m);
    st.put_meta(f, "sec.mask", Bytes(t.begin(), t.end()));
    return kOk;
  }
  const void *z = std::memchr(&msg[1], 0, msg.size() - 1);
  if (!z) return 749;
  std::string t((const char *)&msg[1], (size_t)((const unsigned char *)z - &msg[1]));
  if (mode == 1) {
    // The file password is kept only as a salted digest.
    Bytes rec(kUserLen, 0);
    set_password(rec.data(), t);
    OPENSSL_cleanse(t.data(), t.size());
    st.put_meta(f, "sec.word", Bytes(rec.begin() + 48, rec.begin() + 144));
    return kOk;
  }
  t = upper(t);
  st.put_meta(f, mode == 2 ? "sec.group" : "sec.owner", Bytes(t.begin(), t.end()));
  return kOk;
}

static std::string meta_text(Store &st, DataFile &f, const char *k) {
  Bytes b;
  return st.get_meta(f, k, b) ? std::string(b.begin(), b.end()) : std::string();
}
std::string file_owner(Store &st, DataFile &f) { return meta_text(st, f, "sec.owner"); }
std::string file_group(Store &st, DataFile &f) { return meta_text(st, f, "sec.group"); }
uint32_t file_mask(Store &st, DataFile &f) {
  return (uint32_t)std::strtoul(meta_text(st, f, "sec.mask").c_str(), nullptr, 10);
}

bool unwrap(const Bytes &in, const Bytes &user_hash, Bytes &out) {
  // The whole message is the block: its length is what the wrapping left.
  if (in.empty()) return false;
  size_t len = 0, used = 0;
  if (in[0] == 1) len = in.size() - 1;
  else if (in[0] == 2 && in.size() >= 49 && (in.size() - 49) % 16 == 0) len = in.size() - 49;
  else return false;
  return open_block(in, len, user_hash, out, used);
}

}  // namespace vexelsrv
