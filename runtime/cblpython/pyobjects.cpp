// The object and list functions of "C$PYTHON": modules, instances, method
// calls and attributes, and lists, each object kept behind a bridge handle
// whose number the program holds.
#include <string.h>

#include <string>

#include "kelmo/statusw.h"
#include "runtime/cblpython/pybind.h"

namespace cobexec::python {
namespace {

// A handle argument: the native number in the item's first four bytes; an
// item shorter than that names no handle.
AHandle handle_arg(const ArgumentDescriptor *item) {
  if (!item->a_address || item->a_size < 4) return 0;
  int32_t number;
  memcpy(&number, item->a_address, 4);
  return static_cast<AHandle>(number);
}

// A name argument: at most 256 characters, trailing white space removed.
std::string name_arg(ArgumentDescriptor *item) {
  char buffer[257];
  GetString(buffer, item, 256);
  return buffer;
}

int int_arg(ArgumentDescriptor *item) {
  int v;
  GetInt(&v, item);
  return v;
}

void set_rc(long value) { *Astdlib_return_code() = value; }

// At least minimum arguments, else "NAME(): Invalid args" in the log.
bool enough(int argc, int minimum, const char *function) {
  if (argc >= minimum) return true;
  log("%s(): Invalid args", function);
  return false;
}

// The interpreter for an object or list function: false after the failure
// is logged with its code (the function then returns 0 with no result).
bool interpreter(const char *function) {
  const int r = _c2p_start_python();
  if (r != 0) log("%s: Python is not initialized (%d)", function, r);
  return r == 0;
}

// The arguments from first on, converted, as a new tuple.
PyObject *arguments(ArgumentDescriptor *args, int first, int argc, const char *found) {
  const int n = argc > first ? argc - first : 0;
  PyObject *tuple = pfPyTuple_New(n);
  for (int i = 0; tuple && i < n; ++i) {
    PyObject *value = nullptr;
    CobolValueToPython(&args[first + i], &value);
    if (log_open()) {
      char text[1024];
      printed(value, text, sizeof text);
      log(found, text);
    }
    pfPyTuple_SetItem(tuple, i, value);  // takes the reference
  }
  return tuple;
}

// A failed call: its report, then 2 when the exception's class comes from
// a database driver's module, else 1.
int failed_call(const char *function) {
  int code = 1;
  if (PyObject *type = pfPyErr_Occurred()) {
    PyObject *module = pfPyObject_GetAttrString(type, "__module__");
    const char *m = module ? pfPyString_AsString(module) : nullptr;
    if (m) {
      const std::string first(m, strcspn(m, "."));
      if (first == "psycopg2" || first == "mysql") code = 2;
    }
    py_decref(module);
    // Reading the module must not stand for the failure.
    if (!m && pfPyErr_Occurred() != type) clear_error();
  }
  log("%s: cannot call method. Check parameters", function);
  print_passed_error();
  return code;
}

// The live instance named by the handle argument; null after "bad
// instance handle".
PyObject *instance_arg(ArgumentDescriptor *item, const char *function, AHandle *h) {
  *h = handle_arg(item);
  PyObject *self = GetPyInstance(*h);
  if (!self) log("%s(): bad instance handle", function);
  return self;
}

// A value that is no longer there leaves the item as it was.
int into_item(PyObject *value, ArgumentDescriptor *item, const char *function, const char *what) {
  if (!value) {
    clear_error();
    log("%s: '%s' not found, the item is left as it was", function, what);
    return -1;
  }
  return PythonValueToCobol(value, item);
}

// The method of a live instance handle; null after the function's message.
PyObject *method_of(ArgumentDescriptor *args, const char *function, std::string &method, PyObject **self) {
  *self = GetPyInstance(handle_arg(&args[1]));
  if (!*self) {
    log("%s: bad instance handle", function);
    return nullptr;
  }
  method = name_arg(&args[2]);
  log("%s: calling method: %s", function, method.c_str());
  PyObject *m = pfPyObject_GetAttrString(*self, method.c_str());
  if (!m) {
    clear_error();
    log("%s: bad method name: %s", function, method.c_str());
  }
  return m;
}

PyObject *none_object() {
  // The result of a method that returns nothing.
  PyObject *list = pfPyList_New(0);
  PyObject *clear = list ? pfPyObject_GetAttrString(list, "clear") : nullptr;
  PyObject *none = clear ? pfPyObject_CallObject(clear, nullptr) : nullptr;
  py_decref(clear);
  py_decref(list);
  return none;
}

PyObject *list_of(ArgumentDescriptor *item, const char *function) {
  PyObject *list = GetPyInstance(handle_arg(item));
  if (!list || !list->type || !list->type->tp_name || strcmp(list->type->tp_name, "list") != 0) {
    log("%s: bad list handle", function);
    return nullptr;
  }
  return list;
}

}  // namespace
}  // namespace cobexec::python

using namespace cobexec::python;

