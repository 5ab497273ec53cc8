// Copies, temporary directories, truncation and transfers against a
// vexel-standin of either byte order (--flavour 1: most significant byte
// first): the requests reach the server in its order and the progress
// texts and final messages come back read right.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfcp.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxsess.h"
#include "vexel/vxsmall.h"

namespace {

using standin_test::StandIn;

using standin_test::exists;
using standin_test::slurp;
using standin_test::spill;

std::vector<std::string> g_seen;
int32_t on_copy(CPYSTT *st) {
  g_seen.push_back(st->filnam ? st->filnam : "");
  return 0;
}
int32_t on_dir(TMPDSTT *st) {
  g_seen.push_back(std::to_string(st->opcode) + ":" + (st->dirnam ? st->dirnam : ""));
  return 0;
}

// The parameter: the stand-in's flavour (2 the client's order, 1 the other).
class VxStandInOrder : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxorder-local-XXXXXX";
    local_ = mkdtemp(tmpl);
    g_seen.clear();
    s_ = std::make_unique<StandIn>(std::vector<std::string>{"--flavour", std::to_string(GetParam())});
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", s_->name().c_str()), 0);
    vxgvars *g = vxThrdGet();
    ASSERT_EQ(g->svxsflvr[0], GetParam()) << "the server's order as announced";
  }
  void TearDown() override {
    STPUSR();
    vxThrdTerm();
    s_.reset();
    (void)!system(("rm -rf " + local_).c_str());
  }
  std::unique_ptr<StandIn> s_;
  std::string local_;
};

TEST_P(VxStandInOrder, CopiesWithProgressAndTheirMessage) {
  const std::string dir = s_->dir();
  spill(dir + "/a.txt", "text a");
  spill(dir + "/b.txt", "text b");
  FCPHND h = nullptr;
  ASSERT_EQ(vxfcpAllocateHandle(&h), 0);
  char err[256] = "untouched";
  ASSERT_EQ(vxfcpSetErrorBuffer(h, err, sizeof err), 0);
  ASSERT_EQ(vxfcpSetCallback(h, on_copy, nullptr), 0);
  for (const char *n : {"a", "b"}) {
    FCPOPR op = nullptr;
    ASSERT_EQ(vxfcpAddFileCopyOperation(h, &op), 0);
    char src[1][VXFCP_NAME] = {}, dst[1][VXFCP_NAME] = {};
    std::snprintf(src[0], VXFCP_NAME, "%s.txt", n);
    std::snprintf(dst[0], VXFCP_NAME, "%s.cpy", n);
    ASSERT_EQ(vxfcpSetCopyFilenames(op, 1, src, dst), 0);
    ASSERT_EQ(vxfcpSetCopyOptions(op, vxCFtoName), 0);
  }
  EXPECT_EQ(vxfcpCopyFile(h), 0);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_STREQ(err, "");
  EXPECT_EQ(slurp(dir + "/a.cpy"), "text a");
  EXPECT_EQ(slurp(dir + "/b.cpy"), "text b");
  // an existing destination: the server's message in the error buffer
  EXPECT_EQ(vxfcpCopyFile(h), 880);
  EXPECT_NE(std::string(err).find("a.cpy"), std::string::npos) << err;
  EXPECT_EQ(vxfcpFreeHandle(h), 0);
}

