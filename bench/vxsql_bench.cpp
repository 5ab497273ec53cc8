// A result of ROWS rows (integer, varchar(20), numeric(10,2)) fetched
// through the SQL direct API from vxsql-standin over loopback TCP, 1,000
// rows a fetch, each value read with its typed getter; against SQLite in
// this process stepping the same query over the same database file and
// reading the same values; and the same fetch over shared memory. The
// fetch over TCP may take at most twice SQLite's time.
//   vxsql_bench STANDIN_PROGRAM [ROWS]
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "serverproc.h"
#include "vxsql/vxsqlapi.h"

namespace {

constexpr double kMaxRatio = 2.0;
constexpr int kRounds = 7;
const char kQuery[] = "SELECT i, s, n FROM t";


double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Fetches the whole result through the direct API; returns the seconds,
// or a negative value on failure. `sum` folds the values read.
double api_fetch(int port, long rows, long long *sum) {
  tagVXSQLCONN *conn = vxsqlNewConnection();
  std::string cs = std::to_string(port) + "@127.0.0.1:demo";
  if (vxsqlConnect(conn, cs.c_str(), "admin", "ADMIN") != 0) {
    std::fprintf(stderr, "vxsql_bench: connect: %s\n", vxsqlGetErrorMessage(conn));
    vxsqlFreeConnection(conn);
    return -1;
  }
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn);
  vxsqlSetTupleCount(cmd, 1000);
  tagVXSQLCURSOR *cur = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  long n = 0;
  if (vxsqlPrepare(cmd, kQuery) != 0 || vxsqlExecute(cmd, &cur) != 0) {
    std::fprintf(stderr, "vxsql_bench: query: %s\n", vxsqlGetErrorMessage(conn));
  } else {
    int i = 0;
    char s[32];
    tpe_num_t num;
    while (vxsqlNext(cur) == 0) {
      if (vxsqlGetInteger(cur, 0, &i) != 0 || vxsqlGetChar(cur, 1, s) != 0 || vxsqlGetNumeric(cur, 2, &num) != 0)
        break;
      *sum += i + s[0] + num.data[1];
      n++;
    }
  }
  const double t = seconds_since(t0);
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(cmd);
  vxsqlFreeConnection(conn);
  if (n != rows) {
    std::fprintf(stderr, "vxsql_bench: %ld rows read of %ld\n", n, rows);
    return -1;
  }
  return t;
}

