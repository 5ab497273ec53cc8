// The exchanges with a display host: event parameters and event data,
// variant values, and messages posted to the display host (whose text
// must be JSON). Without a display host they change nothing.
#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "cobexec/json.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "kelmo/statusw.h"
#include "runtime/lib/displayhost.h"
#include "runtime/lib/routines.h"
#include "zakterm/standin.h"

namespace {

constexpr int kPostMessageMax = 262144;

// Later code copies 4 bytes from the item's address without testing it again, so this check has to
// come first. A longer item passes too; its handle is still the first 4 bytes.
void check_handle_item(const char *name, const ArgumentDescriptor &a) {
  if (a.a_type != NativeUnsigned || !a.a_address || a.a_size < 4) Abad_param(name);
}

// The handle a variant item holds (its first 4 bytes, machine order).
AHandle held_handle(const ArgumentDescriptor &a) {
  uint32_t h = 0;
  memcpy(&h, a.a_address, 4);
  return h;
}

}  // namespace

int c_eventparam(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 3) Abad_param(name);
  check_handle_item(name, args[0]);
  // The third character of the routine's name picks the direction: a G there, as in a C$GET name,
  // makes the exchange a get, and another letter makes it a set.
  int64_t *rc = Astdlib_return_code();
  *rc = Adisplay_host() ? Athinapp_SetOrGetEventParam(args, name[2] == 'G') : 0;
  return 0;
}

int c_eventdata(const char *name, int argc, ArgumentDescriptor *args, int) {
  int64_t *rc = Astdlib_return_code();
  // Names that start with C$GETNET, in either case, take this branch before the handle check, so
  // their first argument need not be a handle. Without a display host the return code keeps its
  // old value.
  if (strncasecmp(name, "C$GETNET", 8) == 0) {
    if (Adisplay_host()) *rc = Athinapp_SetOrGetEventData(argc, args, 1);
    return 0;
  }
  if (argc < 2) Abad_param(name);
  check_handle_item(name, args[0]);
  *rc = Adisplay_host() ? Athinapp_SetOrGetEventData(argc, args, name[2] == 'G') : 0;
  return 0;
}

int c_setvariant(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 2) Abad_param(name);
  check_handle_item(name, args[1]);
  const int type = Aui_lpvariant_type();
  const AHandle held = held_handle(args[1]);
  int mode = 2;
  // Zero or four spaces means the item holds no variant yet, so one is built and the mode becomes
  // 1. An existing handle keeps mode 2, but must belong to the variant class.
  if (held == 0 || memcmp(args[1].a_address, "    ", 4) == 0) {
    const AHandle h = HBUILDV(type, 0, nullptr, __FILE__, __LINE__, "LPVARIANT parameter", nullptr);
    if (!h) Abad_param(name);
    const uint32_t word = h;
    // Clearing the full item first leaves zeros behind the 4-byte handle in a longer item, such as
    // one of 8 bytes.
    memset(args[1].a_address, 0, static_cast<size_t>(args[1].a_size));
    memcpy(args[1].a_address, &word, 4);
    mode = 1;
  } else if (!H_get(held, type)) {
    Abad_param(name);
  }
  if (Adisplay_host()) *Astdlib_return_code() = Athinapp_variant(mode, args);
  return 0;
}

int c_getvariant(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 2) Abad_param(name);
  check_handle_item(name, args[0]);
  if (!H_get(held_handle(args[0]), Aui_lpvariant_type())) Abad_param(name);
  // No exchange brings a variant back from the display host: nothing
  // changes, with or without one.
  return 0;
}

int c_postmsg(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 2) Abad_param(name);
  int64_t *rc = Astdlib_return_code();
  const ArgumentDescriptor &m = args[0];
  size_t n = m.a_address && m.a_size > 0 ? static_cast<size_t>(m.a_size) : 0;
  if (n > kPostMessageMax) n = kPostMessageMax;
  const char *text = reinterpret_cast<const char *>(m.a_address);
  // Items are padded, so trailing blanks are not part of the message: {"a": 1} followed by four
  // spaces shrinks from 12 bytes to 8. Text of blanks alone ends at length 0 and answers -99.
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r'))
    --n;
  if (n == 0 || Amjson(text, static_cast<int>(n)) <= 0) {
    *rc = -99;
    return 0;
  }
  // The extra byte lies beyond the size given to the display host, so a full-length response still
  // ends in a zero for Aset_string.
  std::vector<char> response(kPostMessageMax + 1, '\0');
  const int result = Athinapp_post_message(text, static_cast<int>(n), response.data(), kPostMessageMax);
  if (result != 0) {
    ATrace(0, 10, "[%-16.16s:%3d] error on postmsg response (rval:%d)", "c_postmsg", __LINE__, result);
    *rc = result;
    return 0;
  }
  Aset_string(&args[1], response.data());
  *rc = 0;
  return 0;
}
