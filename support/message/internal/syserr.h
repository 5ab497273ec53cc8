// The table behind Asystem_error_text, and the hook through which the
// message catalog supplies translated texts for its message numbers.
#pragma once

namespace kelmo {

struct SystemErrorText {
  int errnum;        // errno value; 0 for the entry of every other number
  int message;       // message number in the catalog
  const char *text;  // built-in text
};

// The entry for an error number (the "Unknown error" entry when none matches).
const SystemErrorText &system_error_entry(int errnum);

// Looks up line 0 of a message, returning `fallback` when it has no text.
using MessageLookup = const char *(*)(int message, int line, const char *fallback);
// Installs the catalog's lookup (null: the built-in texts only).
void set_system_error_lookup(MessageLookup lookup);

}  // namespace kelmo
