// "C$PYTHON": the entry and its dispatcher, the settings list, the bridge
// log, the interpreter start, script runs in the runtime's process, and the
// portal paths.
#include <dirent.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/statusw.h"
#include "runtime/cblpython/pybind.h"
#include "runtime/internal/services.h"

// Runs Python scripts for COBOL programs and carries values both ways. A call enters at c_python,
// and C2P_DoCmd picks the function by the number in the first argument. C2P_Call and C2P_Run
// either hand the work to a service or start the interpreter in this process through
// _c2p_start_python and run the script in its main module. The settings pairs, the log and the
// interpreter are shared by the whole process, so C2P_Init must come before the first start for
// its pairs to count there. Script failures are reported mainly through RETURN-CODE, not through
// the function result.
extern "C" char **environ;

namespace cobexec::python {

int Apython_class;

namespace {

FILE *g_log;

// The settings pairs of C2P_Init, set once per process.
bool g_settings_set;
ArgumentDescriptor *g_settings;
int g_settings_count;
char **g_setting_names;

bool g_started;
bool g_reload_environment;
PyObject *g_main;  // the main module (borrowed from the interpreter)

}  // namespace

// Opens the log named by A_PYTHONLOGFILE once; true when there is none to
// open or it is open.
bool _log_init();

bool log_open() { return g_log != nullptr; }

// Does nothing without an open log, so callers need no check of their own. A message is cut at
// 2046 characters. The flush after each line keeps the log complete even if a script brings the
// process down.
void log(const char *fmt, ...) {
  if (!g_log) return;
  char message[2047];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(message, sizeof message, fmt, ap);
  va_end(ap);
  char stamp[32];
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  fprintf(g_log, "[%s] %s\n", stamp, message);
  fflush(g_log);
}

// The directory of the running program (its path read within limit bytes),
// cut at its last backslash, else its last slash; "" when unreadable.
std::string executable_directory(size_t limit) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(getpid()));
  // readlink writes no terminating NUL and may fill the whole length it is given, so one byte of
  // path is kept back. For /opt/v/bin/cobexec the function returns /opt/v/bin.
  const ssize_t n = readlink(link, path, limit < sizeof path - 1 ? limit : sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  char *cut = strrchr(path, '\\');
  if (!cut) cut = strrchr(path, '/');
  if (cut) *cut = '\0';
  return path;
}

