// Fuzz target: zaksort's command language. An input is a take file: it is
// scanned and parsed and its commands checked, and a command that passes
// runs as the utility would run it. Runs as root take the unprivileged
// account's file rights while the input is served, so that the files a
// command names are read and written only where that account may (the
// fuzzer's own directory and the system's are not among them).
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "kelmo/lstream.h"
#include "sort/driver.h"
#include "sort/filter.h"
#include "sort/location.h"
#include "sort/model.h"
#include "sort/parsed.h"
#include "sort/take.h"
#include "sort/trace.h"

namespace {

constexpr uid_t kNobody = 65534;

void reset() {
  using namespace zaksort;
  reset_parse_state();
  filter_reset();
  location_stack_free();
  location_set_lookahead_query(nullptr);
  set_token_source(nullptr);
  if (scanner_input) std::fclose(scanner_input);
  scanner_input = nullptr;
  scanner_reset();
  trace_level = 0;
  set_exit_status(0);
}

// The file the seeds' commands sort: a few lines in a directory the
// unprivileged account may write its output to.
void make_input_file() {
  mkdir("/tmp/cobenv-fuzz-files", 01777);
  chmod("/tmp/cobenv-fuzz-files", 01777);
  if (FILE *f = std::fopen("/tmp/cobenv-fuzz-files/sort-in.dat", "w")) {
    std::fputs("charlie 0003 x\nalpha   0001 y\nbravo   0002 z\nalpha   0004 w\n", f);
    std::fclose(f);
  }
  chmod("/tmp/cobenv-fuzz-files/sort-in.dat", 0644);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace zaksort;
  static void *const quiet = [] {
    make_input_file();
    return os_fopen("/dev/null", "w", 0);
  }();
  if (quiet) set_output_stream(quiet);
  reset();
  scanner_input = std::tmpfile();
  if (!scanner_input) return 0;
  if (size) std::fwrite(data, 1, size, scanner_input);
  std::rewind(scanner_input);
  scanner_reset();
  const bool root = geteuid() == 0;
  if (root) {
    setfsgid(kNobody);
    setfsuid(kNobody);
  }
  (void)parse_commands();
  parser_cleanup();
  if (root) {
    setfsuid(0);
    setfsgid(0);
  }
  reset();
  return 0;
}
