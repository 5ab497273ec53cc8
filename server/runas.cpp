// One file operation for a client under the mapped user's file-system
// identity: the kernel then checks that user's rights on the object the
// call actually reaches, whatever a name pointed at when it was checked.
#include <errno.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/sysdb.h"

namespace {

// setfsuid answers the previous value whatever happened: a second call
// with an impossible id reads the one now in force.
int current_fsuid() { return setfsuid(static_cast<uid_t>(-1)); }
int current_fsgid() { return setfsgid(static_cast<gid_t>(-1)); }

// The mapped user's supplementary groups (the primary one among them).
std::vector<gid_t> groups_of(const client_info *info) {
  std::vector<gid_t> groups;
  const gid_t primary = static_cast<gid_t>(info->gid);
  struct passwd *pw = srvadmin::sysdb.getpwuid(static_cast<uid_t>(info->uid));
  if (pw && pw->pw_name) {
    std::string name = pw->pw_name;
    int count = 16;
    for (int attempt = 0; attempt < 4; ++attempt) {
      groups.assign(static_cast<size_t>(count), 0);
      int n = count;
      if (srvadmin::sysdb.getgrouplist(name.c_str(), primary, groups.data(), &n) >= 0) {
        groups.resize(static_cast<size_t>(n));
        return groups;
      }
      if (n <= count) break;
      count = n;
    }
  }
  groups.assign(1, primary);
  return groups;
}

}  // namespace

extern "C" {

SRVADMIN_API int srv_run_as_user(AHandle connection, srv_identity *saved) {
  if (!saved) {
    errno = EINVAL;
    return -1;
  }
  *saved = srv_identity{};
  const client_info *info = reinterpret_cast<client_info *>(AGS_get_user_data(connection));
  if (rcl_debug || bypass_security || geteuid() != 0) return 0;
  if (!info || !client_info_mapped(info)) {
    errno = EPERM;
    return -1;
  }
  const int count = getgroups(0, nullptr);
  if (count < 0) return -1;
  std::vector<gid_t> own(static_cast<size_t>(count) + 1);
  const int got = getgroups(count, own.data());
  if (got < 0) return -1;
  const std::vector<gid_t> theirs = groups_of(info);
  saved->groups = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (static_cast<size_t>(got) + 1)));
  if (!saved->groups) {
    errno = ENOMEM;
    return -1;
  }
  for (int i = 0; i < got; ++i) saved->groups[i] = own[static_cast<size_t>(i)];
  saved->group_count = got;
  saved->uid = current_fsuid();
  saved->gid = current_fsgid();
  if (setgroups(theirs.size(), theirs.data()) != 0) {
    const int e = errno;
    free(saved->groups);
    saved->groups = nullptr;
    errno = e;
    return -1;
  }
  saved->switched = 1;
  // The group first: once the uid is the user's, root's right to change
  // the file-system gid is gone.
  setfsgid(static_cast<gid_t>(info->gid));
  setfsuid(static_cast<uid_t>(info->uid));
  if (current_fsuid() != info->uid || current_fsgid() != info->gid) {
    srv_run_as_server(saved);
    errno = EPERM;
    return -1;
  }
  return 0;
}

SRVADMIN_API void srv_run_as_server(srv_identity *saved) {
  if (!saved || !saved->switched) return;
  setfsuid(static_cast<uid_t>(saved->uid));
  setfsgid(static_cast<gid_t>(saved->gid));
  std::vector<gid_t> own(static_cast<size_t>(saved->group_count));
  for (int i = 0; i < saved->group_count; ++i) own[static_cast<size_t>(i)] = saved->groups[i];
  setgroups(own.size(), own.data());
  free(saved->groups);
  *saved = srv_identity{};
}

}  // extern "C"
