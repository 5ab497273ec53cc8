/* Pre-scan of command lines: where the runtime's options end (with the
 * words of ZAKSW), server starts, and compiler-style options with CBLFLAGS. */
#ifndef KELMO_CMDSCAN_H
#define KELMO_CMDSCAN_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Index in argv of the first argument that is not a runtime option word
 * (argc or more when there is none). host_effects non-zero: the first such
 * call also scans the words of ZAKSW (unless "--no-zaksw" was given) and
 * applies host effects ("--app-host" and the like make the process an
 * application host); later calls with host_effects return 0. ZAKSW is read
 * up to 2047 bytes and 100 words; the rest is ignored. */
KELMO_API int CheckRuntimeArgs(int argc, char **argv, int host_effects);
/* Recognises a server start ("-start" or a leading part of it, or
 * "-startservice") and walks its options; answers 0. */
KELMO_API int CheckServerArgs(int argc, char **argv);
/* Pre-scans compiler-style options from argv[1], then the words of CBLFLAGS
 * unless the "x" switch was seen; "-sc <set>" selects the double-byte
 * character set. Answers 0. */
KELMO_API int ScanCompilerArgs(int argc, char **argv);

KELMO_END_DECLS

#endif
