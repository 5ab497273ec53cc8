// Inside libsrvadmin: what the dialogue needs of the open access file
// beyond the public calls.
#pragma once

#include "srvmgmt/include/srvadmin/access.h"

// Rewrites the record of e's key in the file open for update; false when
// no file is open or the library refuses.
bool saf_rewrite(const SafEntry *e);
