// Stand-ins for the program-management pieces that start-up and shut-down
// call but that are not built yet: the memory size map.
#include "runtime/internal/services.h"

// The memory size map serves a display host, and none can be attached yet.
void AMapMemorySize(void *, long) {}
void AUnmapMemorySize(void *) {}
// Arunning_program_name, Arunning_program_address and
// Acurrent_thread_has_program are the program records' (pgmreport.cpp).
