// The system databases and the crypt function as one table, so that tests
// give their own accounts, shadow entries and groups instead of the
// machine's (and make the calls fail).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <shadow.h>
#include <sys/types.h>

namespace srvadmin {

struct SysDb {
  struct passwd *(*getpwnam)(const char *name);
  struct passwd *(*getpwuid)(uid_t uid);
  void (*setspent)(void);
  struct spwd *(*getspnam)(const char *name);
  void (*endspent)(void);
  char *(*crypt)(const char *key, const char *salt);
  struct group *(*getgrgid)(gid_t gid);
  int (*getgrouplist)(const char *user, gid_t group, gid_t *groups, int *count);
};

// The table in use; SysDbReal holds the system's calls.
extern SysDb sysdb;
extern const SysDb kSysDbReal;

}  // namespace srvadmin
