// The pattern every remote form follows: the busy bracket, the request
// queued, the wait for its reply, a lost connection that quits the run.
#include "ui/thin/internal/form.h"

#include <string.h>

#include "zakterm/thinconn.h"
#include "zakterm/thinqueue.h"
#include "kelmo/alloc.h"

namespace thin {

bool cursor_known = false;
// Set when an event was queued, before the host gets its reply.
bool process_input_pending = false;
// Cleared when an event message arrives and set again only after that event was queued, together
// with the termination code -102.
bool termination_saved = false;
int32_t termination_code = 0;
unsigned char termination_flag = 0;
int32_t key_avail = 0;
bool want_key_avail = false;
bool progress_cancelled = false;

// Returns 1 when the request was queued and, if a reply is wanted, received. Whatever way it ends,
// the busy bracket opened here is closed again; a return without that would leave it open.
int request_bytes(int code, int method, const unsigned char *data, int32_t length, bool reply, void *buffer,
                  int32_t expected, int32_t capacity, int32_t *got) {
  if (!Athin_set_busy(code, method)) return 0;
  int result = 0;
  if (Athin_queue_request(code, method, data, length, reply ? 1 : 0)) {
    if (!reply) {
      result = 1;
    } else {
      // A reply larger than the buffer is refused, never cut.
      void *large = nullptr;
      int32_t large_length = 0;
      // The spare pointer is passed only with a capacity. A reply that comes back in it did not
      // fit the buffer, so it is freed and the call fails.
      const int r = Athin_wait_large_response(code, method, buffer, expected, capacity > 0 ? capacity : 0,
                                              capacity > 0 ? &large : nullptr, &large_length);
      if (large) {
        Afree(large, __FILE__, __LINE__, nullptr);
        Athin_clear_busy(code, method);
        return 0;
      }
      if (r < 0) {
        // The bracket is closed before the quit, so the shutdown does not start with this request
        // still marked busy.
        Athin_clear_busy(code, method);
        Athinapp_quit();
        return 0;
      }
      if (r > 0) {
        Athin_note_activity();
        // The length is stored only on success; on failure *got keeps the caller's value.
        if (got) *got = Athin_last_response_length();
        result = 1;
      }
    }
  }
  Athin_clear_busy(code, method);
  return result;
}

// The host sends 32 bits but record receives 64, sign-extended: -1 stays -1 over all eight bytes.
// The memory behind record must therefore hold eight bytes; null skips the store.
int request_system_handle(int code, int method, const Pack &data, void *record) {
  unsigned char reply[4];
  if (!request(code, method, data, true, reply, 4, 4)) return 0;
  Unpack u(reply, 4);
  int32_t v = 0;
  if (!u.i32(&v)) return 0;
  if (record) {
    const int64_t native = v;
    memcpy(record, &native, sizeof native);
  }
  return 1;
}

int request(int code, int method, const Pack &data, bool reply, void *buffer, int32_t expected, int32_t capacity,
            int32_t *got) {
  // A pack that failed on one of its fields is never sent, since the receiver would read the rest
  // out of step.
  if (!data.ok()) return 0;
  return request_bytes(code, method, data.data(), data.length(), reply, buffer, expected, capacity, got);
}

void reset_state() {
  cursor_known = false;
  process_input_pending = false;
  termination_saved = false;
  termination_code = 0;
  termination_flag = 0;
  key_avail = 0;
  want_key_avail = false;
  progress_cancelled = false;
  forget_events();
  forget_accept();
  forget_controls();
  forget_paged();
}

}  // namespace thin
