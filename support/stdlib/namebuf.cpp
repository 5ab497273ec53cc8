// The per-thread name buffer of stdz_name. Until the library's per-thread
// record is in place the buffer is a thread-local array of the same size.
#include "support/stdlib/internal/namebuf.h"

namespace kelmo {

char *name_buffer() {
  thread_local char buffer[kNameBufferSize];
  return buffer;
}

}  // namespace kelmo
