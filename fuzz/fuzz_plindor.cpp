// Fuzz target: plindor's connection handler (the framed request reader, the
// handshake and login requests, the status requests and the job request
// with the exchange that follows it: alias, arguments and files), on a
// fresh loopback connection per input, before a login or logged in as the
// unprivileged account (fuzz/server.h). Jobs are made in the files
// directory; the precompiler a job starts is forked as the server forks
// it, and the fork ends where it would run the program.
#include <unistd.h>

#include "fuzz/server.h"
#include "keldra/k5.h"
#include "plindor/server.h"

// The precompiler's start, taken over in the forked child only.
extern "C" int execvp(const char *, char *const[]) { _exit(0); }

namespace {

struct Server {
  Server() {
    AGS_startup();
    ACInit();
    fuzz::server_settings();
    fuzz::make_files_dir();
    static const ACVarDef kOwn[] = {
        {"FILE_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
        {"STRENGTHEN_LOCKS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
        {"XFD_MAP_RESETS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
        {"NO_TRANSACTIONS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    };
    ACDefineVariables(kOwn, sizeof kOwn / sizeof kOwn[0], 0);
    k5_init_cfg();
    Aserver_type = 4;
    Aserver_product = "Plindor Server";
    srv_port = plindor::kDefaultPort;
    AulMagic = 0x1980C4D6u;
    iServerCommVersion = 0x20001;
    plindor::set_job_directory(fuzz::kFilesDir);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Server server;
  // A job's exchange is not made of framed replies alone.
  fuzz::serve_input(plindor::read_ready, data, size, false);
  return 0;
}
