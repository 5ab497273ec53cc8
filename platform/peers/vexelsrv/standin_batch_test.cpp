// vexel-standin's batches against the engine client: physical-order reads
// over several replies with the counts written back, key-prefix reads,
// inserts, deletes of everything, by key prefix and by whole keys, cancel,
// and the extended request's checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxcidx.h"
#include "vexel/vxfile.h"
#include "vexel/vxschema.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

constexpr int kRec = 32;

// items: 32-byte records, one unique index on bytes 0-7.
struct Items {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{};
  IFIL f{};
  explicit Items(const char *name) {
    ix = IIDX{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = kRec;
    f.dnumidx = 1;
    f.ix = &ix;
    f.tfilno = -1;
  }
};

std::string item(int i) {
  // Room for any int, so the record is its first kRec bytes.
  char b[kRec + 32];
  std::snprintf(b, sizeof b, "%c%07d payload %-14d", 'A' + i % 3, i, i);
  return std::string(b, kRec);
}

size_t count_of(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

class VxStandInBatch : public standin_test::LoggedOn {
 protected:
  void SetUp() override {
    LoggedOn::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CREIFILX8(&it_.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    dat_ = it_.f.tfilno;
  }
  void fill(int n) {
    for (int i = 0; i < n; i++) {
      std::string r = item(i);
      ASSERT_EQ(ADDREC(dat_, &r[0]), 0);
    }
  }
  Items it_{"items"};
  FILNO dat_ = -1;
};

// The classic request with a start position: counts, then high and low word.
struct StartReq {
  LONG btotal = 0, bavail = 0, breturn = 0, hi = 0, lo = 0;
};

TEST_F(VxStandInBatch, PhysicalOrderOverSeveralRepliesWithTheCountsWrittenBack) {
  fill(1000);
  std::vector<unsigned char> buf(300 * (4 + kRec));
  StartReq q;
  ASSERT_EQ(BATSETX(dat_, &q, buf.data(), (VRLEN)buf.size(), 0x390803), 0);
  EXPECT_EQ(q.btotal, 1000);
  EXPECT_EQ(q.breturn, 300);
  EXPECT_EQ(q.bavail, 700);
  std::vector<std::string> got;
  int replies = 0;
  uint32_t last = 0;
  for (int16_t e = 0; e == 0; e = BATSETX(dat_, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT)) {
    replies++;
    for (LONG i = 0; i < q.breturn; i++) {
      const unsigned char *p = buf.data() + i * (4 + kRec);
      EXPECT_GT(le32(p), last);  // positions ascend: physical order
      last = le32(p);
      got.emplace_back((const char *)p + 4, kRec);
    }
  }
  EXPECT_EQ(replies, 4);
  EXPECT_EQ(q.breturn, 0);
  EXPECT_EQ(q.bavail, 0);
  ASSERT_EQ(got.size(), 1000u);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(got[(size_t)i], item(i)) << i;
  // From a later position on.
  StartReq from;
  from.lo = (LONG)last - 9;
  ASSERT_EQ(BATSETX(dat_, &from, buf.data(), (VRLEN)buf.size(), 0x390803), 0);
  EXPECT_EQ(from.btotal, 10);
  // Its one reply held all: closing the ended batch answers 426, and a
  // further block has nothing (428).
  EXPECT_EQ(BATSETX(dat_, &q, nullptr, 0, VXBAT_CANCEL), 426);
  EXPECT_EQ(BATSETX(dat_, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT), 428);
}

// A set made with the huge-file mode: its file records tell the client so,
// and a physical batch comes with 8-byte positions (high word first) that
// the client takes (before, it counted 4-byte positions and refused the
// reply with 749).
TEST_F(VxStandInBatch, PhysicalOrderOfAHugeSetWithEightBytePositions) {
  Items big("bigitems");
  XCREblk xcb[2] = {};
  xcb[0].x8mode = xcb[1].x8mode = 64;
  ASSERT_EQ(CREIFILX8(&big.f, nullptr, nullptr, 0, nullptr, nullptr, xcb), 0);
  const FILNO dat = big.f.tfilno;
  EXPECT_EQ(GETFIL(dat, 26) & 0x40, 0x40);
  for (int i = 0; i < 5; i++) {
    std::string r = item(i);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  }
  std::vector<unsigned char> buf(10 * (8 + kRec));
  StartReq q;
  ASSERT_EQ(BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), 0x390803), 0);
  ASSERT_EQ(q.breturn, 5);
  uint32_t last = 0;
  for (int i = 0; i < 5; i++) {
    const unsigned char *p = buf.data() + i * (8 + kRec);
    EXPECT_EQ(le32(p), 0u);  // the high word
    EXPECT_GT(le32(p + 4), last);
    last = le32(p + 4);
    EXPECT_EQ(std::string((const char *)p + 8, kRec), item(i)) << i;
  }
  EXPECT_EQ(BATSETX(dat, &q, nullptr, 0, VXBAT_CANCEL), 426);
}

TEST_F(VxStandInBatch, KeyPrefixReadsInsertsAndDeletes) {
  fill(30);  // keys A..., B..., C... in turn: ten each
  const FILNO key = dat_ + 1;
  std::vector<unsigned char> buf(64 * (4 + kRec));
  PKEYREQ r{};
  r.siglen = 1;
  r.target[0] = 'B';
  ASSERT_EQ(BATSETX(key, &r, buf.data(), (VRLEN)buf.size(), 0x200103), 0);
  EXPECT_EQ(r.btotal, 10);
  EXPECT_EQ(r.breturn, 10);
  for (LONG i = 0; i < r.breturn; i++) EXPECT_EQ(buf[(size_t)(i * (4 + kRec) + 4)], 'B');
  // Delete by key prefix: the C keys go.
  PKEYREQ d{};
  d.siglen = 1;
  d.target[0] = 'C';
  ASSERT_EQ(BATSETX(key, &d, nullptr, 0, 12292), 0);
  EXPECT_EQ(DATENT(dat_), 20);
  // Delete by whole keys: two named, one of them missing.
  struct {
    LONG count = 2, avail = 0, ret = 0;
    char keys[16];
  } k;
  std::string a0 = item(0).substr(0, 8), gone = item(2).substr(0, 8);
  std::memcpy(k.keys, a0.data(), 8);
  std::memcpy(k.keys + 8, gone.data(), 8);
  ASSERT_EQ(BATSETX(key, &k, nullptr, 0, 0x101404), 0);
  EXPECT_EQ(k.ret, 1);
  EXPECT_EQ(DATENT(dat_), 19);
  // Insert three records in one request.
  struct {
    LONG a = 0, b = 0, count = 3, c = 0, e = 0;  // the count in the head's third word
    char recs[3 * kRec];
  } ins;
  for (int i = 0; i < 3; i++) std::memcpy(ins.recs + i * kRec, item(100 + i).data(), kRec);
  ASSERT_EQ(BATSETX(dat_, &ins, nullptr, (VRLEN)sizeof ins.recs, 0x200006), 0);
  EXPECT_EQ(DATENT(dat_), 22);
  char rec[kRec];
  std::string k101 = item(101).substr(0, 8);
  EXPECT_EQ(EQLREC(key, &k101[0], rec), 0);
  // Delete everything.
  StartReq all;
  ASSERT_EQ(BATSETX(dat_, &all, nullptr, 0, 0x110004), 0);
  EXPECT_EQ(all.breturn, 22);
  EXPECT_EQ(DATENT(dat_), 0);
  // An empty selection answers no entries, and the batch has ended.
  StartReq q;
  EXPECT_EQ(BATSETX(dat_, &q, buf.data(), (VRLEN)buf.size(), 0x390803), 0);
  EXPECT_EQ(q.btotal, 0);
  EXPECT_EQ(q.breturn, 0);
  EXPECT_EQ(BATSETX(dat_, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT), 428);
}

// Batch writes on a set opened read-only are refused as single writes are.
TEST_F(VxStandInBatch, WritesOnAReadOnlyOpenAreRefused) {
  fill(3);
  ASSERT_EQ(CLIFIL(&it_.f), 0);
  it_.f.dfilmod = 0x1 | 0x8;  // shared, read-only
  ASSERT_EQ(OPNIFILX(&it_.f, nullptr, nullptr, nullptr), 0);
  const FILNO dat = it_.f.tfilno, key = dat + 1;
  struct {
    LONG a = 0, b = 0, count = 1, c = 0, e = 0;  // the count in the head's third word
    char recs[kRec];
  } ins;
  std::memcpy(ins.recs, item(50).data(), kRec);
  EXPECT_EQ(BATSETX(dat, &ins, nullptr, (VRLEN)sizeof ins.recs, 0x200006), 48);
  StartReq all;
  EXPECT_EQ(BATSETX(dat, &all, nullptr, 0, 0x110004), 48);
  PKEYREQ d{};
  d.siglen = 1;
  d.target[0] = 'A';
  EXPECT_EQ(BATSETX(key, &d, nullptr, 0, 12292), 48);
  EXPECT_EQ(DATENT(dat), 3);
}

TEST_F(VxStandInBatch, ABufferTooSmallForOneEntryAndCurrentBatches) {
  fill(5);
  unsigned char small[8];
  StartReq q;
  // Not one entry fits: 429 with the room one needs (position and record).
  EXPECT_EQ(BATSETX(dat_, &q, small, sizeof small, 0x390803), 429);
  EXPECT_EQ(q.bavail, 4 + kRec);
  // Two batches side by side.
  std::vector<unsigned char> buf(2 * (4 + kRec));
  ASSERT_EQ(ALCBAT(2), 0);
  ASSERT_EQ(CHGBAT(1), 0);
  StartReq one;
  ASSERT_EQ(BATSETX(dat_, &one, buf.data(), (VRLEN)buf.size(), 0x390803), 0);
  ASSERT_EQ(CHGBAT(2), 0);
  StartReq two;
  two.lo = 4;
  ASSERT_EQ(BATSETX(dat_, &two, buf.data(), (VRLEN)buf.size(), 0x390803), 0);
  EXPECT_EQ(two.btotal, 2);
  ASSERT_EQ(CHGBAT(1), 0);
  ASSERT_EQ(BATSETX(dat_, &one, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT), 0);
  EXPECT_EQ(std::string((char *)buf.data() + 4, kRec), item(2));
  // CHGBAT of the current number sends nothing.
  size_t before = s_.trace().size();
  EXPECT_EQ(CHGBAT(1), 0);
  EXPECT_EQ(s_.trace().size(), before);
  ASSERT_EQ(FREBATN(1), 0);
  EXPECT_EQ(BATSETX(dat_, &one, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT), 428);
  EXPECT_EQ(FREBAT(), 0);
}

TEST_F(VxStandInBatch, ExtendedRequestsNeedTheServersSupportAndAValidBlock) {
  pkeyreq2 r{};
  r.batchmode = VXBAT_GET;
  vxThrdGet()->svxsrbytatr &= ~0x10000u;  // a server without extended batches
  EXPECT_EQ(BATSETX(dat_, &r, nullptr, 0, VXBAT_EXTENDED), 454);
  vxThrdGet()->svxsrbytatr |= 0x10000;
  EXPECT_EQ(BATSETX(dat_, &r, nullptr, 0, VXBAT_EXTENDED | 3), 430);
  r.batchmode = VXBAT_DELETE;
  EXPECT_EQ(BATSETX(dat_, &r, nullptr, 0, VXBAT_EXTENDED), 430);
  r.batchmode = VXBAT_GET | 0x10000;
  r.siglen = 4;
  EXPECT_EQ(BATSETX(dat_, &r, nullptr, 0, VXBAT_EXTENDED), 430);
  EXPECT_EQ(s_.trace().find("fn=1983"), std::string::npos);
}

TEST_F(VxStandInBatch, FiltersNotSupportedAndResetModes) {
  EXPECT_EQ(SETFLTRX(dat_, "x"), 454);
  EXPECT_EQ(SETFLTRN(dat_, 1, 0, "x"), 454);
  struct Case {
    LONG mode;
    int16_t err;
  };
  const Case kCases[] = {{0, 116}, {8, 116}, {-1, 116}, {4, 749}, {5, 749}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(RESETFLTR(dat_, c.mode), c.err);
  }
  EXPECT_EQ(s_.trace().find("fn=625"), std::string::npos);
}

TEST(VxPkeyReq, KindOneOnAServerWithTheMarkerPacksNineBytes) {
  StandIn s({"--attributes", "0x1200048"});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  pkeyreq2 r{};
  r.batchmode = 1;
  r.batchmode2 = 0x01020304;
  void *out = nullptr;
  int32_t len = 0;
  ASSERT_EQ(cptPKEYREQ2(0, &r, 0, &out, &len, vxThrdGet()), 0);
  ASSERT_EQ(len, 9);
  const unsigned char want[9] = {1, 1, 0, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(std::memcmp(out, want, 9), 0);
  free(out);
  STPUSR();
  vxThrdTerm();
}

// Batches and conditional-index resources in both byte orders: records
// with 2- and 4-byte integers go through the file's schema both ways,
// positions, lengths and counts in the server's order.
class VxStandInBatchOrder : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

struct Shop {
  ISEG s0{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  Shop() {
    f.pfilnam = const_cast<char *>("shop");
    f.dfilno = -1, f.dreclen = 16, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  }
};

std::string shop_rec(int i) {
  std::string r(16, '\0');
  char code[8];
  std::snprintf(code, sizeof code, "K%03d", i % 1000);
  std::memcpy(&r[0], code, 4);
  int16_t qty = (int16_t)(0x0102 * i);
  int32_t amount = 0x01020304 * i - 7;
  std::memcpy(&r[4], &qty, 2);
  std::memcpy(&r[8], &amount, 4);
  std::memcpy(&r[12], "note", 4);
  return r;
}

TEST_P(VxStandInBatchOrder, RecordsPositionsAndConditionsTurnedBothWays) {
  const bool big = GetParam();
  StandIn s(big ? std::vector<std::string>{"--flavour", "1"} : std::vector<std::string>{});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 1, "alice", "secret", name.c_str()), 0);
  Shop shop;
  ASSERT_EQ(CREIFILX8(&shop.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = shop.f.tfilno, k0 = dat + 1;
  DATOBJ doda[4] = {};
  const char *names[4] = {"code", "qty", "amount", "note"};
  const UCOUNT types[4] = {VX_FSTRING, VX_INT2, VX_INT4, VX_FSTRING}, lens[4] = {4, 2, 4, 4};
  for (int i = 0; i < 4; i++) doda[i].fsymb = const_cast<char *>(names[i]), doda[i].ftype = types[i], doda[i].flen = lens[i];
  ASSERT_EQ(PUTDODA(dat, doda, 4), 0);
  // Three one by one, four in one insert.
  for (int i = 1; i <= 3; i++) {
    std::string r = shop_rec(i);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  }
  struct {
    LONG a = 0, b = 0, count = 4, c = 0, e = 0;  // the count in the head's third word
    char recs[4 * 16];
  } ins;
  for (int i = 0; i < 4; i++) std::memcpy(ins.recs + i * 16, shop_rec(4 + i).data(), 16);
  const std::string sent(ins.recs, sizeof ins.recs);
  ASSERT_EQ(BATSETX(dat, &ins, nullptr, (VRLEN)sizeof ins.recs, 0x200006), 0);
  EXPECT_EQ(std::string(ins.recs, sizeof ins.recs), sent);  // the caller's block as it was
  ASSERT_EQ(DATENT(dat), 7);
  char got[16];
  ASSERT_EQ(EQLREC(k0, const_cast<char *>("K005"), got), 0);  // an inserted one, read alone
  EXPECT_EQ(std::string(got, 16), shop_rec(5));
  LONG pos5 = GETCURP(dat);
  // Read back in physical order, three entries a reply.
  struct {
    LONG btotal = 0, bavail = 0, breturn = 0, hi = 0, lo = 0;
  } q;
  std::vector<unsigned char> buf(3 * (4 + 16));
  std::vector<std::string> recs;
  uint32_t last = 0, at5 = 0;
  for (int16_t e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), 0x390803); e == 0;
       e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT)) {
    EXPECT_EQ(q.btotal, 7);
    for (LONG i = 0; i < q.breturn; i++) {
      const unsigned char *p = buf.data() + i * 20;
      EXPECT_GT(le32(p), last);
      last = le32(p);
      recs.emplace_back((const char *)p + 4, 16);
      if (recs.size() == 5) at5 = last;
    }
  }
  ASSERT_EQ(recs.size(), 7u);
  for (int i = 0; i < 7; i++) EXPECT_EQ(recs[(size_t)i], shop_rec(i + 1)) << i;
  EXPECT_EQ(at5, (uint32_t)pos5);
  // Positions only, and a key-prefix read through the index.
  PKEYREQ r{};
  r.siglen = 3;
  std::memcpy(r.target, "K00", 3);
  ASSERT_EQ(BATSETX(k0, &r, buf.data(), (VRLEN)buf.size(), 0x200103), 0);
  EXPECT_EQ(r.btotal, 7);
  EXPECT_EQ(std::string((const char *)buf.data() + 4, 16), shop_rec(1));

