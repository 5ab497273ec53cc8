// STOP RUN: the end of the outermost run unit with the return code as the
// process's exit status, and the closing of files at the shut-down.
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"

int do_stop(void) {
  if (ApPTInfo && (ApPTInfo->declarative & 1)) return 0;
  // The transaction ends with the run: rolled back on request. The file
  // layer commits nothing yet, so without the setting nothing is done.
  if (ACGetValueBool("STOP_RUN_ROLLBACK", 0)) i_rollback(0);
  if (Apgm && Apgm->compat < 20) Aset_rtn_code(Apgm);
  AcobolExitCode = 3;
  stop_runtime(static_cast<int>(*Astdlib_return_code()), A_STOP_NORMAL, nullptr);
  // A stop already under way returns here; the loop ends the run.
  return 0;
}

void close_all_files(void) {
  close_i_io_files();
  cbl_bytestream_exit();
}
