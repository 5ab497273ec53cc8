// Indexed-file speed: 1,000,000 records of 100 bytes with one 10-byte key,
// written, read back by key and read in key order, through the indexed-file
// library and, in the same run, through an embedded B-tree store (SQLite)
// doing the same work in two table forms: the key-value form a user picks
// (`WITHOUT ROWID`, the record in the key's tree), which the ratios compare
// with, and a table with a row id and a primary key (two trees per read),
// the figures of the first comparison. Both stores keep 2 MB of cache, write
// in one transaction and neither forces its writes to the disk. The
// indexed-file library reads what its cache does not hold from a read-only
// mapping of its files; SQLite does the same only when asked (mmap_size),
// so a third SQLite run ("sqlite-m", the key-value form with its files
// mapped) shows that too; the ratios compare with its default form.
//
// Last, the two stores as a key-value store is usually run (usual_keldra).
//
// keldra_bench [records] [directory] [keldra|sqlite|usual|usual-keldra]  (one store, the
// usual comparison, or its keldra side, alone: for profiling)
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "keldra/keldra.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"

namespace {

constexpr int kRecord = 100;
constexpr int kKey = 10;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void make_record(long n, char *r) {
  std::snprintf(r, kKey + 1, "%010ld", n);
  for (int i = kKey; i < kRecord; ++i) r[i] = static_cast<char>('A' + (n * 7 + i) % 26);
}

long file_size(const std::string &p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// The figures of one store, for the ratios.
struct Figures {
  double write = 0, read = 0, scan = 0, shared = 0;
  long size = 0;
};

double report(const char *store, const char *what, long n, double seconds) {
  std::printf("%-8s %-24s %10.0f records/s  (%.2f s)\n", store, what, static_cast<double>(n) / seconds, seconds);
  return static_cast<double>(n) / seconds;
}

[[noreturn]] void die(const char *what) {
  std::fprintf(stderr, "keldra_bench: %s (file error %d)\n", what, *Astdlib_f_errno());
  std::exit(1);
}

// The three phases on an open file; each returns its rate.
double keldra_writes(void *h, const std::vector<long> &order) {
  char rec[kRecord];
  double t = now();
  for (long k : order) {
    make_record(k, rec);
    if (!k5_write(h, rec, kRecord)) die("write");
  }
  return static_cast<double>(order.size()) / (now() - t);
}

double keldra_reads(void *h, const std::vector<long> &order, const char *what) {
  char rec[kRecord];
  double t = now();
  for (long k : order) {
    std::snprintf(rec, kKey + 1, "%010ld", k);
    if (k5_read(h, rec, 0) != kRecord) die(what);
  }
  return static_cast<double>(order.size()) / (now() - t);
}

double keldra_scan(void *h, long n) {
  char rec[kRecord], low[kRecord] = {};
  double t = now();
  if (!k5_start(h, low, 0, 0, 1)) die("start");
  long seen = 0;
  while (k5_next(h, rec) == kRecord) ++seen;
  if (seen != n) die("sequential read");
  return static_cast<double>(n) / (now() - t);
}

void keldra_make(const std::string &path, const char *comment) {
  k5_remove(path.c_str());
  char params[64];
  std::snprintf(params, sizeof params, "%d,%d,1", kRecord, kRecord);
  char keys[32];
  std::snprintf(keys, sizeof keys, "1,0,%d,0", kKey);
  if (!k5_make(path.c_str(), comment, "0,0,0,0,0", params, keys, nullptr)) die("make");
}

Figures bench_keldra(const std::string &dir, const std::vector<long> &write_order, const std::vector<long> &read_order) {
  Figures fig;
  std::string path = dir + "/bench.dat";
  keldra_make(path, "bench");
  long n = static_cast<long>(write_order.size());
  double t = now();
  void *h = k5_open(path.c_str(), 0x201, "0,0,0");  // output, exclusive
  if (!h) die("open for output");
  keldra_writes(h, write_order);
  if (!k5_close(h)) die("close");
  fig.write = report("keldra", "write", n, now() - t);

  h = k5_open(path.c_str(), 0x200, "0,0,0");  // input, exclusive
  if (!h) die("open for input");
  fig.read = report("keldra", "read by key", n, n / keldra_reads(h, read_order, "read by key"));
  fig.scan = report("keldra", "read in key order", n, n / keldra_scan(h, n));
  k5_close(h);

  h = k5_open(path.c_str(), 0, "0,0,0");  // input, shared with other users
  if (!h) die("open shared");
  fig.shared = report("keldra", "read by key (shared)", n, n / keldra_reads(h, read_order, "shared read by key"));
  k5_close(h);
  long size = file_size(path) + file_size(path + ".i0");
  std::printf("%-8s %-24s %10ld bytes (%.1f MB)\n", "keldra", "file size", size, size / 1048576.0);
  fig.size = size;
  k5_remove(path.c_str());
  return fig;
}

void check(int rc, sqlite3 *db, const char *what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "keldra_bench: sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The phases on an open database; each returns its rate. The reads copy
// the record out, as a caller would.
double sqlite_inserts(sqlite3 *db, const std::vector<long> &order) {
  char rec[kRecord];
  sqlite3_stmt *ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr), db, "prepare");
  double t = now();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  for (long k : order) {
    make_record(k, rec);
    sqlite3_bind_blob(ins, 1, rec, kKey, SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, rec + kKey, kRecord - kKey, SQLITE_STATIC);
    check(sqlite3_step(ins), db, "insert");
    sqlite3_reset(ins);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  double rate = static_cast<double>(order.size()) / (now() - t);
  sqlite3_finalize(ins);
  return rate;
}

double sqlite_reads(sqlite3 *db, const std::vector<long> &order) {
  char rec[kRecord];
  sqlite3_stmt *sel = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &sel, nullptr), db, "prepare");
  double t = now();
  for (long k : order) {
    std::snprintf(rec, kKey + 1, "%010ld", k);
    sqlite3_bind_blob(sel, 1, rec, kKey, SQLITE_STATIC);
    if (sqlite3_step(sel) != SQLITE_ROW) check(SQLITE_ERROR, db, "select");
    std::memcpy(rec + kKey, sqlite3_column_blob(sel, 0), kRecord - kKey);
    sqlite3_reset(sel);
  }
  double rate = static_cast<double>(order.size()) / (now() - t);
  sqlite3_finalize(sel);
  return rate;
}

