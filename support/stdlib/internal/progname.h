// Recording the program file names that Aget_argv0_name returns.
#pragma once

namespace kelmo {

// Appends a copy of name to the program-name list; false when memory runs out.
bool record_program_name(const char *name);
// Empties the list and frees its names.
void clear_program_names();

}  // namespace kelmo
