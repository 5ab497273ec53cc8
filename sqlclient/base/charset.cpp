// The character-set base: its helpers and the value conversions built on
// the Unicode steps, the US-ASCII primitives, and the registry.
#include "sqlclient/internal/charset.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "sqlclient/internal/containers.h"
#include "sqlclient/internal/msg_log.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {

namespace {

constexpr int kNoMemory = -20001;
constexpr int kI18nManager = 27;  // "MID_I18N"
constexpr int kChar = 1;
constexpr int kNchar = 17;

}  // namespace

zm_charset_t::zm_charset_t(const char *name, charsetid_t id, collateid_t collation)
    : name_(nullptr), id_(id), collation_(collation) {
  const size_t n = name ? strlen(name) : 0;
  name_ = static_cast<char *>(malloc(n + 1));
  if (name_) {
    if (n) memcpy(name_, name, n);
    name_[n] = '\0';
  }
}

zm_charset_t::~zm_charset_t() { free(name_); }

int zm_charset_t::csm_copy_string(const char *text, int count, char *out, int *room, int *position) {
  char c[8];
  for (int i = 0; i < count && *text; ++i) {
    int len = 0;
    const int rc = csm_getfirstchar(text, c, &len);
    if (rc != 0) return rc;
    if (len > *room) return kCsmCut;
    memcpy(out + *position, text, static_cast<size_t>(len));
    *position += len;
    *room -= len;
    text += len;
  }
  return 0;
}

int zm_charset_t::csm_goto_nthchar(const char *text, int n, char *c, int *offset) {
  int off = 0, len = 0;
  char first[8];
  for (int i = 1; i < n && text[off]; ++i) {
    const int rc = csm_getfirstchar(text + off, first, &len);
    if (rc != 0) return rc;
    off += len;
  }
  if (c) {
    const int rc = csm_getfirstchar(text + off, first, &len);
    if (rc != 0) return rc;
    memcpy(c, first, static_cast<size_t>(len));
  }
  *offset = off;
  return 0;
}

int zm_charset_t::csm_padnchars(char *out, int n, int *written) {
  char space[8];
  int len = 0;
  const int rc = csm_get_space(space, &len);
  if (rc != 0) return rc;
  int pos = 0;
  for (int i = 0; i < n; ++i, pos += len) memcpy(out + pos, space, static_cast<size_t>(len));
  csm_make_emptystr(out + pos);
  *written = pos;
  return 0;
}

int zm_charset_t::csm_make_emptystr(char *out) {
  char nul[8];
  int len = 0;
  const int rc = csm_get_null(nul, &len);
  if (rc != 0) return rc;
  memcpy(out, nul, static_cast<size_t>(len));
  return 0;
}

void zm_charset_t::csm_clean_buffers(int count, ...) {
  va_list ap;
  va_start(ap, count);
  for (int i = 0; i < count; ++i) free(va_arg(ap, void *));  // free(nullptr) is nothing
  va_end(ap);
}

// A value from text: the text's size, its Unicode form in a scratch
// buffer of that size, then the value conversion of a CHARACTER source.
int zm_charset_t::to_value(const char *text, int type, int target_size, void *out) {
  int size = 0;
  int rc = csm_strsize(text, &size);
  if (rc != 0) return rc;
  std::vector<char> uni(static_cast<size_t>(size));
  rc = csm_convert_to_unicode(text, size, uni.data(), size);
  if (rc != 0) return rc;
  return tpe_conv_data(kChar, static_cast<int>(strnlen(uni.data(), static_cast<size_t>(size))), uni.data(), nullptr,
                       type, target_size, out);
}

// Text from a value: a CHARACTER value of the output's size, then the
// Unicode step into the output.
int zm_charset_t::from_value(int type, int length, const void *value, const char *format, char *out, int size,
                             int *written) {
  *written = 0;
  if (size < 1) return kCsmNoRoom;
  std::vector<char> scratch(static_cast<size_t>(size));
  const int rc = tpe_conv_data(type, length, value, format, kChar, size, scratch.data());
  if (rc != 0) return rc;
  return csm_convert_from_unicode(scratch.data(), size, out, size, written);
}

int zm_charset_t::from_value_17(int type, int length, const void *value, char *out, int size, int *written) {
  *written = 0;
  if (size < 1) return kCsmNoRoom;
  char *scratch = nullptr;
  zm_malloc_t owner(&scratch, size);
  if (!scratch) return kNoMemory;
  const int rc = tpe_conv_data(type, length, value, nullptr, kNchar, size, scratch);
  if (rc != 0) return rc;
  return csm_convert_from_unicode(scratch, size, out, size, written);
}

