// The record-lock table through the store: more read holders of one
// record than it keeps inline, their order, their modes and their release,
// and a freed lock's entry reused for another record without its holders.
#include "locktable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "store.h"
#include "store_testlib.h"
#include "vexel/vxifil.h"

namespace vexelsrv {
namespace {

struct TmpDir {
  std::string path;
  TmpDir() {
    char t[] = "/tmp/vxlocks-XXXXXX";
    path = mkdtemp(t);
  }
  ~TmpDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

FileDef one_index_def() {
  static ISEG s0{0, 10, VXSEG_REGSEG};
  static IIDX ix[1] = {{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr}};
  IFIL f{};
  f.pfilnam = const_cast<char *>("locks");
  f.dreclen = 40;
  f.dnumidx = 1;
  f.ix = ix;
  f.tfilno = -1;
  return def_of(f);
}

int held_mode(Store &s, int conn, DataFile &f, int64_t pos) {
  int held = -1;
  EXPECT_EQ(s.lock(conn, f, pos, 21, &held), kOk);
  return held;
}

TEST(VexelLockTable, ManyReadersInConnectionOrderThenReuse) {
  TmpDir d;
  Store s(d.path);
  std::shared_ptr<DataFile> f;
  int sys = 0;
  ASSERT_EQ(s.create(1, "locks", ".dat", ".idx", one_index_def(), f, sys), kOk);
  // Readers taken out of connection order, with both read modes.
  struct Take {
    int conn, mode;
  };
  const Take kTakes[] = {{5, 4}, {2, 11}, {4, 4}, {1, 11}, {3, 4}};
  for (const Take &t : kTakes) ASSERT_EQ(s.lock(t.conn, *f, 7, t.mode), kOk);
  ASSERT_EQ(s.lock(3, *f, 7, 11), kOk);  // a second read lock changes the mode only
  EXPECT_EQ(s.lock_holders(*f, 7), (std::vector<int>{1, 2, 3, 4, 5}));
  const int kModes[] = {0, 11, 11, 11, 4, 4};  // by connection; 0 unused
  for (int c = 1; c <= 5; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(held_mode(s, c, *f, 7), kModes[c]);
  }
  EXPECT_EQ(held_mode(s, 6, *f, 7), 0);
  EXPECT_EQ(s.lock(6, *f, 7, 2), kNoLock);  // five readers stand against a writer
  EXPECT_EQ(s.lock(6, *f, 3, 2), kOk);      // another record of the file
  auto locks = s.file_locks(f->path);
  ASSERT_EQ(locks.size(), 6u);  // positions in order, then connections
  EXPECT_EQ(locks[0].pos, 3);
  EXPECT_TRUE(locks[0].write);
  for (size_t i = 1; i < locks.size(); ++i) EXPECT_EQ(locks[i].conn, (int)i);

  // Each way of letting go, down to a single reader.
  EXPECT_EQ(s.lock(2, *f, 7, 0), kOk);
  EXPECT_EQ(s.lock(4, *f, 7, 25), kOk);
  s.unlock_all(5);
  EXPECT_EQ(s.lock(1, *f, 7, 18), kOk);
  EXPECT_EQ(s.lock_holders(*f, 7), (std::vector<int>{3}));
  EXPECT_EQ(s.locks_held(3), 1);
  EXPECT_EQ(s.lock(3, *f, 7, 2), kOk);  // the last reader takes the write lock
  EXPECT_EQ(held_mode(s, 3, *f, 7), 2);
  EXPECT_EQ(s.lock(3, *f, 7, 22), kOk);
  EXPECT_TRUE(s.lock_holders(*f, 7).empty());
  EXPECT_EQ(s.lock(3, *f, 7, 0), kNotLocked);

  // The freed locks' entries serve other records with no holder left over.
  EXPECT_EQ(s.lock(6, *f, 3, 0), kOk);
  EXPECT_EQ(s.lock(8, *f, 9, 4), kOk);
  EXPECT_EQ(s.lock(9, *f, 10, 2), kOk);
  EXPECT_EQ(s.lock_holders(*f, 9), (std::vector<int>{8}));
  EXPECT_EQ(s.lock_holders(*f, 10), (std::vector<int>{9}));
  for (int c = 1; c <= 6; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(s.locks_held(c), 0);
    EXPECT_EQ(held_mode(s, c, *f, 9), 0);
  }
  EXPECT_EQ(s.lock(1, *f, 9, 2), kNoLock);
  EXPECT_EQ(s.lock(1, *f, 10, 4), kNoLock);
  EXPECT_EQ(s.file_locks(f->path).size(), 2u);
}

}  // namespace
}  // namespace vexelsrv
