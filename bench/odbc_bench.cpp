// A result of ROWS rows (integer, varchar(20), numeric(10,2)) fetched
// through unixODBC's driver manager with bound columns (SQL_C_LONG,
// SQL_C_CHAR, SQL_C_CHAR): once with our driver against vxsql-standin
// over loopback TCP, once with Debian's SQLite ODBC driver on the
// stand-in's own database file. The driver's block of rows is sized from
// its fetch buffer: the default of 5,000 bytes (111 of these rows a
// request) is measured and shown; a data source with a fetch buffer of
// 50,000 bytes (1,111 rows a request, as the direct API's benchmark
// fetches 1,000) may take at most 1.5 times the SQLite driver's time.
//   odbc_bench DRIVER STANDIN_PROGRAM [ROWS]
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "odbcbench.h"
#include "serverproc.h"

namespace {

constexpr double kMaxRatio = 1.5;
constexpr int kRounds = 7;
const char kQuery[] = "SELECT i, s, n FROM t";

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

using bench::diag;
using bench::text;

// A connection to a data source; null after printing why.
SQLHDBC open(SQLHENV env, const char *dsn) {
  SQLHDBC dbc = nullptr;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  const std::string in = std::string("DSN=") + dsn + ";UID=admin;PWD=ADMIN";
  if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, text(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    std::fprintf(stderr, "odbc_bench: connect %s: %s\n", dsn, diag(SQL_HANDLE_DBC, dbc).c_str());
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return nullptr;
  }
  return dbc;
}

void close(SQLHDBC dbc) {
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

// Fetches the whole result with bound columns; the seconds, or a negative
// value on failure. `sum` folds the values read.
double fetch_all(SQLHENV env, const char *dsn, long rows, long long *sum) {
  SQLHDBC dbc = open(env, dsn);
  if (!dbc) return -1;
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  SQLINTEGER i = 0;
  char s[21], n[16];
  SQLLEN i_ind = 0, s_ind = 0, n_ind = 0;
  SQLBindCol(st, 1, SQL_C_LONG, &i, 0, &i_ind);
  SQLBindCol(st, 2, SQL_C_CHAR, s, sizeof s, &s_ind);
  SQLBindCol(st, 3, SQL_C_CHAR, n, sizeof n, &n_ind);
  auto t0 = std::chrono::steady_clock::now();
  long got = 0;
  if (!SQL_SUCCEEDED(SQLExecDirect(st, text(kQuery), SQL_NTS))) {
    std::fprintf(stderr, "odbc_bench: %s: %s\n", dsn, diag(SQL_HANDLE_STMT, st).c_str());
  } else {
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) == SQL_SUCCESS) {
      *sum += i + s[0] + n[1];
      ++got;
    }
    if (rc != SQL_NO_DATA) std::fprintf(stderr, "odbc_bench: %s fetch: %s\n", dsn, diag(SQL_HANDLE_STMT, st).c_str());
  }
  const double t = seconds_since(t0);
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  close(dbc);
  if (got != rows) {
    std::fprintf(stderr, "odbc_bench: %s: %ld rows read of %ld\n", dsn, got, rows);
    return -1;
  }
  return t;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: odbc_bench DRIVER STANDIN_PROGRAM [ROWS]\n");
    return 2;
  }
  const long rows = argc > 3 ? std::atol(argv[3]) : 200000;
  const char *lite = bench::sqlite_odbc_driver();
  if (!lite) {
    std::fprintf(stderr, "odbc_bench: Debian's SQLite ODBC driver (libsqliteodbc) is not installed\n");
    return 1;
  }
  char tmpl[] = "/tmp/odbc_bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  int rc = 0;
  bench::Server tcp = bench::start_server(argv[2], dir);
  if (tcp.port <= 0) {
    std::fprintf(stderr, "odbc_bench: the stand-in did not start\n");
    return 1;
  }
  {
    std::ofstream inst(dir + "/odbcinst.ini");
    inst << "[vxodbc9]\nDriver=" << argv[1] << "\n\n[SQLite3]\nDriver=" << lite << "\n";
    std::ofstream ini(dir + "/odbc.ini");
    ini << "[vx]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=" << tcp.port << "\n\n"
        << "[vxbulk]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=" << tcp.port
        << "\nDefault Fetch Size=50000\n\n"
        << "[lite]\nDriver=SQLite3\nDatabase=" << dir << "/demo.db\n";
  }
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  SQLHENV env = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  {
    // The rows go in through our driver and the stand-in, so that the
    // server's column types and decimal text are what both sides read.
    SQLHDBC dbc = open(env, "vx");
    bool ok = dbc != nullptr;
    SQLHSTMT st = nullptr;
    if (ok) SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    ok = ok && SQL_SUCCEEDED(SQLExecDirect(st, text("CREATE TABLE t(i integer, s varchar(20), n numeric(10,2))"), SQL_NTS));
    // An INSERT first: a text that starts with WITH is a query to the driver.
    const std::string fill = "INSERT INTO t WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < " +
                             std::to_string(rows) +
                             ") SELECT x, printf('name %08d', x), printf('%d.%02d', x % 100000, x % 100) FROM r";
    ok = ok && SQL_SUCCEEDED(SQLExecDirect(st, text(fill), SQL_NTS));
    if (!ok) std::fprintf(stderr, "odbc_bench: filling the table: %s\n", st ? diag(SQL_HANDLE_STMT, st).c_str() : "");
    if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
    if (dbc) close(dbc);
    if (!ok) rc = 1;
  }
  long long sum_vx = 0, sum_bulk = 0, sum_lite = 0;
  double t_vx = -1, t_bulk = -1, t_lite = -1;
  if (rc == 0) {
    // A first pass of each warms the file's pages; then they take turns
    // and the fastest run of each counts (the machine may be shared).
    fetch_all(env, "vx", rows, &sum_vx);
    fetch_all(env, "vxbulk", rows, &sum_bulk);
    fetch_all(env, "lite", rows, &sum_lite);
    for (int round = 0; round < kRounds; round++) {
      const double a = fetch_all(env, "vx", rows, &sum_vx);
      const double b = fetch_all(env, "vxbulk", rows, &sum_bulk);
      const double c = fetch_all(env, "lite", rows, &sum_lite);
      if (a < 0 || b < 0 || c < 0) {
        t_vx = t_bulk = t_lite = -1;
        break;
      }
      if (t_vx < 0 || a < t_vx) t_vx = a;
      if (t_bulk < 0 || b < t_bulk) t_bulk = b;
      if (t_lite < 0 || c < t_lite) t_lite = c;
    }
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  bench::stop_server(tcp);
  if (rc == 0 && (t_vx < 0 || t_bulk < 0 || t_lite < 0)) {
    std::fprintf(stderr, "odbc_bench: a fetch failed\n");
    rc = 1;
  } else if (rc == 0) {
    const double ratio = t_bulk / t_lite;
    std::printf("odbc_bench: %ld rows with bound columns through the driver manager: SQLite ODBC driver %.3f s; "
                "vxodbc9 over TCP with a 50,000-byte fetch buffer %.3f s, ratio %.2f (at most %.1f); "
                "with the default 5,000 bytes %.3f s, ratio %.2f\n",
                rows, t_lite, t_bulk, ratio, kMaxRatio, t_vx, t_vx / t_lite);
    if (ratio > kMaxRatio) {
      std::printf("odbc_bench: FAIL: vxodbc9 takes more than %.1f times the SQLite driver's time\n", kMaxRatio);
      rc = 1;
    }
  }
  std::string rm = "rm -rf " + dir;
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "odbc_bench: could not remove %s\n", dir.c_str());
  return rc;
}
