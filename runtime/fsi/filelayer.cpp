// Stand-in for the file I/O layer: started flag, version query and exits
// with no file system attached yet; the file layer replaces it.
#include <string.h>

#include "runtime/internal/neighbours.h"

namespace {
int g_started = 0;
}

void Ainit_files(void) { g_started = 1; }
int Afiles_started(void) { return g_started; }

int i_version(char *name, char *version, char *interface_version, int, int *count) {
  if (name) name[0] = '\0';
  if (version) version[0] = '\0';
  if (interface_version) interface_version[0] = '\0';
  if (count) *count = 0;
  return 0;
}

void i_exit(void) {}
void FSI_r_exit(void) {}
int ASetFileVariables(const char *, AHandle, long, int) { return 0; }
