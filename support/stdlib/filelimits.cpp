// The process-wide file limits (see kelmo/filelimits.h).
#include "kelmo/filelimits.h"

KELMO_API short f_maxfiles = 0;
KELMO_API short f_maxlocks = 0;
KELMO_API short f_locks_per_file = 0;
