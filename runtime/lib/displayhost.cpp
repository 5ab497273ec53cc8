// The display-host side of the library routines while the thin-client side
// is not built: whether a host is attached, and calls that answer -1.
#include "runtime/lib/displayhost.h"

#include "runtime/internal/stop.h"
#include "zakterm/uivars.h"

bool Adisplay_host() { return Aui_w_application_host()[0] != 0; }

int Adisplay_host_execute(const char *, int) { return -1; }

int Adisplay_host_call(const char *, int, ArgumentDescriptor *) { return -1; }

void Ashutdown_for_chain() {
  static char message[kStopMessageSize];
  message[0] = '\0';
  CommonShutdown(0, A_STOP_ORDERLY, message);
}
