// The ten catalog functions: their names checked and normalised, the
// catalog query written by the SQL client's generators and run on the
// statement as a direct execution.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "odbc/internal/exec.h"
#include "odbc/internal/handles.h"
#include "odbc/internal/stmt.h"
#include "vxsql/sqlcatalog.h"

namespace vxodbc {

namespace {

// Turns each ODBC catalog call into a query whose result set the application then fetches from its
// own statement. An exported function goes through on_stmt, which resolves the handle and takes
// the connection's lock, to a worker that opens a Frame, copies and checks its names, and hands a
// generator to generate_and_run. Checks pass along one code: the first non-zero value skips the
// later steps and ends in Frame::error. Primary and foreign keys can instead go through
// run_prepared, which uses internal statements shared by the whole connection. After a successful
// start, a worker must leave through Frame::finish.
constexpr int kNameMax = 64;        // characters of a name, escapes not counted
// 64 characters, each with a backslash before it, take 128 bytes, so a valid name fits below this
// limit.
constexpr size_t kNameBuf = 130;    // a copied name with its escapes
// The generators are given only the buffer's address, not this size, so it has to cover the
// longest text they write.
constexpr size_t kTextSize = 35001;  // the query text
// These codes go into the statement's error slot: the first for a catalog name that is given but
// cannot be honoured, the next two for bad unique and reserved arguments of SQLStatistics.
constexpr int32_t kErrNotCapable = -26;
constexpr int32_t kErrUnique = -38;
constexpr int32_t kErrAccuracy = -39;

// Length minus one for each escape: a backslash and the character after it.
int effective_length(const char *s, size_t n) {
  int len = 0;
  for (size_t i = 0; i < n; i++, len++) {
    if (s[i] == '\\' && i + 1 < n) i++;
  }
  return len;
}

// A name argument: whether it was given, and its copy.
struct Name {
  bool given = false;
  std::string text;
};

// 0, or -19 for a bad length or a name over 64 characters.
int32_t copy_catalog_name(const SQLCHAR *arg, SQLSMALLINT len, Name &out) {
  out.given = arg != nullptr;
  out.text.clear();
  if (!arg) return 0;
  const char *s = reinterpret_cast<const char *>(arg);
  if (len > kNameMax && effective_length(s, static_cast<size_t>(len)) > kNameMax) return kErrBadLength;
  if (len < 0 && len != SQL_NTS) return kErrBadLength;
  size_t n;
  if (len == SQL_NTS) {
    // The scan is bounded, so a string without a terminator is read for at most 130 bytes. Even if
    // every character were escaped, 130 bytes would hold 65 characters, so no valid name is
    // refused here.
    n = strnlen(s, kNameBuf);
    if (n >= kNameBuf) return kErrBadLength;  // past the buffer: over 64 characters whatever its escapes
  } else {
    n = static_cast<size_t>(len);
  }
  out.text.assign(s, n);
  if (effective_length(out.text.data(), out.text.size()) > kNameMax) return kErrBadLength;
  return 0;
}

// A fixed ASCII set: the answer does not depend on the locale, and negative char values are fine,
// unlike with isspace.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Trailing blanks always go, but leading ones go only in front of a quoted name, so that
// apply_identifier_case finds the quotes at both ends. Two blanks, then "My T" in quotes and a
// blank, becomes just the quoted name; two blanks and abc keep their blanks.
void strip_name_blanks(std::string &s) {
  while (!s.empty() && is_blank(s.back())) s.pop_back();
  if (s.size() >= 2 && s.back() == '"') {
    size_t first = 0;
    while (first < s.size() && is_blank(s[first])) first++;
    // The opening quote must lie before the last character, so a single quote mark is not taken
    // for both ends.
    if (first < s.size() - 1 && s[first] == '"') s.erase(0, first);
  }
}

// Changes ASCII letters only, so the bytes of multibyte characters pass through untouched.
void set_case(std::string &s, bool upper) {
  for (char &c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Brings a name to the form in which the catalog is searched. A quoted name loses its quotes and
// keeps its case. A name equal to the default user, in whatever case, becomes lower case before
// the connection's setting is looked at. Otherwise the setting decides: Emp becomes EMP under
// IC_UPPER, stays Emp under IC_SENSITIVE or IC_MIXED, and becomes emp under other values. The
// quotes must be the first and last characters, so blanks are stripped beforehand.
void apply_identifier_case(const odbc_stmt_t *stmt, std::string &s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    s = s.substr(1, s.size() - 2);
    return;
  }
  if (strcasecmp(s.c_str(), stmt->dbc->env->default_user) == 0) {
    set_case(s, false);
    return;
  }
  const char *ic = stmt->dbc->identifier_case;
  if (strcmp(ic, "IC_UPPER") == 0) set_case(s, true);
  else if (strcmp(ic, "IC_SENSITIVE") == 0 || strcmp(ic, "IC_MIXED") == 0) return;
  else set_case(s, false);
}

// Only unescaped wildcards count: a_b gives true, a\_b gives false, because the character after a
// backslash is skipped.
bool has_wildcards(const std::string &s) {
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\') {
      i++;
      continue;
    }
    if (s[i] == '%' || s[i] == '_') return true;
  }
  return false;
}

// Backslashes are escaped as well, so an existing escape is taken literally: a_b becomes a\_b, but
// a\_b becomes a\\\_b. Callers that may receive escaped names therefore ask has_wildcards first.
void escape_wildcards(std::string &s) {
  std::string out;
  for (char c : s) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  s = out;
}

// Drops a backslash only in front of an underscore or percent sign, so a\_b becomes a_b. Other
// backslashes stay, including one at the end.
void unescape_wildcards(std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    // Only the backslash is skipped; the wildcard after it is copied on the next pass.
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '_' || s[i + 1] == '%')) continue;
    out += s[i];
  }
  s = out;
}

