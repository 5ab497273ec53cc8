// C$REDIRECT: names the I/O handler program of one stage (0 PRE, 1 REPLACE,
// 2 POST) of the calling program instance and the parameter form of all
// three; the file layer (fsi/stmt/iohandler.cpp) calls the programs.
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "runtime/internal/program.h"
#include "runtime/lib/routines.h"

int c_redirect(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 3 && argc != 4) Abad_param(name);
  const long stage = Ac_int_param(name, &args[0]);
  if (stage < 0 || stage > 2) Abad_param(name);
  const long form = Ac_int_param(name, &args[1]);
  int64_t *rc = Astdlib_return_code();
  if (form != 1 && form != 2) {
    *rc = 0;
    Abad_param(name);
  }
  *rc = 1;
  ProgramThreadInfo *r = ApPTInfo;
  if (!r) return 1;
  r->io_handler_form = static_cast<int16_t>(form);
  // Programs of the older instruction format have no handler calls: the
  // routine's result 1 ends the run.
  if (!Apgm || Apgm->version <= 49) return 1;
  char *&slot = r->io_handler[stage];
  if (argc == 4 && args[3].a_address && args[3].a_size > 0) {
    const size_t room = static_cast<size_t>(args[3].a_size);
    const size_t n = slot ? strnlen(slot, room) : 0;
    if (n) memcpy(args[3].a_address, slot, n);
    memset(args[3].a_address + n, ' ', room - n);
  }
  Afree(slot, __FILE__, __LINE__, nullptr);
  slot = nullptr;
  if (!args[2].a_address) return 0;
  // The whole item becomes the name, trailing spaces kept.
  const int64_t size = args[2].a_size > 0 ? args[2].a_size : 0;
  auto *copy = static_cast<char *>(
      Amalloc(static_cast<unsigned>(size + 1), 0, __FILE__, __LINE__, "C$REDIRECT handler name", nullptr));
  if (!copy) return 1;
  if (size) memcpy(copy, args[2].a_address, static_cast<size_t>(size));
  copy[size] = '\0';
  slot = copy;
  return 0;
}
