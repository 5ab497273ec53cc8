// vexel-standin's superfiles: a host is a data file created with mode bit
// 0x200; its members are data files named "host!member", made and opened
// only while the connection has the host open, and listed in the host.
#ifndef PLATFORM_VEXELSRV_SUPERFILE_H
#define PLATFORM_VEXELSRV_SUPERFILE_H

#include <string>

#include "store.h"
#include "vexel/vxifil.h"

namespace vexelsrv {

constexpr int kSuperHostMode = 0x200;
constexpr int kNoSuperfile = 920;  // the name is no superfile host
constexpr int kNoHost = 413;       // the member's host is not open here

// Splits "host!member" at its first "!"; false without one (or with an
// empty host or member).
bool split_member(const std::string &name, std::string &host, std::string &member);
// The stand-in's definition of a file set described the client's way
// (packed as a client would send it, read back); false when it does not
// pack.
bool def_from_ifil(const IFIL &f, FileDef &def);
// The definition of a data file without indexes (a plain data file, or a
// superfile host when mode has 0x200); false when it does not pack.
bool plain_def(const std::string &name, int reclen, int mode, FileDef &def);
bool is_host(const DataFile &f);
// Records a member in its host (once).
void add_member(Store &st, DataFile &host, const std::string &member);
// The full name ("host!member") of member n (from 0, in the order they
// were made) whose file still exists; 101 past the last.
int member_name(Store &st, DataFile &host, const std::string &hostname, int n, std::string &out);

}  // namespace vexelsrv

#endif
