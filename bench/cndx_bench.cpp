// The expression evaluator over record images against SQLite: cndxeval of
// <Amount >= 1000 AND Status <> "X"> over N records, and SQLite's
// SELECT count(*) ... WHERE over an in-memory table of the same rows.
//   cndx_bench [N]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexel/vxatrd.h"
#include "vexel/vxcrun.h"

namespace {

constexpr int kRec = 8;  // Amount (4-byte integer), Status (4 bytes)
const char *const kStatus[] = {"A", "B", "X", "C"};

double since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
  long n = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::vector<unsigned char> recs((size_t)n * kRec, 0);
  for (long i = 0; i < n; i++) {
    int32_t amount = (int32_t)((i * 7919) % 2000);
    std::memcpy(&recs[(size_t)i * kRec], &amount, 4);
    recs[(size_t)i * kRec + 4] = (unsigned char)kStatus[i % 4][0];
  }
  // The schema: two fields with their names.
  std::vector<unsigned char> map(sizeof(ConvMap)), names;
  const struct {
    const char *name;
    UCOUNT kind, len;
  } fields[] = {{"Amount", 51, 4}, {"Status", 144, 4}};
  for (auto &f : fields) {
    ConvBlk2 b{f.len, f.kind, 0, 0};
    const auto *p = reinterpret_cast<const unsigned char *>(&b);
    map.insert(map.end(), p, p + sizeof b);
    size_t l = std::strlen(f.name);
    names.push_back((unsigned char)(l + 2));
    names.insert(names.end(), f.name, f.name + l + 1);
  }
  ConvMap h{};
  h.align = 1, h.nbrflds = 2, h.nbrblks = 2, h.maplen = (VRLEN)map.size();
  std::memcpy(map.data(), &h, sizeof h);
  const ConvMap *schema = reinterpret_cast<const ConvMap *>(map.data());
  const char text[] = "Amount >= 1000 AND Status <> \"X\"";
  pTREE t = nullptr;
  if (vxcxparse(schema, names.data(), text, sizeof text, &t) || !t) {
    std::fprintf(stderr, "cndx_bench: the expression does not compile\n");
    return 1;
  }
  auto t0 = std::chrono::steady_clock::now();
  long hits = 0;
  for (long i = 0; i < n; i++) hits += cndxeval(t, &recs[(size_t)i * kRec], schema, kRec, kRec) == 1;
  double ours = since(t0);
  ptDestroy(t);
  vxThrdTerm();

  sqlite3 *db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t(amount INTEGER, status TEXT); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *ins = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
  for (long i = 0; i < n; i++) {
    int32_t amount;
    std::memcpy(&amount, &recs[(size_t)i * kRec], 4);
    sqlite3_reset(ins);
    sqlite3_bind_int(ins, 1, amount);
    sqlite3_bind_text(ins, 2, kStatus[i % 4], -1, SQLITE_STATIC);
    sqlite3_step(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt *q = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE amount >= 1000 AND status <> 'X'", -1, &q, nullptr);
  t0 = std::chrono::steady_clock::now();
  long sql_hits = sqlite3_step(q) == SQLITE_ROW ? (long)sqlite3_column_int64(q, 0) : -1;
  double sql = since(t0);
  sqlite3_finalize(q);
  sqlite3_close(db);
  std::printf("cndx_bench: %ld records, cndxeval %.3f s (%ld qualify), SQLite count(*) %.3f s (%ld), "
              "ratio %.2f%s\n",
              n, ours, hits, sql, sql_hits, ours / sql, hits != sql_hits ? " COUNTS DIFFER" : "");
  return hits == sql_hits ? 0 : 1;
}
