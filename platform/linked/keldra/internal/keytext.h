// The comma-separated description texts of indexed files: record sizes,
// storage, key lists and key descriptions.
#pragma once

#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {

// Decimal numbers separated by commas (blanks before a number allowed);
// false on anything else. An empty or null text gives no numbers.
bool parse_numbers(const char *text, kvec<unsigned long> &out);
// A key list of the fixed or free form; kParamErr when malformed.
int parse_key_list(const char *text, kvec<KeyDef> &keys);
// The fixed form of one key description (4 + 15 x segments characters).
kstring format_key(const KeyDef &k);

}  // namespace keldra
