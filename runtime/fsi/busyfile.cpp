// Whether to keep waiting for a file that other users keep busy, as
// WAIT_FOR_FILE_ACCESS says: YES retries, NO gives up, ASK asks the user in
// a message box (a run without a console cannot be asked, so it retries).
#include "runtime/fsi/busyfile.h"

#include <stdio.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/internal/services.h"

int Abusy_file_retry(const char *name) {
  const short mode = ACGetValueShort("WAIT_FOR_FILE_ACCESS", 0);
  if (mode == 2) return 1;
  if (mode == 0) return 0;
  if (!Aterminal_open) return 1;
  const char *text = ACGetValueRaw("TEXT_029", 0);
  if (!text || !*text)
    text = "Unable to access the file \"%s\" due to heavy usage by other users.\n"
           "Would you like to continue waiting for it?";
  char question[1024];
  // The text is the user's setting: its "%s" is the one place for the name.
  const char *mark = nullptr;
  for (const char *p = text; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      mark = p;
      break;
    }
  }
  if (mark)
    snprintf(question, sizeof question, "%.*s%s%s", static_cast<int>(mark - text), text,
             name ? name : "", mark + 2);
  else
    snprintf(question, sizeof question, "%s", text);
  return w_message_box(question, 257, nullptr) == 1 ? 1 : 0;
}
