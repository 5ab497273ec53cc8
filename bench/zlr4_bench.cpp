// The SQL engine against SQLite on the same 1,000,000 customers: a
// generator writes them into a Keldra file with its XFD and catalog and
// into an SQLite table (a primary key on the number, an index on the
// city); then (1) SELECT * FROM CUSTOMER fetched whole into bound host
// variables and (2) 10,000 keyed SELECTs with random keys, prepared once
// and run per key. SQLite is read through unixODBC's driver manager with
// Debian's SQLite ODBC driver at its defaults; our engine through the
// middleware's client interface, each value converted into the same host
// variables as the ODBC driver would (and through the driver manager with
// our ODBC driver when its library is given). The full read may take at
// most 2 times SQLite's time, the keyed reads 1.5 times.
//   zlr4_bench XFDCAT MIDDLEWARE_BUILD_DIR [ROWS] [QOD32_LIBRARY CONNECT_TEXT]
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "odbcbench.h"
#include "keldra/k5.h"
#include "middleware/client/include/qmc/qdbclnt.h"
#include "middleware/client/include/qmc/qdbconv.h"
#include "qm/qdb.h"

namespace {

constexpr double kMaxFullRatio = 2.0;
constexpr double kMaxKeyedRatio = 1.5;
constexpr int kKeyed = 10000;
constexpr int kRounds = 3;
constexpr int kRecLen = 63;

const char kXfd[] =
    "# The benchmark's 63-byte customers: the number is the unique key, the\n"
    "# city a key with duplicates; a packed balance and a date.\n"
    "XFD,6,CUSTOMER-FILE,CUSTOMER,12\n"
    "63,63,2\n"
    "0,18,46,44,0\n"
    "1,0,8,0\n"
    "1\n"
    "CUST-NO\n"
    "1,1,12,38\n"
    "1\n"
    "CITY\n"
    "0\n"
    "5,5,5,5\n"
    "0,8,1,8,0,0,0,5,CUST-NO,\n"
    "8,30,16,30,0,0,0,5,NAME,\n"
    "38,12,16,12,0,0,0,5,CITY,\n"
    "50,5,9,9,-2,0,0,5,BALANCE,\n"
    "55,8,1,8,0,1,0,5,SINCE,YYYYMMDD\n";

const char *const kCities[16] = {"ROMA",  "MILANO", "TORINO", "NAPOLI", "GENOVA", "PALERMO", "BOLOGNA", "FIRENZE",
                                 "BARI",  "VENEZIA", "VERONA", "PADOVA", "TRIESTE", "PARMA", "MODENA", "PISA"};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Customer i: its fields as the two stores hold them.
struct Row {
  int no;
  char name[31];
  const char *city;
  long long cents;
  int y, m, d;
};

Row row_of(int i) {
  Row r;
  r.no = i;
  std::snprintf(r.name, sizeof r.name, "CUSTOMER %08d", i);
  r.city = kCities[(i * 7) % 16];
  r.cents = static_cast<long long>((i * 7919LL) % 100000000LL) - 50000000LL;
  r.y = 1990 + i % 30;
  r.m = 1 + i % 12;
  r.d = 1 + i % 28;
  return r;
}

// S9(7)V99 COMP-3: nine digits and the sign nibble in five bytes.
void packed(long long cents, unsigned char *out) {
  const bool neg = cents < 0;
  unsigned long long v = static_cast<unsigned long long>(neg ? -cents : cents);
  unsigned char nib[10];
  nib[9] = neg ? 0xD : 0xC;
  for (int k = 8; k >= 0; --k) {
    nib[k] = static_cast<unsigned char>(v % 10);
    v /= 10;
  }
  for (int b = 0; b < 5; ++b) out[b] = static_cast<unsigned char>(nib[2 * b] << 4 | nib[2 * b + 1]);
}

bool write_keldra(const std::string &path, int rows) {
  if (!k5_make(path.c_str(), nullptr, nullptr, "63,63,2", "1,0,8,0,1,1,12,38", nullptr)) return false;
  void *h = k5_open(path.c_str(), 2, "63,63,2");
  if (!h) return false;
  bool ok = true;
  for (int i = 1; i <= rows && ok; ++i) {
    const Row r = row_of(i);
    char rec[kRecLen + 16];
    std::snprintf(rec, sizeof rec, "%08d%-30s%-12s", r.no, r.name, r.city);
    packed(r.cents, reinterpret_cast<unsigned char *>(rec) + 50);
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", r.y, r.m, r.d);
    std::memcpy(rec + 55, date, 8);
    ok = k5_write(h, rec, kRecLen) != 0;
  }
  return k5_close(h) != 0 && ok;
}

bool write_sqlite(const std::string &path, int rows) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  bool ok = sqlite3_exec(db,
                         "CREATE TABLE CUSTOMER(CUST_NO INTEGER PRIMARY KEY, NAME VARCHAR(30), CITY VARCHAR(12), "
                         "BALANCE NUMERIC(9,2), SINCE DATE); BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt *st = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO CUSTOMER VALUES(?,?,?,?,?)", -1, &st, nullptr) == SQLITE_OK;
  for (int i = 1; i <= rows && ok; ++i) {
    const Row r = row_of(i);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", r.y, r.m, r.d);
    sqlite3_bind_int(st, 1, r.no);
    sqlite3_bind_text(st, 2, r.name, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, r.city, -1, SQLITE_STATIC);
    sqlite3_bind_double(st, 4, static_cast<double>(r.cents) / 100.0);
    sqlite3_bind_text(st, 5, date, -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && sqlite3_exec(db, "COMMIT; CREATE INDEX CUSTOMER_CITY ON CUSTOMER(CITY)", nullptr, nullptr, nullptr) ==
                 SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The random keys, the same for both sides.
std::vector<int> keys_of(int rows) {
  std::vector<int> k(kKeyed);
  unsigned long long x = 88172645463325252ULL;
  for (int &v : k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = static_cast<int>(x % static_cast<unsigned long long>(rows)) + 1;
  }
  return k;
}

// What both sides fold the bound values into, so that neither can skip
// the conversions.
struct Sink {
  long long rows = 0;
  long long sum = 0;
  void take(int no, const char *name, const char *city, double balance, const SQL_TIMESTAMP_STRUCT *since) {
    ++rows;
    sum += no + name[0] + (city ? city[0] : 0) + static_cast<long long>(balance) + (since ? since->day : 0);
  }
};

// ---- through the ODBC driver manager ----

using bench::diag;
using bench::text;

SQLHDBC odbc_open(SQLHENV env, const std::string &connect) {
  SQLHDBC dbc = nullptr;
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  if (!SQL_SUCCEEDED(
          SQLDriverConnect(dbc, nullptr, text(connect), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
    std::fprintf(stderr, "zlr4_bench: connect %s: %s\n", connect.c_str(), diag(SQL_HANDLE_DBC, dbc).c_str());
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return nullptr;
  }
  return dbc;
}

void odbc_close(SQLHDBC dbc) {
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

double odbc_full(SQLHENV env, const std::string &connect, Sink *sink) {
  SQLHDBC dbc = odbc_open(env, connect);
  if (!dbc) return -1;
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  SQLINTEGER no = 0;
  char name[31], city[13];
  SQL_TIMESTAMP_STRUCT since = {};
  double balance = 0;
  SQLLEN ind[5] = {};
  SQLBindCol(st, 1, SQL_C_LONG, &no, 0, &ind[0]);
  SQLBindCol(st, 2, SQL_C_CHAR, name, sizeof name, &ind[1]);
  SQLBindCol(st, 3, SQL_C_CHAR, city, sizeof city, &ind[2]);
  SQLBindCol(st, 4, SQL_C_DOUBLE, &balance, 0, &ind[3]);
  SQLBindCol(st, 5, SQL_C_TYPE_TIMESTAMP, &since, sizeof since, &ind[4]);
  const auto t0 = std::chrono::steady_clock::now();
  double t = -1;
  if (!SQL_SUCCEEDED(SQLExecDirect(st, text("SELECT * FROM CUSTOMER"), SQL_NTS))) {
    std::fprintf(stderr, "zlr4_bench: full read: %s\n", diag(SQL_HANDLE_STMT, st).c_str());
  } else {
    SQLRETURN rc;
    while ((rc = SQLFetch(st)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) sink->take(no, name, city, balance, &since);
    if (rc == SQL_NO_DATA) t = seconds_since(t0);
    else std::fprintf(stderr, "zlr4_bench: full read fetch: %s\n", diag(SQL_HANDLE_STMT, st).c_str());
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  odbc_close(dbc);
  return t;
}

double odbc_keyed(SQLHENV env, const std::string &connect, const std::vector<int> &keys, Sink *sink) {
  SQLHDBC dbc = odbc_open(env, connect);
  if (!dbc) return -1;
  SQLHSTMT st = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
  char name[31];
  double balance = 0;
  SQLINTEGER key = 0;
  SQLLEN ind[3] = {};
  double t = -1;
  if (!SQL_SUCCEEDED(SQLPrepare(st, text("SELECT NAME, BALANCE FROM CUSTOMER WHERE CUST_NO = ?"), SQL_NTS)) ||
      !SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, &ind[2]))) {
    std::fprintf(stderr, "zlr4_bench: prepare: %s\n", diag(SQL_HANDLE_STMT, st).c_str());
  } else {
    SQLBindCol(st, 1, SQL_C_CHAR, name, sizeof name, &ind[0]);
    SQLBindCol(st, 2, SQL_C_DOUBLE, &balance, 0, &ind[1]);
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    for (int k : keys) {
      key = k;
      if (!SQL_SUCCEEDED(SQLExecute(st))) {
        std::fprintf(stderr, "zlr4_bench: execute: %s\n", diag(SQL_HANDLE_STMT, st).c_str());
        ok = false;
        break;
      }
      SQLRETURN rc;
      while ((rc = SQLFetch(st)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) sink->take(0, name, nullptr, balance, nullptr);
      SQLFreeStmt(st, SQL_CLOSE);
    }
    if (ok) t = seconds_since(t0);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, st);
  odbc_close(dbc);
  return t;
}

// ---- through the client interface ----

struct Client {
  QDB *q = nullptr;
  std::vector<unsigned char> rb = std::vector<unsigned char>(32768);

  bool call(int fnc, int cur, const char *sql) {
    q->FNC = static_cast<unsigned char>(fnc);
    q->CUR = static_cast<short>(cur);
    q->SBP = const_cast<char *>(sql);
    q->SBL = sql ? static_cast<int>(std::strlen(sql)) : 0;
    q->RBP = rb.data();
    q->RBS = static_cast<int>(rb.size());
    QDBCLNT(q);
    if (q->RET != 0) {
      std::fprintf(stderr, "zlr4_bench: request %d: %.*s\n", fnc, q->MSL > 0 ? q->MSL : 0, q->MBP);
      return false;
    }
    return true;
  }
};

// The described types of the open cursor's columns.
std::vector<int> described(QDB *q, int cursor) {
  int n = 0, len = 0;
  const unsigned char *d = QDBDESC(q, cursor, &n, &len);
  std::vector<int> t;
  for (int i = 0; d && i < n; ++i) {
    QDBCOLD c;
    std::memcpy(&c, d + sizeof c * static_cast<size_t>(i), sizeof c);
    t.push_back(c.dty);
  }
  return t;
}

// The rows of the FETCHes until the last, each value converted into its
// host variable (codes: 0 a 32-bit integer, 1 zero-ended text, 8 a double,
// 13 a date-time record).
bool client_rows(Client &c, int cursor, const int *host, const int *room, int ncols, void *const *vars,
                 const std::vector<int> &dty, Sink *sink, bool full) {
  c.q->NRE = 32767;
  if (!c.call(QDB_FETCH, cursor, nullptr)) return false;
  for (;;) {
    int pos = 0;
    for (int r = 0; r < c.q->NRA; ++r) {
      for (int i = 0; i < ncols; ++i) {
        const unsigned char *data = nullptr;
        int len = 0;
        if (!QDBRGET(c.q->RBP, c.q->RBL, &pos, &data, &len)) return false;
        if (len == 0) continue;
        if (QDBCNVT(dty[static_cast<size_t>(i)], len, data, host[i], room[i], vars[i]) < 0) return false;
      }
      if (full)
        sink->take(*static_cast<int *>(vars[0]), static_cast<char *>(vars[1]), static_cast<char *>(vars[2]),
                   *static_cast<double *>(vars[3]), static_cast<SQL_TIMESTAMP_STRUCT *>(vars[4]));
      else
        sink->take(0, static_cast<char *>(vars[0]), nullptr, *static_cast<double *>(vars[1]), nullptr);
    }
    if (c.q->ARS != 0) return true;
    if (!c.call(QDB_FETCH, cursor, nullptr)) return false;
  }
}

bool client_connect(Client &c) {
  char err[128] = "";
  c.q = QDBALOC(300, 20, 2, 2, 2, nullptr, nullptr, err);
  if (!c.q) {
    std::fprintf(stderr, "zlr4_bench: QDBALOC: %s\n", err);
    return false;
  }
  return c.call(QDB_CONNECT, 0, "OSTRIVA:bench/x/KELDRA:custds");
}

void client_free(Client &c) {
  if (!c.q) return;
  c.call(QDB_RELEASE, 0, nullptr);
  QDBFREE(c.q);
  c.q = nullptr;
}

double client_full(Sink *sink) {
  Client c;
  double t = -1;
  if (client_connect(c)) {
    int no = 0;
    char name[31], city[13];
    SQL_TIMESTAMP_STRUCT since = {};
    double balance = 0;
    void *const vars[5] = {&no, name, city, &balance, &since};
    // The date into the date-time record (code 13), the layout of the
    // ODBC timestamp structure.
    static const int kHost[5] = {0, 1, 1, 8, 13};
    static const int kRoom[5] = {4, 31, 13, 8, static_cast<int>(sizeof(SQL_TIMESTAMP_STRUCT))};
    const auto t0 = std::chrono::steady_clock::now();
    if (c.call(QDB_OPEN, 0, "SELECT * FROM CUSTOMER") &&
        client_rows(c, 0, kHost, kRoom, 5, vars, described(c.q, 0), sink, true))
      t = seconds_since(t0);
  }
  client_free(c);
  return t;
}

double client_keyed(const std::vector<int> &keys, Sink *sink) {
  Client c;
  double t = -1;
  if (client_connect(c)) {
    static const char kSql[] = "SELECT NAME, BALANCE FROM CUSTOMER WHERE CUST_NO = ?";
    char name[31];
    double balance = 0;
    void *const vars[2] = {name, &balance};
    static const int kHost[2] = {1, 8};
    static const int kRoom[2] = {31, 8};
    unsigned char pdesc[sizeof(QDBPHDR) + sizeof(QDBPDESC)];
    QDBPBUF pb = {0, 0, nullptr};
    const QDBHOSTD host = {0, 4};
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = true;
    std::vector<int> dty;
    for (int k : keys) {
      // The parameter set of this key; the statement is the same text, so
      // the client re-runs its prepared cursor.
      QDBPHDR h = {1, 1};
      QDBPDESC d = {0, 0, 0, 1};
      pb.used = 0;
      if (QDBPARM(&host, &d, &pb, &k, 0) != 0) {
        ok = false;
        break;
      }
      std::memcpy(pdesc, &h, sizeof h);
      std::memcpy(pdesc + sizeof h, &d, sizeof d);
      c.q->PDP = pdesc;
      c.q->PDL = sizeof pdesc;
      c.q->PBP = pb.buf;
      c.q->PBL = pb.used;
      if (!c.call(QDB_OPEN, 0, kSql)) {
        ok = false;
        break;
      }
      if (dty.empty()) dty = described(c.q, 0);
      if (!client_rows(c, 0, kHost, kRoom, 2, vars, dty, sink, false)) {
        ok = false;
        break;
      }
    }
    if (ok) t = seconds_since(t0);
    c.q->PDP = nullptr;
    c.q->PDL = 0;
    c.q->PBP = nullptr;
    c.q->PBL = 0;
    std::free(pb.buf);
  }
  client_free(c);
  return t;
}

double best(double a, double b) { return a < 0 ? b : (b < 0 ? a : (a < b ? a : b)); }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: zlr4_bench XFDCAT MIDDLEWARE_BUILD_DIR [ROWS] [QOD32_LIBRARY CONNECT_TEXT]\n");
    return 2;
  }
  const int rows = argc > 3 ? std::atoi(argv[3]) : 1000000;
  const char *qod32 = argc > 5 ? argv[4] : nullptr;
  const char *lite = bench::sqlite_odbc_driver();
  if (!lite) {
    std::fprintf(stderr, "zlr4_bench: Debian's SQLite ODBC driver (libsqliteodbc) is not installed\n");
    return 1;
  }
  char tmpl[] = "/tmp/zlr4_bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  int rc = 0;
  const auto tgen = std::chrono::steady_clock::now();
  {
    std::ofstream(dir + "/customer.xfd") << kXfd;
    std::ofstream(dir + "/custds") << "file_prefix :" << dir << "/data\ndictsource " << dir << "/cat\n";
    std::ofstream(dir + "/odbcinst.ini") << "[SQLite3]\nDriver=" << lite << "\n\n[qod32]\nDriver=" << (qod32 ? qod32 : "")
                                         << "\n";
    std::ofstream(dir + "/odbc.ini") << "[lite]\nDriver=SQLite3\nDatabase=" << dir << "/customer.db\n"
                                     << "\n[cust]\nDriver=qod32\n";
    // The ODBC 2 driver's own settings: data source cust on the same catalog.
    if (qod32 && mkdir((dir + "/lib").c_str(), 0755) == 0)
      std::ofstream(dir + "/lib/odbc.ini") << "dsn_cust \"OSTRIVA:%s/%s/KELDRA:custds\"\n";
  }
  const std::string cat = "cd '" + dir + "' && mkdir data && OSTRIVA_HOME='" + argv[2] + "' '" + argv[1] +
                          "' -z -c -d cat >/dev/null && OSTRIVA_HOME='" + argv[2] + "' '" + argv[1] + "' -z -d cat -x '" +
                          dir + "' -a customer >/dev/null";
  if (std::system(cat.c_str()) != 0 || !write_keldra(dir + "/data/customer", rows) ||
      !write_sqlite(dir + "/customer.db", rows)) {
    std::fprintf(stderr, "zlr4_bench: the generator failed in %s\n", dir.c_str());
    rc = 1;
  }
  const double generated = seconds_since(tgen);
  setenv("OSTRIVA_HOME", dir.c_str(), 1);
  setenv("ZELTRA_HOME", dir.c_str(), 1);  // where the ODBC 2 driver finds lib/odbc.ini
  setenv("OSTRIVA_MSG_FILE", (std::string(argv[2]) + "/lib/sql.msg").c_str(), 1);
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  SQLHENV env = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  const std::string lite_dsn = "DSN=lite";
  const std::vector<int> keys = keys_of(rows);
  double full_lite = -1, full_ours = -1, keyed_lite = -1, keyed_ours = -1, full_qod = -1, keyed_qod = -1;
  Sink s_lite, s_ours, s_qod;
  // The rounds take turns, the fastest of each counts (the machine may be
  // shared); the first round warms the files' pages as well.
  for (int round = 0; round < kRounds && rc == 0; ++round) {
    full_lite = best(full_lite, odbc_full(env, lite_dsn, &s_lite));
    full_ours = best(full_ours, client_full(&s_ours));
    keyed_lite = best(keyed_lite, odbc_keyed(env, lite_dsn, keys, &s_lite));
    keyed_ours = best(keyed_ours, client_keyed(keys, &s_ours));
    if (qod32) {
      full_qod = best(full_qod, odbc_full(env, argv[5], &s_qod));
      keyed_qod = best(keyed_qod, odbc_keyed(env, argv[5], keys, &s_qod));
    }
    if (full_lite < 0 || full_ours < 0 || keyed_lite < 0 || keyed_ours < 0) rc = 1;
  }
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  if (rc == 0 && (s_lite.rows != s_ours.rows || s_lite.sum != s_ours.sum)) {
    std::fprintf(stderr, "zlr4_bench: %lld rows (sum %lld) through SQLite, %lld (sum %lld) through the engine\n",
                 s_lite.rows, s_lite.sum, s_ours.rows, s_ours.sum);
    rc = 1;
  }
  if (rc == 0) {
    const double rf = full_ours / full_lite, rk = keyed_ours / keyed_lite;
    std::printf("zlr4_bench: %d customers (generated in %.1f s); SQLite through its ODBC driver against the engine "
                "through the client interface:\n", rows, generated);
    std::printf("zlr4_bench:   SELECT * FROM CUSTOMER: SQLite %.3f s, engine %.3f s, ratio %.2f (at most %.1f)\n",
                full_lite, full_ours, rf, kMaxFullRatio);
    std::printf("zlr4_bench:   %d keyed SELECTs: SQLite %.3f s, engine %.3f s, ratio %.2f (at most %.1f)\n", kKeyed,
                keyed_lite, keyed_ours, rk, kMaxKeyedRatio);
    if (qod32 && full_qod > 0 && keyed_qod > 0)
      std::printf("zlr4_bench:   through qod32 and the driver manager: full read %.3f s (ratio %.2f), keyed %.3f s "
                  "(ratio %.2f)\n", full_qod, full_qod / full_lite, keyed_qod, keyed_qod / keyed_lite);
    else
      std::printf("zlr4_bench:   through qod32 and the driver manager: not measured (no driver given)\n");
    // What an ODBC application sees is the measure when the driver is given.
    const bool qod_over = qod32 && (full_qod <= 0 || keyed_qod <= 0 || full_qod / full_lite > kMaxFullRatio ||
                                    keyed_qod / keyed_lite > kMaxKeyedRatio);
    if (rf > kMaxFullRatio || rk > kMaxKeyedRatio || qod_over) {
      std::printf("zlr4_bench: FAIL: the engine takes more than the allowed times SQLite's\n");
      rc = 1;
    }
  }
  const std::string rm = "rm -rf '" + dir + "'";
  if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "zlr4_bench: could not remove %s\n", dir.c_str());
  return rc;
}
