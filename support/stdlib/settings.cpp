// Settings seen from inside the library, answered by the configuration store:
// a variable of set 0 (file, environment override, program call) when it has
// a value, its definition's default, else the environment variable.
#include "support/stdlib/internal/settings.h"

#include <cstdlib>

#include "kelmo/config.h"
#include "support/config/internal/store.h"

namespace kelmo {
namespace {

// The variable of set 0, without starting the store: settings are read by the
// allocator and the other layers the store itself stands on.
ACVariable *variable_of(const char *name) {
  if (!name || !config::running()) return nullptr;
  return config::lookup(config::set_of(0), name);
}

bool text_kind(long kind) {
  return kind == AC_RAW || (kind >= AC_STRING16 && kind <= AC_STRING256);
}

}  // namespace

const char *setting_text(const char *name) {
  if (ACVariable *v = variable_of(name)) {
    if (const char *t = config::text_of(v)) return t;
    if (text_kind(v->kind) && v->defaultValue) return reinterpret_cast<const char *>(v->defaultValue);
  }
  return name ? std::getenv(name) : nullptr;
}

bool setting_bool(const char *name, bool fallback) {
  ACVariable *v = variable_of(name);
  if (v && !config::text_of(v) && v->kind >= AC_BOOL && v->kind <= AC_LONG)
    return (v->storage ? config::read_storage(v) : config::default_number(v)) != 0;
  const char *t = setting_text(name);
  if (!t) return fallback;
  return config::text_to_number(t, AC_BOOL, nullptr, 0, false) != 0;
}

long setting_long(const char *name, long fallback) {
  ACVariable *v = variable_of(name);
  if (v && v->kind >= AC_BOOL && v->kind <= AC_LONG && !(v->flags & AC_VAR_USER_DEFINED)) {
    if (v->storage) return config::read_storage(v);
    if (!config::text_of(v)) return config::default_number(v);
  }
  const char *t = setting_text(name);
  if (!t || !*t) return fallback;
  return config::text_to_number(t, AC_LONG, v ? v->keywords : nullptr, v ? v->keywordCount : 0,
                                false);
}

}  // namespace kelmo
