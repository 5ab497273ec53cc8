// vexel-standin: what a connection can learn about the others: the files
// they hold open, the users and record locks of a file, the connections
// themselves (their users by connection number, kept from the logon to the
// end of the connection).
#include "conninfo.h"

#include <cstring>
#include <map>
#include <mutex>

#include <sys/stat.h>

#include "store.h"

namespace vexelsrv {

std::vector<std::pair<std::string, int>> Store::open_files(int conn) const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<std::pair<std::string, int>> out;
  for (const auto &o : open_) {
    std::shared_ptr<DataFile> f = o.second.lock();
    if (!f) continue;
    auto u = f->users.find(conn);
    if (u != f->users.end()) out.emplace_back(f->path, u->second);
  }
  return out;
}

std::vector<std::pair<int, int>> Store::file_users(const std::string &path) const {
  std::lock_guard<std::mutex> lk(mu_);
  std::vector<std::pair<int, int>> out;
  auto it = open_.find(path);
  std::shared_ptr<DataFile> f = it == open_.end() ? nullptr : it->second.lock();
  if (f)
    for (const auto &u : f->users) out.emplace_back(u.first, u.second);
  return out;
}

namespace {

struct Registry {
  std::mutex mu;
  std::map<int, std::string> users;  // connection -> user id
};
Registry &reg() {
  static Registry *r = new Registry;  // never destroyed: connections may end at exit
  return *r;
}

void put32(unsigned char *p, uint32_t v, bool big) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (big ? 24 - 8 * i : 8 * i));
}
void put64(unsigned char *p, uint64_t v, bool big) {
  for (int i = 0; i < 8; i++) p[i] = (unsigned char)(v >> (big ? 56 - 8 * i : 8 * i));
}
void put_text(unsigned char *p, size_t room, const std::string &t) {
  std::memcpy(p, t.data(), std::min(room - 1, t.size()));
}

// The name the data directory's file is known by: its path inside it.
std::string shown(const std::string &dir, const std::string &path) {
  if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/')
    return path.substr(dir.size() + 1);
  return path;
}

}  // namespace

void conn_register(int conn, const std::string &user) {
  std::lock_guard<std::mutex> l(reg().mu);
  reg().users[conn] = user;
}

void conn_unregister(int conn) {
  std::lock_guard<std::mutex> l(reg().mu);
  reg().users.erase(conn);
}

std::string conn_user(int conn) {
  std::lock_guard<std::mutex> l(reg().mu);
  auto it = reg().users.find(conn);
  return it == reg().users.end() ? std::string() : it->second;
}

std::vector<int> conn_list() {
  std::lock_guard<std::mutex> l(reg().mu);
  std::vector<int> out;
  for (const auto &u : reg().users) out.push_back(u.first);
  return out;
}

int open_files_answer(Store &st, const std::string &dir, int conn, bool xtd, size_t room,
                      bool big, std::vector<unsigned char> &out, int32_t &count) {
  if (conn != 0 && conn_user(conn).empty()) return 101;
  auto files = st.open_files(conn);
  size_t width = xtd ? 268 : 262, n = std::min(files.size(), room / width);
  out.assign(n * width, 0);
  for (size_t i = 0; i < n; i++) {
    unsigned char *e = &out[i * width];
    put_text(e, 256, shown(dir, files[i].first));
    put32(e + 256, (uint32_t)files[i].second, big);
    if (xtd) put32(e + 260, (uint32_t)st.locks_held(conn), big);
  }
  count = (int32_t)files.size();
  return files.size() > n ? 153 : 0;
}

int file_users_answer(Store &st, const std::string &path, size_t room, bool big,
                      std::vector<unsigned char> &out, int32_t &count) {
  // packed: task number, file number (not known to the store: 0), the
  // user id with its zero, padded to a multiple of 4 bytes
  auto users = st.file_users(path);
  out.clear();
  size_t n = 0;
  for (; n < users.size(); n++) {
    std::string u = conn_user(users[n].first);
    size_t len = (8 + u.size() + 1 + 3) & ~(size_t)3;
    if (out.size() + len > room) break;
    size_t at = out.size();
    out.resize(at + len, 0);
    put32(&out[at], (uint32_t)users[n].first, big);
    std::memcpy(&out[at + 8], u.data(), u.size());
  }
  count = (int32_t)users.size();
  return users.size() > n ? 153 : 0;
}

