// Stand-in for the language bridges' hooks of the relinkable user module;
// the bridges replace it.
#include <stdio.h>
#include <stdlib.h>

#include "cobexec/libcall.h"
#include "runtime/internal/services.h"

int exam_args(int argc, char **argv) { return vx_exam_args(argc, argv); }

int AStartup(const char *) {
  if (!getenv("ORX_ZAKPMK")) setenv("ORX_ZAKPMK", "91", 1);
  return 0;
}

void AShutdown(int) {}