// The kinds asked for by a table-type list.
void parse_table_types(const char *text, size_t n, char kinds[8]) {
  static const char *const kWords[] = {"ATTACHED", "SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"};
  size_t start = 0;
  // The comparison includes n so that empty text, or the part after a trailing comma, is still
  // handled as one empty item, which matches nothing.
  while (start <= n) {
    size_t comma = start;
    while (comma < n && text[comma] != ',') comma++;
    std::string item(text + start, comma - start);
    // An item before a comma that begins with a quote loses its first and
    // last characters; the last item is taken as it is.
    if (comma < n && !item.empty() && item[0] == '\'') item = item.size() >= 2 ? item.substr(1, item.size() - 2) : "";
    // The cut cannot create a match, as the longest word with its quotes is far shorter than 64.
    if (item.size() > 64) item.resize(64);
    for (int k = 0; k < 5; k++) {
      const std::string quoted = std::string("'") + kWords[k] + "'";
      if (strcasecmp(item.c_str(), kWords[k]) == 0 || strcasecmp(item.c_str(), quoted.c_str()) == 0) kinds[k] = 1;
    }
    if (comma >= n) break;
    start = comma + 1;
  }
}

// The catalog argument checks: 0 to go on, or the code to post.
int32_t check_catalog_text(const SQLCHAR *cat, SQLSMALLINT len, bool percent_ok) {
  if (!cat) return 0;
  if (len < 0 && len != SQL_NTS) return kErrBadLength;
  const char *s = reinterpret_cast<const char *>(cat);
  if (len == 0 || (len == SQL_NTS && !*s)) return 0;
  if (percent_ok && ((len == 1 && s[0] == '%') || (len == SQL_NTS && strcmp(s, "%") == 0))) return 0;
  return kErrNotCapable;
}

// The variant without the "%" exception: a lone percent sign is refused like any other catalog
// text.
int32_t check_catalog_length(const SQLCHAR *cat, SQLSMALLINT len) {
  if (!cat || len == 0 || (len < 0 && len != SQL_NTS)) return 0;
  if (len == SQL_NTS && !*reinterpret_cast<const char *>(cat)) return 0;
  return kErrNotCapable;
}

// A catalog worker's frame: the entry check, the lock-free steps, the
// text run, the last-function code and the completion transition.
struct Frame {
  odbc_stmt_t *stmt;
  bool clear_error = true;
  // A non-zero result must be returned at once without calling finish, so a refused entry leaves
  // last_function alone and makes no exit transition. SQL_SUCCESS is 0, which lets callers test
  // the result directly in an if.
  SQLRETURN start() {
    if (clear_error) stmt->error = 0;
    const int rc = stmt_check_entry(stmt, StmtFn::kCatalog);
    if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
    return SQL_SUCCESS;
  }
  // With `always` the function code is recorded even after a failure; without it only a plain
  // SQL_SUCCESS records it, not SQL_SUCCESS_WITH_INFO. The exit transition is told whether the
  // call succeeded, and an error from it replaces the call's own result.
  SQLRETURN finish(SQLRETURN rc, int code, bool always) {
    if (always || rc == SQL_SUCCESS) stmt->last_function = code;
    const SQLRETURN exit = stmt_exit(stmt, StmtFn::kCatalog, {rc, rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO});
    return exit == SQL_ERROR ? SQL_ERROR : rc;
  }
  // The code is stored before finish runs, so the exit transition already sees the error slot
  // filled.
  SQLRETURN error(int32_t code, int fn, bool always) {
    stmt->error = code;
    return finish(SQL_ERROR, fn, always);
  }
};

