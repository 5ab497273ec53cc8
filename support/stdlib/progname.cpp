// The process-wide list of program file names recorded at start-up: a
// dynamic array of name copies, made at the first record.
#include "kelmo/progname.h"

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "support/stdlib/internal/progname.h"

namespace kelmo {

namespace {
char **g_names = nullptr;  // element 0 of the array, or null before the first name
}

bool record_program_name(const char *name) {
  if (!name) return false;
  if (!g_names) {
    const AArrayDesc desc = {sizeof(char *), 8, 0, "Program name list"};
    g_names = static_cast<char **>(ARRAY_new(&desc, __FILE__, __LINE__));
    if (!g_names) return false;
  }
  char *copy = ASTRDUP(name, __FILE__, __LINE__);
  if (!copy) return false;
  void *grown = ARRAY_insert(g_names, &copy, -1, __FILE__, __LINE__);
  if (!grown) {
    Afree(copy, __FILE__, __LINE__, nullptr);
    return false;
  }
  g_names = static_cast<char **>(grown);
  return true;
}

void clear_program_names() {
  if (!g_names) return;
  for (unsigned int i = 0; i < Array_count(g_names); ++i) Afree(g_names[i], __FILE__, __LINE__, nullptr);
  ARRAY_free(g_names, __FILE__, __LINE__);
  g_names = nullptr;
}

}  // namespace kelmo

extern "C" KELMO_API const char *Aget_argv0_name(int index) {
  if (!kelmo::g_names || index < 0 || static_cast<unsigned int>(index) >= Array_count(kelmo::g_names))
    return nullptr;
  return kelmo::g_names[index];
}
