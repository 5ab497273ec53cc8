// Running one SORT or MERGE command: the USE and GIVE files opened in their
// organisations, the import of every USE record through the length checks
// and the filter into sorted runs, the export of the merged runs to every
// GIVE file, and the temporary files' names and removal.
#pragma once

#include <cstdint>

#include "sort/model.h"

namespace zaksort {

bool run_command(SortCommand *command);
bool open_use_files(SortCommand *command);
bool open_give_files(SortCommand *command);
bool close_use_files(SortCommand *command);
bool close_give_files(SortCommand *command);
// mode 0: an indexed USE file; 1: an indexed GIVE file, made and opened.
bool open_file_indexed(FileSpec *file, int mode);
bool import_file(SortCommand *command, const char *temp_name);
bool export_records(SortCommand *command, const char *temp_name);

void set_temp_file(const char *name);
void remove_temp_file();
void set_import_alphabet(NationalAlphabet alphabet);
void reset_import_export();

// The chunk size in megabytes: ZAKSORT_MEMORY, read by the first SORT of
// the process (tests may forget it).
int64_t chunk_megabytes();
void forget_chunk_megabytes();

}  // namespace zaksort
