// Binding the remote-access client library at start-up: every entry point
// or none (the disconnect entry is optional), the six callbacks handed over
// by name, the remote file operations installed; and its release.
#include "runtime/progmgmt/clientlib.h"

#include <dlfcn.h>
#include <stdio.h>

#include "cobexec/runtime.h"
#include "keldra/keldra.h"
#include "runtime/internal/besideruntime.h"
#include "runtime/internal/services.h"

SharedLibrary hClientDLL = 0;

AClRegProcType AClRegProcFunc = nullptr;
AClRegKeldraType AClRegRemKeldraFunc = nullptr;
AClRegKeldraType AClDeregRemKeldraFunc = nullptr;
AClDisconnectType AClDisconnectFunc = nullptr;
AClRegFileType AClRegRemFileFunc = nullptr;
AClRegFileType AClDeregRemFileFunc = nullptr;
AClSetPwdType AClSetGetPwdFunc = nullptr;
AClPasswordType AClPasswordFunc = nullptr;
AClCallType ZakConnectCallRemoteFunc = nullptr;
AClCancelType ZakConnectCancelRemoteFunc = nullptr;
AClIntType ZakConnectStartupFunc = nullptr;
AClVoidType ZakConnectShutdownFunc = nullptr;
AClCallType ZakConnectCallASyncFunc = nullptr;
AClPTRTConnectType AClPTRTConnectFunc = nullptr;
AClPTRTSendType AClPTRTSendFunc = nullptr;
AClPTRTRecvType AClPTRTRecvFunc = nullptr;
AClPTRTStatusType AClPTRTStatusFunc = nullptr;
AClPTRTStopType AClPTRTStopFunc = nullptr;
AClVoidType AClPTRTCloseFunc = nullptr;

const char AclientLibraryName[] = "libremclnt.so";

namespace {

// One entry point: its exported name and the variable that holds it.
struct Binding {
  const char *name;
  void **slot;
  bool optional;
};

template <typename F>
void **slot_of(F &f) {
  return reinterpret_cast<void **>(&f);
}

// AClientRegisterProcedure first: nothing else is looked at without it.
const Binding kBindings[] = {
    {"AClientRegisterProcedure", slot_of(AClRegProcFunc), false},
    {"AClientRegisterRemoteKeldraFunctions", slot_of(AClRegRemKeldraFunc), false},
    {"AClientDeregisterRemoteKeldraFunctions", slot_of(AClDeregRemKeldraFunc), false},
    {"AClientDisconnectFromServer", slot_of(AClDisconnectFunc), true},
    {"AClientRegisterRemoteFileFunctions", slot_of(AClRegRemFileFunc), false},
    {"AClientDeregisterRemoteFileFunctions", slot_of(AClDeregRemFileFunc), false},
    {"AClientSetGetPwdFunc", slot_of(AClSetGetPwdFunc), false},
    {"AClientPassword", slot_of(AClPasswordFunc), false},
    {"ZakConnectCallRemote", slot_of(ZakConnectCallRemoteFunc), false},
    {"ZakConnectCancelRemote", slot_of(ZakConnectCancelRemoteFunc), false},
    {"ZakConnectStartup", slot_of(ZakConnectStartupFunc), false},
    {"ZakConnectShutdown", slot_of(ZakConnectShutdownFunc), false},
    {"ZakConnectCallASync", slot_of(ZakConnectCallASyncFunc), false},
    {"AClientPTRTConnect", slot_of(AClPTRTConnectFunc), false},
    {"AClientPTRTSend", slot_of(AClPTRTSendFunc), false},
    {"AClientPTRTRecv", slot_of(AClPTRTRecvFunc), false},
    {"AClientPTRTStatus", slot_of(AClPTRTStatusFunc), false},
    {"AClientPTRTStop", slot_of(AClPTRTStopFunc), false},
    {"AClientPTRTClose", slot_of(AClPTRTCloseFunc), false},
};

struct Callback {
  const char *name;
  void *routine;
};

template <typename R, typename... Args>
void *as_word(R (*f)(Args...)) {
  return reinterpret_cast<void *>(f);
}

// The runtime routines the client receives by name, in this order.
const Callback kClientProcedureTable[] = {
    {"A4XFDFree", as_word(A4XFDFree)},
    {"A4ParseXFD", as_word(A4ParseXFD)},
    {"A4TestCOBOLCond", as_word(A4TestCOBOLCond)},
    {"w_font", nullptr}, // filled below: the screen manager's font routine
    {"Aconvert", as_word(Aconvert)},
    {"AprintShutdownError", as_word(AprintShutdownError)},
};

void clear_all() {
  for (const Binding &b : kBindings) *b.slot = nullptr;
}

void release_library() {
  clear_all();
  ASHLIB_RELEASE(hClientDLL);
  hClientDLL = 0;
}

}  // namespace



int Abind_client_library(const char *name) {
  if (hClientDLL) return 1;
  hClientDLL = Aload_library_by_name(name);
  if (!hClientDLL) return 0;
  bool complete = true;
  for (const Binding &b : kBindings) {
    *b.slot = Ashlib_GetFunction(hClientDLL, b.name);
    if (!*b.slot && !b.optional) complete = false;
  }
  if (!complete) {
    release_library();
    return 0;
  }
  for (const Callback &c : kClientProcedureTable) {
    void *routine = c.routine ? c.routine : reinterpret_cast<void *>(w_font);
    AClRegProcFunc(c.name, routine);
  }
  if (AClRegProcFunc(nullptr, nullptr) != nullptr) {
    // The client still lacks a routine it needs: run without it.
    FreeClientFunctions();
    return 0;
  }
  AClRegProcFunc = nullptr;

  FileOps *ops = GetFileOpsPtr();
  AClRegRemFileFunc(ops);
  if (IsZaknetEnabled()) {
    AClRegRemKeldraFunc(GetKeldraFileOpsPtr());
    if (!IsKeldraZaknetEnabled()) {
      AClDeregRemFileFunc(ops);
      ResetRemoteFunctions();
    }
  }
  return 1;
}

// By its plain name, so that the loader's search (a user's LD_LIBRARY_PATH)
// and SHARED_LIBRARY_PREFIX choose; the client built with the runtime,
// beside its shared library, is the last resort.
void SetClientFunctions(void) { Abind_client_library(AclientLibraryName); }

// The file the loader took, which a plain name does not tell: the object
// that holds one of the bound entry points.
const char *Aclient_library_file(void) {
  if (!hClientDLL) return nullptr;
  Dl_info info;
  if (AClPTRTCloseFunc && dladdr(reinterpret_cast<void *>(AClPTRTCloseFunc), &info) && info.dli_fname &&
      info.dli_fname[0])
    return info.dli_fname;
  return Ashlib_GetName(hClientDLL);
}

extern "C" {

COBEXEC_API void FreeClientFunctions(void) {
  if (!hClientDLL) return;
  if (ZakConnectShutdownFunc) ZakConnectShutdownFunc();
  AshutdownRemoteService();
  if (AClDeregRemFileFunc) AClDeregRemFileFunc(GetFileOpsPtr());
  if (AClDeregRemKeldraFunc) AClDeregRemKeldraFunc(GetKeldraFileOpsPtr());
  release_library();
}

}  // extern "C"
