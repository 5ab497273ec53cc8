// vexel-standin's security: the security superfile "PLEXIDOR.PXD" with
// its members USER, UVAL, GROUP and UG (seeded from the users file, read
// by the logon, changed only through SECURITY's modes 13 to 26), and the
// per-file settings of modes 1 to 4 (password, group, permission mask,
// owner).
#ifndef PLATFORM_VEXELSRV_SECURITY_H
#define PLATFORM_VEXELSRV_SECURITY_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "standin.h"
#include "store.h"

namespace vexelsrv {

constexpr const char *kSecHost = "PLEXIDOR.PXD";
constexpr const char *kAdminGroup = "SYSADMIN";
constexpr int kNoPermission = 456;
constexpr size_t kUserLen = 208, kGroupLen = 112, kUgLen = 65, kUvalLen = 184;

class Security {
 public:
  // big: numbers in records and messages most significant byte first.
  Security(Store &st, bool big) : st_(st), big_(big) {}
  // Makes the superfile and its members when they are missing, with one
  // USER record per user (ids in upper case), the groups SYSADMIN and
  // GUEST, and the administrators in SYSADMIN; false with a message.
  bool seed(const std::map<std::string, User> &users, std::string &err);
  // The user a logon names (compared in upper case): salt, hash (empty:
  // no password step) and whether the user is in SYSADMIN.
  bool lookup(const std::string &id, User &u);
  // Whether a name is the superfile or one of its members.
  bool is_security_name(const std::string &name) const;
  // SECURITY modes 13 to 26 from caller (upper case); an engine error:
  // 456 for a non-administrator's operation other than its own password
  // or description, 2 for an id that exists, 101 for one that does not,
  // 749 for a message shorter than its mode, 116 for other modes.
  int op(int mode, const Bytes &msg, const std::string &caller, bool admin);

 private:
  Store &st_;
  bool big_;
  std::mutex mu_;  // one change of the security files at a time
  uint32_t get32(const unsigned char *p) const;
  void put32(unsigned char *p, uint32_t v) const;
};

// SECURITY modes 1 to 4 on an open data file (msg: [0][text] or [0][mask
// 4] in the connection's order); 749 for a short message, 116 for others.
int file_security(Store &st, DataFile &f, int mode, const Bytes &msg, bool big);
std::string file_owner(Store &st, DataFile &f);
std::string file_group(Store &st, DataFile &f);
uint32_t file_mask(Store &st, DataFile &f);

// Data wrapped by the client (marker 1: plain; marker 2: AES-256-CBC under
// SHA-512(random ‖ user hash) with an encrypted MD5 after the blocks);
// false when the marker is unknown, the digest does not match or the
// length is not whole blocks. The plain data come zero-padded.
bool unwrap(const Bytes &in, const Bytes &user_hash, Bytes &out);

}  // namespace vexelsrv

#endif
