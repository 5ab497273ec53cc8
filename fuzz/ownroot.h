// A root of the fuzzing process's own, for targets whose code under test
// deletes, renames and writes whatever paths its input names (the
// installer's scripts, the SQL stand-in's databases): the process takes a
// mount namespace of its own and changes its root to a 64 MB in-memory
// file system, into which only the fuzzer's corpus and finding directories
// (found on its command line, which must name them by absolute paths) and
// the process's own /proc entry (read-only, for the sanitizers) are bound.
// Without the privilege for a mount namespace there is no such root, and
// the target runs nothing. Anything the target needs from outside it reads
// before. The root is mounted over /dev/shm, hiding it from the process
// alone, so that nothing is left behind (the fuzzer's directories must not
// lie there).
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz {

struct OwnRoot {
  std::vector<std::string> bound;  // the fuzzer's directories, bound in
  std::vector<std::string> tops;   // the first parts of their paths and "proc"
};

// The directories the fuzzer writes into, from its own command line.
inline std::vector<std::string> fuzzer_dirs() {
  std::vector<std::string> dirs;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  bool first = true;
  while (std::getline(in, arg, '\0')) {
    if (first) {
      first = false;
      continue;
    }
    std::string path;
    if (arg.compare(0, 17, "-artifact_prefix=") == 0) {
      path = arg.substr(17);
      if (!path.empty() && path.back() != '/') path = std::filesystem::path(path).parent_path().string();
    } else if (!arg.empty() && arg[0] != '-') {
      path = arg;
    }
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_directory(path, ec)) dirs.push_back(std::filesystem::absolute(path).string());
  }
  return dirs;
}

// The root, made at the first call (who names the target in messages);
// null when it cannot be had.
inline const OwnRoot *own_root(const char *who) {
  static OwnRoot *made = [who]() -> OwnRoot * {
    namespace fs = std::filesystem;
    auto *r = new OwnRoot;
    const char root[] = "/dev/shm";
    const std::vector<std::string> dirs = fuzzer_dirs();
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", root, "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0755") != 0) {
      std::fprintf(stderr, "%s: no mount namespace (%s): nothing is run\n", who, std::strerror(errno));
      return nullptr;
    }
    for (const std::string &d : dirs) {
      const std::string inside = std::string(root) + d;
      std::error_code ec;
      fs::create_directories(inside, ec);
      if (mount(d.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0)
        std::fprintf(stderr, "%s: %s not bound: %s\n", who, d.c_str(), std::strerror(errno));
      r->bound.push_back(d);
      const fs::path rel = fs::path(d).relative_path();
      if (!rel.empty()) r->tops.push_back(rel.begin()->string());
    }
    // The process's own /proc entry, read-only, for the sanitizers (their
    // maps and the leak check's threads), under its number and "self".
    const std::string pid = std::to_string(getpid());
    const std::string proc = std::string(root) + "/proc/" + pid;
    std::error_code ec;
    fs::create_directories(proc, ec);
    if (mount(("/proc/" + pid).c_str(), proc.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(nullptr, proc.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      std::fprintf(stderr, "%s: /proc not bound: %s\n", who, std::strerror(errno));
    if (symlink(pid.c_str(), (std::string(root) + "/proc/self").c_str()) != 0) {}
    r->tops.push_back("proc");
    if (chroot(root) != 0 || chdir("/") != 0) {
      std::fprintf(stderr, "%s: chroot: %s\n", who, std::strerror(errno));
      std::_Exit(1);  // the namespace is half made: stop rather than run outside it
    }
    return r;
  }();
  return made;
}

}  // namespace fuzz
