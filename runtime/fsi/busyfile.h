// The question the indexed-file library asks about a file that other users
// keep busy.
#pragma once

// Non-zero to keep trying to get at the file of that name.
int Abusy_file_retry(const char *name);
