// The message-call traces (trace bit 2 of srv_debug) on the error output.
#pragma once

#include "kelmo/errout.h"
#include "server/include/srvadmin/srvadmin.h"

namespace srvadmin {

#define SRVADMIN_TRACE(...)                                    \
  do {                                                         \
    if (srv_debug & SRV_TRACE_MESSAGES) eprintf(__VA_ARGS__);  \
  } while (0)

inline void trace(const char *text) {
  if (srv_debug & SRV_TRACE_MESSAGES) eputs(text);
}

}  // namespace srvadmin
