// The main of every test program: GoogleTest with a listener that puts back,
// after each test, the process-wide state tests change, so that a whole
// program passes in any order and run twice in one process. The state: the
// working directory and the files made in it, the environment, the values
// of the configuration variables (with their indicators and change
// routines), and what the program's own keepers add (testlisten.h).
//
// Each process works in a scratch directory of its own, made at the start
// and removed at the end: files a test leaves in the working directory can
// then be removed without touching those of another test program (ctest
// runs many at once from the same build directory).
#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kelmo/dbcs.h"
#include "kelmo/libthread.h"
#include "support/config/internal/store.h"
#include "support/stdlib/internal/testlisten.h"

extern char **environ;

namespace kelmo::testing {
namespace {

std::vector<StateKeeper> &keepers() {
  static std::vector<StateKeeper> k;
  return k;
}

void remove_tree(const std::string &path) {
  nftw(path.c_str(), [](const char *f, const struct stat *, int, struct FTW *) { return ::remove(f); },
       16, FTW_DEPTH | FTW_PHYS);
}

std::set<std::string> entries(const std::string &dir) {
  std::set<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (const dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::map<std::string, std::string> environment() {
  std::map<std::string, std::string> env;
  for (char **e = environ; e && *e; ++e) {
    const char *eq = strchr(*e, '=');
    if (!eq) continue;
    env.emplace(std::string(*e, static_cast<size_t>(eq - *e)), eq + 1);
  }
  return env;
}

// The indicator's bytes by the variable's kind (write_indicator's widths).
size_t indicator_width(long kind) {
  switch (kind) {
    case AC_BOOL:
    case AC_BYTE:
      return 1;
    case AC_TINYINT:
    case AC_SHORT:
      return 2;
    case AC_LONG:
      return 4;
    default:
      return 0;
  }
}

struct SavedVariable {
  bool has_text = false;
  std::string text;
  unsigned char indicator[4] = {};
  // A defined variable's definition (its name is the defining table's), so
  // that a test that frees the set's variables cannot take it from the
  // tests after it.
  bool defined = false;
  ACVarDef def = {};
  void *indicator_address = nullptr;
};

struct SavedSet {
  bool shows = false;
  std::map<std::string, SavedVariable> variables;
};

// The sets a test program may use: set numbers stay small (one per library
// that makes its own).
constexpr int kSetsLooked = 64;

std::map<int, SavedSet> save_configuration() {
  using namespace kelmo::config;
  std::map<int, SavedSet> saved;
  if (!running()) return saved;
  for (int n = 0; n < kSetsLooked; ++n) {
    ACSet *s = set_of(n);
    if (!s) continue;
    SavedSet &out = saved[n];
    out.shows = shows(s);
    for_each(s, [&](AHandle, ACVariable *v) {
      SavedVariable &sv = out.variables[v->name];
      const char *t = text_of(v);
      sv.has_text = t != nullptr;
      if (t) sv.text = t;
      if (v->indicator) memcpy(sv.indicator, v->indicator, indicator_width(v->kind));
      sv.defined = !(v->flags & (AC_VAR_USER_DEFINED | AC_VAR_NAME_COPIED));
      if (sv.defined)
        sv.def = {v->name, v->kind, v->defaultValue, v->keywords, v->keywordCount, v->onChange, v->fixed};
      sv.indicator_address = v->indicator;
    });
  }
  return saved;
}

// Whether p lies on the stack of this (the main) thread.
bool on_stack(const void *p) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void *base = nullptr;
  size_t size = 0;
  const bool got = pthread_attr_getstack(&attr, &base, &size) == 0;
  pthread_attr_destroy(&attr);
  const char *c = static_cast<const char *>(p), *b = static_cast<const char *>(base);
  return got && c >= b && c < b + size;
}

// Values changed since the save are set back and applied as a setter would
// (change routines tell their owners); variables a test made without a
// definition are removed; definitions stay (the libraries that made them
// define them once), and one a test took away is made again.
void restore_configuration(const std::map<int, SavedSet> &saved) {
  using namespace kelmo::config;
  if (!running()) return;
  // A set that had no variables or did not exist (the store may have started
  // within the test) goes back to holding only definitions without values.
  static const SavedSet kEmpty;
  for (int n = 0; n < kSetsLooked; ++n) {
    ACSet *s = set_of(n);
    if (!s) continue;
    const auto found = saved.find(n);
    const SavedSet &set = found == saved.end() ? kEmpty : found->second;
    if (shows(s) != set.shows) ACShowChanges(set.shows, n);
    for (const auto &[name, sv] : set.variables) {
      if (!sv.defined || lookup(s, name.c_str())) continue;
      ACDefineVariables(&sv.def, 1, n);
      if (sv.indicator_address) ACDefineIndicator(name.c_str(), n, sv.indicator_address);
    }
    for_each(s, [&](AHandle, ACVariable *v) {
      const auto it = set.variables.find(v->name);
      static const SavedVariable kNone;
      if (it == set.variables.end() && (v->flags & AC_VAR_USER_DEFINED)) {
        const std::string name = v->name;
        destroy(index_remove(s, name.c_str()));
        return;
      }
      // A definition the test made keeps no value it gave.
      const bool made = it == set.variables.end();
      const SavedVariable &sv = made ? kNone : it->second;
      // A word a test bound on its own stack is gone with the test.
      if (v->indicator && v->indicator != sv.indicator_address && on_stack(v->indicator))
        v->indicator = sv.indicator_address;
      const char *now = text_of(v);
      const bool same = sv.has_text ? (now && sv.text == now) : !now;
      if (!same) {
        if (sv.has_text) {
          if (set_text(v, sv.text.c_str())) apply(s, v);
        } else {
          set_text(v, nullptr);
          v->storage = nullptr;
          if (v->kind == AC_FUNC) {
            tell(v, 0, 0);
          } else {
            write_indicator(v, default_number(v));
            tell(v, default_number(v), 0);
          }
        }
      }
      // A test may also have written the bound word itself.
      const size_t width = indicator_width(v->kind);
      if (!made && v->indicator && width && memcmp(v->indicator, sv.indicator, width) != 0)
        memcpy(v->indicator, sv.indicator, width);
    });
  }
}

// The library's own words: the double-byte set in use and the runtime's
// words by number (set_runtime_var keeps 16).
constexpr int kRuntimeVars = 16;
struct LibraryWords {
  short dbc_set = 0;
  intptr_t runtime_vars[kRuntimeVars] = {};
};

LibraryWords save_library_words() {
  LibraryWords w;
  w.dbc_set = Aget_dbc_set();
  for (int i = 0; i < kRuntimeVars; ++i) w.runtime_vars[i] = get_runtime_var(i);
  return w;
}

void restore_library_words(const LibraryWords &w) {
  // No call takes the set back to "not chosen" (-1): single-byte is the
  // nearest; a test of the unchosen state runs in a process of its own.
  const short set = w.dbc_set < 0 ? 0 : w.dbc_set;
  if (Aget_dbc_set() != w.dbc_set && Aget_dbc_set() != set) Aset_dbc_set(set);
  for (int i = 0; i < kRuntimeVars; ++i)
    if (get_runtime_var(i) != w.runtime_vars[i]) set_runtime_var(i, w.runtime_vars[i]);
}

class StateListener : public ::testing::EmptyTestEventListener {
 public:
  explicit StateListener(std::string dir) : dir_(std::move(dir)) {}

  void OnTestStart(const ::testing::TestInfo &) override {
    files_ = entries(dir_);
    env_ = environment();
    config_ = save_configuration();
    words_ = save_library_words();
    for (const StateKeeper &k : keepers())
      if (k.save) k.save();
  }

  void OnTestEnd(const ::testing::TestInfo &) override {
    for (auto k = keepers().rbegin(); k != keepers().rend(); ++k)
      if (k->restore) k->restore();
    restore_configuration(config_);
    restore_library_words(words_);
    const std::map<std::string, std::string> now = environment();
    for (const auto &[name, value] : now)
      if (!env_.count(name)) unsetenv(name.c_str());
    for (const auto &[name, value] : env_) {
      const auto it = now.find(name);
      if (it == now.end() || it->second != value) setenv(name.c_str(), value.c_str(), 1);
    }
    if (chdir(dir_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << dir_;
    for (const std::string &name : entries(dir_))
      if (!files_.count(name)) remove_tree(dir_ + "/" + name);
  }

 private:
  std::string dir_;
  std::set<std::string> files_;
  std::map<std::string, std::string> env_;
  std::map<int, SavedSet> config_;
  LibraryWords words_;
};

}  // namespace

bool add_state_keeper(const StateKeeper &keeper) {
  keepers().push_back(keeper);
  return true;
}

}  // namespace kelmo::testing

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char *tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/cobenv_test_XXXXXX";
  const char *dir = mkdtemp(pattern.data());
  if (!dir || chdir(dir) != 0) {
    perror("test scratch directory");
    return 2;
  }
  ::testing::UnitTest::GetInstance()->listeners().Append(new kelmo::testing::StateListener(dir));
  const int result = RUN_ALL_TESTS();
  if (chdir("/") == 0) kelmo::testing::remove_tree(dir);
  return result;
}
