// Inside view of the error output for tests and the runtime core.
#pragma once

namespace kelmo {

// The allocation-failure report that AsetNoMemoryException installs.
void no_memory_report(unsigned int size);
// The current trace depth.
int trace_depth();

}  // namespace kelmo
