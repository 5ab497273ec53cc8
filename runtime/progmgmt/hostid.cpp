// Stand-in for a support-library piece the command line uses: the
// display-host client id.
#include <string.h>

#include "cobexec/xconfig.h"
#include "runtime/internal/neighbours.h"

namespace {
char g_client_id[XCONFIG_CLIENT_ID_SIZE];
}

void SetClientID(const char *text) {
  if (!text) text = "";
  strncpy(g_client_id, text, sizeof g_client_id - 1);
  g_client_id[sizeof g_client_id - 1] = '\0';
}

const char *GetClientID(void) { return g_client_id; }
