// Where a command builds its new file and how it puts the file in place:
// the temporary directory (-d), the temporary name and the move of every
// segment onto the final name. Shared by -rebuild and -convert.
#pragma once

#include <string>

namespace kutil {

struct TempPlace {
  std::string temp_dir, temp_name;  // temp_name: a fixed name (-t), else empty
  bool temp_dir_given = false;
};

// Checks that the directory takes a file (948 and exit 1 when not) and keeps it.
void set_temp_dir(TempPlace &o, const char *dir);
// A temporary name in the temporary directory or beside the original.
bool temp_name(const TempPlace &o, const std::string &original, std::string &out);
// Renames every segment of the new file, within its directory, to the base
// name of the original's segment of the same number (and the journal).
bool move_files(const std::string &fresh, const std::string &original);

}  // namespace kutil
