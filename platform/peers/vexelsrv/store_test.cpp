// The stand-in's store on its own: names kept inside the data directory,
// file sets created, opened between connections and deleted, records and
// their indexes, and record locks.
#include "store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "store_testlib.h"
#include "vexel/vxifil.h"
#include "walbuf.h"

namespace vexelsrv {
namespace {

struct TmpDir {
  std::string path;
  TmpDir() {
    char t[] = "/tmp/vxstore-XXXXXX";
    path = mkdtemp(t);
  }
  ~TmpDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

bool exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// cust: 100-byte records, index 0 unique on bytes 0-9, index 1 on bytes
// 10-29, with duplicates unless both are to be unique.
FileDef cust_def(bool both_unique = false) {
  static ISEG s0{0, 10, VXSEG_REGSEG}, s1{10, 20, VXSEG_REGSEG};
  IIDX ix[2] = {{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr},
                {20, 0, static_cast<COUNT>(both_unique ? 0 : 1), 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr}};
  IFIL f{};
  f.pfilnam = const_cast<char *>("cust");
  f.dreclen = 100;
  f.dnumidx = 2;
  f.ix = ix;
  f.tfilno = -1;
  std::string name;
  FileDef d = def_of(f, &name);
  EXPECT_EQ(name, "cust");
  return d;
}

Bytes rec(const char *k0, const char *k1) {
  Bytes r(100, ' ');
  memcpy(r.data(), k0, strlen(k0));
  memcpy(r.data() + 10, k1, strlen(k1));
  return r;
}

// The number the SQL's first row gives on db, -1 when it fails (a table
// that is not there).
int64_t number(sqlite3 *db, const std::string &sql) {
  sqlite3_stmt *q = nullptr;
  int64_t n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW)
    n = sqlite3_column_int64(q, 0);
  sqlite3_finalize(q);
  return n;
}

// Whether the file says its records' entries are set aside.
const char kAside[] = "SELECT count(*) FROM meta WHERE k='aside'";

// The positions of index idx's entries in index order.
std::vector<int64_t> index_order(Store &s, DataFile &f, int idx) {
  std::vector<int64_t> order;
  Cursor c, n;
  for (int e = s.find(f, idx, Op::First, {}, c, n); e == kOk; e = s.find(f, idx, Op::Next, {}, c, n)) {
    order.push_back(n.pos);
    c = n;
  }
  return order;
}

TEST(VexelStore, NamesStayInsideTheDataDirectory) {
  TmpDir d;
  mkdir((d.path + "/sub").c_str(), 0755);
  symlink("/tmp", (d.path + "/out").c_str());
  Store s(d.path);
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"cust.dat", true},
      {"sub/cust.dat", true},
      {d.path + "/cust.dat", true},
      {"../cust.dat", false},
      {"sub/../../cust.dat", false},
      {"sub/../cust.dat", false},  // no ".." at all
      {"/etc/passwd", false},
      {d.path + "/../cust.dat", false},
      {"missing/cust.dat", false},
      {"out/cust.dat", false},  // a link leading out
      {"", false},
      {"sub/", false},
  };
  for (auto &c : cases) {
    std::string p;
    EXPECT_EQ(s.resolve(c.name, p), c.ok) << c.name;
  }
}

TEST(VexelStore, CreateOpenDeleteAndModesBetweenConnections) {
  TmpDir d;
  Store s(d.path);
  FileDef def = cust_def();
  std::shared_ptr<DataFile> f, g;
  int sys = 0;
  // A name leaving the directory creates nothing anywhere.
  EXPECT_EQ(s.create(1, "../vxstore-escape", ".dat", ".idx", def, f, sys), kOpenFail);
  EXPECT_FALSE(exists(d.path + "/../vxstore-escape.dat"));
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", def, f, sys), kOk);
  EXPECT_TRUE(exists(d.path + "/cust.dat"));
  EXPECT_TRUE(exists(d.path + "/cust.idx"));
  EXPECT_EQ(s.create(2, "cust", ".dat", ".idx", def, g, sys), kOpenFail);
  // Created exclusively: another connection cannot open it at all.
  EXPECT_EQ(s.open(2, "cust", ".dat", 0x1, g, sys), kOpenFail);
  EXPECT_EQ(sys, -8);
  s.close(1, f);
  f.reset();
  struct Step {
    int conn, mode, want;
  } steps[] = {{1, 0x1, kOk}, {2, 0x1, kOk}, {3, 0x8, kOk}, {4, 0x0, kOpenFail}};
  std::vector<std::shared_ptr<DataFile>> held;
  for (auto &st : steps) {
    std::shared_ptr<DataFile> h;
    EXPECT_EQ(s.open(st.conn, "cust", ".dat", st.mode, h, sys), st.want) << st.conn;
    if (h) held.push_back(h);
  }
  EXPECT_EQ(sys, -8);
  EXPECT_TRUE(s.writable(1, *held[0]));
  EXPECT_FALSE(s.writable(3, *held[2]));
  EXPECT_EQ(held[0]->def.idx.size(), 2u);  // reopened from its stored definition
  EXPECT_EQ(s.remove(1, held[0]), kOpenFail);  // others still have it
  s.close(2, held[1]);
  s.close(3, held[2]);
  EXPECT_EQ(s.remove(1, held[0]), kOk);
  EXPECT_FALSE(exists(d.path + "/cust.dat"));
  EXPECT_FALSE(exists(d.path + "/cust.idx"));
  held.clear();
  EXPECT_EQ(s.open(1, "cust", ".dat", 0x1, g, sys), kOpenFail);
}

TEST(VexelStore, RecordsAndIndexOrder) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  int64_t p1, p2, p3, px;
  ASSERT_EQ(s.add(*f, rec("C003", "SMITH"), p1, bad), kOk);
  ASSERT_EQ(s.add(*f, rec("C001", "JONES"), p2, bad), kOk);
  ASSERT_EQ(s.add(*f, rec("C002", "SMITH"), p3, bad), kOk);
  EXPECT_EQ(s.add(*f, rec("C001", "OTHER"), px, bad), kDupKey);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(s.count(*f), 3);
  // Index 1: JONES, then the two SMITHs in the order of their positions.
  EXPECT_EQ(index_order(s, *f, 1), (std::vector<int64_t>{p2, p1, p3}));
  Cursor c, n;
  Bytes smith = rec("", "SMITH");
  Bytes target(smith.begin() + 10, smith.begin() + 30);
  ASSERT_EQ(s.find(*f, 1, Op::Eq, target, {}, n), kOk);
  EXPECT_EQ(n.pos, p1);
  ASSERT_EQ(s.find(*f, 1, Op::Gt, target, {}, n), kNotFound);
  ASSERT_EQ(s.find(*f, 0, Op::Ge, Bytes{'C', '0', '0', '2'}, {}, n), kOk);
  EXPECT_EQ(n.pos, p3);
  ASSERT_EQ(s.find(*f, 0, Op::Lt, Bytes{'C', '0', '0', '2'}, {}, n), kOk);
  EXPECT_EQ(n.pos, p2);
  // Rewriting a key moves the record in its index.
  ASSERT_EQ(s.rewrite(*f, p2, rec("C001", "ZORRO"), bad), kOk);
  ASSERT_EQ(s.find(*f, 1, Op::Last, {}, {}, n), kOk);
  EXPECT_EQ(n.pos, p2);
  EXPECT_EQ(s.rewrite(*f, p2, rec("C003", "ZORRO"), bad), kDupKey);
  ASSERT_EQ(s.erase(*f, p1), kOk);
  Bytes r;
  EXPECT_EQ(s.read(*f, p1, r), kNoRecord);
  ASSERT_EQ(s.find(*f, 1, Op::Eq, target, {}, n), kOk);
  EXPECT_EQ(n.pos, p3);
  // Physical order.
  ASSERT_EQ(s.find(*f, -1, Op::First, {}, {}, n), kOk);
  EXPECT_EQ(n.pos, p2);
  c = n;
  ASSERT_EQ(s.find(*f, -1, Op::Next, {}, c, n), kOk);
  EXPECT_EQ(n.pos, p3);
  EXPECT_EQ(s.next_serial(*f), 1);
  s.set_serial(*f, 41);
  EXPECT_EQ(s.next_serial(*f), 42);
}

