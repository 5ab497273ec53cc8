// The core file operations that the dispatcher runs: each takes the request
// block and its length, the reply block and the place of its length (the
// reply room on entry, the reply length on return), and returns non-zero on
// success; failures travel in the reply's err.
#pragma once

#include <cstdint>

// The version exchange: the interface version text, compatibility id and
// the agreed structure version. 0 when the reply room is below 68 bytes.
int32_t vxs_version(void *input, int32_t l_input, void *output, int32_t *l_output);

// A core operation as the dispatcher calls it.
using VxCoreOp = int32_t (*)(void *input, int32_t l_input, void *output, int32_t *l_output);
// The core operation of a function code (null: not served, logical 17).
VxCoreOp vxcb_core_op(uint8_t function);
// Test hook: replaces the core operation of a function code (null puts the
// built-in one back); returns the one in force before.
VxCoreOp vxcb_core_hook(uint8_t function, VxCoreOp op);
