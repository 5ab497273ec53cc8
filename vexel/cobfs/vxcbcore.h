// The core file operations that the dispatcher runs: each takes the request
// block and its length, the reply block and the place of its length (the
// reply room on entry, the reply length on return), and returns non-zero on
// success; failures travel in the reply's err.
#pragma once

#include <cstdint>

// The version exchange: the interface version text, compatibility id and
// the agreed structure version. 0 when the reply room is below 68 bytes.
int32_t vxs_version(void *input, int32_t l_input, void *output, int32_t *l_output);
