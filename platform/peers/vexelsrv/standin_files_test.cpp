// File sets against vexel-standin: blocks encrypted with a file password
// (the password kept with the file and asked for again on open), and an
// index dropped from its set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxfile.h"
#include "vexel/vxidxset.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsess.h"
#include "vexel/vxsmall.h"

namespace {

using standin_test::StandIn;

class VxStandInFiles : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

std::string line_of(const std::string &trace, const std::string &fn) {
  std::string key = "fn=";
  key += fn;
  key += ' ';
  size_t at = trace.rfind(key);
  if (at == std::string::npos) return "";
  return trace.substr(at, trace.find('\n', at) - at);
}

TEST_P(VxStandInFiles, AFilePasswordTravelsEncryptedAndGuardsTheOpen) {
  std::vector<std::string> args = {"--flavour", GetParam()};
  StandIn s(args);
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("locked");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, "pw1", nullptr), 0);
  // The block went encrypted (mode byte 2): neither the password nor the
  // head's text is in the clear.
  std::string l = line_of(s.trace(), "8543");
  size_t d = l.find("data=");
  ASSERT_NE(d, std::string::npos);
  EXPECT_EQ(l.substr(d + 5, 2), "02");
  EXPECT_EQ(l.find("707731"), std::string::npos);  // "pw1"
  std::string rec = "K001abcd";
  ASSERT_EQ(ADDREC(f.tfilno, &rec[0]), 0);
  ASSERT_EQ(CLIFIL(&f), 0);
  struct Case {
    const char *what, *word;
    bool opens;
  };
  const Case kCases[] = {
      {"no password", nullptr, false}, {"another", "pw2", false}, {"a longer one", "pw1x", false},
      {"the one given", "pw1", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    FILNO n = OPNRFILX(0, "locked.dat", 0, c.word);
    EXPECT_EQ(n >= 0, c.opens);
    if (n < 0) {
      EXPECT_EQ(vxThrdGet()->suerr_cod, 12);
      continue;
    }
    EXPECT_EQ(DATENT(n), 1);
    EXPECT_EQ(CLRFIL(n), 0);
  }
  // The set by its definition, with and without the password.
  f.tfilno = -1;
  EXPECT_EQ(OPNIFILX(&f, nullptr, nullptr, "nope"), 12);
  ASSERT_EQ(OPNIFILX(&f, nullptr, nullptr, "pw1"), 0);
  char buf[8];
  ASSERT_EQ(EQLREC(f.tfilno + 1, const_cast<char *>("K001"), buf), 0);
  EXPECT_EQ(std::string(buf, 8), rec);
  ASSERT_EQ(CLIFIL(&f), 0);
  // A set without a password opens with any.
  f.pfilnam = const_cast<char *>("open");
  f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&f), 0);
  FILNO n = OPNRFILX(0, "open.dat", 0, "any");
  ASSERT_GE(n, 0);
  EXPECT_EQ(CLRFIL(n), 0);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_P(VxStandInFiles, AnIndexDroppedLeavesTheSetAndItsDefinition) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ISEG s0{0, 4, VXSEG_REGSEG}, s1{4, 2, VXSEG_REGSEG}, s2{6, 2, VXSEG_REGSEG};
  IIDX ix[3] = {{4, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr},
                {6, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr},
                {2, 0, 0, 0, 0, 1, &s2, nullptr, const_cast<char *>("third"), nullptr, nullptr}};
  IFIL f{};
  f.pfilnam = const_cast<char *>("drop");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 3, f.ix = ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILNO d = f.tfilno;
  for (const char *r : {"K001aaX1", "K002bbX2", "K003aaX3"}) ASSERT_EQ(ADDREC(d, const_cast<char *>(r)), 0);
  ASSERT_TRUE(exists(s.dir() + "/third.idx"));
  EXPECT_EQ(vxDROPIDX(d), 48);  // a data file
  // The middle index goes; the last keeps its number and its keys.
  ASSERT_EQ(vxDROPIDX(d + 2), 0);
  EXPECT_EQ(TSTFILNUM(d + 2), 0);  // its slot is free
  char buf[8];
  EXPECT_EQ(EQLREC(d + 3, const_cast<char *>("X3"), buf), 0);
  EXPECT_EQ(std::string(buf, 8), "K003aaX3");
  ASSERT_EQ(ADDREC(d, const_cast<char *>("K004ccX4")), 0);
  EXPECT_EQ(EQLREC(d + 3, const_cast<char *>("X4"), buf), 0);
  EXPECT_TRUE(exists(s.dir() + "/third.idx"));  // another index lives there
  // Dropping the index with a file of its own removes that file.
  ASSERT_EQ(vxDROPIDX(d + 3), 0);
  EXPECT_FALSE(exists(s.dir() + "/third.idx"));
  ASSERT_EQ(CLRFIL(d), 0);
  // Reopened from its stored definition: one index is left.
  FILNO r = OPNRFIL(0, "drop.dat", 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(DATENT(r), 4);
  EXPECT_EQ(TSTFILNUM(r + 1), 46);
  EXPECT_EQ(TSTFILNUM(r + 2), 0);
  EXPECT_EQ(EQLREC(r + 1, const_cast<char *>("K004"), buf), 0);
  EXPECT_EQ(CLRFIL(r), 0);
  EXPECT_EQ(STPUSR(), 0);
}