extern "C" {

COBEXEC_API int C2P_Obj_Import(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 2, "C2P_Obj_Import")) return -1;
  if (!interpreter("C2P_Obj_Import()")) return 0;
  const std::string name = name_arg(&args[1]);
  PyObject *module;
  if (name == "__main__") {
    module = main_module();
    py_incref(module);
  } else {
    module = pfPyImport_ImportModule(name.c_str());
    if (!module) {
      log("C2P_Obj_Import(): cannot import module %s", name.c_str());
      print_passed_error();
    }
  }
  // A failed import still gives a handle, which later calls find empty.
  set_rc(SetPyInstance(0, module));
  py_decref(module);
  return 0;
}

COBEXEC_API int C2P_Obj_New(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 3, "C2P_Obj_New")) return -1;
  if (!interpreter("C2P_Obj_New()")) return 0;
  PyObject *module = GetPyInstance(handle_arg(&args[1]));
  if (!module) {
    log("C2P_Obj_New(): bad module handle");
    return -1;
  }
  const std::string name = name_arg(&args[2]);
  PyObject *cls = pfPyObject_GetAttrString(module, name.c_str());
  if (!cls || !pfPyCallable_Check(cls)) {
    clear_error();
    py_decref(cls);
    log("C2P_Obj_New(): invalid class contructor");
    return -1;
  }
  PyObject *tuple = arguments(args, 3, argc, "Found constructor parameter: %s");
  PyObject *instance = tuple ? pfPyObject_CallObject(cls, tuple) : nullptr;
  py_decref(tuple);
  py_decref(cls);
  FreeAllMarshalled();
  if (!instance) {
    log("C2P_Obj_New(): cannot create object instance. Check parameters");
    print_passed_error();
    return -1;
  }
  set_rc(SetPyInstance(0, instance));
  py_decref(instance);
  return 0;
}

namespace {

// Invoke and RInvoke: the method called with the arguments from first on.
int invoke(ArgumentDescriptor *args, int argc, int minimum, int first, const char *function,
           ArgumentDescriptor *result_item) {
  if (!enough(argc, minimum, function)) return -1;
  std::string name = function;
  name += "()";
  if (!interpreter(name.c_str())) return 0;
  std::string method;
  PyObject *self;
  PyObject *m = method_of(args, name.c_str(), method, &self);
  if (!m) return -1;
  PyObject *tuple = arguments(args, first, argc, "Found method parameter: %s");
  PyObject *result = tuple ? pfPyObject_CallObject(m, tuple) : nullptr;
  py_decref(tuple);
  py_decref(m);
  if (!result) {
    set_rc(failed_call(name.c_str()));
  } else if (result_item) {
    if (log_open()) {
      char text[2048];
      printed(result, text, sizeof text);
      log("Call return value: %s", text);
    }
    set_rc(PythonValueToCobol(result, result_item));
  } else {
    set_rc(0);
  }
  if (result && GetKnownTypePy(result) != kPyInstance) py_decref(result);
  FreeAllMarshalled();
  return 0;
}

}  // namespace

COBEXEC_API int C2P_Obj_Invoke(const char *, int argc, ArgumentDescriptor *args) {
  return invoke(args, argc, 3, 3, "C2P_Obj_Invoke", nullptr);
}

COBEXEC_API int C2P_Obj_RInvoke(const char *, int argc, ArgumentDescriptor *args) {
  return invoke(args, argc, 4, 4, "C2P_Obj_RInvoke", argc >= 4 ? &args[3] : nullptr);
}

COBEXEC_API int C2P_Obj_MRInvoke(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 4, "C2P_Obj_MRInvoke")) return -1;
  const char *function = "C2P_Obj_MRInvoke()";
  if (!interpreter(function)) return 0;
  std::string method;
  PyObject *self;
  PyObject *m = method_of(args, function, method, &self);
  if (!m) return -1;
  PyObject *result = pfPyObject_CallObject(m, nullptr);
  py_decref(m);
  if (!result) {
    set_rc(failed_call(function));
    return 0;
  }
  char text[2048];
  if (log_open()) {
    printed(result, text, sizeof text);
    log("Call return value: %s", text);
  }
  const int wanted = argc - 3;
  if (!result->type || !result->type->tp_name || strcmp(result->type->tp_name, "list") != 0) {
    log("%s: Bad return type. Must be a list", function);
    set_rc(3);
  } else if (pfPyList_Size(result) != wanted) {
    log("%s: Bad return values count. Cobol values: %d, Python values = %d", function, wanted,
        static_cast<int>(pfPyList_Size(result)));
    set_rc(3);
  } else {
    log("%s: Converting %d parameters...", function, wanted);
    int first = 0;
    for (int i = 0; i < wanted; ++i) {
      PyObject *element = pfPyList_GetItem(result, i);
      if (log_open()) {
        printed(element, text, sizeof text);
        log("Call return value %d: %s", i, text);
      }
      const int r = PythonValueToCobol(element, &args[3 + i]);
      if (r != 0 && first == 0) first = r;
    }
    set_rc(first);
  }
  py_decref(result);
  FreeAllMarshalled();
  return 0;
}

