// Local file descriptions built from open replies: flag moves, the 0x10
// pair, tfilno, and file numbers from the server that lie outside the
// table (nothing may be written there: the tables are exactly sized, so
// AddressSanitizer sees any stray write).
#include "internal/vxfile.h"
#include "vexel/vxatrd.h"
#include "vexel/vxsmall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The thread layer's own tests want it unset: end what clear() set up.
class VxLocalFiles : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

struct Table {
  vxgvars *g = static_cast<vxgvars *>(calloc(1, sizeof(vxgvars)));
  LOCLFILE *lb;
  LOCLAUX *la;
  explicit Table(int n) {
    g->svx_mxfil = n;
    g->svxmaxdatkey = 4;
    lb = static_cast<LOCLFILE *>(calloc((size_t)n, sizeof(LOCLFILE)));
    la = static_cast<LOCLAUX *>(calloc((size_t)n, sizeof(LOCLAUX)));
    vx_init_slots(lb, la, 0, n);
    g->shlocl = lb, g->shauxl = la;
  }
  ~Table() {
    for (int i = 0; i < g->svx_mxfil; i++) clear(&lb[i], &la[i], 0);
    free(lb);
    free(la);
    free(g);
  }
};

// One 16-byte file record in the client's order.
void record(std::vector<unsigned char> &out, int32_t fno, uint16_t len, int16_t typ, int16_t mode,
            int16_t key, int32_t rev) {
  size_t at = out.size();
  out.resize(at + 16);
  memcpy(&out[at], &fno, 4);
  memcpy(&out[at + 4], &len, 2);
  memcpy(&out[at + 6], &typ, 2);
  memcpy(&out[at + 8], &mode, 2);
  memcpy(&out[at + 10], &key, 2);
  memcpy(&out[at + 12], &rev, 4);
}

TEST_F(VxLocalFiles, BuildMovesFlagsAndSetsTheDefinitionsNumber) {
  Table t(8);
  std::vector<unsigned char> r;
  record(r, 2, 100, 0, 0x1, 0, -1);
  record(r, 3, 10, 0x0841, 0x1, 0, 2);
  record(r, 4, 20, 1, 0x1, 101, 2);
  IFIL f{};
  f.tfilno = -1;
  IFILBLK blk{};
  blk.ptr_ifil = &f;
  EXPECT_EQ(build(t.lb, t.la, 8545, &blk, r.data(), (int32_t)r.size() + 7, t.g), 3);
  EXPECT_EQ(t.g->sisam_fil, 3);
  EXPECT_EQ(f.tfilno, 2);
  EXPECT_EQ(t.lb[2].lflen, 100);
  EXPECT_EQ(t.lb[3].lftyp, 1);
  EXPECT_EQ(t.la[3].dres, 2048);
  EXPECT_EQ(t.la[3].amsk, 0x40);
  EXPECT_EQ(t.lb[4].lfkey, 101);
  EXPECT_EQ(t.lb[4].lfrev, 2);
  EXPECT_EQ(t.lb[5].lftyp, -1);
  // A close clears the data file and the indexes that name it.
  clear_isam(2, t.g);
  for (int i : {2, 3, 4}) EXPECT_EQ(t.lb[i].lftyp, -1) << i;
}

TEST_F(VxLocalFiles, NumbersFromTheServerOutsideTheTableWriteNothing) {
  Table t(4);
  std::vector<unsigned char> r;
  record(r, 9999, 100, 0, 0, 0, -1);
  record(r, -5, 100, 0, 0, 0, -1);
  record(r, 4, 100, 0, 0, 0, -1);
  record(r, 3, 30, 0x10, 0, 0, -1);  // the pair's second number would be 4
  record(r, 1, 50, 0x10, 0, 0, -1);
  IFIL f{};
  f.tfilno = -1;
  IFILBLK blk{};
  blk.ptr_ifil = &f;
  EXPECT_EQ(build(t.lb, t.la, 8545, &blk, r.data(), (int32_t)r.size(), t.g), 5);
  EXPECT_EQ(f.tfilno, -1);  // the first record named no slot of the table
  EXPECT_EQ(t.lb[0].lftyp, -1);
  EXPECT_EQ(t.lb[3].lftyp, 0x10);
  EXPECT_EQ(t.lb[3].lflen, 30);  // no next slot took its length
  EXPECT_EQ(t.lb[1].lflen, 0);
  EXPECT_EQ(t.lb[2].lftyp, 16);
  EXPECT_EQ(t.lb[2].lflen, 50);
  // An empty or short reply builds nothing.
  EXPECT_EQ(build(t.lb, t.la, 8394, nullptr, r.data(), 15, t.g), 0);
  EXPECT_EQ(build(t.lb, t.la, 8394, nullptr, nullptr, 64, t.g), 0);
}

