// ACCEPT FROM ENVIRONMENT and DISPLAY UPON ENVIRONMENT-NAME/VALUE: the Ext
// and Ext2 sub-operations that read and set configuration variables and
// environment variables.
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/stdzname.h"
#include "runtime/internal/extbytes.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "zakterm/font.h"

namespace cobexec::extops {

namespace {

constexpr int kGetEnvSubop = 70;
// The unstandardised name is tried with at most this many characters.
constexpr int kRawNameMax = 49;

// The name operand of DISPLAY UPON ENVIRONMENT-NAME, kept for the value.
OperandRecord g_env_name;
// Texts that opB is pointed at: one character of a byte variable, the
// space of a name not found.
char g_byte_text;
char g_space[] = " ";

void text_opB(const char *text, size_t length) {
  opB = OperandRecord{};
  opB.address = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
  opB.size = static_cast<int64_t>(length);
  opB.type = OP_ALPHANUM;
}

// A configuration variable by its kind into opB; false when it counts as
// not found.
bool config_value(const char *name) {
  const ACVariable *v = ACGetDefVar(name, 0);
  if (!v) return false;
  switch (v->kind) {
    case AC_RAW: {
      const char *text = ACGetValueRaw(name, 0);
      if (!text) text = "";
      text_opB(text, strlen(text));
      return true;
    }
    case AC_BOOL: mk_binary(&opB, ACGetValueBool(name, 0)); return true;
    case AC_TINYINT: mk_binary(&opB, ACGetValueTinyint(name, 0)); return true;
    case AC_SHORT: mk_binary(&opB, ACGetValueShort(name, 0)); return true;
    case AC_BYTE:
      g_byte_text = ACGetValueByte(name, 0);
      text_opB(&g_byte_text, 1);
      return true;
    case AC_LONG: mk_long(&opB, ACGetValueLong(name, 0)); return true;
    case AC_STRING16:
    case AC_STRING65:
    case AC_STRING256: {
      const char *text = ACGetValueString(name, 0);
      if (!text) return false;
      text_opB(text, strlen(text));
      return true;
    }
    default: return false;
  }
}

// Mode 0 of ACCEPT FROM ENVIRONMENT on the name in opA.
void get_env_value() {
  Arca.condition = 0;
  const int length = opA.size > 0 && opA.size < 0x7FFFFFFF ? static_cast<int>(opA.size) : 0;
  char *text = reinterpret_cast<char *>(opA.address);
  // The standardised name is copied: the store's getters may standardise
  // names in the same per-thread buffer.
  char name[STDZ_NAME_MAX + 1] = "";
  if (const char *s = text && length ? stdz_name(text, length, STDZ_QUOTES | STDZ_UPPER) : nullptr) {
    strncpy(name, s, STDZ_NAME_MAX);
    name[STDZ_NAME_MAX] = '\0';
  }
  if (*name && config_value(name)) return;
  const char *value = *name ? Agetenv(name) : nullptr;
  if (!value && text && length) {
    char raw[kRawNameMax + 1];
    int n = length < kRawNameMax ? length : kRawNameMax;
    memcpy(raw, text, static_cast<size_t>(n));
    while (n > 0 && raw[n - 1] == ' ') --n;
    raw[n] = '\0';
    if (n) value = Agetenv(raw);
  }
  if (value) {
    text_opB(value, strlen(value));
    return;
  }
  Arca.condition = 1;
  text_opB(g_space, 1);
  opB.type = OP_FIGURATIVE;
}

// Mode 1 of ACCEPT FROM ENVIRONMENT: the standard fonts and layouts by name,
// their handle in opB as a 64-bit number.
void get_standard_object() {
  struct Standard {
    const char *name;
    bool layout;
    int parameter;
  };
  static const Standard kStandard[] = {
      {"DEFAULT_FONT", false, 5}, {"TRADITIONAL_FONT", false, 0}, {"FIXED_FONT", false, 1},
      {"LARGE_FONT", false, 2},   {"MEDIUM_FONT", false, 4},      {"SMALL_FONT", false, 3},
      {"LM_RESIZE", true, 0},     {"LM_SCALE", true, 1},
  };
  Arca.condition = 1;
  const int length = opA.size > 0 && opA.size < 0x7FFFFFFF ? static_cast<int>(opA.size) : 0;
  char *text = reinterpret_cast<char *>(opA.address);
  const char *name = text && length ? stdz_name(text, length, STDZ_QUOTES | STDZ_UPPER) : nullptr;
  int64_t handle = 0;
  for (const Standard &s : kStandard) {
    if (!name || strcmp(name, s.name) != 0) continue;
    Arca.condition = 0;
    if (s.layout) {
      WLAYOUT_PARAMS p = {s.parameter, 0, 0};
      handle = static_cast<uint32_t>(w_layout(LAYOUT_CLONE_STANDARD, 0, &p));
    } else {
      WFONT_INDEX p = {s.parameter};
      handle = static_cast<uint32_t>(w_font(FONT_GET_STANDARD, 0, &p));
    }
    break;
  }
  mk_long(&opB, handle);
}

}  // namespace

void SetEnv(int s) {
  load_into(&opA, operand(s));
  const int name_size = static_cast<int>(opA.size), value_size = static_cast<int>(opB.size);
  const char *name = reinterpret_cast<const char *>(opA.address);
  const char *value = reinterpret_cast<const char *>(opB.address);
  if (Atrace_level)
    eprintf("[program=%s] Setting environment var '%.*s' to value %.*s\n", Apgm ? Apgm->name : "",
            name_size, name ? name : "", value_size, value ? value : "");
  ACPutEnvironment(name, name_size, value, value_size, 0);
}

void SetFilePrefix() {
  ACPutEnvironment("FILE-PREFIX", 11, reinterpret_cast<const char *>(opB.address),
                   static_cast<int>(opB.size), 0);
}

void GetEnv(int s) {
  const uint32_t d = operand(s);
  const int mode = object_version() >= 30 ? next_byte() : 0;
  load_into(&opA, d);
  if (mode == 1) {
    get_standard_object();
    return;
  }
  if (mode != 0) {
    run_abort("Ext sub-operation %d (mode %d) is not implemented yet\n", kGetEnvSubop, mode);
    return;
  }
  get_env_value();
}

void LdEnvName(uint32_t n) {
  load_into(&opA, n);
  g_env_name = opA;
}

void LdEnvValue() {
  opA = g_env_name;
  get_env_value();
}

}  // namespace cobexec::extops
