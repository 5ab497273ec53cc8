// Binding the interpreter library by name, and moving values between COBOL
// items and interpreter objects.
#include "runtime/cblpython/pybind.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/errout.h"

extern "C" {
#define C2P_DEFINE(name, result, args) COBEXEC_API result(*pf##name) args = nullptr;
C2P_PY_FUNCTIONS(C2P_DEFINE)
#undef C2P_DEFINE
COBEXEC_API int *pdPy_OptimizeFlag = nullptr;
}

namespace cobexec::python {

namespace {

struct Binding {
  const char *name;
  void **slot;
};

#define C2P_BINDING(name, result, args) {#name, reinterpret_cast<void **>(&pf##name)},
const Binding kBindings[] = {C2P_PY_FUNCTIONS(C2P_BINDING){"Py_OptimizeFlag",
                                                           reinterpret_cast<void **>(&pdPy_OptimizeFlag)}};
#undef C2P_BINDING

// Blocks to free at the end of the current bridge call.
void **g_free_list;
int g_free_used, g_free_size;

}  // namespace

bool integer_item(const ArgumentDescriptor *item) {
  const unsigned t = item->a_type;
  return (t >= 1 && t <= 14) || t == 30 || t == 31 || (t >= 35 && t <= 39);
}

bool floating_item(const ArgumentDescriptor *item) {
  const unsigned t = item->a_type;
  return t == 23 || t == 32 || t == 33;
}

AHandle live_handle(const ArgumentDescriptor *item) {
  if (item->a_type != NativeUnsigned || item->a_size < 4 || !item->a_address || !Apython_class) return 0;
  int32_t number;
  memcpy(&number, item->a_address, 4);
  const AHandle h = static_cast<AHandle>(number);
  return h && H_get(h, Apython_class) ? h : 0;
}

bool printed(PyObject *value, char *buffer, size_t size) {
  buffer[0] = '\0';
  if (!value) return false;
  PyObject *s = pfPyObject_Str(value);
  const char *text = s ? pfPyString_AsString(s) : nullptr;
  if (text) snprintf(buffer, size, "%s", text);
  py_decref(s);
  if (!text) clear_error();
  return text != nullptr;
}

}  // namespace cobexec::python

using namespace cobexec::python;

extern "C" {

COBEXEC_API int InitPyLibFunctions(void) {
  void *library = dlopen("libpython2.7.so", RTLD_NOW | RTLD_GLOBAL);
  if (library) {
    void *found[sizeof kBindings / sizeof kBindings[0]];
    bool all = true;
    for (size_t i = 0; i < sizeof kBindings / sizeof kBindings[0]; ++i) {
      found[i] = dlsym(library, kBindings[i].name);
      all = all && found[i];
    }
    // A library that lacks a name is no interpreter the bridge can call.
    if (all) {
      for (size_t i = 0; i < sizeof kBindings / sizeof kBindings[0]; ++i) *kBindings[i].slot = found[i];
      return 0;
    }
    dlclose(library);
  }
  eprintf("Python27 not installed on system\n");
  return 1;
}

COBEXEC_API int FreePyLibFunctions(void) { return 0; }

COBEXEC_API int GetKnownTypePy(PyObject *value) {
  if (!value || !value->type || !value->type->tp_name) return kPyOther;
  // Types of modules carry their module's name in front ("decimal.Decimal").
  const char *name = value->type->tp_name;
  if (const char *dot = strrchr(name, '.')) name = dot + 1;
  struct Kind {
    const char *name;
    int kind;
  };
  static const Kind kKinds[] = {{"str", kPyText},      {"bool", kPyInteger},     {"int", kPyInteger},
                                {"float", kPyFloating}, {"double", kPyFloating}, {"instance", kPyInstance},
                                {"Decimal", kPyDecimal}, {"long", kPyLong}};
  for (const Kind &k : kKinds)
    if (strcmp(name, k.name) == 0) return k.kind;
  return kPyOther;
}

COBEXEC_API ArgumentDescriptor *ArgsDict_Slice(ArgumentDescriptor *args, int count, int first) {
  const int n = first < count && first >= 0 ? count - first : 0;
  auto *out = static_cast<ArgumentDescriptor *>(calloc(static_cast<size_t>(n) + 1, sizeof(ArgumentDescriptor)));
  if (!out) return nullptr;
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    const ArgumentDescriptor &a = args[first + i];
    const size_t size = a.a_size > 0 ? static_cast<size_t>(a.a_size) : 0;
    auto *copy = static_cast<unsigned char *>(calloc(size + 1, 1));
    if (!copy) continue;
    // Copied as text: up to the first NUL byte, the rest zero-filled.
    if (a.a_address) {
      const void *nul = memchr(a.a_address, 0, size);
      memcpy(copy, a.a_address, nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - a.a_address) : size);
    }
    out[kept] = a;
    out[kept].a_address = copy;
    ++kept;
  }
  return out;
}

