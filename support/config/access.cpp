// Reading and setting configuration variables by kind.
#include <cstdio>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "support/config/internal/store.h"

namespace kelmo::config {
namespace {

bool is_text_kind(long kind) {
  return kind == AC_RAW || kind == AC_STRING16 || kind == AC_STRING65 || kind == AC_STRING256;
}
bool is_numeric_kind(long kind) { return kind >= AC_BOOL && kind <= AC_LONG; }

const char *default_text(const ACVariable *v) {
  return is_text_kind(v->kind) ? reinterpret_cast<const char *>(v->defaultValue) : nullptr;
}

// The number a numeric getter of `kind` sees, before it is cut to its width.
bool get_number(const char *name, int set, long kind, int32_t *out) {
  ACSet *s = set_of(set);
  ACVariable *v = lookup(s, name);
  if (!v) return false;
  ++v->queryCount;
  const char *text = text_of(v);
  if (v->flags & AC_VAR_USER_DEFINED) {
    set_kind(v, kind);
    if (kind == AC_BYTE)
      *out = text ? static_cast<signed char>(text[0]) : 0;
    else
      *out = text_to_number(text, kind, v->keywords, v->keywordCount, shows(s));
    return true;
  }
  // Storage is read in the variable's own kind, whatever the getter's width.
  if (is_numeric_kind(v->kind)) {
    *out = v->storage ? read_storage(v) : default_number(v);
    if (!v->storage && kind == AC_BOOL) *out = v->defaultValue != 0;
  } else if (is_text_kind(v->kind) && text) {
    *out = kind == AC_BYTE ? static_cast<signed char>(text[0])
                           : text_to_number(text, kind, v->keywords, v->keywordCount, false);
  } else {
    *out = 0;
  }
  return true;
}

// The variable to set, made user-defined of the setter's kind when unknown.
ACVariable *target(ACSet *s, const char *name, long kind) {
  if (!s || !name) return nullptr;
  ACVariable *v = lookup(s, name);
  return v ? v : make_user_variable(s, name, kind, nullptr);
}

void set_number(const char *name, int set, long kind, int32_t number, const char *text) {
  ACSet *s = set_of(set);
  ACVariable *v = target(s, name, kind);
  if (!v || !set_text(v, text)) return;
  ++v->setCount;
  drop_lines(v);
  if (v->flags & AC_VAR_USER_DEFINED) return;
  if (is_numeric_kind(v->kind))
    store_number(s, v, number);
  else if (v->kind >= AC_STRING16 && v->kind <= AC_STRING256)
    copy_string_storage(s, v, text);
  write_indicator(v, number);
  tell(v, number, shows(s));
}

}  // namespace
}  // namespace kelmo::config

using namespace kelmo::config;

