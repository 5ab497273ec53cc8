// File names of the file statements: the translation of the ASSIGN value,
// and the search along FILE_PREFIX with the creation of a missing file.
#pragma once

#include <stddef.h>

#include <functional>
#include <string>

namespace cobexec::files {

// Name kinds: 0 device, 1 "-F", 2 ordinary, 3 pipe, 4 print queue.
constexpr int kNameOrdinary = 2;

// The ASSIGN name translated through the configuration, then (ordinary
// names) FILE_CASE and FILE_SUFFIX; *kind receives the name kind.
std::string translate_name(const std::string &name, int *kind);

// How one organisation opens, makes, closes and removes files by name.
struct FileOps {
  std::function<void *(const char *name)> open;
  std::function<int(const char *name)> make;
  std::function<void(void *handle)> close;
  std::function<int(const char *name)> remove;
  std::function<int(const char *from, const char *to)> rename;  // never replaces
};

// Opens name along the directories of its kind; a missing file is made
// (under the first candidate) when create is set, with ISOLATE_FILE_CREATES
// under a temporary "TM" name renamed into place. Returns the handle, or
// null with the file error of the last call; *made tells whether this
// call created the file, *opened the name that was opened.
void *search_and_open(const std::string &name, int kind, bool create, const FileOps &ops, bool *made,
                      std::string *opened);

// Removes name along the directories of its kind (DELETE FILE).
int search_and_remove(const std::string &name, int kind, const std::function<int(const char *)> &remove);

}  // namespace cobexec::files
