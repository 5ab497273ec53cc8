// The embedding interface: C code (and the runtime's own exit procedures)
// calls a COBOL program by name with zak_cobol or its short forms, gets the
// outcome back in the call-information record, and cancels or frees
// programs; the call-depth stack that keeps nested embedded calls apart.
//
// The call is left by the stop jump of kind 4 (STOP RUN and fatal errors
// with no_stop): everything between the frame and the jump is plain C, and
// the locals read after setjmp are volatile or not changed after it.
#include <ctype.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

#include "cobexec/interp.h"
#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/hosttype.h"
#include "kelmo/jumpmark.h"
#include "kelmo/statusw.h"
#include "runtime/internal/call.h"
#include "runtime/internal/errexit.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/jumpframes.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(zak_cobol_info) == 80, "the call-information record is 80 bytes");
static_assert(offsetof(zak_cobol_info, pgm_name) == 8 && offsetof(zak_cobol_info, num_params) == 16 &&
                  offsetof(zak_cobol_info, params) == 24 && offsetof(zak_cobol_info, exit_code) == 32 &&
                  offsetof(zak_cobol_info, exit_msg) == 40 && offsetof(zak_cobol_info, signal_number) == 48 &&
                  offsetof(zak_cobol_info, call_error) == 52 && offsetof(zak_cobol_info, return_code) == 56 &&
                  offsetof(zak_cobol_info, flags) == 64 && offsetof(zak_cobol_info, debug_method) == 68 &&
                  offsetof(zak_cobol_info, debug_method_string) == 72,
              "call-information record layout");
static_assert(sizeof(ArgumentDescriptor) == 32 && offsetof(ArgumentDescriptor, a_type) == 16,
              "argument descriptors of an embedded call");
#else
static_assert(sizeof(zak_cobol_info) == 56, "the call-information record is 56 bytes");
static_assert(offsetof(zak_cobol_info, pgm_name) == 8 && offsetof(zak_cobol_info, num_params) == 12 &&
                  offsetof(zak_cobol_info, params) == 16 && offsetof(zak_cobol_info, exit_code) == 20 &&
                  offsetof(zak_cobol_info, exit_msg) == 24 && offsetof(zak_cobol_info, signal_number) == 28 &&
                  offsetof(zak_cobol_info, call_error) == 32 && offsetof(zak_cobol_info, return_code) == 36 &&
                  offsetof(zak_cobol_info, flags) == 44 && offsetof(zak_cobol_info, debug_method) == 48 &&
                  offsetof(zak_cobol_info, debug_method_string) == 52,
              "call-information record layout");
static_assert(sizeof(ArgumentDescriptor) == 28 && offsetof(ArgumentDescriptor, a_type) == 12,
              "argument descriptors of an embedded call");
#endif

// A replacement of `sub` installed by an embedding program (call.cpp).
extern int (*Aregistered_sub)(int count, void **vector);

COBEXEC_API int *CallDepthStack = nullptr;
COBEXEC_API int CallDepthStackTop = -1;
COBEXEC_API int A_ignore_version = 0;
int Aembedded_call = 0;