// Runs a generator into the text buffer and the text on the statement;
// a generator's code fails the call (except where `run_anyway`).
template <typename G>
SQLRETURN generate_and_run(Frame &f, int fn, bool always, bool run_anyway, G gen) {
  // Zeroed memory makes text[0] a reliable sign of whether the generator wrote anything.
  char *text = static_cast<char *>(calloc(1, kTextSize));
  if (!text) return f.error(kErrNoMemory, fn, always);
  // Cleared so that a code left by an earlier call is not taken for the generator's.
  f.stmt->ca.sqlcode = 0;
  gen(text, &f.stmt->ca);
  SQLRETURN rc;
  // With run_anyway, used by the two procedure functions, a generator's code is overlooked as long
  // as it produced some text; with no text the call still fails.
  if (f.stmt->ca.sqlcode != 0 && !(run_anyway && text[0])) {
    rc = SQL_ERROR;
    f.stmt->error = f.stmt->ca.sqlcode;
  } else {
    rc = odbc_exec_direct(f.stmt, text);
  }
  free(text);
  return f.finish(rc, fn, always);
}

// Compares with exactly 1, so another non-zero value does not switch on identifier treatment.
bool metadata_id(const odbc_stmt_t *stmt) { return stmt->metadata_id == 1; }

// With METADATA_ID: required names given, stripped, cased and escaped
// (always, or only when they hold wildcards).
int32_t as_identifier(const odbc_stmt_t *stmt, Name &n, bool escape_if_wild) {
  if (!n.given) return kErrNullPointer;
  strip_name_blanks(n.text);
  apply_identifier_case(stmt, n.text);
  if (escape_if_wild && has_wildcards(n.text)) escape_wildcards(n.text);
  return 0;
}

// True only for a pointer that was given: a null argument is not an empty one, which decides
// whether SQLTables takes one of its special listings.
bool empty_arg(const SQLCHAR *p, SQLSMALLINT len) {
  return p && (len == 0 || (len == SQL_NTS && !*reinterpret_cast<const char *>(p)));
}
bool percent_arg(const SQLCHAR *p, SQLSMALLINT len) {
  if (!p) return false;
  const char *s = reinterpret_cast<const char *>(p);
  return (len == 1 && s[0] == '%') || (len == SQL_NTS && strcmp(s, "%") == 0);
}

// The connection's prepared catalog queries, written over the system
// tables of `owner`; `lower` compares the table name in lower case.
std::string primary_key_query(const char *owner, bool lower) {
  const std::string o = std::string("\"") + owner + "\".", k = "\"sys_keycol_usage\".", c = "\"sys_tbl_constrs\".";
  return "select convert('varchar', decode(0,1,'')) as \"TABLE_CAT\", " + k + "\"owner\" as \"TABLE_SCHEM\", " + k +
         "\"tblname\" as \"TABLE_NAME\", " + k + "\"colname\" as \"COLUMN_NAME\", convert('smallint', " + k +
         "\"colposition\" + 1) as \"KEY_SEQ\", " + k + "\"cnstrname\" as \"PK_NAME\" from " + o +
         "\"sys_keycol_usage\", " + o + "\"sys_tbl_constrs\" where " + k + "\"owner\" = ? and " +
         (lower ? "lower(" + k + "\"tblname\")" : k + "\"tblname\"") + " = ? and " + k + "\"owner\" = " + c +
         "\"owner\" and " + k + "\"tblname\" = " + c + "\"tblname\" and " + k + "\"cnstrname\" = " + c +
         "\"cnstrname\" and " + c + "\"cnstrtype\" = 'P' order by 2, 3, 5";
}

