// vexel-standin against the engine client: a real server process on a
// loopback port chosen at run time, logons right and wrong, the session
// calls in both byte orders, the faults it can play, and malformed frames
// that it must survive.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "standin_testlib.h"

namespace {

using standin_test::StandIn;
using standin_test::raw_connect;

class VxStandIn : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_F(VxStandIn, LogonSessionCallsAndLogoff) {
  StandIn s;
  ASSERT_NE(s.port(), 0);
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  vxgvars *g = vxThrdGet();
  EXPECT_EQ(g->svx_mxfil, 35);
  EXPECT_EQ(g->svxhugflg, 1);
  EXPECT_NE(s.trace().find("fn=12655 "), std::string::npos);
  // The password travelled only as the hashed answer.
  EXPECT_EQ(s.trace().find(std::string("secret")), std::string::npos);
  int32_t cfg[256];
  ASSERT_EQ(SYSCFG(cfg), 0);
  EXPECT_EQ(cfg[100], 64);
  EXPECT_EQ(cfg[172], 1);
  unsigned char ui[144];
  ASSERT_EQ(USERINFO(7, ui), 0);
  EXPECT_EQ(ui[2], 33);
  int32_t task;
  std::memcpy(&task, ui + 84, 4);
  EXPECT_EQ(task, 7);
  ASSERT_EQ(SETNODE("nodeA"), 0);
  ASSERT_EQ(SETNODE("nodeA"), 0);
  std::string t = s.trace();
  size_t first = t.find("fn=8307 "), second = t.find("fn=8307 ", first + 1);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(second, std::string::npos);  // the same name is sent once
  EXPECT_EQ(STPUSR(), 0);
  EXPECT_EQ(g->shlocl, nullptr);
  EXPECT_EQ(SYSCFG(cfg), 0);  // no connection: the local answer
  EXPECT_EQ(cfg[172], 129);
}

TEST_F(VxStandIn, RefusedAndPasswordlessLogons) {
  StandIn s;
  std::string name = s.name();
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "wrong", name.c_str()), 1131);
  EXPECT_EQ(vxThrdGet()->shlocl, nullptr);
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "nobody", "x", name.c_str()), 1131);
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "anonymous", "", name.c_str()), 0);
  EXPECT_EQ(STPUSR(), 0);
  EXPECT_EQ(INTISAMX4(10, -1, 4, 10, 33, "alice", "secret", name.c_str()), 11);
  EXPECT_EQ(INTISAM(10, 32, 4), 1138);
  EXPECT_EQ(INVEXELX4(10, 20, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  EXPECT_EQ(vxThrdGet()->svx_mxfil, 20);
  EXPECT_EQ(STPUSR(), 0);
  std::string bad = name + "^XYZ";
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", bad.c_str()), 143);
  // Nobody listening there: 133.
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", "#1@127.0.0.1^F_TCPIP"), 133);
  EXPECT_TRUE(s.alive());
}

TEST_F(VxStandIn, TheOtherByteOrderComesBackInTheClientsOrder) {
  StandIn s({"--flavour", "1"});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  EXPECT_EQ(vxThrdGet()->svxsflvr[0], 1);
  int32_t cfg[256];
  ASSERT_EQ(SYSCFG(cfg), 0);
  EXPECT_EQ(cfg[100], 64);
  EXPECT_EQ(cfg[1], 12);
  unsigned char ui[144];
  ASSERT_EQ(USERINFO(9, ui), 0);
  EXPECT_EQ(ui[2], 33);
  int32_t task;
  std::memcpy(&task, ui + 84, 4);
  EXPECT_EQ(task, 9);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandIn, ShortBlocksKeepAlivesAndHeartbeats) {
  for (const char *fault : {"keepalive", "heartbeat"}) {
    SCOPED_TRACE(fault);
    StandIn s({"--fault", fault, "--options", "0x80c"});
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
    EXPECT_EQ(vxThrdGet()->svxreqsiz, 24);
    EXPECT_EQ(vxThrdGet()->svxinpoff, 40);
    int32_t cfg[256];
    EXPECT_EQ(SYSCFG(cfg), 0);
    EXPECT_EQ(cfg[100], 64);
    EXPECT_EQ(STPUSR(), 0);
  }
}

TEST_F(VxStandIn, DamagedRepliesAndASilentServer) {
  {
    StandIn s({"--fault", "bad-checksum"});
    std::string name = s.name();
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 691);
  }
  {
    StandIn s({"--fault", "long-frame"});
    std::string name = s.name();
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 128);
    EXPECT_EQ(vxThrdGet()->shlocl, nullptr);
  }
  {
    StandIn s({"--fault", "silent"});
    std::string name = s.name();
    vxThrdGet()->svxsocktimeout = 2;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 809);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(secs, 1.9);
    EXPECT_LT(secs, 10);
    vxThrdGet()->svxsocktimeout = 0;
  }
}

