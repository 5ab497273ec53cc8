// The core's sequential reads against our server: the walk along a key in
// both directions with its end states, the undefined position, duplicates
// in position order, the data scan in physical order, locked records.
#include "vxcbcoretest.h"

#include <atomic>

#include "vexel/vxkeycall.h"

namespace {

using vxcb_test::CoreFile;
using vxcb_test::key10;

constexpr int32_t kFirst = 0x1000, kNext = 0x2000, kNextOrFirst = 0x3000, kPrev = 0x4000, kLast = 0x8000,
                  kPrevOrLast = 0xC000;
constexpr int32_t kAtCurrent = 0x1000000, kAtEnd = 0x2000000, kAtStart = 0x4000000, kUndefined = 0x8000000;

class CoreNext : public CoreFile {
 protected:
  void SetUp() override {
    CoreFile::SetUp();
    if (HasFatalFailure()) return;
    // Added out of key order, so that physical order differs.
    for (const char *k : {"B", "D", "A", "C"}) pos_[k[0] - 'A'] = add(key10(k), "dd");
  }
  int32_t pos_[4] = {};
};

TEST_F(CoreNext, BothWaysAlongTheKeyWithTheEndStates) {
  struct Case {
    int32_t op;
    const char *key;  // null: an end
    int16_t logical;
    int32_t state;    // the position bits of the reply
  };
  // From the open's undefined position; the end states and the way back
  // from them, as a program's READ NEXT and PREVIOUS meet them.
  const Case kCases[] = {
      {kNextOrFirst, "A", 0, 0}, {kNext, "B", 0, 0}, {kNext, "C", 0, 0}, {kNext, "D", 0, 0},
      {kNext, nullptr, 25, kAtEnd},                     // end of file
      {kNext, nullptr, 9, kAtEnd},                      // no records beyond it
      {kPrev, "D", 0, 0},                               // the last record read, again
      {kPrev, "C", 0, 0}, {kPrev, "B", 0, 0}, {kPrev, "A", 0, 0},
      {kPrev, nullptr, 25, kAtStart},
      {kNext, "A", 0, 0},                               // back from the start
      {kLast, "D", 0, 0}, {kFirst, "A", 0, 0},
  };
  Client c;
  int n = 0;
  for (const Case &k : kCases) {
    SCOPED_TRACE(testing::Message() << "step " << n++ << " op " << std::hex << k.op);
    Reply r = step(c, k.op);
    EXPECT_EQ(r.out().hdr.err.logical, k.logical);
    EXPECT_EQ(r.out().env & 0xF000000, k.state);
    EXPECT_EQ(r.out().keyno, 1);
    if (k.key) {
      ASSERT_EQ(r.result, 101);
      EXPECT_EQ(r.key(), key10(k.key));
      EXPECT_EQ(r.out().record, pos_[k.key[0] - 'A']);
      EXPECT_EQ(r.len, 104 + 104);
    } else {
      EXPECT_EQ(r.result, 0);
      EXPECT_NE(r.out().record, 0);  // the client keeps its record
    }
  }
}

TEST_F(CoreNext, PreviousFromTheEndInDescendingOrder) {
  for (int32_t first : {kLast, kPrevOrLast}) {
    SCOPED_TRACE(first);
    Client c;
    std::string got;
    for (Reply r = step(c, first); r.result; r = step(c, kPrev)) got += r.key()[0];
    EXPECT_EQ(got, "DCBA");
    EXPECT_EQ(c.env & kAtStart, kAtStart);
  }
}

TEST_F(CoreNext, TheUndefinedPosition) {
  struct Case {
    const char *what;
    int32_t op, env2;
    uint32_t structver;  // 0: ours
    int16_t logical;
    const char *key;
  };
  const Case kCases[] = {
      {"next without a position", kNext, 0, 0, 9, nullptr},
      {"the runtime's next ends as end of file", kNext, 0x10, 0, 25, nullptr},
      {"previous without a position", kPrev, 0, 0, 9, nullptr},
      {"a client up to version 6 reads the first", kNext, 0, 6, 0, "A"},
      {"no operation", 0x5000, 0, 0, 2, nullptr},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    Client c;
    Request q = request(VXFN_NEXTPREV, 1, k.op);
    c.put(q);
    q.in()->env2 = k.env2;
    if (k.structver) q.in()->hdr.structver = static_cast<int32_t>(k.structver);
    Reply r = call(q);
    EXPECT_EQ(r.out().hdr.err.logical, k.logical);
    if (k.key) EXPECT_EQ(r.key(), key10(k.key));
    else EXPECT_EQ(r.result, 0);
  }
}

TEST_F(CoreNext, DuplicatesInPositionOrder) {
  const int32_t x1 = add(key10("X1"), "xx"), x2 = add(key10("X2"), "xx"), y = add(key10("Y"), "yy");
  Client c;
  std::vector<int32_t> got;
  for (Reply r = step(c, kNextOrFirst, 2); r.result; r = step(c, kNext, 2)) got.push_back(r.out().record);
  ASSERT_EQ(got.size(), 7u);
  // The four "dd" records, then the two "xx" in the order they came, then "yy".
  EXPECT_EQ(got[4], x1);
  EXPECT_EQ(got[5], x2);
  EXPECT_EQ(got[6], y);
}

TEST_F(CoreNext, DataScanInPhysicalOrder) {
  Client c;
  c.env = kAtCurrent;  // as a START of the data scan leaves it
  c.keyno = 0x1000;
  std::string got;
  Reply r = step(c, kNext);
  for (int i = 0; r.result && i < 10; ++i, r = step(c, kNext)) {
    EXPECT_EQ(r.out().keyno, 0x1000);
    got += r.key()[0];
    if (got.size() == 2) {
      // The engine's current record moved elsewhere meanwhile: the scan
      // goes on from the client's record.
      unsigned char k[10];
      memcpy(k, key10("A").data(), 10);
      ASSERT_GT(EQLKEY(static_cast<FILNO>(filno_ + 1), k), 0);
      unsigned char rec[128];
      ASSERT_EQ(REDIREC(static_cast<FILNO>(filno_), pos_[0], rec), 0);
    }
  }
  EXPECT_EQ(got, "BDAC");
  EXPECT_EQ(r.out().hdr.err.logical, 25);
  EXPECT_EQ(r.out().keyno, 0);  // the scan's flag goes with the failure
}

// Only the key: as long as the index's key, whatever length the request
// claims (a block with keylen 2000 reads no further than that).
TEST_F(CoreNext, KeyOnlyWithinTheKey) {
  for (int16_t keylen : {10, 4, 2000}) {
    SCOPED_TRACE(keylen);
    Client c;
    Request q = request(VXFN_NEXTPREV, 1, kFirst);
    c.put(q);
    q.in()->env |= 0x8000;
    q.in()->keylen = keylen;
    Reply r = call(q);
    const int32_t want = keylen < 10 ? keylen : 10;
    ASSERT_EQ(r.result, want) << r.out().hdr.err.logical;
    EXPECT_EQ(r.data(static_cast<size_t>(want)), key10("A").substr(0, static_cast<size_t>(want)));
    EXPECT_EQ(r.len, 104 + ((want + 7) & ~7));
  }
}

TEST_F(CoreNext, ARecordTooLargeForTheReply) {
  Client c;
  Request q = request(VXFN_NEXTPREV, 1, kFirst);
  c.put(q);
  Reply r = call(q, 120);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 13);
}

