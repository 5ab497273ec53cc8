// The steps shared by the entry points that act on a file name: the choice
// of file system, the registry, the "/dev/null" handles and the redirect of
// a file from the chosen file system to entry 0 (error 99 with the name in
// the error message).
#pragma once

#include <string.h>

#include <string>
#include <type_traits>
#include <utility>

#include "kelmo/fsoverride.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/fsys/extnames.h"
#include "runtime/fsi/fsys/fstable.h"

namespace fsi {

// The static handle of the file type: one word holding no table.
void *null_handle(FileType type);

// The table in a handle's first word (null for the "/dev/null" handles).
inline const FileSystemOps *table_of(void *handle) {
  const FileSystemOps *t;
  memcpy(&t, handle, sizeof t);
  return t;
}
inline void stamp(void *handle, const FileSystemOps *t) { memcpy(handle, &t, sizeof t); }

// A slot that a table lacks answers like a failed operation.
template <typename R>
R no_support() {
  set_error(kNoSupport);
  return R{};
}

// The name a file system that answered 99 gave for the file, or empty.
inline std::string redirect_name() {
  const char *m = *Astdlib_f_errmsg();
  return m ? m : "";
}

// Starts entry 0 for a redirect when it has the capability: false when it
// cannot take the file (the error words say why).
inline bool entry0_ready(FileType type) {
  if (!capable(0, type)) return false;
  return start_deferred(0);
}

// Open (R = void *) or make (R = int) of a file name. call(table, name)
// calls the slot with the caller's other arguments. With missing_is_mismatch
// a redirected file that entry 0 reports missing is a mismatch instead.
template <typename R, typename Call>
R open_or_make(FileType type, const char *name, Call call, bool missing_is_mismatch = false) {
  constexpr bool kOpen = std::is_pointer_v<R>;
  auto null_result = [type]() -> R {
    if constexpr (kOpen) return null_handle(type);
    else return 1;
  };
  auto done = [](R r, const FileSystemOps *t) -> R {
    if constexpr (kOpen) {
      if (r) stamp(r, t);
    }
    return r;
  };
  if (!name) {
    set_error(kParamErr);
    return R{};
  }
  const int chosen = choose(type, name);
  ExtFilename reg;
  if (!register_name(name, chosen, name, type, false, &reg)) return R{};
  const std::string external = reg.external_name;
  if (external == "/dev/null") return null_result();
  if (chosen < 0) return R{};
  const FileSystemOps *t = ops(chosen);
  R r = call(t, external.c_str());
  if (r) return done(r, t);
  if (error() != kElsewhere || chosen == 0) return r;

  const std::string target = redirect_name();
  if (!register_name(external.c_str(), 0, target.c_str(), type, true, &reg)) return R{};
  const std::string moved = reg.external_name;
  if (moved == "/dev/null") {
    memcpy(fs_override, "00", 3);
    return null_result();
  }
  if (!entry0_ready(type)) return R{};
  memcpy(fs_override, "00", 3);
  t = ops(0);
  r = call(t, moved.c_str());
  if (r) return done(r, t);
  if (error() == kElsewhere) set_error(kNoSupport);
  else if (missing_is_mismatch && error() == kMissingFile) set_error(kMismatch);
  return r;
}

// Remove, rename or copy by name: call(table, first name).
template <typename Call>
int act_by_name(FileType type, const char *name, Call call) {
  if (!name) {
    set_error(kParamErr);
    return 0;
  }
  const int chosen = choose(type, name);
  if (chosen < 0) return 0;
  int r = call(ops(chosen), name);
  if (r || error() != kElsewhere || chosen == 0) return r;
  const std::string target = redirect_name();
  if (!entry0_ready(type)) return 0;
  memcpy(fs_override, "00", 3);
  r = call(ops(0), target.c_str());
  if (!r && error() == kElsewhere) set_error(kNoSupport);
  return r;
}

// Remove, rename or copy by name through the table's slot (a missing slot
// answers "no support").
template <auto Slot, typename... A>
int by_name(FileType type, const char *name, A... args) {
  return act_by_name(type, name, [&](const FileSystemOps *t, const char *n) {
    const auto slot = t->*Slot;
    return slot ? slot(n, args...) : no_support<int>();
  });
}

// What the "/dev/null" handle answers for itself: done (1), or "not found"
// for the operations that would hand back a record, so that no error of an
// earlier statement is taken for this one's.
enum class NullAnswer { kDone, kNotFound };

// An operation on an open file through its handle's table.
template <auto Slot, NullAnswer kNull, typename... A>
auto on_handle(void *handle, A... args) {
  using R = decltype((std::declval<const FileSystemOps &>().*Slot)(handle, args...));
  if (!handle) {
    set_error(kParamErr);
    return R{};
  }
  const FileSystemOps *t = table_of(handle);
  if (!t) {
    if constexpr (kNull == NullAnswer::kNotFound) {
      set_error(kNotFound);
      return R{};
    } else {
      return R{1};
    }
  }
  const auto slot = t->*Slot;
  return slot ? slot(handle, args...) : no_support<R>();
}

}  // namespace fsi
