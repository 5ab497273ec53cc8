// What the grammar actions and the shut-down ask of the sort engine. Until
// the engine exists these are stand-ins: a command "runs" without opening a
// file and succeeds, and there is nothing to close or remove.
#pragma once

#include "sort/model.h"

namespace zaksort {

bool run_command(SortCommand *command);
void close_give_files(SortCommand *command);
void close_use_files(SortCommand *command);

// The engine's steps of the shut-down, in the order it calls them.
void close_offsets();
void pool_shutdown();
void reset_conversion();
void reset_compare();
void reset_code_modes();
void remove_temp_file();
void reset_import_export();

// How many commands the stand-in has run (tests and the trace).
int commands_run();

}  // namespace zaksort