// A record's position is given once: not again after its record is
// deleted, also the highest and across a close; a record refused for a
// key another holds leaves nothing, in any of its indexes, and its
// position goes to the next record; a rollback takes its positions back
// as it takes the records.
TEST(VexelStore, APositionIsGivenOnceAndARefusedRecordLeavesNothing) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(true), f, sys), kOk);
  int64_t p[3], p2;
  ASSERT_EQ(s.add(*f, rec("A", "ALPHA"), p[0], bad), kOk);
  ASSERT_EQ(s.add(*f, rec("B", "BRAVO"), p[1], bad), kOk);
  ASSERT_EQ(s.add(*f, rec("C", "CHARLIE"), p[2], bad), kOk);
  EXPECT_EQ(p[1], p[0] + 1);
  EXPECT_EQ(p[2], p[0] + 2);
  auto holds = [&](int idx, const char *k0, const char *k1) {
    Bytes r = rec(k0, k1);
    Bytes key = idx == 0 ? Bytes(r.begin(), r.begin() + 10) : Bytes(r.begin() + 10, r.begin() + 30);
    Cursor n;
    return s.find(*f, idx, Op::Eq, key, {}, n) == kOk ? n.pos : int64_t{0};
  };
  // A second key refused alone, and inside a write group, where no save
  // point of its own takes the record back.
  for (int group : {0, 5}) {
    SCOPED_TRACE(group);
    set_write_group(group);
    EXPECT_EQ(s.add(*f, rec("D", "BRAVO"), p2, bad), kDupKey);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(s.add(*f, rec("A", "DELTA"), p2, bad), kDupKey);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(s.count(*f), 3);
    EXPECT_EQ(holds(0, "D", ""), 0);
    EXPECT_EQ(holds(1, "", "DELTA"), 0);
    EXPECT_EQ(holds(1, "", "BRAVO"), p[1]);
    Bytes r;
    EXPECT_EQ(s.read(*f, p[2] + 1, r), kNoRecord);
    s.end_group(5);
    set_write_group(0);
  }
  ASSERT_EQ(s.add(*f, rec("E", "ECHO"), p2, bad), kOk);
  EXPECT_EQ(p2, p[2] + 1);  // the refused records' position
  // The highest record deleted: its position is not given again, also
  // after the file was closed.
  ASSERT_EQ(s.erase(*f, p2), kOk);
  s.close(1, f);
  f.reset();
  ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
  ASSERT_EQ(s.add(*f, rec("F", "FOXTROT"), p2, bad), kOk);
  EXPECT_EQ(p2, p[2] + 2);
  // A rollback to a save point (as a transaction's) takes the record and
  // its position back.
  ASSERT_EQ(sqlite3_exec(f->db, "SAVEPOINT t", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(s.add(*f, rec("G", "GOLF"), p2, bad), kOk);
  EXPECT_EQ(p2, p[2] + 3);
  ASSERT_EQ(sqlite3_exec(f->db, "ROLLBACK TO t; RELEASE t", nullptr, nullptr, nullptr), SQLITE_OK);
  forget_meta(*f);
  ASSERT_EQ(s.add(*f, rec("H", "HOTEL"), p2, bad), kOk);
  EXPECT_EQ(p2, p[2] + 3);
  EXPECT_EQ(holds(0, "G", ""), 0);
  EXPECT_EQ(holds(1, "", "HOTEL"), p2);
  // Index 1 made conditional: a record outside it may share a key with
  // one inside, and a rewrite that brings it in with that key is refused.
  f->belongs.resize(2);
  f->belongs[1] = [](const Bytes &r) { return r[50] == 'Y'; };
  Bytes in = rec("I", "INDIA"), out = rec("J", "INDIA");
  in[50] = 'Y';
  int64_t pi, pj;
  ASSERT_EQ(s.add(*f, in, pi, bad), kOk);
  ASSERT_EQ(s.add(*f, out, pj, bad), kOk);
  out[50] = 'Y';
  EXPECT_EQ(s.rewrite(*f, pj, out, bad), kDupKey);
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(holds(1, "", "INDIA"), pi);
  Bytes r;
  ASSERT_EQ(s.read(*f, pj, r), kOk);
  EXPECT_EQ(r[50], ' ');
}

// A file made while SQLite numbered the rows and every index's table kept
// key and position together (the form before unique tables): opened as it
// is, it refuses a second key through a search, and its positions go on
// past the highest SQLite gave.
TEST(VexelStore, AFileOfTheEarlierFormKeepsItsKeysAndPositions) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  int64_t p = 0;
  ASSERT_EQ(s.add(*f, rec("C001", "JONES"), p, bad), kOk);
  ASSERT_EQ(s.add(*f, rec("C002", "SMITH"), p, bad), kOk);
  s.close(1, f);
  f.reset();
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open((d.path + "/cust.dat").c_str(), &db), SQLITE_OK);
  const char *earlier =
      "BEGIN;"
      "CREATE TABLE old(pos INTEGER PRIMARY KEY AUTOINCREMENT, data BLOB NOT NULL);"
      "INSERT INTO old SELECT pos, data FROM rec; DROP TABLE rec; ALTER TABLE old RENAME TO rec;"
      "UPDATE sqlite_sequence SET seq=50 WHERE name='rec';"
      "CREATE TABLE old(key BLOB NOT NULL, pos INTEGER NOT NULL, PRIMARY KEY(key,pos)) WITHOUT ROWID;"
      "INSERT INTO old SELECT key, pos FROM idx0; DROP TABLE idx0; ALTER TABLE old RENAME TO idx0;"
      "COMMIT;";
  EXPECT_EQ(sqlite3_exec(db, earlier, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
  EXPECT_EQ(s.add(*f, rec("C001", "OTHER"), p, bad), kDupKey);
  EXPECT_EQ(bad, 0);
  ASSERT_EQ(s.add(*f, rec("C003", "BROWN"), p, bad), kOk);
  EXPECT_EQ(p, 51);
  EXPECT_EQ(s.count(*f), 3);
  Cursor n;
  ASSERT_EQ(s.find(*f, 0, Op::Eq, Bytes{'C', '0', '0', '3', ' ', ' ', ' ', ' ', ' ', ' '}, {}, n), kOk);
  EXPECT_EQ(n.pos, 51);
}

// The records committed to the file, as another handle sees them.
int64_t committed(const std::string &path) {
  sqlite3 *db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) n = number(db, "SELECT count(*) FROM rec");
  sqlite3_close(db);
  return n;
}

// A write group: its writes and reads share one SQLite transaction, which
// the group's end commits; a removal or the file's end commits it first,
// so nothing of a group is lost.
TEST(VexelStore, AWriteGroupCommitsAtItsEndOrBeforeTheFileGoes) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  const std::string path = d.path + "/cust.dat";
  int64_t p = 0;
  set_write_group(7);
  ASSERT_EQ(s.add(*f, rec("C001", "JONES"), p, bad), kOk);
  ASSERT_EQ(s.add(*f, rec("C002", "SMITH"), p, bad), kOk);
  EXPECT_EQ(s.add(*f, rec("C001", "OTHER"), p, bad), kDupKey);  // refused, the group goes on
  Bytes r;
  EXPECT_EQ(s.read(*f, p, r), kOk);  // the group reads its own work
  EXPECT_EQ(committed(path), 0);
  s.end_group(8);  // another group's end leaves it open
  EXPECT_EQ(committed(path), 0);
  s.end_group(7);
  EXPECT_EQ(committed(path), 2);
  // Open again at the file's end: the writes are committed, not lost.
  ASSERT_EQ(s.add(*f, rec("C003", "BROWN"), p, bad), kOk);
  EXPECT_EQ(committed(path), 2);
  set_write_group(0);
  s.close(1, f);
  f.reset();
  EXPECT_EQ(committed(path), 3);
  ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
  EXPECT_EQ(s.count(*f), 3);
}

// Writes in groups to a file that began empty set their entries aside,
// refusing a unique key against those set aside; the first use of an index
// finds them in its table, and from then on the writes go to the tables.
TEST(VexelStore, EntriesOfWritesToAnEmptyFileAreSetAsideUntilTheIndexesAreUsed) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(true), f, sys), kOk);
  set_write_group(3);
  // Scattered keys, index 1's in the other direction.
  std::map<std::string, int64_t> by0, by1;
  for (int i = 0; i < 40; i++) {
    const int k = i * 17 % 40;
    const std::string k0 = "K" + std::to_string(100 + k), k1 = "N" + std::to_string(200 - k);
    int64_t p = 0;
    ASSERT_EQ(s.add(*f, rec(k0.c_str(), k1.c_str()), p, bad), kOk);
    by0[k0] = by1[k1] = p;
  }
  int64_t p = 0;
  EXPECT_EQ(s.add(*f, rec("K105", "FRESH"), p, bad), kDupKey);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(s.add(*f, rec("FRESH", "N190"), p, bad), kDupKey);
  EXPECT_EQ(bad, 1);
  EXPECT_EQ(s.count(*f), 40);
  EXPECT_EQ(number(f->db, "SELECT count(*) FROM idx0") + number(f->db, "SELECT count(*) FROM idx1"), 0);
  EXPECT_EQ(number(f->db, kAside), 1);  // with the first record
  s.end_group(3);
  EXPECT_EQ(committed(d.path + "/cust.dat"), 40);
  // The first use: every entry in its table, in key order.
  std::vector<int64_t> want0, want1;
  for (auto &e : by0) want0.push_back(e.second);
  for (auto &e : by1) want1.push_back(e.second);
  EXPECT_EQ(index_order(s, *f, 0), want0);
  EXPECT_EQ(index_order(s, *f, 1), want1);
  EXPECT_EQ(number(f->db, kAside), 0);
  // Later writes, the file no longer empty, go to the tables and are
  // checked there.
  ASSERT_EQ(s.add(*f, rec("K999", "N999"), p, bad), kOk);
  EXPECT_EQ(s.add(*f, rec("K110", "FRESH"), p, bad), kDupKey);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(number(f->db, kAside), 0);
  EXPECT_EQ(number(f->db, "SELECT count(*) FROM idx0"), 41);
  s.end_group(3);
  set_write_group(0);
}

