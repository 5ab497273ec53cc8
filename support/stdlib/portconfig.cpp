// The port configuration texts every version banner prints.
#include "kelmo/portconfig.h"

extern "C" {

KELMO_API const char *const Aportunix_db[] = {"OS=Linux", "LARGE_FILES=yes", "SHARED_LIBRARIES=yes", nullptr};

}  // extern "C"
