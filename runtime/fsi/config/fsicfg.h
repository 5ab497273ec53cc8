// The file-system interface's configuration variables and the XFD name map
// that XFD_MAP fills.
#pragma once

#include "cobexec/fsi.h"
#include "kelmo/handle.h"

namespace fsi {

// The change routines of XFD_MAP and XFD_MAP_RESETS (xfdmap.cpp).
void *set_xfd_map(const char *name, AHandle value, long number, int show);
void *set_xfd_map_resets(const char *name, AHandle value, long number, int show);
// The map's entries, in order (tests).
int xfd_map_count();
const char *xfd_map_pattern(int index);
const char *xfd_map_name(int index);
// Empties the map and forgets the cached NO_TRANSACTIONS and the bound
// MIN_REC_SIZE (tests).
void reset_settings_for_tests();
// Empties the map and sets XFD_MAP_RESETS' word back (tests).
void reset_xfd_map_for_tests();
// Forgets the cached NO_TRANSACTIONS only (tests).
void reset_transactions_for_tests();

// MIN_REC_SIZE as the short the line-sequential WRITE keeps: from a word
// the store keeps current once bind_settings (each OPEN) has bound it, else
// looked up by name.
void bind_settings();
short min_rec_size();

}  // namespace fsi