int zm_charset_t::csm_convert_to_date(const char *t, tpe_date_t *o) { return to_value(t, 7, 4, o); }
int zm_charset_t::csm_convert_to_time(const char *t, tpe_time_t *o) { return to_value(t, 9, 6, o); }
int zm_charset_t::csm_convert_to_ts(const char *t, tpe_timestamp_t *o) { return to_value(t, 10, 10, o); }
int zm_charset_t::csm_convert_to_long(const char *t, int32_t *o) { return to_value(t, 4, 4, o); }
int zm_charset_t::csm_convert_to_num(const char *t, tpe_num_t *o) { return to_value(t, 2, 20, o); }
int zm_charset_t::csm_convert_to_bit(const char *t, unsigned char *o) { return to_value(t, 13, 1, o); }

int zm_charset_t::csm_convert_to_short(const char *t, int16_t *o) {
  int32_t v = 0;
  const int rc = csm_convert_to_long(t, &v);
  return rc != 0 ? rc : tpe_conv_data(4, 4, &v, nullptr, 3, 2, o);
}
int zm_charset_t::csm_convert_to_tiny(const char *t, unsigned char *o) {
  int32_t v = 0;
  const int rc = csm_convert_to_long(t, &v);
  return rc != 0 ? rc : tpe_conv_data(4, 4, &v, nullptr, 11, 1, o);
}
int zm_charset_t::csm_convert_to_money(const char *t, tpe_num_t *o) { return csm_convert_to_num(t, o); }
int zm_charset_t::csm_convert_to_bint(const char *t, tpe_bigint_t *o) {
  tpe_num_t n{};
  const int rc = csm_convert_to_num(t, &n);
  return rc != 0 ? rc : tpe_conv_data(2, 20, &n, nullptr, 16, 8, o);
}
int zm_charset_t::csm_convert_to_float(const char *t, float *o) {
  tpe_num_t n{};
  const int rc = csm_convert_to_num(t, &n);
  return rc != 0 ? rc : tpe_conv_data(2, 20, &n, nullptr, 5, 4, o);
}
int zm_charset_t::csm_convert_to_double(const char *t, double *o) {
  tpe_num_t n{};
  const int rc = csm_convert_to_num(t, &n);
  return rc != 0 ? rc : tpe_conv_data(2, 20, &n, nullptr, 6, 8, o);
}

int zm_charset_t::csm_convert_to_bin(const char *text, tpe_binary_t *out, int size) {
  int len = 0;
  const int rc = csm_strsize(text, &len);
  if (rc != 0) return rc;
  --len;  // without the terminator
  if (size < 4 || len > size - 4) return csm_error(kCsmTooSmall);
  memcpy(out->data, text, static_cast<size_t>(len));
  out->length = static_cast<uint32_t>(len);
  return 0;
}

int zm_charset_t::csm_convert_from(const char *, zm_charset_t *, char *, int, int *written) {
  *written = 0;
  return kCsmNotImpl;
}
int zm_charset_t::csm_convert_from_date(const tpe_date_t *v, char *o, int s, int *w) {
  return from_value(7, 4, v, "mm/dd/yyyy", o, s, w);
}
int zm_charset_t::csm_convert_from_ts(const tpe_timestamp_t *v, char *o, int s, int *w) {
  return from_value(10, 10, v, "mm/dd/yyyy hh24:mi:ss:mls", o, s, w);
}
int zm_charset_t::csm_convert_from_time(const tpe_time_t *v, char *o, int s, int *w) { return from_value(9, 6, v, nullptr, o, s, w); }
int zm_charset_t::csm_convert_from_long(const int32_t *v, char *o, int s, int *w) { return from_value(4, 4, v, nullptr, o, s, w); }
int zm_charset_t::csm_convert_from_num(const tpe_num_t *v, char *o, int s, int *w) { return from_value(2, 20, v, nullptr, o, s, w); }
int zm_charset_t::csm_convert_from_bit(const unsigned char *v, char *o, int s, int *w) {
  return from_value(13, 1, v, nullptr, o, s, w);
}
int zm_charset_t::csm_convert_from_short(const int16_t *v, char *o, int s, int *w) {
  const int32_t wide = *v;
  return csm_convert_from_long(&wide, o, s, w);
}
int zm_charset_t::csm_convert_from_money(const tpe_num_t *v, char *o, int s, int *w) { return csm_convert_from_num(v, o, s, w); }
int zm_charset_t::csm_convert_from_tiny(const unsigned char *v, char *o, int s, int *w) {
  return from_value_17(11, 1, v, o, s, w);
}
int zm_charset_t::csm_convert_from_bint(const tpe_bigint_t *v, char *o, int s, int *w) {
  return from_value_17(16, 8, v, o, s, w);
}
int zm_charset_t::csm_convert_from_float(const float *v, char *o, int s, int *w) { return from_value_17(5, 4, v, o, s, w); }
int zm_charset_t::csm_convert_from_double(const double *v, char *o, int s, int *w) {
  return from_value_17(6, 8, v, o, s, w);
}