  // A conditional-index resource stored and read back in our order.
  const std::string text = "amount > 0x03000000";
  std::vector<unsigned char> res(4 + 8, 0);
  res[0] = 1, res[4] = 0, res[6] = (unsigned char)(text.size() + 1);
  res.insert(res.end(), text.c_str(), text.c_str() + text.size() + 1);
  const std::vector<unsigned char> given = res;
  ASSERT_EQ(PUTCRES(dat, res.data(), (VRLEN)res.size()), 0);
  EXPECT_EQ(res, given);
  std::vector<unsigned char> back(res.size());
  ASSERT_EQ(GETCRES(dat, (VRLEN)back.size(), back.data()), (VRLEN)res.size());
  EXPECT_EQ(back, res);
  // The server read the integers of its own layout: records 3 to 7 qualify.
  std::vector<std::string> in;
  for (int16_t e = FRSREC(k0, got); e == 0; e = NXTREC(k0, got)) in.emplace_back(got, 4);
  EXPECT_EQ(in, (std::vector<std::string>{"K003", "K004", "K005", "K006", "K007"}));
  // A resource announcing more entries than it holds is refused before
  // anything of it is turned or sent.
  std::vector<unsigned char> bad = res;
  bad[0] = 9;
  EXPECT_EQ(PUTCRES(dat, bad.data(), (VRLEN)bad.size()), 597);
  ASSERT_EQ(CLIFIL(&shop.f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

// Variable-length records inserted in one batch (a length before each
// record, turned to the server's order, the records through the schema)
// and deleted by a list of whole keys of an integer index, whose keys the
// client puts in the server's order.
TEST_P(VxStandInBatchOrder, VariableInsertsAndKeyListsInTheServersOrder) {
  const bool big = GetParam();
  StandIn s(big ? std::vector<std::string>{"--flavour", "1"} : std::vector<std::string>{});
  std::string name = s.name();
  // User profile 0: keys are transformed for the other order (0x1 would
  // leave them as given).
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 0, "alice", "secret", name.c_str()), 0);
  // The fixed part as in shop; index 0 unique on the 4-byte amount.
  ISEG seg{8, 4, VXSEG_INTSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("vshop");
  f.dfilno = -1, f.dreclen = 16, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1, f.dfilmod = 0x4;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = f.tfilno, k0 = dat + 1;
  DATOBJ doda[4] = {};
  const char *names[4] = {"code", "qty", "amount", "note"};
  const UCOUNT types[4] = {VX_FSTRING, VX_INT2, VX_INT4, VX_FSTRING}, lens[4] = {4, 2, 4, 4};
  for (int i = 0; i < 4; i++) doda[i].fsymb = const_cast<char *>(names[i]), doda[i].ftype = types[i], doda[i].flen = lens[i];
  ASSERT_EQ(PUTDODA(dat, doda, 4), 0);
  // Five entries: a 4-byte length, then the record of 16 + 3i bytes.
  std::vector<std::string> recs;
  std::vector<unsigned char> req(20, 0);
  for (int i = 1; i <= 5; i++) {
    recs.push_back(shop_rec(i) + std::string((size_t)(3 * i), (char)('a' + i)));
    const uint32_t len = (uint32_t)recs.back().size();
    req.insert(req.end(), (const unsigned char *)&len, (const unsigned char *)&len + 4);
    req.insert(req.end(), recs.back().begin(), recs.back().end());
  }
  const uint32_t n = 5;
  std::memcpy(req.data() + 8, &n, 4);  // the head's third word
  const std::vector<unsigned char> sent = req;
  ASSERT_EQ(BATSETX(dat, req.data(), nullptr, (VRLEN)(req.size() - 20), 0x200006), 0);
  // The caller's entries as they were (the counts are written back).
  EXPECT_EQ(std::vector<unsigned char>(req.begin() + 20, req.end()),
            std::vector<unsigned char>(sent.begin() + 20, sent.end()));
  ASSERT_EQ(DATENT(dat), 5);
  // All read back in physical order, each record as it was given.
  auto physical = [&] {
    std::vector<std::string> all;
    struct {
      LONG btotal = 0, bavail = 0, breturn = 0, hi = 0, lo = 0;
    } q;
    std::vector<unsigned char> buf(2 * (8 + 40));
    for (int16_t e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), 0x390803); e == 0;
         e = BATSETX(dat, &q, buf.data(), (VRLEN)buf.size(), VXBAT_NEXT)) {
      size_t at = 0;
      for (LONG i = 0; i < q.breturn; i++) {
        const uint32_t l = le32(buf.data() + at + 4);
        all.emplace_back((const char *)buf.data() + at + 8, l);
        at += 8 + l;
      }
    }
    return all;
  };
  EXPECT_EQ(physical(), recs);
  // A key request whose target is a key formed on the client finds its
  // record in either order.
  PKEYREQ r{};
  r.siglen = 4;
  ASSERT_EQ(frmkey(k0, &recs[2][0], r.target, 0, (int32_t)recs[2].size()), 4);
  std::vector<unsigned char> one(64);
  ASSERT_EQ(BATSETX(k0, &r, one.data(), (VRLEN)one.size(), 0x200103), 0);
  EXPECT_EQ(r.btotal, 1);
  ASSERT_EQ(r.breturn, 1);
  ASSERT_EQ(le32(one.data() + 4), recs[2].size());
  EXPECT_EQ(std::string((const char *)one.data() + 8, recs[2].size()), recs[2]);
  // Whole keys formed on the client: records 2 and 4, and one not stored.
  struct {
    LONG count = 3, avail = 0, ret = 0;
    unsigned char keys[12];
  } k;
  std::string none = shop_rec(9);
  ASSERT_EQ(frmkey(k0, &recs[1][0], k.keys, 0, (int32_t)recs[1].size()), 4);
  ASSERT_EQ(frmkey(k0, &recs[3][0], k.keys + 4, 0, (int32_t)recs[3].size()), 4);
  ASSERT_EQ(frmkey(k0, &none[0], k.keys + 8, 0, 16), 4);
  unsigned char given[12];
  std::memcpy(given, k.keys, 12);
  ASSERT_EQ(BATSETX(k0, &k, nullptr, 0, 0x101404), 0);
  EXPECT_EQ(k.ret, 2);
  EXPECT_EQ(std::memcmp(k.keys, given, 12), 0);  // sent from a copy
  EXPECT_EQ(physical(), (std::vector<std::string>{recs[0], recs[2], recs[4]}));
  // An entry whose length leads past the request is refused: by the
  // client before
  // anything is sent (in our order the server finds it).
  const uint32_t past = 1000;
  std::memcpy(req.data() + 20, &past, 4);
  const size_t before = count_of(s.trace(), "fn=1983");
  EXPECT_EQ(BATSETX(dat, req.data(), nullptr, (VRLEN)(req.size() - 20), 0x200006), 749);
  EXPECT_EQ(count_of(s.trace(), "fn=1983"), before + (big ? 0 : 1));
  EXPECT_EQ(DATENT(dat), 3);
  ASSERT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInBatchOrder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           return i.param ? std::string("MostSignificantFirst")
                                          : std::string("ClientOrder");
                         });

}  // namespace
