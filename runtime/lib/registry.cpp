// The registry routines: the key and value operations of the registry of
// the machine a display host runs on. One routine serves each pair of
// names; a "DISPLAY_REG_" name sends its operation to the display host,
// the plain "REG_" name does nothing there. Without a display host every
// name answers -1 and touches no argument.
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/statusw.h"
#include "runtime/lib/displayhost.h"
#include "runtime/lib/routines.h"
#include "zakterm/standin.h"

namespace {

enum class Op {
  kOpenKey, kCreateKey, kOpenKeyEx, kCreateKeyEx, kCloseKey, kDeleteKey, kEnumKey,
  kQueryValue, kSetValue, kDeleteValue, kEnumValue, kQueryValueEx, kSetValueEx,
};

struct Form {
  const char *suffix;  // the name after "REG_" or "DISPLAY_REG_"
  Op op;
  int min_args, max_args;
};
const Form kForms[] = {
    {"OPEN_KEY", Op::kOpenKey, 3, 3},          {"CREATE_KEY", Op::kCreateKey, 3, 3},
    {"OPEN_KEY_EX", Op::kOpenKeyEx, 4, 4},     {"CREATE_KEY_EX", Op::kCreateKeyEx, 7, 7},
    {"CLOSE_KEY", Op::kCloseKey, 1, 1},        {"DELETE_KEY", Op::kDeleteKey, 2, 2},
    {"ENUM_KEY", Op::kEnumKey, 4, 4},          {"QUERY_VALUE", Op::kQueryValue, 3, 4},
    {"SET_VALUE", Op::kSetValue, 2, 3},        {"DELETE_VALUE", Op::kDeleteValue, 1, 2},
    {"ENUM_VALUE", Op::kEnumValue, 7, 7},      {"QUERY_VALUE_EX", Op::kQueryValueEx, 5, 5},
    {"SET_VALUE_EX", Op::kSetValueEx, 4, 5},
};

// A name argument less trailing spaces, in an area of 255 bytes or, for a
// longer argument, of its length + 1.
std::string name_param(const char *routine, ArgumentDescriptor *arg) {
  const size_t size = arg->a_size > 254 ? static_cast<size_t>(arg->a_size) + 1 : 255;
  std::vector<char> area(size, '\0');
  Ac_full_str_param(routine, arg, area.data(), static_cast<int>(size));
  return std::string(area.data());
}

// 64-bit outputs in the machine's byte order, within the item.
void put64(const ArgumentDescriptor &a, int64_t v) {
  if (!a.a_address || a.a_size <= 0) return;
  memcpy(a.a_address, &v, a.a_size < 8 ? static_cast<size_t>(a.a_size) : 8);
}

// A receiving area for a text of the given capacity (at least 255 bytes).
std::vector<char> area(int64_t capacity) {
  const size_t n = capacity > 254 ? static_cast<size_t>(capacity) + 1 : 255;
  return std::vector<char>(n, '\0');
}

// The data argument's capacity bounds what the display writes there.
int64_t bounded(int64_t size, const ArgumentDescriptor &a) {
  if (size < 0) return 0;
  return a.a_size >= 0 && size > a.a_size ? a.a_size : size;
}

}  // namespace

