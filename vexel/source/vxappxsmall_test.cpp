// The small client calls: file-number tests, text ends, addresses,
// transfer blocks, received file blocks, relative key numbers, shared
// filters and the default filter callbacks.
#include "vexel/vxsmall.h"
#include "vexel/vxcrunx.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/vxfile.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfile.h"

namespace {

// The calling thread's instance lent a small file table.
class VxSmall : public ::testing::Test {
 protected:
  enum { kSlots = 5 };
  void SetUp() override {
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
  }
  void Table() {
    lb = static_cast<LOCLFILE *>(calloc(kSlots, sizeof(LOCLFILE)));
    la = static_cast<LOCLAUX *>(calloc(kSlots, sizeof(LOCLAUX)));
    vx_init_slots(lb, la, 0, kSlots);
    g->shlocl = lb, g->shauxl = la, g->svx_mxfil = kSlots;
  }
  void TearDown() override {
    if (lb) {
      for (int i = 0; i < kSlots; i++) clear(&lb[i], &la[i], 0);
      free(lb);
      free(la);
      g->shlocl = g->shauxl = nullptr;
    }
    vxThrdTerm();
  }
  vxgvars *g = nullptr;
  LOCLFILE *lb = nullptr;
  LOCLAUX *la = nullptr;
};

TEST_F(VxSmall, FileNumbersAndTextEnds) {
  EXPECT_EQ(TSTFILNUM(0), 47);  // no table yet
  Table();
  lb[1].lftyp = 0;
  struct Case {
    FILNO f;
    int16_t want;
  } const kCases[] = {{0, 0}, {1, 46}, {kSlots, 22}, {-1, 22}};
  for (const auto &c : kCases) EXPECT_EQ(TSTFILNUM(c.f), c.want) << c.f;
  const char t[] = {'a', 'b', 0, 'c', 'd'};
  EXPECT_EQ(chkstrlen(t, t + 5), t + 3);
  EXPECT_EQ(chkstrlen(t, t + 2), nullptr);  // no zero inside
  EXPECT_EQ(chkstrlen(t + 3, t + 3), nullptr);
}

TEST_F(VxSmall, Addresses) {
  EXPECT_EQ(GetHostAddressV4("127.0.0.1"), htonl(0x7F000001));
  EXPECT_EQ(GetHostAddressV4(""), 0xFFFFFFFFu);
  unsigned char a[4];
  ASSERT_EQ(vx_inet_pton(AF_INET, "10.1.2.3", a), 1);
  EXPECT_EQ(a[3], 3);
  char s[INET_ADDRSTRLEN];
  EXPECT_STREQ(vx_inet_ntop(AF_INET, a, s, sizeof s), "10.1.2.3");
  EXPECT_EQ(vx_inet_pton(AF_INET, "10.1.2", a), 0);
}

TEST_F(VxSmall, TransferBlocks) {
  EXPECT_EQ(CheckTransferFileParams(nullptr), 540);
  char src[] = "here", dst[] = "there", empty[] = "";
  struct Case {
    const char *what;
    int32_t ver, mode, blksiz, ackint;
    char *s, *d;
    int16_t want;
  } const kCases[] = {
      {"receive", 2, 0x2, 4096, 0, src, dst, 0},
      {"receive, overwrite", 2, 0x12, 4096, 0, src, dst, 0},
      {"old version", 1, 0x2, 4096, 0, src, dst, 879},
      {"no source", 2, 0x2, 4096, 0, empty, dst, 877},
      {"no target", 2, 0x2, 4096, 0, src, nullptr, 878},
      {"block 0", 2, 0x1, 0, 0, src, dst, 876},
      {"block too big", 2, 0x1, 0x40000001, 0, src, dst, 876},
      {"both directions", 2, 0x3, 4096, 0, src, dst, 116},
      {"no direction", 2, 0x4, 4096, 0, src, dst, 116},
      {"mode 0x8", 2, 0x9, 4096, 0, src, dst, 454},
      {"negative interval", 2, 0x1, 4096, -1, src, dst, 749},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    vxxfrfil x{};
    x.ver = c.ver, x.mode = c.mode, x.blksiz = c.blksiz, x.ackint = c.ackint;
    x.srcnam = c.s, x.dstnam = c.d;
    g->ssysiocod = 99;
    EXPECT_EQ(CheckTransferFileParams(&x), c.want);
    EXPECT_EQ(g->ssysiocod, c.ver == 2 ? 0 : 2);
  }
}

std::string slurp(const std::string &p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

int32_t refuse(vxxfrfil *, void *, int32_t *) { return 7; }

TEST_F(VxSmall, ReceivedBlocksWriteTheLocalFile) {
  char tmpl[] = "/tmp/vxrecv-XXXXXX";
  std::string dir = mkdtemp(tmpl), name = dir + "/got";
  unsigned char buf[64] = {};
  g->svxusrbuf = buf, g->svxoutoff = 8;
  auto block = [&](const char *text) { std::memcpy(buf + 8, text, std::strlen(text)); };
  vxxfrfil x{};
  x.ver = 2, x.mode = 0x2;
  int32_t wrote = 0;
  block("hello");
  ASSERT_EQ(vxClientRecvFile(&x, name.c_str(), 5, 0x2, &wrote), 0);
  EXPECT_EQ(wrote, 5);
  block(" world");
  ASSERT_EQ(vxClientRecvFile(&x, name.c_str(), 6, 0x2, &wrote), 0);
  EXPECT_EQ(vxClientRecvFile(&x, name.c_str(), 0, 0x2, &wrote), 101);  // the end: kept
  EXPECT_EQ(g->svxfilexfrfp, nullptr);
  EXPECT_EQ(slurp(name), "hello world");
  // An existing file is kept without 0x10, replaced with it.
  block("new");
  EXPECT_EQ(vxClientRecvFile(&x, name.c_str(), 3, 0x2, &wrote), 880);
  EXPECT_EQ(slurp(name), "hello world");
  ASSERT_EQ(vxClientRecvFile(&x, name.c_str(), 3, 0x12, &wrote), 0);
  // A block callback that fails ends the transfer: the partial file goes.
  x.mode = 0x42, x.xfrfnc = refuse;
  EXPECT_EQ(vxClientRecvFile(&x, name.c_str(), 3, 0x12, &wrote), 7);
  EXPECT_EQ(g->svxfilexfrfp, nullptr);
  EXPECT_NE(access(name.c_str(), F_OK), 0);
  g->svxusrbuf = nullptr, g->svxoutoff = 0;
  rmdir(dir.c_str());
}

TEST_F(VxSmall, RelativeKeyNumbers) {
  Table();
  g->svxmaxdatkey = 4;
  auto *map = static_cast<int32_t *>(calloc(6, 4));
  const int32_t m[6] = {0, 3, -66, 2, -1, -1};
  std::memcpy(map, m, sizeof m);
  lb[0].lftyp = 0, lb[0].lfseg = map;
  for (int k : {2, 3}) lb[k].lftyp = 1, lb[k].lfrev = 0;
  FILNO k = 99;
  ASSERT_EQ(vxGetRelativeKeyno(0, 1, &k), 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(la[3].relk, 0);
  EXPECT_EQ(la[0].relk, -2);
  ASSERT_EQ(vxGetRelativeKeyno(0, 0, &k), 0);
  EXPECT_EQ(k, 3);
  ASSERT_EQ(vxGetRelativeKeyno(0, 5, &k), 0);
  EXPECT_EQ(k, -1);
  EXPECT_EQ(vxGetRelativeKeyno(0, 0, nullptr), 540);
  EXPECT_EQ(vxGetRelativeKeyno(kSlots, 0, &k), 22);
}

TEST_F(VxSmall, SharedFiltersAndDefaultCallbacks) {
  int32_t one[2] = {3, 0};
  EXPECT_EQ(vxcpydatflt(&one[1], 1), &one[1]);
  EXPECT_EQ(one[0], 4);  // the count before the filter
  int32_t five = 7;
  EXPECT_EQ(vxcpydatflt(&five, 5), &five);
  EXPECT_EQ(five, 8);
  EXPECT_EQ(vxcpydatflt(&five, 9), nullptr);
  EXPECT_EQ(vxcpydatflt(nullptr, 0), nullptr);
  FILE *out = tmpfile();
  ASSERT_NE(out, nullptr);
  setVexelSTDOUT(out);
  EXPECT_EQ(vxfiltercb_init("cb", g), 1);
  EXPECT_EQ(vxfiltercb("cb", nullptr, nullptr, 0, 0, g), 1);
  EXPECT_EQ(vxfiltercb_uninit("cb", g), 1);
  setVexelSTDOUT(nullptr);
  rewind(out);
  char text[128] = {};
  size_t n = fread(text, 1, sizeof text - 1, out);
  fclose(out);
  EXPECT_EQ(std::string(text, n), " vxfiltercb_init: cb\n vxfiltercb: cb\n vxfiltercb_uninit: cb\n");
}

}  // namespace