// Every use of the indexes, the first after writes that set their entries
// aside, answers as if they had gone to the tables at once.
TEST(VexelStore, EveryUseOfTheIndexesSeesTheEntriesSetAside) {
  // Whole keys of index 0, and key starts.
  auto key0 = [](const char *k) {
    Bytes r = rec(k, "");
    return Bytes(r.begin(), r.begin() + 10);
  };
  auto start = [](const char *k) { return Bytes(k, k + strlen(k)); };
  struct Use {
    const char *name;
    std::function<void(Store &, DataFile &, const int64_t *pos)> check;
    bool moves = true;  // the use itself moves the entries (else the file's end does)
  };
  const Use uses[] = {
      {"find equal", [&](Store &s, DataFile &f, const int64_t *pos) {
         Cursor n;
         ASSERT_EQ(s.find(f, 0, Op::Eq, key0("B"), {}, n), kOk);
         EXPECT_EQ(n.pos, pos[1]);
       }},
      {"range count", [&](Store &s, DataFile &f, const int64_t *) { EXPECT_EQ(s.range_count(f, 0, start("A"), start("B~")), 2); }},
      {"key count", [&](Store &s, DataFile &f, const int64_t *) { EXPECT_EQ(s.key_count(f, 1, false), 3); }},
      {"prefix count", [&](Store &s, DataFile &f, const int64_t *) { EXPECT_EQ(s.prefix_count(f, 1, 1), 2); }},
      {"nth key", [&](Store &s, DataFile &f, const int64_t *pos) {
         Cursor n;
         ASSERT_EQ(s.nth_key(f, 0, key0("A"), 2, n), kOk);
         EXPECT_EQ(n.pos, pos[2]);
       }},
      {"key set", [&](Store &s, DataFile &f, const int64_t *pos) {
         Cursor n;
         ASSERT_EQ(s.set_find(f, 1, start("X"), Op::Last, {}, n), kOk);
         EXPECT_EQ(n.pos, pos[1]);
         ASSERT_EQ(s.set_mid(f, 1, start("X"), n), kOk);
       }},
      {"rewrite", [&](Store &s, DataFile &f, const int64_t *pos) {
         int bad = -1;
         EXPECT_EQ(s.rewrite(f, pos[0], rec("C", "XRAY"), bad), kDupKey);
         EXPECT_EQ(bad, 0);
       }},
      {"erase", [&](Store &s, DataFile &f, const int64_t *pos) {
         ASSERT_EQ(s.erase(f, pos[1]), kOk);
         Cursor n;
         EXPECT_EQ(s.find(f, 0, Op::Eq, key0("B"), {}, n), kNotFound);
         EXPECT_EQ(s.key_count(f, 0, false), 2);
       }},
      {"key entry added", [&](Store &s, DataFile &f, const int64_t *) { EXPECT_EQ(s.add_key(f, 0, key0("C"), 77), kDupKey); }},
      {"key entry removed", [&](Store &s, DataFile &f, const int64_t *pos) {
         int64_t at = -1;
         ASSERT_EQ(s.del_key(f, 0, key0("C"), at), kOk);
         EXPECT_EQ(at, pos[2]);
       }},
      {"indexes rebuilt", [&](Store &s, DataFile &f, const int64_t *) {
         int bad = -1;
         ASSERT_EQ(s.rebuild_indexes(f, bad), kOk);
         EXPECT_EQ(s.key_count(f, 0, false), 3);
         EXPECT_EQ(s.key_count(f, 1, false), 3);
       }},
      {"file's end", [&](Store &, DataFile &, const int64_t *) {}, false},
  };
  for (const Use &u : uses) {
    SCOPED_TRACE(u.name);
    TmpDir d;
    Store s(d.path);
    std::shared_ptr<DataFile> f;
    int sys = 0, bad = -1;
    ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
    set_write_group(4);
    int64_t pos[3];
    ASSERT_EQ(s.add(*f, rec("A", "XRAY"), pos[0], bad), kOk);
    ASSERT_EQ(s.add(*f, rec("C", "YANKEE"), pos[2], bad), kOk);
    ASSERT_EQ(s.add(*f, rec("B", "XRAY"), pos[1], bad), kOk);
    s.end_group(4);
    set_write_group(0);
    const char *entries = "SELECT (SELECT count(*) FROM idx0)+(SELECT count(*) FROM idx1)";
    ASSERT_EQ(number(f->db, entries), 0);
    ASSERT_EQ(number(f->db, kAside), 1);
    u.check(s, *f, pos);
    EXPECT_EQ(number(f->db, kAside), u.moves ? 0 : 1);
    s.close(1, f);
    f.reset();
    // Entries still aside stay so through the file's end and the next
    // open, until a use needs the tables.
    ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
    EXPECT_EQ(number(f->db, kAside), u.moves ? 0 : 1);
    EXPECT_EQ(s.key_count(*f, 1, false), number(f->db, "SELECT count(*) FROM rec"));
    EXPECT_EQ(number(f->db, kAside), 0);
  }
}

// A file opened with its entries aside answers the first index's reads
// (a key, the first, last, next and previous entries, the count every
// open asks) from the key cache, made from its records, inside a group,
// and keeps them aside; the first use of the tables (a read outside any
// transaction, a write, another index) moves them, and answers the same.
TEST(VexelStore, AFileOpenedWithItsEntriesAsideIsReadFromItsRecords) {
  auto key0 = [](const char *k) {
    Bytes r = rec(k, "");
    return Bytes(r.begin(), r.begin() + 10);
  };
  struct Then {
    const char *name;
    std::function<void(Store &, DataFile &)> use;
  };
  const Then thens[] = {
      {"a read outside any transaction", [&](Store &s, DataFile &f) {
         s.end_idle();  // the snapshot the reading group left
         Cursor n;
         EXPECT_EQ(s.find(f, 0, Op::Eq, key0("B"), {}, n), kOk);
       }},
      {"a write", [&](Store &s, DataFile &f) {
         int64_t p = 0;
         int bad = -1;
         set_write_group(8);
         EXPECT_EQ(s.add(f, rec("C", "ZULU"), p, bad), kDupKey);
         EXPECT_EQ(bad, 0);
         s.end_group(8);
         set_write_group(0);
       }},
      {"another index", [&](Store &s, DataFile &f) { EXPECT_EQ(index_order(s, f, 1).size(), 3u); }},
  };
  for (const Then &t : thens) {
    SCOPED_TRACE(t.name);
    TmpDir d;
    std::shared_ptr<DataFile> f;
    int sys = 0, bad = -1;
    int64_t pos[3];
    {
      Store s(d.path);
      ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(true), f, sys), kOk);
      set_write_group(7);
      ASSERT_EQ(s.add(*f, rec("B", "XRAY"), pos[1], bad), kOk);
      ASSERT_EQ(s.add(*f, rec("C", "YANKEE"), pos[2], bad), kOk);
      ASSERT_EQ(s.add(*f, rec("A", "ZULU"), pos[0], bad), kOk);
      s.end_group(7);
      set_write_group(0);
      s.close(1, f);
      f.reset();
    }
    Store s(d.path);
    ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
    const char *entries = "SELECT (SELECT count(*) FROM idx0)+(SELECT count(*) FROM idx1)";
    ASSERT_EQ(number(f->db, kAside), 1);
    EXPECT_EQ(s.key_count(*f, 0, false), 3);
    set_write_group(9);
    Cursor n, none;
    ASSERT_EQ(s.find(*f, 0, Op::Eq, key0("B"), {}, n), kOk);
    EXPECT_EQ(n.pos, pos[1]);
    EXPECT_EQ(s.find(*f, 0, Op::Eq, key0("D"), {}, n), kNotFound);
    EXPECT_EQ(index_order(s, *f, 0), (std::vector<int64_t>{pos[0], pos[1], pos[2]}));
    ASSERT_EQ(s.find(*f, 0, Op::Last, {}, none, n), kOk);
    EXPECT_EQ(n.pos, pos[2]);
    Cursor prev;
    ASSERT_EQ(s.find(*f, 0, Op::Prev, {}, n, prev), kOk);
    EXPECT_EQ(prev.pos, pos[1]);
    EXPECT_EQ(number(f->db, kAside), 1);
    EXPECT_EQ(number(f->db, entries), 0);
    s.end_group(9);
    set_write_group(0);
    t.use(s, *f);
    EXPECT_EQ(number(f->db, kAside), 0);
    EXPECT_EQ(number(f->db, entries), 6);
    EXPECT_EQ(index_order(s, *f, 0), (std::vector<int64_t>{pos[0], pos[1], pos[2]}));
    EXPECT_EQ(s.key_count(*f, 0, false), 3);
    s.close(1, f);
    f.reset();
  }
}