int c_registry(const char *name, int argc, ArgumentDescriptor *args, int) {
  int64_t *rc = Astdlib_return_code();
  if (!Adisplay_host()) {
    *rc = -1;
    return 0;
  }
  const bool display = name[0] == 'D';
  const char *suffix = strstr(name, "REG_") + 4;
  const Form *form = nullptr;
  for (const Form &f : kForms)
    if (strcmp(f.suffix, suffix) == 0) form = &f;
  if (!form || argc < form->min_args || argc > form->max_args) Abad_param(name);
  const int64_t key = Ac_int_param(name, &args[0]);
  int result = 0;
  switch (form->op) {
    case Op::kOpenKey:
    case Op::kCreateKey: {
      const std::string sub = name_param(name, &args[1]);
      int64_t out = 0;
      if (display)
        result = form->op == Op::kOpenKey ? Athinapp_RegOpenKey(key, sub.c_str(), &out)
                                          : Athinapp_RegCreateKey(key, sub.c_str(), &out);
      if (result == 0) put64(args[2], out);
      break;
    }
    case Op::kOpenKeyEx: {
      const std::string sub = name_param(name, &args[1]);
      const int64_t access = Ac_int_param(name, &args[2]);
      int64_t out = 0;
      if (display) result = Athinapp_RegOpenKeyEx(key, sub.c_str(), 0, access, &out);
      if (result == 0) put64(args[3], out);
      break;
    }
    case Op::kCreateKeyEx: {
      const std::string sub = name_param(name, &args[1]);
      const std::string class_name = name_param(name, &args[2]);
      const int64_t options = Ac_int_param(name, &args[3]);
      const int64_t access = Ac_int_param(name, &args[4]);
      int64_t out = 0, disposition = 0;
      if (display)
        result = Athinapp_RegCreateKeyEx(key, sub.c_str(), 0, class_name.c_str(), options, access, nullptr, &out,
                                         &disposition);
      if (result == 0) {
        put64(args[5], out);
        put64(args[6], disposition);
      }
      break;
    }
    case Op::kCloseKey:
      // The display host does not answer a close.
      if (display) Athinapp_RegCloseKey(key);
      break;
    case Op::kDeleteKey: {
      const std::string sub = name_param(name, &args[1]);
      result = 13;
      if (!sub.empty()) result = display ? Athinapp_RegDeleteKey(key, sub.c_str()) : 0;
      break;
    }
    case Op::kEnumKey: {
      const int64_t index = Ac_int_param(name, &args[1]);
      const int64_t size = Ac_int_param(name, &args[3]);
      std::vector<char> text = area(size);
      if (display) result = Athinapp_RegEnumKey(key, index - 1, text.data(), static_cast<int64_t>(text.size()) - 1);
      if (result == 0) Aset_string(&args[2], text.data());
      break;
    }
    case Op::kQueryValue: {
      int64_t size = Ac_int_param(name, &args[2]);
      std::vector<char> text = area(size);
      const std::string sub = argc == 4 ? name_param(name, &args[3]) : std::string();
      int64_t returned = size;
      if (display) {
        returned = static_cast<int64_t>(text.size()) - 1 < size ? static_cast<int64_t>(text.size()) - 1 : size;
        result = Athinapp_RegQueryValue(key, argc == 4 ? sub.c_str() : nullptr, text.data(), &returned);
      }
      put64(args[2], returned - 1);
      if (result == 0) Aset_string(&args[1], text.data());
      break;
    }
    case Op::kSetValue: {
      const std::string value = name_param(name, &args[1]);
      const std::string sub = argc == 3 ? name_param(name, &args[2]) : std::string();
      if (display)
        result = Athinapp_RegSetValue(key, argc == 3 ? sub.c_str() : nullptr, 1, value.c_str(),
                                      static_cast<int64_t>(value.size()));
      break;
    }
    case Op::kDeleteValue: {
      const std::string value = argc == 2 ? name_param(name, &args[1]) : std::string();
      if (display) result = Athinapp_RegDeleteValue(key, argc == 2 ? value.c_str() : nullptr);
      break;
    }
    case Op::kEnumValue: {
      const int64_t index = Ac_int_param(name, &args[1]);
      int64_t name_size = Ac_int_param(name, &args[3]);
      int64_t data_size = bounded(Ac_int_param(name, &args[6]), args[5]);
      std::vector<char> text = area(name_size);
      int64_t type = 0;
      if (display) {
        name_size = static_cast<int64_t>(text.size()) - 1 < name_size ? static_cast<int64_t>(text.size()) - 1
                                                                      : name_size;
        result = Athinapp_RegEnumValue(key, index - 1, text.data(), &name_size, 0, &type, args[5].a_address,
                                       &data_size);
      }
      put64(args[3], name_size);
      put64(args[6], data_size);
      if (result == 0) {
        Aset_string(&args[2], text.data());
        put64(args[4], type);
      }
      break;
    }
    case Op::kQueryValueEx: {
      const std::string value = name_param(name, &args[1]);
      int64_t size = bounded(Ac_int_param(name, &args[4]), args[3]);
      int64_t type = 0;
      if (display) result = Athinapp_RegQueryValueEx(key, value.c_str(), 0, &type, args[3].a_address, &size);
      put64(args[4], size);
      if (result == 0) put64(args[2], type);
      break;
    }
    case Op::kSetValueEx: {
      const int64_t type = Ac_int_param(name, &args[1]);
      const int64_t size = bounded(Ac_int_param(name, &args[3]), args[2]);
      const std::string value = argc == 5 ? name_param(name, &args[4]) : std::string();
      if (display)
        result = Athinapp_RegSetValueEx(key, argc == 5 ? value.c_str() : nullptr, 0, type, args[2].a_address, size);
      break;
    }
  }
  *rc = result;
  return 0;
}
