// The core's close and unlock: the task's locks freed, both contexts
// closed, the file closed the way it was opened, and the indexes of a bulk
// load rebuilt after the close.
#include <strings.h>

#include <cstdio>
#include <initializer_list>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxsec.h"

namespace {

// Every failure reported through here has logical code 19; the engine's own code and the system
// error tell the cases apart.
void error(VX_ERROR *err, int32_t line, const char *func, int32_t vexel, const char *msg) {
  vxcb_core_error(err, line, func, 19, vexel, vxcb_engine_system(), msg);
}

void debug(int32_t line, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, "vxs_close", nullptr, FileDebugEvent, nullptr,
               msg);
}

}  // namespace

// Returns 1 on success and 0 with the error filled in. The open mode picks the call: CLIFIL for
// bit 0x80 with the env flag, else CLSFIL for bit 0x200000, else CLRFIL.
int32_t vxs_close2(const VX_CLOSE2_INPUT *in, VX_OUTPUT *out, IFIL *ifil) {
  char msg[80];
  // The env bit counts only if the client's structure version has 0x8000; from other clients it is
  // ignored.
  const bool prmiidx = vxcbStructverHas(in->hdr.structver, 0x8000) && (in->env & 0x40000000);
  if ((in->drvfilemode & 0x80) && prmiidx) {
    // Without a definition there is nothing to pass to CLIFIL, and 1 is returned with no close
    // call made.
    if (!ifil) return 1;
    ifil->tfilno = in->filno;
    const int16_t e = CLIFIL(ifil);
    snprintf(msg, sizeof msg, "CLIFIL(%d)=%d", in->filno, e);
    debug(__LINE__, msg);
    if (e) {
      snprintf(msg, sizeof msg, "CLIFIL(%d)", in->filno);
      error(&out->err, __LINE__, "vxs_close2", e, msg);
      return 0;
    }
    return 1;
  }
  if (in->drvfilemode & 0x200000) {
    const int16_t e = CLSFIL(in->filno, 0);
    snprintf(msg, sizeof msg, "CLSFIL(%d,0)=%d", in->filno, e);
    debug(__LINE__, msg);
    if (e) {
      snprintf(msg, sizeof msg, "CLSFIL(%d)", in->filno);
      error(&out->err, __LINE__, "vxs_close2", e, msg);
      return 0;
    }
    return 1;
  }
  const int16_t e = CLRFIL(in->filno);
  snprintf(msg, sizeof msg, "CLRFIL(%d)=%d", in->filno, e);
  debug(__LINE__, msg);
  if (e) {
    snprintf(msg, sizeof msg, "CLRFIL(%d)", in->filno);
    error(&out->err, __LINE__, "vxs_close2", e, msg);
    return 0;
  }
  return 1;
}

// Closes a file again on behalf of an open. The result is the engine's code, 0 for success, unlike
// vxs_close2, where 1 is success.
int32_t vxs_clopen(const VX_OPEN_INPUT *oin, VX_OPEN2_OUTPUT *out) {
  int16_t e;
  const char *what;
  if (!(out->drvfilemode & 0x200000)) {
    e = CLRFIL(out->filno), what = "CLRFIL()";
  } else if ((out->drvfilemode & 0x80) && (oin->env & 0x40000000)) {
    // No definition is fetched here: a zeroed one with just the file numbers set is passed to
    // CLIFIL.
    IFIL one;
    memset(&one, 0, sizeof one);
    one.tfilno = out->filno;
    one.dfilno = out->filno;
    e = CLIFIL(&one), what = "CLIFIL()";
  } else {
    e = CLSFIL(out->filno, 0), what = "CLSFIL()";
  }
  // Cleared whether or not the close worked, and only after the calls above have used the number.
  out->filno = -1;
  if (e) {
    // Saved first because error() writes into the same block. If the open had recorded no error,
    // the failure to close remains there instead.
    VX_ERROR keep = out->hdr.err;
    error(&out->hdr.err, __LINE__, "vxs_clopen", e, what);
    if (keep.logical) out->hdr.err = keep;  // the open's own failure is what the caller sees
  }
  return e;
}