// Entries a server that stopped left aside are made when the file is
// opened, as the earlier form left them too (one row an entry in the table
// "pending"); after a rollback the records the file holds, not the keys
// held, tell which entries are aside.
TEST(VexelStore, EntriesSetAsideSurviveAStopAndFollowARollback) {
  // What a stop after a group's commit leaves: the records, and either
  // the row that says their entries are aside or their entries in
  // "pending" alone.
  const char *left[] = {
      "INSERT INTO meta(k,v) VALUES('aside',1);",
      "CREATE TABLE pending(ix INTEGER NOT NULL, key BLOB NOT NULL, pos INTEGER NOT NULL);"
      "INSERT INTO pending(ix,key,pos) VALUES(0,substr(?2,1,10),2),(1,substr(?2,11,20),2),"
      "(0,substr(?1,1,10),1),(1,substr(?1,11,20),1);",
  };
  int sys = 0, bad = -1;
  int64_t p = 0;
  std::shared_ptr<DataFile> f;
  for (const char *form : left) {
    SCOPED_TRACE(form);
    TmpDir d;
    {
      Store s(d.path);
      ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(true), f, sys), kOk);
      s.close(1, f);
      f.reset();
    }
    {
      sqlite3 *db = nullptr;
      ASSERT_EQ(sqlite3_open((d.path + "/cust.dat").c_str(), &db), SQLITE_OK);
      Bytes a = rec("A", "ALPHA"), b = rec("B", "BRAVO");
      std::string sql = std::string("INSERT INTO rec(pos,data) VALUES(1,?1),(2,?2);") + form;
      sqlite3_stmt *q = nullptr;
      const char *tail = sql.c_str();
      while (*tail) {
        ASSERT_EQ(sqlite3_prepare_v2(db, tail, -1, &q, &tail), SQLITE_OK);
        if (!q) break;
        sqlite3_bind_blob(q, 1, a.data(), (int)a.size(), SQLITE_TRANSIENT);
        sqlite3_bind_blob(q, 2, b.data(), (int)b.size(), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(q), SQLITE_DONE);
        sqlite3_finalize(q);
      }
      sqlite3_close(db);
    }
    Store s(d.path);
    ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
    // The earlier form is moved at the open, the row's form at the first
    // use of the tables.
    const bool earlier = std::strncmp(form, "CREATE", 6) == 0;
    EXPECT_EQ(number(f->db, kAside), earlier ? 0 : 1);
    EXPECT_EQ(number(f->db, "SELECT count(*) FROM pending"), earlier ? 0 : -1);
    EXPECT_EQ(index_order(s, *f, 0), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(number(f->db, kAside), 0);
    EXPECT_EQ(s.add(*f, rec("C", "BRAVO"), p, bad), kDupKey);
    EXPECT_EQ(bad, 1);
    s.close(1, f);
    f.reset();
  }
  // A rollback to a save point takes records set aside back, a whole
  // rollback all of them, and either may take back the row that says so:
  // a key taken back is free again, the entries that stay are found, and
  // records without their entries always have the row beside them (what
  // a stop would find).
  struct Undo {
    const char *sql;
    bool write_before;  // a write aside before the save point
  } undos[] = {{"ROLLBACK TO t; RELEASE t", true}, {"ROLLBACK TO t; RELEASE t", false}, {"ROLLBACK", false}};
  for (const Undo &u : undos) {
    SCOPED_TRACE(std::string(u.sql) + (u.write_before ? ", a write before" : ""));
    TmpDir e;
    Store t(e.path);
    ASSERT_EQ(t.create(1, "cust", ".dat", ".idx", cust_def(true), f, sys), kOk);
    set_write_group(6);
    if (u.write_before) {
      ASSERT_EQ(t.add(*f, rec("A", "ALPHA"), p, bad), kOk);
    }
    ASSERT_EQ(sqlite3_exec(f->db, "SAVEPOINT t", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(t.add(*f, rec("B", "BRAVO"), p, bad), kOk);
    ASSERT_EQ(sqlite3_exec(f->db, u.sql, nullptr, nullptr, nullptr), SQLITE_OK);
    forget_meta(*f);
    if (!u.write_before) f->group = 0;  // the group's save point went with the rollback
    ASSERT_EQ(t.add(*f, rec("B", "BRAVO"), p, bad), kOk);
    const int64_t records = number(f->db, "SELECT count(*) FROM rec");
    EXPECT_EQ(records, u.write_before ? 2 : 1);
    EXPECT_TRUE(number(f->db, "SELECT count(*) FROM idx0") == records || number(f->db, kAside) == 1);
    t.end_group(6);
    set_write_group(0);
    EXPECT_EQ(t.count(*f), records);
    EXPECT_EQ(t.key_count(*f, 0, false), t.count(*f));
    Cursor n;
    Bytes bravo = rec("", "BRAVO");
    ASSERT_EQ(t.find(*f, 1, Op::Eq, Bytes(bravo.begin() + 10, bravo.begin() + 30), {}, n), kOk);
    EXPECT_EQ(n.pos, p);
    EXPECT_EQ(number(f->db, kAside), 0);
    t.close(1, f);
    f.reset();
  }
}

// A group that only read keeps its read transaction for the next group,
// which takes it over and commits what it writes at its end; end_idle
// ends it, so that a write outside any group commits at once.
TEST(VexelStore, AGroupThatOnlyReadLeavesItsSnapshotToTheNext) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  const std::string path = d.path + "/cust.dat";
  int64_t p = 0;
  ASSERT_EQ(s.add(*f, rec("C001", "JONES"), p, bad), kOk);
  Bytes r;
  Cursor c;
  for (int group : {7, 8}) {  // two groups that read: the first one's snapshot serves both
    set_write_group(group);
    ASSERT_EQ(s.find(*f, 0, Op::Eq, s.make_key(*f, 0, rec("C001", "JONES")), Cursor{}, c), kOk);
    EXPECT_EQ(s.read(*f, c.pos, r), kOk);
    set_write_group(0);
    s.end_group(group);
    EXPECT_EQ(committed(path), 1);
  }
  set_write_group(9);  // takes the snapshot over, writes, commits at its end
  ASSERT_EQ(s.add(*f, rec("C002", "SMITH"), p, bad), kOk);
  EXPECT_EQ(committed(path), 1);
  set_write_group(0);
  s.end_group(9);
  EXPECT_EQ(committed(path), 2);
  set_write_group(10);
  EXPECT_EQ(s.read(*f, p, r), kOk);
  set_write_group(0);
  s.end_group(10);
  s.end_idle();  // a write outside the groups then commits by itself
  ASSERT_EQ(s.add(*f, rec("C003", "BROWN"), p, bad), kOk);
  EXPECT_EQ(committed(path), 3);
  s.end_idle();  // nothing left to end
  set_write_group(11);  // a snapshot still open when the file closes
  EXPECT_EQ(s.read(*f, p, r), kOk);
  set_write_group(0);
  s.end_group(11);
  s.close(1, f);
  f.reset();
  ASSERT_EQ(s.open(1, "cust", ".dat", 0x1, f, sys), kOk);
  EXPECT_EQ(s.count(*f), 3);
}

// The meta values a write group keeps follow every change of the table
// on the file's handle and go with the group: the next one reads again
// what another handle wrote meanwhile.
TEST(VexelStore, KeptMetaValuesFollowChangesAndEndWithTheGroup) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  auto value = [&](const char *k) {
    Bytes v;
    return s.get_meta(*f, k, v) ? std::string(v.begin(), v.end()) : std::string("none");
  };
  auto sql = [](sqlite3 *db, const char *text) {
    ASSERT_EQ(sqlite3_exec(db, text, nullptr, nullptr, nullptr), SQLITE_OK);
  };
  set_write_group(5);
  EXPECT_EQ(value("mode"), "none");  // the absence is kept too
  s.put_meta(*f, "mode", Bytes{'A'});
  EXPECT_EQ(value("mode"), "A");
  s.put_meta(*f, "mode", Bytes{'B'});
  EXPECT_EQ(value("mode"), "B");
  sql(f->db, "UPDATE meta SET v=x'43' WHERE k='x.mode'");  // a change the store did not make itself
  EXPECT_EQ(value("mode"), "C");
  Bytes body;
  EXPECT_FALSE(s.get_def(*f, 5, 0, body));
  s.put_def(*f, 5, 0, Bytes{1, 2});
  ASSERT_TRUE(s.get_def(*f, 5, 0, body));
  EXPECT_EQ(body, (Bytes{1, 2}));
  set_write_group(0);
  s.end_group(5);
  sqlite3 *other = nullptr;  // another handle's write, between two groups
  ASSERT_EQ(sqlite3_open(f->path.c_str(), &other), SQLITE_OK);
  sql(other, "UPDATE meta SET v=x'44' WHERE k='x.mode'");
  sqlite3_close(other);
  set_write_group(6);
  EXPECT_EQ(value("mode"), "D");
  s.drop_meta(*f, "mode");
  EXPECT_EQ(value("mode"), "none");
  set_write_group(0);
  s.end_group(6);
  EXPECT_EQ(value("mode"), "none");
}

