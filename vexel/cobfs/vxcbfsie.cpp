// The bridge to the runtime's error words: the accessors the runtime hands
// over, the interface's own fallbacks, the error record and its texts, and
// the mapping of an interface error into the runtime's file error word.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcbfsi.h"

static_assert(sizeof(VX_ERROR) == 12, "VX_ERROR travels in reply blocks");
static_assert(offsetof(VX_ERROR, logical) == 0 && offsetof(VX_ERROR, vexel) == 4 &&
                  offsetof(VX_ERROR, system) == 8,
              "VX_ERROR layout");
static_assert(offsetof(VX_INIT, err) == 0, "every connection begins with its error record");

extern "C" {

VX_API p_Astdlib_f_errno pAstdlib_f_errno = nullptr;
VX_API p_Astdlib_f_int_errno pAstdlib_f_int_errno = nullptr;
VX_API p_Astdlib_f_int2_errno pAstdlib_f_int2_errno = nullptr;
VX_API p_Astdlib_f_no_lock pAstdlib_f_no_lock = nullptr;
VX_API p_Astdlib_f_errmsg pAstdlib_f_errmsg = nullptr;
VX_API p_Akeldra_i_query pAkeldra_i_implied_transaction = nullptr;
VX_API p_Akeldra_i_query pAkeldra_i_in_commit = nullptr;
VX_API p_Akeldra_i_query pAkeldra_i_in_transaction = nullptr;

#pragma GCC visibility push(default)
const char *const vxcb_error[VXERR_LAST + 1] = {
    "Operation completed successfully",
    "System error",
    "Parameter not correct",
    "Too many files open. Check the FILES keyword in configuration file",
    "File is open read-only",
    "Record locked by another user",
    "File is corrupt. Rebuild it or restore backup",
    "Duplicate record not allowed",
    "Record not found",
    "Record position not set",
    "Write error",
    "File locked by another user",
    "",
    "File definition mismatch",
    "Out of memory",
    "File not found",
    "Not enough permissions",
    "Unsupported function",
    "",
    "Interface error",
    "",
    "",
    "",
    "File is open write-only",
    "File is not open for read and write",
    "End of file",
    "",
    "",
    "",
    "",
    "",
    "Configuration syntax error",
    "Configuration error",
    "Operation not allowed. File is encrypted",
    "",
    "Server/database is not SQL",
    "SQL table not found",
    "Client/server incompatibility",
    "File already exists",
    "No active transaction",
    "Key is not modifiable",
    "Unknown file format",
    "Transaction already active",
    "XDD rule error",
    "Missing index file",
    "File is already open",
    "File is already close",
    "File is open",
    "File was closed with lock",
    "File not found",
    "File definition error",
    "File size exceeds limit",
};
#pragma GCC visibility pop

}  // extern "C"

namespace {

// Process-wide words of threads without a connected record; shared and
// written without a lock (last writer wins).
int16_t g_errno = 19;
int64_t g_int_errno = -1;
int64_t g_int2_errno = 0;
int16_t g_no_lock = 0;
char g_errmsg[256] = "Internal error";
char *pg_errmsg = g_errmsg;
int16_t g_implied_transaction = 0, g_in_commit = 0, g_in_transaction = 0;

// The calling thread's record when it has a connection, else null.
MT_INIT *connected_record() {
  int32_t h = vxThrdHandle();
  if (h < 0 || h >= VX_MAX_THREADS || !vx_connection) return nullptr;
  MT_INIT *t = vx_connection[h];
  return t && t->conn ? t : nullptr;
}

void copy_msg(char *dst, const char *msg) {
  if (!dst || !msg) return;
  size_t n = strnlen(msg, 255);
  memmove(dst, msg, n);
  dst[n] = '\0';
}

template <typename T, typename A>
T *word(A accessor, T MT_INIT::*field, T *fallback) {
  if (accessor) return accessor();
  MT_INIT *t = connected_record();
  return t ? &(t->*field) : fallback;
}

}  // namespace

