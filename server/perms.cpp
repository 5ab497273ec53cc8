// What a mapped user may do with a file (the server runs as root and
// decides for the client), giving created files to that user, and the
// directory separators of a client's path.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "kelmo/dbcs.h"
#include "server/include/srvadmin/srvadmin.h"
#include "server/internal/sysdb.h"
#include "server/internal/trace.h"

namespace srvadmin {
namespace {

client_info *info_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

// The user's name for group membership: the mapped local user, else the
// account of the uid.
std::string user_name(const client_info *info) {
  if (info->local_user[0]) return std::string(info->local_user, strnlen(info->local_user, 16));
  if (struct passwd *pw = sysdb.getpwuid(static_cast<uid_t>(info->uid))) return pw->pw_name;
  return std::string();
}

bool in_group(const client_info *info, gid_t gid, const std::string &name) {
  if (static_cast<gid_t>(info->gid) == gid) return true;
  if (name.empty()) return false;
  struct group *g = sysdb.getgrgid(gid);
  if (!g || !g->gr_mem) return false;
  for (char **member = g->gr_mem; *member; ++member)
    if (name == *member) return true;
  return false;
}

// The owner's, else the group's, else the others' bit of a kind (the
// owner mask: S_IWUSR, S_IXUSR ...); the first class the user is in and
// that has the bit decides, as the server always has.
bool allowed(const client_info *info, const struct stat &st, mode_t owner_bit, const std::string &name) {
  if (static_cast<uid_t>(info->uid) == st.st_uid && (st.st_mode & owner_bit)) return true;
  if (in_group(info, st.st_gid, name) && (st.st_mode & (owner_bit >> 3))) return true;
  return (st.st_mode & (owner_bit >> 6)) != 0;
}

}  // namespace
}  // namespace srvadmin

using srvadmin::info_of;

extern "C" {

SRVADMIN_API char *find_next_dirsep(const char *path, int set) {
  if (!path) return nullptr;
  const short previous = Aget_dbc_set();
  if (set != previous) Aset_dbc_set(set);
  char *found = nullptr;
  for (const char *p = path; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (set != 0 && dbc_high(c) && p[1] && dbc_low(static_cast<unsigned char>(p[1]))) {
      ++p;
      continue;
    }
    if (c == '/' || c == '\\' || c == ':') {
      found = const_cast<char *>(p);
      break;
    }
  }
  if (set != previous) Aset_dbc_set(previous);
  return found;
}

SRVADMIN_API char *find_last_dirsep(const char *path, int set) {
  if (!path || !*path) return nullptr;
  char *last = nullptr;
  const char *from = path;
  while (char *sep = find_next_dirsep(from, set)) {
    last = sep;
    from = sep + 1;
  }
  return last;
}

SRVADMIN_API int get_file_perms(AHandle connection, const char *path) {
  client_info *info = info_of(connection);
  if (!info || !path) return 0;
  SRVADMIN_TRACE("Check access for file '%s', (%d, %d)\n", path, info->uid, info->gid);
  if (info->uid == 0) {
    srvadmin::trace("User has UID of 0\n");
    return SRV_PERM_CREATE | SRV_PERM_READ | SRV_PERM_WRITE | SRV_PERM_EXECUTE;
  }
  // A record without a user may do nothing.
  if (!client_info_mapped(info)) return 0;
  struct stat root;
  if (stat("/", &root) != 0) {
    srvadmin::trace("Cannot stat \"/\"\n");
    return 0;
  }
  std::string dir;
  if (const char *sep = find_last_dirsep(path, info->client_charset)) dir.assign(path, static_cast<size_t>(sep - path + 1));
  dir += ".";
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) {
    SRVADMIN_TRACE("Cannot stat directory '%s'\n", dir.c_str());
    return 0;
  }
  SRVADMIN_TRACE("Directory '%s' has uid %d and gid %d\n", dir.c_str(), static_cast<int>(st.st_uid),
                 static_cast<int>(st.st_gid));
  const std::string name = srvadmin::user_name(info);
  int bits = srvadmin::allowed(info, st, S_IWUSR, name) ? SRV_PERM_CREATE : 0;
  SRVADMIN_TRACE("%s create files in this directory\n", bits ? "Can" : "Cannot");

  std::string walk = dir;
  while (!(st.st_ino == root.st_ino && st.st_dev == root.st_dev)) {
    if (!srvadmin::allowed(info, st, S_IXUSR, name)) {
      srvadmin::trace("Cannot search (READ/EXECUTE) all parent directories\n");
      srvadmin::trace("Cannot create files in the directory\n");
      return 0;
    }
    walk += "/..";
    if (stat(walk.c_str(), &st) != 0) {
      SRVADMIN_TRACE("Cannot stat directory '%s'\n", walk.c_str());
      return 0;
    }
    SRVADMIN_TRACE("Directory '%s' has uid %d and gid %d\n", walk.c_str(), static_cast<int>(st.st_uid),
                   static_cast<int>(st.st_gid));
  }
  srvadmin::trace("Can search (READ/EXECUTE) all parent directories\n");
  SRVADMIN_TRACE("%s create files in the directory\n", bits ? "Can" : "Cannot");

  if (stat(path, &st) != 0) {
    SRVADMIN_TRACE("Cannot stat '%s', errno %d\n", path, errno);
    return bits;
  }
  SRVADMIN_TRACE("File '%s' has uid %d and gid %d\n", path, static_cast<int>(st.st_uid),
                 static_cast<int>(st.st_gid));
  // One class only: an owner without a bit gets none of the others'.
  mode_t m;
  if (static_cast<uid_t>(info->uid) == st.st_uid) m = (st.st_mode >> 6) & 7;
  else if (srvadmin::in_group(info, st.st_gid, name)) m = (st.st_mode >> 3) & 7;
  else m = st.st_mode & 7;
  bits |= static_cast<int>(m);
  SRVADMIN_TRACE("User access to file '%s' is 0x%x\n", path, bits);
  return bits;
}

