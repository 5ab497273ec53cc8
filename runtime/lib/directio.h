// The direct file routines (directio.cpp) and the XFD description routine
// (parsexfd.cpp) that the tables of stdlib.cpp bind.
#pragma once

#include <stddef.h>

#include "runtime/lib/routines.h"

LIB_ROUTINE(lib_i_io);      // I$IO
LIB_ROUTINE(lib_s_io);      // S$IO
LIB_ROUTINE(lib_r_io);      // R$IO
LIB_ROUTINE(c_parsexfd);    // C$PARSEXFD

// The key groups of an indexed file's information text in I$IO's fixed
// widths: the long form (16 segments in a head, 164 bytes) or the short one
// (6, 63 bytes); out receives at most out_size - 1 bytes and a NUL.
void directio_key_text(const char *in, bool long_form, char *out, size_t out_size);
