// Parameter-file sessions against vexel-standin: CREISAMX4 creates the
// file sets a parameter file names and OPNISAMX4 opens them under its
// numbers (both byte orders), the file count the reply ends in, the
// errors that leave the instance clean, the logon that tells a position
// (13273) and the failover notices a logon follows at most.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxopt.h"
#include "vexel/vxsess.h"

// Called after each connect of a logon (libvxlink's test hook).
extern "C" void (*vx_logon_connected_hook)(void);

namespace {

using standin_test::StandIn;

// cust (16-byte records) with two unique indexes takes numbers 0 to 2,
// ordr (8-byte records) with one index 5 and 6; ten file numbers asked.
const char *kParams =
    "# the order entry files\n"
    "FILES 10\n"
    "SET 0 cust 16 0\n"
    "INDEX 4 0 0\n"
    "SEG 0 4 0\n"
    "INDEX 8 0 0   # the name\n"
    "SEG 4 8 0\n"
    "\n"
    "SET 5 ordr 8 0\n"
    "INDEX 4 0 0\n"
    "SEG 0 4 0\n";

void write_file(const std::string &path, const std::string &text) {
  std::ofstream f(path);
  f << text;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

std::string line_of(const std::string &trace, const std::string &fn) {
  std::string key = "fn=";
  key += fn;
  key += ' ';
  size_t at = trace.rfind(key);
  if (at == std::string::npos) return "";
  return trace.substr(at, trace.find('\n', at) - at);
}

// Nothing of a session is left: no file table, header or transport.
void expect_clean(const char *what) {
  SCOPED_TRACE(what);
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->shlocl, nullptr);
  EXPECT_EQ(g->shauxl, nullptr);
  EXPECT_EQ(g->svxlqmsg, nullptr);
  EXPECT_EQ(g->scommGbls[0], nullptr);
}

class VxStandInIsam : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_P(VxStandInIsam, CreatesAndOpensTheFilesOfAParameterFile) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  write_file(s.dir() + "/app.prm", kParams);
  ASSERT_EQ(CREISAMX4("app.prm", 33, "alice", "secret", name.c_str(), 0, nullptr, nullptr), 0);
  EXPECT_TRUE(exists(s.dir() + "/cust.dat"));
  EXPECT_TRUE(exists(s.dir() + "/cust.idx"));
  EXPECT_TRUE(exists(s.dir() + "/ordr.dat"));
  // The file records of the reply describe the numbers the file gave.
  vxgvars *g = vxThrdGet();
  ASSERT_NE(g->shlocl, nullptr);
  ASSERT_EQ(g->svx_mxfil, 13);
  const LOCLFILE *lf = (const LOCLFILE *)g->shlocl;
  struct Slot {
    int fno, typ, len, rev;
  };
  const Slot kSlots[] = {{0, 0, 16, -1}, {1, 1, 4, 0}, {2, 1, 8, 0}, {3, -1, 0, -1},
                         {5, 0, 8, -1},  {6, 1, 4, 5}, {7, -1, 0, -1}};
  for (const Slot &c : kSlots) {
    SCOPED_TRACE(c.fno);
    EXPECT_EQ(lf[c.fno].lftyp, c.typ);
    EXPECT_EQ(lf[c.fno].lflen, c.len);
    if (c.typ >= 0) {
      EXPECT_EQ(lf[c.fno].lfrev, c.rev);
    }
  }
  char r1[] = "K001Alice   ....", r2[] = "K002Bob     ....", o1[] = "O001K002";
  ASSERT_EQ(ADDREC(0, r1), 0);
  ASSERT_EQ(ADDREC(0, r2), 0);
  ASSERT_EQ(ADDREC(5, o1), 0);
  ASSERT_EQ(CLISAM(), 0);
  expect_clean("after CLISAM");

