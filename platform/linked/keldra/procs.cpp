// The routines the runtime hands the library by name (its local print
// routine among them), kept for the life of the process.
#include <cstring>

#include "platform/linked/keldra/internal/k5ops.h"

namespace keldra {
namespace {

struct Procedure {
  kstring name;
  void *routine = nullptr;
};

kvec<Procedure> &procedures() {
  static kvec<Procedure> list;
  return list;
}

}  // namespace

void *registered_procedure(const char *name) {
  if (!name) return nullptr;
  for (const Procedure &p : procedures())
    if (p.name == name) return p.routine;
  return nullptr;
}

}  // namespace keldra

using namespace keldra;

extern "C" {

// 0 when the routine is kept (a later one of the same name replaces it) and
// for the closing null pair; 1 when there is no memory to keep it.
KELDRA_API int AKeldraRegisterProcedure(const char *name, void *routine) {
  if (!name) return 0;
  return guard(
      [&] {
        for (Procedure &p : procedures())
          if (p.name == name) {
            p.routine = routine;
            return 0;
          }
        procedures().push_back(Procedure{kstring(name), routine});
        return 0;
      },
      1);
}

}  // extern "C"
