// Batch requests (input kind 23) as sent: the length each mode and count
// makes, the transformed copy of a key request's target, the extended
// request's own checks, and insert and update entries turned for a server
// of the other order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal/vxfile.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vxtestpipe.h"

namespace {

using namespace vxtest;

class VxBatchPack : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe_now = &pipe;
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
    std::memset(&q, 0, sizeof q);
    q.lcommcmds = &kPipeOps;
    q.lhdl = 1;
    q.lsize = 8192;
    buf.assign(8192, 0);
    g->svxlqmsg = &q;
    g->svxusrbuf = buf.data();
    g->svxusrlen = 8192;
    g->svxsrvlen = 1 << 20;
    g->svxhugflg = 1, g->svxreqsiz = 48, g->svxrspsiz = 56, g->svxinpoff = 64, g->svxoutoff = 72;
    g->svxsrvopt = 0x40;
    g->svx_mxfil = 8;
    g->shlocl = calloc(8, sizeof(LOCLFILE));
    g->shauxl = calloc(8, sizeof(LOCLAUX));
    vx_init_slots(static_cast<LOCLFILE *>(g->shlocl), static_cast<LOCLAUX *>(g->shauxl), 0, 8);
    LOCLFILE *lp = static_cast<LOCLFILE *>(g->shlocl) + 7;
    lp->lftyp = 0, lp->lflen = 10;
  }
  void TearDown() override {
    free(g->shlocl);
    free(g->shauxl);
    g->shlocl = g->shauxl = nullptr;
    vxThrdTerm();
  }
  Pipe pipe;
  vxgvars *g = nullptr;
  lqmsg q;
  Bytes buf;
};

TEST_F(VxBatchPack, EachModeSendsTheLengthItsRequestHolds) {
  struct Case {
    const char *what;
    int16_t md;
    int32_t lg, sz, count;
    int16_t keylen;
    uint32_t amsk;
    int32_t want;  // data bytes sent; negative: the error
  };
  const Case kCases[] = {
      {"next", 2, 2, 0, 0, 0, 0, 12},
      {"positions", 0x203, 0x203, 0, 3, 0, 0, 12 + 3 * 4},
      {"8-byte positions", 0x203, 0x203, 0, 3, 0, 0x140, 12 + 3 * 8},
      {"whole keys", 0x404, 0x404, 0, 2, 0, 0, 12 + 2 * 10},
      {"a key request", 0x103, 0x103, 0, 0, 5, 0, 14 + 5},
      {"a long key request", 3, 0x40003, 0, 0, 2000, 0, 1040},
      {"a start position", 3, 0x10003, 0, 0, 0, 0, 20},
      {"an insert", 6, 6, 64, 0, 0, 0, 20 + 64},
      {"the counts alone", 3, 0x20003, 0, 0, 0, 0, 12},
      {"a delete by key prefix", 0x3004, 0x3004, 0, 0, 3, 0, 14 + 3},
      {"a cancel", 1, 1, 0, 0, 0, 0, 0},
      {"a cancel with 0x8000", 1, 0x8001, 0, 0, 0, 0, 0},
      {"a negative key length", 0x103, 0x103, 0, 0, -1, 0, -749},
      {"a count past any request", 0x203, 0x203, 0, 0x40000000, 0, 0, -749},
      {"an extended request with a key list", 3, VXBAT_EXTENDED, 0, 0x400, 0, 0, -430},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    pipe.sent.clear();
    static_cast<LOCLAUX *>(g->shauxl)[7].amsk = c.amsk;
    std::vector<unsigned char> req(2100, 0);
    std::memcpy(req.data(), &c.count, 4);
    std::memcpy(req.data() + 12, &c.keylen, 2);
    reqpb pb;
    std::memset(&pb, 0, sizeof pb);
    pb.pbfn = 1983, pb.pbfl = -1, pb.pbfl32 = 7, pb.pbna = 6;
    pb.pbmd = c.md, pb.pblg = c.lg, pb.pbsz = c.sz;
    int16_t e = sndblk(nullptr, &pb, req.data(), c.md, g);
    if (c.want < 0) {
      EXPECT_EQ(e, -c.want);
      EXPECT_TRUE(pipe.sent.empty());
      continue;
    }
    ASSERT_EQ(e, 0);
    ASSERT_EQ(pipe.sent.size(), 1u);
    EXPECT_EQ(le32(pipe.sent[0], 4), (uint32_t)c.want);
  }
}


