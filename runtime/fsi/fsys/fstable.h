// The file layer's table of file systems as its own code sees it: the
// interface-version words beside the entries, the set-up, the name lookup,
// the deferred start and the choice of a file system for a file name.
#pragma once

#include <stdint.h>

#include "cobexec/fsi.h"
#include "zakterm/wspl.h"  // GetWSPLDispatchTable

namespace fsi {

// File types of the choice and of the registry.
enum FileType : int { kIndexed = 1, kRelative = 2, kSequential = 3 };

// The runtime's file error numbers that the file-system interface sets.
enum FileError : short {
  kParamErr = 2,
  kNotFound = 8,
  kMismatch = 13,
  kNoMemory = 14,
  kMissingFile = 15,
  kNoSupport = 17,
  // Not an error of its own: the file belongs to another file system,
  // whose name for it is in the error message.
  kElsewhere = 99,
};

// Sets the file error number (the other words are left alone).
void set_error(short number);
short error();

// The file error words, saved across an undo that may change them.
struct SavedErrors {
  short number;
  long internal;
  long secondary;
  char *message;
};
SavedErrors save_errors();
void restore_errors(const SavedErrors &saved);

// The interface-version word of each entry, moved with the entries.
extern int32_t inner_vers[FILE_TABLE_ENTRIES];

// The set-up: the first pass once per process, the detach pass on every call.
void setup();
// The index of the file system of that name (first five characters, any
// case, "ZAKCO" for "KELDR"), or -1.
int lookup(const char *name);
// Starts a file system whose start was deferred; false with E_NO_SUPPORT.
bool start_deferred(int index);
// The table of a used entry, or null.
const FileSystemOps *ops(int index);
// Whether the entry's table has the capability slot of the file type.
bool capable(int index, FileType type);
// The file system for a file name, started when deferred, or -1 (with
// E_NO_SUPPORT for a failed start, E_NO_MEMORY for a long base name).
int choose(FileType type, const char *name);

// Tests: puts the table back as the process starts, or sets it to the given
// entries, and lets the first pass run again.
void reset_table();
void set_table_for_tests(const FileTableEntry *entries, int count);

}  // namespace fsi