namespace {

constexpr int kNameBuffer = 272;
constexpr int kCallErrorMessage = 1024;
constexpr int kStackGrowth = 10;
constexpr int kDebugPort = 5632;
constexpr long kConnectMillis = 3000;
// More arguments than this are not passed (CALL's own list is far shorter).
constexpr int kMaxArguments = 255;

constexpr int kExitRemote = 2, kExitCallError = 4, kExitSignal = 5, kExitFatal = 6, kExitDebugHost = 7,
              kExitHalted = 8;
constexpr int kErrMissing = 1;

int g_last_exit_code = 0;  // of zak_cobol
int g_stack_size = 0;
// The text exit_msg points at, valid until the next call.
char g_exit_message[kStopMessageSize];
// The program the debugger was started for, its nesting and the result of
// the terminal start.
char g_debug_name[kNameBuffer];
int g_debug_count = 0;
int g_debug_terminal = 0;
// Embedded calls of exit procedures in progress during the shut-down.
int g_exit_procedure_calls = 0;

bool tracing(int above) { return Atrace_level > above; }

void set_exit_message(const char *text) {
  Afree(AcobolExitMessage, __FILE__, __LINE__, nullptr);
  AcobolExitMessage = nullptr;
  if (!text || !*text) return;
  AcobolExitMessage = ASTRDUP(text, __FILE__, __LINE__);
}

// CODE_CASE on the name: 1 lower, 2 upper, 3 and 4 the file part only.
void apply_code_case(char *name) {
  const int mode = AcallConfig.code_case;
  if (mode == 0) return;
  char *from = name;
  if (mode == 3 || mode == 4)
    if (char *slash = strrchr(name, '/')) from = slash + 1;
  for (char *c = from; *c; ++c)
    *c = static_cast<char>(mode == 1 || mode == 3 ? tolower(static_cast<unsigned char>(*c))
                                                 : toupper(static_cast<unsigned char>(*c)));
}

// Exit code 4 with "%s: %s\n" for the name and the call error.
void call_error_message(const char *name, int code) {
  char text[kCallErrorMessage];
  if (code) snprintf(text, sizeof text, "%s: %s\n", name, Acall_error_text(code));
  else snprintf(text, sizeof text, "%s: Unknown call error, code = 0\n", name);
  set_exit_message(text);
  if (tracing(0)) eputs(text);
}

bool push_call_depth() {
  if (CallDepthStackTop + 1 >= g_stack_size) {
    const int size = g_stack_size + kStackGrowth;
    auto *grown = static_cast<int *>(Amalloc(static_cast<unsigned>(size * sizeof(int)), 0, __FILE__, __LINE__,
                                             "CallDepthStack", nullptr));
    if (!grown) {
      if (tracing(0)) eputs("Error allocating memory for call stack\n");
      return false;
    }
    if (CallDepthStack) memcpy(grown, CallDepthStack, static_cast<size_t>(g_stack_size) * sizeof(int));
    Afree(CallDepthStack, __FILE__, __LINE__, nullptr);
    CallDepthStack = grown;
    g_stack_size = size;
  }
  ++CallDepthStackTop;
  if (tracing(3)) eprintf("Incrementing CallDepthStackTop to %d\n", CallDepthStackTop);
  CallDepthStack[CallDepthStackTop] = ApPTInfo ? (ApPTInfo->depth & 0x7FFF) : 0;
  if (tracing(3)) eprintf("CallDepthStack[%d] = %d\n", CallDepthStackTop, CallDepthStack[CallDepthStackTop]);
  return true;
}

void pop_call_depth() {
  if (CallDepthStackTop < 0) return;
  --CallDepthStackTop;
  if (tracing(3)) eprintf("Decrementing CallDepthStackTop to %d\n", CallDepthStackTop);
}

int running_depth() { return ApPTInfo ? (ApPTInfo->depth & 0x7FFF) : 0; }

// The arguments of the call in the runtime's own form ("embedded call
// arguments"); null for none or when memory runs out.
CallParameter *convert_arguments(int count, const ArgumentDescriptor *params) {
  if (count <= 0 || !params) return nullptr;
  auto *args = static_cast<CallParameter *>(Amalloc(static_cast<unsigned>(count * sizeof(CallParameter)), 0,
                                                    __FILE__, __LINE__, "embedded call arguments", nullptr));
  if (!args) return nullptr;
  for (int i = 0; i < count; ++i) {
    args[i] = CallParameter{};
    args[i].address = params[i].a_address;
    args[i].length = params[i].a_size;
    args[i].type = static_cast<uint8_t>(params[i].a_type);
    args[i].digits = params[i].a_digits;
    args[i].scale = params[i].a_scale;
    args[i].mode = static_cast<uint8_t>(params[i].a_passing & 0xFFFF);
  }
  return args;
}

// The arguments of the calls in progress, one per nesting level: kept
// reachable from here, since a zaklongjmp leaves the call without freeing
// them (the next call at that level does).
constexpr int kMaxNesting = 64;
CallParameter *g_arguments[kMaxNesting];

// The call of cobol and cobol_no_stop; keep is the logical cancels' keep flag.
int call_program(const char *given, int count, ArgumentDescriptor *params, int keep) {
  if (count <= 0 || !params) {
    count = 0;
    params = nullptr;
  }
  if (count > kMaxArguments) count = kMaxArguments;
  if (!Aruntime_initialized) {
    AcobolExitCode = kExitFatal;
    set_exit_message("Illegal call");
    return -1;
  }
  set_exit_message(nullptr);
  ProgramThreadInfo *const previous = ApPTInfo;
  const uint8_t previous_kind = previous ? previous->caller_kind : 0;
  SyncPgm();
  unsigned char *const saved_pc = APgmPC;
  // A call made while a stop is under way (an exit procedure of the
  // shut-down) leaves that stop's guard as it found it.
  const bool stop_under_way = Astop_in_progress();

  // A name that does not fit the buffer names no program: a call error,
  // reported with the name cut to what fits.
  char name[kNameBuffer];
  const char *source = given ? given : "";
  if (strlen(source) >= sizeof name) {
    memcpy(name, source, sizeof name - 1);
    name[sizeof name - 1] = '\0';
    *Astdlib_A_call_err() = kErrMissing;
    AcobolExitCode = kExitCallError;
    call_error_message(name, kErrMissing);
    return -1;
  }
  snprintf(name, sizeof name, "%s", source);
  apply_code_case(name);

  if (!push_call_depth()) {
    AcobolExitCode = kExitFatal;
    return -1;
  }
  CallParameter *args = convert_arguments(count, params);
  if (count > 0 && !args) {
    pop_call_depth();
    AcobolExitCode = kExitFatal;
    set_exit_message("Insufficient memory");
    return -1;
  }
  // A deeper nesting than the table keeps frees its arguments on return.
  const int slot = CallDepthStackTop < kMaxNesting ? CallDepthStackTop : -1;
  if (slot >= 0) {
    Afree(g_arguments[slot], __FILE__, __LINE__, nullptr);
    g_arguments[slot] = args;
  }

  volatile int result = 0;
  // While the program runs, other threads may run on top of this frame.
  const AHandle owner = AhCurThread;
  Ahold_thread_run();
  jmp_buf *frame = Asetjmp_new(kStopFrame);
  if (frame && setjmp(*frame)) {
    // STOP RUN or a fatal error gave control back (the frame is gone); the
    // stop it completed is over, error procedures included.
    if (!stop_under_way) {
      Aclear_stop_guard();
      Ain_error_procedure = 0;
      error_procedure_argument[0] = '\0';
      if (in_error_or_exit_procedure == 1) in_error_or_exit_procedure = 0;
    }
    // A jump to the guard deletes it: only a guard still there is removed.
    volatile bool guard_left = false;
    // Read again after a jump back to it.
    jmp_buf *volatile guard = Asetjmp_new(kStopFrame);
    if (!guard || !setjmp(*guard)) {
      if (AcobolExitCode != kExitSignal && AcobolExitCode != kExitFatal) {
        const int saved = CallDepthStackTop >= 0 ? CallDepthStack[CallDepthStackTop] : 0;
        while (running_depth() > saved) {
          const int before = running_depth();
          if (tracing(2)) eprintf("exiting %s\n", Apgm ? Apgm->name : "");
          exit_pgm();
          if (running_depth() >= before) {
            if (tracing(0)) eprintf("Unable to exit program %s\n", Apgm ? Apgm->name : "");
            AcobolExitCode = kExitFatal;
            break;
          }
        }
      }
    } else {
      guard_left = true;
      AcobolExitCode = kExitFatal;
    }
    if (!stop_under_way) Aclear_stop_guard();
    if (guard && !guard_left) Asetjmp_remove(kStopFrame);
    pop_call_depth();
    const int code = AcobolExitCode;
    result = (code == kExitSignal || code == kExitFatal || code == kExitDebugHost) ? -1 : 0;
  } else {
    const int found = try_calling(name, count, args, 0, keep);
    if (found == 1) {
      AcobolExitCode = 0;
      ProgramThreadInfo *entered = ApPTInfo;
      if (entered) entered->caller_kind = (*Aui_w_activex() && (entered->depth & 0x7FFF) == 1) ? 3 : kCallerC;
      run_pgm(entered && (entered->depth & 0x7FFF) == 1);
      result = 0;
    } else if (found == 2) {
      AcobolExitCode = kExitRemote;
      result = 0;
    } else {
      AcobolExitCode = kExitCallError;
      call_error_message(name, *Astdlib_A_call_err());
      result = -1;
    }
    pop_call_depth();
    if (frame) Asetjmp_remove(kStopFrame);
  }
  if (slot >= 0) g_arguments[slot] = nullptr;
  Afree(args, __FILE__, __LINE__, nullptr);
  if (previous && previous == ApPTInfo) {
    previous->caller_kind = previous_kind;
    // A call from inside a running program (a file system's trigger) gives
    // the interpreter the caller's view back, not that of the program called.
    if (previous->program) {
      CopyToRunPgm(previous->program);
      Ainterp_bind();
    }
    APgmPC = saved_pc;
  }
  // A STOP THREAD that came while the thread was inside ends it here.
  Arelease_thread_run(owner);
  return result;
}

// ---- zak_cobol's record ----

// Out fields, each written only where the caller's record has room for it.
void write_out_fields(zak_cobol_info *to, uint64_t room, const zak_cobol_info &from) {
  auto put = [&](size_t offset, const void *value, size_t width) {
    if (offset + width <= room) memcpy(reinterpret_cast<unsigned char *>(to) + offset, value, width);
  };
  put(offsetof(zak_cobol_info, exit_code), &from.exit_code, sizeof from.exit_code);
  put(offsetof(zak_cobol_info, exit_msg), &from.exit_msg, sizeof from.exit_msg);
  put(offsetof(zak_cobol_info, signal_number), &from.signal_number, sizeof from.signal_number);
  put(offsetof(zak_cobol_info, call_error), &from.call_error, sizeof from.call_error);
  put(offsetof(zak_cobol_info, return_code), &from.return_code, sizeof from.return_code);
}

void trace_out(const zak_cobol_info &r, int result) {
  if (!tracing(0)) return;
  eputs("Leaving zak_cobol()\n");
  eprintf("\texit_code         = %d\n", r.exit_code);
  eprintf("\texit_msg          = %s\n", r.exit_msg ? r.exit_msg : "");
  if (r.exit_code == kExitSignal || r.exit_code == kExitFatal)
    eprintf("\tsignal_number     = %d\n", r.signal_number);
  if (r.call_error != 0 || r.exit_code == kExitCallError) eprintf("\tcall_error        = %d\n", r.call_error);
  eprintf("\treturn value      = %d\n", result);
  if (result != -1) eprintf("\treturn_code       = %ld\n", static_cast<long>(r.return_code));
}

// A refusal before the call: exit code 6 (7 for the debug host), the
// message, zeros.
int refuse(zak_cobol_info *caller, uint64_t room, int exit_code, const char *message, int call_error) {
  zak_cobol_info out;
  memset(&out, 0, sizeof out);
  snprintf(g_exit_message, sizeof g_exit_message, "%s", message);
  out.exit_code = exit_code;
  out.exit_msg = g_exit_message;
  out.call_error = call_error;
  if (caller) write_out_fields(caller, room, out);
  trace_out(out, -1);
  g_last_exit_code = exit_code;
  return -1;
}

void trace_record(const zak_cobol_info &r) {
  if (!tracing(1)) return;
  eprintf("\ta_cobol_info_size = %d\n", static_cast<int>(r.a_cobol_info_size));
  eprintf("\tpgm_name          = %s\n", r.pgm_name ? r.pgm_name : "");
  eprintf("\tnum_params        = %d\n", r.num_params);
  for (int i = 0; r.params && i < r.num_params; ++i) {
    eprintf("\tparam[%02d]\n", i);
    eprintf("\t        address   = %p\n", static_cast<void *>(r.params[i].a_address));
    eprintf("\t        length    = %ld\n", static_cast<long>(r.params[i].a_size));
    eprintf("\t        type      = %d\n", r.params[i].a_type);
  }
  eprintf("\tno_stop           = %d\n", (r.flags & ZAK_COBOL_NO_STOP) ? 1 : 0);
  eprintf("\tdebug_method      = %d\n", r.debug_method);
  eprintf("\tcache             = %d\n", (r.flags & ZAK_COBOL_CACHE) ? 1 : 0);
  if (r.debug_method && r.debug_method_string)
    eprintf("\tdebug_method_string = %s\n", r.debug_method_string);
}

// Whether the DEBUG setting lists the base name of the program.
bool listed_for_debugging(const char *pgm_name) {
  const char *list = ACGetValueRaw("DEBUG", 0);
  if (!list || !*list || !pgm_name) return false;
  const char *base = strrchr(pgm_name, '/');
  base = base ? base + 1 : pgm_name;
  const size_t n = strlen(base);
  for (const char *p = list; *p;) {
    while (*p == ' ' || *p == ',' || *p == ';') ++p;
    const char *end = p;
    while (*end && *end != ' ' && *end != ',' && *end != ';') ++end;
    if (static_cast<size_t>(end - p) == n && n && strncasecmp(p, base, n) == 0) return true;
    p = end;
  }
  return false;
}

long monotonic_millis() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long>(t.tv_sec) * 1000L + t.tv_nsec / 1000000L;
}

