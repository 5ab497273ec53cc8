/* Running shell commands. */
#ifndef KELMO_PROCESS_H
#define KELMO_PROCESS_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Runs command with the shell and waits for it: -1 when the shell cannot be
 * started, else the command's exit status (bits 8 to 15 of the wait status).
 * The file status flags of descriptors 0, 1 and 2 are put back afterwards. */
KELMO_API int os_system(const char *command);
/* As os_system; flag bit 0 runs "command &" (in the background). */
KELMO_API int os_run_command(const char *command, int flags);
/* The lock process word (C$LOCKPID's answer); 0 while nothing sets it. */
KELMO_API extern int Alock_pid;

KELMO_END_DECLS

#endif