COBEXEC_API int C2P_Obj_Destroy(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 2, "C2P_Obj_Destroy")) return -1;
  const AHandle h = handle_arg(&args[1]);
  if (!h) {
    log("C2P_Obj_Destroy(): bad instance handle");
    return -1;
  }
  DestroyPyInstance(h);
  return 0;
}

COBEXEC_API int C2P_Obj_Get(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 4, "C2P_Obj_Get")) return -1;
  AHandle h;
  PyObject *self = instance_arg(&args[1], "C2P_Obj_Get", &h);
  if (!self) return -1;
  const std::string name = name_arg(&args[2]);
  PyObject *value = pfPyObject_GetAttrString(self, name.c_str());
  const int r = into_item(value, &args[3], "C2P_Obj_Get()", name.c_str());
  py_decref(value);
  set_rc(r == 0 ? static_cast<long>(h) : r);
  FreeAllMarshalled();
  return 0;
}

COBEXEC_API int C2P_Obj_Set(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 4, "C2P_Obj_Set")) return -1;
  AHandle h;
  PyObject *self = instance_arg(&args[1], "C2P_Obj_Set", &h);
  if (!self) return -1;
  const std::string name = name_arg(&args[2]);
  PyObject *value = nullptr;
  CobolValueToPython(&args[3], &value);
  if (value && pfPyObject_SetAttrString(self, name.c_str(), value) != 0) {
    log("C2P_Obj_Set(): cannot set attribute %s", name.c_str());
    print_passed_error();
  }
  py_decref(value);
  set_rc(static_cast<long>(h));
  FreeAllMarshalled();
  return 0;
}

COBEXEC_API int C2P_List_New(const char *, int argc, ArgumentDescriptor *args) {
  if (argc < 2) return -1;
  const int r = _c2p_start_python();
  if (r != 0) {
    log("C2P_List_New(): Python is not initialized (%d)", r);
    return 0;
  }
  const int size = int_arg(&args[1]);
  // Every slot holds None, so that each can be read, printed or replaced.
  PyObject *list = pfPyList_New(0);
  PyObject *none = list ? none_object() : nullptr;
  for (int i = 0; none && i < size; ++i) pfPyList_Append(list, none);
  py_decref(none);
  declare_handle_type();
  const AHandle h = list ? HBUILDV(Apython_class, 0, nullptr, __FILE__, __LINE__, "new pfPython list", "python list")
                         : 0;
  if (auto **slot = h ? static_cast<PyObject **>(H_get(h, Apython_class)) : nullptr)
    *slot = list;
  else
    py_decref(list);
  set_rc(static_cast<long>(h));
  return 0;
}

COBEXEC_API int C2P_List_Get(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 4, "C2P_List_Get")) return -1;
  PyObject *list = list_of(&args[1], "C2P_List_Get()");
  if (!list) return -1;
  const int index = int_arg(&args[2]);
  if (index < 0 || index >= pfPyList_Size(list)) {
    log("C2P_List_Get(): index %d outside the list, the item is left as it was", index);
    set_rc(-1);
    return 0;
  }
  set_rc(PythonValueToCobol(pfPyList_GetItem(list, index), &args[3]));
  FreeAllMarshalled();
  return 0;
}

COBEXEC_API int C2P_List_Add(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 3, "C2P_List_Add")) return -1;
  PyObject *list = list_of(&args[1], "C2P_List_Add()");
  if (!list) return -1;
  PyObject *value = nullptr;
  CobolValueToPython(&args[2], &value);
  if (value) pfPyList_Append(list, value);
  py_decref(value);
  FreeAllMarshalled();
  return 0;
}

COBEXEC_API int C2P_List_Remove(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 3, "C2P_List_Remove")) return -1;
  const AHandle h = handle_arg(&args[1]);
  PyObject *list = list_of(&args[1], "C2P_List_Remove()");
  if (!list) return -1;
  const int index = int_arg(&args[2]);
  PyObject *kept = pfPyList_New(0);
  if (!kept) return 0;
  const intptr_t n = pfPyList_Size(list);
  for (intptr_t i = 0; i < n; ++i)
    if (i != index) pfPyList_Append(kept, pfPyList_GetItem(list, i));
  auto **slot = static_cast<PyObject **>(H_get(h, Apython_class));
  py_decref(*slot);
  *slot = kept;
  return 0;
}

COBEXEC_API int C2P_List_Size(const char *, int argc, ArgumentDescriptor *args) {
  if (!enough(argc, 2, "C2P_List_Size")) return -1;
  PyObject *list = list_of(&args[1], "C2P_List_Size()");
  if (!list) return -1;
  set_rc(static_cast<long>(pfPyList_Size(list)));
  return 0;
}

}  // extern "C"
