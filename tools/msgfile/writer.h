// Building a binary message file from a text list of messages.
//
// The text list has one message line a line: the message number, one blank
// or tab, and the text as the catalog stores it (escapes such as \n and \t
// are kept and resolved when the catalog reads the line). Lines with the
// same number are the lines of that message, in their order. Blank lines and
// lines beginning with "#" are skipped.
#pragma once

#include <iosfwd>
#include <string>

namespace msgfile {

// Highest message number the tool accepts (bounds the index).
constexpr long kMaxNumber = 99999;

// Reads the list from `in` and writes the message file to `out`. False with
// a one-line reason in `error` (naming the list line) when the list is wrong.
bool build(std::istream &in, std::ostream &out, std::string *error);

}  // namespace msgfile
