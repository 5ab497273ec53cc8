// Character sets: the primitives every set supplies, the string functions
// and text conversions built once on top of them, the US-ASCII set and
// the registry of the sets and collations in use.
//
// Texts end with the set's null character; a size counts bytes with the
// terminator, a length characters without it, positions count characters
// from 1. An operation that writes a text gets the output buffer and its
// size and reports the bytes it wrote, terminator included, through
// `written` (0 on entry). A result that does not fit is cut after the last
// whole character that fits, terminated, and reported with -20129 unless
// the operation says otherwise.
#ifndef VXSQL_INTERNAL_CHARSET_H
#define VXSQL_INTERNAL_CHARSET_H

#include <stdint.h>

#include "sqlclient/internal/identifier.h"
#include "vxsql/sqltypes.h"

namespace vxsql {

using collateid_t = int32_t;

// Result codes of the character-set layer.
constexpr int kCsmNothing = 101;         // a position beyond the text, an empty pattern
constexpr int kCsmInternal = -20000;     // no such conversion, or an inconsistent state
constexpr int kCsmBadLength = -20008;    // a target length below 1
constexpr int kCsmNotImpl = -20024;
constexpr int kCsmTooSmall = -20052;     // case mapping, binary copy
constexpr int kCsmBadArg = -20068;
constexpr int kCsmCut = -20129;
constexpr int kCsmNoCharset = -20239;
constexpr int kCsmNoCollation = -20240;
constexpr int kCsmNoRoom = -20243;       // not even the terminator fits
constexpr int kCsmBadChar = -20247;

constexpr collateid_t kCollationLogical = 1;          // blank-padded comparison
constexpr collateid_t kCollationCaseInsensitive = 2;  // byte for byte (see csm_compare)

class zm_charset_t {
 public:
  zm_charset_t(const char *name, charsetid_t id, collateid_t collation);
  virtual ~zm_charset_t();
  zm_charset_t(const zm_charset_t &) = delete;
  zm_charset_t &operator=(const zm_charset_t &) = delete;

  // Primitives.
  virtual int csm_max_char_size() = 0;
  virtual int csm_get_underscore(char *c, int *length) = 0;
  virtual int csm_get_percent(char *c, int *length) = 0;
  virtual int csm_get_space(char *c, int *length) = 0;
  virtual int csm_get_null(char *c, int *length) = 0;
  virtual int csm_get_max_char(char *c, int *length) = 0;
  virtual int csm_is_fixed() = 0;
  // The first character of `text` (its bytes at `c`) and its byte length.
  virtual int csm_getfirstchar(const char *text, char *c, int *length) = 0;
  virtual int csm_strsize(const char *text, int *size) = 0;
  virtual int csm_strlen(const char *text, int *length) = 0;
  virtual int csm_to_lower(const char *text, char *out, int size, int *written) = 0;
  virtual int csm_to_upper(const char *text, char *out, int size, int *written) = 0;
  virtual int csm_compare(const char *a, const char *b, collateid_t collation, signed char *result) = 0;
  virtual int csm_convert_to(const char *text, zm_charset_t *target, char *out, int size, int *written) = 0;
  virtual int csm_convert_to_ascii(const char *text, char *out, int size, int *written) = 0;
  virtual int csm_convert_from_ascii(const char *text, char *out, int size, int *written) = 0;
  // The Unicode steps of the value conversions (`size` bytes each way).
  virtual int csm_convert_to_unicode(const char *text, int size, char *out, int out_size) = 0;
  virtual int csm_convert_from_unicode(const char *text, int size, char *out, int out_size, int *written) = 0;
  virtual int csm_is_valid_identifier(const char *text, int length) = 0;
  virtual int csm_is_valid_string(const char *text, int length) = 0;