TEST_F(VxStandIn, MalformedAndTruncatedFramesLeaveTheServerServing) {
  StandIn s;
  const std::vector<std::vector<unsigned char>> frames = {
      {0xff, 0xff, 0xff, 0x7f},                  // a length far beyond any message
      {0x80, 0x00, 0x00, 0x00, 1, 2, 3},         // a logon block cut short
      {0x04, 0x00, 0x00, 0x00, 1, 2, 3, 4},      // a logon block of 4 bytes
      {0x01},                                    // not even a length word
  };
  for (const auto &f : frames) {
    int fd = raw_connect(s.port());
    (void)!send(fd, f.data(), f.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    char b[64];
    while (recv(fd, b, sizeof b, 0) > 0) {
    }
    close(fd);
  }
  EXPECT_TRUE(s.alive());
  std::string name = s.name();
  EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandIn, AnAdministratorStopsTheServer) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  // Not an administrator: refused, the server lives on.
  EXPECT_EQ(STPSRVX("alice", "secret", name.c_str(), 0), 0);
  EXPECT_TRUE(s.alive());
  int32_t cfg[256];
  EXPECT_EQ(SYSCFG(cfg), 150);  // the instance is stopped and its session released
  EXPECT_EQ(vxThrdGet()->shlocl, nullptr);
  EXPECT_EQ(STPSRVX("root", "rootpw", name.c_str(), 0), 0);
  for (int i = 0; i < 200 && s.alive(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(s.alive());
}

// cust: 100-byte records, index 0 unique on bytes 0-9, index 1 with
// duplicates on bytes 10-29.
struct Cust {
  ISEG s0{0, 10, VXSEG_REGSEG}, s1{10, 20, VXSEG_REGSEG};
  IIDX ix[2]{};
  IFIL f{};
  explicit Cust(const char *name = "cust", COUNT mode = 0) {
    ix[0] = IIDX{10, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
    ix[1] = IIDX{20, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = 100;
    f.dfilmod = mode;
    f.dnumidx = 2;
    f.ix = ix;
    f.tfilno = -1;
  }
};

std::string rec(const char *k0, const char *k1) {
  std::string r(100, ' ');
  std::memcpy(&r[0], k0, std::strlen(k0));
  std::memcpy(&r[10], k1, std::strlen(k1));
  return r;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

TEST_F(VxStandIn, FileSetRecordsByKeyAndReopenedFromItsDefinition) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Cust c;
  ASSERT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(exists(s.dir() + "/cust.dat"));
  EXPECT_TRUE(exists(s.dir() + "/cust.idx"));
  const FILNO dat = c.f.tfilno, k0 = dat + 1, k1 = dat + 2;
  ASSERT_GE(dat, 0);
  for (auto &r : {rec("C003", "SMITH"), rec("C001", "JONES"), rec("C002", "SMITH")}) {
    std::string b = r;
    ASSERT_EQ(ADDREC(dat, &b[0]), 0);
  }
  EXPECT_EQ(DATENT(dat), 3);
  char buf[100];
  ASSERT_EQ(EQLREC(k0, const_cast<char *>("C002      "), buf), 0);
  EXPECT_EQ(std::string(buf, 100), rec("C002", "SMITH"));
  ASSERT_EQ(GTEREC(k0, const_cast<char *>("C0015     "), buf), 0);
  EXPECT_EQ(std::string(buf, 4), "C002");
  EXPECT_EQ(EQLREC(k0, const_cast<char *>("C009      "), buf), 101);
  // Index 1 order, duplicates by position: JONES, SMITH (C003), SMITH (C002).
  std::vector<std::string> order;
  for (int e = FRSREC(k1, buf); e == 0; e = NXTREC(k1, buf)) order.push_back(std::string(buf, 4));
  EXPECT_EQ(order, (std::vector<std::string>{"C001", "C003", "C002"}));
  EXPECT_EQ(NXTREC(k1, buf), 101);
  ASSERT_EQ(LSTREC(k1, buf), 0);
  ASSERT_EQ(PRVREC(k1, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "C003");
  // Rewriting the index-1 key moves the record to the end of index 1.
  ASSERT_EQ(EQLREC(k0, const_cast<char *>("C001      "), buf), 0);
  std::memcpy(buf + 10, "ZORRO", 5);
  ASSERT_EQ(RWTREC(dat, buf), 0);
  ASSERT_EQ(LSTREC(k1, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "C001");
  // A duplicate on the unique index names that index.
  std::string dup = rec("C002", "OTHER");
  EXPECT_EQ(ADDREC(dat, &dup[0]), 2);
  EXPECT_EQ(vxThrdGet()->sisam_fil, k0);
  EXPECT_EQ(DATENT(dat), 3);
  // Two index contexts on index 1 keep their own positions.
  int32_t c1 = OPNICON(dat, k1, 0), c2 = OPNICON(dat, k1, 0);
  ASSERT_GT(c1, 0);
  ASSERT_GT(c2, 0);
  EXPECT_NE(c1, c2);
  EXPECT_EQ(vxl_geticon(c1, vxThrdGet()), dat);
  ASSERT_EQ(CHGICON(c1), 0);
  ASSERT_EQ(FRSREC(k1, buf), 0);  // C003 (SMITH)
  ASSERT_EQ(CHGICON(c2), 0);
  ASSERT_EQ(LSTREC(k1, buf), 0);  // C001 (ZORRO), the last
  ASSERT_EQ(CHGICON(c1), 0);
  ASSERT_EQ(NXTREC(k1, buf), 0);
  EXPECT_EQ(std::string(buf, 4), "C002");  // after C003, not past the last
  ASSERT_EQ(CHGICON(c2), 0);
  EXPECT_EQ(NXTREC(k1, buf), 101);
  EXPECT_EQ(CLSICON(c1), 0);
  EXPECT_EQ(CLSICON(c2), 0);
  EXPECT_EQ(vxl_geticon(c1, vxThrdGet()), -1);
  EXPECT_EQ(CHGICON(c1), 26);
  // Key counts over an index; a missing bound is its start or its end.
  EXPECT_EQ(ESTKEY(k1, nullptr, nullptr), 3);
  EXPECT_EQ(RNGENT(k0, const_cast<char *>("C001      "), const_cast<char *>("C002      ")), 2);
  EXPECT_EQ(RNGENT(k0, const_cast<char *>("C002      "), nullptr), 2);
  // GETFIL from the local descriptions.
  EXPECT_EQ(GETFIL(dat, 1), 100);
  EXPECT_EQ(GETFIL(k1, 1), 20);
  EXPECT_EQ(GETFIL(k1, 4), dat);
  EXPECT_EQ(GETFIL(k1, 5), 0);
  EXPECT_EQ(GETFIL(k1, 6), 1);
  EXPECT_EQ(GETFIL(k0, 6), 0);
  EXPECT_EQ(GETFIL(k1, 7), 0);  // the first word of its segment list
  vxgvars *g = vxThrdGet();
  EXPECT_EQ(vxgetseginfo(k1, 0, 3, g), 10);
  EXPECT_EQ(vxgetseginfo(k1, 0, 1, g), 20);
  EXPECT_EQ(vxgetseginfo(k1, 0, 2, g), VXSEG_REGSEG);
  EXPECT_EQ(vxgetseginfo(k1, 1, 1, g), -1);  // one segment only
  EXPECT_EQ(vxgetseginfo(k1, 0, 4, g), -1);
  EXPECT_EQ(vxsetnlkey(k1, 0x10, g), 0);
  EXPECT_EQ(GETFIL(k1, 7), 0x10);
  EXPECT_EQ(vxsetnlkey(k1, 0, g), 0);
  EXPECT_EQ(GETFIL(k1, 7), 0);
  EXPECT_EQ(GETFIL(dat, 7), -1);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 48);
  ASSERT_EQ(CLIFIL(&c.f), 0);
  EXPECT_EQ(c.f.tfilno, -1);
  EXPECT_EQ(DATENT(dat), 0);  // the slot is free again
  EXPECT_EQ(vxThrdGet()->suerr_cod, 26);
  // Reopened by name from its stored definition: the same indexes.
  FILNO r = OPNRFIL(0, "cust.dat", 0x1);
  ASSERT_GE(r, 0);
  EXPECT_EQ(GETFIL(r + 1, 1), 10);
  EXPECT_EQ(GETFIL(r + 2, 6), 1);
  EXPECT_EQ(GETFIL(r + 3, 1), -1);
  ASSERT_EQ(EQLREC(r + 1, const_cast<char *>("C003      "), buf), 0);
  EXPECT_EQ(std::string(buf + 10, 5), "SMITH");
  EXPECT_EQ(CLRFIL(r), 0);
  EXPECT_EQ(GETFIL(r + 1, 1), -1);
  EXPECT_EQ(STPUSR(), 0);
}

// Keys made on the client find what the server stored: an integer index
// orders by value only when the target is transformed, and the position
// after a duplicate index's key picks one of equal keys.
TEST_F(VxStandIn, ClientKeysFindRecordsByValueAndByPosition) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  // nums: 16-byte records, index 0 unique on the integer at 0, index 1
  // with duplicates on bytes 4-11 and room for the position.
  ISEG s0{0, 4, VXSEG_INTSEG}, s1{4, 8, VXSEG_REGSEG};
  IIDX ix[2]{};
  ix[0] = IIDX{4, 0, 0, 0, 0, 1, &s0, nullptr, nullptr, nullptr, nullptr};
  ix[1] = IIDX{12, 0, 1, 0, 0, 1, &s1, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("nums");
  f.dfilno = -1, f.dreclen = 16, f.dnumidx = 2, f.ix = ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = f.tfilno, k0 = dat + 1, k1 = dat + 2;
  auto make = [](uint32_t v, const char *k) {
    std::string r(16, ' ');
    std::memcpy(&r[0], &v, 4);
    std::memcpy(&r[4], k, std::strlen(k));
    return r;
  };
  const std::string r256 = make(256, "SAME"), r1 = make(1, "SAME"), r2 = make(2, "OTHER");
  for (auto r : {r256, r1, r2}) ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  char buf[16];
  std::vector<uint32_t> order;
  for (int e = FRSREC(k0, buf); e == 0; e = NXTREC(k0, buf)) {
    uint32_t v;
    std::memcpy(&v, buf, 4);
    order.push_back(v);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{1, 2, 256}));
  // The first value at or above 3 is 256.
  uint32_t three = 3;
  unsigned char t[12] = {};
  std::memcpy(t, &three, 4);
  ASSERT_NE(TFRMKEY(k0, t), nullptr);
  ASSERT_EQ(GTEREC(k0, t, buf), 0);
  EXPECT_EQ(std::string(buf, 16), r256);
  // Each record's own key, with its position, finds it among equal keys.
  LONG pos[2];
  int i = 0;
  for (const std::string *r : {&r256, &r1}) {
    ASSERT_EQ(frmkey(k0, const_cast<char *>(r->data()), t, 0, 16), 4);
    ASSERT_EQ(EQLREC(k0, t, buf), 0);
    pos[i++] = GETCURP(dat);
  }
  ASSERT_NE(pos[0], pos[1]);
  i = 0;
  for (const std::string *r : {&r256, &r1}) {
    std::memset(t, 0, sizeof t);
    ASSERT_EQ(frmkey(k1, const_cast<char *>(r->data()), t, pos[i++], 16), 8);
    ASSERT_EQ(GTEREC(k1, t, buf), 0);
    EXPECT_EQ(std::string(buf, 16), *r);
  }
  // Keys read back from the index return to record form.
  std::memcpy(t, r256.data(), 4);
  ASSERT_NE(TFRMKEY(k0, t), nullptr);
  ASSERT_NE(uTFRMKEY(k0, t), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(t), 4), r256.substr(0, 4));
  EXPECT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandIn, NamesLeavingTheDataDirectoryCreateNothing) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  std::string outside = s.dir() + "/../" + s.dir().substr(s.dir().rfind('/') + 1) + "-escape";
  std::string abs = "/tmp/vexel-standin-escape-" + std::to_string(getpid());
  for (const std::string &n : {std::string("../cust"), std::string("sub/../../cust"), outside, abs}) {
    Cust c(n.c_str());
    EXPECT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 12) << n;
    EXPECT_EQ(c.f.tfilno, -1);
  }
  EXPECT_FALSE(exists(s.dir() + "/../cust.dat"));
  EXPECT_FALSE(exists(outside + ".dat"));
  EXPECT_FALSE(exists(abs + ".dat"));
  EXPECT_FALSE(exists(abs + ".idx"));
  EXPECT_EQ(OPNRFIL(0, "../cust.dat", 0x1), -1);
  EXPECT_EQ(STPUSR(), 0);
}

// A definition with an empty name still packs a data file's extended
// block: the default blocks made for it must cover that one too (ASan
// sees a read past them otherwise). The server refuses the nameless set.
TEST_F(VxStandIn, ANamelessDefinitionIsRefusedWithoutReadingPastItsBlocks) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Cust c("");
  EXPECT_NE(CREIFILX(&c.f, nullptr, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(c.f.tfilno, -1);
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandIn, VariableRecordsOpenModesAndLocksBetweenConnections) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Cust c("vcust", 0x4);
  ASSERT_EQ(CREIFILX8(&c.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = c.f.tfilno;
  std::string big = rec("V001", "LONG") + std::string(2900, 'x');
  ASSERT_EQ(ADDVREC(dat, &big[0], 3000), 0);
  LONG pos = GETCURP(dat);
  ASSERT_GT(pos, 0);
  char small[100];
  VRLEN len = 100;
  EXPECT_EQ(REDIVREC(dat, pos, small, &len), 153);
  EXPECT_EQ(len, 3000);
  std::vector<char> all(3000);
  len = 3000;
  ASSERT_EQ(REDIVREC(dat, pos, all.data(), &len), 0);
  EXPECT_EQ(std::string(all.data(), 3000), big);
  // Rewritten shorter, then read in physical order and deleted.
  EXPECT_EQ(GETVLEN(dat), 3000);
  ASSERT_EQ(RWTVREC(dat, &big[0], 500), 0);
  EXPECT_EQ(GETVLEN(dat), 500);
  std::string second = rec("V002", "SHORT") + std::string(20, 'y');
  ASSERT_EQ(ADDVREC(dat, &second[0], 120), 0);
  len = 3000;
  ASSERT_EQ(FRSVREC(dat, all.data(), &len), 0);
  EXPECT_EQ(len, 500);
  len = 3000;
  ASSERT_EQ(NXTVREC(dat, all.data(), &len), 0);
  EXPECT_EQ(len, 120);
  EXPECT_EQ(std::string(all.data(), 4), "V002");
  ASSERT_EQ(DELVREC(dat), 0);
  EXPECT_EQ(DATENT(dat), 1);
  ASSERT_EQ(CLIFIL(&c.f), 0);
  // Shared now, so that a second connection may open it too.
  c.f.dfilmod = 0x1 | 0x4;
  ASSERT_EQ(OPNIFIL(&c.f), 0);
  ASSERT_EQ(LOKREC(c.f.tfilno, VXLOK_WRITE, pos), 0);
  std::atomic<int> step{0};
  int other_open = -1, held = -1, freed = -1, excl = -1, excl_sys = 0, tested = -1;
  std::thread t([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) != 0) return;
    Cust o("vcust", 0x4);  // exclusive: refused while the first holds it
    excl = OPNIFIL(&o.f);
    excl_sys = vxThrdGet()->ssysiocod;
    o.f.dfilmod = 0x1 | 0x4;
    other_open = OPNIFIL(&o.f);
    held = LOKREC(o.f.tfilno, VXLOK_WRITE, pos);
    if (LOKREC(o.f.tfilno, VXLOK_QUERY, pos) == 0) tested = vxThrdGet()->ssysiocod;
    step = 1;
    while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    freed = LOKREC(o.f.tfilno, VXLOK_WRITE, pos);
    CLIFIL(&o.f);
    STPUSR();
    step = 3;
  });
  while (step != 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(LOKREC(c.f.tfilno, VXLOK_FREE, pos), 0);
  step = 2;
  while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  t.join();
  EXPECT_EQ(excl, 12);
  EXPECT_EQ(excl_sys, -8);
  EXPECT_EQ(other_open, 0);
  EXPECT_EQ(held, 42);
  EXPECT_EQ(tested, 0);  // the query answers the asker's own lock: none, the other holds it
  EXPECT_EQ(freed, 0);
  EXPECT_EQ(CLIFIL(&c.f), 0);
  EXPECT_EQ(DELIFIL(&c.f), 22);  // closed: no number to name
  ASSERT_EQ(OPNIFIL(&c.f), 0);
  EXPECT_EQ(DELIFIL(&c.f), 0);
  EXPECT_FALSE(exists(s.dir() + "/vcust.dat"));
  EXPECT_EQ(STPUSR(), 0);
}

TEST_F(VxStandIn, SerialNumbersComeBackIntoTheRecordAndLongKeysAreNotCounted) {
  StandIn s;
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  // ser: 20-byte records, index 0 the serial number in bytes 0-3.
  ISEG srl{0, 4, VXSEG_SRLSEG}, nam{4, 16, VXSEG_REGSEG};
  IIDX ix[2] = {{4, 0, 0, 0, 0, 1, &srl, nullptr, nullptr, nullptr, nullptr},
                {16, 0, 1, 0, 0, 1, &nam, nullptr, nullptr, nullptr, nullptr}};
  IFIL f{};
  f.pfilnam = const_cast<char *>("ser");
  f.dfilno = -1, f.dreclen = 20, f.dnumidx = 2, f.ix = ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = f.tfilno;
  EXPECT_EQ(GETFIL(dat, 42), 1);  // the serial field at offset 0, plus 1
  EXPECT_EQ(GETFIL(dat, 43), 4);
  for (int32_t want : {1, 2, 3}) {
    char r[20];
    std::memset(r, 0, 4);
    std::memcpy(r + 4, "name            ", 16);
    ASSERT_EQ(ADDREC(dat, r), 0);
    int32_t got;
    std::memcpy(&got, r, 4);
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(SERIALNUM(dat), 3);
  char r[20];
  ASSERT_EQ(LSTREC(dat + 1, r), 0);
  int32_t last;
  std::memcpy(&last, r, 4);
  EXPECT_EQ(last, 3);
  ASSERT_EQ(PUTHDR(dat, 100, 1), 0);  // mode 1 sets the serial counter
  ASSERT_EQ(ADDREC(dat, r), 0);
  std::memcpy(&last, r, 4);
  EXPECT_EQ(last, 101);
  // With operation bit 0x80000 on, a serial-number read advances the
  // counter and answers the new value; off again, it only reads.
  ASSERT_GE(SETOPS(0x80000, 2), 0);
  EXPECT_EQ(SERIALNUM(dat), 102);
  EXPECT_EQ(SERIALNUM(dat), 103);
  SETOPS(0x80000, 0);
  EXPECT_EQ(SERIALNUM(dat), 103);
  EXPECT_EQ(SERIALNUM(dat), 103);
  ASSERT_EQ(CLIFIL(&f), 0);
  EXPECT_EQ(GETFIL(dat + 1, 1), -1);  // the indexes went with it (by the key map)

  // An index key longer than a key field of ESTKEY and RNGENT.
  ISEG wide{0, 1100, VXSEG_REGSEG};
  IIDX wx{1100, 0, 0, 0, 0, 1, &wide, nullptr, nullptr, nullptr, nullptr};
  IFIL w{};
  w.pfilnam = const_cast<char *>("wide");
  w.dfilno = -1, w.dreclen = 1200, w.dnumidx = 1, w.ix = &wx, w.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&w, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ESTKEY(w.tfilno + 1, nullptr, nullptr), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 153);
  EXPECT_EQ(RNGENT(w.tfilno + 1, nullptr, nullptr), 0);
  EXPECT_EQ(s.trace().find("fn=717 "), std::string::npos);
  EXPECT_EQ(s.trace().find("fn=724 "), std::string::npos);
  EXPECT_EQ(STPUSR(), 0);
}

// Bad numbers on the command line end the start with the usage message
// and status 2, before anything is served (a port is not cut to 16 bits,
// a flavour other than 1 or 2 is not taken as the native order).
TEST(VxStandInArgs, BadNumbersGiveTheUsageAndStatus2) {
  char tmpl[] = "/tmp/standin-args-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::vector<std::string> kBad[] = {
      {"--port", "abc"},  {"--port", "99999"},        {"--port", "-1"},          {"--port", ""},
      {"--port", "12x"},  {"--flavour", "3"},         {"--flavour", "0"},        {"--flavour", "x"},
      {"--lock-timeout", "0"}, {"--lock-timeout", "61"}, {"--lock-timeout", "5s"},
  };
  for (const auto &bad : kBad) {
    SCOPED_TRACE(bad[0] + " '" + bad[1] + "'");
    // A server that started anyway is ended by the time-out (status 124).
    std::string cmd = "timeout 10 " + std::string(STANDIN_PROGRAM) + " --data " + dir + " --port-file " + dir +
                      "/port " + bad[0] + " '" + bad[1] + "' 2>" + dir + "/err";
    int rc = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    EXPECT_EQ(standin_test::slurp(dir + "/err").rfind("usage: vexel-standin", 0), 0u) << standin_test::slurp(dir + "/err");
  }
  (void)!system(("rm -rf " + dir).c_str());
}

}  // namespace
