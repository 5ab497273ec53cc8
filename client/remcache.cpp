// The local cache of read-only remote files: where it lives, which names
// it accepts, how it stays under its size, and the copy that fills it.
// The directory is private to the user and every file in it is opened
// without following links, so nobody else can plant what the runtime runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "client/internal/remfile.h"
#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/errout.h"
#include "kelmo/ldesc.h"

namespace remclnt {
namespace {

constexpr long kCopyBlock = 65535;
constexpr size_t kCacheNameMax = 200;

// A setting, else the environment variable of that name; null when unset
// or empty.
const char *setting_or_env(const char *name) {
  const char *v = ACGetDefVar(name, 0) ? ACGetValueRaw(name, 0) : nullptr;
  if (!v || !*v) v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// A directory (not a link) of this user that nobody else may enter.
bool private_directory(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

// A regular file of the cache opened for reading without following a link;
// -1 when there is none.
int open_cached(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  close(fd);
  return -1;
}

struct Cached {
  std::string name;
  ADirEntryTime when;
  unsigned long size;
};

bool older(const Cached &a, const Cached &b) {
  auto key = [](const ADirEntryTime &t) {
    return std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second, t.zero);
  };
  if (key(a.when) != key(b.when)) return key(a.when) < key(b.when);
  return a.size > b.size;  // on equal times the larger goes first
}

void trace_time(const char *format, const Cached &c) {
  eprintf(format, c.name.c_str(), c.when.year, c.when.month, c.when.day, c.when.hour, c.when.minute, c.when.second,
          c.when.zero, static_cast<int>(c.size));
}

}  // namespace

bool safe_cache_name(const char *name) {
  if (!name || !*name) return false;
  const size_t n = std::strlen(name);
  if (n > kCacheNameMax || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
  for (const char *p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string cache_directory() {
  if (const char *configured = setting_or_env("CACHE_DIRECTORY")) {
    std::string dir = configured;
    struct stat st;
    return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
  }
  const char *tmp = setting_or_env("A_TMPDIR");
  if (!tmp) tmp = setting_or_env("TMPDIR");
  if (!tmp) return std::string();
  std::string dir = std::string(tmp) + "/zak";
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  // A shared temporary directory: a "zak" of someone else's is not ours.
  return private_directory(dir) ? dir : std::string();
}

void trim_cache(const std::string &directory, const char *host, int port, unsigned long limit) {
  char pattern[128];
  std::snprintf(pattern, sizeof pattern, "%s_%d_*", host, port);
  const bool trace = tracing();
  if (trace) eprintf("Reading directory [%s] for size information\n", directory.c_str());
  std::vector<Cached> files;
  unsigned long total = 0;
  if (AHandle listing = Aopendir(pattern, directory.c_str())) {
    for (;;) {
      char name[256] = "";
      DirEntryInfo info{};
      Areaddir(listing, name, sizeof name, &info);
      if (!name[0]) break;
      if (info.type != 'F') continue;
      Cached c{name, info.accessed, info.size_low};
      if (trace) trace_time("Found file '%s', date/time %04d/%02d/%02d %02d:%02d:%02d.%02d, size %d\n", c);
      total += c.size;
      files.push_back(std::move(c));
    }
    Aclosedir(listing);
  }
  std::sort(files.begin(), files.end(), older);
  if (trace) {
    eprintf("Sorted array of files (total dir size: %lu)\n", total);
    for (const Cached &c : files) trace_time("  %s %04d/%02d/%02d %02d:%02d:%02d.%02d %d\n", c);
  }
  if (total > limit) {
    if (trace) eputs("Directory too big, removing files\n");
    for (const Cached &c : files) {
      if (total < limit) break;
      const std::string path = directory + "/" + c.name;
      if (unlink(path.c_str()) != 0) continue;
      total -= c.size;
      if (trace) eprintf("Removing file '%s', new size is %lu\n", path.c_str(), total);
    }
  }
  if (trace) eprintf("New directory size (before adding new file): %lu\n", total);
}

int cache_open(const CacheSource &source) {
  const long megabytes = ACGetDefVar("CACHE_DIRECTORY_SIZE", 0) ? ACGetValueShort("CACHE_DIRECTORY_SIZE", 0) : 5;
  if (megabytes <= 0) return -1;
  const std::string dir = cache_directory();
  if (dir.empty()) return -1;
  const unsigned long limit = static_cast<unsigned long>(megabytes) << 20;
  const bool trace = tracing();
  if (trace) eprintf("Caching object file in directory '%s' (max size %lu bytes)\n", dir.c_str(), limit);
  // The name ends with bytes the server chose: they must stay one name
  // inside the directory.
  if (!safe_cache_name(source.host) || !safe_cache_name(source.cache_name)) return -1;
  char prefix[96];
  std::snprintf(prefix, sizeof prefix, "%s_%d_", source.host, source.port);
  const std::string local = dir + "/" + prefix + source.cache_name;
  int layer = open_cached(local);
  if (trace) eprintf("Local filename is '%s', file handle is %d\n", local.c_str(), layer);
  if (layer >= 0) return layer;

  trim_cache(dir, source.host, source.port, limit);
  if (trace) eprintf("Adding file %s to cache directory\n", local.c_str());
  // Written under a private name and renamed when whole: another runtime
  // never takes a half-written copy for a hit.
  std::string temporary = dir + "/.copy-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return -1;
  std::vector<char> block(kCopyBlock);
  bool good = true;
  for (;;) {
    errno = 0;
    long n = source.read(source.rd, block.data(), kCopyBlock);
    if (n < 0 || (n == 0 && errno == kShortReply)) {
      good = false;
      break;
    }
    if (n == 0) break;
    for (long at = 0; at < n;) {
      ssize_t w = write(fd, block.data() + at, static_cast<size_t>(n - at));
      if (w <= 0) {
        good = false;
        break;
      }
      at += w;
    }
    if (!good) break;
  }
  if (close(fd) != 0) good = false;
  if (!good || rename(temporary.c_str(), local.c_str()) != 0) {
    source.rewind(source.rd);
    unlink(temporary.c_str());
    return -1;
  }
  layer = open_cached(local);
  if (layer < 0) {
    source.rewind(source.rd);
    return -1;
  }
  if (trace) eputs("File cached\n");
  return layer;
}

}  // namespace remclnt