extern "C" {

KELMO_API const char *ACGetValueRaw(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  if (!v) return nullptr;
  ++v->queryCount;
  if ((v->flags & AC_VAR_USER_DEFINED) || v->value) return text_of(v);
  return default_text(v);
}

KELMO_API const char *ACGetValueString(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  if (!v) return nullptr;
  ++v->queryCount;
  if (v->flags & AC_VAR_USER_DEFINED) {
    set_kind(v, AC_STRING256);
    return text_of(v);
  }
  if (v->kind == AC_RAW) return v->value ? text_of(v) : default_text(v);
  if (v->kind >= AC_STRING16 && v->kind <= AC_STRING256)
    return v->storage ? reinterpret_cast<const char *>(v->storage) : default_text(v);
  // A numeric kind has no text storage; its value text is the nearest answer.
  return text_of(v);
}

KELMO_API int ACGetValueBool(const char *name, int set) {
  int32_t n = 0;
  return get_number(name, set, AC_BOOL, &n) && n != 0 ? 1 : 0;
}

KELMO_API short ACGetValueTinyint(const char *name, int set) {
  int32_t n = 0;
  get_number(name, set, AC_TINYINT, &n);
  return static_cast<signed char>(n);
}

KELMO_API char ACGetValueByte(const char *name, int set) {
  int32_t n = 0;
  get_number(name, set, AC_BYTE, &n);
  return static_cast<char>(n);
}

KELMO_API short ACGetValueShort(const char *name, int set) {
  int32_t n = 0;
  get_number(name, set, AC_SHORT, &n);
  return static_cast<short>(n);
}

KELMO_API int32_t ACGetValueLong(const char *name, int set) {
  int32_t n = 0;
  get_number(name, set, AC_LONG, &n);
  return n;
}

KELMO_API const char *ACGetValueMultiLine(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  return v && v->lines ? AStringGet(v->lines) : nullptr;
}

KELMO_API const char *ACGetValueComment(const char *name, int set) {
  ACVariable *v = lookup(set_of(set), name);
  if (!v || !v->comment) return nullptr;
  const char *t = AStringGet(v->comment);
  return t ? t : "";
}

KELMO_API unsigned char *ACGetValueBase64(const char *name, int set, int *length) {
  if (length) *length = 0;
  ACVariable *v = lookup(set_of(set), name);
  if (!v) return nullptr;
  ++v->queryCount;
  const char *text = text_of(v);
  if (!text) return nullptr;
  const auto n = static_cast<unsigned int>(std::strlen(text));
  const unsigned int bytes = (n + 3) / 4 * 3;
  auto *out = static_cast<unsigned char *>(Amalloc(bytes ? bytes : 1, A_MEM_CLASS_OVERHEAD,
                                                   __FILE__, __LINE__, "Base 64 config value",
                                                   nullptr));
  if (!out) return nullptr;
  unsigned int got = base64_decode(text, n, out);
  if (length) *length = static_cast<int>(got);
  return out;
}

KELMO_API void ACSetValueRaw(const char *name, int set, const char *text) {
  ACSet *s = set_of(set);
  ACVariable *v = target(s, name, AC_RAW);
  if (!v || !set_text(v, text)) return;
  ++v->setCount;
  drop_lines(v);
  tell(v, 0, shows(s));
}

KELMO_API void ACSetValueString(const char *name, int set, const char *text) {
  ACSet *s = set_of(set);
  ACVariable *v = target(s, name, AC_STRING256);
  if (!v) return;
  if (!(v->flags & AC_VAR_USER_DEFINED) && v->kind >= AC_STRING16 && v->kind <= AC_STRING256)
    copy_string_storage(s, v, text);
  if (!set_text(v, text)) return;
  ++v->setCount;
  drop_lines(v);
  tell(v, 0, shows(s));
}

KELMO_API void ACSetValueBool(const char *name, int set, int flag) {
  set_number(name, set, AC_BOOL, flag, flag ? "ON" : "OFF");
}

KELMO_API void ACSetValueTinyint(const char *name, int set, short value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  set_number(name, set, AC_TINYINT, value, text);
}

KELMO_API void ACSetValueByte(const char *name, int set, char value) {
  const char text[2] = {value, '\0'};
  set_number(name, set, AC_BYTE, static_cast<unsigned char>(value), text);
}

KELMO_API void ACSetValueShort(const char *name, int set, short value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  set_number(name, set, AC_SHORT, value, text);
}

KELMO_API void ACSetValueLong(const char *name, int set, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  set_number(name, set, AC_LONG, value, text);
}

KELMO_API void ACSetValueMultiLine(const char *name, int set, const char *lines) {
  if (!lines) return;
  ACVariable *v = target(set_of(set), name, AC_RAW);
  if (!v) return;
  drop_lines(v);
  for (const char *p = lines; *p; p += std::strlen(p) + 1)
    if (!add_line(v, p)) return;
}

KELMO_API void ACSetValueComment(const char *name, int set, const char *text) {
  ACVariable *v = target(set_of(set), name, AC_RAW);
  if (!v) return;
  if (v->comment) ASTRINGDelete(v->comment, __FILE__, __LINE__);
  v->comment = 0;
  ++v->setCount;
  if (!text) return;
  v->comment = ASTRINGNew("Configuration variable comment", 0, __FILE__, __LINE__, nullptr);
  if (v->comment) ASTRINGAppend(v->comment, text, __FILE__, __LINE__, nullptr);
}

KELMO_API void ACSetValueBase64(const char *name, int set, const unsigned char *bytes,
                                int length) {
  ACSet *s = set_of(set);
  if (!bytes || length < 0) return;
  ACVariable *v = target(s, name, AC_RAW);
  if (!v) return;
  const unsigned int n = base64_encoded_length(static_cast<unsigned int>(length));
  auto *text = static_cast<char *>(Amalloc(n + 1, A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                                           "Base 64 config value", nullptr));
  if (!text) return;
  base64_encode(bytes, static_cast<unsigned int>(length), text);
  const bool ok = set_text(v, text);
  Afree(text, __FILE__, __LINE__, nullptr);
  if (!ok) return;
  drop_lines(v);
  tell(v, 0, shows(s));
}

}  // extern "C"
