// The core's batches of sequential reads: as many records as the client's
// prefetch buffer holds, bounded by the reply too, in both directions, and
// the buffer too small for one record.
#include "vxcbcoretest.h"

namespace {

using vxcb_test::CoreFile;
using vxcb_test::key10;

constexpr int32_t kFirst = 0x1000, kNext = 0x2000, kPrev = 0x4000, kLast = 0x8000;
constexpr int32_t kWasNext = 0x20, kWasPrev = 0x40;
constexpr int32_t kEntry = 8 + 101;  // offsets, header byte and the 100-byte record

class CorePrefetch : public CoreFile {
 protected:
  void SetUp() override {
    CoreFile::SetUp();
    if (HasFatalFailure()) return;
    for (const char *k : {"B", "D", "A", "C", "E"}) pos_[k[0] - 'A'] = add(key10(k), "dd");
  }
  // One batch read after the first record of op0: the keys of its entries
  // (checked against their offsets), in order.
  std::string batch(Client &c, int32_t op, int32_t env2, int32_t fetsiz, int32_t room, Reply *out) {
    Request q = request(VXFN_NEXTPREV, c.keyno, op);
    c.put(q);
    q.in()->env2 = env2;
    q.in()->fetsiz = fetsiz;
    *out = call(q, room);
    c.take(*out);
    std::string keys;
    const unsigned char *data = out->bytes.data() + offsetof(VX_COMM_OUTPUT, var);
    for (int32_t i = 0; i < out->out().fetret; ++i) {
      const unsigned char *e = data + i * kEntry;
      int32_t posh, pos;
      memcpy(&posh, e, 4), memcpy(&pos, e + 4, 4);
      const char k = static_cast<char>(e[8 + 1]);
      EXPECT_EQ(posh, 0);
      EXPECT_EQ(pos, pos_[k - 'A']) << k;
      keys += k;
    }
    return keys;
  }
  int32_t pos_[5] = {};
};

TEST_F(CorePrefetch, ABatchHoldsWhatTheBufferAndTheReplyHold) {
  struct Case {
    const char *what;
    int32_t first, op, env2, fetsiz, room;
    const char *keys;  // the batch's records
    int16_t logical;
  };
  const Case kCases[] = {
      {"to the end of the file", kFirst, kNext, kWasNext, 100 * kEntry, 4096, "BCDE", 0},
      {"a buffer of two records", kFirst, kNext, kWasNext, 2 * kEntry, 4096, "BC", 0},
      {"a buffer of one record", kFirst, kNext, kWasNext, kEntry, 4096, "B", 0},
      // In the process nothing else checks the reply's room.
      {"a reply of three records", kFirst, kNext, kWasNext, 100 * kEntry, 104 + 3 * kEntry + 7, "BCD", 0},
      {"backward", kLast, kPrev, kWasPrev, 100 * kEntry, 4096, "DCBA", 0},
      {"not after a next", kFirst, kNext, 0, 100 * kEntry, 4096, "", 0},
      {"a buffer below one record", kFirst, kNext, kWasNext, kEntry - 1, 4096, "", 19},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    Client c;
    Reply first = step(c, k.first);
    ASSERT_EQ(first.result, 101);
    Reply r;
    EXPECT_EQ(batch(c, k.op, k.env2, k.fetsiz, k.room, &r), k.keys);
    EXPECT_EQ(r.out().hdr.err.logical, k.logical);
    const int32_t n = static_cast<int32_t>(strlen(k.keys));
    if (n) {
      EXPECT_EQ(r.result, n * kEntry);
      EXPECT_EQ(r.len, 104 + ((n * kEntry + 7) & ~7));
      EXPECT_LE(r.len, k.room);
      EXPECT_EQ(r.out().env & 0x300000, k.op == kPrev ? 0x200000 : 0x100000);
      EXPECT_EQ(r.out().record, pos_[k.keys[0] - 'A']);  // the head tells the first record
    } else if (!k.logical) {
      EXPECT_EQ(r.result, 101);  // one record, as without a buffer
      EXPECT_EQ(r.out().fetret, 0);
    }
  }
}

// After a batch the engine stands at its last record: the client that
// took only part of it sends its own record, and the read goes on from
// there; a batch that met the end leaves the end to the next request.
TEST_F(CorePrefetch, TheNextRequestGoesOnFromTheClientsRecord) {
  Client c;
  ASSERT_EQ(step(c, kFirst).result, 101);
  Reply r;
  ASSERT_EQ(batch(c, kNext, kWasNext, 100 * kEntry, 4096, &r), "BCDE");
  // The client took B only: its position is B's, the batch bits kept.
  c.offset = pos_[1];
  Reply n = step(c, kNext, -1, kWasNext);
  ASSERT_EQ(n.result, 101) << n.out().hdr.err.logical << " " << std::hex << c.env;
  EXPECT_EQ(n.key(), key10("C"));
  // And backward from the client's record.
  ASSERT_EQ(batch(c, kNext, kWasNext, 100 * kEntry, 4096, &r), "DE");
  c.offset = pos_[3];
  Reply p = step(c, kPrev);
  ASSERT_EQ(p.result, 101) << p.out().hdr.err.logical;
  EXPECT_EQ(p.key(), key10("C"));
  // At the end: the batch of one more stops, the next request says so.
  c.offset = pos_[4];
  c.env |= 0x100000;
  Reply end = step(c, kNext, -1, kWasNext);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(end.out().hdr.err.logical, 25);
}

}  // namespace
