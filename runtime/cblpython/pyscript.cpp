// CALL "PYSCRIPT": a Python script run with its own binding of the
// interpreter library, a module "cobol" through which the script calls
// COBOL programs back, and the interpreter's end at shutdown.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "runtime/cblpython/pybind.h"
#include "runtime/internal/services.h"

extern "C" char **environ;


// The embedding's own binding, one pointer per name, null until the first
// PYSCRIPT. X(name, result, arguments).
#define PYEMB_FUNCTIONS(X)                                                                   \
  X(Py_BuildValue, PyObject *, (const char *, ...))                                          \
  X(Py_Finalize, void, (void))                                                               \
  X(Py_Initialize, void, (void))                                                             \
  X(Py_InitModule4_64, PyObject *, (const char *, void *, const char *, PyObject *, int))    \
  X(Py_IsInitialized, int, (void))                                                           \
  X(Py_SetProgramName, void, (const char *))                                                 \
  X(PyArg_ParseTuple, int, (PyObject *, const char *, ...))                                  \
  X(PyFile_AsFile, FILE *, (PyObject *))                                                     \
  X(PyFile_FromString, PyObject *, (char *, char *))                                         \
  X(PyImport_AddModule, PyObject *, (const char *))                                          \
  X(PyRun_SimpleFileExFlags, int, (FILE *, const char *, int, void *))                       \
  X(PySys_SetArgv, void, (int, char **))                                                     \
  X(PyRun_FileExFlags, PyObject *, (FILE *, const char *, int, PyObject *, PyObject *, int, void *)) \
  X(Py_SetPythonHome, void, (const char *))                                                  \
  X(PyErr_Occurred, PyObject *, (void))                                                      \
  X(PyErr_Fetch, void, (PyObject **, PyObject **, PyObject **))                              \
  X(PyString_AsString, char *, (PyObject *))                                                 \
  X(PyString_FromString, PyObject *, (const char *))                                         \
  X(PyImport_Import, PyObject *, (PyObject *))                                               \
  X(PyObject_GetAttrString, PyObject *, (PyObject *, const char *))                          \
  X(PyCallable_Check, int, (PyObject *))                                                     \
  X(PyObject_CallFunctionObjArgs, PyObject *, (PyObject *, ...))                             \
  X(PyObject_Str, PyObject *, (PyObject *))                                                  \
  X(PyRun_SimpleStringFlags, int, (const char *, void *))

extern "C" {
// The embedding's log hook: Logga adds the line end, Logga_raw discards.
COBEXEC_API void Logga(const char *text);
COBEXEC_API void Logga_raw(const char *text);
// Turns each entry of the list into an exported pointer: Py_Finalize becomes myPy_Finalize, of
// type void (*)(void).
#define PYEMB_DEFINE(name, result, args) COBEXEC_API result(*my##name) args = nullptr;
PYEMB_FUNCTIONS(PYEMB_DEFINE)
#undef PYEMB_DEFINE
}

