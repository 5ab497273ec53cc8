// Archive extraction of UNZIP: our zip reader over zlib, with the names
// of entries checked before anything is written.
#ifndef WINDOWS_INSTALLER_ARCHIVE_H
#define WINDOWS_INSTALLER_ARCHIVE_H

#include <string>

#include "windows/installer/script.h"

namespace orx {

// An entry's name as a path below the extraction directory, with "/" as
// its separator: false when it would leave the directory (a ".." part, a
// drive, a leading separator), so that the entry is skipped.
bool entry_path_inside(const std::string &name, std::string *path);

// Extracts every entry of a zip archive below dir: stored and deflated
// entries, directories recreated, existing files overwritten, each entry's
// size added to the progress, unsafe names skipped and reported in the
// step list. 0 on success; 9 the archive cannot be opened; 3 not a zip
// archive or a damaged one; 4 no memory; 50 a file cannot be written;
// 81 an entry of a method other than stored or deflated.
int extract_zip(Script &script, const char *archive, const char *dir);

}  // namespace orx

#endif