// The same query stepped by SQLite, reading the same three values: the
// integer, the text into a buffer, the exact numeric as its text.
double sqlite_fetch(const std::string &file, long rows, long long *sum) {
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "vxsql_bench: cannot open %s\n", file.c_str());
    sqlite3_close(db);
    return -1;
  }
  // A session of the stand-in that just ended may still be closing the
  // file (its last connection checkpoints the log).
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt *st = nullptr;
  auto t0 = std::chrono::steady_clock::now();
  long n = 0;
  if (sqlite3_prepare_v2(db, kQuery, -1, &st, nullptr) == SQLITE_OK) {
    char s[32], num[32];
    while (sqlite3_step(st) == SQLITE_ROW) {
      const int i = sqlite3_column_int(st, 0);
      std::snprintf(s, sizeof s, "%s", reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
      std::snprintf(num, sizeof num, "%s", reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
      *sum += i + s[0] + num[1];
      n++;
    }
  }
  const double t = seconds_since(t0);
  if (n != rows) std::fprintf(stderr, "vxsql_bench: SQLite read %ld rows of %ld: %s\n", n, rows, sqlite3_errmsg(db));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n == rows ? t : -1;
}

// The smallest of n timings; negative when one failed.
template <typename F>
double best_of(int n, F run) {
  double best = -1;
  for (int i = 0; i < n; i++) {
    const double t = run();
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vxsql_bench STANDIN_PROGRAM [ROWS]\n");
    return 2;
  }
  const long rows = argc > 2 ? std::atol(argv[2]) : 200000;
  char tmpl[] = "/tmp/vxsql_bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  int rc = 0;
  bench::Server tcp = bench::start_server(argv[1], dir);
  if (tcp.port <= 0) {
    std::fprintf(stderr, "vxsql_bench: the stand-in did not start\n");
    return 1;
  }
  {
    // The rows go in through the server, so that its column types and
    // its decimal text for the exact numerics are what both sides read.
    tagVXSQLCONN *conn = vxsqlNewConnection();
    std::string cs = std::to_string(tcp.port) + "@127.0.0.1:demo";
    tagVXSQLCMD *cmd = nullptr;
    bool ok = vxsqlConnect(conn, cs.c_str(), "admin", "ADMIN") == 0;
    vxsqlSetAutoCommit(conn, 1);
    cmd = vxsqlNewCommand(conn);
    ok = ok && vxsqlExecuteDirect(cmd, "CREATE TABLE t(i integer, s varchar(20), n numeric(10,2))") == 0;
    std::string fill = "WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r WHERE x < " +
                       std::to_string(rows) +
                       ") INSERT INTO t SELECT x, printf('name %08d', x), printf('%d.%02d', x % 100000, x % 100) FROM r";
    ok = ok && vxsqlExecuteDirect(cmd, fill.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "vxsql_bench: filling the table: %s\n", vxsqlGetErrorMessage(conn));
    vxsqlFreeCommand(cmd);
    vxsqlFreeConnection(conn);
    if (!ok) rc = 1;
  }
  long long sum_api = 0, sum_sqlite = 0, sum_shm = 0;
  double t_api = -1, t_sqlite = -1, t_shm = -1;
  if (rc == 0) {
    // A first pass of each warms the file's pages; then the two take turns
    // and the fastest run of each counts (the machine may be shared).
    api_fetch(tcp.port, rows, &sum_api);
    sqlite_fetch(dir + "/demo.db", rows, &sum_sqlite);
    for (int round = 0; round < kRounds; round++) {
      const double a = api_fetch(tcp.port, rows, &sum_api);
      const double b = sqlite_fetch(dir + "/demo.db", rows, &sum_sqlite);
      if (a < 0 || b < 0) {
        t_api = t_sqlite = -1;
        break;
      }
      if (t_api < 0 || a < t_api) t_api = a;
      if (t_sqlite < 0 || b < t_sqlite) t_sqlite = b;
    }
  }
  bench::stop_server(tcp);
  if (rc == 0) {
    bench::Server shm = bench::start_server(argv[1], dir, {"--shm-dir", dir});
    setenv("VEXEL_SHMEM_DIRECTORY", dir.c_str(), 1);
    api_fetch(shm.port, rows, &sum_shm);
    t_shm = best_of(kRounds, [&] { return api_fetch(shm.port, rows, &sum_shm); });
    bench::stop_server(shm);
  }
  if (t_api < 0 || t_sqlite < 0 || t_shm < 0) {
    std::fprintf(stderr, "vxsql_bench: a fetch failed\n");
    rc = 1;
  } else {
    const double ratio = t_api / t_sqlite;
    std::printf("vxsql_bench: %ld rows, 1000 a fetch: direct API over TCP %.3f s, SQLite in process %.3f s, "
                "ratio %.2f (at most %.1f); over shared memory %.3f s (ratio %.2f)\n",
                rows, t_api, t_sqlite, ratio, kMaxRatio, t_shm, t_shm / t_sqlite);
    if (ratio > kMaxRatio) {
      std::printf("vxsql_bench: FAIL: the fetch over TCP takes more than %.1f times SQLite's time\n", kMaxRatio);
      rc = 1;
    }
  }
  std::string rm = "rm -rf " + dir;
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "vxsql_bench: could not remove %s\n", dir.c_str());
  return rc;
}
