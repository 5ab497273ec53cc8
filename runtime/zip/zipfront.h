// The zip front end behind C$ZIP and C$UNZIP: collecting the source files,
// naming their entries, writing an archive and extracting one through
// minizip.
#pragma once

#include <stdint.h>

struct tm_zip_s;
struct tm_unz_s;

namespace cobexec::zip {

// Entries of each source table, the closing null included.
constexpr int kTableSize = 16384;

// Results besides 0 and minizip's own (negative) codes.
constexpr int kFailed = -1;        // an archive or file cannot be opened, read or written
constexpr int kNoMemory = -104;
constexpr int kBadMode = -201;
constexpr int kNoSource = -202;    // the source path or list file does not exist
constexpr int kTableFull = -203;
constexpr int kNoTarget = -302;    // the target directory cannot be made or entered

}  // namespace cobexec::zip

// Fills files (full paths) and names (the directory part each entry's name
// carries, "" for a file named directly), capacity entries each, ended by
// the first null: mode 1 a file or a directory tree, mode 2 a list file of
// files and "dir:" lines. The entry count, -202, -203, or 0 for another
// mode.
int zip_prepare_source_files(int mode, const char *path, char **files, char **names, int capacity);
// Writes a new archive of the count files (level -1 the library's default,
// 0 stored; password null for none; use_names: entry names from names,
// else from the paths). 0, -1 or -104.
int zip_compress(char **files, int count, char **names, int name_count, const char *archive, int level,
                 const char *password, int use_names);
// Extracts the archive under target (null: the current directory), with
// the entries' directories or (without_directories) flattened. 0, -1,
// -104, -302 or a minizip code.
int zip_uncompress(const char *archive, const char *password, const char *target, int without_directories);
// Frees the tables' entries up to count or the first null and nulls them.
void zip_clean_sources(char **files, char **names, int count);

// The helpers around minizip: the file's modification time as an entry
// date (0 when the file is there), its CRC-32 that traditional encryption
// needs first (0 when read), whether it needs the zip64 form (4 GB or
// more), and an extracted file's date from its entry.
int filetime(const char *path, struct tm_zip_s *date, unsigned long *dos_date);
int getFileCrc(const char *path, void *buffer, unsigned long size, unsigned long *crc);
int isLargeFile(const char *path);
void change_file_date(const char *path, unsigned long dos_date, const struct tm_unz_s *date);
