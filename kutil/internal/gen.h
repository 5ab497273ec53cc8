// -gen's translation-table reader and the parts of a file-list line, apart
// for the tests.
#pragma once

#include <stddef.h>

#include <string>

namespace kutil {

// Builds the 256 collating weights from a text that lists characters in
// their order (white space skipped, "|" comments, "\ddd" codes, "&" for a
// shared weight, "-" for a range); the codes it leaves out follow in code
// order.
void translation_table_from_text(const char *text, size_t length, unsigned char table[256]);
// The same from a file: false (no table) for an empty name, or for a file
// that cannot be read (its system error printed).
bool read_translation_table(const char *name, unsigned char table[256]);

// The later list form after "name,": storage;sizes;keys[;table[;comment]].
struct ListEntry {
  std::string storage, sizes, keys, table, comment;
  bool has_comment = false;
};
// False when the text has fewer than three parts.
bool split_later_form(const std::string &rest, ListEntry &out);

}  // namespace kutil
