// Inside view of the stream layer for the descriptor layer, the error output
// and the reset of remote functions.
#pragma once

#include "kelmo/lstream.h"

namespace kelmo {

// Starts the layer (library start, handle type, standard records); false
// with errno 0 when the library cannot start.
bool layer_start();
// The record a stream value stands for, or null (refused value).
LayerStream *resolve_stream(void *value);
// The standard records: 0 input, 1 output, 2 error.
LayerStream *std_record(int which);
// True when the last read of the stream failed (not merely ended).
bool stream_read_error(void *value);
// Closes every live layer stream and removes the handle type.
void streams_shutdown();

}  // namespace kelmo