  ASSERT_EQ(OPNISAMX4("app.prm", 33, "alice", "secret", name.c_str(), nullptr), 0);
  g = vxThrdGet();
  EXPECT_EQ(g->svx_mxfil, 13);
  EXPECT_EQ(g->ssrtknm, 12);
  EXPECT_EQ(DATENT(0), 2);
  char buf[17] = {};
  char k2[] = "K002", bob[] = "Bob     ", o[] = "O001";
  ASSERT_EQ(EQLREC(1, k2, buf), 0);
  EXPECT_EQ(std::string(buf, 16), r2);
  std::memset(buf, 0, sizeof buf);
  ASSERT_EQ(EQLREC(2, bob, buf), 0);
  EXPECT_EQ(std::string(buf, 16), r2);
  std::memset(buf, 0, sizeof buf);
  ASSERT_EQ(EQLREC(6, o, buf), 0);
  EXPECT_EQ(std::string(buf, 8), o1);
  ASSERT_EQ(CLISAM(), 0);
}

// Nine data files 0 to 8 (more records than a block whose counts were not
// turned for the server would have room for).
std::string nine_sets() {
  std::string t;
  for (int i = 0; i < 9; i++) t += "SET " + std::to_string(i) + " d" + std::to_string(i) + " 8 0\n";
  return t;
}

// The file count is the last 4 bytes of the reply: ten numbers asked give
// three more for the session's own files; without "FILES" the numbers the
// sets take.
TEST_P(VxStandInIsam, TheReplysFileCountSizesTheTables) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  struct Case {
    const char *what, *text;
    int mxfil;
  };
  const std::string nine = nine_sets();
  const Case kCases[] = {
      {"ten asked", "FILES 10\nSET 0 a 8 0\nINDEX 4 0 0\nSEG 0 4 0\n", 13},
      {"as the sets take", "SET 2 b 8 0\nINDEX 4 0 0\nSEG 0 4 0\nINDEX 2 0 0\nSEG 4 2 0\n", 8},
      {"more than asked", "FILES 2\nSET 3 c 8 0\n", 7},
      {"nine sets", nine.c_str(), 12},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    write_file(s.dir() + "/count.prm", c.text);
    ASSERT_EQ(CREISAMX4("count.prm", 33, "alice", "secret", name.c_str(), 0, nullptr, nullptr), 0);
    vxgvars *g = vxThrdGet();
    EXPECT_EQ(g->svx_mxfil, c.mxfil);
    EXPECT_EQ(g->stmpdat, c.mxfil - 3);
    EXPECT_EQ(g->ssrtdat, c.mxfil - 2);
    EXPECT_EQ(g->ssrtknm, c.mxfil - 1);
    ASSERT_EQ(CLISAM(), 0);
  }
}

// The ISAM block reaches the server in its order: the logon block's
// numbers and the permission mask turned, the texts as they are.
TEST_P(VxStandInIsam, TheBlockTravelsInTheServersOrder) {
  const bool big = std::string(GetParam()) == "1";
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  write_file(s.dir() + "/app.prm", kParams);
  ASSERT_EQ(CREISAMX4("app.prm", 33, "alice", "secret", name.c_str(), 0x01020304, "grp", nullptr), 0);
  ASSERT_EQ(CLISAM(), 0);
  std::string l = line_of(s.trace(), "12634");
  size_t d = l.find("data=");
  ASSERT_NE(d, std::string::npos);
  std::string data = l.substr(d + 5);
  ASSERT_EQ(data.size(), 676u * 2);
  auto at = [&](size_t off, size_t n) { return data.substr(off * 2, n * 2); };
  EXPECT_EQ(at(0, 2), big ? "0800" : "0008");  // files: the parameter limit 2048
  EXPECT_EQ(at(2, 2), big ? "0021" : "2100");  // user profile 33
  EXPECT_EQ(at(372, 4), big ? "01020304" : "04030201");
  EXPECT_EQ(at(16, 5), standin_test::hex_of("alice"));
  EXPECT_EQ(at(48, 64), std::string(128, '0'));  // the password left the block before it went
  EXPECT_EQ(at(376, 4), standin_test::hex_of("grp") + "00");
  EXPECT_EQ(at(418, 8), standin_test::hex_of("app.prm") + "00");
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, VxStandInIsam, ::testing::Values("2", "1"));