// Reads sys_keycol_usage twice: once for the referencing columns and once, as dup, for the
// referenced ones. The two are paired through the referenced owner, table and constraint and by
// equal column position, so the second column of a composite key meets the second column it refers
// to. Both parameters select the referencing table. The update rule, delete rule and deferrability
// are constants, not read from the catalog. The order is referenced schema, referenced table, then
// key position.
std::string foreign_key_query(const char *owner, bool lower) {
  const std::string o = std::string("\"") + owner + "\".", k = "\"sys_keycol_usage\".", r = "\"sys_ref_constrs\".",
                    t = "\"systables\".", c = "\"sys_tbl_constrs\".", d = "dup.";
  return "select convert('varchar', decode(0,1,'')) as \"PKTABLE_CAT\", " + r + "\"refowner\" as \"PKTABLE_SCHEM\", " +
         r + "\"reftblname\" as \"PKTABLE_NAME\", " + d + "\"colname\" as \"PKCOLUMN_NAME\", " +
         "convert('varchar', decode(0,1,'')) as \"FKTABLE_CAT\", " + k + "\"owner\" as \"FKTABLE_SCHEM\", " + k +
         "\"tblname\" as \"FKTABLE_NAME\", " + k + "\"colname\" as \"FKCOLUMN_NAME\", convert('smallint', " + d +
         "\"colposition\" + 1) as \"KEY_SEQ\", convert('smallint',2) as \"UPDATE_RULE\", "
         "convert('smallint',1) as \"DELETE_RULE\", " + k + "\"cnstrname\" as \"FK_NAME\", " + r +
         "\"refcnstrname\" as \"PK_NAME\", convert('smallint',7) as \"DEFERRABILITY\" from " + o +
         "\"sys_keycol_usage\", " + o + "\"sys_ref_constrs\", " + o + "\"systables\", " + o + "\"sys_tbl_constrs\", " +
         o + "\"sys_keycol_usage\" dup where " + k + "\"owner\" = ? and " +
         (lower ? "lower(" + k + "\"tblname\")" : k + "\"tblname\"") + " = ? and " + k + "\"cnstrname\" = " + c +
         "\"cnstrname\" and " + k + "\"cnstrname\" = " + r + "\"cnstrname\" and " + c + "\"cnstrtype\" = 'F' and " + k +
         "\"tblname\" = " + r + "\"tblname\" and " + d + "\"tblname\" = " + r + "\"reftblname\" and " + d +
         "\"colposition\" = " + k + "\"colposition\" and " + d + "\"cnstrname\" = " + r + "\"refcnstrname\" and " + r +
         "\"tblname\" = " + t + "\"tbl\" and " + t + "\"tbl_status\" = 'Y' and " + r + "\"owner\" = " + t +
         "\"owner\" and " + r + "\"owner\" = " + k + "\"owner\" and " + d + "\"owner\" = " + r +
         "\"refowner\" order by 2, 3, 9";
}

// Runs the prepared query of catalog slot `slot` (prepared once per
// connection, its variant chosen by the first call's METADATA_ID) with
// the two names, and lets the statement delegate its results to it.
SQLRETURN run_prepared(Frame &f, int slot, int fn, const std::string &first, const std::string &second) {
  odbc_stmt_t *stmt = f.stmt;
  odbc_dbc_t *dbc = stmt->dbc;
  odbc_stmt_t *inner = dbc->catalog_stmt[slot];
  const bool lower = metadata_id(stmt);
  if (!dbc->catalog_prepared[slot]) {
    const std::string q = slot == 1 ? primary_key_query(dbc->env->default_user, lower)
                                    : foreign_key_query(dbc->env->default_user, lower);
    const SQLRETURN rc = odbc_prepare(inner, q.c_str());
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      // The application sees only its own statement, so the internal one's error and ca are copied
      // over. The slot is not marked prepared, so the next call tries again.
      stmt->error = inner->error;
      stmt->ca = inner->ca;
      return f.finish(SQL_ERROR, fn, false);
    }
    dbc->catalog_prepared[slot] = 1;
  }
  // The values are read by the execution below and bound anew each time.
  std::string a = first, b = second;
  SQLLEN la = static_cast<SQLLEN>(a.size()), lb = static_cast<SQLLEN>(b.size());
  stmt_bind_param(inner, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 64, 0, a.data(), 64, &la, false);
  stmt_bind_param(inner, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 64, 0, b.data(), 64, &lb, false);
  // A result closed by its delegating statement leaves the internal one
  // prepared again.
  if (inner->state >= kS5 && inner->state <= kS7) inner->state = kS3;
  dbc->catalog_in_use[slot] = 1;
  // Columns the application has bound on its own statement are thus filled when rows come from the
  // internal one.
  inner->cur_ard = stmt->cur_ard;  // the application's column bindings
  SQLRETURN rc = odbc_execute(inner);
  // Must come before any return: the bound addresses point at the local strings and lengths above.
  stmt_free(inner, SQL_RESET_PARAMS, 0);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
    stmt->error = inner->error;
    stmt->ca = inner->ca;
    inner->cur_ard = inner->ard;
    dbc->catalog_in_use[slot] = 0;
    return f.finish(SQL_ERROR, fn, false);
  }
  // From here on the statement refers to the internal one for its results, and the slot number
  // tells which one it holds.
  stmt->delegate = inner;
  stmt->delegate_slot = slot;
  stmt->error = inner->error;
  return f.finish(rc, fn, false);
}

// The slot needs a created internal statement with no result open on it. Otherwise the callers
// fall back to the generator, so a second key query on the same connection still works while the
// first is being read.
bool slot_free(const odbc_dbc_t *dbc, int slot) { return dbc->catalog_stmt[slot] && !dbc->catalog_in_use[slot]; }

