// What the grammar actions and the shut-down ask of the sort engine.
#pragma once

#include "sort/file.h"
#include "sort/model.h"

namespace zaksort {

// The engine's steps of the shut-down, in the order it calls them.
void close_offsets();
void pool_shutdown();
void reset_conversion();
void reset_compare();
void reset_code_modes();
void remove_temp_file();
void reset_import_export();

}  // namespace zaksort
