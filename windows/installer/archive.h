// Archive extraction of UNZIP: our zip reader over zlib, with the names
// of entries checked before anything is written.
#ifndef WINDOWS_INSTALLER_ARCHIVE_H
#define WINDOWS_INSTALLER_ARCHIVE_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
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

// Extracts every entry of a 7z archive below dir: Copy, LZMA and LZMA2
// entries, encoded headers, directory entries and attributes, each file's
// size added to the progress, unsafe names skipped and reported. 0 on
// success; 11 dir is missing or not a directory, or a file cannot be
// created, written or closed; 16 the archive cannot be opened; 2 no memory
// for a name; otherwise the reader's own code: 1 damaged data, 2 no memory,
// 3 a CRC differs, 4 an unsupported method, 6 the data ends early, 16 a
// damaged header, 17 not a 7z archive.
int extract_7z(Script &script, const char *dir, const char *archive);

// Shared by the two readers.
namespace archive_io {
// An open file, closed when it goes.
struct File {
  FILE *f = nullptr;
  ~File() {
    if (f != nullptr) std::fclose(f);
  }
};
// Reads n bytes at offset; false on a short read.
bool read_at(FILE *f, uint64_t offset, void *buf, size_t n);
// Where an entry goes below dir; false, with the entry reported in the
// step list, when its name would leave the directory.
bool entry_target(Script &script, const std::string &name, const char *dir, std::filesystem::path *target,
                  bool *is_dir);
// Creates or replaces a file for writing, by its wide name on Windows.
FILE *open_write(const std::filesystem::path &path);
// Adds an entry's bytes to the progress counter and refreshes the bar.
void count_entry(Script &script, uint64_t size);
}  // namespace archive_io

}  // namespace orx

#endif
