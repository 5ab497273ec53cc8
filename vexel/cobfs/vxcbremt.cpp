// The dispatcher of request blocks: checks a request, runs the core
// operation of its function code and shapes the reply, in the client's own
// process or on the server for a request that arrived from a client.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "vxcbcore.h"
#include "vxcbmshl.h"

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

constexpr int16_t kInterface = 19;   // "Interface error"

// The core operation of each function code; operations not built yet
// answer 17 like an unknown code. Tests may put their own in place.
VxCoreOp g_hooks[VXFN_LAST + 1] = {};
bool g_hooked[VXFN_LAST + 1] = {};

VxCoreOp builtin(uint8_t function) {
  switch (function) {
  case VXFN_MAKE: return vxs_make;
  case VXFN_OPEN: return vxs_open;
  case VXFN_CLOSE: return vxs_close;
  case VXFN_UNLOCK: return vxs_unlock;
  case VXFN_VERSION: return vxs_version;
  case VXFN_REMOVE: return vxs_remove;
  case VXFN_RENAME: return vxs_rename;
  case VXFN_INFO: return vxs_info;
  // utilities
  case VXFN_COPY: return vxs_copy;
  case VXFN_SQLINFO: return vxs_sqlinfo;
  case VXFN_ADDIDX: return vxs_addidx;
  case VXFN_SQLLINK: return vxs_sqllink;
  // record operations
  case VXFN_READ: return vxs_read;
  case VXFN_WRITE: return vxs_write;
  // rewrite and delete
  case VXFN_REWDEL: return vxs_rewdel;
  case VXFN_DELETE: return vxs_delete;
  // sequential reads and starts
  case VXFN_NEXTPREV: return vxs_nextprev;
  case VXFN_START: return vxs_start;
  default: return nullptr;
  }
}

bool has(int32_t structver, int32_t feature) { return vxcbStructverHas(structver, feature) != 0; }

int32_t refuse(VX_OUTPUT *out, int32_t *len, int16_t logical) {
  out->err.logical = logical;
  *len = kHead;
  return 0;
}

// Older request forms: file numbers from their 16-bit fields, a serial
// segment size of 4.
template <typename Block>
void filno_from16(Block *b, int32_t sv) {
  if (!has(sv, VXSV_FILNO32)) b->filno = b->filno16;
}
template <typename Block>
void srlsegsiz4(Block *b, int32_t sv) {
  if (!has(sv, VXSV_SRLSEGSIZ)) b->srlsegsiz = 4;
}

// A request of the version-1 form run as its version-2 block, made, run
// and freed here.
template <bool Filno32, typename To, typename From>
int32_t run_converted(VxCoreOp op, void *in, int32_t l_in, VX_OUTPUT *out, int32_t *len,
                      int32_t (*conv)(To *, const From *, int32_t *)) {
  if (l_in < static_cast<int32_t>(sizeof(From))) return refuse(out, len, kParam);
  To *b = static_cast<To *>(calloc(1, sizeof(To)));
  if (!b) return refuse(out, len, kNoMemory);
  int32_t l2 = 0;
  conv(b, static_cast<const From *>(in), &l2);
  if constexpr (Filno32) filno_from16(b, static_cast<const From *>(in)->hdr.structver);
  const int32_t r = op(b, l2, out, len);
  free(b);
  return r;
}

template <typename Block>
Block *block_of(void *in, int32_t l_in) {
  return l_in >= static_cast<int32_t>(sizeof(Block)) ? static_cast<Block *>(in) : nullptr;
}

