// Fuzz target: zakrcl's connection handler (the framed request reader, the
// handshake and login requests, the OS-file requests, the start, alias,
// child and pass-through requests), on a fresh loopback connection per
// input, before a login or logged in as the unprivileged account
// (fuzz/server.h). A started runtime is forked as the server forks it, as
// that account; the fork then ends where it would run the program, so no
// program a request names ever runs.
#include <unistd.h>

#include "cobexec/fsi.h"
#include "fuzz/server.h"
#include "keldra/k5.h"
#include "rcl/children.h"
#include "rcl/identity.h"
#include "rcl/server.h"
#include "srvadmin/fileserv.h"

// The runtime's start, taken over in the forked child only.
extern "C" int execv(const char *, char *const[]) { _exit(0); }

namespace {

struct Server {
  Server() {
    AGS_startup();
    ACInit();
    fuzz::server_settings();
    fuzz::make_files_dir();
    static const ACVarDef kOwn[] = {
        {"PLINDOR", AC_STRING256, 0, nullptr, 0, nullptr, 0},
        {"PLINDOR_WORK_DIR", AC_STRING256, 0, nullptr, 0, nullptr, 0},
        {"SERVER_RUNTIME", AC_STRING256, AC_TEXT("/nonexistent/cobexec"), nullptr, 0, nullptr, 0},
        {"SERVER_RUNTIME_WORK_DIR", AC_STRING256, AC_TEXT("/tmp/cobenv-fuzz-files"), nullptr, 0, nullptr, 0},
        {"SERVER_RUNTIME_ENV_PATH", AC_RAW, 0, nullptr, 0, nullptr, 0},
        {"SERVER_RUNTIME_ENV_LDPATH", AC_RAW, 0, nullptr, 0, nullptr, 0},
        {"SERVER_ALIAS_FILE", AC_STRING256, AC_TEXT("/tmp/cobenv-fuzz-files/zakrcl.ini"), nullptr, 0, nullptr, 0},
        {"ZAKRCL_PORT", AC_SHORT, 5632, nullptr, 0, nullptr, 0},
        {"FORCE_KILL_TIME", AC_SHORT, 150, nullptr, 0, nullptr, 0},
        {"DEAD_CLIENT_TIMEOUT", AC_SHORT, -1, nullptr, 0, nullptr, 0},
        {"USE_UNIX_SHELL", AC_BOOL, 0, nullptr, 0, nullptr, 0},
        {"ALIAS_FILE_IS_XML", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    };
    ACDefineVariables(kOwn, sizeof kOwn / sizeof kOwn[0], 0);
    fsi_init_cfg();
    k5_init_cfg();
    const auto &id = rcl::kIdentity;
    Aserver_type = id.kind;
    Aserver_product = id.product;
    srv_port = id.port;
    AulMagic = id.magic;
    iServerCommVersion = static_cast<int32_t>(id.version);
    srv_files_start();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Server server;
  // The answers after a start are the runtime's, not framed replies.
  fuzz::serve_input(rcl::read_ready, data, size, false);
  rcl::children_tick();
  return 0;
}