// Besides the ordinary search, two special listings are recognised when the other name arguments
// are empty strings: "%" as schema sets kinds[6], and "%" as type sets kinds[7]. These skip name
// copying, so the generator gets empty names. Null arguments do not count as empty here, so "%" as
// schema with a null table is an ordinary search.
SQLRETURN tables(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl, SQLCHAR *tab,
                 SQLSMALLINT tl, SQLCHAR *type, SQLSMALLINT tyl) {
  constexpr int kFn = SQL_API_SQLTABLES;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  if (!cat && cl != 0 && cl != SQL_NTS) return f.error(kErrBadLength, kFn, true);
  if ((sl < 0 && sl != SQL_NTS) || (tl < 0 && tl != SQL_NTS)) return f.error(kErrBadLength, kFn, true);
  char kinds[8] = {};
  Name schema, table;
  const bool cat_empty = empty_arg(cat, cl), sch_empty = empty_arg(sch, sl), tab_empty = empty_arg(tab, tl);
  // A lone "%" catalog with empty schema and table asks for the list of catalogs, which is
  // refused.
  if (percent_arg(cat, cl) && sch_empty && tab_empty) return f.error(kErrNotCapable, kFn, true);
  if (percent_arg(sch, sl) && cat_empty && tab_empty) {
    kinds[6] = 1;
  } else if (percent_arg(type, tyl) && cat_empty && sch_empty && tab_empty) {
    kinds[7] = 1;
  } else {
    if (tyl < 0 && tyl != SQL_NTS) return f.error(kErrBadLength, kFn, true);
    const char *t = reinterpret_cast<const char *>(type);
    // No type list, or one that starts with a percent sign, selects all five kinds.
    if (!t || t[0] == '%') {
      for (int k = 0; k < 5; k++) kinds[k] = 1;
    } else {
      parse_table_types(t, tyl == SQL_NTS ? strlen(t) : static_cast<size_t>(tyl), kinds);
    }
    int32_t code = copy_catalog_name(sch, sl, schema);
    if (!code) code = copy_catalog_name(tab, tl, table);
    if (!code) code = check_catalog_text(cat, cl, false);
    if (!code && metadata_id(stmt)) {
      code = as_identifier(stmt, schema, true);
      if (!code) code = as_identifier(stmt, table, true);
    } else if (!code && stmt->metadata_id == 0) {
      // Only a null name widens to "%"; a name given as an empty string stays empty.
      if (!schema.given) schema.text = "%";
      if (!table.given) table.text = "%";
    }
    if (code) return f.error(code, kFn, true);
  }
  return generate_and_run(f, kFn, true, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_tables(schema.text.c_str(), table.text.c_str(), kinds, out, 0, ca);
  });
}

// The names are search patterns unless METADATA_ID is on; a null one then matches everything,
// while with METADATA_ID all three are required.
SQLRETURN columns(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl, SQLCHAR *tab,
                  SQLSMALLINT tl, SQLCHAR *col, SQLSMALLINT col_l) {
  constexpr int kFn = SQL_API_SQLCOLUMNS;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, table, column;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(tab, tl, table);
  if (!code) code = copy_catalog_name(col, col_l, column);
  if (!code) code = check_catalog_text(cat, cl, true);
  if (!code && metadata_id(stmt)) {
    // The test inside the loop keeps the first error and leaves the remaining names alone.
    for (Name *n : {&schema, &table, &column})
      if (!code) code = as_identifier(stmt, *n, true);
  } else if (!code) {
    for (Name *n : {&schema, &table, &column})
      if (!n->given) n->text.assign(1, '%');
  }
  if (code) return f.error(code, kFn, true);
  // The result layout follows the ODBC version the application declared: 2 only when it asked for
  // 2, otherwise 3.
  const int version = stmt->dbc->env->odbc_version == 2 ? 2 : 3;
  return generate_and_run(f, kFn, true, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_columns(schema.text.c_str(), table.text.c_str(), column.text.c_str(), out, 0, version, ca);
  });
}

SQLRETURN statistics(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl, SQLCHAR *tab,
                     SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
  constexpr int kFn = SQL_API_SQLSTATISTICS;
  Frame f{stmt, false};  // its error slot is not cleared first
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, table;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(tab, tl, table);
  if (!code) code = check_catalog_length(cat, cl);
  // The valid values are 0 and 1 for both arguments: SQL_INDEX_UNIQUE or SQL_INDEX_ALL here,
  // SQL_QUICK or SQL_ENSURE for reserved.
  if (!code && unique >= 2) code = kErrUnique;
  if (!code && reserved >= 2) code = kErrAccuracy;
  // The table is required in either mode; a missing schema is refused only with METADATA_ID.
  if (!code && !table.given) code = kErrNullPointer;
  if (!code && metadata_id(stmt)) {
    code = as_identifier(stmt, table, false);
    if (!code) code = as_identifier(stmt, schema, false);
    if (!code) apply_identifier_case(stmt, schema.text);
  } else if (!code) {
    apply_identifier_case(stmt, schema.text);
  }
  if (code) return f.error(code, kFn, false);
  const int mode = static_cast<int>(stmt->metadata_id);
  return generate_and_run(f, kFn, false, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_statistics(schema.text.c_str(), table.text.c_str(), unique == SQL_INDEX_ALL, mode, out, 0, ca);
  });
}

