// -extract's key value and start record, apart for the tests.
#pragma once

#include <stddef.h>

#include "kutil/internal/describe.h"

namespace kutil {

// The key-value buffer: 251 bytes, zeroed, at most 250 of them kept.
constexpr int kKeyValueRoom = 251;

// Copies the value of the v option into buf (kKeyValueRoom bytes, zeroed
// first): a leading single or double quote is dropped, a backslash takes
// the next character as it is, every other character is copied. Returns
// the bytes kept.
int fill_key_value(const char *text, unsigned char *buf);

// The start record (record_size bytes, zeroed first): the key value's
// bytes, taken in order, at each segment's offset. Segments that would
// pass the record's end are cut there.
void build_start_record(const KeyDesc &key, const unsigned char *value, unsigned char *record,
                        size_t record_size);

}  // namespace kutil
