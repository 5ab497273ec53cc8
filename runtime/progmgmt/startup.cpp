// The start-up of a run: zak_initv brings every piece up in a fixed order
// (configuration, error file, terminal, thread records, file systems,
// queues) and remembers its result, so that a second call does nothing.
// A failing step ends the process through os_stop, so the sequence holds
// no object with a destructor (the jump-mark rule of the support library).
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cobexec/osrt.h"
#include "cobexec/xconfig.h"
#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/cmdscan.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/hostmode.h"
#include "kelmo/hosttype.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/mpe.h"
#include "runtime/internal/program.h"
#include "kelmo/ptimer.h"
#include "kelmo/shlib.h"
#include "kelmo/statusw.h"
#include "runtime/internal/callindex.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/internal/errexit.h"
#include "runtime/progmgmt/errfile.h"
#include "runtime/progmgmt/thindbg.h"
#include "runtime/internal/options.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/uihooks.h"
#include "runtime/internal/msgtext.h"

int Aruntime_initialized = 0;
int Aterminal_open = 0;
int Amain_loaded = 0;
int Atrace_level = 0;
int Astartup_result = 0;
SharedLibrary AmainProgramLibraryHandle = 0;
const char *argv0 = nullptr;
char Acmd_line[kCmdLineSize];
int Ano_console = 0;
int Acgi_mode = 0;
char Aterminal_name[13];
int Aexit_foreground = 0;
int Aexit_background = 0;
PeriodicTimer Aprofile_timer = 0;
int Aexfh_initialized = 0;

