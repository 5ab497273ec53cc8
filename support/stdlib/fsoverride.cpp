// The file-system status override (see kelmo/fsoverride.h).
#include "kelmo/fsoverride.h"

KELMO_API char fs_override[3] = "00";
