// Name normalisation as the store uses it: upper case, '-' after the first
// character as '_', quoted parts kept.
#pragma once

#include "kelmo/export.h"

extern "C" {
// Declared here until the name-normalisation header is in the tree.
char *stdz_name(char *name, int length, int flags);
}

namespace kelmo::config {
constexpr int kStdzQuotes = 1;
constexpr int kStdzUpper = 2;
constexpr int kStdzInPlace = 4;
constexpr int kNameMax = 60;  // bytes of a normalised name outside the text
}  // namespace kelmo::config