// The table name is required: null or empty ends in kErrBadValue, except that with METADATA_ID a
// null name is caught earlier as kErrNullPointer. Without METADATA_ID the schema may be left out.
SQLRETURN primary_keys(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl, SQLCHAR *tab,
                       SQLSMALLINT tl) {
  constexpr int kFn = SQL_API_SQLPRIMARYKEYS;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, table;
  int32_t code = copy_catalog_name(tab, tl, table);
  if (!code) code = copy_catalog_name(sch, sl, schema);
  if (!code && metadata_id(stmt)) {
    code = as_identifier(stmt, schema, false);
    if (!code) code = as_identifier(stmt, table, false);
  }
  if (!code) code = check_catalog_length(cat, cl);
  if (!code && table.text.empty()) code = kErrBadValue;
  if (code) return f.error(code, kFn, false);
  const std::string schema_given = schema.text, table_given = table.text;
  unescape_wildcards(schema.text);
  unescape_wildcards(table.text);
  apply_identifier_case(stmt, schema.text);
  // The prepared query compares the owner for equality, so it needs a schema. Without one, or with
  // the slot busy, the generator writes the query.
  if (!schema.text.empty() && slot_free(stmt->dbc, 1)) return run_prepared(f, 1, kFn, schema_given, table_given);
  const int mode = static_cast<int>(stmt->metadata_id);
  return generate_and_run(f, kFn, false, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_primarykeys(schema.text.c_str(), table.text.c_str(), out, 0, mode, ca);
  });
}

// At least one of the two tables must be named. With METADATA_ID the first three names must be
// non-null, and only the foreign-key schema may be missing. The primary side counts as absent when
// its pointers are null or its lengths are 0; an empty string passed with SQL_NTS counts as given
// and leads to the generator.
SQLRETURN foreign_keys(odbc_stmt_t *stmt, SQLCHAR *pcat, SQLSMALLINT pcl, SQLCHAR *psch, SQLSMALLINT psl,
                       SQLCHAR *ptab, SQLSMALLINT ptl, SQLCHAR *fcat, SQLSMALLINT fcl, SQLCHAR *fsch,
                       SQLSMALLINT fsl, SQLCHAR *ftab, SQLSMALLINT ftl) {
  constexpr int kFn = SQL_API_SQLFOREIGNKEYS;
  Frame f{stmt};
  Name pk_table, pk_schema, fk_table, fk_schema;
  int32_t code = copy_catalog_name(ptab, ptl, pk_table);
  if (!code) code = copy_catalog_name(psch, psl, pk_schema);
  if (!code) code = copy_catalog_name(ftab, ftl, fk_table);
  if (!code) code = copy_catalog_name(fsch, fsl, fk_schema);
  // The names are copied before this entry check, but their code is only held: a refused entry
  // takes precedence, and the code is posted later because start clears the error slot.
  if (const SQLRETURN rc = f.start()) return rc;
  if (!code && metadata_id(stmt)) {
    code = as_identifier(stmt, pk_schema, false);
    if (!code) code = as_identifier(stmt, pk_table, false);
    if (!code) code = as_identifier(stmt, fk_table, false);
    if (!code) {
      strip_name_blanks(fk_schema.text);
      apply_identifier_case(stmt, fk_schema.text);
    }
  }
  if (!code) code = check_catalog_length(pcat, pcl);
  if (!code) code = check_catalog_length(fcat, fcl);
  if (!code && pk_table.text.empty() && fk_table.text.empty()) code = kErrBadValue;
  if (code) return f.error(code, kFn, false);
  // These are exact names, not patterns, so escapes put in by the application are taken out before
  // the comparison.
  for (Name *n : {&pk_table, &pk_schema, &fk_table, &fk_schema}) unescape_wildcards(n->text);
  apply_identifier_case(stmt, pk_schema.text);
  apply_identifier_case(stmt, fk_schema.text);
  // Only the foreign-key side given: the prepared query.
  if (ftab && fsch && !(psch && psl != 0) && !(ptab && ptl != 0) && slot_free(stmt->dbc, 2))
    return run_prepared(f, 2, kFn, fk_schema.text, fk_table.text);
  const int mode = static_cast<int>(stmt->metadata_id);
  return generate_and_run(f, kFn, false, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_foreignkeys(pk_schema.text.c_str(), pk_table.text.c_str(), fk_schema.text.c_str(),
                               fk_table.text.c_str(), out, 0, mode, ca);
  });
}

