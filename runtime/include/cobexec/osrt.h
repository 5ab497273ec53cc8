/* The runtime core's own operating-system layer: its signal handlers, taking
 * them down around foreign code, and the error file. */
#ifndef COBEXEC_OSRT_H
#define COBEXEC_OSRT_H

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

/* Installs the runtime's signal handlers (unless "--no-signal-handlers") and
 * makes system calls interrupted by SIGALRM fail instead of restarting. */
COBEXEC_API void os_init(int no_console);
/* Ends the file systems when the file layer was started. */
COBEXEC_API void os_finish(void);
/* Puts back the actions saved by os_init, then exits the process. */
COBEXEC_API void os_exit(int status);
/* 0, or -1 when signal handling is off or nothing is installed. What is
 * taken down follows A_PRESERVE_SIGNAL_HANDLERS (NONE, MAV, ALL). */
COBEXEC_API int zak_unreg_sig_handlers(void);
/* 0, or -1 when signal handling is off or the handlers are installed. */
COBEXEC_API int zak_reg_sig_handlers(void);
/* Calls the routine that handled the signal before the runtime, if any. */
COBEXEC_API void Acall_old_signal_handler(int signal_number);

/* Formats name (%p and the other codes) and opens it as the error file;
 * null leaves the error stream as it is. 1 on success, 0 on failure. */
COBEXEC_API int Aeopen(const char *name, int append);
/* Renames the error file to the formatted name and reopens it for
 * appending; the open's result. */
COBEXEC_API int ArenameErrorFile(const char *name);

COBEXEC_END_DECLS

#endif