// Method 3: the debug host from "host[:port]", tried for 3000 ms, one
// second apart. 0, or the exit code 7 or 6 of the refusal with its message.
int attach_debug_host(const char *spec, const char **message) {
  char host[256];
  snprintf(host, sizeof host, "%s", spec ? spec : "");
  int port = kDebugPort;
  if (char *colon = strrchr(host, ':')) {
    *colon = '\0';
    port = atoi(colon + 1);
  }
  if (tracing(0)) eprintf("Connecting to %s on port %d\n", host, port);
  AGS_startup();
  const long first = monotonic_millis();
  for (;;) {
    const AHandle connection = AGS_clnt_make_conn(static_cast<unsigned short>(port), host, nullptr);
    if (connection) {
      Athin_set_socket(reinterpret_cast<void *>(static_cast<uintptr_t>(connection)));
      // The debugger is the display host's: background mode 3.
      *Aui_wb_background_debugging() = 3;
      dbginfo.background = 3;
      return 0;
    }
    if (monotonic_millis() - first >= kConnectMillis) break;
    if (tracing(0)) eputs("\tconnection failed, retrying...\n");
    Asleep(100);
  }
  AGS_shutdown();
  *message = "Unable to attach to debug host";
  return kExitDebugHost;
}

}  // namespace

