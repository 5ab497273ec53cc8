/* Splitting a command line into words in place. */
#ifndef KELMO_CMDSPLIT_H
#define KELMO_CMDSPLIT_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Splits line in place into words separated by blanks and tabs; a double
 * quote switches quoting on or off and is removed. The words' addresses go to
 * argv[1], argv[2] ... (argv[0] is the caller's). argv has argv_size entries:
 * at most argv_size - 1 words are stored, and the rest of the line is left
 * unsplit. Returns the number of words stored + 1. */
KELMO_API int ConvertCmdlineToArgcArgv(char *line, char **argv, int argv_size);

KELMO_END_DECLS

#endif