namespace {

// Pairs a symbol's name with the address of the pointer that receives it, so that one loop can
// fill pointers of different types.
struct Binding {
  const char *name;
  void **slot;
};
// The looked-up name and the pointer come from the same token and cannot drift apart; a new
// function needs only a line in PYEMB_FUNCTIONS.
#define PYEMB_BINDING(name, result, args) {#name, reinterpret_cast<void **>(&my##name)},
const Binding kBindings[] = {PYEMB_FUNCTIONS(PYEMB_BINDING)};
#undef PYEMB_BINDING

// Set once the binding has succeeded; UnloadPYSCRIPT tests it before it touches the interpreter.
bool g_loaded;
// The script's path counts as one of the ten, which leaves nine arguments; further words are
// dropped without an error.
constexpr int kMaxWords = 10;
constexpr size_t kEntryMax = 32736;
constexpr long kModuleVersion = 20140320;

// The methods table of "cobol", laid out as the interpreter reads it.
struct MethodDef {
  const char *name;
  PyObject *(*function)(PyObject *, PyObject *);
  int flags;
  const char *doc;
};
// With this flag the interpreter passes the arguments as one tuple, the form that
// myPyArg_ParseTuple expects.
constexpr int kVarArgs = 1;

// Runs the named program with one 16-byte parameter, blank on entry, which the program may fill in
// place. The script gets back a tuple of the result code and that text, up to its first NUL.
PyObject *cobol_call(PyObject *, PyObject *args) {
  const char *name = nullptr;
  // The parser has already set the exception, and the null return raises it in the script. The
  // name points into the argument tuple, so it stays valid for the whole call.
  if (!myPyArg_ParseTuple(args, "s:cobol", &name)) return nullptr;
  char parameter[17];
  memset(parameter, ' ', 16);
  parameter[16] = '\0';
  ArgumentDescriptor param{};
  param.a_address = reinterpret_cast<unsigned char *>(parameter);
  param.a_size = 16;
  param.a_type = 16;
  zak_cobol_info info{};
  info.a_cobol_info_size = sizeof info;
  info.pgm_name = name;
  info.num_params = 1;
  info.params = &param;
  int result = zak_cobol(&info);
  // A failed call is reported by the exit code of the COBOL side rather than by zak_cobol's own
  // result.
  if (result != 0) result = cobol_exit_code(nullptr, 0);
  zak_cancel(name);
  // The program had the buffer's address, so the terminator is put back before the buffer is read
  // as a C string.
  parameter[16] = '\0';
  return myPy_BuildValue("is", result, parameter);
}

PyObject *cobol_version(PyObject *, PyObject *) { return myPy_BuildValue("i", static_cast<int>(kModuleVersion)); }

// The interpreter keeps pointers into this table, so it must live as long as the process. The null
// entry marks its end.
MethodDef g_methods[] = {
    {"call", cobol_call, kVarArgs, "Esegue una call ad un obj cobol."},
    {"version", cobol_version, kVarArgs, "Ritorna la versione del modulo."},
    {nullptr, nullptr, 0, nullptr},
};


// The pending error's printed form to the log hook.
void log_pending_error() {
  if (!myPyErr_Occurred()) return;
  PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
  // Fetching also clears the error and hands over references to all three objects, hence the three
  // releases at the end; value may be null for an error without one.
  myPyErr_Fetch(&type, &value, &trace);
  if (PyObject *s = value ? myPyObject_Str(value) : nullptr) {
    if (const char *text = myPyString_AsString(s)) Logga(text);
    py_decref(s);
  }
  py_decref(type);
  py_decref(value);
  py_decref(trace);
}

}  // namespace

