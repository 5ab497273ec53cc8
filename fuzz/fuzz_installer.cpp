// Fuzz target: the installer's readers (its Linux build): the command-script
// interpreter and the zip and 7z extractors. An input is a selector byte
// and the bytes: 0 the script "comandi.ins", run once by
// `run_install_script` with the archives of the seeds beside it; 1 a zip
// archive (`extract_zip`), 2 a 7z archive (`extract_7z`), each extracted
// into an empty directory that must hold everything written.
//
// A script deletes, renames, copies and writes any path it names, and so
// could an extractor with a fault in its name checks: the target runs in a
// root of its own (fuzz/ownroot.h), or not at all.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/ownroot.h"
#include "fuzz/unsound.h"
#include "windows/installer/archive.h"
#include "windows/installer/script.h"

namespace fs = std::filesystem;

namespace {

using fuzz::unsound;

// The archives of the seeds, put beside a script as "p.zip", "p.7z", ...
std::map<std::string, std::string> g_archives;
// The names in the root besides the work directory: the first parts of the
// fuzzer's directories.
std::vector<std::string> g_tops = {"w", "run"};
// The fuzzer's directories, bound into the root.
std::vector<std::string> g_bound;

bool sandbox() {
  static const bool ready = [] {
#ifdef COBENV_FUZZ_ARCHIVES
    if (DIR *d = opendir(COBENV_FUZZ_ARCHIVES)) {
      while (dirent *e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && (n.substr(n.size() - 4) == ".zip" || n.substr(n.size() - 3) == ".7z")) {
          std::ifstream f(std::string(COBENV_FUZZ_ARCHIVES) + "/" + n, std::ios::binary);
          std::stringstream ss;
          ss << f.rdbuf();
          g_archives[n] = ss.str();
        }
      }
      closedir(d);
    }
#endif
    const fuzz::OwnRoot *root = fuzz::own_root("fuzz_installer");
    if (!root) return false;
    g_bound = root->bound;
    g_tops.insert(g_tops.end(), root->tops.begin(), root->tops.end());
    mkdir("/run", 0755);
    return true;
  }();
  return ready;
}

// A host with no Windows: its environment and profile files in memory.
struct Host {
  std::map<std::string, std::string> env;
  std::map<std::string, std::string> profile;
  int boxes = 0;
};
bool h_set_env(void *ctx, const char *name, const char *value) {
  auto *h = static_cast<Host *>(ctx);
  if (h->env.size() > 200) return false;
  h->env[name] = value;
  return true;
}
bool h_get_env(void *ctx, const char *name, std::string *out) {
  auto *h = static_cast<Host *>(ctx);
  auto it = h->env.find(name);
  if (it == h->env.end()) return false;
  *out = it->second;
  return true;
}
bool h_read_profile(void *ctx, const char *file, const char *section, const char *key, std::string *out) {
  auto *h = static_cast<Host *>(ctx);
  auto it = h->profile.find(std::string(file) + "|" + section + "|" + key);
  if (it == h->profile.end()) return false;
  *out = it->second;
  return true;
}
bool h_write_profile(void *ctx, const char *file, const char *section, const char *key, const char *value) {
  auto *h = static_cast<Host *>(ctx);
  if (h->profile.size() > 200) return false;
  h->profile[std::string(file) + "|" + section + "|" + key] = value;
  return true;
}
void h_show_step(void *, const char *) {}
int h_box(void *ctx, const char *, const char *, unsigned style) {
  auto *h = static_cast<Host *>(ctx);
  // Questions are answered yes, then no, so that both ways are taken; a
  // retry box is cancelled at the second time.
  ++h->boxes;
  if ((style & 0xF) == orx::kBoxYesNo) return h->boxes % 2 ? orx::kAnswerYes : orx::kAnswerNo;
  if ((style & 0xF) == orx::kBoxRetryCancel) return h->boxes > 1 ? orx::kAnswerCancel : orx::kAnswerRetry;
  return orx::kAnswerOk;
}
void h_set_progress(void *, int) {}
void h_find_files(void *, const char *pattern, std::vector<std::string> *names) {
  const fs::path p(pattern);
  const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file(ec)) names->push_back(e.path().filename().string());
    if (names->size() > 64) break;
  }
}
orx::OsResult h_os_command(void *, orx::Script &, orx::Cmd, bool, bool, const char *) { return orx::OsResult::kDone; }

// Empties the root of what an earlier script left (the fuzzer's
// directories and /proc stay), makes the work directory and goes there.
void fresh_work() {
  std::error_code ec;
  fs::current_path("/", ec);
  for (const auto &e : fs::directory_iterator("/", ec)) {
    bool kept = false;
    for (const std::string &t : g_tops) kept = kept || (t != "w" && t != "run" && e.path().filename() == t);
    if (!kept) fs::remove_all(e.path(), ec);
  }
  fs::create_directory("/w", ec);
  fs::create_directory("/run", ec);
  fs::current_path("/w", ec);
}

// Every path below the root but those of the fuzzer's directories and /proc.
std::vector<std::string> tree() {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/", fs::directory_options::none, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string p = it->path().string();
    if (p == "/proc" || p.compare(0, 6, "/w/out") == 0) {
      it.disable_recursion_pending();
      continue;
    }
    bool bound = false;
    for (const std::string &d : g_bound) bound = bound || p == d;
    if (bound) it.disable_recursion_pending();
    paths.push_back(p);
  }
  return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1 || size > 200000 || !sandbox()) return 0;
  const std::uint8_t selector = data[0];
  fresh_work();
  Host host;
  const orx::ScriptHost sh{&host,         h_set_env, h_get_env,      h_read_profile, h_write_profile,
                           h_show_step,   h_box,     h_set_progress, h_find_files,   h_os_command};
  orx::InstallerState state;
  orx::Script script{sh, state};
  const char *bytes = reinterpret_cast<const char *>(data + 1);
  switch (selector % 3) {
    case 0: {
      for (const auto &a : g_archives) std::ofstream("/w/" + a.first, std::ios::binary) << a.second;
      std::ofstream("/w/comandi.ins", std::ios::binary).write(bytes, static_cast<std::streamsize>(size - 1));
      state.script_copy = "/w/comandi.ins";
      state.settings_copy = "/w/install.ini";
      state.program_path = "/w/orx_inst.exe";
      orx::run_install_script(sh, state);
      break;
    }
    case 1:
    case 2: {
      std::ofstream("/run/archive", std::ios::binary).write(bytes, static_cast<std::streamsize>(size - 1));
      fs::create_directory("/w/out");
      const std::vector<std::string> before = tree();
      if (selector % 3 == 1)
        (void)orx::extract_zip(script, "/run/archive", "/w/out");
      else
        (void)orx::extract_7z(script, "/w/out", "/run/archive");
      if (tree() != before) unsound("an archive wrote outside its directory");
      break;
    }
  }
  std::error_code ec;
  fs::current_path("/", ec);
  return 0;
}