TEST_F(VxLocalFiles, TransactionFileListsStayInsideTheTable) {
  Table t(4);
  std::vector<unsigned char> r;
  record(r, 0, 100, 0, 0, 0, -1);
  record(r, 1, 10, 1, 0, 0, 0);
  record(r, 2, 20, 1, 0, 0, 0);
  record(r, 3, 30, 0, 0, 0, -1);
  build(t.lb, t.la, 8394, nullptr, r.data(), (int32_t)r.size(), t.g);
  std::vector<unsigned char> list;
  auto put = [&](const void *p, size_t n) {
    list.insert(list.end(), (const unsigned char *)p, (const unsigned char *)p + n);
  };
  int16_t typ = 0, cnt = 500;
  int32_t fno = 2;
  put(&typ, 2), put(&fno, 4), put(&cnt, 2);  // 501 slots from 2: clamped to 2 and 3
  typ = 1;
  std::vector<unsigned char> one;
  record(one, 9999, 5, 0, 0, 0, -1);  // a slot outside: skipped
  put(&typ, 2), put(one.data(), 16);
  typ = 2, fno = -7;
  put(&typ, 2), put(&fno, 4);
  typ = 0, fno = 1, cnt = 0;
  put(&typ, 2), put(&fno, 4), put(&cnt, 2);
  typ = 1;
  put(&typ, 2), put(one.data(), 10);  // does not fit: the list ends
  undofil(t.lb, t.la, list.data(), (int32_t)list.size(), t.g);
  EXPECT_EQ(t.lb[0].lflen, 100);
  for (int i : {1, 2, 3}) EXPECT_EQ(t.lb[i].lftyp, -1) << i;
}

TEST_F(VxLocalFiles, SegmentsAreStoredOnlyInsideTheListMade) {
  Table t(4);
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  // vxlfsegput works on the calling thread's instance: lend it the table.
  void *ol = g->shlocl, *oa = g->shauxl;
  int32_t om = g->svx_mxfil;
  g->shlocl = t.lb, g->shauxl = t.la, g->svx_mxfil = 4;
  COUNT *l = vxlfsegget(1, 2, nullptr, g);
  ASSERT_NE(l, (COUNT *)1);
  EXPECT_EQ(l[9], -1);
  EXPECT_EQ(vxlfsegput(1, 0, 10, 20, 0), 0);
  EXPECT_EQ(vxlfsegput(1, 1, 30, 4, 1), 0);
  EXPECT_EQ(vxlfsegput(1, 2, 40, 4, 1), 749);
  EXPECT_EQ(vxlfsegput(1, 300, 40, 4, 1), 749);
  EXPECT_EQ(vxlfsegput(2, 0, 40, 4, 1), 749);  // no list at all
  EXPECT_EQ(l[3], 10);
  EXPECT_EQ(l[7], 4);
  EXPECT_EQ(l[9], -1);
  EXPECT_EQ(vxlfsegput(1, 0x8000, 1, 32, 0), 0);
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(vxlfsegget(9, 0, nullptr, g), (COUNT *)1);
  EXPECT_EQ(g->suerr_cod, 80);
  g->shlocl = ol, g->shauxl = oa, g->svx_mxfil = om;
}

// A data file's slot can be made to keep a segment list (16-bit words,
// shorter than a key map of 32-bit words): the calls that read the key map
// must not take it for one. The list is exactly sized, so AddressSanitizer
// sees a read past it.
TEST_F(VxLocalFiles, ASegmentListInADataFilesSlotIsNoKeyMap) {
  Table t(4);
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  void *ol = g->shlocl, *oa = g->shauxl;
  int32_t om = g->svx_mxfil, ok = g->svxmaxdatkey, oo = g->svxsrvopt;
  g->shlocl = t.lb, g->shauxl = t.la, g->svx_mxfil = 4, g->svxmaxdatkey = 8, g->svxsrvopt = 0x40;
  t.lb[0].lftyp = 0;
  t.la[1].relk = 5;
  COUNT *l = vxlfsegget(0, 1, nullptr, g);
  ASSERT_NE(l, (COUNT *)1);
  l[0] = 1, l[3] = 0, l[4] = 0;  // words that, read in pairs, would name slot 1
  // No key map: no index numbers are given out.
  vxlfrelkget(0, g);
  EXPECT_EQ(t.la[1].relk, 5);
  EXPECT_NE(t.la[0].relk, -2);
  // The serial position and the identity entry: the map is asked of the
  // server (none here), never read from the list.
  EXPECT_EQ(GETFIL(0, 42), -1);
  EXPECT_EQ(GETFIL(0, 43), -1);
  g->shlocl = ol, g->shauxl = oa, g->svx_mxfil = om, g->svxmaxdatkey = ok, g->svxsrvopt = oo;
}

}  // namespace
