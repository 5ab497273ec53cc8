// The display-host side of the library routines: whether a host is
// attached, and the start of a command on its machine.
#include "runtime/lib/displayhost.h"

#include "runtime/internal/stop.h"
#include "zakterm/thinclient.h"
#include "zakterm/uivars.h"

bool Adisplay_host() { return Aui_w_application_host()[0] != 0; }

int Adisplay_host_execute(const char *command, int flags) { return Athinapp_start_program(command, flags); }

void Ashutdown_for_chain() {
  static char message[kStopMessageSize];
  message[0] = '\0';
  CommonShutdown(0, A_STOP_ORDERLY, message);
}
