// The system's password, shadow and group databases and its crypt function.
#include "server/internal/sysdb.h"

#include <crypt.h>

namespace srvadmin {

const SysDb kSysDbReal = {
    .getpwnam = ::getpwnam,
    .getpwuid = ::getpwuid,
    .setspent = ::setspent,
    .getspnam = ::getspnam,
    .endspent = ::endspent,
    .crypt = [](const char *key, const char *salt) -> char * { return ::crypt(key, salt); },
    .getgrgid = ::getgrgid,
    .getgrouplist = ::getgrouplist,
};

SysDb sysdb = kSysDbReal;

}  // namespace srvadmin
