// Batch addition of the interface layer: WRITEs queued in the open file's
// batch buffer and sent as one request.
#pragma once

#include <cstdint>

#include "vexel/vxcbapi.h"

// A WRITE of a file with a batch buffer: the record queued, and the batch
// sent when one more record of the largest size would not fit. The record
// length, or 0 with err (a failing batch reports the failing record's
// error here; the records after it stay queued).
int32_t vxl_batch_write(VX_INIT *conn, VX_FILE *file, char *rec, uint32_t len, int32_t addmode);
// Before a CLOSE: the queued records sent ("sending %u pending records in
// %d bytes"); 1 when none was refused, else 0 with the first error.
int32_t vxl_batch_pending(VX_INIT *conn, VX_FILE *file);