namespace {

// A record's text with trailing white space removed, in a new block.
char *record_text(const ArgumentDescriptor &r, bool numeric_digits) {
  size_t n = r.a_size > 0 ? static_cast<size_t>(r.a_size) : 0;
  if (numeric_digits && r.a_digits < n) n = r.a_digits;
  char *text = static_cast<char *>(malloc(n + 1));
  if (!text) return nullptr;
  memcpy(text, r.a_address, n);
  text[n] = '\0';
  n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r'))
    text[--n] = '\0';
  return text;
}

}  // namespace

COBEXEC_API int ArgsDict_AllKeys(ArgumentDescriptor *array, int count, char ***keys) {
  *keys = nullptr;
  if (count <= 0 || !array) return 0;
  const int n = (count - 1) / 2 + 1;
  char **names = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
  if (!names) return 0;
  for (int k = 0; k < n; ++k) {
    const ArgumentDescriptor &r = array[2 * k];
    const bool numeric = numeric_item(&r);
    if (numeric) log("Unexpected numeric type, try to convert to string...");
    names[k] = record_text(r, numeric);
  }
  *keys = names;
  return n;
}

COBEXEC_API ArgumentDescriptor *ArgsDict_Get(ArgumentDescriptor *array, int count, const char *name) {
  if (!array || !name) return nullptr;
  for (int i = 0; i + 1 < count; i += 2) {
    char *text = record_text(array[i], numeric_item(&array[i]));
    const bool same = text && strcmp(text, name) == 0;
    free(text);
    if (same) return &array[i + 1];
  }
  return nullptr;
}

COBEXEC_API void PushToFree(void *block) {
  if (g_free_used == g_free_size) {
    const int grown = g_free_size + 512;
    if (g_free_size == 0)
      log("PushToFree: toFree array is empty, malloc()");
    else
      log("PushToFree: toFree array is too small, realloc() from %d to %d!", g_free_size, grown);
    void **list = static_cast<void **>(realloc(g_free_list, static_cast<size_t>(grown) * sizeof(void *)));
    if (!list) {
      log("PushToFree: can't malloc/realloc toFree array, memory leaks are expected!");
      return;
    }
    g_free_list = list;
    g_free_size = grown;
  }
  g_free_list[g_free_used++] = block;
}

COBEXEC_API int FreeAllMarshalled(void) {
  const int n = g_free_used;
  for (int i = 0; i < n; ++i) free(g_free_list[i]);
  g_free_used = 0;
  return n;
}

COBEXEC_API void SetInt(ArgumentDescriptor *item, int value) { Aset_int(item, value); }
COBEXEC_API void SetLong(ArgumentDescriptor *item, long value) { Aset_long(item, value); }
COBEXEC_API void SetDouble(ArgumentDescriptor *item, double value) { Aset_double(item, value); }
COBEXEC_API void SetString(ArgumentDescriptor *item, const char *text) { Aset_string(item, text); }
COBEXEC_API void GetInt(int *out, ArgumentDescriptor *item) { *out = static_cast<int>(Ac_get_long(item)); }
COBEXEC_API void GetDouble(double *out, ArgumentDescriptor *item) { *out = Ac_double_param(item); }
COBEXEC_API void GetString(char *buffer, ArgumentDescriptor *item, int max) {
  Ac_full_str_param("C$PYTHON", item, buffer, max + 1);
}

COBEXEC_API void GetNewString(char **out, ArgumentDescriptor *item) {
  const int size = item->a_size > 0 ? static_cast<int>(item->a_size) : 0;
  *out = static_cast<char *>(malloc(static_cast<size_t>(size) + 1));
  if (!*out) return;
  Ac_full_str_param("C$PYTHON", item, *out, size + 1);
  PushToFree(*out);
}

COBEXEC_API void GetNewStringFromNumericVal(char **out, ArgumentDescriptor *item) {
  *out = record_text(*item, true);
  if (*out) PushToFree(*out);
}

COBEXEC_API int CobolValueToPython(ArgumentDescriptor *item, PyObject **out) {
  *out = nullptr;
  if (const AHandle h = live_handle(item)) {
    *out = GetPyInstance(h);
    py_incref(*out);
  } else if (integer_item(item)) {
    int value;
    GetInt(&value, item);
    *out = pfPyInt_FromLong(value);
  } else if (floating_item(item)) {
    double value;
    GetDouble(&value, item);
    *out = pfPyFloat_FromDouble(value);
  } else {
    char *text;
    GetNewString(&text, item);
    *out = pfPyString_FromString(text ? text : "");
  }
  return *out ? 0 : -1;
}

