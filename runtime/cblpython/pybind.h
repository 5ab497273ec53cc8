// The Python bridge's side of the interpreter library and the COBOL items:
// the table of bound interpreter functions, the object header the bridge
// reads, the per-call list of blocks to free, conversions both ways, the
// bridge handles and the settings pairs.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "cobexec/export.h"
#include "cobexec/libcall.h"
#include "kelmo/handle.h"

// The object header every interpreter object starts with, and the part of
// a type object the bridge reads: the reference count, the type, the
// type's name and its deallocation entry. Nothing else of an object's
// layout is relied on.
struct PyTypeHead;
struct PyObject {
  intptr_t refcnt;
  PyTypeHead *type;
};
struct PyTypeHead {
  PyObject base;
  intptr_t size;
  const char *tp_name;
  intptr_t basicsize, itemsize;
  void (*tp_dealloc)(PyObject *);
};
inline void py_incref(PyObject *o) {
  if (o) ++o->refcnt;
}
inline void py_decref(PyObject *o) {
  if (o && --o->refcnt == 0) o->type->tp_dealloc(o);
}

// One pointer per bound name, null until InitPyLibFunctions has bound them
// all. X(name, result, arguments).
#define C2P_PY_FUNCTIONS(X)                                                                              \
  X(Py_Initialize, void, (void))                                                                          \
  X(Py_IsInitialized, int, (void))                                                                        \
  X(Py_Finalize, void, (void))                                                                            \
  X(Py_SetProgramName, void, (const char *))                                                              \
  X(Py_SetPythonHome, void, (const char *))                                                               \
  X(PySys_SetPath, void, (const char *))                                                                  \
  X(PySys_SetArgv, void, (int, char **))                                                                  \
  X(PyImport_AddModule, PyObject *, (const char *))                                                       \
  X(PyImport_ImportModule, PyObject *, (const char *))                                                    \
  X(PyImport_Import, PyObject *, (PyObject *))                                                            \
  X(PyModule_GetDict, PyObject *, (PyObject *))                                                           \
  X(PyRun_SimpleStringFlags, int, (const char *, void *))                                                 \
  X(PyRun_SimpleFileExFlags, int, (FILE *, const char *, int, void *))                                    \
  X(PyRun_FileExFlags, PyObject *, (FILE *, const char *, int, PyObject *, PyObject *, int, void *))      \
  X(PyFile_FromString, PyObject *, (char *, char *))                                                      \
  X(PyFile_FromFile, PyObject *, (FILE *, char *, char *, int (*)(FILE *)))                               \
  X(PyFile_AsFile, FILE *, (PyObject *))                                                                  \
  X(PyErr_Fetch, void, (PyObject **, PyObject **, PyObject **))                                           \
  X(PyErr_Occurred, PyObject *, (void))                                                                   \
  X(PyObject_Str, PyObject *, (PyObject *))                                                               \
  X(PyString_AsString, char *, (PyObject *))                                                              \
  X(PyString_FromString, PyObject *, (const char *))                                                      \
  X(PyInt_FromLong, PyObject *, (long))                                                                   \
  X(PyInt_AsLong, long, (PyObject *))                                                                     \
  X(PyLong_AsLongLong, long long, (PyObject *))                                                           \
  X(PyFloat_FromDouble, PyObject *, (double))                                                             \
  X(PyFloat_AsDouble, double, (PyObject *))                                                               \
  X(PyNumber_Float, PyObject *, (PyObject *))                                                             \
  X(PyDict_SetItem, int, (PyObject *, PyObject *, PyObject *))                                            \
  X(PyDict_GetItemString, PyObject *, (PyObject *, const char *))                                         \
  X(PyList_New, PyObject *, (intptr_t))                                                                   \
  X(PyList_Append, int, (PyObject *, PyObject *))                                                         \
  X(PyList_Size, intptr_t, (PyObject *))                                                                  \
  X(PyList_GetItem, PyObject *, (PyObject *, intptr_t))                                                   \
  X(PyTuple_New, PyObject *, (intptr_t))                                                                  \
  X(PyTuple_SetItem, int, (PyObject *, intptr_t, PyObject *))                                             \
  X(PyObject_GetAttrString, PyObject *, (PyObject *, const char *))                                       \
  X(PyObject_SetAttrString, int, (PyObject *, const char *, PyObject *))                                  \
  X(PyCallable_Check, int, (PyObject *))                                                                  \
  X(PyObject_CallObject, PyObject *, (PyObject *, PyObject *))                                            \
  X(PyObject_CallFunctionObjArgs, PyObject *, (PyObject *, ...))