// The open reply in the form of the request's structure version.
int32_t run_open(VxCoreOp op, void *in, int32_t l_in, VX_OUTPUT *out, int32_t *len, int32_t room, int32_t sv) {
  if (l_in < static_cast<int32_t>(sizeof(VX_OPEN_INPUT))) return refuse(out, len, kParam);
  if (has(sv, 2)) {
    const int32_t r = op(in, l_in, out, len);
    constexpr int32_t kFilnos = offsetof(VX_OPEN2_OUTPUT, filno16) + 2;
    if (!has(sv, VXSV_FILNO32) && room >= kFilnos) {
      auto *o = reinterpret_cast<VX_OPEN2_OUTPUT *>(out);
      o->filno16 = static_cast<int16_t>(o->filno);
    }
    return r;
  }
  auto *v2 = static_cast<VX_OPEN2_OUTPUT *>(calloc(1, sizeof(VX_OPEN2_OUTPUT)));
  auto *v1 = static_cast<VX_OPEN1_OUTPUT *>(calloc(1, sizeof(VX_OPEN1_OUTPUT)));
  if (!v2 || !v1) {
    free(v2);
    free(v1);
    return refuse(out, len, kNoMemory);
  }
  int32_t l2 = sizeof(VX_OPEN2_OUTPUT);
  const int32_t r = op(in, l_in, v2, &l2);
  if (!has(sv, VXSV_FILNO32)) v2->filno16 = static_cast<int16_t>(v2->filno);
  int32_t l1 = 0;
  toVX_OPEN1_OUTPUT(v1, v2, &l1);
  // Only what the caller gave room for is written; the length says what
  // the reply would need.
  memcpy(out, v1, static_cast<size_t>(l1 < room ? l1 : room));
  *len = l1;
  free(v2);
  free(v1);
  return r;
}

// Next or previous: on the server the room for prefetched records is
// checked and a start the client deferred to this read runs first.
int32_t run_nextprev(VxCoreOp op, VX_COMM_INPUT *in, int32_t l_in, VX_OUTPUT *out, int32_t *len, int32_t room,
                     int32_t remote, const VX_LOGINPUT *li) {
  const int32_t sv = in->hdr.structver;
  filno_from16(in, sv);
  if (remote && in->fetsiz > 0) {
    const int64_t need = 104 + ((static_cast<int64_t>(in->fetsiz) + 7) & ~int64_t(7));
    if (room < need) {
      char msg[120];
      snprintf(msg, sizeof msg, "output buffer size is smaller than prefetch buffer size: %d < %lld", room,
               static_cast<long long>(need));
      vxcbLogError(nullptr, nullptr, nullptr, li, "remt", __LINE__, "vxs_remote", nullptr, &out->err, kInterface, 0,
                   0, nullptr, msg);
      out->err.vexel = out->err.system = 0;
      *len = kHead;
      return 0;
    }
  }
  srlsegsiz4(in, sv);
  if (remote && has(sv, VXSV_STARTREAD) && in->startread == 1) {
    VxCoreOp start = vxcb_core_op(VXFN_START);
    if (!start) return refuse(out, len, kUnsupported);
    const int32_t room_now = *len;
    if (start(in, l_in, out, len) != 1) {
      vxcbLogDebug(nullptr, nullptr, nullptr, li, "remt", __LINE__, "vxs_remote", nullptr, StartonreadDebugEvent,
                   nullptr, "prior START operation returned successfully but should have returned an error");
      return 0;  // the start's reply stands
    }
    const auto *st = reinterpret_cast<const VX_COMM_OUTPUT *>(out);
    if (*len >= static_cast<int32_t>(sizeof(VX_COMM_OUTPUT))) {
      in->keyno = st->keyno;
      in->env = st->env;
      in->current_offset = st->record;
      in->current_offseth = st->recordh;
      in->current_recnum = st->recnum;
    }
    srlsegsiz4(in, sv);
    memset(out, 0, static_cast<size_t>(room));
    *len = room_now;
  }
  return op(in, l_in, out, len);
}

