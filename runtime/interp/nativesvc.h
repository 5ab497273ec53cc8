// The names of the native service table's entries, in table order.
#pragma once

#include "cobexec/native.h"

namespace cobexec::native {
extern const char *const kServiceNames[ANATIVE_SERVICE_COUNT];
}  // namespace cobexec::native