extern "C" {
#define C2P_DECLARE(name, result, args) COBEXEC_API extern result(*pf##name) args;
C2P_PY_FUNCTIONS(C2P_DECLARE)
#undef C2P_DECLARE
COBEXEC_API extern int *pdPy_OptimizeFlag;

// Binds "libpython2.7.so": 0, or 1 after "Python27 not installed on system"
// when it cannot be opened or lacks a name (the table then stays empty).
COBEXEC_API int InitPyLibFunctions(void);
COBEXEC_API int FreePyLibFunctions(void);

// Kinds by the name of the object's type.
enum { kPyText = 1, kPyInteger = 2, kPyFloating = 3, kPyInstance = 4, kPyDecimal = 5, kPyLong = 6, kPyOther = -1 };
COBEXEC_API int GetKnownTypePy(PyObject *value);

COBEXEC_API ArgumentDescriptor *ArgsDict_Slice(ArgumentDescriptor *args, int count, int first);
COBEXEC_API int ArgsDict_AllKeys(ArgumentDescriptor *array, int count, char ***keys);
COBEXEC_API ArgumentDescriptor *ArgsDict_Get(ArgumentDescriptor *array, int count, const char *name);

COBEXEC_API void PushToFree(void *block);
COBEXEC_API int FreeAllMarshalled(void);

COBEXEC_API void SetInt(ArgumentDescriptor *item, int value);
COBEXEC_API void SetLong(ArgumentDescriptor *item, long value);
COBEXEC_API void SetDouble(ArgumentDescriptor *item, double value);
COBEXEC_API void SetString(ArgumentDescriptor *item, const char *text);
COBEXEC_API void GetInt(int *out, ArgumentDescriptor *item);
COBEXEC_API void GetDouble(double *out, ArgumentDescriptor *item);
COBEXEC_API void GetString(char *buffer, ArgumentDescriptor *item, int max);
COBEXEC_API void GetNewString(char **out, ArgumentDescriptor *item);
COBEXEC_API void GetNewStringFromNumericVal(char **out, ArgumentDescriptor *item);

COBEXEC_API int CobolValueToPython(ArgumentDescriptor *item, PyObject **out);
COBEXEC_API int PythonValueToCobol(PyObject *value, ArgumentDescriptor *item);
COBEXEC_API int PythonValueToNewCobol(PyObject *value, ArgumentDescriptor **out);

// The entry's functions: the library-routine form.
COBEXEC_API int C2P_DoCmd(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Init(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Dispose(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Call(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_PrintVar(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Run(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API void _restoreStderr(void);
// Runs the script of a NUL-separated command line with no pairs; -2 when
// the log cannot be opened.
COBEXEC_API int c_python_PYSCRIPT(const char *name, int argc, ArgumentDescriptor *args);
// The portal paths: the length of the text put into buffer, 0 for none.
COBEXEC_API int _c2p_get_velnoria_pathzakbin(char *buffer, int size);
COBEXEC_API int _c2p_get_velnoria_path_conf(char *buffer, int size);
COBEXEC_API int _c2p_get_velnoria_pythonhome(char *buffer, int size);
// The object and list functions (codes 20 to 27 and 10 to 14).
COBEXEC_API int C2P_Obj_Import(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_New(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_Invoke(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_Destroy(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_Get(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_Set(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_RInvoke(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_Obj_MRInvoke(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_List_New(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_List_Get(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_List_Add(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_List_Remove(const char *name, int argc, ArgumentDescriptor *args);
COBEXEC_API int C2P_List_Size(const char *name, int argc, ArgumentDescriptor *args);
// Objects in handles made through SetPyInstance, the main module left out.
COBEXEC_API extern int32_t ref_count;

COBEXEC_API AHandle SetPyInstance(AHandle handle, PyObject *value);
COBEXEC_API PyObject *GetPyInstance(AHandle handle);
COBEXEC_API void DestroyPyInstance(AHandle handle);
}

namespace cobexec::python {

// Item classes by external type code.
bool integer_item(const ArgumentDescriptor *item);
bool floating_item(const ArgumentDescriptor *item);
inline bool numeric_item(const ArgumentDescriptor *item) { return integer_item(item) || floating_item(item); }
// A handle item whose first four bytes name a live bridge handle: that
// handle, else 0 (also for an item shorter than 4 bytes).
AHandle live_handle(const ArgumentDescriptor *item);
inline bool by_reference(const ArgumentDescriptor *item) { return (item->a_passing & 0xFFFF) == 0; }

// The bridge log (nothing without one); whether it is open.
void log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
bool log_open();
// The text of an object's printed form into a new string ("" when none).
bool printed(PyObject *value, char *buffer, size_t size);

// The handle type, declared at the first interpreter start.
extern int Apython_class;
void declare_handle_type();

// The interpreter start: 0, or -3 or -1 after its log line.
int _c2p_start_python();
// The main module kept at the start (borrowed).
PyObject *main_module();
// The pending interpreter error into the log, with its traceback.
void print_passed_error();
// The running program's directory (/proc/PID/exe read within limit bytes,
// cut at its last backslash, else its last slash); "" when unreadable.
std::string executable_directory(size_t limit = 4095);
// Drops a pending interpreter error without a report.
void clear_error();
// os.environ[name] = value for each entry of the process environment,
// through set_item (os.environ.__setitem__) and the caller's binding, so no
// value is ever read as source; entries longer than max_entry (0: no
// bound) are skipped, a failed call goes to on_error.
void set_environment(PyObject *set_item, PyObject *(*from_string)(const char *),
                     PyObject *(*call)(PyObject *, ...), size_t max_entry, void (*on_error)());
// Whether a script run goes to the portal's local service: the setting on,
// no live handle among the pairs' values, and a portal configuration
// directory (looked up once per process).
bool use_service(bool via_service, int argc, ArgumentDescriptor *args);
// Sends the run as one command and writes the answer back; RETURN-CODE 0,
// or -4 when the run failed or its answer is unusable.
void run_via_service(bool is_run, int argc, ArgumentDescriptor *args);
// The instance counter's hooks (objects made and released by handles).
void instance_created(PyObject *value);
void instance_destroyed(PyObject *value);

}  // namespace cobexec::python
