// What the library routines ask of a display host: whether one is attached
// and the start of a command there. The file, registry and sound routines
// call the thin client's forms themselves; without a display host no
// routine reaches them.
#pragma once

#include "cobexec/libcall.h"

// A display host is attached: the screen manager's application-host name
// is not empty.
bool Adisplay_host();
// Starts a command on the display host with the given start flags: the
// display host's result, -1 when it was not sent or not answered.
int Adisplay_host_execute(const char *command, int flags);

// The subsystem id registered for a CALL name by CBL_SUBSYSTEM, 0 none.
int Asubsystem_of_name(const char *call_name);
// Shut-down of the whole runtime before C$CHAIN replaces the process.
void Ashutdown_for_chain();
