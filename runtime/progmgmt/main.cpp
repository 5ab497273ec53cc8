// The embedding entry Amain, the main-program run (zak_runmain), and the
// program name and load of the main program.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/libinfo.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"

namespace {

// More arguments than this never reach the program.
constexpr int kMaxProgramArgs = 255;

// Holds the name that Aget_program_name returns, so a later call overwrites the text an earlier
// caller still points at.
char g_program_name[1024];

}  // namespace

// Takes the program name from argv[*index], or from the configuration when there is no such
// argument. A name longer than 1023 characters is cut.
const char *Aget_program_name(int argc, char **argv, int *index) {
  if (index && *index < argc && argv && argv[*index]) {
    snprintf(g_program_name, sizeof g_program_name, "%s", argv[*index]);
    // Steps past the name, so that the caller's index then marks the first argument meant for the
    // program.
    ++*index;
    // The case setting folds the whole path, directories included; the default name below is used
    // as configured.
    const int code_case = ACGetValueTinyint("CODE_CASE", 0);
    for (char *p = g_program_name; *p; ++p) {
      if (code_case == 1) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
      else if (code_case == 2) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
    }
    return g_program_name;
  }
  const char *fallback = ACGetValueString("DEFAULT_PROGRAM", 0);
  snprintf(g_program_name, sizeof g_program_name, "%s", fallback && *fallback ? fallback : "cbl.out");
  return g_program_name;
}

// Makes a display title from a path: "/apps/PAY.ROLL.zak" loses its directory and last extension
// and becomes "Pay.roll". A null name or the built-in default gives an empty title.
void Aprogram_title(const char *name, char *title, int size) {
  if (size <= 0) return;
  title[0] = '\0';
  if (!name || strcmp(name, "cbl.out") == 0) return;
  const char *base = strrchr(name, '/');
  base = base ? base + 1 : name;
  snprintf(title, static_cast<size_t>(size), "%s", base);
  char *dot = strrchr(title, '.');
  // A dot in first place is kept, since cutting there would leave nothing of the name.
  if (dot && dot != title) *dot = '\0';
  for (char *p = title; *p; ++p) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  title[0] = static_cast<char>(toupper(static_cast<unsigned char>(title[0])));
}

void Aload_program(const char *name, int argc, char **argv, int index) {
  int count = argc - index;
  if (count < 0) count = 0;
  if (count > kMaxProgramArgs) count = kMaxProgramArgs;
  // With index at or past argc, the pointer stops at argv + argc and count is 0, so no word is
  // read.
  char **words = argv + (index < argc ? index : argc);
  Afill_cmd_line(count, words);
  static int lengths[kMaxProgramArgs];
  for (int i = 0; i < count; ++i) lengths[i] = static_cast<int>(strlen(words[i]));
  if (!load_main(name, count, words, lengths, 0, 0)) {
    // The call error picks the message: code 1 reads the variable TEXT_006.
    const int n = *Astdlib_A_call_err();
    char variable[16];
    snprintf(variable, sizeof variable, "TEXT_%03d", n + 5);
    const char *text = ACGetValueRaw(variable, 0);
    stop_runtime(255, A_STOP_FATAL, "%s: %s\n", name, text ? text : "");
    os_stop(255); // a stop that returned (a nested stop) must not run a missing program
  }
  Amain_loaded = 1;
}

extern "C" {

COBEXEC_API void zak_runmain(int argc, char **argv, int index) {
  const int sleep_seconds = ACGetValueShort("MAIN_SLEEP_DBG", 0);
  if (sleep_seconds > 0) sleep(static_cast<unsigned>(sleep_seconds));
  // A server process takes its work from client requests, so it returns before any program name is
  // read or loaded.
  if (Aoptions.zakconnect_server) {
    ZakConnectProcessClientRequests();
    return;
  }
  int i = index;
  const char *name = Aget_program_name(argc, argv, &i);
  Aload_program(name, argc, argv, i);
  run_pgm(1);
}

COBEXEC_API int Amain(int argc, char **argv) {
  int library_version[6] = {};
  if (!ZakCheckVersion(81, library_version)) return 0;
  // The argument is evaluated first, so zak_initv has finished before zak_runmain reads
  // configuration and options.
  zak_runmain(argc, argv, zak_initv(argc, argv));
  return 0;
}

}  // extern "C"
