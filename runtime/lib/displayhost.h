// What the library routines ask of a display host: whether one is attached
// and the thin-client calls that hand it an operation. The calls are
// stand-ins until the thin-client side lands; without a display host no
// routine reaches them.
#pragma once

#include "cobexec/libcall.h"

// A display host is attached: the screen manager's application-host name
// is not empty.
bool Adisplay_host();
// Starts a command on the display host with the given start flags.
int Adisplay_host_execute(const char *command, int flags);
// Any other display-host operation of a routine: the routine's name and
// arguments go to the display host, which sets RETURN-CODE. -1 until the
// thin-client side is built.
int Adisplay_host_call(const char *routine, int argc, ArgumentDescriptor *args);

// The subsystem id registered for a CALL name by CBL_SUBSYSTEM, 0 none.
int Asubsystem_of_name(const char *call_name);
// Shut-down of the whole runtime before C$CHAIN replaces the process.
void Ashutdown_for_chain();
