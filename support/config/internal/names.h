// Name normalisation as the store uses it: upper case, '-' after the first
// character as '_', quoted parts kept.
#pragma once

#include "kelmo/stdzname.h"

namespace kelmo::config {
constexpr int kStdzQuotes = STDZ_QUOTES;
constexpr int kStdzUpper = STDZ_UPPER;
constexpr int kStdzInPlace = STDZ_IN_PLACE;
constexpr int kNameMax = STDZ_NAME_MAX;  // bytes of a normalised name outside the text
}  // namespace kelmo::config
