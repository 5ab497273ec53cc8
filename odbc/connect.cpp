// SQLConnect, SQLDriverConnect, SQLBrowseConnect and SQLDisconnect: the
// attributes gathered, the one connect routine over the SQL client's
// connect, the completion modes, and taking a connection down.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <strings.h>

#include <initializer_list>

#ifdef _WIN32
#include "odbc/win/win_driver.h"
#endif
#include "odbc/internal/connstr.h"
#include "odbc/internal/handles.h"
#include "odbc/internal/desc.h"
#include "odbc/internal/stmt.h"
#include "sqlclient/internal/msg_log.h"
#include "vxsql/sqlbase.h"

namespace vxodbc {

namespace {

constexpr int kOptionsMax = 512;  // the SQL client's connect options text
// Characters that driver_connect refuses in the data-source name, host, database, user and
// service. The password and options are held to a narrower rule there, as they may need some of
// these.
constexpr char kForbidden[] = "{}(),;?*=!\\";

// Appends to a bounded text; false (the text unchanged) when it would not fit.
bool append(char *text, size_t size, const char *piece) {
  // size counts the terminator, so a 512-byte buffer takes at most 511 characters. With 505
  // characters present, a 6-character piece fits (505 + 6 + 1 = 512) and a 7-character one is
  // refused before a byte is written.
  const size_t n = strlen(text), p = strlen(piece);
  if (n + p + 1 > size) return false;
  memcpy(text + n, piece, p + 1);
  return true;
}

void lower_ascii(char *text) {
  // Only the 26 ASCII capitals change, whatever the locale, so bytes of multi-byte characters pass
  // through as they are.
  for (; *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

// A null text counts as empty whatever length came with it. Negative lengths other than SQL_NTS
// are handed back unchanged, so callers must reject them before using the result as a size.
int text_length(const SQLCHAR *text, SQLSMALLINT length) {
  if (!text) return 0;
  return length == SQL_NTS ? static_cast<int>(strlen(reinterpret_cast<const char *>(text))) : length;
}

// The attribute array must exist already; nothing here creates it.
void set_attr(odbc_dbc_t *dbc, int slot, const char *text) {
  odbc_attr_set_value(dbc->attrs[slot], text, static_cast<int>(strlen(text)));
}

// Reads one key of the data-source entry into an attribute when the text
// read is non-empty.
void read_if_nonempty(odbc_dbc_t *dbc, const char *key, int size, int slot) {
  // size limits what dsn_read may put in buf, so callers must keep it within kValueSize. The
  // entry's name comes from the DSN attribute, which has to be set first. A missing or empty key
  // leaves the slot as it was.
  char buf[kValueSize];
  if (dsn_read(dbc->attrs[kDsn]->value, key, buf, size) > 0) set_attr(dbc, slot, buf);
}

}  // namespace

// Joins the attributes into "NAME=value:" items in out, which must hold kOptionsMax bytes, and
// returns 0 or -20088 when they do not fit. It also sets preserve_cursor, scroll_cursor and bit 0
// of flags on the connection as it goes, so these may already have changed when it fails.
int odbc_build_options(odbc_dbc_t *dbc, char *out) {
  out[0] = '\0';
  odbc_attr_t **a = dbc->attrs;
  char item[kValueSize + 32];
  // This item is written even with no character set, as "ZM_CHARSET_NAME=:".
  snprintf(item, sizeof item, "ZM_CHARSET_NAME=%s:", a[kCharset]->state ? a[kCharset]->value : "");
  if (!append(out, kOptionsMax, item)) return -20088;
  // The comparison ignores case but the item repeats the value as given: "on" yields
  // "PRSRVCUR=on:". Other values add no item and leave preserve_cursor alone.
  if (strcasecmp(a[kPrsrvcur]->value, "ON") == 0) {
    snprintf(item, sizeof item, "PRSRVCUR=%s:", a[kPrsrvcur]->value);
    if (!append(out, kOptionsMax, item)) return -20088;
    dbc->preserve_cursor = 1;
  }
  // Two names are matched in any case: BASIC is sent in capitals, and PEERAUTHENTICATION becomes
  // an empty value. Other text is sent as a path: in "SSL=C:\certs\ca.pem:" index 4 is the drive
  // letter and index 5 its colon, giving "SSL=C*\certs\ca.pem:".
  if (a[kSsl]->state && a[kSsl]->value[0]) {
    const char *v = a[kSsl]->value;
    if (strcasecmp(v, "BASIC") == 0) {
      snprintf(item, sizeof item, "SSL=BASIC:");
    } else if (strcasecmp(v, "PEERAUTHENTICATION") == 0) {
      snprintf(item, sizeof item, "SSL=:");
    } else {
      // A drive letter's ":" would end the item: it travels as "*".
      snprintf(item, sizeof item, "SSL=%s:", v);
      if (item[5] == ':') item[5] = '*';
    }
    if (!append(out, kOptionsMax, item)) return -20088;
  }
  if (a[kScrollcur]->state && strcasecmp(a[kScrollcur]->value, "ON") == 0) dbc->scroll_cursor = 1;
  // The options are edited below, so the work is done on a copy and the attribute keeps the text
  // as supplied.
  char options[520];
  snprintf(options, sizeof options, "%s", a[kOptions]->value);
  char flag[520] = {};
  // MS_ACCESS is meant for the driver: it drives bit 0 of flags and is then cut from the text that
  // is sent. "A=1:MS_ACCESS=Y:B=2" sets the bit and leaves "A=1:B=2". A value other than Y or N
  // leaves the bit unchanged.
  if (get_dboption(options, "MS_ACCESS", flag)) {
    if (strcasecmp(flag, "N") == 0) dbc->flags &= ~1u;
    if (strcasecmp(flag, "Y") == 0) dbc->flags |= 1u;
  }
  vxsql::remove_dboption(options, "MS_ACCESS");
  // CONN_OPT must stay the last item. Its value contains ':' separators of its own, so an item
  // placed after it could not be told apart from the options.
  if (!append(out, kOptionsMax, "CONN_OPT=") || !append(out, kOptionsMax, options)) return -20088;
  return 0;
}

namespace {

// What connect leaves after a failure: state 2 and, unless the caller
// keeps them, no attributes.
SQLRETURN connect_failed(odbc_dbc_t *dbc, int32_t code, bool keep_attrs) {
  // The state field is not written here: callers reach this before state becomes 4, so it still
  // has the value it had on entry. keep_attrs serves callers that filled the attributes themselves
  // and release them on their own.
  if (!keep_attrs) odbc_attrs_free(dbc);
  dbc->error = code;
  return SQL_ERROR;
}

bool has_any(const char *text, const char *chars) { return strpbrk(text, chars) != nullptr; }

}  // namespace

// Both ways of connecting end here. With have_attrs false the attributes are gathered from the
// arguments and the data-source entry; with it true the caller has filled them, and dsn, uid and
// pwd are not looked at. The caller holds the connection's lock.
SQLRETURN odbc_connect(odbc_dbc_t *dbc, const SQLCHAR *dsn, SQLSMALLINT dsn_len, const SQLCHAR *uid,
                       SQLSMALLINT uid_len, const SQLCHAR *pwd, SQLSMALLINT pwd_len, bool have_attrs) {
  if (dbc->lock_failed || dbc->env->lock_failed) {
    dbc->error = kErrLockHandle;
    return SQL_ERROR;
  }
  dbc->error = 0;
  // A nonzero result is already the code to return, and it leaves the attributes untouched, so a
  // second SQLConnect on a live connection does not disturb it.
  const int rc = odbc_dbc_check_connect(dbc);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  if (!have_attrs) {
    if (!dbc->attrs && odbc_attrs_create(dbc) != 0) return connect_failed(dbc, kErrNoMemory, false);
    if (!dsn) return connect_failed(dbc, kErrNoDsn, false);
    // Lengths are checked before any text is read: "demo" passed with length 101 would otherwise
    // be copied far past its end. SQL_NTS names are measured afterwards and meet the same limit of
    // 100 characters.
    if ((dsn_len != SQL_NTS && (dsn_len < 0 || dsn_len >= 101)) || (uid_len < 0 && uid_len != SQL_NTS) ||
        (pwd_len < 0 && pwd_len != SQL_NTS))
      return connect_failed(dbc, kErrBadLength, false);
    const int n = text_length(dsn, dsn_len);
    if (n >= 101) return connect_failed(dbc, kErrBadLength, false);
    memcpy(dbc->dbname, dsn, static_cast<size_t>(n));
    dbc->dbname[n] = '\0';
    // An empty or all-blank name selects the entry "Default"; for an empty one both counts are 0.
    // Until the built name replaces it below, dbc->dbname holds the entry's name, and the reads
    // that follow depend on that.
    if (strspn(dbc->dbname, " ") == strlen(dbc->dbname)) snprintf(dbc->dbname, sizeof dbc->dbname, "Default");
    set_attr(dbc, kDsn, dbc->dbname);
    char buf[kValueSize];
    // A null pointer or a zero length means "take it from the entry". An empty string passed with
    // SQL_NTS does not: it sets an empty user. Names longer than 64 characters are cut to 64.
    if (uid && uid_len != 0) {
      const int u = text_length(uid, uid_len);
      odbc_attr_set_value(dbc->attrs[kUid], reinterpret_cast<const char *>(uid), u > 64 ? 64 : u);
    } else {
      set_attr(dbc, kUid, dsn_read(dbc->dbname, "User ID", buf, 64) >= 0 ? buf : "");
    }
    if (pwd && pwd_len != 0) {
      const int p = text_length(pwd, pwd_len);
      odbc_attr_set_value(dbc->attrs[kPwd], reinterpret_cast<const char *>(pwd), p > 64 ? 64 : p);
    } else {
      set_attr(dbc, kPwd, dsn_read(dbc->dbname, "Password", buf, 64) >= 0 ? buf : "");
    }
    // Database is the one key the entry must have on this path. A missing Host only leaves its
    // attribute unset, and the keys after it are optional too.
    if (dsn_read(dbc->dbname, "Database", buf, 64) < 0) return connect_failed(dbc, kErrHostDatabase, false);
    set_attr(dbc, kDatabase, buf);
    if (dsn_read(dbc->dbname, "Host", buf, 64) >= 0) set_attr(dbc, kHost, buf);
    read_if_nonempty(dbc, "Service", 64, kService);
    read_if_nonempty(dbc, "Options", 441, kOptions);
    read_if_nonempty(dbc, "Preserve Cursor", 5, kPrsrvcur);
    read_if_nonempty(dbc, "Scrollable Cursor", 5, kScrollcur);
    read_if_nonempty(dbc, "Default Fetch Size", 256, kFetchSize);
    read_if_nonempty(dbc, "Default Query Timeout", 256, kQueryTimeout);
    read_if_nonempty(dbc, "SSL", 512, kSsl);
  }
  char dbname[101];
  int code = odbc_build_dbname(dbc, dbname, 100);
  if (code != 0) return connect_failed(dbc, code, false);
  snprintf(dbc->dbname, sizeof dbc->dbname, "%s", dbname);
  // Read here and not with the other keys, so that connections with ready-made attributes get it
  // too. A character set already given wins over the entry's.
  if (!dbc->attrs[kCharset]->state) {
    char buf[64];
    if (dsn_read(dbc->attrs[kDsn]->value, "Character Set Name", buf, 64) >= 0) set_attr(dbc, kCharset, buf);
  }
  char options[kOptionsMax];
  code = odbc_build_options(dbc, options);
  if (code != 0) return connect_failed(dbc, code, have_attrs);
  // The number is taken before the connect is tried, so a refused login uses one up and the next
  // attempt gets a new name. Failures above this point do not.
  snprintf(dbc->conn_name, sizeof dbc->conn_name, "conn%ld", static_cast<long>(dbc->env->conn_counter) + 1);
  ++dbc->env->conn_counter;
  zm_set_login_timeout(dbc->sql_env, static_cast<int>(dbc->login_timeout));
  // Lower-cased in place, so the login, dbc->user and the output connection string agree: "ALICE"
  // becomes "alice" in all three.
  lower_ascii(dbc->attrs[kUid]->value);
  memset(&dbc->ca, 0, sizeof dbc->ca);
  zm_sqlconnect(dbc->sql_env, dbc->dbname, dbc->conn_name, dbc->attrs[kUid]->value, dbc->attrs[kPwd]->value,
                options, &dbc->ca);
  char size_text[64];
  if (get_dboptions_attribute_value(options, "TERMINATING_CHAR_SIZE", 63, size_text) == 0)
    dbc->term_char_size = static_cast<int16_t>(atoi(size_text));
  // A user name longer than the field is refused by the server connect;
  // the connection then keeps none.
  const size_t user_len = strlen(dbc->attrs[kUid]->value);
  dbc->user[0] = '\0';
  if (user_len < sizeof dbc->user) memcpy(dbc->user, dbc->attrs[kUid]->value, user_len + 1);
  if (dbc->ca.sqlcode != 0) return connect_failed(dbc, dbc->ca.sqlcode, have_attrs);
  // The preserve-cursor request stands only if the connect reported bit 0 of sqlerrd[6]: 3 keeps
  // it, 2 drops it. This is read before the next call, which is handed the same ca.
  if (!(dbc->ca.sqlerrd[6] & 1)) dbc->preserve_cursor = 0;
  zm_sql_chk_connection(dbc->sql_env, &dbc->ca);
  if (dbc->ca.sqlcode != 0) return connect_failed(dbc, dbc->ca.sqlcode, have_attrs);
  static const char *const kIdCase[] = {"IC_UPPER", "IC_LOWER", "IC_SENSITIVE", "IC_MIXED"};
  // Numbers outside the table must not index it; they fall back to IC_LOWER.
  const int ic = zm_get_identifier_case(dbc->sql_env);
  snprintf(dbc->identifier_case, sizeof dbc->identifier_case, "%s", ic >= 0 && ic <= 3 ? kIdCase[ic] : "IC_LOWER");
  const int dc = zm_get_db_case(dbc->sql_env);
  snprintf(dbc->db_case, sizeof dbc->db_case, "%s",
           dc == 0 ? "DB_CASE_SENSITIVE" : dc == 1 ? "DB_CASE_INSENSITIVE" : "IC_SENSITIVE");
  // State 4 marks the handle connected, and is set only once both server calls have succeeded.
  dbc->state = 4;
  // The catalog functions' internal statements; a failure to make them is
  // the connect's result, though the connection stays connected.
  if (dbc_alloc_catalog_stmts(dbc) != 0) return SQL_ERROR;
  return SQL_SUCCESS;
}

namespace {

// The completion modes. A dialog or a message box cannot be shown in the
// Linux build: where one would appear the call reports a failed dialog
// (-47).
SQLRETURN driver_prompt(odbc_dbc_t *dbc, SQLUSMALLINT completion) {
#ifdef _WIN32
  // The Windows build shows the login dialog (odbc/win/login_dialog.cpp).
  return driver_connect_prompt(dbc, completion);
#else
  odbc_attr_t **a = dbc->attrs;
  // A DSN or a driver is enough to name the target. NOPROMPT then needs host and database, and
  // reports a missing name first; the COMPLETE modes also need user and password, since there is
  // no dialog to ask for them.
  const bool named = a[kDsn]->state || a[kDriver]->state;
  switch (completion) {
    case SQL_DRIVER_NOPROMPT:
      if (!named) return connect_failed(dbc, kErrNoDsnNoPrompt, false);
      if (!a[kHost]->state || !a[kDatabase]->state) return connect_failed(dbc, kErrHostDatabase, false);
      break;
    case SQL_DRIVER_COMPLETE:
    case SQL_DRIVER_COMPLETE_REQUIRED:
      if (!named || !a[kHost]->state || !a[kUid]->state || !a[kPwd]->state || !a[kDatabase]->state)
        return connect_failed(dbc, kErrDialog, false);
      break;
    case SQL_DRIVER_PROMPT:
      return connect_failed(dbc, kErrDialog, false);
    default:
      return connect_failed(dbc, kErrCompletion, false);
  }
  // have_attrs is true, so a failure may leave the attributes in place; they are released below to
  // leave the handle with none.
  SQLRETURN rc = odbc_connect(dbc, nullptr, 0, nullptr, 0, nullptr, 0, true);
  if (rc == SQL_ERROR) {
    // A refused login in a prompting mode would ask again in a message box.
    if (dbc->error == -20228 && completion != SQL_DRIVER_NOPROMPT) dbc->error = kErrDialog;
    odbc_attrs_free(dbc);
    return SQL_ERROR;
  }
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) driver_connect_count_add(1);
  return rc;
#endif
}

// Writes the output connection string; -2 when it had to stop early.
int write_out_string(odbc_dbc_t *dbc, SQLCHAR *out, SQLSMALLINT out_size, SQLSMALLINT *out_len,
                     const char *first_key, int file_dsn) {
  // out must have room for at least the terminator, which the callers ensure by testing out_size.
  // Attributes are written in slot order, and the first one that does not fit ends the loop.
  char *text = reinterpret_cast<char *>(out);
  text[0] = '\0';
  int rc = 0;
  for (int i = 0; i < kAttrCount && rc == 0; ++i)
    if (dbc->attrs[i]->state) rc = odbc_attr_out_entry(dbc->attrs[i], text, out_size, first_key, file_dsn);
  if (out_len) *out_len = static_cast<SQLSMALLINT>(strlen(text));
  return rc;
}

SQLRETURN driver_connect(odbc_dbc_t *dbc, const SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out,
                         SQLSMALLINT out_size, SQLSMALLINT *out_len, SQLUSMALLINT completion) {
  if (dbc->lock_failed || dbc->env->lock_failed) {
    dbc->error = kErrLockHandle;
    return SQL_ERROR;
  }
  dbc->error = 0;
  const int rc = odbc_dbc_check_connect(dbc);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  if (in_len < 0 && in_len != SQL_NTS) {
    dbc->error = kErrBadLength;
    return SQL_ERROR;
  }
  if (odbc_attrs_create(dbc) != 0) return connect_failed(dbc, kErrNoMemory, false);
  // The parser fills first_key and file_dsn, and both are carried on to the output string. With a
  // null input they stay empty and 0.
  char first_key[8] = "";
  int file_dsn = 0;
  bool unmatched = false;
  if (in) {
    ConnPairs pairs;
    const int code = odbc_parse_connstr(reinterpret_cast<const char *>(in), in_len, &pairs, first_key, &file_dsn);
    if (code != 0) return connect_failed(dbc, code, false);
    // Each attribute looks for its own key among the pairs. "DSN=demo;UID=alice;PWD=secret;FOO=1"
    // holds 4 pairs and 3 are taken, so unmatched becomes true; this is reported only if the
    // connect succeeds.
    int matched = 0;
    for (int i = 0; i < kAttrCount; ++i)
      if (odbc_attr_take_pair(dbc->attrs[i], &pairs, first_key)) ++matched;
    unmatched = matched < pairs.count;
  }
  odbc_attr_t **a = dbc->attrs;
  if (a[kDsn]->state) {
    if (has_any(a[kDsn]->value, kForbidden)) return connect_failed(dbc, kErrBadConnStr, false);
    struct Key {
      const char *key;
      int size, slot;
    };
    // Entry keys with their read limits and slots. odbc_connect reads the same keys one by one for
    // SQLConnect, so a key added in one place needs adding in the other. The character set is
    // absent because odbc_connect reads it for both.
    static const Key kKeys[] = {{"Host", 64, kHost},
                                {"Database", 64, kDatabase},
                                {"User ID", 64, kUid},
                                {"Password", 64, kPwd},
                                {"Service", 64, kService},
                                {"Options", 441, kOptions},
                                {"Preserve Cursor", 5, kPrsrvcur},
                                {"Scrollable Cursor", 5, kScrollcur},
                                {"Default Fetch Size", 256, kFetchSize},
                                {"Default Query Timeout", 256, kQueryTimeout},
                                {"SSL", 512, kSsl}};
    bool options_from_entry = false;
    for (const Key &k : kKeys) {
      // What the connection string gave takes precedence; the entry only fills gaps.
      if (a[k.slot]->state) continue;
      read_if_nonempty(dbc, k.key, k.size, k.slot);
      if (k.slot == kOptions && a[kOptions]->state) options_from_entry = true;
    }
    for (int slot : {kHost, kDatabase, kUid, kService})
      if (has_any(a[slot]->value, kForbidden)) return connect_failed(dbc, kErrBadConnStr, false);
    if (strchr(a[kPwd]->value, ';') || (options_from_entry && strchr(a[kOptions]->value, ';')))
      return connect_failed(dbc, kErrBadConnStr, false);
  }
  // This makes the connection itself. The output buffer is touched only after it succeeds, so a
  // refused call leaves the caller's text alone.
  SQLRETURN result = driver_prompt(dbc, completion);
  if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO) return result;
  if (out && out_size > 0 && write_out_string(dbc, out, out_size, out_len, first_key, file_dsn) != 0) {
    dbc->error = kErrTruncated;
    result = SQL_SUCCESS_WITH_INFO;
  }
  // There is one error field, so when the output was also cut short, the unknown key is the
  // warning that remains.
  if (unmatched) {
    dbc->error = kErrBadConnStr;
    result = SQL_SUCCESS_WITH_INFO;
  }
  return result;
}

SQLRETURN browse_connect(odbc_dbc_t *dbc, const SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out,
                         SQLSMALLINT out_size, SQLSMALLINT *out_len) {
  if (dbc->lock_failed || dbc->env->lock_failed) {
    dbc->error = kErrLockHandle;
    return SQL_ERROR;
  }
  dbc->error = 0;
  const int rc = odbc_dbc_check_browse(dbc);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  if ((in_len < 0 && in_len != SQL_NTS) || out_size < 0) {
    dbc->error = kErrBadLength;
    return SQL_ERROR;
  }
  // Attributes survive from one browse call to the next, which is how answers add up; they are
  // created only for the first call.
  if (!dbc->attrs && odbc_attrs_create(dbc) != 0) {
    dbc->error = kErrNoMemory;
    return SQL_ERROR;
  }
  char first_key[8] = "";
  int file_dsn = 0;
  if (in) {
    ConnPairs pairs;
    const int code = odbc_parse_connstr(reinterpret_cast<const char *>(in), in_len, &pairs, first_key, &file_dsn);
    // A string that does not parse discards the answers so far but keeps the sequence open in
    // state 3, so the application has to start again from the data source.
    if (code != 0) {
      odbc_attrs_free(dbc);
      dbc->error = code;
      dbc->state = 3;
      return SQL_NEED_DATA;
    }
    for (int i = 0; i < kAttrCount; ++i) odbc_attr_take_pair(dbc->attrs[i], &pairs, first_key);
    // SQL_NEED_DATA means something required is still missing. The prompts, such as "UID=?;", go
    // to out and the gathered attributes stay for the next call.
    if (odbc_browse_read_dsn(dbc, first_key) == SQL_NEED_DATA) {
      if (out) {
        char *text = reinterpret_cast<char *>(out);
        if (out_size > 0) text[0] = '\0';
        int running = 0;
        for (int i = 0; i < kAttrCount; ++i)
          if (odbc_attr_browse_entry(dbc->attrs[i], text, out_size, &running, first_key) != 0) break;
        if (out_len) *out_len = static_cast<SQLSMALLINT>(running);
      }
      dbc->state = 3;
      return SQL_NEED_DATA;
    }
  }
  // A later browse call arrives in state 3. odbc_connect does not reset the state when it fails,
  // so setting 2 first makes a refused login end the sequence.
  dbc->state = 2;
  SQLRETURN result = odbc_connect(dbc, nullptr, 0, nullptr, 0, nullptr, 0, true);
  if (result == SQL_ERROR) {
    odbc_attrs_free(dbc);
    return result;
  }
  SQLSMALLINT len = 0;
  if (out && out_size > 0 && write_out_string(dbc, out, out_size, &len, first_key, file_dsn) != 0) {
    dbc->error = kErrTruncated;
    result = SQL_SUCCESS_WITH_INFO;
  }
  if (out_len) *out_len = len;
  return result;
}

SQLRETURN disconnect(odbc_dbc_t *dbc) {
  dbc->error = 0;
  // A transaction whose server is gone has nothing left to end.
  if (dbc->state == 6 && dbc->link_lost) dbc->state = 5;
  // SQL_NEED_DATA is used here as a signal that a browse is open; there is no server connection to
  // take down, so the caller gets SQL_SUCCESS.
  const int rc = odbc_dbc_check_disconnect(dbc);
  if (rc == SQL_NEED_DATA) {  // a browse sequence ends
    odbc_attrs_free(dbc);
    dbc->state = 2;
    return SQL_SUCCESS;
  }
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  odbc_attrs_free(dbc);
  if (!dbc->sql_env) {
    dbc->error = kErrGeneral;
    return SQL_ERROR;
  }
  dbc->state = 5;
  // The loop relies on stmt_free unlinking the statement, since it takes the list's head each
  // time. If one cannot be dropped, its error becomes the connection's and the server is not
  // detached; state stays 5 and the statements dropped before it are gone.
  while (dbc->stmt_first) {
    odbc_stmt_t *stmt = dbc->stmt_first;
    if (stmt_free(stmt, SQL_DROP, 0) != SQL_SUCCESS) {
      dbc->error = stmt->error;
      return SQL_ERROR;
    }
  }
  dbc_free_catalog_stmts(dbc);
  // The SQL client lets the connection go even when the server does not
  // answer the detach: the handle is disconnected either way, and the
  // failure is the warning 01002.
  zm_sql_disconnect(dbc->sql_env, 0, dbc->conn_name, &dbc->ca);
  // The outcome is saved and acted on at the end, so the cleanup below runs whether or not the
  // detach worked.
  const bool detach_failed = dbc->ca.sqlcode != 0;
  dbc_free_explicit_descs(dbc);
  driver_connect_count_add(-1);
  // Back to the state of a fresh handle: it can connect again, and a lost link is forgotten.
  dbc->state = 2;
  dbc->link_lost = 0;
  if (detach_failed) {
    dbc->error = kErrDisconnect;
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

}  // namespace
}  // namespace vxodbc

using namespace vxodbc;

VXODBC_API SQLRETURN SQL_API SQLConnect(SQLHDBC h, SQLCHAR *dsn, SQLSMALLINT dsn_len, SQLCHAR *uid,
                                        SQLSMALLINT uid_len, SQLCHAR *pwd, SQLSMALLINT pwd_len) {
  odbc_dbc_t *dbc = as_dbc(h);
  // The handle is tested before the lock, which lives inside it. The other exports follow the same
  // order.
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error,
                   [&] { return odbc_connect(dbc, dsn, dsn_len, uid, uid_len, pwd, pwd_len, false); });
}

VXODBC_API SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, [[maybe_unused]] SQLHWND window, SQLCHAR *in,
                                              SQLSMALLINT in_len, SQLCHAR *out, SQLSMALLINT out_size,
                                              SQLSMALLINT *out_len, SQLUSMALLINT completion) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
#ifdef _WIN32
  // The login dialog takes its owner window from here, so it is set before the connect can open
  // one.
  odbc_set_prompt_parent(static_cast<HWND>(window));
#endif
  return with_lock(dbc->lock, &dbc->error,
                   [&] { return driver_connect(dbc, in, in_len, out, out_size, out_len, completion); });
}

VXODBC_API SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC h, SQLCHAR *in, SQLSMALLINT in_len, SQLCHAR *out,
                                              SQLSMALLINT out_size, SQLSMALLINT *out_len) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error,
                   [&] { return browse_connect(dbc, in, in_len, out, out_size, out_len); });
}

VXODBC_API SQLRETURN SQL_API SQLDisconnect(SQLHDBC h) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return disconnect(dbc); });
}
