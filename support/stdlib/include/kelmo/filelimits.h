/* Process-wide limits shared by the file layer and the indexed-file
 * library: open files, record locks, and record locks per file. The file
 * layer sets them at its start from its settings; the indexed-file library
 * enforces them. 0 means "not set yet" to each reader. */
#ifndef KELMO_FILELIMITS_H
#define KELMO_FILELIMITS_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

KELMO_API extern short f_maxfiles;
KELMO_API extern short f_maxlocks;
KELMO_API extern short f_locks_per_file;

KELMO_END_DECLS

#endif