double sqlite_scan(sqlite3 *db, long n) {
  char rec[kRecord];
  sqlite3_stmt *scan = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &scan, nullptr), db, "prepare");
  double t = now();
  long seen = 0;
  while (sqlite3_step(scan) == SQLITE_ROW) {
    std::memcpy(rec, sqlite3_column_blob(scan, 0), kKey);
    std::memcpy(rec + kKey, sqlite3_column_blob(scan, 1), kRecord - kKey);
    ++seen;
  }
  if (seen != n) check(SQLITE_ERROR, db, "scan");
  double rate = static_cast<double>(n) / (now() - t);
  sqlite3_finalize(scan);
  return rate;
}

// without_rowid: the key-value form; else the table with a row id. mapped:
// SQLite reads its file through a mapping.
Figures bench_sqlite(const std::string &dir, const std::vector<long> &write_order, const std::vector<long> &read_order,
                     bool without_rowid, bool mapped = false) {
  Figures fig;
  const char *store = mapped ? "sqlite-m" : without_rowid ? "sqlite" : "sqlite-r";
  std::string path = dir + "/bench.sqlite";
  unlink(path.c_str());
  unlink((path + "-wal").c_str());
  unlink((path + "-journal").c_str());
  sqlite3 *db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, "open");
  // 2 MB of cache, as the indexed file's K_BUFFERS below.
  std::string create = "PRAGMA synchronous=OFF; PRAGMA cache_size=-2048; CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB)";
  if (without_rowid) create += " WITHOUT ROWID";
  if (mapped) create = "PRAGMA mmap_size=1073741824; " + create;
  check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db, "create");
  long n = static_cast<long>(write_order.size());
  fig.write = report(store, "write", n, n / sqlite_inserts(db, write_order));
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  fig.read = report(store, "read by key", n, n / sqlite_reads(db, read_order));
  fig.scan = report(store, "read in key order", n, n / sqlite_scan(db, n));
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");

  char rec[kRecord];
  sqlite3_stmt *sel = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k = ?", -1, &sel, nullptr), db, "prepare");
  double t = now();
  for (long k : read_order) {  // each read its own transaction, as other users may write
    std::snprintf(rec, kKey + 1, "%010ld", k);
    sqlite3_bind_blob(sel, 1, rec, kKey, SQLITE_STATIC);
    if (sqlite3_step(sel) != SQLITE_ROW) check(SQLITE_ERROR, db, "select");
    sqlite3_reset(sel);
  }
  fig.shared = report(store, "read by key (shared)", n, now() - t);
  sqlite3_finalize(sel);
  long size = file_size(path) + file_size(path + "-wal");  // measured open: a WAL would still be there
  sqlite3_close(db);
  std::printf("%-8s %-24s %10ld bytes (%.1f MB)\n", store, "file size", size, size / 1048576.0);
  fig.size = size;
  unlink(path.c_str());
  return fig;
}

// The comparison as an embedded key-value store is usually run: SQLite's
// key-value table with its WAL journal and synchronous NORMAL, its default
// cache, the records inserted in one transaction through one prepared
// statement, then read by key in the order they were written (each read on
// its own), then read in key order. The indexed file does the same work
// through one I-O open and syncs once, at the end.
Figures usual_keldra(const std::string &dir, const std::vector<long> &order) {
  Figures fig;
  std::string path = dir + "/usual.dat";
  keldra_make(path, "usual");
  void *h = k5_open(path.c_str(), 0x202, "0,0,0");  // I-O, exclusive: one user, as the peer's one connection
  if (!h) die("open I-O");
  fig.write = keldra_writes(h, order);
  fig.read = keldra_reads(h, order, "read by key");
  fig.scan = keldra_scan(h, static_cast<long>(order.size()));
  k5_sync(-1);
  if (!k5_close(h)) die("close");
  k5_remove(path.c_str());
  return fig;
}

