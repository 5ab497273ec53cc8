// The open-file pool's part in the open and close of a file (the pool's own
// operations are declared in vexel/vxcbapi.h).
#pragma once

#include "vexel/vxcbapi.h"

// The close of a file into the connection's pool when its rule pools files:
// its locks released, the record reset for its next user and owned by the
// pool. false when the pool does not take it (the caller closes it on the
// server then).
bool vxl_pool_close(VX_INIT *conn, VX_FILE *file);
// The state words and positions of a file made as after its open.
void vxl_pool_reset(VX_FILE *file);
