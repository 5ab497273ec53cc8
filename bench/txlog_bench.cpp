// Transaction-log speed.
// 1. 1,000,000 writes of 100-byte records through the indexed-file library,
//    each between Alog_begin(1) and Alog_commit / Alog_end_commit with no
//    file open WITH ROLLBACK (what every updating statement of a program
//    pays), against the same writes without them.
// 2. 100,000 writes to a file opened WITH ROLLBACK, committed every 100
//    records, against SQLite (one transaction per 100 inserts into a table
//    with a primary key), in the same run, at two durabilities: neither
//    forcing its writes to the disk (LOGGING off; synchronous=OFF), and
//    both forcing their logs to the disk (LOGGING on; synchronous=FULL in
//    WAL mode).
//
// txlog_bench [plain records] [logged records] [directory]
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "keldra/keldra.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"

namespace {

constexpr int kRecord = 100;
constexpr int kKey = 10;
constexpr int kPerTransaction = 100;

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void make_record(long n, char *r) {
  // The key is the record number in kKey digits (the bench never counts
  // past them); the buffer holds any long.
  char key[24];
  std::snprintf(key, sizeof key, "%010ld", n);
  std::memcpy(r, key, kKey);
  for (int i = kKey; i < kRecord; ++i) r[i] = static_cast<char>('A' + (n * 7 + i) % 26);
}

void report(const char *store, const char *what, long n, double seconds) {
  std::printf("%-8s %-34s %10.0f records/s  (%.2f s)\n", store, what, static_cast<double>(n) / seconds, seconds);
}

[[noreturn]] void die(const char *what) {
  std::fprintf(stderr, "txlog_bench: %s (file error %d, log error %d)\n", what, *Astdlib_f_errno(),
               *Astdlib_f_log_errno());
  std::exit(1);
}

void *fresh_file(const std::string &path, int mode) {
  k5_remove(path.c_str());
  char params[64], keys[32];
  std::snprintf(params, sizeof params, "%d,%d,1", kRecord, kRecord);
  std::snprintf(keys, sizeof keys, "1,0,%d,0", kKey);
  if (!k5_make(path.c_str(), "bench", "0,0,0,0,0", params, keys, nullptr)) die("make");
  void *h = k5_open(path.c_str(), mode, "0,0,0");
  if (!h) die("open");
  return h;
}

// Writes n records, each in its own statement transaction when bracketed.
double keldra_statements(const std::string &dir, long n, bool bracketed) {
  std::string path = dir + "/txbench.dat";
  void *h = fresh_file(path, 2);
  char rec[kRecord + 1];
  short *counter = Akeldra_i_in_transaction();
  double t0 = now();
  for (long i = 0; i < n; ++i) {
    make_record(i, rec);
    if (bracketed) {
      *counter = 1;
      if (!Alog_begin(1)) die("begin");
    }
    if (k5_write(h, rec, kRecord) != 1) die("write");
    if (bracketed) {
      *counter = 0;
      if (!Alog_commit() || !Alog_end_commit()) die("commit");
    }
  }
  double t = now() - t0;
  k5_close(h);
  k5_remove(path.c_str());
  return t;
}

double keldra_logged(const std::string &dir, long n, bool durable) {
  ACSetValueBool("LOGGING", 0, durable ? 1 : 0);
  std::string path = dir + "/txbench.dat";
  void *h = fresh_file(path, 0x4002);
  char rec[kRecord + 1];
  short *counter = Akeldra_i_in_transaction();
  double t0 = now();
  for (long i = 0; i < n; i += kPerTransaction) {
    *counter = 1;
    if (!Alog_begin(0)) die("begin");
    for (long j = i; j < i + kPerTransaction && j < n; ++j) {
      make_record(j, rec);
      if (k5_write(h, rec, kRecord) != 1) die("write");
    }
    *counter = 0;
    if (!Alog_commit() || !Alog_end_commit()) die("commit");
  }
  double t = now() - t0;
  k5_close(h);
  k5_remove(path.c_str());
  return t;
}

void check(int rc, sqlite3 *db, const char *what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "txlog_bench: sqlite %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

double sqlite_logged(const std::string &dir, long n, bool durable) {
  std::string path = dir + "/txbench.sqlite";
  unlink(path.c_str());
  sqlite3 *db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db, "open");
  const char *setup = durable ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB)"
                              : "PRAGMA synchronous=OFF; CREATE TABLE t(k BLOB PRIMARY KEY, v BLOB)";
  check(sqlite3_exec(db, setup, nullptr, nullptr, nullptr), db, "create");
  sqlite3_stmt *ins = nullptr;
  check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?)", -1, &ins, nullptr), db, "prepare");
  char rec[kRecord + 1];
  double t0 = now();
  for (long i = 0; i < n; i += kPerTransaction) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    for (long j = i; j < i + kPerTransaction && j < n; ++j) {
      make_record(j, rec);
      sqlite3_bind_blob(ins, 1, rec, kKey, SQLITE_STATIC);
      sqlite3_bind_blob(ins, 2, rec + kKey, kRecord - kKey, SQLITE_STATIC);
      check(sqlite3_step(ins), db, "insert");
      sqlite3_reset(ins);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  double t = now() - t0;
  sqlite3_finalize(ins);
  sqlite3_close(db);
  unlink(path.c_str());
  unlink((path + "-wal").c_str());
  unlink((path + "-shm").c_str());
  return t;
}

// Both stores at one durability, with their ratio.
void compare(const std::string &dir, long n, bool durable) {
  const char *what = durable ? "rollback file, LOGGING on" : "rollback file, LOGGING off";
  const char *peer = durable ? "WAL, synchronous=FULL" : "synchronous=OFF";
  const double k = keldra_logged(dir, n, durable), q = sqlite_logged(dir, n, durable);
  report("keldra", what, n, k);
  report("sqlite", peer, n, q);
  std::printf("%-8s %-34s %10.2f (keldra rate / sqlite rate, commit every %d)\n", "ratio", durable ? "durable" : "not forced", q / k,
              kPerTransaction);
}

}  // namespace

int main(int argc, char **argv) {
  long plain = argc > 1 ? std::atol(argv[1]) : 1000000;
  long logged = argc > 2 ? std::atol(argv[2]) : 100000;
  std::string dir = argc > 3 ? argv[3] : ".";
  setenv("A_TMPDIR", dir.c_str(), 1);  // the log beside the files
  double bare = keldra_statements(dir, plain, false);
  double bracketed = keldra_statements(dir, plain, true);
  report("keldra", "writes", plain, bare);
  report("keldra", "writes, begin/commit each", plain, bracketed);
  std::printf("%-8s %-34s %+9.1f %%\n", "keldra", "cost of the brackets", (bracketed / bare - 1) * 100);
  compare(dir, logged, false);
  compare(dir, logged, true);
  Alog_shutdown();
  return 0;
}
