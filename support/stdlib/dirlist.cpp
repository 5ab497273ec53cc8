// Directory listing with wildcard patterns and entry details, making and
// removing directories, and the current directory. Remote directories are
// served by the file-operations record.
#include "kelmo/dirlist.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <ctime>

#include "kelmo/alloc.h"
#include "kelmo/stat64.h"
#include "support/stdlib/internal/osseam.h"

// These assertions pin the byte layout: one byte for the type, one more, then three eight-byte
// times at 2, 10 and 18, which end at 26. The two size halves start at 28 and 32 and make 36 bytes
// in all. A reordered or resized field in the header stops the build here.
static_assert(sizeof(ADirEntryTime) == 8);
static_assert(sizeof(DirEntryInfo) == 36);
static_assert(offsetof(DirEntryInfo, changed) == 2);
static_assert(offsetof(DirEntryInfo, accessed) == 10);
static_assert(offsetof(DirEntryInfo, modified) == 18);
static_assert(offsetof(DirEntryInfo, size_high) == 28);
static_assert(offsetof(DirEntryInfo, size_low) == 32);

namespace {

struct DirectoryObject {
  char *prefix;         // directory name and "/" (or empty); the pattern follows its zero
  const char *pattern;  // inside the prefix block
  void *remote;         // remote directory value
  DIR *stream;
  void *unused;
};

// Handle type id shared by all the calls below; 0 means not declared. Aopendir declares it on
// first use, and the other handle calls do nothing while it is 0.
int g_type = 0;

// Wildcard match: "*" any run (also none), "?" any one character.
bool matches(const char *pattern, const char *name) {
  // Only the latest star is remembered. On a mismatch that star takes one more character and
  // matching resumes just after it. With "*ab" against "aab", the star first takes nothing, fails
  // at the second "a", then takes one "a" and matches the rest.
  const char *star = nullptr, *resume = nullptr;
  while (*name) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || *pattern == *name) {
      ++pattern;
      ++name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // The name is used up, so only trailing stars may remain in the pattern; anything else needs a
  // character that is not there.
  return *pattern == '\0';
}

// Release callback registered with the handle type, and also the cleanup for an Aopendir that
// fails halfway, so each resource is tested or cleared on its own. Freeing the prefix also frees
// the pattern, which lies in the same block.
void release_directory(AHandle handle) {
  auto *d = static_cast<DirectoryObject *>(kelmo::osseam::handle_get(handle, g_type));
  if (!d) return;
  if (d->remote) {
    kelmo::osseam::remote_closedir(d->remote);
    d->remote = nullptr;
  }
  if (d->stream) closedir(d->stream);
  d->stream = nullptr;
  Afree(d->prefix, __FILE__, __LINE__, nullptr);
  d->prefix = nullptr;
}

// Converts to local time. When the conversion fails the output keeps what it held, which is zeros
// when called through Areaddir.
void put_time(ADirEntryTime *out, time_t t) {
  struct tm tm;
  if (!localtime_r(&t, &tm)) return;
  out->year = static_cast<unsigned short>(tm.tm_year + 1900);
  out->month = static_cast<unsigned char>(tm.tm_mon + 1);
  out->day = static_cast<unsigned char>(tm.tm_mday);
  out->hour = static_cast<unsigned char>(tm.tm_hour);
  out->minute = static_cast<unsigned char>(tm.tm_min);
  out->second = static_cast<unsigned char>(tm.tm_sec);
}

char type_letter(unsigned mode) {
  if (S_ISREG(mode)) return 'F';
  if (S_ISBLK(mode)) return 'B';
  if (S_ISCHR(mode)) return 'C';
  if (S_ISDIR(mode)) return 'D';
  if (S_ISFIFO(mode)) return 'P';
  if (S_ISSOCK(mode)) return 'S';
  return 'U';
}

// Details are best effort: if the path cannot be allocated or the stat fails, the info stays as
// Areaddir zeroed it, while the name is still delivered.
void fill_info(const DirectoryObject *d, const char *name, DirEntryInfo *info) {
  size_t plen = std::strlen(d->prefix), nlen = std::strlen(name);
  char *path = static_cast<char *>(Amalloc(static_cast<unsigned>(plen + nlen + 1), 0, __FILE__,
                                           __LINE__, "Temporary stat filename", nullptr));
  if (!path) return;
  std::memcpy(path, d->prefix, plen);
  std::memcpy(path + plen, name, nlen + 1);
  AStat64 st;
  int rc = Astat64(path, &st);
  Afree(path, __FILE__, __LINE__, nullptr);
  if (rc != 0) return;
  info->type = type_letter(st.st_mode);
  put_time(&info->changed, static_cast<time_t>(st.st_ctime_sec));
  put_time(&info->accessed, static_cast<time_t>(st.st_atime_sec));
  put_time(&info->modified, static_cast<time_t>(st.st_mtime_sec));
  unsigned long long size = static_cast<unsigned long long>(st.st_size);
  // The 64-bit size is split into two halves: 5 GiB, 0x140000000, gives high 1 and low 0x40000000.
  info->size_high = static_cast<unsigned int>(size >> 32);
  info->size_low = static_cast<unsigned int>(size & 0xFFFFFFFFu);
}

}  // namespace

