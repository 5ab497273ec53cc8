// Stand-ins for the program-management pieces that start-up and shut-down
// call but that are not built yet: loading the main program and the object
// libraries, unloading and cancelling, run units, archive, shared code, the
// remote-call service and the error and exit procedures.
#include "kelmo/statusw.h"
#include "runtime/internal/services.h"

// No object loader yet: every program is missing (call error 1).
int load_main(const char *, int, char **, const int *) {
  *Astdlib_A_call_err() = 1;
  return -1;
}
void load_libraries(void) {}
void zak_unload_all(void) {}
void zak_cancel_all(void) {}
void Afree_all_programs(void) {}
void close_all_files(void) {}
void AinitArchive(void) {}
void AendArchive(void) {}
void Ashare_release(void) {}
void Ashare_unload_all(void) {}
int ZakConnectProcessClientRequests(void) { return 0; }
void AshutdownRemoteService(void) {}
int check_error_exit_procedures(void) { return 0; }
void loop_exit_procedures(void) {}
// Arunning_program_name, Arunning_program_address and
// Acurrent_thread_has_program are the program records' (pgmreport.cpp).