TEST_P(VxStandInOrder, TemporaryDirectoriesMadeAndRemoved) {
  const std::string dir = s_->dir();
  TDRHND h = nullptr;
  ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
  ASSERT_EQ(vxtdrSetCallback(h, on_dir, nullptr), 0);
  char err[256] = {};
  ASSERT_EQ(vxtdrSetErrorBuffer(h, err, sizeof err), 0);
  TDROPR op = nullptr;
  ASSERT_EQ(vxtdrAddTempDirOperation(h, &op), 0);
  char names[2][VXFCP_NAME] = {"t1", "t1/sub"};
  ASSERT_EQ(vxtdrSetTempDirNames(op, 2, names), 0);
  ASSERT_EQ(vxtdrSetTempDirOptions(op, vxTDRcreate), 0);
  EXPECT_EQ(vxtdrTempDir(h), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"2:t1", "2:t1/sub"}));
  EXPECT_TRUE(exists(dir + "/t1/sub"));
  ASSERT_EQ(vxtdrFreeHandle(h), 0);

  spill(dir + "/t1/sub/f", "x");
  ASSERT_EQ(vxtdrAllocateHandle(&h), 0);
  ASSERT_EQ(vxtdrSetErrorBuffer(h, err, sizeof err), 0);
  ASSERT_EQ(vxtdrAddTempDirOperation(h, &op), 0);
  char one[1][VXFCP_NAME] = {"t1"};
  ASSERT_EQ(vxtdrSetTempDirNames(op, 1, one), 0);
  ASSERT_EQ(vxtdrSetTempDirOptions(op, vxTDRdelete), 0);
  EXPECT_EQ(vxtdrTempDir(h), 12);  // not empty: the server's message
  EXPECT_NE(std::string(err).find("t1"), std::string::npos) << err;
  ASSERT_EQ(vxtdrSetTempDirOptions(op, vxTDRdelete | vxTDRdelRecurs), 0);
  EXPECT_EQ(vxtdrTempDir(h), 0);
  EXPECT_FALSE(exists(dir + "/t1"));
  EXPECT_EQ(vxtdrFreeHandle(h), 0);
}

TEST_P(VxStandInOrder, TruncationEmptiesTheSet) {
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("trn");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, "pw1", nullptr), 0);
  for (const char *r : {"K001abcd", "K002abcd"}) {
    std::string b = r;
    ASSERT_EQ(ADDREC(f.tfilno, &b[0]), 0);
  }
  ASSERT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(vxTruncateFile("trn.dat", "pw2"), 12);
  EXPECT_EQ(vxTruncateFile("trn.dat", "pw1"), 0);
  FILNO n = OPNRFILX(0, "trn.dat", 0, "pw1");
  ASSERT_GE(n, 0);
  EXPECT_EQ(DATENT(n), 0);
}

std::vector<int> g_percent;
int32_t on_percent(vxxfrfil *, void *udt) {
  int16_t v;
  std::memcpy(&v, (char *)udt + 16, 2);
  g_percent.push_back(v);
  return 0;
}

TEST_P(VxStandInOrder, TransfersBothWays) {
  std::string data(50 * 1024 + 77, '\0');
  uint32_t v = 99;
  for (char &ch : data) v = v * 1103515245u + 12345u, ch = (char)(v >> 16);
  std::string up = local_ + "/up.bin", back = local_ + "/back.bin", there = "x.bin";
  spill(up, data);
  vxxfrfil x{};
  x.ver = 2, x.mode = 0x1, x.blksiz = 4096, x.ackint = 3;
  x.srcnam = &up[0], x.dstnam = &there[0];
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(s_->dir() + "/x.bin"), data);
  x.mode = 0x2;
  x.srcnam = &there[0], x.dstnam = &back[0];
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(back), data);
  // a missing source: the server's error, no local file
  std::string none = "none.bin", got = local_ + "/got";
  x.srcnam = &none[0], x.dstnam = &got[0];
  EXPECT_EQ(vxTransferFile(&x), 12);
  EXPECT_FALSE(exists(got));
  // sent with progress reports: the per cent done grows to 100
  g_percent.clear();
  unsigned char udt[32] = {};
  x = vxxfrfil{};
  x.ver = 2, x.mode = 0x1 | 0x100, x.blksiz = 4096, x.ackint = 1;
  std::string part = "part.bin";
  x.srcnam = &up[0], x.dstnam = &part[0];
  x.xfrufn = (void *)on_percent, x.xfrudt = udt;
  ASSERT_EQ(vxTransferFile(&x), 0);
  EXPECT_EQ(slurp(s_->dir() + "/part.bin"), data);
  ASSERT_GE(g_percent.size(), 2u);
  for (size_t i = 1; i < g_percent.size(); i++) EXPECT_GE(g_percent[i], g_percent[i - 1]);
  EXPECT_LE(g_percent.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Flavours, VxStandInOrder, ::testing::Values(2, 1),
                         [](const ::testing::TestParamInfo<int> &i) {
                           return i.param == 1 ? std::string("OtherOrder") : std::string("ClientsOrder");
                         });

}  // namespace
