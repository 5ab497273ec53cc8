// Reading configuration variables from inside the support library. Every
// component of the library that depends on a setting asks through these calls,
// so that the configuration store decides the value (file, environment
// override, default) in one place.
#pragma once

namespace kelmo {

// The value of the variable as text, or null when it has none.
const char *setting_text(const char *name);
// The value read as a boolean; `fallback` when the variable has no value.
bool setting_bool(const char *name, bool fallback);
// The value read as a number; `fallback` when the variable has no value.
long setting_long(const char *name, long fallback);

}  // namespace kelmo