extern "C" {

KELMO_API AHandle Aopendir(const char *pattern, const char *directory) {
  if (!directory) return 0;
  if (!g_type) {
    g_type = kelmo::osseam::handle_declare(sizeof(DirectoryObject), release_directory);
    if (!g_type) return 0;
  }
  AHandle h = kelmo::osseam::handle_new(g_type, sizeof(DirectoryObject), __FILE__, __LINE__,
                                        "Aopendir handle");
  if (!h) return 0;
  auto *d = static_cast<DirectoryObject *>(kelmo::osseam::handle_get(h, g_type));
  if (kelmo::osseam::is_remote_name(directory)) {
    void *value = nullptr;
    // A nonzero result means the remote side took the request, so a null value is a failed open
    // and not a reason to try the local disk. The pattern goes over as given, null included; the
    // "*" default below is for local listings.
    if (kelmo::osseam::remote_opendir(pattern, directory, &value)) {
      if (!value) {
        kelmo::osseam::handle_free(h, __FILE__, __LINE__);
        return 0;
      }
      d->remote = value;
      return h;
    }
  }
  const char *dir = kelmo::osseam::localize_name(directory);
  if (!pattern) pattern = "*";
  size_t dlen = std::strlen(dir), plen = std::strlen(pattern);
  bool slash = dlen > 0 && dir[dlen - 1] != '/' && dir[dlen - 1] != '\\';
  size_t prefix_len = dlen + (slash ? 1 : 0);
  // One block holds both strings. For "data" and "*.txt" it is "data/", a zero, "*.txt" and a
  // zero: 5 + 1 + 5 + 1 = 12 bytes.
  d->prefix = static_cast<char *>(Amalloc(static_cast<unsigned>(prefix_len + 1 + plen + 1), 0,
                                          __FILE__, __LINE__, "Directory information pattern",
                                          nullptr));
  if (!d->prefix) {
    kelmo::osseam::handle_free(h, __FILE__, __LINE__);
    return 0;
  }
  std::memcpy(d->prefix, dir, dlen);
  if (slash) d->prefix[dlen] = '/';
  d->prefix[prefix_len] = '\0';
  char *pat = d->prefix + prefix_len + 1;
  std::memcpy(pat, pattern, plen + 1);
  d->pattern = pat;
  // An empty directory name lists the current directory, and the empty prefix lets fill_info stat
  // the bare names there.
  d->stream = opendir(dlen ? dir : ".");
  if (!d->stream) {
    kelmo::osseam::handle_free(h, __FILE__, __LINE__);
    return 0;
  }
  return h;
}

// Delivers the next matching entry. The end of the listing shows as an empty name and zeroed info,
// as there is no return value.
KELMO_API void Areaddir(AHandle handle, char *buffer, int size, DirEntryInfo *info) {
  if (!g_type) return;
  auto *d = static_cast<DirectoryObject *>(kelmo::osseam::handle_get(handle, g_type));
  if (!d) return;
  if (d->remote && kelmo::osseam::remote_readdir(d->remote, buffer, size, info)) return;
  if (buffer && size > 0) std::memset(buffer, 0, static_cast<size_t>(size));
  if (info) std::memset(info, 0, sizeof *info);
  // Aopendir returns a remote handle before it sets a pattern, so this exit must come before the
  // pattern is read.
  if (!d->stream) return;
  // A pattern that begins with a star hides names that begin with a dot, "." and ".." among them;
  // ".*" or "?" can still return them.
  bool skip_dots = d->pattern[0] == '*';
  for (;;) {
    struct dirent *e = readdir(d->stream);
    if (!e) return;
    if (skip_dots && e->d_name[0] == '.') continue;
    if (!matches(d->pattern, e->d_name)) continue;
    if (buffer && size > 0) {
      size_t n = std::strlen(e->d_name);
      // Long names are cut to size - 1 bytes; the earlier memset supplies the terminator. The
      // details below use the full name, not the cut one.
      if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
      std::memcpy(buffer, e->d_name, n);
    }
    if (info) fill_info(d, e->d_name, info);
    return;
  }
}

KELMO_API void Aclosedir(AHandle handle) {
  if (!g_type || !kelmo::osseam::handle_get(handle, g_type)) return;
  kelmo::osseam::handle_free(handle, __FILE__, __LINE__);
}

// Returns 0 or -1 for local directories, with errno from the system call; a remote directory gives
// whatever result its handler stored. rmdir removes only empty directories, and the umask narrows
// the 0777 mode.
KELMO_API int Aremove_or_makedir(int remove, const char *directory) {
  if (!directory) return -1;
  int result = -1;
  if (kelmo::osseam::is_remote_name(directory) &&
      kelmo::osseam::remote_remove_or_makedir(remove, directory, &result))
    return result;
  const char *dir = kelmo::osseam::localize_name(directory);
  return remove ? rmdir(dir) : mkdir(dir, 0777);
}

KELMO_API char *AgetCurrentDirectory(char *buffer, size_t size) { return getcwd(buffer, size); }

KELMO_API void Aopendir_shutdown(void) {
  if (!g_type) return;
  // The id is cleared after this call because release_directory looks its object up through
  // g_type. Once it is 0, the next Aopendir declares the type afresh.
  kelmo::osseam::handle_undeclare(g_type);
  g_type = 0;
}

}  // extern "C"