  // Conversions between text and SQL values, through the Unicode steps.
  virtual int csm_convert_to_date(const char *text, tpe_date_t *out);
  virtual int csm_convert_to_time(const char *text, tpe_time_t *out);
  virtual int csm_convert_to_ts(const char *text, tpe_timestamp_t *out);
  virtual int csm_convert_to_long(const char *text, int32_t *out);
  virtual int csm_convert_to_num(const char *text, tpe_num_t *out);
  // Into a binary value of `size` bytes (its length word included).
  virtual int csm_convert_to_bin(const char *text, tpe_binary_t *out, int size);
  virtual int csm_convert_to_bit(const char *text, unsigned char *out);
  virtual int csm_convert_from(const char *text, zm_charset_t *source, char *out, int size, int *written);
  virtual int csm_convert_from_date(const tpe_date_t *value, char *out, int size, int *written);
  virtual int csm_convert_from_time(const tpe_time_t *value, char *out, int size, int *written);
  virtual int csm_convert_from_ts(const tpe_timestamp_t *value, char *out, int size, int *written);
  virtual int csm_convert_from_long(const int32_t *value, char *out, int size, int *written);
  virtual int csm_convert_from_num(const tpe_num_t *value, char *out, int size, int *written);
  virtual int csm_convert_from_bin(const tpe_binary_t *value, char *out, int size, int *written);
  virtual int csm_convert_from_bit(const unsigned char *value, char *out, int size, int *written);

  // String operations.
  virtual int csm_concat(const char *a, const char *b, char *out, int size, int *written);
  virtual int csm_substring(const char *text, int start, int count, char *out, int size, int *written);
  virtual int csm_suffix(const char *text, int start, char *c, char *out, int size, int *written);
  virtual int csm_prefix(const char *text, int start, char *c, char *out, int size, int *written);
  virtual int csm_initcap(const char *text, char *out, int size, int *written);
  virtual int csm_insert(const char *text, int position, int count, const char *piece, char *out, int size,
                         int *written);
  virtual int csm_instr(const char *text, const char *pattern, int start, int occurrence, int *position);
  virtual int csm_locate(const char *pattern, const char *text, int start, int *position);
  virtual int csm_left(const char *text, int count, char *out, int size, int *written);
  virtual int csm_right(const char *text, int count, char *out, int size, int *written);
  virtual int csm_lpad(const char *text, int length, const char *pad, char *out, int size, int *written);
  virtual int csm_rpad(const char *text, int length, const char *pad, char *out, int size, int *written);
  virtual int csm_ltrim(const char *text, const char *set, char *out, int size, int *written);
  virtual int csm_rtrim(const char *text, const char *set, char *out, int size, int *written);
  virtual int csm_replace(const char *text, const char *search, const char *replacement, char *out, int size,
                          int *written);
  virtual int csm_repeat(const char *text, int count, char *out, int size, int *written);
  virtual int csm_tochar(const char *text, const char *format, char *out, int size, int *written);
  virtual int csm_translate(const char *text, const char *from, const char *to, char *out, int size, int *written);
  // At most `count` bytes less the terminator's of `text` (of `size`
  // bytes) into `out`; a cut result gives -20243.
  virtual int csm_copy_nchars(const char *text, int size, int count, char *out, int *written);
  // Appends `b` over the terminator of `dest`; the caller gives the room.
  virtual int csm_strcat(char *dest, const char *b);

  const char *csm_get_charset_name() const { return name_; }
  charsetid_t csm_get_charset_id() const { return id_; }
  collateid_t csm_get_default_collateid() const { return collation_; }
  // Appends up to `count` characters of `text` at out + *position within
  // *room bytes, moving both on; -20129 when the room runs out first.
  int csm_copy_string(const char *text, int count, char *out, int *room, int *position);
  // Byte offset of character n (0 for n of 1 or less) and that character.
  int csm_goto_nthchar(const char *text, int n, char *c, int *offset);
  // n spaces and the terminator; `written` counts the spaces.
  int csm_padnchars(char *out, int n, int *written);
  int csm_make_emptystr(char *out);
  // Frees `count` buffers of the C allocator given after it (nulls skipped).
  static void csm_clean_buffers(int count, ...);
  // Every primitive's failure passes through here.
  int csm_error(int code) { return code; }

  int csm_convert_to_short(const char *text, int16_t *out);
  int csm_convert_to_tiny(const char *text, unsigned char *out);
  int csm_convert_to_money(const char *text, tpe_num_t *out);
  int csm_convert_to_bint(const char *text, tpe_bigint_t *out);
  int csm_convert_to_float(const char *text, float *out);
  int csm_convert_to_double(const char *text, double *out);
  int csm_convert_from_short(const int16_t *value, char *out, int size, int *written);
  int csm_convert_from_tiny(const unsigned char *value, char *out, int size, int *written);
  int csm_convert_from_money(const tpe_num_t *value, char *out, int size, int *written);
  int csm_convert_from_bint(const tpe_bigint_t *value, char *out, int size, int *written);
  int csm_convert_from_float(const float *value, char *out, int size, int *written);
  int csm_convert_from_double(const double *value, char *out, int size, int *written);

