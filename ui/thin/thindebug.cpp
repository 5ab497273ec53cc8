// Debugging through the thin client: the two notices around each stay in
// the debugger, and the one file exchange the debugger needs (its settings
// file, to and from the display host's machine) through the client copy.
#include "zakterm/thindebug.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "ui/thin/internal/form.h"
#include "zakterm/thinconn.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thintrace.h"

using thin::Pack;
using thin::Unpack;


extern "C" {

int Athinapp_enter_debug(void) { return thin::request(TC_ENTER_DEBUG, 0, Pack(), false); }

int Athinapp_exit_debug(void) { return thin::request(TC_EXIT_DEBUG, 0, Pack(), false); }

// The settings file goes through the client copy, whose checks of what
// the display host announces apply to it as to every copy.
int Athinapp_debug_copy(const char *local, const char *client, int to_client) {
  if (!local || !client || !g_hThinSocket) return 0;
  if (to_client) return Athinapp_c_copy(local, client, 0, 1, 0, 0);
  return Athinapp_c_copy(client, local, 1, 0, 0, 0);
}

}  // extern "C"
