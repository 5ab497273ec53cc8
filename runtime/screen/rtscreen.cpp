// Stand-in for the CGI server-extension connection.
#include "runtime/internal/neighbours.h"

// No server extension exists yet: the connection never opens.
int ACSEConnect(void) { return 0; }

// ---- Stop messages in CGI mode, console data and the screen hooks ----
#include "kelmo/errout.h"
#include "runtime/internal/services.h"

void ACSEExit(void) {}
// No HTML page writer yet: the message goes to the error output.
void Ahtml_msg(const char *text) {
  eputs(text);
  eputs("\n");
}

