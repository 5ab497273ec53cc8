// Stand-in for the work of the COBOL file statements until they are built:
// the status words the statement frame uses, and verbs that answer the
// permanent error "30" with no I/O handler program ever installed.
#include <string.h>

#include "runtime/internal/filestmt.h"
#include "runtime/internal/services.h"

char last_err[3] = "00";
uint16_t io_params = 0;
uint16_t Ahandler_io_params = 0;
int AisDoingFileUpdate = 0;
int suppress_file_errors = 0;

namespace {
int no_file_statements() {
  memcpy(last_err, "30", 3);
  return 0;
}
}  // namespace

int Ahas_io_handler(int) { return 0; }
void Ahandle_io(int, int, int) {}
int Afile_open(int) { return no_file_statements(); }
int Afile_close(int, int) { return no_file_statements(); }
int read_file(int, int) { return no_file_statements(); }
int read_next(int, int, int) { return no_file_statements(); }
int write_file(int, int, int) { return no_file_statements(); }
int rewrite_file(int, int) { return no_file_statements(); }
int start_file(int) { return no_file_statements(); }
int unlock_file(int) { return no_file_statements(); }
int Aload_file(int) { return 1; }
void cbl_bytestream_exit(void) {}
// Without declaratives to run the statement's own status tests decide.
extern "C" void Astd_file_error(int, int) {}