// The order matters: locks and contexts go first, then whatever the rebuild needs is read while
// the file is still open, then the file is closed and its indexes are rebuilt. The first failing
// step ends the request with 0.
int32_t vxs_close(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_CLOSE2_INPUT))) return 0;
  auto *in = static_cast<VX_CLOSE2_INPUT *>(input);
  auto *out = static_cast<VX_OUTPUT *>(output);
  *l_output = *l_output >= static_cast<int32_t>(sizeof(VX_CLOSE_OUTPUT)) ? sizeof(VX_CLOSE_OUTPUT) : sizeof(VX_OUTPUT);
  // The name comes from the request, so it is terminated in place before it is used as a string
  // below.
  in->name[sizeof in->name - 1] = '\0';
  char msg[320];
  if (LOKREC(in->filno, VXLOK_FREE_FILE, 0) != 0) {
    snprintf(msg, sizeof msg, "LOKREC(%d,FREE_FILE)", in->filno);
    error(&out->err, __LINE__, "vxs_close", vxcb_engine_error(-1), msg);
    return 0;
  }
  for (int32_t ctx : {static_cast<int32_t>(in->context), static_cast<int32_t>(in->io_context)}) {
    if (CLSICON(ctx) != 0) {
      snprintf(msg, sizeof msg, "CLSICON(%d)", ctx);
      error(&out->err, __LINE__, "vxs_close", vxcb_engine_error(-1), msg);
      return 0;
    }
    snprintf(msg, sizeof msg, "CLSICON(%d)", ctx);
    debug(__LINE__, msg);
  }
  // Stays null unless bit 0x80 is set. Once vxs_GETIFIL has filled it, this function owns it and
  // frees it on each way out.
  IFIL *ifil = nullptr;
  bool rebuild = false;
  char dext[32] = "", iext[32] = "";
  if (in->drvfilemode & 0x80) {
    const bool feature = vxcbStructverHas(in->hdr.structver, 0x8000) != 0;
    const bool prmiidx = feature && (in->env & 0x40000000);
    // A client whose structure version lacks 0x8000 cannot send the env2 bits, so its bulk load is
    // always rebuilt. Other clients get a rebuild only if one of the 0x7000 bits is set.
    const bool build = !feature || (in->env2 & 0x7000);
    if (prmiidx && build) {
      // Adding the indexes permanently while the data file is open is the
      // utilities' work, not built here.
      vxcb_core_error(&out->err, __LINE__, "vxs_close", 17, 0, 0, "Unsupported function");
      return 0;
    }
    // The refusal above has dealt with both flags being set, so this amounts to prmiidx being off.
    // The extensions are fetched now because GETNAM needs the file number, which the close gives
    // up.
    if (!(prmiidx && !build)) {
      if (GETNAM(in->filno, dext, sizeof dext, 7) != 0) {
        error(&out->err, __LINE__, "vxs_close", vxcb_engine_error(-1), "GETNAM(DEXTNAM)");
        return 0;
      }
      if (GETNAM(in->filno, iext, sizeof iext, 8) != 0) {
        error(&out->err, __LINE__, "vxs_close", vxcb_engine_error(-1), "GETNAM(IEXTNAM)");
        return 0;
      }
    }
    if (!vxs_GETIFIL(&in->hdr, in->filno, &ifil, &out->err)) return 0;
    // Has to precede the close, as PUTFIL works on the open file's number.
    if ((ifil->dfilmod & 0x30) && !prmiidx && PUTFIL(in->filno, ifil->dfilmod) != 0) {
      error(&out->err, __LINE__, "vxs_close", vxcb_engine_error(-1), "PUTFIL()");
      kobFREE(ifil);
      return 0;
    }
    rebuild = build && !prmiidx;
  }
  // A failed close also skips the rebuild, which expects the data file to be closed.
  if (!vxs_close2(in, out, ifil)) {
    kobFREE(ifil);
    return 0;
  }
  if (rebuild) {
    // The indexes of the bulk load made from the definition after the close.
    char name[256];
    snprintf(name, sizeof name, "%s", in->name);
    const size_t n = strlen(name), d = strlen(dext);
    // The extension is passed separately, so it is cut from the name whatever its case:
    // "orders.DAT" with ".dat" becomes "orders". The length test keeps the comparison inside the
    // name.
    if (d && n >= d && strcasecmp(name + n - d, dext) == 0) name[n - d] = '\0';
    // The definition now points at a local buffer, so the rebuild has to run within this block.
    ifil->pfilnam = name;
    ifil->tfilno = static_cast<LONG>(0xFFFFBF00u);
    ifil->dfilno = -1;
    if (RBLIFILX(ifil, dext[0] ? dext : " ", iext[0] ? iext : " ", 0, nullptr, nullptr) != 0) {
      snprintf(msg, sizeof msg, "RBLIFILX(%s%s)", name, dext);
      // At this point the file is already closed; the 0 returned reports the indexes, not the
      // close.
      error(&out->err, __LINE__, "vxs_close", vxcb_engine_error(-1), msg);
      kobFREE(ifil);
      return 0;
    }
  }
  kobFREE(ifil);
  return 1;
}

// Returns 0 only for unusable arguments. An engine failure still returns 1, so the caller must
// look at the error block.
int32_t vxs_unlock(void *input, int32_t l_input, void *output, int32_t *l_output) {
  if (!input || !output || !l_output || l_input < static_cast<int32_t>(sizeof(VX_UNLOCK2_INPUT))) return 0;
  auto *in = static_cast<VX_UNLOCK2_INPUT *>(input);
  auto *out = static_cast<VX_OUTPUT *>(output);
  *l_output = sizeof(VX_OUTPUT);
  char msg[80];
  // Either half of the offset being nonzero selects one record; both zero free all the locks held
  // in the file.
  if (in->rec_offset || in->rec_offseth) {
    const int16_t e = LOKREC(in->filno, VXLOK_FREE, in->rec_offset);
    if (e && e != 41) {  // a record that held no lock is no failure
      snprintf(msg, sizeof msg, "LOKREC(%d,FREE)", in->filno);
      error(&out->err, __LINE__, "vxs_unlock", e, msg);
    }
  } else if (int16_t e = LOKREC(in->filno, VXLOK_FREE_FILE, 0)) {
    snprintf(msg, sizeof msg, "LOKREC(%d,FREE_FILE)", in->filno);
    error(&out->err, __LINE__, "vxs_unlock", e, msg);
  }
  return 1;
}
