// Record batches against our server: reads by key prefix, whole index and
// physical order, deletes by prefix, insert and update batches, the
// block's regrowth, the lean form, batch filters and ranges.
#include "vexel/vxdbbtch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "vexel/recapi/vxdbexpr_testlib.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbrset.h"

namespace {

using vxdb_test::FilterTest;

class BatchTest : public FilterTest {
 protected:
  // The AMOUNT values a read batch hands out until 428.
  std::vector<int> batch_amounts(VXHANDLE r) {
    std::vector<int> got;
    VXDBRET e;
    while ((e = vxdbNextBatch(r)) == VXDBRET_OK) {
      int32_t v = 0;
      EXPECT_EQ(vxdbGetFieldAsSigned(r, 0, &v), VXDBRET_OK);
      got.push_back(v);
    }
    EXPECT_EQ(e, 428);
    return got;
  }
  pVXDBRECORD rec() const { return static_cast<pVXDBRECORD>(rec_); }
};

// Where the reads start and what they select; the server's counts and
// what the batch hands out (the table's AMOUNT 1-10, NAME "n1" …).
TEST_F(BatchTest, ReadsByKeyIndexAndPhysicalOrder) {
  struct Case {
    const char *what;
    int32_t index;
    VXBATCH_MODE mode;
    const char *name;  // the NAME set in the buffer for a key read
    int32_t target;
    std::vector<int> want;
  };
  const Case kCases[] = {
      {"names beginning with n1", 1, VXBATCH_READKEY, "n1", 2, {1, 10}},
      {"the whole NAME index", 1, VXBATCH_READINDEX, "", 0, {1, 10, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"physical order", 0, VXBATCH_READPHYS, "", 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"an empty selection", 1, VXBATCH_READKEY, "zz", 2, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(vxdbSetDefaultIndex(rec_, c.index), VXDBRET_OK);
    ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, c.name), VXDBRET_OK);
    ASSERT_EQ(vxdbSetBatch(rec_, c.mode, c.target, 0), VXDBRET_OK);
    EXPECT_EQ(vxdbIsBatchActive(rec_), 1);
    EXPECT_EQ(vxdbBatchMode(rec_), c.mode | VXBATCH_AUTOBUF);
    EXPECT_EQ(vxdbBatchTotal(rec_), static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(vxdbBatchLoaded(rec_), static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(vxdbSetBatch(rec_, c.mode, c.target, 0), VXDBRET_BATCHISACTIVE);
    EXPECT_EQ(batch_amounts(rec_), c.want);
    EXPECT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);  // the ended batch's close (426) is no error
    EXPECT_EQ(vxdbIsBatchActive(rec_), 0);
    EXPECT_EQ(vxdbBatchTotal(rec_), 0);
  }
  EXPECT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);  // none running
  EXPECT_EQ(vxdbNextBatch(rec_), VXDBRET_BATCHNOTACTIVE);
  EXPECT_EQ(vxdbInsertBatch(rec_), VXDBRET_BATCHNOTACTIVE);
  EXPECT_EQ(vxdbSetBatch(rec_, 7, 0, 0), VXDBRET_INVBATCHMODE);
  EXPECT_EQ(vxdbBatchTotal(table_), -VXDBRET_NOTRECORD);
  // A key read on physical order has no key.
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, VXDB_PHYSICAL_INDEX), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatch(rec_, VXBATCH_READKEY, 1, 0), 80);
}

// A read batch's records are whole: the image, its position, not new.
// The lean form hands out positions only.
TEST_F(BatchTest, LeanReadsSetOnlyThePosition) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  std::vector<int64_t> full;
  while (vxdbNextBatch(rec_) == VXDBRET_OK) {
    EXPECT_EQ(vxdbIsNewRecord(rec_), 0);
    int64_t p = 0;
    ASSERT_EQ(vxdbGetRecordPos(rec_, &p), VXDBRET_OK);
    full.push_back(p);
  }
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  ASSERT_EQ(full.size(), 10u);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX | VXBATCH_LEAN, 0, 0), VXDBRET_OK);
  std::vector<int64_t> lean;
  while (vxdbNextBatch(rec_) == VXDBRET_OK) {
    int32_t v = -1;
    EXPECT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_OK);
    EXPECT_EQ(v, 0);  // the buffer stays clear
    lean.push_back(rec()->recbyt);
  }
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  EXPECT_EQ(lean, full);
  // The lean start of a whole index, with the engine bit of VXBATCH_AUTOBUF.
  EXPECT_NE(count(" lg=" + std::to_string(0x10220003) + " "), 0);
}