SRVADMIN_API int set_file_perms_fd(AHandle connection, int descriptor) {
  client_info *info = info_of(connection);
  if (!info) {
    errno = EINVAL;
    return -1;
  }
  if (info->flags_a & CLIENT_FLAG_RUNS_AS_USER) {
    srvadmin::trace("Running as user, not setting permissions\n");
    return 0;
  }
  if (rcl_debug || bypass_security) {
    srvadmin::trace("Bypassing security, file permissions not set.\n");
    return 0;
  }
  if (!client_info_mapped(info)) {
    errno = EPERM;
    return -1;
  }
  SRVADMIN_TRACE("New permissions for descriptor %d: owner %d, group %d, perms 0%o\n", descriptor, info->uid,
                 info->gid, static_cast<unsigned>(info->file_mode));
  if (fchmod(descriptor, info->file_mode) != 0) return -1;
  return fchown(descriptor, static_cast<uid_t>(info->uid), static_cast<gid_t>(info->gid));
}

SRVADMIN_API void set_file_perms(AHandle connection, const char *path) {
  client_info *info = info_of(connection);
  if (!info || !path) return;
  if (info->flags_a & CLIENT_FLAG_RUNS_AS_USER) {
    srvadmin::trace("Running as user, not setting permissions\n");
    return;
  }
  if (rcl_debug || bypass_security) {
    srvadmin::trace("Bypassing security, file permissions not set.\n");
    return;
  }
  if (!client_info_mapped(info)) return;
  SRVADMIN_TRACE("New permissions for '%s': owner %d, group %d, perms 0%o\n", path, info->uid, info->gid,
                 static_cast<unsigned>(info->file_mode));
  // Through a descriptor of the file itself: a name that is (or became) a
  // symbolic link is not followed to whatever it points at.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    SRVADMIN_TRACE("Cannot set permissions of '%s', errno %d\n", path, errno);
    return;
  }
  if (fchmod(fd, info->file_mode) != 0 ||
      fchown(fd, static_cast<uid_t>(info->uid), static_cast<gid_t>(info->gid)) != 0)
    SRVADMIN_TRACE("Cannot set permissions of '%s', errno %d\n", path, errno);
  close(fd);
}

}  // extern "C"
