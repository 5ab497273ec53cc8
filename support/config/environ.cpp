// Environment look-ups for the whole runtime family: a variable of set 0
// shadows the process environment variable of the same name.
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "support/config/internal/names.h"
#include "support/config/internal/store.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::config {
namespace {

// The text ACGetEnv and Agetenv answer with, or null.
const char *environment_text(const char *name) {
  if (!name) return nullptr;
  ACVariable *v = lookup(set_of(0), name);
  if (v && v->value) {
    ++v->queryCount;
    return text_of(v);
  }
  return std::getenv(name);
}

}  // namespace
}  // namespace kelmo::config

using namespace kelmo::config;

extern "C" {

KELMO_API int ACGetEnv(const char *name, char *buffer, int size) {
  const char *text = environment_text(name);
  if (!text) return 0;
  const std::size_t n = std::strlen(text);
  if (!buffer || size < 0 || n + 1 > static_cast<std::size_t>(size)) return static_cast<int>(n + 1);
  std::memcpy(buffer, text, n + 1);
  return static_cast<int>(n);
}

KELMO_API const char *Agetenv(const char *name) {
  if (!started()) return nullptr;
  const char *text = environment_text(name);
  if (!text || !*text) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  char *b = env_buffer(static_cast<unsigned int>(n));
  if (!b) return nullptr;
  std::memmove(b, text, n);  // the text may be an older buffer of the ring
  return b;
}

KELMO_API int ACPutEnvironment(const char *name, int nameLength, const char *value,
                               int valueLength, int set) {
  ACSet *s = set_of(set);
  if (!s || !name) return 0;
  // The name, normalised into our own buffer.
  char raw[256];
  std::size_t rn = nameLength < 0 ? std::strlen(name) : static_cast<std::size_t>(nameLength);
  if (rn >= sizeof raw) rn = sizeof raw - 1;
  std::memcpy(raw, name, rn);
  raw[rn] = '\0';
  char upper[kNameMax + 1];
  const char *norm = stdz_name(raw, static_cast<int>(rn), kStdzQuotes | kStdzUpper);
  std::strncpy(upper, norm ? norm : "", kNameMax);
  upper[kNameMax] = '\0';
  if (!upper[0]) return 0;

  // The value without its trailing blanks.
  std::size_t vn = 0;
  if (value) vn = valueLength < 0 ? std::strlen(value) : static_cast<std::size_t>(valueLength);
  while (vn > 0 && (value[vn - 1] == ' ' || value[vn - 1] == '\t')) --vn;
  auto *text = static_cast<char *>(Amalloc(static_cast<unsigned int>(vn + 1), A_MEM_CLASS_OVERHEAD,
                                           __FILE__, __LINE__, "Programmatic configuration value",
                                           nullptr));
  if (!text) return 0;
  if (vn) std::memcpy(text, value, vn);
  text[vn] = '\0';

  int result = 1;
  ACVariable *v = lookup(s, upper);
  if (!v) {
    v = make_user_variable(s, upper, AC_RAW, text);
    if (!v) {
      result = 0;
    } else if (shows(s)) {
      kelmo::message::eprint(message_get(1391, 0, "Set variable '%s' to value"), {v->name});
      eprintf(" '%s'\n", text);
    }
  } else if (v->fixed != 1 && set_text(v, text)) {
    apply(s, v);
  }
  Afree(text, __FILE__, __LINE__, nullptr);
  return result;
}

KELMO_API void ACCheckEnvironment(int set) {
  ACSet *s = set_of(set);
  if (!s) return;
  // Only the variables the environment names can change: they are found
  // from the environment's names rather than by a walk of the whole set.
  for_each_in_environment(s, [s](AHandle, ACVariable *v) {
    if (v->flags & AC_VAR_USER_DEFINED) return;
    const char *env = std::getenv(v->name);
    if (!env) return;
    const char *text = text_of(v);
    if (text && std::strcmp(text, env) == 0) return;
    if (set_text(v, env)) apply(s, v);
  });
}

}  // extern "C"