// A block that cannot hold one record: with VXBATCH_AUTOBUF it grows to
// what the server asks plus 20 bytes and the read goes on; an explicit
// length without it gives the server's 429.
TEST_F(BatchTest, TheBlockGrowsOn429OnlyWithAutoBuf) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX, 0, 8), 429);
  EXPECT_EQ(vxdbGetError(session_), 429);
  EXPECT_EQ(vxdbIsBatchActive(rec_), 1);  // the number stays until the end
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX | VXBATCH_AUTOBUF, 0, 8), VXDBRET_OK);
  const int32_t entry = 4 + rec()->fixrec_len;
  EXPECT_EQ(rec()->batch_size, entry + 20);
  EXPECT_EQ(batch_amounts(rec_), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
}

TEST_F(BatchTest, APrefixDeleteRemovesExactlyItsRecords) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, "n1"), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_DELETE, 2, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbNextBatch(rec_), VXDBRET_INVBATCHMODE);
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  EXPECT_EQ(amounts(rec_), (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));
}

// An insert batch adds as a write does: every record its own row id; the
// block goes when full and at the end, its count in the head's third word.
TEST_F(BatchTest, InsertBatchOfAThousandRecords) {
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_INSERT, 0, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbNextBatch(rec_), VXDBRET_INVBATCHMODE);
  EXPECT_EQ(vxdbBatchTotal(rec_), 0);  // no read batch
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, 1000 + i), VXDBRET_OK);
    std::string code = "b";
    code += std::to_string(i);
    ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, code.c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbInsertBatch(rec_), VXDBRET_OK);
  }
  const int32_t pending = rec()->batch_count;
  EXPECT_GT(pending, 0);
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);  // the pending entries go first
  VXUBIGINT n = 0;
  ASSERT_EQ(vxdbGetRecordCount(rec_, &n), VXDBRET_OK);
  EXPECT_EQ(n, 1010u);
  std::set<int64_t> rowids;
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  for (VXDBRET e = vxdbFirstRecord(rec_); e == VXDBRET_OK; e = vxdbNextRecord(rec_)) {
    int64_t id = 0;
    ASSERT_EQ(vxdbGetRowid(rec_, &id), VXDBRET_OK);
    rowids.insert(id);
  }
  EXPECT_EQ(rowids.size(), 1010u);
  // Every insert request's head: zero words but the third, the count.
  const std::string t = srv_->trace();
  int sent = 0, total = 0;
  for (size_t at = t.find("fn=1983 "); at != std::string::npos; at = t.find("fn=1983 ", at + 1)) {
    const size_t eol = t.find('\n', at);
    const std::string line = t.substr(at, eol - at);
    if (line.find(" lg=" + std::to_string(0x10000000 | 38) + " ") == std::string::npos) continue;
    const size_t d = line.find("data=");
    ASSERT_NE(d, std::string::npos);
    const std::string head = line.substr(d + 5, 40);
    unsigned char b[20];
    for (int i = 0; i < 20; i++) b[i] = static_cast<unsigned char>(std::stoi(head.substr(2 * i, 2), nullptr, 16));
    uint32_t w[5];
    for (int i = 0; i < 5; i++) w[i] = b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | (uint32_t)b[4 * i + 3] << 24;
    EXPECT_EQ(w[0] | w[1] | w[3] | w[4], 0u);
    total += static_cast<int>(w[2]);
    sent++;
  }
  EXPECT_GT(sent, 1);
  EXPECT_EQ(total, 1000);
}