class VxStandInIsamErrors : public ::testing::Test {
 protected:
  void TearDown() override {
    vx_logon_connected_hook = nullptr;
    setCurrentFailoverUniqueID("");
    vxThrdTerm();
  }
};

// A parameter file that cannot be had gives the stand-in's error; the
// logon is undone (connection, header and tables gone) and the instance
// takes the next session.
TEST_F(VxStandInIsamErrors, AFailedSessionLeavesTheInstanceClean) {
  StandIn s;
  std::string name = s.name();
  write_file(s.dir() + "/app.prm", kParams);
  write_file(s.dir() + "/bad.prm", "SET 0 cust\n");
  write_file(s.dir() + "/unknown.prm", "SET 0 cust 16 0\nKEY 4\n");
  write_file(s.dir() + "/overlap.prm", "SET 0 one 8 0\nINDEX 4 0 0\nSEG 0 4 0\nSET 1 two 8 0\n");
  char out_t[] = "/tmp/isam-out-XXXXXX";
  std::string out_dir = mkdtemp(out_t);
  write_file(out_dir + "/p.prm", "SET 0 escaped 8 0\n");
  std::string outside = out_dir + "/p.prm";
  struct Case {
    const char *what;
    std::string file;
    bool create;
    int16_t err;
  };
  const Case kCases[] = {
      {"no such file", "nothere.prm", false, 12},
      {"an absolute name outside the directory", outside, true, 12},
      {"a name that climbs out", "../" + out_dir.substr(5) + "/p.prm", true, 12},
      {"an empty name", "", false, 12},
      {"a line short of its numbers", "bad.prm", false, 198},
      {"an unknown keyword", "unknown.prm", false, 198},
      {"sets on the same numbers", "overlap.prm", true, 46},
      {"the sets not made yet", "app.prm", false, 12},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    int16_t e = c.create ? CREISAMX4(c.file.c_str(), 33, "alice", "secret", name.c_str(), 0, nullptr, nullptr)
                         : OPNISAMX4(c.file.c_str(), 33, "alice", "secret", name.c_str(), nullptr);
    EXPECT_EQ(e, c.err);
    EXPECT_EQ(vxThrdGet()->sisam_err, c.err);
    expect_clean(c.what);
  }
  EXPECT_FALSE(exists(out_dir + "/escaped.dat"));
  EXPECT_FALSE(exists(s.dir() + "/escaped.dat"));
  (void)!system(("rm -rf " + out_dir).c_str());
  // Made once; a second create finds them there (19).
  ASSERT_EQ(CREISAMX4("app.prm", 33, "alice", "secret", name.c_str(), 0, nullptr, nullptr), 0);
  ASSERT_EQ(CLISAM(), 0);
  EXPECT_EQ(CREISAMX4("app.prm", 33, "alice", "secret", name.c_str(), 0, nullptr, nullptr), 19);
  expect_clean("a second create");
  ASSERT_EQ(OPNISAMX4("app.prm", 33, "alice", "secret", name.c_str(), nullptr), 0);
  EXPECT_EQ(vxThrdGet()->svx_mxfil, 13);
  ASSERT_EQ(CLISAM(), 0);
}

