// The file-handler switcher: handler libraries of the local and redirect
// instances loaded into the instance records, the handler of a file, and
// the validated per-file handle of a host.
#include "vexel/vxcbswtc.h"

#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

const char kMod[] = "swtc";
const char kDefaultLib[] = "libvexelstd.so";

// The instance record keeps the entry as a plain address, as the loader
// hands it out.
SwitchHandler_fn from_address(void *p) {
  SwitchHandler_fn f{};
  static_assert(sizeof f.fn == sizeof p, "a code address fits a data pointer");
  std::memcpy(&f.fn, &p, sizeof p);
  return f;
}

SwitchHandler_fn none() { return SwitchHandler_fn{}; }

// The loader's message, when it gives one, after the fixed text.
void warn_with_loader(KOBCONF *conf, int32_t line, const char *func, const char *text) {
  const char *why = vxcbLoadLibraryErrorMessage();
  char msg[1024];
  if (why && *why) {
    snprintf(msg, sizeof msg, "%s: %s", text, why);
  } else {
    snprintf(msg, sizeof msg, "%s", text);
  }
  kobCLogWarning(conf, kMod, line, func, msg);
}

void *resolve(CONFINST *inst, void *lib, INTFTYPE intf, const char **name) {
  if (intf == INTF_ZFHND) {
    *name = inst->type == LocalInstance ? "VXZFHND" : inst->redirfunc;
    return vxcbGetProcAddress(lib, *name);
  }
  if (intf == INTF_BRVK) {
    *name = "_BRVCALLID@32";
    if (void *p = vxcbGetProcAddress(lib, *name)) return p;
    *name = "BRVCALLID";
    return vxcbGetProcAddress(lib, *name);
  }
  *name = inst->redirfunc;
  return vxcbGetProcAddress(lib, *name);
}

}  // namespace

extern "C" {

VX_API int32_t vxcbSwtcLoadRedir(KOBCONF *conf, INTFTYPE intf) {
  if (!conf) return 0;
  int32_t found = 0;
  for (int32_t i = 0;; ++i) {
    CONFINST *inst = vxl_confinst(conf, i);
    if (!inst) break;
    if (inst->type != LocalInstance && inst->type != RedirInstance) continue;
    ++found;
    inst->redir = nullptr;
    if (!inst->redirlib[0]) {
      if (inst->type == LocalInstance) {
        snprintf(inst->redirlib, sizeof inst->redirlib, "%s", kDefaultLib);
      } else {
        if (intf != INTF_ZFHND)
          kobCLogWarning(conf, kMod, __LINE__, __func__, "invalid <redirinstance> configuration");
        continue;
      }
    }
    (void)vxcbLoadLibraryErrorMessage();  // drops a stale loader message
    void *lib = vxcbLoadLibrary(inst->redirlib);
    if (!lib) {
      char text[512];
      snprintf(text, sizeof text, "unable to load library: %s", inst->redirlib);
      warn_with_loader(conf, __LINE__, __func__, text);
      continue;
    }
    const char *name = "";
    inst->redir = resolve(inst, lib, intf, &name);
    if (!inst->redir) {
      char text[768];
      snprintf(text, sizeof text, "unable to locate function in library: %s:%s", inst->redirlib, name);
      warn_with_loader(conf, __LINE__, __func__, text);
    }
  }
  return found;
}

VX_API SwitchHandler_fn vxcbSwtcGetHandler(KOBCONF *conf, INTFTYPE intf, const char *filnam,
                                           int32_t filorg, SwitchHandler_fn fpHandler,
                                           INSTTYPE *type) {
  char msg[1024];
  CONFFILE *rule = filnam ? vxl_conffile3(conf, filnam, filorg, 1) : nullptr;
  CONFINST *inst = rule ? rule->institem : nullptr;
  if (!inst) {
    snprintf(msg, sizeof msg, "unexpected error: could not find instance for file %s", filnam ? filnam : "");
    kobCLogError(conf, kMod, __LINE__, __func__, nullptr, 19, 0, 0, msg);
    return fpHandler;
  }
  if (type) *type = inst->type;
  if (inst->type != LocalInstance && inst->type != RedirInstance) {
    snprintf(msg, sizeof msg, "file %s handled by Vexel", filnam);
    kobCLogDebug(conf, kMod, __LINE__, __func__, SwitcherDebugEvent, msg);
    return fpHandler;
  }
  if (inst->type == RedirInstance && !inst->redirlib[0] && intf == INTF_ZFHND) {
    if (type) *type = FallbackInstance;
    snprintf(msg, sizeof msg, "file %s handled by default file-system only if DYNREDIR=VXZFHND", filnam);
    kobCLogDebug(conf, kMod, __LINE__, __func__, SwitcherDebugEvent, msg);
    return none();
  }
  if (!inst->redir) {
    snprintf(msg, sizeof msg, "handler for file %s is not available", filnam);
    kobCLogError(conf, kMod, __LINE__, __func__, nullptr, 34, 0, 0, msg);
    return none();
  }
  snprintf(msg, sizeof msg, "file %s handled by external library %s", filnam, inst->redirlib);
  kobCLogDebug(conf, kMod, __LINE__, __func__, SwitcherDebugEvent, msg);
  return from_address(inst->redir);
}

VX_API pSWITCH_HANDLE vxcbSwtcAlloc(void *hFile, SwitchHandler_fn fpHandler, void *hTag) {
  pSWITCH_HANDLE h = static_cast<pSWITCH_HANDLE>(kobCALLOC(1, sizeof(SWITCH_HANDLE)));
  if (!h) return nullptr;
  h->hFile = hFile;
  h->fpHandler = fpHandler;
  h->hTag = hTag;
  return h;
}

VX_API void vxcbSwtcSet(pSWITCH_HANDLE handle, void *hFile, SwitchHandler_fn fpHandler, void *hTag) {
  if (!handle) return;
  handle->hFile = hFile;
  handle->fpHandler = fpHandler;
  handle->hTag = hTag;
  handle->validate = VXCB_SWTC_VALID;
}

VX_API void vxcbSwtcReset(pSWITCH_HANDLE handle) {
  if (!handle) return;
  handle->validate = 0;
  handle->fpHandler = none();
  handle->hFile = nullptr;
  handle->hTag = nullptr;
}

VX_API int32_t vxcbSwtcIsValid(pSWITCH_HANDLE handle) {
  return handle && handle->validate == VXCB_SWTC_VALID ? 1 : 0;
}

VX_API void vxcbSwtcFree(pSWITCH_HANDLE *handle) {
  if (!handle || !*handle) return;
  kobFREE(*handle);
  *handle = nullptr;
}

}  // extern "C"