namespace {

constexpr const char *kDebugWaitFile = "/tmp/.zakdbg";
int g_std_stream_index = -1;
int g_cmd_line_type = 0;
AHandle g_cmd_line = 0;
char *g_cmd_words[kMaxCmdLineArgs + 1];
int g_in_windows = 0;

const AHandleType kCmdLineType = {0, {0, 0}, 0, nullptr, nullptr};


void trace_line(const char *format, int value) {
  if (Atrace_level > 0) eprintf(format, value);
}

// Step 22: the runtime texts from message 1103 of the message file.
void translate_runtime_texts() {
  // "TEXT_001" to "TEXT_036", made by hand: a formatted print per name
  // costs more than the rest of the loop.
  char name[] = "TEXT_000";
  for (int n = 1; n <= 36; ++n) {
    name[6] = static_cast<char>('0' + n / 10);
    name[7] = static_cast<char>('0' + n % 10);
    const char *value = ACGetValueRaw(name, 0);
    if (!value) continue;
    // The catalog answers with the default itself when it has no such line.
    static const char kNoLine[] = "";
    const char *line = message_get(1103, n - 1, kNoLine);
    if (line != kNoLine && strcmp(line, value) != 0) ACSetValueRaw(name, 0, line);
  }
}

// Step 26 and 41: the configuration file and where its name came from.
void load_configuration_file() {
  if (*Aui_w_plugin() || *Aui_w_activex() || Aoptions.secured_plugin ||
      Aoptions.embedded_config)
    return;
  const char *name = Xconfig.config_file[0] ? Xconfig.config_file : nullptr;
  if (!name) {
    const char *env = getenv("A_CONFIG");
    name = env && *env ? env : "/etc/cblconfig";
    if (!Aset_config_file_name(name)) return;
    name = Xconfig.config_file;
  }
  ACLoadFile(name, 0, 0, 1);
  if (ACGetValueBool("COLLECT_CFGMGR_STATS", 0)) ACCollectStats(1, 0);
}

void load_embedded_configuration() {
  if (!Aoptions.secured_plugin && !Aoptions.embedded_config) return;
  // Object libraries are not readable yet: the configuration member cannot
  // be opened, so the run goes on with what the environment gave.
  if (Xconfig.listing) {
    cobexec::eprint_message(858, "Runtime version %1\n", Aruntime_version);
    ACShowChanges(1, 0);
  }
  if (!Aoptions.secured_plugin) ACCheckEnvironment(0);
  if (ACGetValueBool("COLLECT_CFGMGR_STATS", 0)) ACCollectStats(1, 0);
}

// Step 30's message for a failure kind of w_init.
void terminal_failure(int kind) {
  const char *text = "";
  char line[A_MESSAGE_BUFFER];
  switch (kind) {
    case 1: text = message_get(863, 0, "TERM not set in environment"); break;
    case 5: text = message_get(612, 0, "Not enough memory"); break;
    case 6: text = message_get(1105, 0, "This program can only be run on a PC98 system."); break;
    case 8:
      snprintf(line, sizeof line, "Unable to create a named pipe: %d", errno);
      text = line;
      break;
    case 9:
      snprintf(line, sizeof line, "Unable to open a named pipe: %d", errno);
      text = line;
      break;
    case 2: case 3: case 4: text = Aui_w_errmsg(); break;
    default: break;
  }
  eprintf("%s\n", text);
  os_stop(255);
}

void immediate_shutdown(void) {
  Astop_run_returns = 0;
  stop_runtime(253, A_STOP_NORMAL, nullptr);
}

void at_exit_stop(void) {
  Aexfh_initialized = 0;
  // Runs the shut-down without exiting again.
  if (Aruntime_initialized) stop_runtime(253, A_STOP_ORDERLY, nullptr);
}

bool at_exit_registered = false;

// The profiler's tick: the profile type travels as the timer's argument.
void profile_tick(void *argument, long ticks) {
  AprofileTickOccurred(static_cast<int>(reinterpret_cast<intptr_t>(argument)), ticks);
}

// Ten milliseconds of processor time per tick, as the profile's
// Usecs-Per-Tick reports.
constexpr long kProfileTickMs = 10;

// The screen manager asks about a window; the runtime's test does not need
// to know which.
int activate_ok(AHandle window) { return AtestWindowActivation(static_cast<int>(window)); }

void start_terminal() {
  if (Ano_console) {
    *Aui_w_in_file() = 1;
    *Aui_w_out_file() = 1;
    return;
  }
  const int kind = w_init("IS");
  if (kind != 0) terminal_failure(kind);
  Aterminal_open = 1;
  if (Athin_is_socket_ready()) Athin_send_host_info();
  if (AClSetGetPwdFunc) AClSetGetPwdFunc(AGetPwdViaTermMgr);
  WTERMINAL info;
  if (!w_terminal(&info)) info.graphical = 0;
  g_in_windows = 1;
  *Aui_w_timer_cancelled() = AcancelAcceptBeforeTime;
  *Aui_w_set_obj_exception() = reinterpret_cast<UI_PROC>(ASetObjException);
  *Aui_w_activate_ok() = activate_ok;
  *Aui_w_error_text() = reinterpret_cast<UI_PROC>(Actl_event_proc);
  if (!ACGetValueBool("TEST_CHAR", 0) && info.graphical) Aset_host_type(0, 2);
  w_mouse(10, 0);
  if (Xconfig.keystroke_file && !w_keybuf(9, Xconfig.keystroke_file, 0))
    cobexec::eprint_message(793, "Cannot open '%1'\n", Xconfig.keystroke_file);
}

// The main window's title: the screen manager reads it through its state
// record when it makes the main window.
char *main_title_text() {
  static char title[256];
  *Aui_w_main_title() = title;
  return title;
}

void set_window_title(const char *program) {
  const char *title = ACGetValueString("WINDOW_TITLE", 0);
  char *main_title = main_title_text();
  if (title && *title) {
    snprintf(main_title, 256, "%s", title);
    return;
  }
  char made[256];
  Aprogram_title(program, made, sizeof made);
  if (!made[0]) return;
  ACSetValueString("WINDOW_TITLE", 0, made);
  snprintf(main_title, 256, "%s", made);
}

}  // namespace

// ---- The command line copy ----

int Acopy_cmd_line(int argc, char **argv) {
  if (argc < 0) argc = 0;
  // Words beyond the pointer table are not kept: the copy is what the run
  // sees of its command line.
  if (argc > kMaxCmdLineArgs) argc = kMaxCmdLineArgs;
  if (!g_cmd_line_type) g_cmd_line_type = H_declare(&kCmdLineType);
  if (g_cmd_line_type <= 0) return 0;
  size_t total = 1;
  for (int i = 0; i < argc; ++i) total += strlen(argv[i] ? argv[i] : "") + 1;
  if (total > 0xFFFFFFF) return 0;
  g_cmd_line = HBUILDV(g_cmd_line_type, static_cast<unsigned>(total), nullptr, __FILE__, __LINE__,
                       "cmd-line buf", nullptr);
  char *buffer = g_cmd_line ? static_cast<char *>(H_get(g_cmd_line, g_cmd_line_type)) : nullptr;
  if (!buffer) return 0;
  char *p = buffer;
  for (int i = 0; i < argc; ++i) {
    const char *w = argv[i] ? argv[i] : "";
    const size_t n = strlen(w) + 1;
    memcpy(p, w, n);
    g_cmd_words[i] = p;
    p += n;
  }
  g_cmd_words[argc] = nullptr;
  *Astdlib_main_argc() = argc;
  *Astdlib_main_argv() = g_cmd_words;
  return 1;
}