// The files' password: the block travels as it is, the stand-in's trace
// shows it as zeros; the files it made open with it alone.
TEST_F(VxStandInIsamErrors, TheFilesPasswordGuardsTheOpenAndStaysOutOfTheTrace) {
  StandIn s;
  std::string name = s.name();
  write_file(s.dir() + "/app.prm", kParams);
  ASSERT_EQ(CREISAMX4("app.prm", 33, "alice", "secret", name.c_str(), 0, nullptr, "fpw9"), 0);
  ASSERT_EQ(CLISAM(), 0);
  std::string l = line_of(s.trace(), "12634");
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.find(standin_test::hex_of("fpw9")), std::string::npos);
  EXPECT_NE(l.find(standin_test::hex_of("app.prm")), std::string::npos);
  struct Case {
    const char *what, *word;
    int16_t err;
  };
  const Case kCases[] = {{"none", nullptr, 12}, {"another", "fpw8", 12}, {"the one given", "fpw9", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OPNISAMX4("app.prm", 33, "alice", "secret", name.c_str(), c.word), c.err);
    if (c.err) expect_clean(c.what);
    else EXPECT_EQ(CLISAM(), 0);
  }
}

// Code 13273: a logon whose reply's position word comes back (the stand-in
// tells the connection's number); 0 after an error.
TEST_F(VxStandInIsamErrors, TheLogonThatTellsAPosition) {
  StandIn s;
  std::string name = s.name();
  auto block = [](const std::string &server) {
    std::string b(372, '\0');
    b[0] = b[1] = '\xff';          // files -1
    b[2] = 33;                     // user profile
    b[12] = 20;                    // files32
    std::memcpy(&b[16], "alice", 5);
    std::memcpy(&b[48], "secret", 6);
    std::memcpy(&b[112], server.data(), server.size());
    return b;
  };
  ASSERT_EQ(vxThrdInit(3, 0, nullptr) == 0 || vxThrdGet() != nullptr, true);
  ASSERT_NE(vxThrdClr(), nullptr);
  std::string b = block(name);
  int32_t pos = -5;
  ASSERT_EQ(vexel(13273, 0, &b[0], &pos, nullptr, nullptr, 0), 0);
  EXPECT_GT(pos, 0);
  EXPECT_EQ(vxThrdGet()->svx_mxfil, 23);
  EXPECT_EQ(b.substr(48, 64), std::string(64, '\0'));  // the password left the block
  ASSERT_EQ(CLISAM(), 0);
  // A port where nobody listens: the logon fails, the position is 0.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0);
  socklen_t al = sizeof a;
  getsockname(fd, (sockaddr *)&a, &al);
  std::string dead = "#" + std::to_string(ntohs(a.sin_port)) + "@127.0.0.1";
  b = block(dead);
  pos = -5;
  EXPECT_EQ(vexel(13273, 0, &b[0], &pos, nullptr, nullptr, 0), 133);
  EXPECT_EQ(pos, 0);
  close(fd);
  expect_clean("a failed logon");
}

// A failover notice during the logon repeats it; notices that keep coming
// end it after 16 repeats with 133.
int g_notices = 0, g_connects = 0;
void change_failover_id() {
  if (g_connects++ < g_notices) setCurrentFailoverUniqueID(("notice-" + std::to_string(g_connects)).c_str());
}

TEST_F(VxStandInIsamErrors, FailoverNoticesRepeatTheLogonAtMost16Times) {
  StandIn s;
  std::string name = s.name();
  struct Case {
    int notices;
    int16_t err;
    int connects;
  };
  const Case kCases[] = {{0, 0, 1}, {3, 0, 4}, {16, 0, 17}, {17, 133, 17}, {1000, 133, 17}};
  vx_logon_connected_hook = change_failover_id;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.notices);
    g_notices = c.notices, g_connects = 0;
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), c.err);
    EXPECT_EQ(g_connects, c.connects);
    if (c.err) {
      EXPECT_EQ(vxThrdGet()->sisam_err, c.err);
      expect_clean("given up");
    } else {
      EXPECT_EQ(vxThrdGet()->svx_mxfil, 35);
      EXPECT_EQ(CLISAM(), 0);
    }
  }
  vx_logon_connected_hook = nullptr;
  setCurrentFailoverUniqueID("");
}

}  // namespace
