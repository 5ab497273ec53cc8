// Batch requests (input kind 23) as sent: the length each mode and count
// makes, the transformed copy of a key request's target, and the
// extended request's own checks.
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
      {"a cancel", 1, 1, 0, 0, 0, 0, 12},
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

}  // namespace