extern "C" {

VX_API void vx_SetCobolErrorFunctions(p_Astdlib_f_errno _errno, p_Astdlib_f_int_errno _int_errno,
                                      p_Astdlib_f_int2_errno _int2_errno,
                                      p_Astdlib_f_no_lock _no_lock, p_Astdlib_f_errmsg _errmsg) {
  pAstdlib_f_errno = _errno;
  pAstdlib_f_int_errno = _int_errno;
  pAstdlib_f_int2_errno = _int2_errno;
  pAstdlib_f_no_lock = _no_lock;
  pAstdlib_f_errmsg = _errmsg;
}

VX_API void vx_SetKeldraInfoFunctions(p_Akeldra_i_query _implied_transaction,
                                      p_Akeldra_i_query _i_in_commit,
                                      p_Akeldra_i_query _i_in_transaction) {
  pAkeldra_i_implied_transaction = _implied_transaction;
  pAkeldra_i_in_commit = _i_in_commit;
  pAkeldra_i_in_transaction = _i_in_transaction;
}

VX_API int16_t *vxAstdlib_f_errno(void) {
  return word(pAstdlib_f_errno, &MT_INIT::_errno, &g_errno);
}
VX_API int64_t *vxAstdlib_f_int_errno(void) {
  return word(pAstdlib_f_int_errno, &MT_INIT::_int_errno, &g_int_errno);
}
VX_API int64_t *vxAstdlib_f_int2_errno(void) {
  return word(pAstdlib_f_int2_errno, &MT_INIT::_int2_errno, &g_int2_errno);
}
VX_API int16_t *vxAstdlib_f_no_lock(void) {
  return word(pAstdlib_f_no_lock, &MT_INIT::_no_lock, &g_no_lock);
}
// The runtime's message accessor is stored but never called: messages go
// to the interface's own buffers.
VX_API char **vxAstdlib_f_errmsg(void) {
  MT_INIT *t = connected_record();
  return t ? &t->_errmsg : &pg_errmsg;
}
VX_API int16_t *vxAkeldra_i_implied_transaction(void) {
  return word(pAkeldra_i_implied_transaction, &MT_INIT::_implied_transaction,
              &g_implied_transaction);
}
VX_API int16_t *vxAkeldra_i_in_commit(void) {
  return word(pAkeldra_i_in_commit, &MT_INIT::_in_commit, &g_in_commit);
}
VX_API int16_t *vxAkeldra_i_in_transaction(void) {
  return word(pAkeldra_i_in_transaction, &MT_INIT::_in_transaction, &g_in_transaction);
}

VX_API void vx_geterr(int16_t *_errno, int64_t *int_errno, int64_t *int2_errno, char *errmsg,
                      const VX_ERROR *err, const char *msg) {
  if (err) {
    if (_errno) *_errno = err->logical;
    if (int_errno) *int_errno = err->vexel;
    if (int2_errno) *int2_errno = err->system;
  }
  copy_msg(errmsg, msg);
}

VX_API void vxcbGetError(int16_t *_errno, int32_t *int_errno, int32_t *int2_errno, char *errmsg,
                         const VX_ERROR *err, const char *msg) {
  if (err) {
    if (_errno) *_errno = err->logical;
    if (int_errno) *int_errno = err->vexel;
    if (int2_errno) *int2_errno = err->system;
  }
  copy_msg(errmsg, msg);
}

VX_API void vxcbSetError(VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system,
                         char *errmsg, const char *msg) {
  if (err) {
    vxgvars *gv = vxThrdHandle() >= 0 ? GETVEXEL(WCHVEXEL()) : nullptr;
    err->logical = static_cast<int16_t>(logical);
    err->reserved = 0;
    if (vexel == 0) vexel = !gv ? -1 : gv->sisam_err ? gv->sisam_err : gv->suerr_cod;
    if (system == 0) system = !gv ? -1 : (!gv->sisam_err && !gv->suerr_cod) ? 0 : gv->ssysiocod;
    err->vexel = vexel;
    err->system = system;
  }
  copy_msg(errmsg, msg);
}

VX_API void vxerr2fsi(int32_t handle, int32_t intf) {
  MT_INIT *t = handle >= 0 && handle < VX_MAX_THREADS && vx_connection ? vx_connection[handle]
                                                                        : nullptr;
  VX_ERROR *e = t && t->conn ? &t->conn->err : nullptr;
  int16_t code = 21;
  if (e && e->logical >= 0 && e->logical <= VXERR_LAST) {
    switch (e->logical) {
    case 0: case 1: case 2: case 3: case 5: case 7: case 9: case 11: case 13: case 14: case 16:
      code = e->logical;
      break;
    case 4: case 23: case 24: code = 4; break;
    case 6: case 44: case 50: code = 6; break;
    case 8: case 25: code = 8; break;
    case 10: case 51: code = 10; break;
    case 15: case 36: code = 15; break;
    case 17: case 35: code = 17; break;
    case 19: case 31: case 32: case 33: case 34: case 37: case 39: case 40: code = 19; break;
    case 41:
      if (intf == INTF_ILVAR) {
        code = 19;
      } else {
        code = 13;
        e->vexel = 1, e->system = 0;
      }
      break;
    default: code = 21; break;  // unclassified
    }
  }
  *vxAstdlib_f_errno() = code;
  if (code == 21) {
    *vxAstdlib_f_int_errno() = -1;
    *vxAstdlib_f_int2_errno() = -1;
    return;
  }
  *vxAstdlib_f_int_errno() = e->vexel;
  *vxAstdlib_f_int2_errno() = e->system;
  char **m = vxAstdlib_f_errmsg();
  if (m && *m) **m = '\0';
}

VX_API int32_t vx2fsi(int32_t handle, int32_t n, int32_t intf) {
  if (handle >= 0 && handle < VX_MAX_THREADS && vx_connection && vx_connection[handle])
    vx_connection[handle]->status = n;
  vxerr2fsi(handle, intf);
  return n;
}

VX_API void *vx2fsip(int32_t handle, void *p, int32_t intf) {
  if (handle >= 0 && handle < VX_MAX_THREADS && vx_connection && vx_connection[handle])
    vx_connection[handle]->pointer = p;
  vxerr2fsi(handle, intf);
  return p;
}

}  // extern "C"
