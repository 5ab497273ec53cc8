// The relinkable hook module: the routine tables an installation may
// replace, the dispatcher `sub` that CALL tries last, the routine
// "SYSTEM", the start-up and shutdown hooks and the direct-call limit.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>

#include "cobexec/fsi.h"
#include "cobexec/libcall.h"
#include "kelmo/statusw.h"
#include "runtime/internal/command.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/lib/routines.h"

namespace {

// Argument k of the current dispatcher call as text within its item (the
// item need not hold a NUL).
bool sub_text(int count, void **vector, int k, std::string *out) {
  if (k >= count || !vector[k]) return false;
  const long length = Asub_argument_length(k);
  const char *p = static_cast<const char *>(vector[k]);
  out->assign(p, length > 0 ? strnlen(p, static_cast<size_t>(length)) : 0);
  return true;
}

int orx_putenv(int count, void **vector) {
  std::string name, value;
  if (!sub_text(count, vector, 1, &name) || name.empty() || name.find('=') != std::string::npos ||
      !sub_text(count, vector, 2, &value))
    return 1;
  unsetenv(name.c_str());
  // The environment keeps the block for the rest of the process.
  char *entry = static_cast<char *>(malloc(name.size() + value.size() + 2));
  if (!entry) return 1;
  snprintf(entry, name.size() + value.size() + 2, "%s=%s", name.c_str(), value.c_str());
  putenv(entry);
  return 0;
}

int orx_getenv(int count, void **vector) {
  std::string name, size_text;
  if (!sub_text(count, vector, 1, &name) || count < 3 || !vector[2]) return 0;
  sub_text(count, vector, 3, &size_text);
  long size = 0;
  for (const char c : size_text) {
    if (c < '0' || c > '9') break;
    size = size * 10 + (c - '0');
    if (size > (1L << 30)) break;
  }
  // Never more than the buffer item holds, whatever its size digits say.
  const long room = Asub_argument_length(2);
  if (size > room) size = room;
  const char *value = getenv(name.c_str());
  if (!value) return 0;
  const size_t n = strlen(value);
  if (static_cast<long>(n) < size) memcpy(vector[2], value, n + 1);
  return 0;
}

int pyscript(int count, void **vector) {
  std::string line;
  if (count < 2 || !vector[1]) return 15;
  // The words and their two NULs are read within the item only.
  const long length = Asub_argument_length(1);
  line.assign(static_cast<const char *>(vector[1]), length > 0 ? static_cast<size_t>(length) : 0);
  line.append(2, '\0');
  return PYSCRIPT(line.data()) == 0 ? 0 : 15;
}

// The routine called with the first N words.
template <size_t>
using Word = long;
template <size_t... I>
long call_words(void *routine, const long *words, std::index_sequence<I...>) {
  using Routine = long (*)(Word<I>...);
  return reinterpret_cast<Routine>(routine)(words[I]...);
}

}  // namespace

extern "C" {

int ZOZOZED(const char *command_line);

StdlibEntry LIBTABLE[] = {{"SYSTEM", reinterpret_cast<void *>(call_system)}, {nullptr, nullptr}};
#define D(name, routine, kind) {name, reinterpret_cast<void *>(routine), kind}
DirectEntry LIBDIRECT[] = {D("XDDOPEN", vx_XDDOpen, 5), D("XDDCHECK", vx_XDDCheck, 4), D("XDDCLOSE", vx_XDDClose, 6),
                           {nullptr, nullptr, 0}};
#undef D
StdDataEntry EXTDATA[] = {{nullptr, nullptr}};

// Not exported: a CALL of "sub" from a program must not reach it as a C
// function of the runtime's own library.
int sub(int count, void **vector) {
  if (count < 1 || !vector || !vector[0]) return -1;
  const char *name = static_cast<const char *>(vector[0]);
  if (strcmp(name, "ZOZOZED") == 0) {
    std::string line;
    if (sub_text(count, vector, 1, &line)) ZOZOZED(line.c_str());
    return 0;
  }
  if (strcmp(name, "PYSCRIPT") == 0) return pyscript(count, vector);
  if (strcmp(name, "ORX$PUTENV") == 0) return orx_putenv(count, vector);
  if (strcmp(name, "ORX$GETENV") == 0) return orx_getenv(count, vector);
  return -1;
}

COBEXEC_API void wstoasc(ArgumentDescriptor *item, char *buffer) {
  size_t n = 0;
  if (item && item->a_address)
    while (n < static_cast<size_t>(item->a_size > 0 ? item->a_size : 0) && item->a_address[n] >= 32 &&
           item->a_address[n] <= 126) {
      buffer[n] = static_cast<char>(item->a_address[n]);
      ++n;
    }
  buffer[n] = '\0';
}

long Acall_direct(void *routine, int count, long *words) {
  if (count > 30) {
    run_abort("%s", "Too many parameters passed to a direct C routine.\n"
                    "The runtime has a limit to the number of parameters it can\n"
                    "pass to a C routine, though that limit can be changed by end\n"
                    "users.  To change the limit, modify the file 'lib/callc'\n"
                    "and relink the runtime with the modified file.\n");
    return 0;
  }
  // The words past the count are the caller's (it fills them with zeros).
  switch (count <= 5 ? 5 : (count + 4) / 5 * 5) {
    case 5: return call_words(routine, words, std::make_index_sequence<5>{});
    case 10: return call_words(routine, words, std::make_index_sequence<10>{});
    case 15: return call_words(routine, words, std::make_index_sequence<15>{});
    case 20: return call_words(routine, words, std::make_index_sequence<20>{});
    case 25: return call_words(routine, words, std::make_index_sequence<25>{});
    default: return call_words(routine, words, std::make_index_sequence<30>{});
  }
}

}  // extern "C"

int call_system(const char *, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2 || Anumeric_type(args[0].a_type)) return 1;
  // Up to 256 bytes, trailing spaces kept.
  size_t n = args[0].a_address && args[0].a_size > 0 ? static_cast<size_t>(args[0].a_size) : 0;
  if (n > 256) n = 256;
  const std::string command(reinterpret_cast<const char *>(args[0].a_address), n);
  int64_t *rc = Astdlib_return_code();
  if (argc == 2) {
    *rc = Asystem(command.c_str());
    return 0;
  }
  Aleave_screen_for_command();
  *rc = Asystem(command.c_str());
  Areturn_to_screen();
  return 0;
}

int exam_args(int argc, char **argv) { return vx_exam_args(argc, argv); }

int AStartup(const char *) {
  if (!getenv("ORX_ZAKPMK")) putenv(const_cast<char *>("ORX_ZAKPMK=91"));
  return 0;
}

int AShutdown(int) { return UnloadPYSCRIPT(); }
