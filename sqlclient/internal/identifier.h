// One SQL identifier (a user, table, index, sequence or procedure name) of
// at most 64 characters in a fixed buffer, with an explicit empty state.
#ifndef VXSQL_INTERNAL_IDENTIFIER_H
#define VXSQL_INTERNAL_IDENTIFIER_H

#include <stdint.h>

namespace vxsql {

// A character-set number of the registry (identifiers are all set 4).
using charsetid_t = int32_t;
// The case rule of a comparison: 3 ignores case, any other is exact.
using sql_idcase_t = int32_t;

constexpr int kIdentifierMax = 64;
constexpr int kIdentifierTooLong = -20248;

// The parser's identifier: the same three fields.
struct psr_ident_t {
  char text[kIdentifierMax + 1];
  int32_t size;
  int32_t length;
};

class zm_identifier_t {
 public:
  zm_identifier_t();
  zm_identifier_t(const zm_identifier_t &other);
  explicit zm_identifier_t(const psr_ident_t &p);
  // A text above 64 characters gives the panic line and the empty
  // identifier (the second text is not used).
  zm_identifier_t(const char *text, const char *unused);
  zm_identifier_t(const char *text, charsetid_t cs);
  zm_identifier_t(const char *text, charsetid_t cs, charsetid_t cs2);
  zm_identifier_t(const char *text, const char *unused1, const char *unused2);

  int assign_data_to_identifier(const char *text, charsetid_t = 4, charsetid_t = 4);
  // A text above 64 characters leaves the identifier as it was.
  zm_identifier_t &operator=(const char *text);
  zm_identifier_t &operator=(const zm_identifier_t &other);
  zm_identifier_t &operator=(const psr_ident_t &p);

  operator char *() { return text_; }
  char *get_identifier_data() { return text_; }
  const char *get_identifier_data() const { return text_; }
  int32_t get_identifier_len() const { return length_; }
  int32_t get_identifier_size() const { return size_; }
  charsetid_t get_identifier_charsetid() const { return 4; }
  bool is_identifier_empty_string() const { return length_ == -1; }
  void make_identifier_empty_string();
  bool is_identifier_systable() const;
  int identifier_isequal(const zm_identifier_t &other, sql_idcase_t rule) const;
  int identifier_isequal(const char *other, sql_idcase_t rule) const;
  int identifier_isequal_ignorecase(const char *other) const;
  void make_identifier_uppercase();
  int concat_identifier(const char *text);
  int concat_identifier_to_string(char *out) const;
  int log_identifier(char *out) const;
  static int identifier_get_usr_and_tblname(const char *name, zm_identifier_t &user, zm_identifier_t &table,
                                            const zm_identifier_t &default_user);

 private:
  void set(const char *text, int32_t len);
  char text_[kIdentifierMax + 1];
  int32_t size_;
  int32_t length_;
};

}  // namespace vxsql

#endif
