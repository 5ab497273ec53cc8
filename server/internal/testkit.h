// Test-only: accounts, shadow entries and groups given by the test in place
// of the machine's, and a connection whose user data is a client record.
#pragma once

#include <crypt.h>
#include <grp.h>
#include <pwd.h>
#include <shadow.h>

#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/sysdb.h"

namespace srvadmin::test {

// One made-up account, the source of both its password entry and its shadow entry. With has_shadow
// false the shadow lookup answers null, as for an unknown name, and shadow_hash is ignored.
struct Account {
  std::string name;
  uid_t uid;
  gid_t gid;
  std::string passwd_hash;  // the password entry's field
  bool has_shadow;
  std::string shadow_hash;
  std::string home = "/home/x";
  std::string shell = "/bin/bash";
};

struct Group {
  std::string name;
  gid_t gid;
  std::vector<std::string> members;
};

// Installs itself as the system databases for its lifetime.
class FakeDb {
 public:
  // The table holds plain function pointers, so the lambdas cannot capture this object and reach
  // it through current() instead. Only one instance can therefore serve at a time.
  FakeDb(std::vector<Account> accounts, std::vector<Group> groups)
      : accounts_(std::move(accounts)), groups_(std::move(groups)) {
    current() = this;
    sysdb.getpwnam = [](const char *name) -> passwd * { return current()->pw(name); };
    sysdb.getpwuid = [](uid_t uid) -> passwd * {
      for (const Account &a : current()->accounts_)
        if (a.uid == uid) return current()->pw(a.name.c_str());
      return nullptr;
    };
    sysdb.setspent = [] { ++current()->shadow_opens; };
    sysdb.getspnam = [](const char *name) -> spwd * { return current()->sp(name); };
    sysdb.endspent = [] { ++current()->shadow_closes; };
    sysdb.getgrgid = [](gid_t gid) -> group * { return current()->gr(gid); };
    // Keeps the C library's contract: count carries the room in and the number of groups out, and
    // too little room gives -1. A user in two groups besides the primary one needs 3; with room
    // for 2 the call returns -1 and leaves 3 in count, so the caller can retry.
    sysdb.getgrouplist = [](const char *user, gid_t primary, gid_t *out, int *count) -> int {
      std::vector<gid_t> all{primary};
      for (const Group &g : current()->groups_)
        for (const std::string &m : g.members)
          if (m == user && g.gid != primary) all.push_back(g.gid);
      const int n = static_cast<int>(all.size());
      const int room = *count;
      *count = n;
      if (n > room) return -1;
      for (int i = 0; i < n; ++i) out[i] = all[static_cast<size_t>(i)];
      return n;
    };
  }
  // Puts the whole table back before clearing current(), because the replaced calls dereference
  // it.
  ~FakeDb() {
    sysdb = kSysDbReal;
    current() = nullptr;
  }
  FakeDb(const FakeDb &) = delete;
  FakeDb &operator=(const FakeDb &) = delete;

  int shadow_opens = 0, shadow_closes = 0;

 private:
  static FakeDb *&current() {
    static FakeDb *db = nullptr;
    return db;
  }
  // The result points into pw_ and the account's own strings, so the next password lookup
  // overwrites it, as with the system's getpwnam.
  passwd *pw(const char *name) {
    for (Account &a : accounts_) {
      if (a.name != name) continue;
      pw_ = passwd{};
      pw_.pw_name = a.name.data();
      pw_.pw_passwd = a.passwd_hash.data();
      pw_.pw_uid = a.uid;
      pw_.pw_gid = a.gid;
      pw_.pw_dir = a.home.data();
      pw_.pw_shell = a.shell.data();
      return &pw_;
    }
    return nullptr;
  }
  spwd *sp(const char *name) {
    for (Account &a : accounts_) {
      if (a.name != name || !a.has_shadow) continue;
      sp_ = spwd{};
      sp_.sp_namp = a.name.data();
      sp_.sp_pwdp = a.shadow_hash.data();
      return &sp_;
    }
    return nullptr;
  }
  // Rebuilds members_ as the null-terminated pointer list that gr_mem needs; the result holds
  // until the next group lookup.
  group *gr(gid_t gid) {
    for (Group &g : groups_) {
      if (g.gid != gid) continue;
      members_.clear();
      for (std::string &m : g.members) members_.push_back(m.data());
      members_.push_back(nullptr);
      gr_ = group{};
      gr_.gr_name = g.name.data();
      gr_.gr_gid = g.gid;
      gr_.gr_mem = members_.data();
      return &gr_;
    }
    return nullptr;
  }

  std::vector<Account> accounts_;
  std::vector<Group> groups_;
  passwd pw_{};
  spwd sp_{};
  group gr_{};
  std::vector<char *> members_;
};

// A SHA-512 hash of password, made by the system's crypt.
inline std::string sha512(const std::string &password, const char *salt = "$6$testsalt$") {
  // crypt answers from storage it reuses and may answer null, so the hash is copied out and a
  // failure becomes an empty string.
  const char *h = crypt(password.c_str(), salt);
  return h ? h : "";
}

// A listening connection of the socket layer that carries a client record.
class Connection {
 public:
  Connection() {
    AGS_startup();
    handle_ = AGS_srv_make_conn(0, nullptr);
    info_ = client_info{};
    client_info_init(&info_);
    // The handle keeps the address of info_, so the object must stay where it is and cannot be
    // copied.
    AGS_set_user_data(handle_, reinterpret_cast<long>(&info_));
  }
  ~Connection() {
    client_info_init(&info_);
    AGS_close_socket(handle_);
    AGS_shutdown();
  }
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;
  AHandle handle() const { return handle_; }
  client_info &info() { return info_; }

 private:
  AHandle handle_ = 0;
  client_info info_{};
};

}  // namespace srvadmin::test