int file_locks_answer(Store &st, const std::string &path, size_t room, bool big,
                      std::vector<unsigned char> &out, int32_t &count) {
  auto locks = st.file_locks(path);
  size_t n = std::min(locks.size(), room / 56);
  out.assign(n * 56, 0);
  for (size_t i = 0; i < n; i++) {
    unsigned char *e = &out[i * 56];
    put64(e, (uint64_t)locks[i].pos, big);
    put32(e + 8, (uint32_t)locks[i].conn, big);
    put32(e + 12, locks[i].write ? 2 : 1, big);
    put_text(e + 16, 32, conn_user(locks[i].conn));
  }
  count = (int32_t)locks.size();
  return locks.size() > n ? 153 : 0;
}

int conn_info_answer(Store &st, int version, size_t room, bool big, std::vector<unsigned char> &out,
                     int32_t &count) {
  if (version != 1 && version != 2) return 43;
  std::vector<int> conns = conn_list();
  size_t width = version == 2 ? 192 : 180, n = std::min(conns.size(), room / width);
  out.assign(n * width, 0);
  for (size_t i = 0; i < n; i++) {
    unsigned char *e = &out[i * width];
    uint16_t task = (uint16_t)conns[i];
    e[big ? 1 : 0] = (unsigned char)task, e[big ? 0 : 1] = (unsigned char)(task >> 8);
    e[big ? 3 : 2] = 1;  // active
    auto files = st.open_files(conns[i]);
    put32(e + 4, (uint32_t)files.size(), big);
    put32(e + 8, (uint32_t)st.locks_held(conns[i]), big);
    put_text(e + 52, 32, conn_user(conns[i]));
    put_text(e + 84, 32, "localhost");
    if (version == 2) {
      uint64_t opens = 0;
      for (const auto &f : files) opens += (uint64_t)f.second;
      put64(e + 180, opens, big);
    }
  }
  count = (int32_t)conns.size();
  return conns.size() > n ? 153 : 0;
}

int snapshot_answer(Store &st, int conn, int action, const std::string &desc, bool big,
                    std::vector<unsigned char> &out) {
  switch (action) {
  case 24:
    out.assign(4, 0);
    put32(&out[0], (uint32_t)conn_list().size(), big);
    return 0;
  case 26: {
    // one connection's snapshot by its owner number (the caller's without one)
    int who = conn;
    if (!desc.empty()) {
      char *end = nullptr;
      long v = std::strtol(desc.c_str(), &end, 10);
      if (*end || v <= 0 || v > INT32_MAX) return 749;
      who = (int)v;
    }
    std::string user = conn_user(who);
    if (user.empty()) return 26;
    out.assign(44, 0);
    put32(&out[0], (uint32_t)who, big);
    put32(&out[4], (uint32_t)st.open_files(who).size(), big);
    put32(&out[8], (uint32_t)st.locks_held(who), big);
    put_text(&out[12], 32, user);
    return 0;
  }
  default:
    return 454;
  }
}

int user_info_answer(Store &st, int task, int32_t width, size_t room, bool big,
                     std::vector<unsigned char> &out, int32_t &size) {
  if (width != 240 && width != 248) return 749;
  std::vector<int> conns;
  if (task == 0) {
    conns = conn_list();
  } else {
    if (conn_user(task).empty()) return 26;
    conns.push_back(task);
  }
  size_t need = conns.size() * (size_t)width;
  size = (int32_t)need;
  out.clear();
  if (need > room) return 153;
  out.assign(need, 0);
  for (size_t i = 0; i < conns.size(); i++) {
    unsigned char *e = &out[i * (size_t)width];
    uint16_t t = (uint16_t)conns[i];
    e[big ? 1 : 0] = (unsigned char)t, e[big ? 0 : 1] = (unsigned char)(t >> 8);
    e[big ? 3 : 2] = 1;  // active
    put_text(e + 4, 32, conn_user(conns[i]));
    put_text(e + 36, 32, "localhost");
    auto files = st.open_files(conns[i]);
    put32(e + 84, (uint32_t)conns[i], big);
    put32(e + 88, (uint32_t)files.size(), big);
    put32(e + 92, (uint32_t)st.locks_held(conns[i]), big);
    uint64_t opens = 0;
    for (const auto &f : files) opens += (uint64_t)f.second;
    put64(e + 176, opens, big);
  }
  return 0;
}

int file_regions_answer(const std::string &path, size_t room, bool big, std::vector<unsigned char> &out,
                        int32_t &size) {
  out.clear();
  size = 16;
  struct stat sb;
  if (stat(path.c_str(), &sb) != 0) return 26;
  if (room < 16) return 153;
  out.assign(16, 0);
  put64(&out[0], 0, big);
  put64(&out[8], (uint64_t)sb.st_size, big);
  return 0;
}

}  // namespace vexelsrv