// A record longer than the whole block replaces it by one of the entry's
// size plus 20; a field mask refuses insert batches.
TEST_F(BatchTest, InsertBlockRefusalsAndReplacement) {
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_INSERT, 0, 24), VXDBRET_OK);
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, 77), VXDBRET_OK);
  ASSERT_EQ(vxdbInsertBatch(rec_), VXDBRET_OK);
  const int32_t entry = 4 + rec()->fixrec_len;
  EXPECT_EQ(rec()->batch_size, entry + 20);
  EXPECT_EQ(rec()->batch_count, 1);
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  EXPECT_EQ(amounts(rec_).back(), 77);
  rec()->fieldmask = _vxdbListAlloc();
  auto *m = static_cast<int64_t *>(_vxdb_alloc(8, 1));
  *m = 0;
  ASSERT_EQ(_vxdbListAdd(rec()->fieldmask, m), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatch(rec_, VXBATCH_INSERT, 0, 0), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbSetBatch(rec_, VXBATCH_UPDATE, 0, 0), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbIsBatchActive(rec_), 0);
}

// An update batch rewrites the records its entries name by the default
// index's key.
TEST_F(BatchTest, UpdateBatchChangesTheRecordsItNames) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_UPDATE, 0, 0), VXDBRET_OK);
  for (int i : {3, 7}) {
    ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, i), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, ("u" + std::to_string(i)).c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbInsertBatch(rec_), VXDBRET_OK);
  }
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  std::vector<std::string> names;
  for (VXDBRET e = vxdbFirstRecord(rec_); e == VXDBRET_OK; e = vxdbNextRecord(rec_)) {
    char b[32] = {};
    int32_t len = sizeof b;
    ASSERT_EQ(vxdbGetFieldAsString(rec_, 1, b, len), VXDBRET_OK);
    names.emplace_back(b);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2", "u3", "n4", "n5", "n6", "u7", "n8", "n9", "n10"}));
  // An entry without a record of its key: 101, nothing rewritten.
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_UPDATE, 0, 0), VXDBRET_OK);
  for (int i : {2, 99}) {
    ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, i), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsString(rec_, 1, "gone"), VXDBRET_OK);
    ASSERT_EQ(vxdbInsertBatch(rec_), VXDBRET_OK);
  }
  EXPECT_EQ(vxdbEndBatch(rec_), 101);
  EXPECT_EQ(vxdbIsBatchActive(rec_), 0);
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbFindRecord(rec_, VXFIND_EQ), VXDBRET_OK);
  char b[32] = {};
  int32_t len = sizeof b;
  ASSERT_EQ(vxdbGetFieldAsString(rec_, 1, b, len), VXDBRET_OK);
  EXPECT_STREQ(b, "n2");
}

// A batch filter and range make the request extended; the server applies
// them. A batch filter on a filtered record is refused.
TEST_F(BatchTest, BatchFilterAndRange) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbFilterRecord(rec_, "AMOUNT > 5"), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatchFilter(rec_, "AMOUNT < 3"), VXDBRET_ALREADYSET);
  ASSERT_EQ(vxdbFilterRecord(rec_, ""), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatchFilter(rec_, "AMOUNT < 3 || AMOUNT == 9"), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatchFilter(rec_, "AMOUNT < 4"), VXDBRET_ALREADYSET);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatchFilter(rec_, nullptr), VXDBRET_BATCHISACTIVE);
  EXPECT_EQ(batch_amounts(rec_), (std::vector<int>{1, 2, 9}));
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  EXPECT_NE(srv_->trace().find(vxdb_test::hex("AMOUNT < 3 || AMOUNT == 9")), std::string::npos);
  // A physical read would travel in the short form, without the filter.
  EXPECT_EQ(vxdbSetBatch(rec_, VXBATCH_READPHYS, 0, 0), VXDBRET_NOTSUPPORTED);
  EXPECT_EQ(vxdbIsBatchActive(rec_), 0);
  EXPECT_EQ(vxdbSetBatch(rec_, VXBATCH_INSERT, 0, 0), VXDBRET_NOTSUPPORTED);
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatchFilter(rec_, ""), VXDBRET_OK);
  // A range of NAME from "n3" to "n5" (operator 199: both included).
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 1), VXDBRET_OK);
  char lower[32] = "n3", upper[32] = "n5";
  int32_t ops[] = {199};
  EXPECT_EQ(vxdbSetBatchRangeOn(rec_, 0, lower, upper, ops), VXDBRET_INVARG);
  EXPECT_EQ(vxdbSetBatchRangeOn(rec_, 1, nullptr, upper, ops), VXDBRET_ARGNUL);
  ASSERT_EQ(vxdbSetBatchRangeOn(rec_, 1, lower, upper, ops), VXDBRET_OK);
  EXPECT_EQ(vxdbSetBatchRangeOn(rec_, 1, lower, upper, ops), VXDBRET_ALREADYSET);
  for (VXBATCH_MODE mode : {VXBATCH_READKEY, VXBATCH_READINDEX}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(vxdbSetBatch(rec_, mode, 0, 0), VXDBRET_OK);
    EXPECT_EQ(vxdbSetBatchRangeOff(rec_), VXDBRET_BATCHISACTIVE);
    EXPECT_EQ(batch_amounts(rec_), (std::vector<int>{3, 4, 5}));
    ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  }
  ASSERT_EQ(vxdbSetBatchRangeOff(rec_), VXDBRET_OK);
}

