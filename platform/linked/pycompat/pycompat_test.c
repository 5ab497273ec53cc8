/* The shim as the bridge meets it: opened by its 2.7 name, each name
 * looked up in it, the set-up done with char texts, values and files made
 * through the 2.7 names. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Loads the shim by its 2.7 file name, looks up its functions and runs an embedded interpreter
   through them, printing a line per check. The checks share one interpreter and its __main__
   names, so their order matters: the home is set before the start, and scripts use names stored
   earlier. A missing function ends the run at once, while a failed check is counted and turns the
   exit status to 1. */
typedef struct _object PyObject;
/* The library reads this as its own PyMethodDef, so the order and types of the fields must match
   that struct. */
typedef struct {
  const char *name;
  PyObject *(*meth)(PyObject *, PyObject *);
  int flags;
  const char *doc;
} MethodDef;

static void *lib;
static int failures;

/* Exits when the name is missing, so callers use the pointer unchecked. lib must be open first. */
static void *need(const char *name) {
  void *p = dlsym(lib, name);
  if (!p) {
    fprintf(stderr, "missing %s\n", name);
    exit(1);
  }
  return p;
}
/* Makes a local pointer with the function's own name, so later calls read like plain C. The cast
   takes the signature given here on trust; a wrong one goes unnoticed by the compiler. */
#define FN(ret, name, args) ret(*name) args = (ret(*) args)need(#name)

static void expect(int ok, const char *what) {
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) ++failures;
}

/* The pointers made by FN are local to main, and seven needs this one when the interpreter calls
   it. */
static PyObject *(*int_from_long)(long);
static PyObject *seven(PyObject *self, PyObject *unused) {
  (void)self;
  (void)unused;
  return int_from_long(7);
}

int main(void) {
  /* Unbuffered, so the lines printed so far survive if the interpreter aborts the process. */
  setvbuf(stdout, NULL, _IONBF, 0);
  lib = dlopen("libpython2.7.so", RTLD_NOW);
  if (!lib) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  FN(void, Py_SetProgramName, (const char *));
  FN(void, Py_SetPythonHome, (const char *));
  FN(void, Py_Initialize, (void));
  FN(int, Py_IsInitialized, (void));
  FN(int, PyRun_SimpleStringFlags, (const char *, void *));
  FN(int, PyRun_SimpleFileExFlags, (FILE *, const char *, int, void *));
  FN(PyObject *, PyString_FromString, (const char *));
  FN(char *, PyString_AsString, (PyObject *));
  FN(PyObject *, PyInt_FromLong, (long));
  FN(long, PyInt_AsLong, (PyObject *));
  FN(PyObject *, PyFile_FromString, (char *, char *));
  FN(PyObject *, PyFile_FromFile, (FILE *, char *, char *, int (*)(FILE *)));
  FN(FILE *, PyFile_AsFile, (PyObject *));
  FN(void, PySys_SetArgv, (int, char **));
  FN(void, PySys_SetPath, (const char *));
  FN(PyObject *, Py_InitModule4_64, (const char *, MethodDef *, const char *, PyObject *, int));
  FN(void, PyErr_Clear, (void));
  FN(PyObject *, PyImport_AddModule, (const char *));
  FN(PyObject *, PyModule_GetDict, (PyObject *));
  FN(int, PyDict_SetItemString, (PyObject *, const char *, PyObject *));
  int_from_long = PyInt_FromLong;

  /* A home without this interpreter's standard library is ignored: with
   * it in force the start would fail and end the process. */
  Py_SetProgramName("pycompat_test");
  Py_SetPythonHome("/nonexistent");
  Py_SetPythonHome("");
  Py_Initialize();
  expect(Py_IsInitialized() == 1, "starts with an unusable home ignored");

  /* Scripts run by PyRun_SimpleStringFlags use this same dictionary, so objects stored in it are
     visible to their asserts. */
  PyObject *globals = PyModule_GetDict(PyImport_AddModule("__main__"));
  PyObject *s = PyString_FromString("h\xc3\xa9llo");
  expect(s && strcmp(PyString_AsString(s), "h\xc3\xa9llo") == 0, "UTF-8 text round-trips");
  PyDict_SetItemString(globals, "s", s);
  expect(PyRun_SimpleStringFlags("assert s == 'h\\u00e9llo' and type(s) is str", NULL) == 0, "text is a str");
  /* The byte 0xff becomes the lone surrogate 0xdc00 + 0xff = 0xdcff. */
  PyObject *raw = PyString_FromString("a\xff");
  PyDict_SetItemString(globals, "raw", raw);
  expect(raw && PyRun_SimpleStringFlags("assert raw == 'a\\udcff'", NULL) == 0,
         "bytes that are not UTF-8 come in as surrogate escapes");
  expect(PyString_AsString(raw) == NULL, "and have no text back");
  /* The failed conversion left an exception pending, which must not leak into the next call. */
  PyErr_Clear();
  PyRun_SimpleStringFlags("b = b'by\\x00tes'", NULL);
  PyObject *n = PyInt_FromLong(-42);
  expect(n && PyInt_AsLong(n) == -42, "integers round-trip");

  char name[] = "/tmp/pycompat_XXXXXX";
  int fd = mkstemp(name);
  const char script[] = "x = 5\n";
  expect(fd >= 0 && write(fd, script, sizeof script - 1) == (ssize_t)(sizeof script - 1), "script written");
  close(fd);
  PyObject *file = PyFile_FromString(name, "r");
  FILE *stream = PyFile_AsFile(file);
  expect(stream != NULL, "a file object gives its stream");
  /* The 1 makes the run close the stream, so it must not be used or closed again here. */
  expect(PyRun_SimpleFileExFlags(stream, name, 1, NULL) == 0, "the stream runs as a script");
  expect(PyRun_SimpleStringFlags("assert x == 5", NULL) == 0, "the script ran in __main__");
  unlink(name);
  expect(PyFile_FromString(name, "r") == NULL, "a missing file gives no file object");
  PyErr_Clear();
  expect(PyFile_AsFile(s) == NULL, "a text object has no stream");
  FILE *own = tmpfile();
  /* The shim ignores the fclose given here, so the stream is still open and is closed below. */
  expect(PyFile_AsFile(PyFile_FromFile(own, "t", "r", fclose)) == own, "a stream wraps and unwraps");
  fclose(own);

  char *argv[] = {"path", "7", "2.5"};
  PySys_SetArgv(3, argv);
  expect(PyRun_SimpleStringFlags("import sys\nassert sys.argv == ['path', '7', '2.5']", NULL) == 0,
         "the argument vector decodes its texts");

  /* Static because the module keeps pointing at this array; the null row ends it. */
  static MethodDef methods[] = {{"seven", seven, 0x0004 /* no arguments */, NULL}, {NULL, NULL, 0, NULL}};
  expect(Py_InitModule4_64("zakmod", methods, "doc", NULL, 1013) != NULL, "a module of C functions is made");
  expect(PyRun_SimpleStringFlags("import zakmod\nassert zakmod.seven() == 7", NULL) == 0,
         "and imported by its name");

  /* Comes last because it replaces the whole module path; sys still imports, being loaded already. */
  PySys_SetPath("/nonexistent/one");
  expect(PyRun_SimpleStringFlags("import sys\nassert sys.path == ['/nonexistent/one']", NULL) == 0,
         "the module path decodes its text");
  return failures != 0;
}