// A store with one file holding the record ("C001", "JONES") at pos.
struct OneRecord {
  TmpDir d;
  Store s{d.path};
  std::shared_ptr<DataFile> f;
  int64_t pos = 0;
  OneRecord() {
    int sys = 0, bad = -1;
    EXPECT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
    EXPECT_EQ(s.add(*f, rec("C001", "JONES"), pos, bad), kOk);
  }
};

// Write group 7 committed, then the record at p changed through a handle
// of its own (another writer of the file): "WELLS" at bytes 10-14.
void commit_and_write_elsewhere(Store &s, DataFile &f, int64_t p) {
  set_write_group(0);
  s.end_group(7);
  s.end_idle();
  sqlite3 *other = nullptr;
  ASSERT_EQ(sqlite3_open(f.path.c_str(), &other), SQLITE_OK);
  const std::string text =
      "UPDATE rec SET data=substr(data,1,10)||'WELLS'||substr(data,16) WHERE pos=" + std::to_string(p);
  EXPECT_EQ(sqlite3_exec(other, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  sqlite3_close(other);
}

// A find keeps the record image it came with for the read that follows;
// whatever changed the record or ended the transaction in between, the
// read answers what the file holds then, and the image of one handle
// never answers a read through another.
TEST(VexelStore, AReadAfterAFindAnswersWhatTheFileHoldsThen) {
  auto sql = [](sqlite3 *db, const std::string &text) {
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  };
  struct Case {
    const char *what;
    std::function<void(Store &, DataFile &, int64_t)> between;
    int err;            // of the read
    const char *holds;  // bytes 10-14 of the record read
    bool undo = false;  // the find sees a change made after the save point "early"
  } cases[] = {
      {"nothing", [](Store &, DataFile &, int64_t) {}, kOk, "JONES"},
      {"a rewrite", [](Store &s, DataFile &f, int64_t p) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, p, rec("C001", "BAKER"), bad), kOk);
       }, kOk, "BAKER"},
      {"an erase", [](Store &s, DataFile &f, int64_t p) { ASSERT_EQ(s.erase(f, p), kOk); }, kNoRecord, ""},
      {"an update outside the store",
       [&](Store &, DataFile &f, int64_t p) {
         sql(f.db, "UPDATE rec SET data=substr(data,1,10)||'MILLS'||substr(data,16) WHERE pos=" + std::to_string(p));
       }, kOk, "MILLS"},
      {"the group's commit and another handle's write", commit_and_write_elsewhere, kOk, "WELLS"},
      {"a rollback to a save point made before the find",
       [&](Store &, DataFile &f, int64_t) {
         sql(f.db, "ROLLBACK TO early");
         forget_meta(f);  // as every rollback to a save point does
       }, kOk, "JONES", true},
      {"a whole rollback", [&](Store &, DataFile &f, int64_t) { sql(f.db, "ROLLBACK"); }, kOk, "JONES", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OneRecord one;
    Store &s = one.s;
    auto &f = one.f;
    const int64_t p = one.pos;
    int bad = -1;
    set_write_group(7);
    if (c.undo) {
      Bytes r;
      ASSERT_EQ(s.read(*f, p, r), kOk);  // the group's transaction first
      sql(f->db, "SAVEPOINT early");
      ASSERT_EQ(s.rewrite(*f, p, rec("C001", "LATER"), bad), kOk);
    }
    Cursor cur;
    ASSERT_EQ(s.find(*f, 0, Op::Eq, s.make_key(*f, 0, rec("C001", "")), Cursor{}, cur), kOk);
    ASSERT_EQ(cur.pos, p);
    c.between(s, *f, p);
    Bytes r;
    EXPECT_EQ(s.read(*f, p, r), c.err);
    if (c.err == kOk) {
      EXPECT_EQ(std::string(r.begin() + 10, r.begin() + 15), c.holds);
    }
    set_write_group(0);
    s.end_group(7);
    s.end_idle();
  }
  // Another connection's transaction holds the file: its find (of its own
  // uncommitted work) leaves nothing for a read through the committed view.
  OneRecord one;
  Store &s = one.s;
  auto &f = one.f;
  const int64_t p = one.pos;
  int bad = -1;
  sql(f->db, "BEGIN");
  f->tx_owner = 2;
  set_thread_conn(2);
  ASSERT_EQ(s.rewrite(*f, p, rec("C001", "OWNER"), bad), kOk);
  Cursor cur;
  ASSERT_EQ(s.find(*f, -1, Op::First, {}, {}, cur), kOk);
  set_thread_conn(1);
  Bytes r;
  ASSERT_EQ(s.read(*f, p, r), kOk);
  EXPECT_EQ(std::string(r.begin() + 10, r.begin() + 15), "JONES");
  set_thread_conn(2);
  ASSERT_EQ(s.find(*f, 1, Op::First, {}, {}, cur), kOk);
  ASSERT_EQ(s.read(*f, p, r), kOk);
  EXPECT_EQ(std::string(r.begin() + 10, r.begin() + 15), "OWNER");
  sql(f->db, "ROLLBACK");
  f->tx_owner = -1;
  set_thread_conn(-1);
}

// A Next or Prev inside a group steps on the statement the one before left
// on its entry; whatever happened in between, the walk answers what a new
// search would: the entries the file holds then, in the order asked, and
// each record's image as it is.
// The first index's entries kept in memory answer an equal search and a
// write's unique-key check as the tables do, after every kind of change
// while they are kept (the truth: the tables, read through the same handle
// in the same transaction), and they are kept at all where they can be.
TEST(VexelStore, KeptKeysAnswerAsTheTablesDo) {
  auto sql = [](sqlite3 *db, const std::string &text) {
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  };
  auto at_key = [&](Store &s, DataFile &f, const char *k, Bytes &image) -> int64_t {  // -1: no entry
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT i.pos,r.data FROM idx0 AS i LEFT JOIN rec AS r ON r.pos=i.pos WHERE i.key=?", -1,
                       &q, nullptr);
    Bytes key = s.make_key(f, 0, rec(k, ""));
    sqlite3_bind_blob(q, 1, key.data(), (int)key.size(), SQLITE_TRANSIENT);
    int64_t pos = -1;
    if (sqlite3_step(q) == SQLITE_ROW) {
      pos = sqlite3_column_int64(q, 0);
      auto *b = (const unsigned char *)sqlite3_column_blob(q, 1);
      image.assign(b, b + sqlite3_column_bytes(q, 1));
    }
    sqlite3_finalize(q);
    return pos;
  };
  struct Case {
    const char *what;
    std::function<void(Store &, DataFile &, int64_t)> change;
  } cases[] = {
      {"nothing", [](Store &, DataFile &, int64_t) {}},
      {"a rewrite to another key", [](Store &s, DataFile &f, int64_t p) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, p, rec("C009", "JONES"), bad), kOk);
       }},
      {"a rewrite of another field", [](Store &s, DataFile &f, int64_t p) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, p, rec("C001", "BAKER"), bad), kOk);
       }},
      {"an erase", [](Store &s, DataFile &f, int64_t p) { ASSERT_EQ(s.erase(f, p), kOk); }},
      {"an add", [](Store &s, DataFile &f, int64_t) {
         int64_t q = 0;
         int bad = -1;
         ASSERT_EQ(s.add(f, rec("C002", "SMITH"), q, bad), kOk);
       }},
      {"a refused add", [](Store &s, DataFile &f, int64_t) {
         int64_t q = 0;
         int bad = -1;
         ASSERT_EQ(s.add(f, rec("C001", "OTHER"), q, bad), kDupKey);
         EXPECT_EQ(bad, 0);
       }},
      {"an update of the records outside the store", [&](Store &, DataFile &f, int64_t p) {
         sql(f.db, "UPDATE rec SET data='C007'||substr(data,5) WHERE pos=" + std::to_string(p));
         sql(f.db, "UPDATE idx0 SET key=X'43303037202020202020' WHERE pos=" + std::to_string(p));
       }},
      {"index entries of the first index alone", [](Store &s, DataFile &f, int64_t p) {
         ASSERT_EQ(s.add_key(f, 0, s.make_key(f, 0, rec("C005", "")), p), kOk);
         int64_t q = -1;
         ASSERT_EQ(s.del_key(f, 0, s.make_key(f, 0, rec("C001", "")), q), kOk);
       }},
      {"a rollback to a save point made before", [&](Store &s, DataFile &f, int64_t p) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, p, rec("C009", "LATER"), bad), kOk);
         sql(f.db, "ROLLBACK TO early");
         forget_meta(f);  // as every rollback to a save point does
       }},
      {"a whole rollback", [&](Store &s, DataFile &f, int64_t p) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, p, rec("C009", "LATER"), bad), kOk);
         sql(f.db, "ROLLBACK");
       }},
      {"the group's commit and another handle's", [&](Store &s, DataFile &f, int64_t p) {
         commit_and_write_elsewhere(s, f, p);
         set_write_group(7);
         Bytes r;
         ASSERT_EQ(s.read(f, p, r), kOk);  // a transaction of the group again
       }},
  };
  const char *keys[] = {"C001", "C002", "C005", "C007", "C009"};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OneRecord one;
    Store &s = one.s;
    DataFile &f = *one.f;
    set_write_group(7);
    Bytes r;
    ASSERT_EQ(s.read(f, one.pos, r), kOk);  // the group's transaction
    sql(f.db, "SAVEPOINT early");
    Cursor cur;
    ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec("C001", "")), Cursor{}, cur), kOk);
    ASSERT_TRUE(f.keys.on);
    c.change(s, f, one.pos);
    for (const char *k : keys) {
      SCOPED_TRACE(k);
      Bytes want;
      const int64_t at = at_key(s, f, k, want);
      ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec(k, "")), Cursor{}, cur), at < 0 ? kNotFound : kOk);
      if (at < 0) continue;
      EXPECT_EQ(cur.pos, at);
      Bytes got;
      ASSERT_EQ(s.read(f, cur.pos, got), kOk);
      EXPECT_EQ(got, want);
      int64_t q = 0;
      int bad = -1;
      EXPECT_EQ(s.add(f, rec(k, "TWICE"), q, bad), kDupKey);
    }
    set_write_group(0);
    s.end_group(7);
    s.end_idle();
  }
}