void Aend_exit_procedure_call(void) {
  if (g_exit_procedure_calls > 0 && Asetjmp_find(kStopFrame)) Alongjmp(kStopFrame, 1);
}

extern "C" {

COBEXEC_API void AcleanupCallDepthStack(int depth) {
  while (CallDepthStackTop >= 0 && CallDepthStack[CallDepthStackTop] >= depth) {
    --CallDepthStackTop;
    if (tracing(3)) eprintf("Cleaning up CallDepthStackTop to %d\n", CallDepthStackTop);
  }
  if (CallDepthStackTop < 0) Aembedded_call = 0;
}

COBEXEC_API int cobol(const char *name, int count, ArgumentDescriptor *params, void *) {
  return call_program(name, count, params, 0);
}

COBEXEC_API int cobol_no_stop(const char *name, int count, ArgumentDescriptor *params, void *) {
  const int saved = Astop_run_returns;
  Astop_run_returns = 1;
  const int result = call_program(name, count, params, 0);
  Astop_run_returns = saved;
  return result;
}

COBEXEC_API int cobol_exit_code(char *buffer, int size) {
  if (buffer && size > 0) snprintf(buffer, static_cast<size_t>(size), "%s", AcobolExitMessage ? AcobolExitMessage : "");
  return AcobolExitCode;
}

COBEXEC_API ZakSubRoutine zak_register_sub(ZakSubRoutine routine) {
  ZakSubRoutine previous = Aregistered_sub;
  Aregistered_sub = routine;
  return previous;
}

COBEXEC_API void zak_cancel(const char *name) {
  if (tracing(0)) eprintf("zak_cancel(\"%s\")\n", name ? name : "");
  if (name) cancl_pgm(name, 0, 0);
}

COBEXEC_API void zak_unload(const char *name, int count) {
  if (tracing(0)) eprintf("zak_unload(\"%s\", %d)\n", name ? name : "", count);
  cancel_all();
  zak_unload_all();
}

COBEXEC_API int zak_cobol(zak_cobol_info *caller) {
  if (tracing(0)) eputs("In zak_cobol()\n");
  // Never more than our own record holds (80 bytes, 56 in the i386 build).
  const uint64_t room =
      caller ? (caller->a_cobol_info_size < sizeof(zak_cobol_info) ? caller->a_cobol_info_size : sizeof(zak_cobol_info)) : 0;
  if (g_last_exit_code == kExitSignal || g_last_exit_code == kExitFatal)
    return refuse(caller, room, kExitFatal, "Illegal call", 0);
  if (g_last_exit_code == kExitHalted) return refuse(caller, room, kExitFatal, "Call info version error", 0);
  if (!caller) return refuse(nullptr, 0, kExitFatal, "Call info version error", 0);
  // Before start-up (or after a shut-down) there is no runtime to run in;
  // nothing was tried, so a later call after start-up is not refused.
  if (!Aruntime_initialized) {
    const int last = g_last_exit_code;
    refuse(caller, room, kExitFatal, "Illegal call", 0);
    g_last_exit_code = last;
    return -1;
  }
  zak_cobol_info info;
  if (caller->a_cobol_info_size != sizeof info) {
    if (!A_ignore_version) return refuse(caller, room, kExitFatal, "Call info version error", 0);
    if (tracing(0)) eputs("\tignoring call info version errors\n");
    memset(&info, 0, sizeof info);
    memcpy(&info, caller, static_cast<size_t>(room));
    info.a_cobol_info_size = sizeof info;
  } else {
    memcpy(&info, caller, sizeof info);
  }
  trace_record(info);

  int method = info.debug_method;
  if (const int forced = ACGetValueShort("A_DEBUG", 0)) {
    method = forced;
    if (tracing(0)) eprintf("\tA_DEBUG           = %d\n", forced);
  }
  if (listed_for_debugging(info.pgm_name)) {
    method = 1;
    if (tracing(0)) eprintf("DEBUG %s\n", info.pgm_name);
  }
  const bool no_stop = (info.flags & ZAK_COBOL_NO_STOP) != 0;
  const int saved_stop_returns = Astop_run_returns;
  if (no_stop) Astop_run_returns = 1;
  auto restore = [&] {
    if (no_stop) Astop_run_returns = saved_stop_returns;
  };

  bool started_debugging = false;
  if (method) {
    if (ACGetValueBool("DEBUG_NEWCOPY", 0)) zak_unload_all();
    if (!Adbg_ready) {
      // A display host is attached when the process is an application
      // host, or was made one (host type 2) after the screen manager's
      // set-up: the socket completes that start.
      const bool display_host = Aui_w_application_host()[0] != '\0' || Aget_host_type(0) == A_HOST_APPLICATION;
      if (method == 1 || method == 2) {
        // Background debugging on the device: the screen manager's, once
        // it takes the method and device.
        if (display_host) {
          restore();
          return refuse(caller, room, kExitFatal, "Thin client debugging turned on", 0);
        }
      } else if (method == 3) {
        if (!display_host) {
          restore();
          return refuse(caller, room, kExitFatal,
                        "Thin client debugging not turned on (A_DEBUG_USING_THIN not set)", 0);
        }
        const char *message = nullptr;
        if (const int code = attach_debug_host(info.debug_method_string, &message)) {
          restore();
          return refuse(caller, room, code, message, 0);
        }
      }
      const int terminal = w_init("IS");
      if (terminal > 0) {
        restore();
        return refuse(caller, room, kExitFatal, "Terminal initialization failed", terminal);
      }
      if (!init_debug()) {
        restore();
        return refuse(caller, room, kExitFatal, "Debugger failed to initialize", 0);
      }
      if (Athin_is_socket_ready()) {
        jmp_buf *volatile frame = Asetjmp_new(kStopFrame);
        if (frame && setjmp(*frame)) {
          restore();
          return refuse(caller, room, kExitFatal, "Debugger client terminated connection", 0);
        }
        Athin_send_host_info();
        if (frame) Asetjmp_remove(kStopFrame);
      }
      if (!g_debug_name[0]) {
        snprintf(g_debug_name, sizeof g_debug_name, "%s", info.pgm_name ? info.pgm_name : "");
        g_debug_count = 0;
        g_debug_terminal = terminal;
        started_debugging = true;
      }
    }
    if (g_debug_name[0] && info.pgm_name && strcmp(g_debug_name, info.pgm_name) == 0) ++g_debug_count;
  }

  Aembedded_call = 1;
  const bool exit_procedure = in_error_or_exit_procedure == 2;
  if (exit_procedure) ++g_exit_procedure_calls;
  const int result = call_program(info.pgm_name, info.num_params, info.params, (info.flags & ZAK_COBOL_CACHE) ? 1 : 0);
  if (exit_procedure) --g_exit_procedure_calls;
  Aembedded_call = CallDepthStackTop >= 0 ? 1 : 0;
  restore();

  if (started_debugging) {
    shutdown_debug();
    if (g_debug_terminal != -1) w_exit(0);
    g_debug_name[0] = '\0';
    g_debug_count = 0;
  }

  zak_cobol_info out;
  memset(&out, 0, sizeof out);
  out.exit_code = AcobolExitCode;
  if (AcobolExitMessage && *AcobolExitMessage) {
    snprintf(g_exit_message, sizeof g_exit_message, "%s", AcobolExitMessage);
    const size_t n = strlen(g_exit_message);
    if (n > 0 && g_exit_message[n - 1] == '\n') g_exit_message[n - 1] = '\0';
  } else {
    snprintf(g_exit_message, sizeof g_exit_message, "%s",
             out.exit_code == kExitHalted ? "Runtime halted during debugging" : "");
  }
  out.exit_msg = g_exit_message;
  out.signal_number = AcobolSignalNumber;
  out.call_error = *Astdlib_A_call_err();
  out.return_code = *Astdlib_return_code();
  write_out_fields(caller, room, out);
  trace_out(out, result);
  g_last_exit_code = out.exit_code;
  return result;
}

}  // extern "C"