int zm_charset_t::csm_convert_from_bin(const tpe_binary_t *value, char *out, int size, int *written) {
  *written = 0;
  if (size < 1 || value->length >= static_cast<uint32_t>(size)) return csm_error(kCsmTooSmall);
  memcpy(out, value->data, value->length);
  out[value->length] = '\0';
  *written = static_cast<int>(value->length) + 1;
  return 0;
}

// ---- US-ASCII ----

int us_ascii_cs::special(char v, char *c, int *length) {
  if (c) *c = v;
  *length = 1;
  return 0;
}

int us_ascii_cs::csm_getfirstchar(const char *text, char *c, int *length) {
  *c = text[0];
  *length = 1;
  return 0;
}

int us_ascii_cs::csm_strsize(const char *text, int *size) {
  *size = static_cast<int>(strlen(text)) + 1;
  return 0;
}

int us_ascii_cs::csm_strlen(const char *text, int *length) {
  *length = static_cast<int>(strlen(text));
  return 0;
}

int us_ascii_cs::map_case(const char *text, char *out, int size, int *written, bool upper) {
  *written = 0;
  const size_t len = strlen(text);
  for (size_t i = 0; i < len; ++i)
    if (static_cast<unsigned char>(text[i]) & 0x80) return csm_error(kCsmBadChar);
  if (static_cast<long>(len) >= size) return csm_error(kCsmTooSmall);
  for (size_t i = 0; i <= len; ++i) {
    const int ch = static_cast<unsigned char>(text[i]);
    out[i] = static_cast<char>(upper ? toupper(ch) : tolower(ch));
  }
  *written = static_cast<int>(len) + 1;
  return 0;
}

int us_ascii_cs::csm_to_lower(const char *t, char *o, int s, int *w) { return map_case(t, o, s, w, false); }
int us_ascii_cs::csm_to_upper(const char *t, char *o, int s, int *w) { return map_case(t, o, s, w, true); }

int us_ascii_cs::csm_compare(const char *a, const char *b, collateid_t collation, signed char *result) {
  const unsigned char *x = reinterpret_cast<const unsigned char *>(a);
  const unsigned char *y = reinterpret_cast<const unsigned char *>(b);
  if (collation == kCollationCaseInsensitive) {
    const int c = strcmp(a, b);
    *result = static_cast<signed char>(c < 0 ? -1 : c > 0 ? 1 : 0);
    return 0;
  }
  if (collation != kCollationLogical) return csm_error(kCsmNoCollation);
  for (; *x && *y; ++x, ++y)
    if (*x != *y) {
      *result = static_cast<signed char>(*x < *y ? -1 : 1);
      return 0;
    }
  // The common prefix is equal: blanks after it make no difference.
  const unsigned char *rest = *x ? x : y;
  while (*rest == ' ') ++rest;
  *result = static_cast<signed char>(*rest == 0 ? 0 : *x ? 1 : -1);
  return 0;
}

int us_ascii_cs::csm_convert_to(const char *text, zm_charset_t *target, char *out, int size, int *written) {
  *written = 0;
  if (size < 1) return csm_error(kCsmNoRoom);
  const charsetid_t id = target ? target->csm_get_charset_id() : 0;
  if (id < 1 || id > 3) return csm_error(kCsmNotImpl);
  return csm_convert_to_ascii(text, out, size, written);
}

int us_ascii_cs::csm_convert_to_ascii(const char *text, char *out, int size, int *written) {
  const size_t len = strlen(text);
  if (static_cast<long>(len) >= size) {
    *written = size;
    return csm_error(kCsmCut);
  }
  memcpy(out, text, len + 1);
  *written = static_cast<int>(len) + 1;
  return 0;
}

int us_ascii_cs::csm_convert_from_ascii(const char *text, char *out, int size, int *written) {
  *written = 0;
  if (size < 1) return csm_error(kCsmNoRoom);
  const size_t len = strnlen(text, static_cast<size_t>(size) - 1);
  memcpy(out, text, len);
  memset(out + len, 0, static_cast<size_t>(size) - len);
  *written = size;
  return 0;
}