// A data file made alone, then indexes added to it for good and for the
// session, built again; the temporary ones go with the close.
TEST_P(VxStandInFiles, IndexesAddedToAnOpenDataFile) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ASSERT_EQ(CREDAT(5, "plain.dat", 8, 0, 0), 0);
  EXPECT_TRUE(exists(s.dir() + "/plain.dat"));
  EXPECT_EQ(GETFIL(5, 0), 8);
  for (const char *r : {"K001aaX1", "K002bbX2", "K003aaX3"}) ASSERT_EQ(ADDREC(5, const_cast<char *>(r)), 0);
  // For good: an index with duplicates on bytes 4-5.
  ISEG sg{4, 2, VXSEG_REGSEG};
  IIDX dup{6, 0, 1, 0, 0, 1, &sg, nullptr, nullptr, nullptr, nullptr};
  IFIL p{};
  p.pfilnam = const_cast<char *>("ignored");
  p.dfilno = 5, p.dreclen = 8, p.dnumidx = 1, p.ix = &dup, p.tfilno = -1;
  ASSERT_EQ(PRMIIDX(&p), 0);
  EXPECT_STREQ(p.pfilnam, "ignored");  // the copy went without a name
  ASSERT_EQ(p.tfilno, 6);
  // Positions travel in 8 bytes where an index leaves room for them; a
  // data file is a huge file only when made so, which this one was not.
  EXPECT_EQ(GETFIL(5, 26), 0);
  EXPECT_EQ(GETFIL(6, 26), 0);  // 4 bytes after its 2-byte key part
  // The data file's size (the same through an index), its permission
  // mask under mode 19 as under 23, and no partitions.
  struct stat sb;
  ASSERT_EQ(stat((s.dir() + "/plain.dat").c_str(), &sb), 0);
  EXPECT_EQ(GETFIL(5, 11), static_cast<LONG>(sb.st_size));
  EXPECT_EQ(vxGETHGH(), 0);  // the size's high word, not a word left unset
  EXPECT_EQ(GETFIL(6, 11), static_cast<LONG>(sb.st_size));
  EXPECT_EQ(vxGETHGH(), 0);
  EXPECT_EQ(GETFIL(5, 19), GETFIL(5, 23));
  EXPECT_EQ(GETFIL(5, 44), 0);
  char buf[8];
  ASSERT_EQ(GTEREC(6, const_cast<char *>("aa\0\0\0\0"), buf), 0);
  EXPECT_EQ(std::string(buf, 8), "K001aaX1");
  ASSERT_EQ(NXTREC(6, buf), 0);
  EXPECT_EQ(std::string(buf, 8), "K003aaX3");
  // For the session: a unique index that meets a key twice is refused
  // whole; one on bytes 6-7 is made and marked temporary.
  IIDX twice{2, 0, 0, 0, 0, 1, &sg, nullptr, nullptr, nullptr, nullptr};
  IFIL t{};
  t.dfilno = 5, t.dreclen = 8, t.dnumidx = 1, t.ix = &twice, t.tfilno = -1;
  EXPECT_EQ(TMPIIDXX(&t, 0, nullptr, nullptr), 2);
  EXPECT_EQ(TSTFILNUM(7), 0);
  ISEG sx{6, 2, VXSEG_REGSEG};
  IIDX uniq{2, 0, 0, 0, 0, 1, &sx, nullptr, nullptr, nullptr, nullptr};
  t.ix = &uniq;
  ASSERT_EQ(TMPIIDXX(&t, 0, nullptr, nullptr), 0);
  EXPECT_EQ(t.pfilnam, nullptr);  // given back as it was
  ASSERT_EQ(t.tfilno, 7);
  EXPECT_TRUE(((LOCLAUX *)vxThrdGet()->shauxl)[7].amsk & 0x20);
  ASSERT_EQ(EQLREC(7, const_cast<char *>("X3"), buf), 0);
  EXPECT_EQ(std::string(buf, 8), "K003aaX3");
  ASSERT_EQ(ADDREC(5, const_cast<char *>("K004ccX4")), 0);  // kept by every index
  EXPECT_EQ(EQLREC(7, const_cast<char *>("X4"), buf), 0);
  EXPECT_EQ(ADDREC(5, const_cast<char *>("K005ddX4")), 2);
  ASSERT_EQ(RBLIIDX(&p), 0);
  EXPECT_EQ(IDXENT(6), 4);
  ASSERT_EQ(CLRFIL(5), 0);
  // Reopened: the lasting index is part of the set, the temporary one gone.
  FILNO r = OPNRFIL(0, "plain.dat", 0);
  ASSERT_GE(r, 0);
  EXPECT_EQ(TSTFILNUM(r + 1), 46);
  EXPECT_EQ(TSTFILNUM(r + 2), 0);
  ASSERT_EQ(GTEREC(r + 1, const_cast<char *>("cc\0\0\0\0"), buf), 0);
  EXPECT_EQ(std::string(buf, 8), "K004ccX4");
  EXPECT_EQ(CLRFIL(r), 0);
  // A definition without a name packs its default blocks for its index
  // file alone (ASan: nothing read past them); the store wants a name.
  IFIL unnamed = p;
  unnamed.pfilnam = const_cast<char *>("");
  EXPECT_EQ(CREIFILX(&unnamed, nullptr, nullptr, 0, nullptr, nullptr), 198);
  // A superfile host is made (with the caller's extended block); an index
  // file alone is not; a name already there.
  XCREblk host{};
  host.x8mode = 0x10000;
  ASSERT_EQ(CREDATX8(8, "host.dat", 8, 0, 514, 0, nullptr, nullptr, &host), 0);
  EXPECT_TRUE(exists(s.dir() + "/host.dat"));
  ASSERT_EQ(CLSFIL(8, 0), 0);
  EXPECT_EQ(CREIDX(8, "alone.idx", 4, 0, 0, 0, 0, 0), 454);
  EXPECT_EQ(CREDAT(8, "plain.dat", 8, 0, 0), 12);
  EXPECT_EQ(CREDAT(8, "../out.dat", 8, 0, 0), 12);
  EXPECT_FALSE(exists(s.dir() + "/../out.dat"));
  // A data file with a password: its create block travels encrypted.
  ASSERT_EQ(CREDATX(8, "pw.dat", 8, 0, 0, 0, nullptr, "pw9"), 0);
  std::string l = line_of(s.trace(), "8332");
  EXPECT_NE(l.find("data=02"), std::string::npos);
  EXPECT_EQ(l.find("707739"), std::string::npos);
  ASSERT_EQ(CLSFIL(8, 0), 0);
  EXPECT_EQ(OPNFILX(8, "pw.dat", 0, "pw8"), 12);
  ASSERT_EQ(OPNFILX(8, "pw.dat", 0, "pw9"), 0);
  EXPECT_EQ(CLSFIL(8, 0), 0);
  EXPECT_EQ(STPUSR(), 0);
}

