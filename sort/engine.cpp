// Stand-ins for the sort engine: a command succeeds without opening a file.
#include "sort/engine.h"

#include "sort/trace.h"

namespace zaksort {
namespace {
int g_runs = 0;
}

bool run_command(SortCommand *) {
  ++g_runs;
  return true;
}
void close_give_files(SortCommand *) {}
void close_use_files(SortCommand *) {}
void close_offsets() {}
void pool_shutdown() {}
void remove_temp_file() {}
void reset_import_export() {}
int commands_run() { return g_runs; }

}  // namespace zaksort