// While the first index's entries are kept, a walk through that index
// answers as the tables do (the truth: the tables through the same handle),
// from a record's own place, from places between and beyond the keys, and
// after changes that lose the entries' order; the entries stay kept
// throughout, so that the kept order answers most of the steps.
TEST(VexelStore, KeptKeysWalkAsTheTablesDo) {
  OneRecord one;
  Store &s = one.s;
  DataFile &f = *one.f;
  int bad = -1;
  int64_t p = 0;
  for (int i = 0; i < 40; i++) {
    char k[8];
    snprintf(k, sizeof k, "K%03d", i * 17 % 40 * 10);
    ASSERT_EQ(s.add(f, rec(k, k), p, bad), kOk);
  }
  set_write_group(7);
  Bytes r;
  ASSERT_EQ(s.read(f, one.pos, r), kOk);  // the group's transaction
  Cursor cur;
  ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec("C001", "")), Cursor{}, cur), kOk);
  ASSERT_TRUE(f.keys.on);
  // The entry after (next) or before from, by the tables: its position, or -1.
  auto truth = [&](const Cursor &from, bool next, Bytes &key, Bytes &image) -> int64_t {
    sqlite3_stmt *q = nullptr;
    sqlite3_prepare_v2(f.db,
                       next ? "SELECT i.key,i.pos,r.data FROM idx0 AS i JOIN rec AS r ON r.pos=i.pos WHERE i.key>?1 "
                              "OR (i.key=?1 AND i.pos>?2) ORDER BY i.key,i.pos LIMIT 1"
                            : "SELECT i.key,i.pos,r.data FROM idx0 AS i JOIN rec AS r ON r.pos=i.pos WHERE i.key<?1 "
                              "OR (i.key=?1 AND i.pos<?2) ORDER BY i.key DESC,i.pos DESC LIMIT 1",
                       -1, &q, nullptr);
    sqlite3_bind_blob(q, 1, from.key.empty() ? "" : (const void *)from.key.data(), (int)from.key.size(),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(q, 2, from.pos);
    int64_t at = -1;
    if (sqlite3_step(q) == SQLITE_ROW) {
      auto *k = (const unsigned char *)sqlite3_column_blob(q, 0);
      key.assign(k, k + sqlite3_column_bytes(q, 0));
      at = sqlite3_column_int64(q, 1);
      auto *b = (const unsigned char *)sqlite3_column_blob(q, 2);
      image.assign(b, b + sqlite3_column_bytes(q, 2));
    }
    sqlite3_finalize(q);
    return at;
  };
  auto step_as_the_tables = [&](const Cursor &from, bool next, Cursor &to) -> bool {
    Bytes key, image;
    const int64_t at = truth(from, next, key, image);
    EXPECT_EQ(s.find(f, 0, next ? Op::Next : Op::Prev, {}, from, to), at < 0 ? kNotFound : kOk);
    if (at < 0) return false;
    EXPECT_EQ(to.pos, at);
    EXPECT_EQ(to.key, key);
    Bytes got;
    EXPECT_EQ(s.read(f, to.pos, got), kOk);
    EXPECT_EQ(got, image);
    return to.pos == at;
  };
  auto place = [&](const char *k, int64_t pos) {
    Cursor c;
    c.valid = true, c.key = s.make_key(f, 0, rec(k, "")), c.pos = pos;
    return c;
  };
  // Both ways through the whole file, then single steps from each place.
  auto walks = [&](const char *what) {
    SCOPED_TRACE(what);
    for (bool next : {true, false}) {
      Cursor at = next ? place("", 0) : place("\xff", 0), to;
      int n = 0;
      while (step_as_the_tables(at, next, to) && n++ < 100) at = to;
    }
    const struct {
      const char *key;
      int64_t pos;
    } places[] = {{"K150", 0}, {"K150", INT64_MAX}, {"K155", 0}, {"K155", INT64_MAX}, {"C001", 0},
                  {"K390", INT64_MAX}, {"A", 0}, {"Z", 0}};
    for (const auto &pl : places)
      for (bool next : {true, false}) {
        SCOPED_TRACE(std::string(pl.key) + (next ? " next" : " previous"));
        Cursor to;
        step_as_the_tables(place(pl.key, pl.pos), next, to);
      }
    // A record's own place, as a walk holds it after reading the record.
    Cursor own;
    ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec("K200", "")), Cursor{}, own), kOk);
    for (bool next : {true, false}) {
      Cursor to;
      step_as_the_tables(own, next, to);
    }
    EXPECT_TRUE(f.keys.on);
  };
  walks("as written");
  walks("again");
  ASSERT_EQ(s.add(f, rec("K155", "ADDED"), p, bad), kOk);
  walks("after an add between two keys");
  Cursor c;
  ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec("K150", "")), Cursor{}, c), kOk);
  ASSERT_EQ(s.erase(f, c.pos), kOk);
  walks("after an erase");
  ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec("K300", "")), Cursor{}, c), kOk);
  ASSERT_EQ(s.rewrite(f, c.pos, rec("A000", "MOVED"), bad), kOk);
  walks("after a rewrite to another key");
  ASSERT_EQ(s.rewrite(f, c.pos, rec("A000", "LONGER NAME"), bad), kOk);
  walks("after a rewrite of another field");
  set_write_group(0);
  s.end_group(7);
  s.end_idle();
}

