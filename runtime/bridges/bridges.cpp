// Stand-in for the language bridges' hooks of the relinkable user module;
// the bridges replace it.
#include <stdio.h>
#include <stdlib.h>

#include "cobexec/libcall.h"
#include "runtime/internal/services.h"

// No portal is installed: no configuration directory, no local service.
int _c2p_get_velnoria_path_conf(char *buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  return -1;
}
void *scdclient__init(int, int) { return nullptr; }
int scdclient__send_cmd(const char *, int, ScdReply *reply, void *, const char *) {
  if (reply) {
    reply->code = -1;
    snprintf(reply->message, sizeof reply->message, "no local service");
  }
  return -1;
}

int exam_args(int argc, char **argv) { return vx_exam_args(argc, argv); }

int AStartup(const char *) {
  if (!getenv("ORX_ZAKPMK")) setenv("ORX_ZAKPMK", "91", 1);
  return 0;
}

void AShutdown(int) {}