// A null procedure name is passed on as empty text rather than "%". With METADATA_ID both names
// are required.
SQLRETURN procedures(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl, SQLCHAR *proc,
                     SQLSMALLINT pl) {
  constexpr int kFn = SQL_API_SQLPROCEDURES;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, procedure;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(proc, pl, procedure);
  if (!code) code = check_catalog_length(cat, cl);
  if (!code && metadata_id(stmt)) {
    if (!schema.given || !procedure.given) code = kErrNullPointer;
    if (!code) {
      strip_name_blanks(schema.text);
      escape_wildcards(schema.text);
      apply_identifier_case(stmt, schema.text);
      apply_identifier_case(stmt, schema.text);
      strip_name_blanks(procedure.text);
      apply_identifier_case(stmt, procedure.text);
      escape_wildcards(procedure.text);
    }
  } else if (!code) {
    apply_identifier_case(stmt, schema.text);
  }
  if (code) return f.error(code, kFn, false);
  // Here the text is run even if the generator reported a code, provided it wrote something.
  return generate_and_run(f, kFn, false, true, [&](char *out, sqlca *ca) {
    zm_formsql_for_procedures(schema.text.c_str(), procedure.text.c_str(), out, 0, ca);
  });
}

// Follows procedures with a column name added: all three names are required with METADATA_ID, and
// without it only the schema is changed, the other two going to the generator as they came.
SQLRETURN procedure_columns(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                            SQLCHAR *proc, SQLSMALLINT pl, SQLCHAR *col, SQLSMALLINT col_l) {
  constexpr int kFn = SQL_API_SQLPROCEDURECOLUMNS;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, procedure, column;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(proc, pl, procedure);
  if (!code) code = copy_catalog_name(col, col_l, column);
  if (!code) code = check_catalog_length(cat, cl);
  if (!code && metadata_id(stmt)) {
    if (!schema.given || !procedure.given || !column.given) code = kErrNullPointer;
    if (!code) {
      for (Name *n : {&schema, &procedure, &column}) strip_name_blanks(n->text);
      escape_wildcards(schema.text);
      escape_wildcards(procedure.text);
      apply_identifier_case(stmt, schema.text);
      apply_identifier_case(stmt, schema.text);
      apply_identifier_case(stmt, column.text);
      escape_wildcards(column.text);
    }
  } else if (!code) {
    apply_identifier_case(stmt, schema.text);
  }
  if (code) return f.error(code, kFn, false);
  return generate_and_run(f, kFn, false, true, [&](char *out, sqlca *ca) {
    zm_formsql_for_procedurecolumns(schema.text.c_str(), procedure.text.c_str(), column.text.c_str(), out, 0, ca);
  });
}

// Schema and table are exact names, so unescaped wildcards in them are escaped in both modes:
// MY_TAB reaches the generator with a backslash before the underscore.
SQLRETURN special_columns(odbc_stmt_t *stmt, SQLUSMALLINT id_type, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch,
                          SQLSMALLINT sl, SQLCHAR *tab, SQLSMALLINT tl) {
  constexpr int kFn = SQL_API_SQLSPECIALCOLUMNS;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, table;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(tab, tl, table);
  if (!code) code = check_catalog_text(cat, cl, false);
  // A null table also takes this branch, where as_identifier turns it into kErrNullPointer, so the
  // table is required even without METADATA_ID.
  if (!code && (metadata_id(stmt) || !table.given)) {
    code = as_identifier(stmt, schema, true);
    if (!code) code = as_identifier(stmt, table, true);
  } else if (!code) {
    if (has_wildcards(schema.text)) escape_wildcards(schema.text);
    if (has_wildcards(table.text)) escape_wildcards(table.text);
  }
  if (code) return f.error(code, kFn, true);
  return generate_and_run(f, kFn, true, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_specialcolumns(schema.text.c_str(), table.text.c_str(), id_type, out, 0, ca);
  });
}

// Schema and table are patterns here, unlike in column_privileges, so without METADATA_ID their
// wildcards stay active and a null one becomes "%".
SQLRETURN table_privileges(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                           SQLCHAR *tab, SQLSMALLINT tl) {
  constexpr int kFn = SQL_API_SQLTABLEPRIVILEGES;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, table;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(tab, tl, table);
  if (!code) code = check_catalog_text(cat, cl, false);
  if (!code && metadata_id(stmt)) {
    code = as_identifier(stmt, schema, true);
    if (!code) code = as_identifier(stmt, table, true);
  } else if (!code) {
    if (!schema.given) schema.text.assign(1, '%');
    if (!table.given) table.text.assign(1, '%');
  }
  if (code) return f.error(code, kFn, true);
  return generate_and_run(f, kFn, true, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_tableprivileges(schema.text.c_str(), table.text.c_str(), out, 0, ca);
  });
}

