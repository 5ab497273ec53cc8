// The change routine of UPPER_LOWER_MAP, called by the configuration store
// with the setting's text as a counted string.
#include "kelmo/astring.h"
#include "kelmo/casemap.h"
#include "support/stdlib/internal/casemap.h"

extern "C" {

KELMO_API void *ASetUpLowMap(const char *variable, AHandle value, long number, int verbose) {
  (void)variable;
  (void)number;
  kelmo::set_upper_lower_map(value ? AStringGet(value) : nullptr, verbose != 0);
  return 0;
}

}  // extern "C"