extern "C" {

COBEXEC_API void Logga_raw(const char *) {}

COBEXEC_API void Logga(const char *text) {
  std::string line = text ? text : "";
  line += '\n';
  Logga_raw(line.c_str());
}

// Fills the pointers anew on each PYSCRIPT call and returns 0, or -1 when the library or one of
// its functions is not found. The library is left open, as the pointers lead into it.
COBEXEC_API int _pyemb_InitPyLibFunctions(void) {
  void *library = dlopen("libpython2.7.so", RTLD_NOW | RTLD_GLOBAL);
  if (!library) {
    Logga("PYSCRIPT: libpython2.7.so cannot be opened");
    return -1;
  }
  for (const Binding &b : kBindings) {
    *b.slot = dlsym(library, b.name);
    // A missing name would be called later: the binding fails instead.
    if (!*b.slot) {
      Logga("PYSCRIPT: a function is missing from libpython2.7.so");
      return -1;
    }
  }
  return 0;
}

// The buffer must hold 1024 bytes. Returns the length of the path, or -1 with an empty string when
// the directory is not known.
COBEXEC_API int _pyemb_get_velnoria_pathzakbin(char *buffer) {
  const std::string dir = cobexec::python::executable_directory(1023);
  snprintf(buffer, 1024, "%s", dir.c_str());
  return dir.empty() ? -1 : static_cast<int>(strlen(buffer));
}

// Cuts the last 8 characters off the executable's directory and appends python, with the separator
// the path already uses: /srv/app/bin/x64 gives /srv/app/python. A shorter path, or one left
// without a separator, gives an empty string and 0. The buffer must hold 1024 bytes.
COBEXEC_API int _pyemb_get_velnoria_pythonhome(char *buffer) {
  std::string dir = cobexec::python::executable_directory(1023), home;
  if (dir.size() >= 8) {
    dir.resize(dir.size() - 8);
    if (dir.find('\\') != std::string::npos)
      home = dir + "\\python";
    else if (dir.find('/') != std::string::npos)
      home = dir + "/python";
  }
  snprintf(buffer, 1024, "%s", home.c_str());
  return static_cast<int>(strlen(buffer));
}

// The environment walk: the first entry, then each next; null at the end.
COBEXEC_API char **_pyemb_initep(void) { return environ; }
COBEXEC_API char *_pyemb_readep(char ***cursor) {
  // At the end the cursor is not moved, so further calls keep returning null.
  if (!cursor || !*cursor || !**cursor) return nullptr;
  return *(*cursor)++;
}

// os.environ set through its own method, one call per entry, so that no
// value is ever read as Python source.
COBEXEC_API void _pyemb_reloadEnviron(void) {
  // The interpreter fills os.environ when os is first imported; without this step a later script
  // in the same interpreter would miss changes made since. Each lookup runs only if the one before
  // it gave an object.
  PyObject *name = myPyString_FromString("os");
  PyObject *os = name ? myPyImport_Import(name) : nullptr;
  py_decref(name);
  PyObject *env = os ? myPyObject_GetAttrString(os, "environ") : nullptr;
  PyObject *set = env ? myPyObject_GetAttrString(env, "__setitem__") : nullptr;
  if (set && myPyCallable_Check(set))
    cobexec::python::set_environment(set, myPyString_FromString, myPyObject_CallFunctionObjArgs, kEntryMax,
                                     log_pending_error);
  py_decref(set);
  py_decref(env);
  py_decref(os);
}

// Needs an initialised interpreter. Registers the module under its name, so that the script's
// import finds it without a file.
COBEXEC_API void initcobol(void) { myPy_InitModule4_64("cobol", g_methods, nullptr, nullptr, 1013); }

// words[0] is the script's path and also its argv[0]; the binding must have been filled before.
// Returns 0 on success, -1 when the script fails and -2 when it cannot be opened.
COBEXEC_API int Main_Pyscript(int count, char **words) {
  char home[1024];
  // A home that does not exist is not put into the environment: the
  // interpreter would take it and find no library there.
  struct stat info;
  if (_pyemb_get_velnoria_pythonhome(home) > 0 && stat(home, &info) == 0 && S_ISDIR(info.st_mode)) {
    unsetenv("PYTHONHOME");
    static char setting[1040];  // kept in the environment for the process
    // The prefix takes 11 bytes and the path at most 1023, so with the terminator 1035 of the 1040
    // bytes are used.
    snprintf(setting, sizeof setting, "PYTHONHOME=%s", home);
    putenv(setting);
  }
  myPy_SetPythonHome(home);
  myPy_SetProgramName(words[0]);
  // A second PYSCRIPT in the same process goes on with the running interpreter, so what earlier
  // scripts left in __main__ is still there.
  if (!myPy_IsInitialized()) myPy_Initialize();
  initcobol();
  // The arguments and the environment are set on every call, because the interpreter may still
  // hold those of the previous script.
  myPySys_SetArgv(count, words);
  _pyemb_reloadEnviron();
  PyObject *file = myPyFile_FromString(words[0], const_cast<char *>("r"));
  FILE *stream = file ? myPyFile_AsFile(file) : nullptr;
  if (!stream) {
    log_pending_error();
    py_decref(file);
    Logga("PYSCRIPT: the script cannot be opened");
    return -2;
  }
  // The run closes the stream.
  const int r = myPyRun_SimpleFileExFlags(stream, words[0], 1, nullptr);
  py_decref(file);
  if (r != 0) {
    log_pending_error();
    return -1;
  }
  return 0;
}

// Takes words that each end in a NUL, with an empty word closing the list: "a.py\0one\0\0" gives
// a.py and one. The words are not copied, so the buffer must stay in place while the script runs.
// A null or empty command line gives -1.
COBEXEC_API int PYSCRIPT(char *command_line) {
  if (!command_line) return -1;
  if (const int r = _pyemb_InitPyLibFunctions(); r != 0) return r;
  g_loaded = true;
  std::vector<char *> words;
  for (char *p = command_line; *p && static_cast<int>(words.size()) < kMaxWords; p += strlen(p) + 1)
    words.push_back(p);
  if (words.empty()) return -1;
  // The closing null follows the argv convention and is left out of the count passed on.
  words.push_back(nullptr);
  return Main_Pyscript(static_cast<int>(words.size()) - 1, words.data());
}

COBEXEC_API int UnloadPYSCRIPT(void) {
  // The pointer is tested before it is called, and an interpreter that never started is not
  // finalised. Calling this again does no harm, as the interpreter then no longer reports itself
  // as initialised.
  if (g_loaded && myPy_IsInitialized && myPy_IsInitialized()) myPy_Finalize();
  return 0;
}

}  // extern "C"
