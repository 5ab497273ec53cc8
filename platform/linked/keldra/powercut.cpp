// The machine's run (boot id) and, for tests, a simulated power cut over the
// library's own I/O layer (disk_write, disk_truncate, disk_sync, dir_sync
// and the files it makes): what a sync forced stays, the rest is dropped or
// kept block by block as a disk that reorders its writes may leave it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {
namespace {

std::string g_boot_override;
char g_boot[64] = {};

struct PowerFile {
  bool named = true;  // its name is on the disk (there at the arming, or its directory synced since)
  bool known = true;  // its forced content is known (else: none was forced)
  std::string forced;
};

struct Recorder {
  bool armed = false;
  std::string dir;  // with its trailing slash
  long cut_at = -1, events = 0;
  int keep = 0, exit_code = 0;
  uint32_t seed = 0;
  std::map<std::string, PowerFile> files;
} g_rec;

bool read_whole(const std::string &path, std::string &out) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  close(fd);
  return true;
}

void write_whole(const std::string &path, const std::string &bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  close(fd);
}

// The file an event names, when it lies under the armed directory.
bool path_of(int fd, std::string &path) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = 0;
  path = target;
  return path.compare(0, g_rec.dir.size(), g_rec.dir) == 0 || path + "/" == g_rec.dir;
}

std::set<std::string> files_now() {
  std::set<std::string> out;
  if (DIR *d = opendir(g_rec.dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string p = g_rec.dir + e->d_name;
      struct stat st;
      if (stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.insert(p);
    }
    closedir(d);
  }
  return out;
}

[[noreturn]] void cut_power() {
  std::mt19937 rng(g_rec.seed);
  auto pick = [&]() { return g_rec.keep != 0 && (rng() & 1) != 0; };
  for (const std::string &p : files_now()) {
    auto it = g_rec.files.find(p);
    PowerFile made;
    made.named = false;
    made.known = false;
    const PowerFile &f = it == g_rec.files.end() ? made : it->second;
    if (!f.named && !pick()) {
      unlink(p.c_str());
      continue;
    }
    std::string now;
    if (!read_whole(p, now)) continue;
    const std::string old = f.known ? f.forced : std::string();
    std::string out = pick() ? now : old;
    constexpr size_t kBlock = 512;
    for (size_t at = 0; at < out.size(); at += kBlock) {
      const size_t n = std::min(kBlock, out.size() - at);
      std::string a = at < old.size() ? old.substr(at, n) : std::string();
      std::string b = at < now.size() ? now.substr(at, n) : std::string();
      a.resize(n, 0);
      b.resize(n, 0);
      if (a == b) continue;
      out.replace(at, n, pick() ? b : a);
    }
    write_whole(p, out);
  }
  _exit(g_rec.exit_code);
}

}  // namespace

const char *boot_id() {
  if (!g_boot_override.empty()) return g_boot_override.c_str();
  if (!g_boot[0]) {
    int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    ssize_t n = fd >= 0 ? read(fd, g_boot, sizeof g_boot - 1) : -1;
    if (fd >= 0) close(fd);
    // Without one every run counts as the same: an epoch left open is
    // taken for a killed process's.
    if (n <= 0) std::strcpy(g_boot, "-");
  }
  return g_boot;
}

void set_boot_id_for_tests(const char *id) { g_boot_override = id ? id : ""; }

void power_event(PowerEvent e, int fd) {
  (void)e;
  if (!g_rec.armed) return;
  std::string path;
  if (!path_of(fd, path)) return;
  if (g_rec.events++ == g_rec.cut_at) cut_power();
}

void power_synced(int fd) {
  if (!g_rec.armed) return;
  std::string path;
  if (!path_of(fd, path)) return;
  struct stat st;
  if (fstat(fd, &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string &p : files_now()) g_rec.files[p].named = true;
    return;
  }
  PowerFile &f = g_rec.files[path];
  f.known = read_whole(path, f.forced);
}

void power_created(int fd) {
  if (!g_rec.armed) return;
  std::string path;
  if (!path_of(fd, path)) return;
  PowerFile &f = g_rec.files[path];
  f.named = false;
  f.known = false;
  f.forced.clear();
  if (g_rec.events++ == g_rec.cut_at) cut_power();
}

void power_cut_arm_for_tests(const char *dir, long cut_at, int keep, uint32_t seed, int exit_code) {
  g_rec = Recorder();
  if (!dir) return;
  g_rec.armed = true;
  char real[4096];
  g_rec.dir = realpath(dir, real) ? real : dir;
  if (g_rec.dir.empty() || g_rec.dir.back() != '/') g_rec.dir += '/';
  g_rec.cut_at = cut_at;
  g_rec.keep = keep;
  g_rec.seed = seed;
  g_rec.exit_code = exit_code;
  for (const std::string &p : files_now()) {
    PowerFile &f = g_rec.files[p];
    f.known = read_whole(p, f.forced);
  }
}

long power_events_for_tests() { return g_rec.events; }

}  // namespace keldra