namespace {

// Asks three sources in turn: the pairs from C2P_Init, the runtime configuration, then ACGetEnv.
// The first non-empty value wins and its stored length is returned; with no value the result is 0
// and the buffer is empty.
int GetConfig(const char *name, char *buffer, int size = 2048) {
  buffer[0] = '\0';
  if (g_settings) {
    if (ArgumentDescriptor *value = ArgsDict_Get(g_settings, g_settings_count, name)) {
      // The item is a fixed-length field that need not hold a NUL, so a_size bounds the scan.
      // Trailing blanks and tabs are dropped: "ab" padded to 5 bytes gives 2. A field of blanks
      // gives 0 and falls through to the next source.
      size_t n = strnlen(reinterpret_cast<const char *>(value->a_address), static_cast<size_t>(value->a_size));
      while (n > 0 && (value->a_address[n - 1] == ' ' || value->a_address[n - 1] == '\t')) --n;
      if (n > 0) {
        if (n >= static_cast<size_t>(size)) n = static_cast<size_t>(size) - 1;
        memcpy(buffer, value->a_address, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
      }
    }
  }
  if (const char *v = ACGetValueRaw(name, 0); v && *v) {
    snprintf(buffer, static_cast<size_t>(size), "%s", v);
    return static_cast<int>(strlen(buffer));
  }
  if (ACGetEnv(name, buffer, size) > 0) return static_cast<int>(strlen(buffer));
  buffer[0] = '\0';
  return 0;
}

// The decimal value of a setting; fallback when it has none.
bool setting_number(const char *name, long *value) {
  char text[2048];
  // Leaves *value unwritten when there is no setting, so callers may read it only after true. Text
  // that does not begin with a number still counts as a setting, with the value 0.
  if (GetConfig(name, text) == 0) return false;
  *value = strtol(text, nullptr, 10);
  return true;
}


bool is_directory(const std::string &path) {
  if (path.empty()) return false;
  // opendir needs read permission, so a directory that cannot be read counts as missing.
  DIR *d = opendir(path.c_str());
  if (!d) return false;
  closedir(d);
  return true;
}

// Returns the length really stored: 10 characters into a buffer of size 8 give 7.
int fill(char *buffer, int size, const std::string &text) {
  if (!buffer || size <= 0) return 0;
  snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
  return static_cast<int>(strlen(buffer));
}

bool ends_with(const std::string &s, const char *tail) {
  const size_t n = strlen(tail);
  // The size is compared first because s.size() - n would wrap round for a string shorter than the
  // tail.
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Release routine of the handle class. The slot owns one reference, and setting it to null
// afterwards keeps a second release from dropping that reference again.
void release_handle(AHandle handle) {
  auto **slot = static_cast<PyObject **>(H_get(handle, Apython_class));
  if (slot && *slot) {
    py_decref(*slot);
    *slot = nullptr;
  }
}

}  // namespace

// The fetch empties the interpreter's error indicator and hands over its three references, so all
// three are dropped here. An error left pending would surface in a later, unrelated interpreter
// call.
void clear_error() {
  if (!pfPyErr_Occurred()) return;
  PyObject *t, *v, *tb;
  pfPyErr_Fetch(&t, &v, &tb);
  py_decref(t), py_decref(v), py_decref(tb);
}

PyObject *main_module() { return g_main; }

// The interpreter's pending error, into the log with its traceback.
void print_passed_error() {
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  pfPyErr_Fetch(&type, &value, &traceback);
  // An error raised inside the interpreter may come as its type and the
  // arguments of the exception still to be made (a syntax error does).
  if (type && value && reinterpret_cast<PyObject *>(value->type) != type) {
    // A tuple is spread over the constructor's arguments, while another value is passed as one
    // argument: the tuple ('bad', 5) leads to type('bad', 5).
    const bool arguments = value->type->tp_name && strcmp(value->type->tp_name, "tuple") == 0;
    PyObject *made = arguments ? pfPyObject_CallObject(type, value) : pfPyObject_CallFunctionObjArgs(type, value, nullptr);
    if (made) {
      py_decref(value);
      value = made;
    } else {
      // Only the failure to build the exception is dropped; the original value stays and is
      // reported as it came.
      clear_error();
    }
  }
  char text[4096];
  printed(value, text, sizeof text);
  log("print_passed_error(): ERROR in python script: %s", text);
  if (g_log && g_main) {
    // The catcher is installed only if the log was open when the interpreter started, so this
    // lookup may fail. Its error is cleared below, before the traceback module is imported.
    PyObject *catcher = pfPyObject_GetAttrString(g_main, "stderrCatcher");
    PyObject *data = catcher ? pfPyObject_GetAttrString(catcher, "data") : nullptr;
    const char *collected = data ? pfPyString_AsString(data) : nullptr;
    if (collected && *collected) log("%s", collected);
    py_decref(data);
    py_decref(catcher);
    clear_error();
  }
  if (value) {
    PyObject *module = pfPyImport_ImportModule("traceback");
    // An error met before the script ran (a syntax error) has no traceback.
    PyObject *format =
        module ? pfPyObject_GetAttrString(module, traceback ? "format_exception" : "format_exception_only") : nullptr;
    PyObject *lines = !format     ? nullptr
                      : traceback ? pfPyObject_CallFunctionObjArgs(format, type, value, traceback, nullptr)
                                  : pfPyObject_CallFunctionObjArgs(format, type, value, nullptr);
    if (lines) {
      std::string all;
      // PyList_GetItem lends its reference, so the items are not released one by one; releasing
      // the list is enough.
      const intptr_t n = pfPyList_Size(lines);
      for (intptr_t i = 0; i < n; ++i)
        if (const char *line = pfPyString_AsString(pfPyList_GetItem(lines, i))) all += line;
      log("*** Traceback");
      log("%s", all.c_str());
      log("*** Traceback END");
    } else {
      log("print_passed_error(): cannot get full traceback!");
      clear_error();
    }
    py_decref(lines);
    py_decref(format);
    py_decref(module);
  }
  py_decref(type);
  py_decref(value);
  py_decref(traceback);
}

// An entry that fails is passed to on_error and the loop goes on, so one bad variable does not
// stop the rest. max_entry limits the length of the whole entry, name and value together, and 0
// means no limit. Only the first equals sign splits: A=b=c gives the name A and the value b=c.
void set_environment(PyObject *set_item, PyObject *(*from_string)(const char *),
                     PyObject *(*call)(PyObject *, ...), size_t max_entry, void (*on_error)()) {
  for (char **e = environ; e && *e; ++e) {
    const char *eq = strchr(*e, '=');
    if (!eq || (max_entry && strlen(*e) > max_entry)) continue;
    const std::string name(*e, static_cast<size_t>(eq - *e));
    PyObject *k = from_string(name.c_str());
    PyObject *v = from_string(eq + 1);
    PyObject *r = k && v ? call(set_item, k, v, nullptr) : nullptr;
    if (!r) on_error();
    py_decref(r);
    py_decref(k);
    py_decref(v);
  }
}

namespace {

// The process environment into os.environ through the interpreter's own
// calls: no value is ever written into source text.
void _reloadEnviron() {
  PyObject *os = pfPyImport_ImportModule("os");
  PyObject *env = os ? pfPyObject_GetAttrString(os, "environ") : nullptr;
  PyObject *set = env ? pfPyObject_GetAttrString(env, "__setitem__") : nullptr;
  // Entries are set but not deleted, so a variable since removed from the process environment
  // stays in os.environ.
  if (set) set_environment(set, pfPyString_FromString, pfPyObject_CallFunctionObjArgs, 0, clear_error);
  py_decref(set);
  py_decref(env);
  py_decref(os);
}

// Run only when the log is open. It gathers what scripts write to stderr in memory, where
// print_passed_error reads it, and keeps the earlier stream as oldstderr for _restoreStderr.
const char kCatchStderr[] =
    "import sys\n"
    "class _C2PStderrCatcher:\n"
    "    def __init__(self):\n"
    "        self.data = ''\n"
    "    def write(self, text):\n"
    "        self.data += text\n"
    "    def flush(self):\n"
    "        pass\n"
    "oldstderr = sys.stderr\n"
    "stderrCatcher = _C2PStderrCatcher()\n"
    "sys.stderr = stderrCatcher\n";

// Turns sys.exit into an ordinary exception: a script that calls sys.exit(2) without catching it
// ends as a failed run, with RETURN-CODE -1 and the message in the log.
const char kNoExit[] =
    "import sys\n"
    "def _c2p_exit(code=None):\n"
    "    raise Exception('impossibile invocare sys.exit(%s)' % (code,))\n"
    "sys.exit = _c2p_exit\n";

}  // namespace

// Returns 0 when the interpreter is ready, -3 when its library or home directory is not found and
// -1 when initialization fails. g_started is set only on success, so a call after a failure tries
// again from the beginning.
int _c2p_start_python() {
  if (g_started) return 0;
  _log_init();
  if (InitPyLibFunctions() != 0) {
    log("C2P_Init: Python27 is not installed on system");
    return -3;
  }
  // Python 2 keeps the pointers it is given for the program name and the home directory instead of
  // copying the text, so both buffers are static. These two and the optimize flag must be set
  // before Py_Initialize to take effect.
  static std::string program;
  program = executable_directory() + "/cobexec";
  pfPy_SetProgramName(program.c_str());
  long optimize;
  if (setting_number("A_PYTHONOPTIMIZE", &optimize)) {
    *pdPy_OptimizeFlag = static_cast<int>(optimize);
    log("C2P_Init: Setted PYTHONOPTIMIZE to '%d'", static_cast<int>(optimize));
  } else {
    *pdPy_OptimizeFlag = 2;
    log("C2P_Init: Setted PYTHONOPTIMIZE to DEFAULT value '%d'", 2);
  }
  log("Getting python home...");
  static char home[2048];
  // An explicit A_PYTHONHOME wins over the directory derived from the program's location. With
  // neither, the start is refused and the interpreter is not left to search for a home by itself.
  if (GetConfig("A_PYTHONHOME", home) > 0) {
    pfPy_SetPythonHome(home);
    log("C2P_Init: Setted PYTHONHOME to '%s'", home);
  } else if (_c2p_get_velnoria_pythonhome(home, sizeof home) > 0) {
    pfPy_SetPythonHome(home);
    log("C2P_Init: Setting PYTHONHOME to '%s' from get_velnoria_pythonhome()", home);
  } else {
    log("C2P_Init: PYTHONHOME not found, try with variable A_PYTHONHOME");
    return -3;
  }
  pfPy_Initialize();
  if (!pfPy_IsInitialized()) {
    log("C2P_Init: Failed to initialize Python");
    return -1;
  }
  long reload;
  if (setting_number("A_PYTHONRELOADENV", &reload)) {
    g_reload_environment = reload > 0;
    log(g_reload_environment ? "C2P_Init: Setted PYTHONRELOADENV to TRUE" : "C2P_Init: Setted PYTHONRELOADENV to FALSE");
  } else {
    g_reload_environment = false;
    log("C2P_Init: Setted PYTHONRELOADENV to DEFAULT value FALSE");
  }
  char path[2048];
  if (GetConfig("A_PYTHONPATH", path) > 0) {
    // Replaces the whole module search path. It has to wait until after Py_Initialize, because the
    // sys module must exist.
    pfPySys_SetPath(path);
    log("C2P_Init: Setted PYTHONPATH to %s", path);
  }
  g_started = true;
  declare_handle_type();
  if (g_log) {
    log("Python stderr redirected");
    pfPyRun_SimpleStringFlags(kCatchStderr, nullptr);
  }
  pfPyRun_SimpleStringFlags(kNoExit, nullptr);
  g_main = pfPyImport_AddModule("__main__");
  log("Python initialized");
  return 0;
}

namespace {

int bad_call(const char *which) {
  log("C2P_%s: Bad call. Did you put a filename to run?", which);
  return -1;
}

// Runs the script in the main module; RETURN-CODE -1 when it cannot be
// opened or fails. True when it ran.
bool run_script(const char *path) {
  // Repeated before each run when enabled, so changes made to the process environment since the
  // last script reach this one.
  if (g_reload_environment) _reloadEnviron();
  // Read-only: a script the user may only read must still run.
  PyObject *file = pfPyFile_FromString(const_cast<char *>(path), const_cast<char *>("r"));
  FILE *stream = file ? pfPyFile_AsFile(file) : nullptr;
  if (!stream) {
    clear_error();
    py_decref(file);
    log("%s: Error reading python file %s", "_real_C2P_Call", path);
    *Astdlib_return_code() = -1;
    return false;
  }
  // One dictionary serves as both globals and locals and lives as long as the interpreter. The
  // names set by C2P_Call are therefore visible to the script, and names a script leaves behind
  // are still there in the next run.
  PyObject *globals = pfPyModule_GetDict(g_main);
  constexpr int kFileInput = 257;
  PyObject *result = pfPyRun_FileExFlags(stream, path, kFileInput, globals, globals, 1, nullptr);
  py_decref(file);
  if (!result) {
    print_passed_error();
    *Astdlib_return_code() = -1;
    return false;
  }
  py_decref(result);
  return true;
}

// C2P_Call and C2P_Run return 0 after a failed start, so a code such as -3 reaches the COBOL
// program only through RETURN-CODE.
int started_or_code(const char *which) {
  const int r = _c2p_start_python();
  if (r != 0) {
    log("C2P_%s: Python is not initialized (%d)", which, r);
    *Astdlib_return_code() = r;
  }
  return r;
}

// Read again on each script call, so the setting may change between calls. A value of 1 or more
// asks for the service, and no setting means the local interpreter is preferred.
bool read_viascd() {
  long v;
  if (setting_number("A_PYTHONVIASCD", &v)) {
    log(v >= 1 ? "C2P_Init: Setted PYTHONVIASCD to 1" : "C2P_Init: Setted PYTHONVIASCD to 0");
    return v >= 1;
  }
  log("C2P_Init: Setted PYTHONVIASCD to DEFAULT value 0");
  return 0;
}

std::string item_text(ArgumentDescriptor *item) {
  // One byte more than the item's size leaves room for a NUL, and a negative size counts as 0.
  std::vector<char> buffer(static_cast<size_t>(item->a_size > 0 ? item->a_size : 0) + 1);
  if (numeric_item(item)) {
    char *text;
    GetNewStringFromNumericVal(&text, item);
    return text ? text : "";
  }
  Ac_full_str_param("C$PYTHON", item, buffer.data(), static_cast<int>(buffer.size()));
  return buffer.data();
}

}  // namespace

bool _log_init() {
  if (g_log) return true;
  char name[2048];
  // Without a log name the function succeeds and asks again next time. C2P_DoCmd calls it before
  // C2P_Init stores its pairs, so a log name given among those pairs opens the log only at the
  // following call.
  if (GetConfig("A_PYTHONLOGFILE", name) == 0) return true;
  g_log = fopen(name, "a");
  if (!g_log) {
    eprintf("C2P: _log_init: Error creating log file\n");
    return false;
  }
  return true;
}

namespace {
// The main module is neither counted nor logged, nor is a handle that
// holds no object.
bool counted(PyObject *value, char *text, size_t size) {
  if (!value) return false;
  printed(value, text, size);
  return strcmp(text, "<module '__main__' (built-in)>") != 0;
}
}  // namespace

void instance_created(PyObject *value) {
  char text[1024];
  if (!counted(value, text, sizeof text)) return;
  ++ref_count;
  log("New instance created: %s. Total references: %d", text, ref_count);
}

// Must be called while the object is still alive, since counted prints it. The same test as in
// instance_created keeps the total balanced: an object left out there is not subtracted here.
void instance_destroyed(PyObject *value) {
  char text[1024];
  if (!counted(value, text, sizeof text)) return;
  --ref_count;
  log("Instance destroyed: %s. Total references: %d", text, ref_count);
}

// One handle class serves the whole process, and a nonzero Apython_class means it is declared. A
// handle stores a single object pointer, which release_handle gives up.
void declare_handle_type() {
  if (Apython_class) return;
  AHandleType type{};
  type.size = sizeof(PyObject *);
  type.release = release_handle;
  Apython_class = H_declare(&type);
}

}  // namespace cobexec::python

using namespace cobexec::python;

extern "C" {

COBEXEC_API int32_t ref_count = 0;

// The first call wins for the life of the process, even one without pairs; later calls return 0
// and change nothing. args[0] holds the function number, so the pairs start at index 1: argc 5
// leaves 4 descriptors, two names with their values.
COBEXEC_API int C2P_Init(const char *, int argc, ArgumentDescriptor *args) {
  if (g_settings_set) return 0;
  g_settings_set = true;
  g_settings = ArgsDict_Slice(args, argc, 1);
  g_settings_count = g_settings ? argc - 1 : 0;
  ArgsDict_AllKeys(g_settings, g_settings_count, &g_setting_names);
  return 0;
}

// Releases nothing: the interpreter, the settings and the log stay in place for further calls.
COBEXEC_API int C2P_Dispose(const char *, int, ArgumentDescriptor *) { return 0; }

// args[1] is the script, and name and value items follow in pairs. Each converted value becomes a
// global of the main module before the run, and items passed by reference receive the global's
// final value afterwards. Too few arguments give the result -1; later failures in the local run
// give 0 and show in RETURN-CODE.
COBEXEC_API int C2P_Call(const char *, int argc, ArgumentDescriptor *args) {
  if (!_log_init()) eprintf("C2P_%s: Error while initializing log file\n", "Call");
  const bool via_service = read_viascd();
  if (argc < 2) return bad_call("Call");
  // The service handles the whole call, so nothing below runs and the local interpreter is not
  // started.
  if (use_service(via_service, argc, args)) {
    run_via_service(false, argc, args);
    return 0;
  }
  log("C2P_Call: NOSCD, isrun=%d", 0);
  *Astdlib_return_code() = 0;
  if (started_or_code("Call") != 0) return 0;
  // With argc 7, five items follow the function number and script positions, less one: (7 - 2) / 2
  // is 2 pairs, and the odd last item is ignored.
  const int pairs = (argc - 2) / 2;
  constexpr int kMaxPairs = 100;
  if (pairs > kMaxPairs) {
    log("%s: Bad call. Too many params (max = %d)", "_real_C2P_Call", kMaxPairs);
    *Astdlib_return_code() = -1;
    return 0;
  }
  const std::string path = item_text(&args[1]);
  PyObject *globals = pfPyModule_GetDict(g_main);
  // The names are read once, before the run, so that the copy back looks up the same globals even
  // if an item has been overwritten in the meantime.
  std::vector<std::string> names(static_cast<size_t>(pairs));
  for (int p = 0; p < pairs; ++p) {
    names[static_cast<size_t>(p)] = item_text(&args[2 + 2 * p]);
    PyObject *value = nullptr;
    CobolValueToPython(&args[3 + 2 * p], &value);
    PyObject *key = pfPyString_FromString(names[static_cast<size_t>(p)].c_str());
    // PyDict_SetItem takes references of its own, so both objects are released here whether or not
    // they were stored.
    if (key && value) pfPyDict_SetItem(globals, key, value);
    py_decref(key);
    py_decref(value);
  }
  // Values are copied back only after a successful run; a script that fails leaves the items
  // unchanged by this loop.
  if (run_script(path.c_str())) {
    int first = 0;
    for (int p = 0; p < pairs; ++p) {
      ArgumentDescriptor *item = &args[3 + 2 * p];
      if (!by_reference(item)) continue;
      const std::string &name = names[static_cast<size_t>(p)];
      // Borrowed from the dictionary, so it is not released here.
      PyObject *value = pfPyDict_GetItemString(globals, name.c_str());
      int r;
      if (!value) {
        // The script removed the name: the item stays as it was.
        log("%s: global '%s' not found after the script", "_real_C2P_Call", name.c_str());
        r = -1;
      } else {
        r = PythonValueToCobol(value, item);
      }
      if (r != 0) {
        log("BAD PARAMETER: '%s' corrotto a causa di un bug nello script '%s'", name.c_str(), path.c_str());
        // The first failing item decides RETURN-CODE, but the remaining items are still copied:
        // results of 0, -1 and 5 leave -1.
        if (first == 0) first = r;
      }
    }
    *Astdlib_return_code() = first;
  }
  FreeAllMarshalled();
  return 0;
}

// Passes its arguments as words in sys.argv, with the script as the first, instead of as named
// globals. Nothing is copied back into the items.
COBEXEC_API int C2P_Run(const char *, int argc, ArgumentDescriptor *args) {
  if (!_log_init()) eprintf("C2P_%s: Error while initializing log file\n", "Run");
  const bool via_service = read_viascd();
  if (argc < 2) return bad_call("Run");
  if (use_service(via_service, argc, args)) {
    run_via_service(true, argc, args);
    return 0;
  }
  log("C2P_Call: NOSCD, isrun=%d", 1);
  *Astdlib_return_code() = 0;
  if (started_or_code("Run") != 0) return 0;
  std::vector<std::string> words;
  words.push_back(item_text(&args[1]));
  for (int i = 2; i < argc; ++i) {
    ArgumentDescriptor *a = &args[i];
    char number[64];
    if (integer_item(a)) {
      int v;
      GetInt(&v, a);
      snprintf(number, sizeof number, "%d", v);
      log("argI=%s", number);
      words.push_back(number);
    } else if (floating_item(a)) {
      double v;
      GetDouble(&v, a);
      // This format keeps six significant digits: 0.5 stays 0.5, while 1234567 becomes
      // 1.23457e+06.
      snprintf(number, sizeof number, "%g", v);
      log("argD=%s", number);
      words.push_back(number);
    } else {
      words.push_back(item_text(a));
    }
  }
  std::vector<char *> argv;
  // The pointers are taken only once words is complete, because a later push_back could move the
  // strings and leave the pointers dangling.
  for (std::string &w : words) argv.push_back(w.data());
  pfPySys_SetArgv(static_cast<int>(argv.size()), argv.data());
  if (run_script(words[0].c_str())) *Astdlib_return_code() = 0;
  FreeAllMarshalled();
  return 0;
}

// Logs a setting twice, first as the configuration holds it and then as GetConfig resolves it. A
// difference points to a value from the C2P_Init pairs or from ACGetEnv.
COBEXEC_API int C2P_PrintVar(const char *, int argc, ArgumentDescriptor *args) {
  _log_init();
  if (argc < 2) return 0;
  const std::string name = item_text(&args[1]);
  const char *raw = ACGetValueRaw(name.c_str(), 0);
  log("cnf => %s: %s", name.c_str(), raw ? raw : "");
  char value[2048];
  const int n = GetConfig(name.c_str(), value);
  log("env => %s: %s (%d)", name.c_str(), value, n);
  return 0;
}

// The function number in args[0] is passed on with the other arguments, which is why C2P_Call and
// C2P_Run find their script at index 1. An unknown number gives -1.
COBEXEC_API int C2P_DoCmd(const char *name, int argc, ArgumentDescriptor *args) {
  if (argc < 1) return -1;
  // Every function may log, not only those that start the interpreter.
  _log_init();
  switch (static_cast<int>(Ac_get_long(&args[0]))) {
    case 1: return C2P_Init(name, argc, args);
    case 2: return C2P_Dispose(name, argc, args);
    case 3: return C2P_Call(name, argc, args);
    case 4: return C2P_PrintVar(name, argc, args);
    case 5: return C2P_Run(name, argc, args);
    case 10: return C2P_List_New(name, argc, args);
    case 11: return C2P_List_Get(name, argc, args);
    case 12: return C2P_List_Add(name, argc, args);
    case 13: return C2P_List_Remove(name, argc, args);
    case 14: return C2P_List_Size(name, argc, args);
    case 20: return C2P_Obj_Import(name, argc, args);
    case 21: return C2P_Obj_New(name, argc, args);
    case 22: return C2P_Obj_Invoke(name, argc, args);
    case 23: return C2P_Obj_Destroy(name, argc, args);
    case 24: return C2P_Obj_Get(name, argc, args);
    case 25: return C2P_Obj_Set(name, argc, args);
    case 26: return C2P_Obj_RInvoke(name, argc, args);
    case 27: return C2P_Obj_MRInvoke(name, argc, args);
    default: return -1;
  }
}

// A command line of words, each ended by a NUL, the list by a second NUL;
// the first word is the script. The words are read within the item.
COBEXEC_API int c_python_PYSCRIPT(const char *name, int, ArgumentDescriptor *args) {
  if (!_log_init()) return -2;
  std::vector<std::string> words;
  std::string line;
  if (args && args[0].a_address) {
    const char *p = reinterpret_cast<const char *>(args[0].a_address);
    const char *end = p + (args[0].a_size > 0 ? args[0].a_size : 0);
    // A longer command line keeps its first 256 words.
    while (p < end && *p && words.size() < 256) {
      // A word ends at the next NUL, or at the end of the item when there is none. The bytes a.py,
      // NUL, x, NUL, NUL give the words a.py and x and the logged line "a.py x".
      const char *nul = static_cast<const char *>(memchr(p, 0, static_cast<size_t>(end - p)));
      const char *stop = nul ? nul : end;
      words.emplace_back(p, static_cast<size_t>(stop - p));
      if (!line.empty()) line += ' ';
      line += words.back();
      p = stop + 1;
    }
  }
  log("PYSCRIPT(): name='%s'", name ? name : "");
  log("PYSCRIPT(): cmdline='%s'", line.c_str());
  // If no settings were stored yet, this marks them as taken with a count of 0, so a later
  // C2P_Init in this process has no effect.
  C2P_Init(name, 1, args);
  if (words.empty()) return bad_call("Call");
  char path[2048];
  // Builds a blank-padded field of fixed length for C2P_Call; a longer script name is cut to 2048
  // bytes.
  memset(path, ' ', sizeof path);
  memcpy(path, words[0].data(), std::min(words[0].size(), sizeof path));
  ArgumentDescriptor call[2] = {};
  call[1].a_address = reinterpret_cast<unsigned char *>(path);
  call[1].a_size = sizeof path;
  call[1].a_type = Alphanum;
  // C2P_Call does not set sys.argv, so the interpreter is started here first. If that fails, a
  // local run in C2P_Call tries the start again and puts its code into RETURN-CODE.
  if (_c2p_start_python() == 0) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    pfPySys_SetArgv(static_cast<int>(argv.size()), argv.data());
  }
  return C2P_Call(name, 2, call);
}

COBEXEC_API void _restoreStderr(void) {
  // oldstderr is the name that kCatchStderr saves in the main module when the log is open at the
  // start.
  if (g_started) pfPyRun_SimpleStringFlags("import sys\nsys.stderr = oldstderr\n", nullptr);
}

COBEXEC_API int _c2p_get_velnoria_pathzakbin(char *buffer, int size) {
  const std::string dir = executable_directory();
  log("pathzakbin: %s", dir.c_str());
  return fill(buffer, size, dir);
}

COBEXEC_API int _c2p_get_velnoria_path_conf(char *buffer, int size) {
  // Read once per process: a forked child reads it again.
  static pid_t read_by;
  static char fsdir[2048];
  if (read_by != getpid()) {
    read_by = getpid();
    fsdir[0] = '\0';
    if (const char *v = ACGetValueRaw("VELNORIA_FSDIR", 0)) snprintf(fsdir, sizeof fsdir, "%s", v);
  }
  // A configured VELNORIA_FSDIR is tried first, but it counts only if it has a _conf directory;
  // otherwise the search goes on from the program's location.
  if (*fsdir) {
    char candidate[4096];
    snprintf(candidate, sizeof candidate, "%s", fsdir);
    AconcatPath(candidate, "_conf", sizeof candidate);
    if (is_directory(candidate)) return fill(buffer, size, candidate);
  }
  std::string dir = executable_directory(), candidate;
  if (dir.size() > 20 && (ends_with(dir, "programs/core/zak/bin") || ends_with(dir, "programs\\core\\zak\\bin"))) {
    // The tail is 21 characters long and the separator before it stays:
    // /opt/v/programs/core/zak/bin becomes /opt/v/, and the candidate is
    // /opt/v//data/filestorage/www/_conf/, where the doubled slash counts as one.
    dir.resize(dir.size() - 21);
    if (dir.find('\\') != std::string::npos)
      candidate = dir + "\\data\\filestorage\\www\\_conf\\";
    else if (dir.find('/') != std::string::npos)
      candidate = dir + "/data/filestorage/www/_conf/";
  }
  // When no tail matched, candidate is empty and fails the test, so the result is 0 and the
  // caller's buffer is not written.
  return is_directory(candidate) ? fill(buffer, size, candidate) : 0;
}

COBEXEC_API int _c2p_get_velnoria_pythonhome(char *buffer, int size) {
  std::string dir = executable_directory(), home;
  if (dir.size() >= 12 && (ends_with(dir, "core/zak/bin") || ends_with(dir, "core\\zak\\bin"))) {
    // Drops the 8 characters of /zak/bin: /opt/v/core/zak/bin becomes /opt/v/core, and the home is
    // /opt/v/core/python.
    dir.resize(dir.size() - 8);
    if (dir.find('\\') != std::string::npos)
      home = dir + "\\python";
    else if (dir.find('/') != std::string::npos)
      home = dir + "/python";
  }
  // When no tail matched, home is empty and the result is 0, which _c2p_start_python takes as no
  // home found.
  return fill(buffer, size, home);
}

}  // extern "C"

// The routine table's entry.
int c_python(const char *name, int argc, ArgumentDescriptor *args) { return C2P_DoCmd(name, argc, args); }
