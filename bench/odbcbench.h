// What the benchmarks through unixODBC's driver manager share: the
// diagnostic of a handle, statement texts as SQLCHAR, and where Debian's
// SQLite ODBC driver is installed.
#ifndef BENCH_ODBCBENCH_H
#define BENCH_ODBCBENCH_H

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <string>

namespace bench {

inline std::string diag(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {}, msg[512] = {};
  SQLINTEGER native = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, nullptr))) return "(no diagnostic)";
  return std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(msg);
}

inline SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// The SQLite ODBC driver's library (libsqliteodbc), or null.
inline const char *sqlite_odbc_driver() {
  for (const char *p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so",
                        "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so"})
    if (access(p, R_OK) == 0) return p;
  return nullptr;
}

}  // namespace bench

#endif
