// What a host binds: the runtime callbacks kept by name, the file-operation
// registrations, and the entry points of later remote features, which
// answer their failure values until those features exist.
#include <cerrno>
#include <cstring>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/settings.h"
#include "client/internal/remkeldra.h"
#include "client/internal/slots.h"
#include "keldra/keldra.h"
#include "kelmo/ags.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"

extern "C" {

REMCLNT_API void *A4XFDFreeFunc;
REMCLNT_API void *A4ParseXFDFunc;
REMCLNT_API void *A4TestCOBOLCondFunc;
REMCLNT_API void *w_fontFunc;
REMCLNT_API void *AconvertFunc;
REMCLNT_API void *AprintShutdownErrorFunc;
REMCLNT_API int client_mutex;

}  // extern "C"

namespace {

struct Procedure {
  const char *name;
  void **slot;
};

// In the order a null-name query reports unset callbacks.
const Procedure kClientProcedureTable[] = {
    {"A4XFDFree", &A4XFDFreeFunc},
    {"A4ParseXFD", &A4ParseXFDFunc},
    {"A4TestCOBOLCond", &A4TestCOBOLCondFunc},
    {"w_font", &w_fontFunc},
    {"Aconvert", &AconvertFunc},
    {"AprintShutdownError", &AprintShutdownErrorFunc},
};

}  // namespace

extern "C" {

REMCLNT_API void *AClientRegisterProcedure(const char *name, void *routine) {
  for (const Procedure &p : kClientProcedureTable) {
    if (!name) {
      if (!*p.slot) return const_cast<char *>(p.name);
      continue;
    }
    if (std::strcmp(name, p.name) == 0) {
      void *previous = *p.slot;
      *p.slot = routine;
      return previous;
    }
  }
  return nullptr;
}

REMCLNT_API int AClientRegisterRemoteFileFunctions(FileOps *ops) {
  if (!ops) return 0;
  client_mutex = 1;
  if (ops->use_count++ > 0) return 1;
  if (!AGS_startup()) {
    --ops->use_count;
    return 0;
  }
  remclnt::define_settings();
  remclnt::install_file_slots(ops);
  ops->flags |= FILEOPS_REMOTE_INSTALLED;
  return 1;
}

REMCLNT_API int AClientDeregisterRemoteFileFunctions(FileOps *ops) {
  if (!ops || ops->use_count <= 0) return 0;
  if (--ops->use_count == 0) {
    // The support library closes what is still open remotely and empties
    // its own record; any other record is emptied here.
    if (ops == GetFileOpsPtr()) ResetRemoteFunctions();
    else remclnt::empty_file_slots(ops);
    // The connections the files used end with the socket layer.
    traverse_all_hosts([](ServerConnection *c, void *) { disconnect_host(c); }, nullptr);
    AGS_shutdown();
    remclnt::undefine_settings();
    client_mutex = 0;
  }
  return 1;
}

// Counted like the OS-file registration: the first one starts the socket
// layer and fills the 45 slots, the last one empties them.
REMCLNT_API int AClientRegisterRemoteKeldraFunctions(KeldraFileOps *ops) {
  if (!ops) return 0;
  if (ops->use_count++ > 0) return 1;
  if (!AGS_startup()) {
    --ops->use_count;
    return 0;
  }
  ops->reserved = 0;
  remclnt::install_keldra_slots(ops);
  ops->flags |= KELDRA_REMOTE_INSTALLED;
  return 1;
}

REMCLNT_API int AClientDeregisterRemoteKeldraFunctions(KeldraFileOps *ops) {
  if (!ops || ops->use_count <= 0) return 0;
  if (--ops->use_count == 0) {
    AGS_shutdown();
    ops->flags &= ~static_cast<uint32_t>(KELDRA_REMOTE_INSTALLED);
    ops->reserved = 0;
    remclnt::empty_keldra_slots(ops);
  }
  return 1;
}

// Remote program calls: remcall.cpp.

// The pass-through runtime, remote execution and aliases: ptrt.cpp and
// remexec.cpp.

}  // extern "C"
