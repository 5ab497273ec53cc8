// The zip library routines that runtime/lib/stdlib.cpp's table binds.
#pragma once

#include "runtime/lib/routines.h"

LIB_ROUTINE(c_zip);    // C$ZIP
LIB_ROUTINE(c_unzip);  // C$UNZIP