// Another connection holds C with a write lock.
TEST_F(CoreNext, LockedRecordsAreMetAgainOrSkipped) {
  const std::string server = server_;
  const int32_t held_pos = pos_[2];
  std::atomic<int> stage{0};
  int held = -1;
  std::thread other([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server.c_str()) == 0) {
      const FILNO f = OPNRFIL(-1, "seq.dat", 1);
      held = f >= 0 ? LOKREC(f, VXS_LOCK_ENABLE, held_pos) : -2;
      stage = 1;
      while (stage != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (f >= 0) CLRFIL(f);
      STPUSR();
    }
    stage = 3;
  });
  while (stage == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(held, 0);
  struct Case {
    const char *what;
    int32_t env;
    int32_t result;
    bool again;         // the next read meets C again
    const char *after;  // what the read after it returns
  };
  const Case kCases[] = {
      {"a locking read fails and stays on the record", 0x8, 0, true, "C"},
      {"the lock type returns it with error 5", 0x8 | 0x10, 101, true, "C"},
      {"skipped", 0x8 | 0x800, 0, false, "D"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    Client c;
    Request q = request(VXFN_NEXTPREV, 1, kFirst);
    c.put(q);
    c.take(call(q));  // A
    q = request(VXFN_NEXTPREV, 1, kNext);
    c.put(q);
    c.take(call(q));  // B
    q = request(VXFN_NEXTPREV, 1, kNext);
    c.put(q);
    q.in()->env |= k.env;
    Reply r = call(q);
    c.take(r);
    EXPECT_EQ(r.out().hdr.err.logical, 5);
    EXPECT_EQ(r.result, k.result);
    EXPECT_NE(r.out().locker_taskid, 0);
    EXPECT_EQ((r.out().env & kAtCurrent) != 0, k.again);
    q = request(VXFN_NEXTPREV, 1, kNext);
    c.put(q);
    Reply after = call(q);  // without lock
    ASSERT_EQ(after.result, 101) << after.out().hdr.err.logical;
    EXPECT_EQ(after.key(), key10(k.after));
  }
  stage = 2;
  while (stage != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  other.join();
}

}  // namespace
