// Calls vexel-standin does not serve yet, checked for what the client
// sends and refuses before sending: name blocks of the rebuild and clean
// calls, partition administration by its mode.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

class VxStandInCalls : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

std::string line_of(const std::string &trace, const std::string &fn) {
  std::string key = "fn=";
  key += fn;
  key += ' ';
  size_t at = trace.find(key);
  if (at == std::string::npos) return "";
  return trace.substr(at, trace.find('\n', at) - at);
}

TEST_F(VxStandInCalls, NameBlocksAndPartitionModes) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  // Open blocks of mode 0 (encryption mode 0, no password): the name at
  // offset 12 of the block, after the mode byte.
  EXPECT_EQ(VXSBLDX("cust", nullptr), 454);
  EXPECT_EQ(CLNIDXX("cust", nullptr), 454);
  std::string t = s.trace();
  for (const char *fn : {"8384", "8403"}) {
    SCOPED_TRACE(fn);
    std::string l = line_of(t, fn);
    ASSERT_NE(l, "");
    size_t d = l.find("data=");
    ASSERT_NE(d, std::string::npos);
    EXPECT_EQ(l.size() - d - 5, 2u * 269);           // mode byte and 268 bytes
    EXPECT_EQ(l.substr(d + 5 + 2 * 13, 8), "63757374");  // "cust"
  }
  // PTADMIN: a negative mode with bits 0x3 is refused before sending; a
  // text mode sends the description; a negative mode needs no file.
  EXPECT_EQ(PTADMIN(0, "p1", 0, -1), 749);
  EXPECT_EQ(line_of(s.trace(), "641"), "");
  EXPECT_EQ(PTADMIN(0, "p1", 3, 0x1), 26);  // file 0 is not open
  EXPECT_EQ(PTADMIN(0, "p1", 3, -4), 454);  // no file needed: sent
  std::string l = line_of(s.trace(), "641");
  EXPECT_NE(l.find("lg=3 "), std::string::npos) << l;
  // The superfile host and the extended open mode are the instance's.
  vxgvars *g = vxThrdGet();
  EXPECT_EQ(vxSetCurrentSuperfileHost(5), 0);
  EXPECT_EQ(g->scursuphstno, 5 | 0x8000);
  EXPECT_EQ(vxSetCurrentSuperfileHost(-1), 0);
  EXPECT_EQ(g->scursuphstno, 0);
  EXPECT_EQ(vxSetCurrentSuperfileHost(-2), 749);
  EXPECT_EQ(ivxSetCurrentSuperfileHost(1, nullptr), 516);
  EXPECT_EQ(SetXtdFileOpenMode(0x10), 0);
  EXPECT_EQ(g->sxtdopnmod, 0x10);
  EXPECT_EQ(SetXtdFileOpenMode(0), 0);
  EXPECT_EQ(STPUSR(), 0);
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

// Renames: the whole set by a definition with the new names, one data
// file by name; refused outside the data directory and over a file that
// exists; the records stay.
TEST_F(VxStandInCalls, RenamesMoveTheFilesAndKeepTheRecords) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("old");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  std::string rec = "K001abcd";
  ASSERT_EQ(ADDREC(f.tfilno, &rec[0]), 0);
  IFIL g = f;
  g.pfilnam = const_cast<char *>("../out");
  EXPECT_EQ(RENIFIL(&g), 12);
  g.pfilnam = const_cast<char *>("new");
  ASSERT_EQ(RENIFIL(&g), 0);
  EXPECT_FALSE(exists(s.dir() + "/old.dat"));
  EXPECT_FALSE(exists(s.dir() + "/old.idx"));
  EXPECT_TRUE(exists(s.dir() + "/new.dat"));
  EXPECT_TRUE(exists(s.dir() + "/new.idx"));
  char buf[8];
  ASSERT_EQ(EQLREC(f.tfilno + 1, const_cast<char *>("K001"), buf), 0);
  EXPECT_EQ(std::string(buf, 8), rec);
  // One data file by its full name; not over an existing one.
  ASSERT_EQ(vxRENFIL(f.tfilno, "moved.dat"), 0);
  EXPECT_TRUE(exists(s.dir() + "/moved.dat"));
  EXPECT_TRUE(exists(s.dir() + "/new.idx"));  // its index file stays
  EXPECT_EQ(vxRENFIL(f.tfilno, "new.idx"), 'C');  // the target is there
  EXPECT_EQ(vxRENFIL(f.tfilno + 1, "x.dat"), 48);  // an index
  ASSERT_EQ(DATENT(f.tfilno), 1);
  ASSERT_EQ(CLIFIL(&f), 0);
  // Reopened under its new name.
  FILNO d = OPNRFIL(0, "moved.dat", 0);
  ASSERT_GE(d, 0);
  EXPECT_EQ(DATENT(d), 1);
  EXPECT_EQ(CLRFIL(d), 0);
  EXPECT_EQ(STPUSR(), 0);
}

}  // namespace
