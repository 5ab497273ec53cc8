// MPE redirection: the host's switches and routines and the steps that the
// stream and descriptor layers share.
#include "kelmo/mpe.h"

#include <cerrno>
#include <cstring>

#include "kelmo/alloc.h"
#include "support/stdlib/internal/mpe.h"
#include "support/stdlib/internal/settings.h"

extern "C" {

KELMO_API unsigned char hp3000cobol = 0;
KELMO_API short os_mpe_redirect = 0;
KELMO_API int os_mpe_print_once = 0;
// All hooks start out null, so the functions below test a hook before relying on it and treat the
// feature as off until the host sets it.
KELMO_API int (*os_mpe_print_hook)(const char *, int, int) = nullptr;
KELMO_API long (*os_mpe_output_hook)(const char *, long) = nullptr;
KELMO_API void (*os_mpe_input_begin)(void) = nullptr;
KELMO_API int (*os_mpe_input_char)(void) = nullptr;
KELMO_API void (*os_mpe_input_end)(void) = nullptr;
KELMO_API void (*os_mpe_input_after)(void) = nullptr;

}  // extern "C"

namespace kelmo {

// Begin, char and end must all be set, because mpe_read_line calls them without a test of its own;
// only the after hook is optional. ACCEPT_AUTO turns on input alone, as mpe_output_redirected does
// not look at it.
bool mpe_input_active() {
  if (!hp3000cobol || !os_mpe_input_begin || !os_mpe_input_char || !os_mpe_input_end) return false;
  return setting_bool("USE_MPE_REDIRECTION", false) || os_mpe_redirect ||
         setting_bool("ACCEPT_AUTO", false);
}

bool mpe_output_redirected() {
  if (!hp3000cobol || !os_mpe_output_hook) return false;
  return setting_bool("USE_MPE_REDIRECTION", false) || os_mpe_redirect;
}

// Call only while mpe_input_active() holds. The bytes are stored without a terminator and the
// count is returned. *ended is false when the limit was reached before a line end, so the rest of
// the line is still unread.
long mpe_read_line(char *buffer, long limit, bool *ended) {
  os_mpe_input_begin();
  long n = 0;
  bool done = false;
  while (n < limit) {
    int c = os_mpe_input_char();
    if (c == '\n' || c == 255 || c < 0) {
      done = true;
      break;
    }
    // Backspace and delete take back the last stored byte: A, B, 8, C, newline leaves "AC" and
    // returns 2. At the start of the buffer they are dropped, which keeps n from going negative.
    if (c == 8 || c == 127) {
      if (n > 0) --n;
      continue;
    }
    buffer[n++] = static_cast<char>(c);
  }
  os_mpe_input_end();
  if (os_mpe_input_after) os_mpe_input_after();
  *ended = done;
  return n;
}

bool mpe_print_once(const char *text, long length) {
  if (!os_mpe_print_once || !os_mpe_print_hook) return false;
  // One request covers one text: the switch is cleared before the hook runs, and even an empty
  // text uses it up.
  os_mpe_print_once = 0;
  // The hook gets pieces of at most 50 bytes with the length negated: 120 bytes give calls with
  // -50, -50 and -20.
  for (long at = 0; at < length; at += 50) {
    int piece = static_cast<int>(length - at < 50 ? length - at : 50);
    os_mpe_print_hook(text + at, -piece, 0);
  }
  return true;
}

long mpe_output(const char *text, long length) {
  long percents = 0;
  // Percent signs are counted first so that the block can hold each one twice plus the terminator:
  // "50%" needs 3 + 1 + 1 = 5 bytes and is passed on as "50%%" with n = 4.
  for (long i = 0; i < length; ++i) percents += text[i] == '%';
  auto size = static_cast<unsigned int>(length + percents + 1);
  auto *copy = static_cast<char *>(
      Amalloc(size, A_MEM_CLASS_OVERHEAD | A_MEM_NOCLEAR, __FILE__, __LINE__, "MPE output text", nullptr));
  if (!copy) {
    errno = ENOMEM;
    return -1;
  }
  long n = 0;
  for (long i = 0; i < length; ++i) {
    copy[n++] = text[i];
    if (text[i] == '%') copy[n++] = '%';
  }
  copy[n] = '\0';
  long written = os_mpe_output_hook(copy, n);
  Afree(copy, __FILE__, __LINE__, nullptr);
  // A full device is reported as 0 bytes written, not as an error; a short count likewise becomes
  // 0, so the caller sees all, nothing or -1.
  if (written < 0) return errno == ENOSPC ? 0 : -1;
  return written < length ? 0 : length;
}

}  // namespace kelmo
