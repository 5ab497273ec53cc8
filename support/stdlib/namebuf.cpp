// The per-thread name buffer of stdz_name: the start of the library's
// per-thread record.
#include "support/stdlib/internal/namebuf.h"

#include "kelmo/libthread.h"
#include "support/stdlib/internal/libthread.h"

namespace kelmo {

static_assert(sizeof(StdlibThreadData::name) >= kNameBufferSize);

char *name_buffer() {
  auto *td = static_cast<StdlibThreadData *>(Astdlib_thread_data());
  return td ? td->name : nullptr;
}

}  // namespace kelmo
