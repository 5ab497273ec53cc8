// SQL identifiers: the 64-character rule, comparisons, case and the split
// of a qualified name.
#include "sqlclient/internal/identifier.h"

#include <string.h>
#include <strings.h>

#include "sqlclient/internal/msg_log.h"

namespace vxsql {

namespace {

constexpr int kManager = 20;

bool same(const char *a, const char *b, bool ignore_case) {
  return ignore_case ? strcasecmp(a, b) == 0 : strcmp(a, b) == 0;
}

// The length of `text` if it is at most `max` characters, else -1.
int32_t bounded(const char *text, size_t max) {
  const size_t n = strnlen(text, max + 1);
  return n > max ? -1 : static_cast<int32_t>(n);
}

}  // namespace

zm_identifier_t::zm_identifier_t() : size_(-1), length_(-1) { text_[0] = '\0'; }

zm_identifier_t::zm_identifier_t(const zm_identifier_t &o) : size_(o.size_), length_(o.length_) {
  memcpy(text_, o.text_, sizeof text_);
}

zm_identifier_t::zm_identifier_t(const psr_ident_t &p) : size_(p.size), length_(p.length) {
  memcpy(text_, p.text, sizeof text_);
  text_[kIdentifierMax] = '\0';
}

zm_identifier_t::zm_identifier_t(const char *text, const char *) : zm_identifier_t() {
  if (!text) {
    set("", 0);
    return;
  }
  const int32_t n = bounded(text, kIdentifierMax);
  if (n < 0) {
    panic(kManager, "zm_identifier_t::zm_identifier_t", "-91");
    return;  // the empty identifier
  }
  set(text, n);
}

zm_identifier_t::zm_identifier_t(const char *text, charsetid_t) : zm_identifier_t() {
  if (assign_data_to_identifier(text) != 0) log_panic_err(kManager, "zm_identifier_t::zm_identifier_t", "-91", kIdentifierTooLong);
}
zm_identifier_t::zm_identifier_t(const char *text, charsetid_t, charsetid_t) : zm_identifier_t(text, charsetid_t{4}) {}
zm_identifier_t::zm_identifier_t(const char *text, const char *, const char *) : zm_identifier_t(text, charsetid_t{4}) {}

void zm_identifier_t::set(const char *text, int32_t len) {
  memcpy(text_, text, static_cast<size_t>(len));
  text_[len] = '\0';
  length_ = len;
  size_ = len + 1;
}

int zm_identifier_t::assign_data_to_identifier(const char *text, charsetid_t, charsetid_t) {
  if (!text) {
    const int32_t n = static_cast<int32_t>(strlen(text_));
    length_ = n;
    size_ = n + 1;
    return 0;
  }
  const int32_t n = bounded(text, kIdentifierMax);
  if (n < 0) return kIdentifierTooLong;
  set(text, n);
  return 0;
}

zm_identifier_t &zm_identifier_t::operator=(const char *text) {
  if (!text || !text[0]) {
    length_ = -1;
    return *this;
  }
  const int32_t n = bounded(text, kIdentifierMax);
  if (n >= 0) set(text, n);
  return *this;
}

zm_identifier_t &zm_identifier_t::operator=(const zm_identifier_t &o) {
  if (this == &o) return *this;
  length_ = o.length_;
  if (o.length_ != -1) {
    size_ = o.size_;
    memcpy(text_, o.text_, sizeof text_);
  }
  return *this;
}

zm_identifier_t &zm_identifier_t::operator=(const psr_ident_t &p) {
  memcpy(text_, p.text, sizeof text_);
  text_[kIdentifierMax] = '\0';
  size_ = p.size;
  length_ = p.length;
  return *this;
}

void zm_identifier_t::make_identifier_empty_string() {
  length_ = -1;
  text_[0] = '\0';
}

bool zm_identifier_t::is_identifier_systable() const { return strncmp(text_, "sys", 3) == 0; }

int zm_identifier_t::identifier_isequal(const zm_identifier_t &o, sql_idcase_t rule) const {
  return same(text_, o.text_, rule == 3) ? 1 : 0;
}
int zm_identifier_t::identifier_isequal(const char *o, sql_idcase_t rule) const {
  return o && same(text_, o, rule == 3) ? 1 : 0;
}
int zm_identifier_t::identifier_isequal_ignorecase(const char *o) const { return o && same(text_, o, true) ? 1 : 0; }

void zm_identifier_t::make_identifier_uppercase() {
  if (length_ == -1) return;
  for (char *p = text_; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
}

int zm_identifier_t::concat_identifier(const char *text) {
  if (!text) return 0;
  const size_t have = strlen(text_), add = strnlen(text, kIdentifierMax + 1);
  if (have + add > kIdentifierMax) return kIdentifierTooLong;
  memcpy(text_ + have, text, add);
  text_[have + add] = '\0';
  length_ = static_cast<int32_t>(have + add);
  size_ = length_ + 1;
  return 0;
}

int zm_identifier_t::concat_identifier_to_string(char *out) const {
  if (out && length_ != -1) strcat(out, text_);
  return 0;
}

int zm_identifier_t::log_identifier(char *out) const {
  if (out) strcpy(out, text_);
  return 0;
}

int zm_identifier_t::identifier_get_usr_and_tblname(const char *name, zm_identifier_t &user, zm_identifier_t &table,
                                                    const zm_identifier_t &default_user) {
  auto put = [](zm_identifier_t &id, const char *from, size_t n) {
    if (n > kIdentifierMax) n = kIdentifierMax;
    memcpy(id.text_, from, n);
    id.text_[n] = '\0';
  };
  if (!name) name = "";
  const char *dot = strchr(name, '.');
  if (dot && dot != name) {
    put(user, name, static_cast<size_t>(dot - name));
    put(table, dot + 1, strlen(dot + 1));
  } else {
    put(table, name, strlen(name));
    put(user, default_user.text_, strlen(default_user.text_));
  }
  return 0;
}

}  // namespace vxsql
