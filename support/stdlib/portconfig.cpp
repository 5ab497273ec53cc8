// The port configuration texts every version banner prints (exported by
// the declaration in the header).
#include "kelmo/portconfig.h"

extern "C" {

const char *const Aportunix_db[] = {"OS=Linux", "LARGE_FILES=yes", "SHARED_LIBRARIES=yes", nullptr};

}  // extern "C"