int us_ascii_cs::csm_is_valid_identifier(const char *text, int length) {
  if (length <= 0) return 0;
  const unsigned char first = static_cast<unsigned char>(text[0]);
  if (!(first < 0x80 && (isalpha(first) || first == '_'))) return 0;
  for (int i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(c < 0x80 && (isalnum(c) || c == '_'))) return 0;
  }
  return 1;
}

int us_ascii_cs::csm_is_valid_string(const char *text, int length) {
  if (length < 0) return 0;
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) & 0x80) return 0;
  return 1;
}

// ---- The registry ----

namespace {

void copy_name(char *dest, const char *src) {
  const size_t n = src ? strnlen(src, kCharsetNameSize - 1) : 0;
  memcpy(dest, src ? src : "", n);
  dest[n] = '\0';
}

const i18n_charset_slot_t *slot_of(const i18n_env_t &env, charsetid_t id) {
  for (const i18n_charset_slot_t &s : env.slots)
    if (s.id == id) return &s;
  return nullptr;
}

}  // namespace

i18n_env_t::i18n_env_t(int *status) {
  memset(slots, 0, sizeof slots);
  if (status) *status = 0;
}

i18n_env_t::~i18n_env_t() {
  delete slots[0].object;
  delete slots[1].object;
}

int i18n_env_init(i18n_env_t *env) {
  static const char *const kNames[2] = {"US_ASCII_CS", ""};
  static const charsetid_t kIds[2] = {2, 4};
  for (int i = 0; i < 2; ++i) {
    i18n_charset_slot_t &s = env->slots[i];
    copy_name(s.name, kNames[i]);
    s.id = kIds[i];
    copy_name(s.collations[0].name, "COLLATION_LOGICAL");
    s.collations[0].id = kCollationLogical;
    copy_name(s.collations[1].name, "COLLATION_CASEINSENSITIVE");
    s.collations[1].id = kCollationCaseInsensitive;
    if (!s.object) s.object = new us_ascii_cs();
    if (!s.object) {
      panic(kI18nManager, "i18n_env_init", "no memory - 1");
      return kNoMemory;
    }
  }
  return 0;
}

int i18n_env_t::i18n_get_charsetid(const char *name, charsetid_t *id) const {
  for (const i18n_charset_slot_t &s : slots)
    if (strcasecmp(s.name, name ? name : "") == 0) {
      *id = s.id;
      return 0;
    }
  return kCsmNoCharset;
}

int i18n_env_t::i18n_get_charsetname(char *out, charsetid_t id) const {
  const i18n_charset_slot_t *s = slot_of(*this, id);
  copy_name(out, s ? s->name : "");
  return s ? 0 : kCsmNoCharset;
}

int i18n_env_t::i18n_get_charsetobj(charsetid_t id, zm_charset_t **object) const {
  const i18n_charset_slot_t *s = slot_of(*this, id);
  if (!s) return kCsmNoCharset;
  if (!s->object) return kCsmInternal;
  *object = s->object;
  return 0;
}

int i18n_env_t::i18n_get_collateid(charsetid_t id, const char *name, collateid_t *collation) const {
  const i18n_charset_slot_t *s = slot_of(*this, id);
  if (!s) return kCsmNoCollation;
  if (!name || !*name) {
    if (!s->object) return kCsmNoCollation;
    *collation = s->object->csm_get_default_collateid();
    return 0;
  }
  for (const i18n_collation_t &c : s->collations)
    if (c.id != 0 && strcasecmp(c.name, name) == 0) {
      *collation = c.id;
      return 0;
    }
  return kCsmNoCollation;
}

int i18n_env_t::i18n_get_collatename(charsetid_t id, collateid_t collation, char *out) const {
  out[0] = '\0';
  if (collation == 0) return 0;
  const i18n_charset_slot_t *s = slot_of(*this, id);
  if (s)
    for (const i18n_collation_t &c : s->collations)
      if (c.id == collation) {
        copy_name(out, c.name);
        return 0;
      }
  return kCsmNoCollation;
}

int i18n_env_t::get_ncharset_id(const char *, charsetid_t *id) const {
  *id = 4;
  return 0;
}
int i18n_env_t::get_ncharset_name(char *out) const {
  out[0] = '\0';
  return 0;
}
int i18n_env_t::get_collateid(const char *, collateid_t *collation) const {
  *collation = kCollationLogical;
  return 0;
}
int i18n_env_t::get_collatename(collateid_t, char *out) const {
  out[0] = '\0';
  return 0;
}

}  // namespace vxsql
