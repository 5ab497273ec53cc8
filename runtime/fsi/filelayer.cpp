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
void *ASetFileVariables(const char *, AHandle, long, int) { return nullptr; }

// ---- Settings, sync, rollback and the shut-down of the file tables ----
#include <stdlib.h>

#include "runtime/internal/services.h"

int suppress_file_errors = 0;

void i_init_cfg(void) {}
void i_sync(int) {}
// No file system holds a transaction: the commit and the rollback succeed.
// The counts let the tests see that a statement ended the transaction.
int Atransaction_commits = 0;
int Atransaction_rollbacks = 0;
int i_commit(int) { return ++Atransaction_commits, 1; }
int i_rollback(int) { return ++Atransaction_rollbacks, 1; }
void Ashutdown_files(void) {}
void cbl_bytestream_exit(void) {}
int A4XFDFree(void) { return 0; }
int A4ParseXFD(void) { return 0; }
int A4TestCOBOLCond(void) { return 0; }

// Puts every "--setenv:NAME=VALUE" argument into the environment: 1 when
// there was one, 0 when none, 255 for one without "=", -1 for one without ":".
int vx_exam_args(int argc, char **argv) {
  int found = 0;
  for (int i = 1; i < argc && argv && argv[i]; ++i) {
    const char *a = argv[i];
    if (strncmp(a, "--setenv", 8) != 0) continue;
    if (a[8] != ':') return -1;
    const char *assignment = a + 9;
    const char *equals = strchr(assignment, '=');
    if (!equals || equals == assignment) return 255;
    const size_t n = static_cast<size_t>(equals - assignment);
    char name[256];
    if (n >= sizeof name) return 255;
    memcpy(name, assignment, n);
    name[n] = '\0';
    setenv(name, equals + 1, 1);
    found = 1;
  }
  return found;
}

// ---- The status words and the statement work ----
// No file system exists yet: every operation fails with the permanent
// error "30" and no I/O handler program is ever installed.
#include "runtime/internal/filestmt.h"

char last_err[3] = "00";
char fs_override[3] = "00";
uint16_t io_params = 0;
uint16_t Ahandler_io_params = 0;
int AisDoingFileUpdate = 0;

namespace {
int no_file_system() {
  memcpy(last_err, "30", 3);
  return 0;
}
}  // namespace

int Ahas_io_handler(int) { return 0; }
void Ahandle_io(int, int, int) {}
int Afile_open(int) { return no_file_system(); }
int Afile_close(int, int) { return no_file_system(); }
int read_file(int, int) { return no_file_system(); }
int read_next(int, int, int) { return no_file_system(); }
int write_file(int, int, int) { return no_file_system(); }
int rewrite_file(int, int) { return no_file_system(); }
int start_file(int) { return no_file_system(); }
int unlock_file(int) { return no_file_system(); }
int Aload_file(int) { return 1; }
// Without declaratives to run the statement's own status tests decide.
extern "C" void Astd_file_error(int, int) {}
