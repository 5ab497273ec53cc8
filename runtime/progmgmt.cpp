// Stand-ins for the program-management pieces that start-up and shut-down
// call but that are not built yet: shared code, the remote-call service and
// the error and exit procedures.
#include "runtime/internal/services.h"

void Ashare_release(void) {}
void Ashare_unload_all(void) {}
int ZakConnectProcessClientRequests(void) { return 0; }
void AshutdownRemoteService(void) {}
int check_error_exit_procedures(void) { return 0; }
void loop_exit_procedures(void) {}
const char *first_exit_procedure(void) { return nullptr; }
int in_error_or_exit_procedure = 0;
// No program has exception conditions until their tables are read.
int AGetExceptionCondition(int) { return 0; }
void ASetExceptionCondition(int) {}

namespace {
int g_run_unit_level = 0;
}  // namespace

int run_unit_level(int delta) { return g_run_unit_level += delta; }
// Arunning_program_name, Arunning_program_address and
// Acurrent_thread_has_program are the program records' (pgmreport.cpp).