// The first index's entries are kept from the tables as they stand: with
// positions no record holds any longer (erased ones), the kept entries
// answer every search as the tables do; an entry whose record is gone (a
// damaged file) keeps them from being kept at all, and the tables answer.
TEST(VexelStore, KeptKeysAreBuiltFromTheTablesAsTheyStand) {
  const char *keys[] = {"K040", "K010", "K030", "K000", "K020"};
  struct Case {
    const char *what;
    const char *gone;   // the key whose record goes
    bool through_store;  // erased by the store (entry and record), or its record row deleted alone
    bool kept;
  } cases[] = {
      {"a record erased", "K030", true, true},
      {"an entry whose record is gone", "K030", false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OneRecord one;
    Store &s = one.s;
    DataFile &f = *one.f;
    std::map<std::string, int64_t> at;
    int bad = -1;
    for (const char *k : keys) ASSERT_EQ(s.add(f, rec(k, k), at[k], bad), kOk);
    if (c.through_store) {
      ASSERT_EQ(s.erase(f, at[c.gone]), kOk);
    } else {
      const std::string text = "DELETE FROM rec WHERE pos=" + std::to_string(at[c.gone]);
      ASSERT_EQ(sqlite3_exec(f.db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    set_write_group(7);
    Bytes r;
    ASSERT_EQ(s.read(f, one.pos, r), kOk);  // the group's transaction
    Cursor cur;
    ASSERT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec("C001", "")), Cursor{}, cur), kOk);
    EXPECT_EQ(f.keys.on, c.kept);
    for (const char *k : keys) {
      SCOPED_TRACE(k);
      const bool gone = std::strcmp(k, c.gone) == 0;
      const int found = s.find(f, 0, Op::Eq, s.make_key(f, 0, rec(k, "")), Cursor{}, cur);
      if (gone && c.through_store) {
        EXPECT_EQ(found, kNotFound);
        continue;
      }
      ASSERT_EQ(found, kOk);
      EXPECT_EQ(cur.pos, at[k]);
      Bytes got;
      if (gone) {
        EXPECT_NE(s.read(f, cur.pos, got), kOk);  // the tables' answer: no record there
        continue;
      }
      ASSERT_EQ(s.read(f, cur.pos, got), kOk);
      EXPECT_EQ(got, rec(k, k));
    }
    set_write_group(0);
    s.end_group(7);
    s.end_idle();
  }
}

TEST(VexelStore, AWalkThroughAnIndexAnswersWhatTheFileHoldsThen) {
  auto sql = [](sqlite3 *db, const std::string &text) {
    ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << text;
  };
  auto pos_of = [](Store &s, DataFile &f, const char *k) {
    Cursor c;
    EXPECT_EQ(s.find(f, 0, Op::Eq, s.make_key(f, 0, rec(k, "")), Cursor{}, c), kOk);
    return c.pos;
  };
  struct Case {
    const char *what;
    std::function<void(Store &, DataFile &)> between;
    Op op;              // of the finds after it
    const char *walk;   // the keys they give, then the name of the record read after each
    bool early = false;  // C0036 added after a save point "early" before the walk
  } cases[] = {
      {"nothing", [](Store &, DataFile &) {}, Op::Next, "C004 C005 C006 C007 C008"},
      {"an add just after", [](Store &s, DataFile &f) {
         int64_t p = 0;
         int bad = -1;
         ASSERT_EQ(s.add(f, rec("C0035", "NEW"), p, bad), kOk);
       }, Op::Next, "C0035:NEW C004 C005 C006 C007 C008"},
      {"an erase of the next", [&](Store &s, DataFile &f) { ASSERT_EQ(s.erase(f, pos_of(s, f, "C004")), kOk); },
       Op::Next, "C005 C006 C007 C008"},
      {"a rewrite of the next record", [&](Store &s, DataFile &f) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, pos_of(s, f, "C004"), rec("C004", "BAKER"), bad), kOk);
       }, Op::Next, "C004:BAKER C005 C006 C007 C008"},
      {"a rewrite moving the next key", [&](Store &s, DataFile &f) {
         int bad = -1;
         ASSERT_EQ(s.rewrite(f, pos_of(s, f, "C004"), rec("C0075", "MOVED"), bad), kOk);
       }, Op::Next, "C005 C006 C007 C0075:MOVED C008"},
      {"an update outside the store",
       [&](Store &, DataFile &f) { sql(f.db, "DELETE FROM idx0 WHERE key>=x'43303034' AND key<x'43303036'"); },
       Op::Next, "C006 C007 C008"},
      {"a rollback to a save point made before the walk",
       [&](Store &, DataFile &f) {
         sql(f.db, "ROLLBACK TO early");
         forget_meta(f);  // as every rollback to a save point does
       }, Op::Next, "C004 C005 C006 C007 C008", true},
      {"a whole rollback", [&](Store &, DataFile &f) { sql(f.db, "ROLLBACK"); }, Op::Next,
       "C004 C005 C006 C007 C008", true},
      {"the group's end and another handle's write",
       [&](Store &s, DataFile &f) {
         set_write_group(0);
         s.end_group(7);
         s.end_idle();
         sqlite3 *other = nullptr;
         ASSERT_EQ(sqlite3_open(f.path.c_str(), &other), SQLITE_OK);
         sql(other, "UPDATE rec SET data=substr(data,1,10)||'WELLS'||substr(data,16) WHERE pos=4");
         sqlite3_close(other);
         set_write_group(7);  // the same number again
       }, Op::Next, "C004:WELLS C005 C006 C007 C008"},
      {"a turn", [](Store &, DataFile &) {}, Op::Prev, "C002 C001"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TmpDir d;
    Store s(d.path);
    std::shared_ptr<DataFile> f;
    int sys = 0, bad = -1;
    ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
    for (const char *k : {"C001", "C002", "C003", "C004", "C005", "C006", "C007", "C008"}) {
      int64_t p = 0;
      ASSERT_EQ(s.add(*f, rec(k, k), p, bad), kOk);
    }
    set_write_group(7);
    if (c.early) {
      Bytes r;
      ASSERT_EQ(s.read(*f, 1, r), kOk);  // the group's transaction first
      sql(f->db, "SAVEPOINT early");
      int64_t p = 0;
      ASSERT_EQ(s.add(*f, rec("C0036", "LATER"), p, bad), kOk);
    }
    Cursor cur, next;
    ASSERT_EQ(s.find(*f, 0, Op::First, {}, {}, cur), kOk);
    for (int i = 0; i < 2; i++, cur = next) ASSERT_EQ(s.find(*f, 0, Op::Next, {}, cur, next), kOk);
    EXPECT_EQ(std::string(cur.key.begin(), cur.key.begin() + 4), "C003");
    EXPECT_NE(f->walk.s, nullptr);  // the walk stands on C003
    if (c.early) {  // the walk stands before C0036
      ASSERT_EQ(s.find(*f, 0, Op::Next, {}, cur, next), kOk);
      EXPECT_EQ(std::string(next.key.begin(), next.key.begin() + 5), "C0036");
      ASSERT_EQ(s.find(*f, 0, Op::Prev, {}, next, cur), kOk);
      ASSERT_EQ(s.find(*f, 0, Op::Next, {}, cur, next), kOk);  // a walk of its own stands there again
      ASSERT_EQ(s.find(*f, 0, Op::Prev, {}, next, cur), kOk);
      ASSERT_EQ(s.find(*f, 0, Op::Prev, {}, cur, next), kOk);
      ASSERT_EQ(s.find(*f, 0, Op::Next, {}, next, cur), kOk);  // at C003, walking forward
      EXPECT_EQ(std::string(cur.key.begin(), cur.key.begin() + 4), "C003");
    }
    c.between(s, *f);
    std::string got;
    while (s.find(*f, 0, c.op, {}, cur, next) == kOk) {
      std::string k(next.key.begin(), next.key.begin() + 10);
      k.erase(k.find_last_not_of(' ') + 1);
      Bytes r;
      ASSERT_EQ(s.read(*f, next.pos, r), kOk);
      std::string name(r.begin() + 10, r.begin() + 20);
      name.erase(name.find_last_not_of(' ') + 1);
      got += (got.empty() ? "" : " ") + k + (name == k ? "" : ":" + name);
      cur = next;
    }
    EXPECT_EQ(got, c.walk);
    set_write_group(0);
    s.end_group(7);
    s.end_idle();
  }
}

// An index with duplicates whose key leaves 8 bytes for the position: a
// search target's suffix orders it among equal keys, and one of 0xFF bytes
// (above every position) stands after all of them.
TEST(VexelStore, TheHighestPositionSuffixPassesEveryEqualKey) {
  static ISEG s0{0, 10, VXSEG_REGSEG}, s1{10, 4, VXSEG_REGSEG};
  static IIDX ix[2] = {{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr},
                       {12, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr}};
  IFIL fi{};
  fi.pfilnam = const_cast<char *>("dups");
  fi.dreclen = 100, fi.dnumidx = 2, fi.ix = ix, fi.tfilno = -1;
  const FileDef def = def_of(fi);
  ASSERT_FALSE(::testing::Test::HasFailure());
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, bad = -1;
  ASSERT_EQ(s.create(1, "dups", ".dat", ".idx", def, f, sys), kOk);
  int64_t p1, p2, p3;
  ASSERT_EQ(s.add(*f, rec("A", "XXXX"), p1, bad), kOk);
  ASSERT_EQ(s.add(*f, rec("B", "XXXX"), p2, bad), kOk);
  ASSERT_EQ(s.add(*f, rec("C", "YYYY"), p3, bad), kOk);
  struct Case {
    Op op;
    unsigned char fill;  // of the 8-byte suffix
    int64_t want;
  };
  const Case kCases[] = {
      {Op::Gt, 0xFF, p3}, {Op::Le, 0xFF, p2}, {Op::Gt, 0x00, p1}, {Op::Ge, 0x00, p1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << (int)c.op << "/" << (int)c.fill);
    Bytes target(12, c.fill);
    for (size_t i = 0; i < 4; ++i) target[i] = 'X';
    Cursor n;
    ASSERT_EQ(s.find(*f, 1, c.op, target, {}, n), kOk);
    EXPECT_EQ(n.pos, c.want);
  }
}

