// "$" references in file names: $NAME up to the next "/" or "\" is replaced
// by the value found through the FILE_ALIAS_PREFIX prefixes.
#pragma once

namespace kelmo {

// Expansion passes before the rest of the name is left as it stands; a value
// that refers to itself ends here.
constexpr int kMaxExpansionPasses = 32;

// A new block (free with Afree) holding name with its "$" references
// replaced; null when memory runs out. A name without "$" is copied.
char *expand_env_refs(const char *name);

}  // namespace kelmo
