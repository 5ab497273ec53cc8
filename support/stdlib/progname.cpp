// The process-wide list of program file names recorded at start-up.
#include "kelmo/progname.h"

#include "kelmo/alloc.h"
#include "support/stdlib/internal/progname.h"

namespace kelmo {

namespace {
char **g_names = nullptr;
int g_count = 0;
int g_capacity = 0;
}  // namespace

bool record_program_name(const char *name) {
  if (!name) return false;
  if (g_count == g_capacity) {
    int capacity = g_capacity ? g_capacity * 2 : 8;
    void *grown = g_names ? Arealloc(g_names, capacity * sizeof(char *), __FILE__, __LINE__, nullptr)
                          : Amalloc(capacity * sizeof(char *), 0, __FILE__, __LINE__,
                                    "Program name list", nullptr);
    if (!grown) return false;
    g_names = static_cast<char **>(grown);
    g_capacity = capacity;
  }
  char *copy = ASTRDUP(name, __FILE__, __LINE__);
  if (!copy) return false;
  g_names[g_count++] = copy;
  return true;
}

void clear_program_names() {
  for (int i = 0; i < g_count; ++i) Afree(g_names[i], __FILE__, __LINE__, nullptr);
  Afree(g_names, __FILE__, __LINE__, nullptr);
  g_names = nullptr;
  g_count = g_capacity = 0;
}

}  // namespace kelmo

extern "C" KELMO_API const char *Aget_argv0_name(int index) {
  if (index < 0 || index >= kelmo::g_count) return nullptr;
  return kelmo::g_names[index];
}