void AFreeCmdLine(void) {
  if (g_cmd_line_type > 0) H_undeclare(g_cmd_line_type);
  g_cmd_line_type = 0;
  g_cmd_line = 0;
  g_cmd_words[0] = nullptr;
  *Astdlib_main_argv() = nullptr;
  *Astdlib_main_argc() = 0;
}

void Afill_cmd_line(int count, char **words) {
  memset(Acmd_line, ' ', sizeof Acmd_line);
  size_t at = 0;
  for (int i = 0; i < count && words && words[i]; ++i) {
    if (i > 0 && at < sizeof Acmd_line) ++at; // one blank between words
    const size_t n = strlen(words[i]);
    const size_t room = sizeof Acmd_line - at;
    const size_t take = n < room ? n : room;
    memcpy(Acmd_line + at, words[i], take);
    at += take;
    if (at >= sizeof Acmd_line) break;
  }
}

// ---- Debugger wait ----

int Adebug_wait_seconds(const char *path) {
  // Another local user must not be able to stall every start: only a regular
  // file that belongs to the user running the runtime, or to root, counts.
  // The open neither follows a link nor waits on a planted FIFO.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (st.st_uid != geteuid() && st.st_uid != 0)) {
    close(fd);
    return 0;
  }
  char line[64];
  const ssize_t n = read(fd, line, sizeof line - 1);
  close(fd);
  if (n <= 0) return 0;
  line[n] = '\0';
  char *end = nullptr;
  const long seconds = strtol(line, &end, 10);
  if (end == line || seconds <= 0) return 0;
  return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

void debug_wait(void) {
  const int seconds = Adebug_wait_seconds(kDebugWaitFile);
  if (seconds > 0) sleep(static_cast<unsigned>(seconds));
}

void Areset_startup(void) {
  Astartup_result = 0;
  Acgi_mode = 0;
  Ano_console = 0;
  Amain_loaded = 0;
  g_std_stream_index = -1;
}

// ---- The runtime's own initialisation ----

