/* The spooler file system "WSPL": sequential files sent to the printers of
 * the thin client's display. The runtime's file-system table points its
 * WSPL entry at Ws_dispatch on an application host. */
#ifndef ZAKTERM_WSPL_H
#define ZAKTERM_WSPL_H

#include "cobexec/filesys.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The runtime interface version that the spooler is built for. */
#define WSPL_RUNTIME_VERSION 81

/* Slot policy: 0 init and 44 s_make succeed with file error 0; 45 s_open,
 * 46 s_close and 48 s_write are the thin client's; 47 s_read and 49 to 52
 * are refused with file error 100 and result 0, 53 s_seek with file error
 * 100 and result -1. Every other slot is empty. */
ZAKTERM_API extern const FileSystemOps Ws_dispatch;

/* When the support library accepts the runtime version, stores the address
 * of Ws_dispatch in the entry and returns 0; otherwise 1, the entry
 * untouched. */
ZAKTERM_API int GetWSPLDispatchTable(FileTableEntry *entry);
/* The same check, handing Ws_dispatch out through *table. */
ZAKTERM_API int GetDispatchTable(const FileSystemOps **table);

ZAKTERM_END_DECLS

#endif
