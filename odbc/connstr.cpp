// Connection attributes, the connection-string grammar, the server
// database name, the output and browse strings and the data-source reads.
#include "odbc/internal/connstr.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>
#include <new>

#include <odbcinst.h>

namespace vxodbc {

namespace {

// The three ways an attribute adds to the server database name.
struct ResetAttr : odbc_attr_t {  // DSN, DRIVER: the name starts afresh
  int add_to_dbname(char *text, int) override {
    if (state) text[0] = '\0';
    return 0;
  }
};
struct HostAttr : odbc_attr_t {
  int add_to_dbname(char *text, int max) override {
    if (!state) return 0;
    const size_t n = strlen(text), v = strlen(value);
    if (n + v + 1 > static_cast<size_t>(max)) return kErrBadLength;
    memcpy(text + n, value, v + 1);
    return 0;
  }
};
struct DatabaseAttr : odbc_attr_t {
  int add_to_dbname(char *text, int max) override {
    if (!state) return 0;
    const size_t n = strlen(text), v = strlen(value);
    if (n + v + 1 > static_cast<size_t>(max)) return kErrBadLength;
    text[n] = ':';
    memcpy(text + n + 1, value, v + 1);
    return 0;
  }
};
struct ServiceAttr : odbc_attr_t {  // "service@" in front
  int add_to_dbname(char *text, int max) override {
    if (!state) return 0;
    const size_t n = strlen(text), v = strlen(value);
    if (n + v + 1 > static_cast<size_t>(max)) return kErrBadLength;
    memmove(text + v + 1, text, n + 1);
    memcpy(text, value, v);
    text[v] = '@';
    return 0;
  }
};
struct PlainAttr : odbc_attr_t {
  int add_to_dbname(char *, int) override { return 0; }
};

// Named classes of the slots, in slot order.
struct odbc_dsn_t : ResetAttr {};
struct odbc_driver_t : ResetAttr {};
struct odbc_host_t : HostAttr {};
struct odbc_uid_t : PlainAttr {};
struct odbc_pwd_t : PlainAttr {};
struct odbc_database_t : DatabaseAttr {};
struct odbc_caller_t : PlainAttr {};
struct odbc_service_t : ServiceAttr {};
struct odbc_charset_t : PlainAttr {};
struct odbc_maxrows_t : PlainAttr {};
struct odbc_options_t : PlainAttr {};
struct odbc_prsrvcur_t : PlainAttr {};
struct odbc_filedsn_t : PlainAttr {};
struct odbc_savefile_t : PlainAttr {};
struct odbc_fetchsize_t : PlainAttr {};
struct odbc_stmttimeout_t : PlainAttr {};
struct odbc_ssl_t : PlainAttr {};
struct odbc_scrollcur_t : PlainAttr {};

const char *const kKeys[kAttrCount] = {"DSN",      "DRIVER",   "HOST",     "UID",        "PWD",
                                       "DATABASE", "CALLER",   "SERVICE",  "CHARSET NAME", "MAXROWS",
                                       "OPTIONS",  "PRSRVCUR", "FILEDSN",  "SAVEFILE",   "FETCH_SIZE",
                                       "QUERY_TIMEOUT", "SSL", "SCROLLCUR"};

odbc_attr_t *new_attr(int slot) {
  switch (slot) {
    case kDsn: return new (std::nothrow) odbc_dsn_t();
    case kDriver: return new (std::nothrow) odbc_driver_t();
    case kHost: return new (std::nothrow) odbc_host_t();
    case kUid: return new (std::nothrow) odbc_uid_t();
    case kPwd: return new (std::nothrow) odbc_pwd_t();
    case kDatabase: return new (std::nothrow) odbc_database_t();
    case kCaller: return new (std::nothrow) odbc_caller_t();
    case kService: return new (std::nothrow) odbc_service_t();
    case kCharset: return new (std::nothrow) odbc_charset_t();
    case kMaxrows: return new (std::nothrow) odbc_maxrows_t();
    case kOptions: return new (std::nothrow) odbc_options_t();
    case kPrsrvcur: return new (std::nothrow) odbc_prsrvcur_t();
    case kFiledsn: return new (std::nothrow) odbc_filedsn_t();
    case kSavefile: return new (std::nothrow) odbc_savefile_t();
    case kFetchSize: return new (std::nothrow) odbc_fetchsize_t();
    case kQueryTimeout: return new (std::nothrow) odbc_stmttimeout_t();
    case kSsl: return new (std::nothrow) odbc_ssl_t();
    case kScrollcur: return new (std::nothrow) odbc_scrollcur_t();
    default: return nullptr;
  }
}

int slot_of(const odbc_attr_t *attr) {
  for (int i = 0; i < kAttrCount; ++i)
    if (strcmp(attr->name, kKeys[i]) == 0) return i;
  return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

odbc_attr_t *odbc_attr_create(int slot, int *code) {
  if (slot < 0 || slot >= kAttrCount) {
    *code = -20008;
    return nullptr;
  }
  odbc_attr_t *a = new_attr(slot);
  if (!a) {
    *code = kErrNoMemory;
    return nullptr;
  }
  snprintf(a->name, sizeof a->name, "%s", kKeys[slot]);
  if (slot == kPrsrvcur) snprintf(a->value, sizeof a->value, "OFF");
  *code = 0;
  return a;
}

int odbc_attrs_create(odbc_dbc_t *dbc) {
  if (dbc->attrs) {
    for (int i = 0; i < kAttrCount; ++i) {
      dbc->attrs[i]->state = 0;
      dbc->attrs[i]->value[0] = '\0';
    }
    return 0;
  }
  odbc_attr_t **set = new (std::nothrow) odbc_attr_t *[kAttrSlots]();
  if (!set) return -20001;
  for (int i = 0; i < kAttrCount; ++i) {
    int code = 0;
    set[i] = odbc_attr_create(i, &code);
    if (!set[i]) {
      for (int j = 0; j < i; ++j) delete set[j];
      delete[] set;
      return -20001;
    }
  }
  dbc->attrs = set;
  return 0;
}

void odbc_attrs_free(odbc_dbc_t *dbc) {
  if (!dbc->attrs) return;
  for (int i = 0; i < kAttrSlots; ++i) delete dbc->attrs[i];
  delete[] dbc->attrs;
  dbc->attrs = nullptr;
}

odbc_attr_t *dbc_attr(odbc_dbc_t *dbc, int slot) { return dbc->attrs ? dbc->attrs[slot] : nullptr; }

bool attr_is_set(odbc_dbc_t *dbc, int slot) {
  const odbc_attr_t *a = dbc_attr(dbc, slot);
  return a && a->state;
}

void odbc_attr_set_value(odbc_attr_t *attr, const char *text, int length) {
  if (length < 0) length = 0;
  if (length > kValueSize - 1) length = kValueSize - 1;
  memcpy(attr->value, text, static_cast<size_t>(length));
  attr->value[length] = '\0';
  attr->state = 1;
}

int odbc_parse_connstr(const char *text, int length, ConnPairs *out, char *first_key, int *file_dsn) {
  out->count = 0;
  first_key[0] = '\0';
  if (!text) length = 0;
  else if (length == SQL_NTS) length = static_cast<int>(strlen(text));
  if (length < 0) length = 0;
  const char *p = text, *end = text + length;
  while (p < end && is_blank(*p)) ++p;
  if (p >= end || *p == '\0') return -20003;
  while (p < end && *p) {
    const char *eq = p;
    while (eq < end && *eq && *eq != '=') ++eq;
    if (eq >= end || *eq != '=') break;  // no "=": the rest is ignored
    const char *v = eq + 1, *ve = v;
    while (ve < end && *ve && *ve != ';') ++ve;
    if (out->count == kMaxPairs) return kErrBadConnStr;
    ConnPair &pair = out->pairs[out->count];
    const size_t klen = static_cast<size_t>(eq - p), vlen = static_cast<size_t>(ve - v);
    // A key that does not fit the table matches no attribute; a longer
    // value is cut at 511 characters.
    pair.key_too_long = klen > kKeySize - 1;
    const size_t kcopy = pair.key_too_long ? kKeySize - 1 : klen;
    memcpy(pair.key, p, kcopy);
    pair.key[kcopy] = '\0';
    const size_t vcopy = vlen > kValueSize - 1 ? kValueSize - 1 : vlen;
    memcpy(pair.value, v, vcopy);
    pair.value[vcopy] = '\0';
    ++out->count;
    const bool is_dsn = !pair.key_too_long && strcmp(pair.key, "DSN") == 0;
    const bool is_driver = !pair.key_too_long && strcmp(pair.key, "DRIVER") == 0;
    if (!first_key[0] && (is_dsn || is_driver)) strcpy(first_key, pair.key);
    if (file_dsn && !pair.key_too_long && (strcmp(pair.key, "FILEDSN") == 0 || strcmp(pair.key, "SAVEFILE") == 0))
      *file_dsn = 1;
    if (is_driver && vlen > kValueSize - 1) return kErrDriverTooLong;
    if (is_dsn && vlen > 64) return kErrDsnTooLong;
    p = ve;
    if (p < end && *p == ';') {
      ++p;
      if (p < end && *p == ';') ++p;
    }
    while (p < end && is_blank(*p)) ++p;
  }
  return out->count == 0 ? kErrBadConnStr : 0;
}

bool odbc_attr_take_pair(odbc_attr_t *attr, const ConnPairs *pairs, const char *first_key) {
  for (int i = 0; i < pairs->count; ++i) {
    const ConnPair &pair = pairs->pairs[i];
    if (pair.key_too_long || strcasecmp(pair.key, attr->name) != 0) continue;
    const int slot = slot_of(attr);
    // Only the first of DSN and DRIVER (as an exact upper-case key) takes
    // effect; a lower-case "dsn" alone is recognised and changes nothing.
    if ((slot == kDsn || slot == kDriver) && strcasecmp(first_key, attr->name) != 0) return true;
    odbc_attr_set_value(attr, pair.value, static_cast<int>(strlen(pair.value)));
    return true;
  }
  return false;
}

int odbc_attr_out_entry(const odbc_attr_t *attr, char *out, int out_size, const char *first_key, int file_dsn) {
  const int slot = slot_of(attr);
  if (slot == kDriver && strcmp(first_key, "DSN") == 0) return 0;
  if (slot == kDsn && strcmp(first_key, "DRIVER") == 0 && file_dsn) return 0;
  if (slot == kCaller) return 0;
  char entry[kKeySize + kValueSize + 8];
  const char *sep = out[0] ? ";" : "";
  const char *tail = (slot == kOptions || slot == kPrsrvcur || slot == kScrollcur) ? ";" : "";
  if (slot == kDsn && strcmp(first_key, "DRIVER") == 0)
    snprintf(entry, sizeof entry, "%sDSN=\"\"", sep);
  else
    snprintf(entry, sizeof entry, "%s%s=%s%s", sep, attr->name, attr->value, tail);
  const size_t n = strlen(out), e = strlen(entry);
  if (n + e >= static_cast<size_t>(out_size)) return kErrTruncated;
  memcpy(out + n, entry, e + 1);
  return 0;
}

int odbc_attr_browse_entry(const odbc_attr_t *attr, char *out, int out_size, int *running_length,
                           const char *first_key) {
  const int slot = slot_of(attr);
  if (attr->state) return 0;
  if (slot == kDriver && strcmp(first_key, "DSN") == 0) return 0;
  if (slot == kDsn && strcmp(first_key, "DRIVER") == 0) return 0;
  if (slot == kCaller) return 0;
  char entry[kKeySize + 4];
  snprintf(entry, sizeof entry, "%s=?;", attr->name);
  const int e = static_cast<int>(strlen(entry));
  // The terminator needs its byte too.
  if (*running_length + e >= out_size) return kErrTruncated;
  *running_length += e;
  strcat(out, entry);
  return 0;
}

int odbc_build_dbname(odbc_dbc_t *dbc, char *text, int max) {
  text[0] = '\0';
  for (int i = 0; i < kAttrCount; ++i) {
    const int rc = dbc->attrs[i]->add_to_dbname(text, max);
    if (rc != 0) return rc;
  }
  return 0;
}

int dsn_read(const char *dsn, const char *key, char *out, int size) {
  // A default no entry holds tells a missing key from an empty one.
  static const char kAbsent[] = "\x01";
  out[0] = '\0';
  const int n = SQLGetPrivateProfileString(dsn, key, kAbsent, out, size, "ODBC.INI");
  if (n < 0 || strcmp(out, kAbsent) == 0) {
    out[0] = '\0';
    return -1;
  }
  out[size - 1] = '\0';
  return static_cast<int>(strlen(out));
}

namespace {

struct DsnKey {
  const char *key;
  int size;
  int slot;
};
const DsnKey kBrowseKeys[] = {
    {"Host", 64, kHost},         {"Database", 64, kDatabase},
    {"User ID", 64, kUid},       {"Password", 64, kPwd},
    {"Service", 64, kService},   {"Options", 441, kOptions},
    {"Preserve Cursor", 5, kPrsrvcur}, {"Scrollable Cursor", 5, kScrollcur},
    {"Default Fetch Size", 256, kFetchSize}, {"Default Query Timeout", 256, kQueryTimeout},
    {"SSL", 256, kSsl},
};

}  // namespace

int odbc_browse_read_dsn(odbc_dbc_t *dbc, const char *first_key) {
  if (strcmp(first_key, "DRIVER") != 0) {
    for (const DsnKey &k : kBrowseKeys) {
      odbc_attr_t *a = dbc->attrs[k.slot];
      if (a->state) continue;
      char buf[512];
      if (dsn_read(dbc->attrs[kDsn]->value, k.key, buf, k.size) > 0)
        odbc_attr_set_value(a, buf, static_cast<int>(strlen(buf)));
    }
  }
  bool missing = false;
  for (int slot : {kHost, kDatabase, kUid, kPwd})
    if (!dbc->attrs[slot]->state) missing = true;
  if (!dbc->attrs[kService]->state && strcmp(first_key, "DRIVER") == 0) missing = true;
  return missing ? SQL_NEED_DATA : 0;
}

int odbc_fetch_buffer_size(odbc_dbc_t *dbc) {
  if (dbc->fetch_buffer_size) return dbc->fetch_buffer_size;
  const char *text = vxsql::os_getenv("ZM_ODBC_FETCH_BUFFER_SZ");
  if (attr_is_set(dbc, kFetchSize)) text = dbc->attrs[kFetchSize]->value;
  if (!text) return 5000;
  const long v = strtol(text, nullptr, 10);
  const int size = static_cast<int>(v);
  if (size != 0) dbc->fetch_buffer_size = size;
  return size;
}

}  // namespace vxodbc
