// Connection attributes (one object per connection-string key), the
// connection-string grammar, the server database name and the strings
// the driver writes back.
#pragma once

#include <stdint.h>

#include "odbc/internal/handles.h"

namespace vxodbc {

enum AttrSlot {
  kDsn, kDriver, kHost, kUid, kPwd, kDatabase, kCaller, kService, kCharset, kMaxrows, kOptions,
  kPrsrvcur, kFiledsn, kSavefile, kFetchSize, kQueryTimeout, kSsl, kScrollcur,
  kAttrCount  // 18: the last slot of the set stays empty
};

constexpr int kKeySize = 16;     // a key of at most 15 characters
constexpr int kValueSize = 512;  // a value of at most 511 characters
constexpr int kMaxPairs = 18;

struct odbc_attr_t {
  virtual ~odbc_attr_t() = default;
  // Adds the attribute to the server database name in `text` (at most
  // `max` characters): 0 or -19.
  virtual int add_to_dbname(char *text, int max) = 0;
  uint32_t state = 0;  // 0 unset, 1 set
  char name[kKeySize] = {};
  char value[kValueSize] = {};
};

struct ConnPair {
  char key[kKeySize];
  char value[kValueSize];
  bool key_too_long;  // matches no attribute
};

struct ConnPairs {
  ConnPair pairs[kMaxPairs + 1];
  int count;
};

int odbc_attrs_create(odbc_dbc_t *dbc);
void odbc_attrs_free(odbc_dbc_t *dbc);
odbc_attr_t *odbc_attr_create(int slot, int *code);
void odbc_attr_set_value(odbc_attr_t *attr, const char *text, int length);
// The attribute of a slot when the connection has a set, else null.
odbc_attr_t *dbc_attr(odbc_dbc_t *dbc, int slot);
bool attr_is_set(odbc_dbc_t *dbc, int slot);

// `first_key` (at least 7 bytes) gets "DSN", "DRIVER" or stays empty.
int odbc_parse_connstr(const char *text, int length, ConnPairs *pairs, char *first_key, int *file_dsn);
bool odbc_attr_take_pair(odbc_attr_t *attr, const ConnPairs *pairs, const char *first_key);
int odbc_attr_out_entry(const odbc_attr_t *attr, char *out, int out_size, const char *first_key, int file_dsn);
int odbc_attr_browse_entry(const odbc_attr_t *attr, char *out, int out_size, int *running_length,
                           const char *first_key);
// The server database name of the set, into `text` (max + 1 bytes).
int odbc_build_dbname(odbc_dbc_t *dbc, char *text, int max);
int odbc_browse_read_dsn(odbc_dbc_t *dbc, const char *first_key);
int odbc_fetch_buffer_size(odbc_dbc_t *dbc);
// The option string of the connect into `out` (512 bytes); sets the
// preserve-cursor, scrollable-cursor and MS Access flags. 0, or -20088
// when it would not fit the SQL client's 512 characters.
int odbc_build_options(odbc_dbc_t *dbc, char *out);

// One data-source key of the entry named `dsn` from "ODBC.INI", read into
// `size` bytes: the count read, or -1 when the installer fails.
int dsn_read(const char *dsn, const char *key, char *out, int size);

}  // namespace vxodbc