 private:
  int to_value(const char *text, int type, int target_size, void *out);
  int from_value(int type, int length, const void *value, const char *format, char *out, int size, int *written);
  int from_value_17(int type, int length, const void *value, char *out, int size, int *written);
  int pad(const char *text, int length, const char *pad, bool left, char *out, int size, int *written);
  // Whether the characters at a and b (a window of `n` characters) are
  // equal under the default collation.
  int window_equal(const char *at, const char *pattern, int pattern_bytes, bool *equal);
  char *name_;
  charsetid_t id_;
  collateid_t collation_;
};

// The US-ASCII set: one byte a character, 127 the highest.
class us_ascii_cs : public zm_charset_t {
 public:
  us_ascii_cs() : zm_charset_t("US_ASCII_CS", 2, kCollationLogical) {}
  ~us_ascii_cs() override = default;
  int csm_max_char_size() override { return 1; }
  int csm_get_underscore(char *c, int *length) override { return special('_', c, length); }
  int csm_get_percent(char *c, int *length) override { return special('%', c, length); }
  int csm_get_space(char *c, int *length) override { return special(' ', c, length); }
  int csm_get_null(char *c, int *length) override { return special('\0', c, length); }
  int csm_get_max_char(char *c, int *length) override { return special('\x7f', c, length); }
  int csm_is_fixed() override { return 1; }
  int csm_getfirstchar(const char *text, char *c, int *length) override;
  int csm_strsize(const char *text, int *size) override;
  int csm_strlen(const char *text, int *length) override;
  int csm_to_lower(const char *text, char *out, int size, int *written) override;
  int csm_to_upper(const char *text, char *out, int size, int *written) override;
  int csm_compare(const char *a, const char *b, collateid_t collation, signed char *result) override;
  int csm_convert_to(const char *text, zm_charset_t *target, char *out, int size, int *written) override;
  int csm_convert_to_ascii(const char *text, char *out, int size, int *written) override;
  int csm_convert_from_ascii(const char *text, char *out, int size, int *written) override;
  int csm_convert_to_unicode(const char *, int, char *, int) override { return csm_error(kCsmInternal); }
  int csm_convert_from_unicode(const char *, int, char *, int, int *) override { return csm_error(kCsmInternal); }
  int csm_is_valid_identifier(const char *text, int length) override;
  int csm_is_valid_string(const char *text, int length) override;

 private:
  static int special(char v, char *c, int *length);
  int map_case(const char *text, char *out, int size, int *written, bool upper);
};

// The registry: three slots of a character set with up to three
// collations each.
constexpr int kCharsetSlots = 3;
constexpr int kCollationSlots = 3;
constexpr int kCharsetNameSize = 65;

struct i18n_collation_t {
  char name[kCharsetNameSize];
  collateid_t id;
};

struct i18n_charset_slot_t {
  char name[kCharsetNameSize];
  charsetid_t id;
  i18n_collation_t collations[kCollationSlots];
  zm_charset_t *object;
};

class i18n_env_t {
 public:
  explicit i18n_env_t(int *status);
  ~i18n_env_t();
  i18n_env_t(const i18n_env_t &) = delete;
  i18n_env_t &operator=(const i18n_env_t &) = delete;

  int i18n_get_charsetid(const char *name, charsetid_t *id) const;
  int i18n_get_charsetname(char *out, charsetid_t id) const;
  int i18n_get_charsetobj(charsetid_t id, zm_charset_t **object) const;
  int i18n_get_collateid(charsetid_t id, const char *name, collateid_t *collation) const;
  int i18n_get_collatename(charsetid_t id, collateid_t collation, char *out) const;
  int get_ncharset_id(const char *name, charsetid_t *id) const;
  int get_ncharset_name(char *out) const;
  int get_collateid(const char *name, collateid_t *collation) const;
  int get_collatename(collateid_t collation, char *out) const;
  int unicode_to_csm() const { return kCsmInternal; }
  int csm_to_unicode() const { return kCsmInternal; }

  i18n_charset_slot_t slots[kCharsetSlots];
};

// Fills the first two slots (US-ASCII as set 2 and as the national set 4);
// -20001 when a set cannot be made.
int i18n_env_init(i18n_env_t *env);

}  // namespace vxsql

#endif