extern "C" {

COBEXEC_API void Ainit_runtime(void) {
  init_convert();
  Aclear_conio_data();
  if (Aoptions.app_host) {
    char name[32];
    snprintf(name, sizeof name, "at%ld", static_cast<long>(getpid()));
    snprintf(Aterminal_name, sizeof Aterminal_name, "%.12s", name);
  } else {
    const char *tty = ttyname(0);
    if (tty && strncmp(tty, "/dev/", 5) == 0) tty += 5;
    snprintf(Aterminal_name, sizeof Aterminal_name, "%.12s", tty ? tty : "");
  }
  Aexit_foreground = 8;
  Aexit_background = 1;
}

COBEXEC_API int zak_initv(int argc, char **argv) {
  debug_wait();
  if (Astartup_result) return Astartup_result;
  // The modes a loaded program turns on hold for its run only: a run after
  // a shut-down that returned starts without them.
  hp3000cobol = 0;
  Aimplied_starts = 0;
  // Nor with a reference modification that a function called before the
  // shut-down left pending: the run's first operand would be cut to it.
  Arca.refmod = 0;
  Arca.refstart = Arca.refsize = Arca.refstart2 = Arca.refsize2 = 0;
  Arca.elemsize = 1;

  CheckRuntimeArgs(argc, argv, 1);
  static const ACVarDef kPrefix[] = {
      {"SHARED_LIBRARY_PREFIX", AC_RAW, 0, nullptr, 0, nullptr, 0}};
  ACDefineVariables(kPrefix, 1, 0);
  ACSetValueRaw("SHARED_LIBRARY_PREFIX", 0, "/opt/zakcorp/812/lib /opt/zak/lib");

  *Astdlib_main_argc() = argc;
  if (!Acopy_cmd_line(argc, argv)) os_stop(255);
  // The rest of start-up reads the copy.
  argc = *Astdlib_main_argc();
  argv = *Astdlib_main_argv();

  const int stream_index = os_set_std_streams(stdin, stdout, stderr);
  if (stream_index >= 0) g_std_stream_index = stream_index;
  RegisterEPrintf(runtime_eprintf);

  AmainProgramLibraryHandle = Ashlib_Load(nullptr);
  SetClientFunctions();
  Aregister_ui_hooks();

  argv0 = argc > 0 ? argv[0] : "";
  char message_error[A_MESSAGE_BUFFER];
  if (!message_init(message_error)) eprintf("%s\n", message_error);

  const int user_options = exam_args(argc, argv);
  if (user_options < 0) os_stop(255);
  int flags = 0;
  const int parsed = parse_runtime_options(argc - 1, argv + 1, user_options, &flags);
  if (parsed < 0) os_stop(255);
  if (parsed > argc - 1) Aunknown_option();
  const int result = parsed + 1;

  if (Aoptions.wait_mode) {
    const int kind = wb_input_to_pipe();
    if (kind != 0) terminal_failure(kind);
    if (Aoptions.restart) execvp(argv[0], argv);
    os_stop(0);
  }
  if (Aoptions.restart) eputs(message_get(1853, 0, "--restart ignored\n"));

  if (!Aoptions.no_zaksw) {
    const int zaksw = Aparse_zaksw(user_options, &flags);
    if (zaksw < 0) os_stop(255);
  }

  Ano_console = Xconfig.no_console;
  if (dbginfo.requested) {
    Ano_console = 0;
    if (!Aoptions.zakconnect_server) dbginfo.background = 1;
  }
  if (!isatty(0) || !isatty(1) || *Aui_w_teefile()) Ano_console = 0;

  if (Aoptions.import_mode && !Aoptions.thin_socket) Aoptions.import_mode = 0;
  if (Xconfig.input_file && !os_freopen(Xconfig.input_file, "r", stdin)) {
    perror(Xconfig.input_file);
    os_stop(255);
  }
  if (Xconfig.output_file &&
      !os_freopen(Xconfig.output_file, Xconfig.output_append ? "a" : "w", stdout)) {
    perror(Xconfig.output_file);
    os_stop(255);
  }

  if (!Aopen_error_file(argv0)) os_stop(255);
  Ainit_call_index();
  os_init(Ano_console);

  if (Aoptions.called_from_cics) {
    const char *thin = getenv("A_DEBUG_USING_THIN");
    if (thin && strtol(thin, nullptr, 10) != 0) Aset_host_type(0, 2);
  }

  w_init_cfg();
  Aset_thin_mirroring(Aui_w_application_host()[0] != '\0');

  if (Xconfig.listing) {
    cobexec::eprint_message(858, "Runtime version %1\n", Aruntime_version);
    ACShowChanges(1, 0);
  }
  ACCheckEnvironment(0);
  ACShowChanges(0, 0);
  Adefine_runtime_variables();
  i_init_cfg();
  FileOps *ops = GetFileOpsPtr();
  if (ops && ops->configuration_loaded) ops->configuration_loaded();
  if (Xconfig.listing) ACShowChanges(1, 0);
  if (ZakConnectStartupFunc) ZakConnectStartupFunc();
  ACCheckEnvironment(0);

  translate_runtime_texts();

  Ainit_runtime();
  Aruntime_initialized = 1;
  const char *cgi = getenv("A_CGI");
  Acgi_mode = Aoptions.cgi_mode || (cgi && strtol(cgi, nullptr, 10) > 0);
  if (Acgi_mode) SetPreferredEnv(8);

  if (Aoptions.version_level > 0) {
    Aprint_banner(Aoptions.version_level - 1);
    os_stop(0);
  }

  AinitArchive();
  dbc_init(-1);
  if (flags & OPT_FLAG_S) ACSetValueShort("QUIT_MODE", 0, -2);
  if (flags & OPT_FLAG_W) {
    ACSetValueBool("MAKE_ZERO", 0, 0);
    ACSetValueTinyint("WARNINGS", 0, 0);
  }
  if (Aoptions.called_from_cics) {
    ACSetValueShort("TRACE_STYLE", 0, 23);
    ACSetValueBool("FILE_TRACE_FLUSH", 0, 1);
    ACSetValueBool("SHUTDOWN_MESSAGE_BOX", 0, 0);
  }

  load_configuration_file();

  const int socket_trace = ACGetValueShort("A_SOCKET_TRACE", 0);
  (void)socket_trace; // the socket layer's trace starts with the socket layer
  // A run serving a CGI server may show its debugger on a display host.
  (void)Aconnect_thin_debugger(Aoptions.cgi_server_port, ACGetValueString("TC_DEBUGGER", 0));

  if (flags & OPT_FLAG_N) ACSetValueBool("SPACES_ZERO", 0, 1);
  if (flags & OPT_FLAG_U) ACSetValueBool("CHECK_USING", 0, 0);
  if (ACGetValueBool("CALLED_FROM_CICS", 0) || Aoptions.called_from_cics)
    ACSetValueBool("RECURSION", 0, 1);
  Atrace_level = ACGetValueShort("A_TRACE", 0);
  if (Atrace_level > 2) ACShowChanges(1, 0);
  if (Atrace_level > 2) {
    const char *file = Aclient_library_file();
    if (file) eprintf("SetClientFunctions() loaded %s\n", file);
    else eputs("SetClientFunctions() failed\n");
  }
  if (Atrace_level > 0) {
    eputs("In zak_initv()\n");
    eprintf("\targc              = %d\n", argc);
    for (int i = 0; i < argc; ++i) eprintf("\targv[%02d]          = %s\n", i, argv[i]);
  }
  if (Xconfig.listing) {
    if (Aoptions.thin_socket)
      eprintf("Thin client socket uses descriptor %d\n", Asocket_descriptor(Aoptions.thin_socket));
    if (Aoptions.rcl_socket)
      eprintf("Distributed processing socket uses descriptor %d\n",
              Asocket_descriptor(Aoptions.rcl_socket));
    if (Aoptions.external_socket)
      eprintf("External socket uses descriptor %d\n", Asocket_descriptor(Aoptions.external_socket));
  }
  if (Aoptions.thin_socket) {
    // A display host of another protocol must not be talked to at all.
    const AHandle connection = Asocket_connection(Aoptions.thin_socket);
    if (!Athin_set_socket(reinterpret_cast<void *>(static_cast<uintptr_t>(connection)))) {
      eprintf("%s\n", Athin_refusal());
      os_stop(255);
    }
    Athin_send_saved_config_settings();
  }
  if (Acgi_mode) ACSetValueBool("CGI", 0, 1);
  if (ACGetValueBool("NO_CONSOLE", 0)) Ano_console = 1;
  const char *title = ACGetValueString("WINDOW_TITLE", 0);
  if (title && *title) snprintf(main_title_text(), 256, "%s", title);

  int name_index = result;
  const char *program = Aget_program_name(argc, argv, &name_index);
  if (strcmp(program, "cbl.out") != 0) set_window_title(program);

  start_terminal();

  w_signal(0, reinterpret_cast<void *>(A_quit));
  w_signal(2, reinterpret_cast<void *>(A_quit));
  const char *icon = ACGetValueString("ICON", 0);
  if (icon && *icon) w_icon(icon);

  // A debugger that cannot start has said why; the program runs without it.
  if (dbginfo.requested) (void)init_debug();

  if (!Astart_threads()) Amem_failure();

  Ainit_files();
  if (!Aopen_deferred_error_file(argv0)) os_stop(255);

  *Aui_w_immediate_shutdown() = immediate_shutdown;
  if (AStartup(program) != 0) os_stop(255);

  load_libraries();
  load_embedded_configuration();

  if (Aoptions.profiling) {
    // The type is the sampling word (COUNTER: the statement markers poll);
    // the "-p0" flag is a field of its own. The timer is deferred: its
    // ticks reach the profiler only at the interpreter's safe points.
    const int type = ACGetValueTinyint("PROFILE_TYPE", 0);
    dbginfo.profile_sampling = static_cast<unsigned char>(type == 1);
    if (!Aprofile_timer) Aprofile_timer = os_create_periodic_timer(profile_tick, kProfileTickMs, 1, 1);
    if (Aprofile_timer)
      os_start_periodic_timer(Aprofile_timer, reinterpret_cast<void *>(static_cast<intptr_t>(type)));
    AGetProfileFilename(nullptr, 0, 1);
    AprintProfileHeader();
  }
  if (ACGetValueBool("PRELOAD_JAVA_LIBRARY", 0)) AInitJavaRuntime();

  Aexfh_initialized = 1;
  if (!at_exit_registered) {
    atexit(at_exit_stop);
    at_exit_registered = true;
  }

  trace_line("Leaving zak_initv()\n", 0);
  trace_line("\tretval            = %d\n", result);
  Astartup_result = result;
  return result;
}

}  // extern "C"