Figures usual_sqlite(const std::string &dir, const std::vector<long> &order) {
  Figures fig;
  std::string path = dir + "/usual.sqlite";
  for (const char *end : {"", "-wal", "-shm", "-journal"}) unlink((path + end).c_str());
  sqlite3 *db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; "
                         "CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID",
                     nullptr, nullptr, nullptr),
        db, "create");
  fig.write = sqlite_inserts(db, order);
  fig.read = sqlite_reads(db, order);
  fig.scan = sqlite_scan(db, static_cast<long>(order.size()));
  sqlite3_close(db);
  for (const char *end : {"", "-wal", "-shm", "-journal"}) unlink((path + end).c_str());
  return fig;
}

// One line per operation: both stores' times for the n records and the
// ratio of the rates.
void usual_line(const char *what, long n, double ours, double peer) {
  std::printf("usual    %-18s keldra %6.2f s  sqlite %6.2f s  %5.2f x\n", what, ours > 0 ? n / ours : 0.0,
              peer > 0 ? n / peer : 0.0, peer > 0 ? ours / peer : 0.0);
}

// The issue table's row of one operation, as the benchmark scripts print
// theirs (bench/summary.sh): both times and the ratio, on standard output
// and added to the file BENCH_SUMMARY names, when it names one.
void summary_line(const char *what, long n, double ours, double peer) {
  char line[160];
  std::snprintf(line, sizeof line, "keldra %s: ours %.2f s, peer %.2f s, ratio %.2f (peer / ours, peer SQLite WITHOUT ROWID)\n", what,
                ours > 0 ? n / ours : 0.0, peer > 0 ? n / peer : 0.0, peer > 0 ? ours / peer : 0.0);
  std::fputs(line, stdout);
  if (const char *file = std::getenv("BENCH_SUMMARY"); file && *file)
    if (FILE *f = std::fopen(file, "a")) {
      std::fputs(line, f);
      std::fclose(f);
    }
}

// The usual comparison: both sides, a line per operation and the rows of
// the speed table.
void usual_comparison(const std::string &dir, const std::vector<long> &order) {
  const long n = static_cast<long>(order.size());
  Figures uk = usual_keldra(dir, order), us = usual_sqlite(dir, order);
  std::printf("keldra against sqlite as a key-value store is usually run (WAL, synchronous NORMAL, one insert\n"
              "transaction, reads in the write order, then key order); above 1 is faster\n");
  usual_line("write", n, uk.write, us.write);
  usual_line("read by key", n, uk.read, us.read);
  usual_line("read in key order", n, uk.scan, us.scan);
  summary_line("write", n, uk.write, us.write);
  summary_line("read by key", n, uk.read, us.read);
  summary_line("key-order scan", n, uk.scan, us.scan);
}

void ratio(const char *what, double ours, double peer) {
  std::printf("%-8s %-24s %10.2f x\n", "ratio", what, peer > 0 ? ours / peer : 0.0);
}

}  // namespace

int main(int argc, char **argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string dir = argc > 2 ? argv[2] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  if (n < 1) n = 1;
  k5_init_cfg();
  ACSetValueLong("K_BUFFERS", 0, 512);  // 512 pages of 4 KB: SQLite's 2 MB
  std::vector<long> write_order(static_cast<size_t>(n)), read_order;
  for (long i = 0; i < n; ++i) write_order[static_cast<size_t>(i)] = i;
  std::mt19937_64 rng(20261219);
  std::shuffle(write_order.begin(), write_order.end(), rng);
  read_order = write_order;
  std::shuffle(read_order.begin(), read_order.end(), rng);
  std::printf("%ld records of %d bytes, one %d-byte key, written and read in random key order\n", n, kRecord,
              kKey);
  std::string only = argc > 3 ? argv[3] : "";
  if (only == "usual-keldra") {  // the usual comparison's keldra side alone: for profiling
    const Figures uk = usual_keldra(dir, write_order);
    std::printf("usual    keldra write %.3f s, read by key %.3f s, read in key order %.3f s\n", n / uk.write,
                n / uk.read, n / uk.scan);
    return 0;
  }
  if (only == "usual") {  // the usual comparison alone
    usual_comparison(dir, write_order);
    return 0;
  }
  Figures k, s;
  if (only != "sqlite") k = bench_keldra(dir, write_order, read_order);
  if (only != "keldra") {
    s = bench_sqlite(dir, write_order, read_order, true);
    bench_sqlite(dir, write_order, read_order, false);
    bench_sqlite(dir, write_order, read_order, true, true);
  }
  if (!only.empty()) return 0;
  std::printf("keldra against sqlite (WITHOUT ROWID); rates: above 1 is faster, size: below 1 is smaller\n");
  ratio("write", k.write, s.write);
  ratio("read by key", k.read, s.read);
  ratio("read in key order", k.scan, s.scan);
  ratio("read by key (shared)", k.shared, s.shared);
  ratio("file size", static_cast<double>(k.size), static_cast<double>(s.size));
  usual_comparison(dir, write_order);
  return 0;
}