// Adapts an older request to the current block forms and runs the core
// operation of its function code.
int32_t dispatch(uint8_t function, void *in, int32_t l_in, VX_OUTPUT *out, int32_t *len, int32_t room,
                 int32_t remote, const VX_LOGINPUT *li) {
  VxCoreOp op = vxcb_core_op(function);
  if (!op) return refuse(out, len, kUnsupported);
  const int32_t sv = static_cast<const VX_INPUT *>(in)->structver;
  const bool v2 = has(sv, VXSV_BLOCKS2);
  switch (function) {
  case VXFN_MAKE: {
    if (!has(sv, 2)) return run_converted<false>(op, in, l_in, out, len, toVX_MAKE2_INPUT);
    auto *b = block_of<VX_MAKE2_INPUT>(in, l_in);
    if (!b) return refuse(out, len, kParam);
    srlsegsiz4(b, sv);
    return op(in, l_in, out, len);
  }
  case VXFN_OPEN:
    return run_open(op, in, l_in, out, len, room, sv);
  case VXFN_CLOSE:
    if (!v2) return run_converted<true>(op, in, l_in, out, len, toVX_CLOSE2_INPUT);
    if (auto *b = block_of<VX_CLOSE2_INPUT>(in, l_in)) {
      filno_from16(b, sv);
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_WRITE: case VXFN_READ: case VXFN_START: case VXFN_REWDEL: case VXFN_DELETE:
    if (auto *b = block_of<VX_COMM_INPUT>(in, l_in)) {
      filno_from16(b, sv);
      srlsegsiz4(b, sv);
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_NEXTPREV:
    if (auto *b = block_of<VX_COMM_INPUT>(in, l_in)) return run_nextprev(op, b, l_in, out, len, room, remote, li);
    return refuse(out, len, kParam);
  case VXFN_UNLOCK:
    if (!v2) return run_converted<true>(op, in, l_in, out, len, toVX_UNLOCK2_INPUT);
    if (auto *b = block_of<VX_UNLOCK2_INPUT>(in, l_in)) {
      filno_from16(b, sv);
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_SQLINFO:
    if (!v2) return run_converted<true>(op, in, l_in, out, len, toVX_SQLINFO2_INPUT);
    if (auto *b = block_of<VX_SQLINFO2_INPUT>(in, l_in)) {
      filno_from16(b, sv);
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_SQLLINK:
    if (!v2) return run_converted<false>(op, in, l_in, out, len, toVX_SQLLINK2_INPUT);
    if (!block_of<VX_SQLLINK2_INPUT>(in, l_in)) return refuse(out, len, kParam);
    return op(in, l_in, out, len);
  case VXFN_COPY:
    if (auto *b = block_of<VX_COPY_INPUT>(in, l_in)) {
      if (!has(sv, VXSV_FILNO32)) b->fromfilno = b->fromfilno16, b->tofilno = b->tofilno16;
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_INFO:
    if (auto *b = block_of<VX_INFO_INPUT>(in, l_in)) {
      filno_from16(b, sv);
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_ADDIDX:
    if (!v2) return run_converted<true>(op, in, l_in, out, len, toVX_ADDIDX2_INPUT);
    if (auto *b = block_of<VX_ADDIDX2_INPUT>(in, l_in)) {
      filno_from16(b, sv);
      return op(in, l_in, out, len);
    }
    return refuse(out, len, kParam);
  case VXFN_VERSION:
    if (!block_of<VX_VERSION_INPUT>(in, l_in)) return refuse(out, len, kParam);
    return op(in, l_in, out, len);
  case VXFN_REMOVE:
    if (!block_of<VX_REMOVE_INPUT>(in, l_in)) return refuse(out, len, kParam);
    return op(in, l_in, out, len);
  case VXFN_RENAME:
    if (!block_of<VX_RENAME_INPUT>(in, l_in)) return refuse(out, len, kParam);
    return op(in, l_in, out, len);
  default:
    return refuse(out, len, kUnsupported);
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

thread_local const VX_LOGINPUT *t_core_log = nullptr;
thread_local bool t_core_remote = false;

// The request's log fields for the core while one operation runs.
class CoreLog {
 public:
  CoreLog(const VX_LOGINPUT *li, bool remote) : before_(t_core_log), remote_before_(t_core_remote) {
    t_core_log = li, t_core_remote = remote;
  }
  ~CoreLog() { t_core_log = before_, t_core_remote = remote_before_; }
  CoreLog(const CoreLog &) = delete;
  CoreLog &operator=(const CoreLog &) = delete;

 private:
  const VX_LOGINPUT *before_;
  bool remote_before_;
};

}  // namespace

const VX_LOGINPUT *vxcb_core_log() { return t_core_log; }
bool vxcb_core_remote() { return t_core_remote; }
void vxcb_core_set_log(const VX_LOGINPUT *li) { t_core_log = li; }

vxgvars *vxcb_engine_vars() { return vxThrdHandle() >= 0 ? vxThrdGet() : nullptr; }
int16_t vxcb_engine_system() {
  vxgvars *g = vxcb_engine_vars();
  return g ? g->ssysiocod : 0;
}
int16_t vxcb_engine_error(int16_t without) {
  vxgvars *g = vxcb_engine_vars();
  return g ? g->suerr_cod : without;
}

void vxcb_core_error(VX_ERROR *err, int32_t line, const char *func, int32_t logical, int32_t vexel,
                     int32_t system, const char *msg) {
  vxcbLogError(nullptr, nullptr, nullptr, t_core_log, "core", line, func, nullptr, err, logical, vexel, system,
               nullptr, msg);
  err->vexel = vexel, err->system = system;  // as given: a refusal of our own carries no engine codes
}

VxCoreOp vxcb_core_op(uint8_t function) {
  if (function > VXFN_LAST) return nullptr;
  return g_hooked[function] ? g_hooks[function] : builtin(function);
}

VxCoreOp vxcb_core_hook(uint8_t function, VxCoreOp op) {
  if (function > VXFN_LAST) return nullptr;
  VxCoreOp before = vxcb_core_op(function);
  g_hooks[function] = op;
  g_hooked[function] = op != nullptr;
  return before;
}

namespace {

// A block's storage, grown as needed and given back with its owner. Under
// the address sanitizer the bytes past the length taken stay poisoned, so
// that an operation reaching past its block is still caught.
struct Block {
  void *p = nullptr;
  size_t cap = 0;
  Block() = default;
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  ~Block() {
    poison(0, false);
    free(p);
  }
  void *take(size_t n) {
    if (n > cap) {
      poison(0, false);
      void *q = realloc(p, n);
      if (!q) return nullptr;
      p = q, cap = n;
    }
    poison(0, false);
    poison(n, true);
    return p;
  }
  void poison(size_t from, bool on) {
#if defined(__SANITIZE_ADDRESS__)
    if (p && cap > from) {
      if (on) ASAN_POISON_MEMORY_REGION(static_cast<char *>(p) + from, cap - from);
      else ASAN_UNPOISON_MEMORY_REGION(static_cast<char *>(p) + from, cap - from);
    }
#else
    (void)from, (void)on;
#endif
  }
};

struct RemoteBlocks {
  Block in, out;
  bool busy = false;
};

struct BusyMark {
  RemoteBlocks *b;
  explicit BusyMark(RemoteBlocks *x) : b(x) { b->busy = true; }
  ~BusyMark() { b->busy = false; }
  BusyMark(const BusyMark &) = delete;
  BusyMark &operator=(const BusyMark &) = delete;
};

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
  // The thread's blocks are kept from call to call (a remote procedure
  // runs per request); a call made while they are in use gets its own.
  thread_local RemoteBlocks kept;
  RemoteBlocks own;
  RemoteBlocks *blocks = kept.busy ? &own : &kept;
  BusyMark mark(blocks);
  if (remote) {
    in_block = input && l_input > 0 ? blocks->in.take(static_cast<size_t>(l_input)) : nullptr;
    out_block = blocks->out.take(static_cast<size_t>(l_output));
    if ((input && l_input > 0 && !in_block) || !out_block) {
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
    len = l_output;
    CoreLog core_log(&li, remote != 0);
    result = dispatch(function, in_block, l_input, out, &len, l_output, remote, &li);
    if (len < kHead) len = kHead;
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
  }
  return result;
}
