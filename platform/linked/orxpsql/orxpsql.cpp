// The SQL bridge over SQLite: one connection, the statement files loaded
// per program, and the result sets of executed statements by index.
#include "orxpsql/orxpsql.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = -1;

struct StmtCloser {
  void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtCloser>;

// One executed statement's rows. `row` counts the rows stepped onto (0 when
// none is current); `last_column` is the column of the previous fetch, 0
// before the first.
struct ResultSet {
  Stmt stmt;
  int row = 0;
  bool done = false;
  int last_column = 0;
};

struct State {
  sqlite3 *db = nullptr;
  std::string dir;  // the main database file's directory: schemas go beside it
  // program file name -> statement name (upper case) -> SQL
  std::map<std::string, std::map<std::string, std::string>> statements;
  std::vector<std::unique_ptr<ResultSet>> sets;  // cleared slots are null
};
State g;

// ---- Test settings (README) ----

// ORXPSQL_FAIL: a comma-separated list of entry point names that fail.
bool failing(const char *entry) {
  const char *list = getenv("ORXPSQL_FAIL");
  if (!list) return false;
  const size_t n = strlen(entry);
  for (const char *p = list; *p;) {
    const char *end = strchr(p, ',');
    const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    if (len == n && strncmp(p, entry, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// ORXPSQL_LOG: each call appends one line, its name and its arguments
// separated by "|".
void log_call(const std::string &line) {
  const char *path = getenv("ORXPSQL_LOG");
  if (!path || !*path) return;
  FILE *f = fopen(path, "a");
  if (!f) return;
  fprintf(f, "%s\n", line.c_str());
  fclose(f);
}

std::string str(const char *s) { return s ? s : "(null)"; }

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

void close_db() {
  g.sets.clear();
  if (g.db) sqlite3_close_v2(g.db);
  g.db = nullptr;
}

int run(const char *sql) {
  if (!g.db) return kFailed;
  return sqlite3_exec(g.db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : kFailed;
}

// Reads a statement file: "[NAME]" lines start statements, the lines up to
// the next one are its SQL; "#" lines and blank lines outside a statement
// are skipped. Anything else before the first name, an empty statement or
// a name given twice makes the file unusable.
bool read_statements(const char *path, std::map<std::string, std::string> &out) {
  FILE *f = fopen(path, "r");
  if (!f) return false;
  std::string name, sql, line;
  bool ok = true;
  auto finish = [&]() {
    if (name.empty()) return;
    const std::string text = trimmed(sql);
    if (text.empty() || out.count(name)) ok = false;
    out[name] = text;
  };
  char buffer[4096];
  while (ok && fgets(buffer, sizeof buffer, f)) {
    line += buffer;
    if (line.back() != '\n' && !feof(f)) continue;
    const std::string t = trimmed(line);
    line.clear();
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      finish();
      name = upper(trimmed(t.substr(1, t.size() - 2)));
      sql.clear();
      if (name.empty()) ok = false;
    } else if (name.empty()) {
      if (!t.empty() && t[0] != '#') ok = false;
    } else {
      sql += t;
      sql += '\n';
    }
  }
  if (ferror(f)) ok = false;
  fclose(f);
  finish();
  return ok;
}

bool is_integer(const char *s) {
  if (*s == '+' || *s == '-') ++s;
  if (!*s) return false;
  for (; *s; ++s)
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
  return true;
}

bool bind_values(sqlite3_stmt *s, int count, char **values, const int32_t *kinds) {
  const int params = sqlite3_bind_parameter_count(s);
  for (int i = 0; i < count && i < params; ++i) {
    const char *v = values ? values[i] : nullptr;
    int rc;
    if (!v) {
      rc = sqlite3_bind_null(s, i + 1);
    } else if (kinds && kinds[i] == ORXPSQL_BIND_NUMERIC && is_integer(v)) {
      errno = 0;
      const long long n = strtoll(v, nullptr, 10);
      rc = errno == ERANGE ? sqlite3_bind_text(s, i + 1, v, -1, SQLITE_TRANSIENT) : sqlite3_bind_int64(s, i + 1, n);
    } else {
      rc = sqlite3_bind_text(s, i + 1, v, -1, SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

ResultSet *find_set(int index) {
  if (index < 0 || static_cast<size_t>(index) >= g.sets.size()) return nullptr;
  return g.sets[static_cast<size_t>(index)].get();
}

// Moves onto the next row; false when the step failed.
bool advance(ResultSet &rs) {
  if (rs.done) return true;
  const int rc = sqlite3_step(rs.stmt.get());
  if (rc == SQLITE_ROW) {
    ++rs.row;
    return true;
  }
  rs.done = true;
  rs.row = 0;
  return rc == SQLITE_DONE;
}

int column_value(ResultSet &rs, int column, char *buffer) {
  if (rs.done) return ORXPSQL_FETCH_END;
  if (column < 1 || column > sqlite3_column_count(rs.stmt.get())) return ORXPSQL_FETCH_ERROR;
  const unsigned char *text = sqlite3_column_text(rs.stmt.get(), column - 1);
  const int n = text ? sqlite3_column_bytes(rs.stmt.get(), column - 1) : 0;
  const int k = n < ORXPSQL_VALUE_SIZE - 1 ? n : ORXPSQL_VALUE_SIZE - 1;
  if (buffer) {
    if (k > 0) memcpy(buffer, text, static_cast<size_t>(k));
    buffer[k] = '\0';
  }
  return ORXPSQL_FETCH_VALUE;
}

// The quoted identifiers of a schema text ("a","b" with "" inside a name
// for one quote); false when the text is not such a list or a name cannot
// name a file beside the database.
bool schema_names(const char *text, std::vector<std::string> &names) {
  const char *p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p != '"') return false;
    std::string name;
    for (++p;; ++p) {
      if (!*p) return false;
      if (*p == '"') {
        if (p[1] != '"') break;
        ++p;
      }
      name += *p;
    }
    ++p;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return false;
    const std::string u = upper(name);
    if (u == "MAIN" || u == "TEMP") return false;
    names.push_back(name);
    while (*p == ' ') ++p;
    if (!*p) return true;
    if (*p++ != ',') return false;
  }
}

std::string quoted_identifier(const std::string &name) {
  std::string q = "\"";
  for (char c : name) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

bool attached(const std::string &name) {
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(g.db, "SELECT 1 FROM pragma_database_list WHERE name = ?", -1, &raw, nullptr) != SQLITE_OK)
    return false;
  Stmt s(raw);
  sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(raw) == SQLITE_ROW;
}

bool attach(const std::string &name) {
  if (attached(name)) return true;
  // The file name goes in as a bound value and the schema name as a quoted
  // identifier: neither can change the statement.
  const std::string sql = "ATTACH DATABASE ? AS " + quoted_identifier(name);
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(g.db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return false;
  Stmt s(raw);
  const std::string path = g.dir + "/" + name + ".db";
  sqlite3_bind_text(raw, 1, path.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(raw) == SQLITE_DONE;
}

}  // namespace

extern "C" {

ORXPSQL_API int GetLibraryVersion(void) { return 1; }

ORXPSQL_API int OpenDB(const char *connection) {
  log_call("OpenDB");
  if (failing("OpenDB") || !connection || !*connection) return 1;
  close_db();
  if (sqlite3_open_v2(connection, &g.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    close_db();
    return 1;
  }
  const char *slash = strrchr(connection, '/');
  g.dir = slash ? std::string(connection, static_cast<size_t>(slash - connection)) : ".";
  if (g.dir.empty()) g.dir.push_back('/');
  return 0;
}

ORXPSQL_API int CloseDB(void) {
  log_call("CloseDB");
  if (failing("CloseDB")) return 1;
  close_db();
  return 0;
}

ORXPSQL_API int LoadSQL(const char *path, const char *program) {
  log_call("LoadSQL|" + str(path) + "|" + str(program));
  if (failing("LoadSQL") || !path || !program) return 1;
  std::map<std::string, std::string> read;
  if (!read_statements(path, read)) return 1;
  g.statements[program] = std::move(read);
  return 0;
}

ORXPSQL_API int UnloadSQL(const char *program) {
  log_call("UnloadSQL|" + str(program));
  if (failing("UnloadSQL") || !program) return 1;
  g.statements.erase(program);
  return 0;
}

ORXPSQL_API int BeginTransaction(void) {
  log_call("BeginTransaction");
  return failing("BeginTransaction") ? 1 : run("BEGIN");
}

ORXPSQL_API int CommitTransaction(void) {
  log_call("CommitTransaction");
  return failing("CommitTransaction") ? 1 : run("COMMIT");
}

ORXPSQL_API int RollbackTransaction(void) {
  log_call("RollbackTransaction");
  return failing("RollbackTransaction") ? 1 : run("ROLLBACK");
}

ORXPSQL_API int CblExec(const char *program, const char *text, int count, char **values, int32_t *kinds,
                        int32_t *rs_index) {
  std::string line = "CblExec|" + str(program) + "|" + str(text) + "|" + std::to_string(count);
  for (int i = 0; i < count && values && kinds; ++i) {
    line += '|';
    line += std::to_string(kinds[i]);
    line += ':';
    line += str(values[i]);
  }
  log_call(line);
  if (rs_index) *rs_index = -1;
  if (failing("CblExec") || !g.db || !text || count < 0 || (count > 0 && !values)) return kFailed;
  std::string sql = text;
  if (program) {
    const auto p = g.statements.find(program);
    if (p != g.statements.end()) {
      const auto s = p->second.find(upper(trimmed(text)));
      if (s != p->second.end()) sql = s->second;
    }
  }
  sqlite3_stmt *raw = nullptr;
  const char *tail = nullptr;
  if (sqlite3_prepare_v2(g.db, sql.c_str(), -1, &raw, &tail) != SQLITE_OK || !raw) {
    sqlite3_finalize(raw);
    return kFailed;
  }
  auto rs = std::make_unique<ResultSet>();
  rs->stmt.reset(raw);
  // One statement per call: text after it is refused, not run.
  if (tail && !trimmed(tail).empty()) return kFailed;
  if (!bind_values(raw, count, values, kinds) || !advance(*rs)) return kFailed;
  if (sqlite3_column_count(raw) == 0) return ORXPSQL_EXEC_DONE;
  size_t slot = 0;
  while (slot < g.sets.size() && g.sets[slot]) ++slot;
  if (slot == g.sets.size()) g.sets.emplace_back();
  g.sets[slot] = std::move(rs);
  if (rs_index) *rs_index = static_cast<int32_t>(slot);
  return ORXPSQL_EXEC_ROWS;
}

ORXPSQL_API int CblFetchOne(int column, char *buffer, int rs_index, int) {
  log_call("CblFetchOne|" + std::to_string(column) + "|" + std::to_string(rs_index));
  if (failing("CblFetchOne")) return ORXPSQL_FETCH_ERROR;
  ResultSet *rs = find_set(rs_index);
  if (!rs) return ORXPSQL_FETCH_NO_SET;
  if (rs->row != 1) {
    sqlite3_reset(rs->stmt.get());
    rs->row = 0;
    rs->done = false;
    if (!advance(*rs)) return ORXPSQL_FETCH_ERROR;
  }
  rs->last_column = column;
  return column_value(*rs, column, buffer);
}

ORXPSQL_API int CblFetchNext(int column, char *buffer, int rs_index, int) {
  log_call("CblFetchNext|" + std::to_string(column) + "|" + std::to_string(rs_index));
  if (failing("CblFetchNext")) return ORXPSQL_FETCH_ERROR;
  ResultSet *rs = find_set(rs_index);
  if (!rs) return ORXPSQL_FETCH_NO_SET;
  // The statement's execution stepped onto the first row already.
  if (rs->last_column > 0 && column <= rs->last_column && !advance(*rs)) return ORXPSQL_FETCH_ERROR;
  rs->last_column = column;
  return column_value(*rs, column, buffer);
}

ORXPSQL_API int CblClear(int rs_index) {
  log_call("CblClear|" + std::to_string(rs_index));
  if (failing("CblClear") || !find_set(rs_index)) return ORXPSQL_FETCH_NO_SET;
  g.sets[static_cast<size_t>(rs_index)].reset();
  return 0;
}

ORXPSQL_API int CblSchema(int create, const char *text) {
  log_call("CblSchema|" + std::to_string(create) + "|" + str(text));
  if (failing("CblSchema") || !g.db || !text) return kFailed;
  std::vector<std::string> names;
  if (!schema_names(text, names) || (create == 1 && names.size() != 1)) return kFailed;
  for (const std::string &n : names)
    if (!attach(n)) return kFailed;
  return 0;
}

}  // extern "C"