// Another connection holding the set keeps its indexes. The second
// process is forked before this one touches the client and reports
// through a pipe.
TEST(VxStandInDrop, NotWhileAnotherConnectionHasTheSet) {
  StandIn s;
  std::string name = s.name();
  int down[2], up[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(down[1]), close(up[0]);
    char go = 0, ok = 0;
    if (read(down[0], &go, 1) == 1 && INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) == 0 &&
        OPNRFIL(0, "shared.dat", 0x1) >= 0)
      ok = 1;
    (void)!write(up[1], &ok, 1);
    (void)!read(down[0], &go, 1);  // holds the set until told
    STPUSR();
    _exit(0);
  }
  close(down[0]), close(up[1]);
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("shared");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1, f.dfilmod = 0x1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&f), 0);
  FILNO mine = OPNRFIL(0, "shared.dat", 0x1);
  ASSERT_GE(mine, 0);
  char ok = 0;
  ASSERT_EQ(write(down[1], "g", 1), 1);
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(vxDROPIDX(mine + 1), 12);
  EXPECT_EQ(TSTFILNUM(mine + 1), 46);  // still open here
  ASSERT_EQ(write(down[1], "e", 1), 1);
  int st = 0;
  waitpid(child, &st, 0);
  EXPECT_EQ(CLRFIL(mine), 0);
  EXPECT_EQ(STPUSR(), 0);
  vxThrdTerm();
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInFiles, ::testing::Values("2", "1"));

}  // namespace

namespace {

// Without the long block form a create block may carry only the plain
// extended block (mode 0x10000): another is refused before sending.
TEST(VxStandInCreate, ShortBlocksTakeOnlyThePlainExtendedBlock) {
  StandIn s({"--options", "12"});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  size_t sent = s.trace().size();
  EXPECT_EQ(CREDATX8(3, "a.dat", 8, 0, 0, 0, nullptr, nullptr, nullptr), 454);  // a zero block of mode 2
  XCREblk huge{};
  huge.x8mode = 0x4;  // gets mode bit 2 as well
  EXPECT_EQ(CREDATX8(3, "a.dat", 8, 0, 0, 0, nullptr, nullptr, &huge), 454);
  EXPECT_EQ(s.trace().size(), sent);
  // The plain block is sent.
  EXPECT_EQ(CREDAT(3, "a.dat", 8, 0, 0), 0);
  EXPECT_NE(s.trace().size(), sent);
  EXPECT_EQ(STPUSR(), 0);
  vxThrdTerm();
}

}  // namespace