COBEXEC_API int PythonValueToCobol(PyObject *value, ArgumentDescriptor *item) {
  if (!value) return -1;
  if (live_handle(item)) return 0;
  switch (GetKnownTypePy(value)) {
    case kPyText: {
      if (numeric_item(item)) log("BAD PARAMETER: Cobol type differs Python type (STRING)");
      const char *text = pfPyString_AsString(value);
      SetString(item, text ? text : "");
      break;
    }
    case kPyInteger:
      if (!integer_item(item)) log("BAD PARAMETER: Cobol type differs Python type (INT)");
      SetInt(item, static_cast<int>(pfPyInt_AsLong(value)));
      break;
    case kPyLong:
      if (!integer_item(item)) log("BAD PARAMETER: Cobol type differs Python type (LONG)");
      SetLong(item, static_cast<long>(pfPyLong_AsLongLong(value)));
      break;
    case kPyFloating:
      if (!floating_item(item)) log("BAD PARAMETER: Cobol type differs Python type (DOUBLE)");
      SetDouble(item, pfPyFloat_AsDouble(value));
      break;
    case kPyDecimal: {
      if (!floating_item(item)) log("BAD PARAMETER: Cobol type differs Python type (DECIMAL)");
      PyObject *f = pfPyNumber_Float(value);
      SetDouble(item, f ? pfPyFloat_AsDouble(f) : 0.0);
      py_decref(f);
      break;
    }
    case kPyInstance:
      if (item->a_type != NativeUnsigned) log("BAD PARAMETER: Cobol type differs Python type (INSTANCE)");
      SetInt(item, static_cast<int>(SetPyInstance(0, value)));
      break;
    default: {
      char text[65536];
      printed(value, text, sizeof text);
      SetString(item, text);
      break;
    }
  }
  return 0;
}

COBEXEC_API int PythonValueToNewCobol(PyObject *value, ArgumentDescriptor **out) {
  auto *item = static_cast<ArgumentDescriptor *>(calloc(1, sizeof(ArgumentDescriptor)));
  *out = item;
  if (!item) return -1;
  PushToFree(item);
  auto text_item = [item](const char *text, size_t size) {
    item->a_type = Alphanum;
    item->a_size = static_cast<int64_t>(size);
    item->a_address = static_cast<unsigned char *>(calloc(size, 1));
    if (item->a_address) {
      PushToFree(item->a_address);
      memcpy(item->a_address, text, strnlen(text, size));
    }
  };
  const int kind = GetKnownTypePy(value);
  switch (kind) {
    case kPyText: {
      text_item("", 2048);
      const char *text = pfPyString_AsString(value);
      if (item->a_address) {
        memset(item->a_address, ' ', 2048);
        if (text) memcpy(item->a_address, text, strnlen(text, 2048));
      }
      return 0;
    }
    case kPyInteger:
      item->a_type = NativeSigned;
      item->a_size = 4;
      item->a_digits = 20;
      item->a_address = static_cast<unsigned char *>(calloc(8, 1));
      if (item->a_address) {
        PushToFree(item->a_address);
        const int32_t v = static_cast<int32_t>(pfPyInt_AsLong(value));
        memcpy(item->a_address, &v, 4);
      }
      return 0;
    case kPyFloating:
      // A double-precision value: nothing reads the item's declared width.
      item->a_type = Float;
      item->a_size = 8;
      item->a_digits = 20;
      item->a_scale = -1;
      item->a_address = static_cast<unsigned char *>(calloc(8, 1));
      if (item->a_address) {
        PushToFree(item->a_address);
        const double v = pfPyFloat_AsDouble(value);
        memcpy(item->a_address, &v, 8);
      }
      return 0;
    case kPyInstance:
    case kPyDecimal:
    case kPyLong:
      text_item("BAD UNKNOWN PARAMETER", 22);
      log("BAD PARAMETER: In PythonValueToNewCobol type(2)=%d", kind);
      return -5;
    default:
      text_item("BAD NONE PARAMETER", 19);
      log("BAD PARAMETER: In PythonValueToNewCobol type(1)=%d", -1);
      log("BAD PARAMETER: Parameters can't be None!");
      return -6;
  }
}

COBEXEC_API AHandle SetPyInstance(AHandle handle, PyObject *value) {
  declare_handle_type();
  if (!handle) {
    handle = HBUILDV(Apython_class, 0, nullptr, __FILE__, __LINE__, "new python object", "python object");
    if (!handle) return 0;
    instance_created(value);
  }
  auto **slot = static_cast<PyObject **>(H_get(handle, Apython_class));
  if (!slot) return 0;
  py_incref(value);
  py_decref(*slot);
  *slot = value;
  return handle;
}

COBEXEC_API PyObject *GetPyInstance(AHandle handle) {
  if (!Apython_class || !handle) return nullptr;
  auto **slot = static_cast<PyObject **>(H_get(handle, Apython_class));
  return slot ? *slot : nullptr;
}

COBEXEC_API void DestroyPyInstance(AHandle handle) {
  PyObject *value = GetPyInstance(handle);
  if (!value && !(Apython_class && H_get(handle, Apython_class))) return;
  instance_destroyed(value);
  H_FREE(handle, __FILE__, __LINE__, "python object");
}

}  // extern "C"
