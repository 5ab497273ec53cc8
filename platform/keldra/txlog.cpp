// The transaction log. Nothing opens a log yet, so closing it always
// succeeds and leaves the transaction-log error word as it is.
#include "keldra/keldra.h"

extern "C" {

KELDRA_API int Alog_shutdown(void) { return 1; }

}  // extern "C"
