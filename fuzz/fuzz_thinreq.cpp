// Fuzz target: the requests a display host sends on its own, as the
// application host's dispatcher (`Athinapp_dispatch_request`) handles
// them: trace level, version and user, destroy confirmations, the
// termination status, events, window changes, entry errors, prefetched
// values, echoed properties, control positions, fonts, signals, object
// exceptions, cached files, copy answers and the update log. An input is a
// sequence of messages: a byte choosing the request, a response id byte, a
// 2-byte big-endian length and the payload, each on its own block so that
// a read past it is seen. The run is in a scratch directory (the trace and
// the update log are written to the current one) with no display host
// connected, so every answer a handler queues is dropped.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/scratch.h"
#include "ui/thin/internal/form.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thintrace.h"

namespace {

// Every request the dispatcher handles but the quit, which ends the run.
constexpr int kCodes[] = {TC_TRACE_LEVEL, TC_WIN_VERSION,      TC_W_CANVAS,      TC_W_CONTROL,
                          TC_TERMINATION_STATUS, TC_KEY_AVAIL, TC_QUEUE_EVENT,   TC_W_WIND,
                          TC_ENTRY_ERR,   TC_PREFETCHED_VALUE, TC_ECHO_PROP,     TC_LM_CTL_UPDATE,
                          TC_PROGRESS_DIALOG_CANCELLED, TC_INIT_FONT, TC_FIRE_SIGNAL, TC_SET_OBJ_EXCEPTION,
                          TC_CACHE_FILE,  TC_C_COPY,           TC_AUTO_UPDATE,   TC_AUTO_UPDATE_LOG,
                          999};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = chdir(fuzz::scratch_dir().c_str()) == 0;
  if (!ready) return 0;
  const int trace = g_nTraceLevel;
  for (std::size_t at = 0; at + 4 <= size;) {
    const int code = kCodes[data[at] % (sizeof kCodes / sizeof kCodes[0])];
    const int id = data[at + 1];
    const std::size_t len = static_cast<std::size_t>(data[at + 2] << 8 | data[at + 3]);
    at += 4;
    const std::size_t take = len < size - at ? len : size - at;
    std::vector<unsigned char> payload(data + at, data + at + take);
    at += take;
    (void)Athinapp_dispatch_request(code, 0, 0, id, payload.empty() ? nullptr : payload.data(),
                                    static_cast<int32_t>(payload.size()));
  }
  // What a request leaves process-wide is forgotten before the next input.
  g_nTraceLevel = trace;
  thin::forget_events();
  thin::progress_cancelled = false;
  return 0;
}