TEST(VexelStore, RecordLocksBetweenConnections) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0, held = -1;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  EXPECT_EQ(s.lock(1, *f, 7, 2), kOk);
  EXPECT_EQ(s.lock(2, *f, 7, 2), kNoLock);
  EXPECT_EQ(s.lock(2, *f, 7, 4), kNoLock);
  EXPECT_EQ(s.lock(2, *f, 7, 21, &held), kOk);
  EXPECT_EQ(held, 0);  // the query answers the asker's own lock: none
  EXPECT_EQ(s.lock(1, *f, 7, 21, &held), kOk);
  EXPECT_EQ(held, 2);
  EXPECT_EQ(s.lock(2, *f, 8, 2), kOk);  // another record
  EXPECT_EQ(s.lock(1, *f, 7, 0), kOk);
  EXPECT_EQ(s.lock(2, *f, 7, 4), kOk);
  EXPECT_EQ(s.lock(3, *f, 7, 4), kOk);  // read locks share
  EXPECT_EQ(s.lock(1, *f, 7, 2), kNoLock);
  // A waiting write lock gets the record once the readers let go.
  std::thread t([&] { EXPECT_EQ(s.lock(1, *f, 7, 3), kOk); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  s.lock(2, *f, 7, 0);
  s.unlock_all(3);
  t.join();
  EXPECT_TRUE(s.locked_by_other(2, *f, 7));
  s.close(1, f);  // closing frees the connection's locks on the file
  EXPECT_FALSE(s.locked_by_other(2, *f, 7));
}

// The lock modes as the record API sends them: each answers the query
// (21) with its own code; a free of a record not locked is 41; 22 frees
// only write locks, 18 every lock of the connection on the file.
TEST(VexelStore, LockModesQueryAndFileFrees) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0;
  ASSERT_EQ(s.create(1, "cust", ".dat", ".idx", cust_def(), f, sys), kOk);
  struct Case {
    int mode;
    int query;  // what 21 answers afterwards
  };
  const Case kCases[] = {{2, 2}, {3, 3}, {4, 4}, {11, 11}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    int held = -1;
    ASSERT_EQ(s.lock(1, *f, 7, c.mode), kOk);
    ASSERT_EQ(s.lock(1, *f, 7, 21, &held), kOk);
    EXPECT_EQ(held, c.query);
    EXPECT_EQ(s.lock(1, *f, 7, 0), kOk);
    ASSERT_EQ(s.lock(1, *f, 7, 21, &held), kOk);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(s.lock(1, *f, 7, 0), kNotLocked);
  }
  EXPECT_EQ(s.lock(1, *f, 7, 5), 116);
  EXPECT_EQ(s.lock(1, *f, 7, 9), 116);
  {
    // The lock tests of the COBOL interface: 27 sees only other holders, 28
    // takes a write lock without waiting, 25 frees only read locks.
    int held = -1;
    ASSERT_EQ(s.lock(1, *f, 7, 27, &held), kOk);
    EXPECT_EQ(held, 0);
    ASSERT_EQ(s.lock(1, *f, 7, 4), kOk);
    ASSERT_EQ(s.lock(1, *f, 7, 27, &held), kOk);
    EXPECT_EQ(held, 0);  // its own lock
    ASSERT_EQ(s.lock(2, *f, 7, 27, &held), kOk);
    EXPECT_EQ(held, 3);
    EXPECT_EQ(s.lock(2, *f, 7, 28), kNoLock);
    ASSERT_EQ(s.lock(2, *f, 8, 28), kOk);
    ASSERT_EQ(s.lock(1, *f, 8, 27, &held), kOk);
    EXPECT_EQ(held, 2);
    ASSERT_EQ(s.lock(2, *f, 8, 21, &held), kOk);
    EXPECT_EQ(held, 2);  // held as a write lock
    ASSERT_EQ(s.lock(1, *f, 0, 25), kOk);
    ASSERT_EQ(s.lock(2, *f, 7, 27, &held), kOk);
    EXPECT_EQ(held, 0);  // the read lock went
    EXPECT_EQ(s.lock(1, *f, 8, 2), kNoLock);  // the write lock stays
    ASSERT_EQ(s.lock(2, *f, 0, 25), kOk);
    EXPECT_EQ(s.lock(1, *f, 8, 2), kNoLock);  // 25 leaves write locks
    EXPECT_EQ(s.lock(2, *f, 8, 0), kOk);
  }
  // Read and write locks side by side; 22 leaves the read lock.
  ASSERT_EQ(s.lock(1, *f, 7, 4), kOk);
  ASSERT_EQ(s.lock(1, *f, 8, 2), kOk);
  ASSERT_EQ(s.lock(2, *f, 9, 2), kOk);
  EXPECT_EQ(s.lock(1, *f, 0, 22), kOk);
  EXPECT_EQ(s.lock(2, *f, 8, 2), kOk);      // freed
  EXPECT_EQ(s.lock(2, *f, 7, 2), kNoLock);  // the read lock stays
  EXPECT_EQ(s.lock(1, *f, 0, 18), kOk);
  EXPECT_EQ(s.lock(2, *f, 7, 2), kOk);
  EXPECT_TRUE(s.locked_by_other(1, *f, 9));  // another connection's lock stays
}

// The log's writes gathered per commit: whatever the system holds of the
// database and its log when a commit has returned (as a process that
// died then leaves them) opens to every committed row and to nothing of
// a transaction rolled back; with a cache of a few pages SQLite writes
// pages of a transaction before its commit and again in place, and with
// a short log it starts the log anew after each copy back.
TEST(VexelStore, ACommitThroughTheGatheredLogIsOnDiskWhenItReturns) {
  struct Case {
    const char *name;
    int cache_pages, checkpoint_pages, rows_per_commit;
  } cases[] = {
      {"large cache", 2000, 8192, 100},
      {"pages written before the commit and again", 5, 8192, 300},
      {"log started anew", 2000, 20, 100},
      {"one row a commit", 2000, 50, 1},
  };
  ASSERT_NE(wal_buffered_vfs(), nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TmpDir d;
    const std::string db_path = d.path + "/t.db", copy = d.path + "/copy.db";
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, wal_buffered_vfs()),
              SQLITE_OK);
    const std::string setup = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=" +
                              std::to_string(c.cache_pages) +
                              "; PRAGMA wal_autocheckpoint=" + std::to_string(c.checkpoint_pages) +
                              "; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB) ;"
                              "CREATE TABLE x(k BLOB, p INTEGER, PRIMARY KEY(k,p)) WITHOUT ROWID;";
    ASSERT_EQ(sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *ins = nullptr, *idx = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO t(k,v) VALUES(?,randomblob(300))", -1, &ins, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO x(k,p) VALUES(randomblob(12),?)", -1, &idx, nullptr), SQLITE_OK);
    auto count_in = [](const std::string &path) {
      sqlite3 *v = nullptr;
      int64_t n = -1;
      sqlite3_stmt *q = nullptr;
      if (sqlite3_open_v2(path.c_str(), &v, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
          sqlite3_prepare_v2(v, "SELECT (SELECT count(*) FROM t) * 1000000 + (SELECT count(*) FROM x)", -1, &q,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(q) == SQLITE_ROW)
        n = sqlite3_column_int64(q, 0);
      sqlite3_finalize(q);
      sqlite3_close(v);
      return n;
    };
    auto cp = [](const std::string &from, const std::string &to) {
      std::ifstream in(from, std::ios::binary);
      std::ofstream out(to, std::ios::binary | std::ios::trunc);
      if (in) out << in.rdbuf();
    };
    int64_t committed = 0, key = 0;
    for (int commit = 0; commit < 12; commit++) {
      const bool roll_back = commit % 4 == 3;
      ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
      for (int i = 0; i < c.rows_per_commit; i++) {
        // scattered keys: each commit changes pages all over both tables
        sqlite3_bind_int64(ins, 1, (++key * 7919) % 100003);
        sqlite3_bind_int64(idx, 1, key);
        ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
        ASSERT_EQ(sqlite3_step(idx), SQLITE_DONE);
        sqlite3_reset(ins), sqlite3_reset(idx);
      }
      ASSERT_EQ(sqlite3_exec(db, roll_back ? "ROLLBACK" : "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
      if (!roll_back) committed += c.rows_per_commit;
      // what the system holds now, the handle still open
      cp(db_path, copy);
      cp(db_path + "-wal", copy + "-wal");
      unlink((copy + "-shm").c_str());
      EXPECT_EQ(count_in(copy), committed * 1000000 + committed) << "after commit " << commit;
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(idx);
    sqlite3_close(db);
    EXPECT_EQ(count_in(db_path), committed * 1000000 + committed);
  }
}

}  // namespace
}  // namespace vexelsrv