// Only the column is a pattern: its wildcards stay active and a null one becomes "%". Schema and
// table are escaped as exact names, and a null table is refused in both modes through
// as_identifier.
SQLRETURN column_privileges(odbc_stmt_t *stmt, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                            SQLCHAR *tab, SQLSMALLINT tl, SQLCHAR *col, SQLSMALLINT col_l) {
  constexpr int kFn = SQL_API_SQLCOLUMNPRIVILEGES;
  Frame f{stmt};
  if (const SQLRETURN rc = f.start()) return rc;
  Name schema, table, column;
  int32_t code = copy_catalog_name(sch, sl, schema);
  if (!code) code = copy_catalog_name(tab, tl, table);
  if (!code) code = copy_catalog_name(col, col_l, column);
  if (!code) code = check_catalog_text(cat, cl, false);
  if (!code && (metadata_id(stmt) || !table.given)) {
    for (Name *n : {&schema, &table, &column})
      if (!code) code = as_identifier(stmt, *n, true);
  } else if (!code) {
    if (has_wildcards(schema.text)) escape_wildcards(schema.text);
    if (has_wildcards(table.text)) escape_wildcards(table.text);
    if (!column.given) column.text.assign(1, '%');
  }
  if (code) return f.error(code, kFn, true);
  return generate_and_run(f, kFn, true, false, [&](char *out, sqlca *ca) {
    zm_formsql_for_columnprivileges(schema.text.c_str(), table.text.c_str(), column.text.c_str(), out, 0, ca);
  });
}

template <typename F>
SQLRETURN on_stmt(SQLHSTMT h, F work) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return work(stmt); });
}

}  // namespace

}  // namespace vxodbc

using namespace vxodbc;

// Like the other exports below, this adds no checks of its own: arguments are validated by the
// worker once the lock is held. Capturing by reference is fine because the work finishes before
// the call returns.
VXODBC_API SQLRETURN SQL_API SQLTables(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                                       SQLCHAR *tab, SQLSMALLINT tl, SQLCHAR *type, SQLSMALLINT tyl) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return tables(s, cat, cl, sch, sl, tab, tl, type, tyl); });
}

VXODBC_API SQLRETURN SQL_API SQLColumns(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                                        SQLCHAR *tab, SQLSMALLINT tl, SQLCHAR *col, SQLSMALLINT col_l) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return columns(s, cat, cl, sch, sl, tab, tl, col, col_l); });
}

VXODBC_API SQLRETURN SQL_API SQLStatistics(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                                           SQLCHAR *tab, SQLSMALLINT tl, SQLUSMALLINT unique,
                                           SQLUSMALLINT reserved) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return statistics(s, cat, cl, sch, sl, tab, tl, unique, reserved); });
}

VXODBC_API SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                                            SQLCHAR *tab, SQLSMALLINT tl) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return primary_keys(s, cat, cl, sch, sl, tab, tl); });
}

VXODBC_API SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT h, SQLCHAR *pcat, SQLSMALLINT pcl, SQLCHAR *psch,
                                            SQLSMALLINT psl, SQLCHAR *ptab, SQLSMALLINT ptl, SQLCHAR *fcat,
                                            SQLSMALLINT fcl, SQLCHAR *fsch, SQLSMALLINT fsl, SQLCHAR *ftab,
                                            SQLSMALLINT ftl) {
  return on_stmt(h, [&](odbc_stmt_t *s) {
    return foreign_keys(s, pcat, pcl, psch, psl, ptab, ptl, fcat, fcl, fsch, fsl, ftab, ftl);
  });
}

VXODBC_API SQLRETURN SQL_API SQLProcedures(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch, SQLSMALLINT sl,
                                           SQLCHAR *proc, SQLSMALLINT pl) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return procedures(s, cat, cl, sch, sl, proc, pl); });
}

VXODBC_API SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch,
                                                 SQLSMALLINT sl, SQLCHAR *proc, SQLSMALLINT pl, SQLCHAR *col,
                                                 SQLSMALLINT col_l) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return procedure_columns(s, cat, cl, sch, sl, proc, pl, col, col_l); });
}

VXODBC_API SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT h, SQLUSMALLINT id_type, SQLCHAR *cat, SQLSMALLINT cl,
                                               SQLCHAR *sch, SQLSMALLINT sl, SQLCHAR *tab, SQLSMALLINT tl,
                                               SQLUSMALLINT, SQLUSMALLINT) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return special_columns(s, id_type, cat, cl, sch, sl, tab, tl); });
}

VXODBC_API SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch,
                                                SQLSMALLINT sl, SQLCHAR *tab, SQLSMALLINT tl) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return table_privileges(s, cat, cl, sch, sl, tab, tl); });
}

VXODBC_API SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT h, SQLCHAR *cat, SQLSMALLINT cl, SQLCHAR *sch,
                                                 SQLSMALLINT sl, SQLCHAR *tab, SQLSMALLINT tl, SQLCHAR *col,
                                                 SQLSMALLINT col_l) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return column_privileges(s, cat, cl, sch, sl, tab, tl, col, col_l); });
}
