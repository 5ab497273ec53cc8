// The dispatcher of request blocks: checks a request, runs the core
// operation of its function code and shapes the reply, in the client's own
// process or on the server for a request that arrived from a client.
#include <cstdlib>
#include <cstring>

#include "vxcbcore.h"

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbblk.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxgvars.h"

namespace {

constexpr int32_t kHead = sizeof(VX_OUTPUT);
constexpr int16_t kParam = 2;        // "Parameter not correct"
constexpr int16_t kTooManyOpen = 3;  // "Too many files open. ..."
constexpr int16_t kNoMemory = 14;    // "Out of memory"
constexpr int16_t kUnsupported = 17; // "Unsupported function"

using CoreOp = int32_t (*)(void *input, int32_t l_input, void *output, int32_t *l_output);

// The core operation of each function code with the least request length
// it reads; operations not built yet answer 17 like an unknown code.
struct Route {
  CoreOp op;
  int32_t least;
};
Route route(uint8_t function) {
  switch (function) {
  case VXFN_VERSION: return {vxs_version, static_cast<int32_t>(sizeof(VX_VERSION_INPUT))};
  default: return {nullptr, 0};
  }
}

// The request's log fields as the log routines take them. Only the client's
// own process can read the log name behind the address.
void log_input(const VX_INPUT *in, int32_t remote, VX_LOGINPUT *li) {
  memset(li, 0, sizeof *li);
  li->structver = in->structver;
  li->logevents = static_cast<int8_t>(in->logevents & 0x7F);
  li->logerrorevents = in->logerrorevents & 0x7FFFFFFF;
  li->logdebugevents = in->logdebugevents & 0x7FFFFFFF;
  if (in->logfile && !remote) {
    const char *name = reinterpret_cast<const char *>(static_cast<uintptr_t>(in->logfile));
    strncpy(li->logfile, name, sizeof li->logfile - 1);
  } else if (in->logfile) {
    // On the server the lines go to the client through the thread's
    // message routine; without one they go nowhere.
    vxgvars *gv = vxThrdHandle() >= 0 ? vxThrdGet() : nullptr;
    if (gv && gv->skobmsgcbfnc) strncpy(li->logfile, "rpc", sizeof li->logfile - 1);
  }
}

// Replies that keep their full length with a logical code.
bool keeps_full_reply(uint8_t function, int16_t logical, const VX_INPUT *in, int32_t l_input) {
  switch (function) {
  case VXFN_WRITE:
  case VXFN_READ:
  case VXFN_NEXTPREV:
  case VXFN_REWDEL:
    return logical == 5 || logical == 7 || logical == 8 || logical == 9 || logical == 25;
  case VXFN_MAKE:
  case VXFN_OPEN:
    return logical == 11;
  case VXFN_START: {
    constexpr int32_t kEnv2 = 84;  // env2 of a record request
    if (logical != 8 || l_input < kEnv2 + 4) return false;
    int32_t env2;
    memcpy(&env2, reinterpret_cast<const unsigned char *>(in) + kEnv2, 4);
    return (env2 & 0x4) != 0;
  }
  default:
    return false;
  }
}

}  // namespace

extern "C" VX_API int32_t vxs_remote(void *input, int32_t l_input, void *output, int32_t l_output,
                                     int32_t *l_back, int32_t remote) {
  if (l_back) *l_back = 0;
  if (!output || l_output < kHead) return 0;  // no room even for the head
  // Requests and replies are worked on in blocks of their own when they
  // came from elsewhere: the two may share one buffer, and a network
  // buffer need not be aligned for the block's fields.
  void *in_block = input;
  void *out_block = output;
  if (remote) {
    in_block = input && l_input > 0 ? malloc(static_cast<size_t>(l_input)) : nullptr;
    out_block = calloc(1, static_cast<size_t>(l_output));
    if ((input && l_input > 0 && !in_block) || !out_block) {
      free(in_block);
      free(out_block);
      memset(output, 0, kHead);
      static_cast<VX_OUTPUT *>(output)->err.logical = kNoMemory;
      return 0;
    }
    if (in_block) memcpy(in_block, input, static_cast<size_t>(l_input));
  }
  auto *out = static_cast<VX_OUTPUT *>(out_block);
  memset(out, 0, static_cast<size_t>(l_output));

  int32_t result = 0;
  int32_t len = kHead;
  const auto *in = static_cast<const VX_INPUT *>(in_block);
  const bool whole_head = in && l_input >= static_cast<int32_t>(sizeof(VX_INPUT));
  const uint8_t function = whole_head ? in->function : 0;
  const bool check = whole_head && in->do_checksum != 'n';
  VX_LOGINPUT li;
  if (whole_head) log_input(in, remote, &li);

  if (!whole_head) {
    out->err.logical = kParam;  // a request shorter than its head
  } else if (check && vxs_checksum(static_cast<const unsigned char *>(in_block) + 32, l_input - 32) !=
                          in->checksum) {
    vxcbLogError(nullptr, nullptr, nullptr, &li, "remt", __LINE__, __func__, nullptr, &out->err, kParam,
                 0, 0, nullptr, "RPC CRC failed");
    out->err.vexel = out->err.system = 0;  // the dispatcher's own refusal
  } else {
    const Route r = route(function);
    if (!r.op) {
      out->err.logical = kUnsupported;
    } else if (l_input < r.least) {
      out->err.logical = kParam;  // a request shorter than its block
    } else {
      len = l_output;
      result = r.op(in_block, l_input, out, &len);
      if (len < kHead) len = kHead;
    }
    // Reply shaping.
    if (out->err.vexel == 165 || out->err.vexel == 166) out->err.logical = kTooManyOpen;
    if (out->err.logical && !keeps_full_reply(function, out->err.logical, in, l_input)) len = kHead;
    if (!out->structver) out->structver = in->structver;
    if (function == VXFN_MAKE && !vxcbStructverHas(out->structver, 10)) len = kHead;
    if (len > l_output) {
      vxcbLog(nullptr, nullptr, nullptr, &li, "remt", __LINE__, __func__, nullptr, WarningEvent,
              NoExtraEvent,
              "possible memory overwrite in op=%d; output buffer size is larger than network buffer "
              "size: %d > %d",
              function, len, l_output);
      len = l_output;
    }
  }
  out->backlen = len;
  if (check) out->checksum = vxs_checksum(out, len);
  if (l_back) *l_back = len;

  if (remote) {
    memcpy(output, out_block, static_cast<size_t>(len));
    memset(static_cast<unsigned char *>(output) + len, 0, static_cast<size_t>(l_output - len));
    const VX_OUTPUT *o = static_cast<const VX_OUTPUT *>(out_block);
    if (o->err.logical && o->err.vexel) {
      if (vxgvars *gv = vxThrdHandle() >= 0 ? GETVEXEL(WCHVEXEL()) : nullptr)
        gv->suerr_cod = static_cast<int16_t>(o->err.vexel);
    }
    free(in_block);
    free(out_block);
  }
  return result;
}
