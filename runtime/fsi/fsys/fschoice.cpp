// The choice of the file system for a file name: the spooler names, the
// one-entry table, files kept locally, then the settings by base name, by
// file type and by default, and at last entry 0. A value that names no
// file system with the file type's capability is passed over silently.
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/osfile.h"
#include "kelmo/stdzname.h"
#include "runtime/fsi/fsys/fstable.h"

namespace fsi {
namespace {

// The spooler's file error of a job that could not be opened.
constexpr short kPrintFailed = 1;

// Base names up to this length are built on the stack.
constexpr size_t kShortBase = 80;

// The entry a setting names when it is a candidate for the file type.
int candidate(const char *value, FileType type) {
  const int i = lookup(value);
  return i >= 0 && capable(i, type) ? i : -1;
}

// The full path of the name as the local test sees it: a name without "/"
// and one beginning with "./" are taken relative to the working directory.
std::string full_path(const char *name) {
  if (strchr(name, '/') && strncmp(name, "./", 2) != 0) return name;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return name;
  std::string path = cwd;
  path += '/';
  path += strncmp(name, "./", 2) == 0 ? name + 2 : name;
  return path;
}

bool begins_with(const std::string &path, const char *prefix) {
  const size_t n = strlen(prefix);
  return n && path.compare(0, n, prefix) == 0;
}

// The directory holds "fkeldra.ini", or the path lies under one of the
// directories of AC_WRKDIR_FORCE_KELDRA (as written or as their real path).
bool kept_locally(const char *name) {
  const std::string path = full_path(name);
  const size_t slash = path.rfind('/');
  const std::string marker = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                             "fkeldra.ini";
  if (f_exists(marker.c_str())) return true;
  const char *list = ACGetValueString("AC_WRKDIR_FORCE_KELDRA", 0);
  if (!list || !*list) return false;
  std::string prefixes = list;
  for (char *save = nullptr, *p = strtok_r(prefixes.data(), " \t", &save); p;
       p = strtok_r(nullptr, " \t", &save)) {
    if (begins_with(path, p)) return true;
    char real[PATH_MAX];
    if (realpath(p, real) && begins_with(path, real)) return true;
  }
  return false;
}

// Looks up the base name with the suffix as a setting (upper case, as the
// name normaliser writes it); the entry it names or -1.
int by_base_name(const char *base, size_t length, const char *suffix, FileType type,
                 bool *no_memory) {
  const size_t size = length + strlen(suffix) + 1;
  char local[kShortBase + 32];
  char *buffer = local;
  if (length > kShortBase) {
    buffer = static_cast<char *>(Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__,
                                         "file sys selection", nullptr));
    if (!buffer) {
      *no_memory = true;
      return -1;
    }
  }
  memcpy(buffer, base, length);
  strcpy(buffer + length, suffix);
  stdz_name(buffer, -1, STDZ_IN_PLACE | STDZ_UPPER);
  const int i = candidate(Agetenv(buffer), type);
  if (buffer != local) Afree(buffer, __FILE__, __LINE__, nullptr);
  return i;
}

int by_settings(FileType type, const char *name, bool *no_memory) {
  // The base name: one leading "." skipped, cut at the next ".".
  const char *base = Abasename(name);
  if (!base) base = name;
  if (*base == '.') ++base;
  const char *dot = strchr(base, '.');
  const size_t length = dot ? static_cast<size_t>(dot - base) : strlen(base);

  int i = by_base_name(base, length, "_HOST", type, no_memory);
  if (i >= 0 || *no_memory) return i;
  i = by_base_name(base, length, "_FILESYSTEM", type, no_memory);
  if (i >= 0 || *no_memory) return i;

  static const char *const kTypeSetting[] = {nullptr, "DEFAULT_IDX_FILESYSTEM",
                                             "DEFAULT_REL_FILESYSTEM", "DEFAULT_SEQ_FILESYSTEM"};
  if ((i = candidate(ACGetValueString(kTypeSetting[type], 0), type)) >= 0) return i;
  if (type == kIndexed && (i = candidate(ACGetValueString("DEFAULT_HOST", 0), type)) >= 0) return i;
  return candidate(ACGetValueString("DEFAULT_FILESYSTEM", 0), type);
}

int chosen(int index) { return start_deferred(index) ? index : -1; }

}  // namespace

int choose(FileType type, const char *name) {
  if (num_file_systems <= 0) return -1;
  if (!name) name = "";
  if (type == kSequential &&
      (strcasecmp(name, "SPOOLER") == 0 || strcasecmp(name, "SPOOLER-DIRECT") == 0)) {
    const int spooler = candidate("WSPL", type);
    if (spooler >= 0) return chosen(spooler);
    // The table keeps the spooler only for a display host's application
    // host; without one there is no printer behind these names, and the
    // open fails as the spooler's own does rather than making a local
    // file of that name.
    if (lookup("WSPL") < 0) {
      set_error(kPrintFailed);
      return -1;
    }
  }
  if (num_file_systems == 1 || kept_locally(name)) return chosen(0);
  bool no_memory = false;
  const int i = by_settings(type, name, &no_memory);
  if (no_memory) {
    set_error(kNoMemory);
    return -1;
  }
  return chosen(i >= 0 ? i : 0);
}

}  // namespace fsi
