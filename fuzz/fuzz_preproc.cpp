// Fuzz target: the embedded-SQL precompiler's scanner, grammar and
// translation over a source. An input is a control byte (the keyword set,
// a preset source format or a start in the procedure division, echoing of
// the statements) and the source; it is precompiled from a file as a run
// of its own would be. The precompiler ends the process on a fatal
// scanner error (a token or line beyond its limits): that exit is taken
// back here, so it ends only the one input.
#include <dlfcn.h>
#include <setjmp.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kelmo/astring.h"
#include "preproc/internal/esql.h"

namespace {

bool g_in_input = false;
jmp_buf g_exit_jump;

}  // namespace

// The precompiler's exits while an input runs come back to the target;
// every other exit (the fuzzer's own) is the C library's.
extern "C" void exit(int status) noexcept {
  if (g_in_input) {
    g_in_input = false;
    longjmp(g_exit_jump, 1);
  }
  using Exit = void (*)(int);
  static const Exit real = reinterpret_cast<Exit>(dlsym(RTLD_NEXT, "exit"));
  real(status);
  __builtin_unreachable();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  // The streams are the target's own, so that they are closed whatever
  // way the run ends.
  FILE *in = std::tmpfile(), *out = std::tmpfile(), *err = std::tmpfile();
  if (!in || !out || !err) {
    for (FILE *f : {in, out, err})
      if (f) std::fclose(f);
    return 0;
  }
  if (size > 1) std::fwrite(data + 1, 1, size - 1, in);
  std::rewind(in);
  esql_reset_settings();
  key_mode = control & 3;
  echo_embedded_sql = control & 4 ? 1 : 0;
  fileAndLineInErrors = 1;
  esql_return_code = 0;
  if (!save_string) save_string = ASTRINGNew("fuzz save buffer", 100, __FILE__, __LINE__, nullptr);
  static char name[] = "in.sqb";
  inputfile = name;
  const int mode = (control >> 3) % 3;
  const int value = (control >> 5) % 4;
  yyin = in;
  yyout = out;
  yyerr = err;
  if (setjmp(g_exit_jump) == 0) {
    g_in_input = true;
    (void)esql_precompile(nullptr, nullptr, nullptr, mode, value);
    g_in_input = false;
  }
  yyin = yyout = yyerr = nullptr;
  for (FILE *f : {in, out, err}) std::fclose(f);
  return 0;
}