// For a server of the other order the entries after the 20-byte head have
// their positions and lengths turned in a copy (raw records here, so the
// records themselves stay); a length leading past the request is refused.
TEST_F(VxBatchPack, InsertEntriesOfTheOtherOrderTurnedInACopy) {
  struct Entry {
    int32_t pos;  // -1: no position field
    int32_t len;  // -1: no length word (a fixed-length record)
    const char *rec;
  };
  struct Case {
    const char *what;
    int16_t filmode;  // 0x4: a variable part
    int32_t lg;
    uint32_t amsk;
    std::vector<Entry> entries;
    int16_t want;
    int32_t more = 0;  // entries the count announces beyond those given
  };
  const Case kCases[] = {
      {"variable, bare entries", 0x4, 0x200006, 0, {{-1, 3, "abc"}, {-1, 12, "defghijklmno"}}, 0},
      {"variable with positions", 0x4, 6, 0, {{7, 2, "pq"}, {9, 1, "r"}}, 0},
      {"variable with 8-byte positions", 0x4, 6, 0x140, {{7, 2, "pq"}}, 0},
      {"variable update: no position", 0x4, 5, 0, {{-1, 4, "stuv"}}, 0},
      {"fixed with positions", 0, 6, 0, {{5, -1, "0123456789"}, {6, -1, "abcdefghij"}}, 0},
      {"a length past the request", 0x4, 0x200006, 0, {{-1, 3, "abc"}, {-1, 99, "de"}}, 749},
      {"a negative length", 0x4, 0x200006, 0, {{-1, -7, ""}}, 749},
      {"a count past the entries", 0, 0x200006, 0, {{-1, -1, "0123456789"}}, 749, 1},
  };
  g->svxsflvr[0] = 1;      // most significant byte first
  g->svxusrprf = 0x20;     // raw records: no schema
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    pipe.sent.clear();
    LOCLFILE *lp = static_cast<LOCLFILE *>(g->shlocl) + 7;
    lp->lfmod = c.filmode;
    static_cast<LOCLAUX *>(g->shauxl)[7].amsk = c.amsk;
    const size_t possz = c.amsk ? 8 : 4;
    Bytes req(20, 0), want(20, 0);
    // The entry count travels in the head's third word.
    put32(req, 8, (uint32_t)(c.entries.size() + (size_t)c.more), false);
    put32(want, 8, (uint32_t)c.entries.size(), true);
    for (const Entry &e : c.entries) {
      if (e.pos >= 0) {
        Bytes p(possz, 0), q(possz, 0);
        put32(p, possz - 4, (uint32_t)e.pos, false);
        put32(q, possz - 4, (uint32_t)e.pos, true);
        req.insert(req.end(), p.begin(), p.end());
        want.insert(want.end(), q.begin(), q.end());
      }
      if (e.len != -1 || c.filmode) {
        Bytes l(4, 0), m(4, 0);
        put32(l, 0, (uint32_t)e.len, false);
        put32(m, 0, (uint32_t)e.len, true);
        req.insert(req.end(), l.begin(), l.end());
        want.insert(want.end(), m.begin(), m.end());
      }
      req.insert(req.end(), e.rec, e.rec + std::strlen(e.rec));
      want.insert(want.end(), e.rec, e.rec + std::strlen(e.rec));
    }
    const Bytes given = req;
    reqpb pb;
    std::memset(&pb, 0, sizeof pb);
    pb.pbfn = 1983, pb.pbfl = -1, pb.pbfl32 = 7, pb.pbna = 6;
    pb.pbmd = (int16_t)(c.lg & 0xFFFF), pb.pblg = c.lg, pb.pbsz = (int32_t)req.size() - 20;
    int16_t e = sndblk(nullptr, &pb, req.data(), pb.pbmd, g);
    EXPECT_EQ(req, given);  // the caller's block keeps its order
    if (c.want) {
      EXPECT_EQ(e, c.want);
      EXPECT_TRUE(pipe.sent.empty());
      continue;
    }
    ASSERT_EQ(e, 0);
    ASSERT_EQ(pipe.sent.size(), 1u);
    ASSERT_GE(pipe.sent[0].size(), want.size());
    EXPECT_EQ(Bytes(pipe.sent[0].end() - (long)want.size(), pipe.sent[0].end()), want);
  }
}

}  // namespace
