// The character map between the application host's codes and the display
// host's, read from the file TC_MAP_FILE names, once, by the first
// translation. The first 256 bytes map incoming codes, the second 256
// outgoing ones.
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "zakterm/thinconn.h"

namespace {

// One number in C notation; false when none starts here.
bool number(const char *&p, long *out) {
  while (*p == ' ' || *p == '\t') ++p;
  char *end = nullptr;
  const long v = strtol(p, &end, 0);
  if (end == p) return false;
  p = end;
  *out = v;
  return true;
}

}  // namespace

extern "C" unsigned char *ParseMapFile(void) {
  const char *name = ACGetValueString("TC_MAP_FILE", 0);
  if (!name || !*name) return nullptr;
  FILE *f = fopen(name, "r");
  if (!f) return nullptr;
  auto *map = static_cast<unsigned char *>(
      Amalloc(512, A_MEM_NOCLEAR, __FILE__, __LINE__, "Thin Client Character Map", nullptr));
  if (!map) {
    eputs("ParseMapFile(): Out of memory\n");
    fclose(f);
    return nullptr;
  }
  for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = static_cast<unsigned char>(i);
  char line[512];
  while (fgets(line, sizeof line, f)) {
    const char *p = line;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p || *p == '#') continue;
    long display = 0, application = 0;
    if (!number(p, &display) || !number(p, &application)) {
      eputs("Corrupt thin client map file\n");
      Afree(map, __FILE__, __LINE__, nullptr);
      fclose(f);
      return nullptr;
    }
    map[display & 0xFF] = static_cast<unsigned char>(application & 0xFF);
    map[256 + (application & 0xFF)] = static_cast<unsigned char>(display & 0xFF);
  }
  fclose(f);
  return map;
}
