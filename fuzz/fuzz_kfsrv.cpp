// Fuzz target: kfsrv's connection handler (the framed request reader, the
// handshake and login requests, the indexed, relative and sequential file
// requests and the OS-file requests), on a fresh connection per input,
// before a login or logged in as the unprivileged account (fuzz/server.h).
#include "fuzz/server.h"
#include "keldra/k5.h"
#include "platform/peers/kfileserver/kfsrv.h"
#include "srvadmin/fileserv.h"

namespace {

struct Server {
  Server() {
    AGS_startup();
    ACInit();
    fuzz::server_settings();
    static const ACVarDef kOwn[] = {
        {"ZAKSERVER_PORT", AC_SHORT, 6523, nullptr, 0, nullptr, 0},
        {"KFSRV_MAX_READ_AHEAD", AC_SHORT, 256, nullptr, 0, nullptr, 0},
        {"KFSRV_REDIRECT", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    };
    ACDefineVariables(kOwn, 3, 0);
    k5_init_cfg();
    Aserver_type = kfsrv::kKind;
    Aserver_product = kfsrv::kProduct;
    AulMagic = kfsrv::kMagic;
    iServerCommVersion = static_cast<int32_t>(kfsrv::kVersion);
    srv_files_start();
    fuzz::make_files_dir();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static Server server;
  fuzz::serve_input(kfsrv::read_ready, data, size);
  return 0;
}