// With a field mask a read batch asks for the masked fields only: each
// entry brings the row id and those fields, the others stay forbidden.
TEST_F(BatchTest, AMaskedReadBatchBringsItsFieldsAndTheRowId) {
  // An eleventh record whose NAME stays null.
  ASSERT_EQ(vxdbClearRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(rec_, 0, 11), VXDBRET_OK);
  ASSERT_EQ(vxdbWriteRecord(rec_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  std::vector<int64_t> want_ids;
  for (VXDBRET e = vxdbFirstRecord(rec_); e == VXDBRET_OK; e = vxdbNextRecord(rec_)) {
    int64_t id = 0;
    ASSERT_EQ(vxdbGetRowid(rec_, &id), VXDBRET_OK);
    want_ids.push_back(id);
  }
  ASSERT_EQ(vxdbAddToFieldMask(rec_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  EXPECT_EQ(vxdbAddToFieldMask(rec_, 0), VXDBRET_BATCHISACTIVE);
  EXPECT_EQ(vxdbRemoveFieldMask(rec_), VXDBRET_BATCHISACTIVE);
  std::vector<std::string> names;
  std::vector<int64_t> ids;
  VXDBRET e;
  while ((e = vxdbNextBatch(rec_)) == VXDBRET_OK) {
    char b[32] = {};
    if (vxdbIsNullField(rec_, 1)) {
      names.emplace_back("(null)");
    } else {
      ASSERT_EQ(vxdbGetFieldAsString(rec_, 1, b, sizeof b), VXDBRET_OK);
      names.emplace_back(b);
    }
    int32_t v = 0;
    EXPECT_EQ(vxdbGetFieldAsSigned(rec_, 0, &v), VXDBRET_FIELDMASKFORBID);
    int64_t id = 0;
    ASSERT_EQ(vxdbGetRowid(rec_, &id), VXDBRET_OK);
    ids.push_back(id);
  }
  EXPECT_EQ(e, 428);
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
  EXPECT_EQ(names, (std::vector<std::string>{"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "(null)"}));
  EXPECT_EQ(ids, want_ids);
  ASSERT_EQ(vxdbRemoveFieldMask(rec_), VXDBRET_OK);
}

// The server's block is checked: a count past it is refused.
TEST_F(BatchTest, ABlockThatDoesNotHoldItsEntriesIsRefused) {
  ASSERT_EQ(vxdbSetDefaultIndex(rec_, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(rec_, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbNextBatch(rec_), VXDBRET_OK);
  rec()->batch_ptr = rec()->batch_buffer + rec()->batch_size - 2;  // as if the count ran past the block
  EXPECT_EQ(vxdbNextBatch(rec_), VXDBRET_INVBUFFER);
  ASSERT_EQ(vxdbEndBatch(rec_), VXDBRET_OK);
}

}  // namespace

namespace {

using vxdb_test::StandIn;

// A table made with the huge-file mode: positions travel in 8 bytes in
// read blocks and insert entries.
TEST(BatchHugeFile, PositionsOfEightBytes) {
  StandIn srv;
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(s, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(s);
  VXHANDLE amount = vxdbAddField(t, "AMOUNT", VX_INT4, 4);
  ASSERT_NE(amount, nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "byamount", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, amount, VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "huge", VXCREATE_HUGEFILE), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "huge", VXOPEN_NORMAL), VXDBRET_OK);
  ASSERT_NE(static_cast<pVXDBTABLE>(t)->create_mode & VXCREATE_HUGEFILE, 0);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_INSERT, 0, 0), VXDBRET_OK);
  for (int i = 1; i <= 5; i++) {
    ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, i), VXDBRET_OK);
    ASSERT_EQ(vxdbInsertBatch(r), VXDBRET_OK);
  }
  EXPECT_EQ(static_cast<pVXDBRECORD>(r)->batch_ptr - static_cast<pVXDBRECORD>(r)->batch_buffer,
            20 + 5 * (8 + static_cast<pVXDBRECORD>(r)->fixrec_len));
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  std::vector<int64_t> want;
  for (VXDBRET e = vxdbFirstRecord(r); e == VXDBRET_OK; e = vxdbNextRecord(r)) {
    int64_t p = 0;
    ASSERT_EQ(vxdbGetRecordPos(r, &p), VXDBRET_OK);
    want.push_back(p);
  }
  ASSERT_EQ(want.size(), 5u);
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  std::vector<int64_t> got;
  std::vector<int> amounts;
  while (vxdbNextBatch(r) == VXDBRET_OK) {
    got.push_back(static_cast<pVXDBRECORD>(r)->recbyt);
    int32_t v = 0;
    ASSERT_EQ(vxdbGetFieldAsSigned(r, 0, &v), VXDBRET_OK);
    amounts.push_back(v);
  }
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  EXPECT_EQ(got, want);
  EXPECT_EQ(amounts, (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

// A table written with a log: a prefix delete and the sending of an
// insert block each run in a transaction of their own when none runs.
TEST(BatchLoggedTable, WritesRunInATransactionOfTheirOwn) {
  StandIn srv;
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(s, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(s);
  VXHANDLE amount = vxdbAddField(t, "AMOUNT", VX_INT4, 4);
  ASSERT_NE(amount, nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "byamount", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, amount, VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "logged", VXCREATE_TRNLOG), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "logged", VXOPEN_NORMAL), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_NE(r, nullptr);
  auto count = [&](const std::string &what) {
    const std::string tr = srv.trace();
    int n = 0;
    for (size_t at = tr.find(what); at != std::string::npos; at = tr.find(what, at + 1)) n++;
    return n;
  };
  const int begun = count("fn=8867 "), ended = count("fn=8205 ");
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_INSERT, 0, 0), VXDBRET_OK);
  for (int i = 1; i <= 3; i++) {
    ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, i), VXDBRET_OK);
    ASSERT_EQ(vxdbInsertBatch(r), VXDBRET_OK);
  }
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  EXPECT_EQ(count("fn=8867 "), begun + 1);
  EXPECT_EQ(count("fn=8205 "), ended + 1);
  EXPECT_EQ(vxdbIsTransActive(s), 0);
  ASSERT_EQ(vxdbSetDefaultIndex(r, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, 2), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_DELETE, 4, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  EXPECT_EQ(count("fn=8867 "), begun + 2);
  EXPECT_EQ(count("fn=8205 "), ended + 2);
  VXUBIGINT n = 0;
  ASSERT_EQ(vxdbGetRecordCount(r, &n), VXDBRET_OK);
  EXPECT_EQ(n, 2u);
  // Inside the caller's transaction none of its own is begun.
  ASSERT_EQ(vxdbBegin(s), VXDBRET_OK);
  ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, 3), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_DELETE, 4, 0), VXDBRET_OK);
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  EXPECT_EQ(count("fn=8867 "), begun + 3);
  EXPECT_EQ(vxdbIsTransActive(s), 1);
  ASSERT_EQ(vxdbAbort(s), VXDBRET_OK);
  ASSERT_EQ(vxdbGetRecordCount(r, &n), VXDBRET_OK);
  EXPECT_EQ(n, 2u);  // the caller's abort took the delete back
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

// A table with a variable part: entries carry their length; a block of
// the default size that cannot hold one record grows on 429, and a mask
// brings a variable field with its length prefix.
TEST(BatchVariableTable, EntriesWithLengthsAndTheDefaultBlockGrowing) {
  StandIn srv;
  VXDBRET st = -1;
  VXHANDLE s = vxdbAllocSessionXtd(VXSESSION_VEXEL, &st);
  ASSERT_EQ(st, VXDBRET_OK);
  ASSERT_EQ(vxdbLogon(s, srv.name().c_str(), "alice", "secret"), VXDBRET_OK);
  VXHANDLE t = vxdbAllocTable(s);
  VXHANDLE id = vxdbAddField(t, "ID", VX_INT4, 4);
  ASSERT_NE(id, nullptr);
  ASSERT_NE(vxdbAddField(t, "BODY", VX_4STRING, 30000), nullptr);
  VXHANDLE ix = vxdbAddIndex(t, "byid", 0, 0, 0);
  ASSERT_NE(vxdbAddSegment(ix, id, VXSEG_REGSEG), nullptr);
  ASSERT_EQ(vxdbCreateTable(t, "var", VXCREATE_NORMAL), VXDBRET_OK);
  ASSERT_EQ(vxdbOpenTable(t, "var", VXOPEN_NORMAL), VXDBRET_OK);
  VXHANDLE r = vxdbAllocRecord(t);
  ASSERT_NE(r, nullptr);
  auto *rec = static_cast<pVXDBRECORD>(r);
  const std::vector<size_t> sizes = {10, 20000, 3};
  ASSERT_LT(128 * static_cast<size_t>(static_cast<pVXDBTABLE>(t)->fixreclen), 20000u);
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_INSERT, 0, 0), VXDBRET_OK);
  for (size_t i = 0; i < sizes.size(); i++) {
    ASSERT_EQ(vxdbClearRecord(r), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsSigned(r, 0, static_cast<int32_t>(i + 1)), VXDBRET_OK);
    ASSERT_EQ(vxdbSetFieldAsString(r, 1, std::string(sizes[i], static_cast<char>('a' + i)).c_str()), VXDBRET_OK);
    ASSERT_EQ(vxdbInsertBatch(r), VXDBRET_OK);
  }
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDefaultIndex(r, 0), VXDBRET_OK);
  auto bodies = [&](int32_t field) {
    std::vector<std::string> got;
    VXDBRET e;
    while ((e = vxdbNextBatch(r)) == VXDBRET_OK) {
      std::string b(30001, '\0');
      EXPECT_EQ(vxdbGetFieldAsString(r, field, &b[0], static_cast<int32_t>(b.size())), VXDBRET_OK);
      got.emplace_back(b.c_str());
    }
    EXPECT_EQ(e, 428);
    return got;
  };
  const std::vector<std::string> want = {std::string(10, 'a'), std::string(20000, 'b'), std::string(3, 'c')};
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  EXPECT_EQ(bodies(1), want);
  EXPECT_GT(rec->batch_size, 20000);  // grown past the default
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  // An explicit length too small for the long record: 429 at its block.
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_READINDEX, 0, 4096), VXDBRET_OK);
  ASSERT_EQ(vxdbNextBatch(r), VXDBRET_OK);
  EXPECT_EQ(vxdbNextBatch(r), 429);
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  // Masked to BODY: the value comes with its length.
  ASSERT_EQ(vxdbAddToFieldMask(r, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbSetBatch(r, VXBATCH_READINDEX, 0, 0), VXDBRET_OK);
  EXPECT_EQ(bodies(1), want);
  ASSERT_EQ(vxdbEndBatch(r), VXDBRET_OK);
  ASSERT_EQ(vxdbRemoveFieldMask(r), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
  EXPECT_EQ(vxdbFreeSession(s), VXDBRET_OK);
  vxThrdTerm();
}

}  // namespace
