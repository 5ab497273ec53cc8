// Automatic time-stamp fields, extended create blocks read back and
// blocking reads with a condition against vexel-standin.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxnum.h"
#include "vexel/vxschema.h"
#include "vexel/vxsec.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

using standin_test::StandIn;

constexpr int kRec = 20;

// 20-byte records: Code (8 bytes, the index), Stamp (a timestamp at 8),
// Amount (a 4-byte integer at 16).
struct Stamped {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{};
  IFIL f{};
  explicit Stamped(const char *name) {
    ix = IIDX{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1;
    f.dreclen = kRec;
    f.dnumidx = 1;
    f.ix = &ix;
    f.tfilno = -1;
  }
};

int16_t keep_schema(FILNO datno, int stamp_type = VX_TIMES) {
  DATOBJ fields[3] = {};
  fields[0].fsymb = const_cast<char *>("Code"), fields[0].ftype = VX_FSTRING, fields[0].flen = 8;
  fields[1].fsymb = const_cast<char *>("Stamp"), fields[1].ftype = (UCOUNT)stamp_type, fields[1].flen = 8;
  fields[2].fsymb = const_cast<char *>("Amount"), fields[2].ftype = VX_INT4, fields[2].flen = 4;
  return PUTDODAX(datno, fields, 3, 0);
}

std::string record(const char *code, int32_t amount) {
  std::string r(kRec, '\0');
  std::memset(&r[0], ' ', 8);
  std::memcpy(&r[0], code, std::strlen(code));
  std::memcpy(&r[16], &amount, 4);
  return r;
}

double stamp_of(const std::string &r) {
  double d;
  std::memcpy(&d, &r[8], 8);
  return d;
}

class VxStandInStamp : public standin_test::LoggedOn {
 protected:
  std::string read(FILNO key, const char *code) {
    std::string r(kRec, '\0'), k(8, ' ');
    std::memcpy(&k[0], code, std::strlen(code));
    EXPECT_EQ(EQLREC(key, &k[0], &r[0]), 0) << code;
    return r;
  }
};

// Within a minute of the test's own clock (timestamps count days).
bool now_ish(double stamp) {
  VXDATETIME now = 0;
  vxdbCurrentDateTime(&now);
  return std::fabs(now - stamp) < 1.0 / 1440;
}

TEST_F(VxStandInStamp, InsertAndUpdateFieldsCarryTheServersTime) {
  Stamped s("stamp1");
  ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = s.f.tfilno, key = dat + 1;
  ASSERT_EQ(keep_schema(dat), 0);
  A_STFIELD on_insert[1] = {{1, 1}};
  A_STFIELDS d = {1, 1, on_insert};
  ASSERT_EQ(addAutoSysTimeFields(dat, &d), 0);
  EXPECT_EQ(addAutoSysTimeFields(dat, &d), 405);  // one per file
  std::string r = record("A1", 1);
  ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  std::string got = read(key, "A1");
  const double added = stamp_of(got);
  EXPECT_TRUE(now_ish(added)) << added;
  // a rewrite with the field cleared keeps the insert stamp
  std::memset(&got[8], 0, 8);
  got[16] = 7;
  ASSERT_EQ(RWTREC(dat, &got[0]), 0);
  std::string again = read(key, "A1");
  EXPECT_EQ(stamp_of(again), added);
  EXPECT_EQ(again[16], 7);

  // mode 2: only rewrites are stamped
  A_STFIELD on_update[1] = {{1, 2}};
  A_STFIELDS u = {1, 1, on_update};
  ASSERT_EQ(UpdateAutoSysTimeFields(dat, &u), 0);
  r = record("B1", 1);
  ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  got = read(key, "B1");
  EXPECT_EQ(stamp_of(got), 0.0);
  ASSERT_EQ(RWTREC(dat, &got[0]), 0);
  EXPECT_TRUE(now_ish(stamp_of(read(key, "B1"))));

  // the definition given back, then gone
  unsigned char buf[64] = {};
  EXPECT_EQ(WhichAutoSysTimeFields(dat, buf, sizeof buf), 24);
  const auto *back = reinterpret_cast<const A_STFIELDS *>(buf);
  EXPECT_EQ(back->verson, 1);
  ASSERT_EQ(back->entries, 1);
  ASSERT_EQ(reinterpret_cast<const unsigned char *>(back->fields), buf + 16);
  EXPECT_EQ(back->fields[0].fieldno, 1);
  EXPECT_EQ(back->fields[0].mode, 2);
  unsigned char small[20];
  EXPECT_EQ(WhichAutoSysTimeFields(dat, small, sizeof small), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 153);
  ASSERT_EQ(RemoveAutoSysTimeFields(dat), 0);
  EXPECT_EQ(WhichAutoSysTimeFields(dat, buf, sizeof buf), 0);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 408);
  EXPECT_EQ(RemoveAutoSysTimeFields(dat), 408);
  r = record("C1", 1);
  ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  EXPECT_EQ(stamp_of(read(key, "C1")), 0.0);
}

// Batch inserts are stamped as adds are, and a server of the other byte
// order writes the stamp in its own layout (the client turns it back
// through the schema).
TEST(VxStandInStampOrder, BatchInsertsAndTheOtherByteOrderAreStamped) {
  for (const char *flavour : {"2", "1"}) {
    SCOPED_TRACE(flavour);
    StandIn srv({"--flavour", flavour});
    std::string sname = srv.name();
    // user profile 1: records through the schema (33 would keep them raw)
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 1, "alice", "secret", sname.c_str()), 0);
    Stamped s("order1");
    ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    const FILNO dat = s.f.tfilno;
    ASSERT_EQ(keep_schema(dat), 0);
    A_STFIELD f[1] = {{1, 3}};
    A_STFIELDS d = {1, 1, f};
    ASSERT_EQ(addAutoSysTimeFields(dat, &d), 0);
    unsigned char buf[64] = {};
    ASSERT_EQ(WhichAutoSysTimeFields(dat, buf, sizeof buf), 24);
    const auto *back = reinterpret_cast<const A_STFIELDS *>(buf);
    EXPECT_EQ(back->verson, 1);
    ASSERT_EQ(back->entries, 1);
    EXPECT_EQ(back->fields[0].fieldno, 1);
    EXPECT_EQ(back->fields[0].mode, 3);
    std::string r = record("ONE", 5);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0);
    std::string got(kRec, '\0');
    ASSERT_EQ(EQLREC(dat + 1, const_cast<char *>("ONE     "), &got[0]), 0);
    EXPECT_TRUE(now_ish(stamp_of(got))) << stamp_of(got);
    int32_t amount;
    std::memcpy(&amount, &got[16], 4);
    EXPECT_EQ(amount, 5);
    if (std::string(flavour) == "2") {
      struct {
        LONG a = 0, b = 0, count = 2, c = 0, e = 0;  // the count in the head's third word
        char recs[2 * kRec];
      } ins;
      std::memcpy(ins.recs, record("TWO", 1).data(), kRec);
      std::memcpy(ins.recs + kRec, record("THREE", 1).data(), kRec);
      ASSERT_EQ(BATSETX(dat, &ins, nullptr, (VRLEN)sizeof ins.recs, 0x200006), 0);
      for (const char *k : {"TWO     ", "THREE   "}) {
        ASSERT_EQ(EQLREC(dat + 1, const_cast<char *>(k), &got[0]), 0);
        EXPECT_TRUE(now_ish(stamp_of(got))) << k;
      }
    }
    STPUSR();
    vxThrdTerm();
  }
}

// Changing the definition is a write: refused (42) while another
// connection's transaction holds the file.
TEST_F(VxStandInStamp, ADefinitionChangeWaitsForAnotherConnectionsTransaction) {
  Stamped s("stamp3");
  s.f.dfilmod = 0x1;
  ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(keep_schema(s.f.tfilno), 0);
  ASSERT_EQ(CLIFIL(&s.f), 0);
  ASSERT_EQ(OPNIFIL(&s.f), 0);  // shared now
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  std::string r = record("T1", 1);
  ASSERT_EQ(ADDREC(s.f.tfilno, &r[0]), 0);
  int32_t during = -1;
  std::thread t([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name_.c_str()) != 0) return;
    Stamped other("stamp3");
    other.f.dfilmod = 0x1;
    if (OPNIFIL(&other.f) == 0) {
      A_STFIELD f[1] = {{1, 1}};
      A_STFIELDS d = {1, 1, f};
      during = addAutoSysTimeFields(other.f.tfilno, &d);
      CLIFIL(&other.f);
    }
    STPUSR();
  });
  t.join();
  EXPECT_EQ(during, 42);
  ASSERT_EQ(TRANEND(0), 0);
}

// Definitions the server refuses keep nothing.
TEST_F(VxStandInStamp, RefusedDefinitionsKeepNothing) {
  Stamped s("stamp2");
  ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const FILNO dat = s.f.tfilno;
  A_STFIELD one[1] = {{1, 1}};
  A_STFIELDS d = {1, 1, one};
  EXPECT_EQ(addAutoSysTimeFields(dat, &d), 433);  // no schema yet
  ASSERT_EQ(keep_schema(dat), 0);
  struct Case {
    const char *what;
    A_STFIELD f;
    int16_t entries;
    int32_t want;
  };
  const Case kCases[] = {
      {"a text field", {0, 1}, 1, 433},
      {"an integer field", {2, 1}, 1, 433},
      {"no such field", {7, 1}, 1, 433},
      {"mode 4", {1, 4}, 1, 749},
      {"mode 0", {1, 0}, 1, 749},
      {"a count past the request", {1, 1}, -1, 749},
      {"another count past it", {1, 1}, -32768, 749},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    A_STFIELD f[1] = {c.f};
    A_STFIELDS bad = {1, c.entries, f};
    EXPECT_EQ(addAutoSysTimeFields(dat, &bad), c.want);
    unsigned char buf[64];
    EXPECT_EQ(WhichAutoSysTimeFields(dat, buf, sizeof buf), 0);
    EXPECT_EQ(vxThrdGet()->suerr_cod, 408);
  }
  EXPECT_EQ(addAutoSysTimeFields(dat, nullptr), 540);
  EXPECT_EQ(UpdateAutoSysTimeFields(dat, &d), 408);  // nothing to replace
}

// Each time kind in its own form: a day number, seconds or milliseconds
// of the day (4 bytes), a timestamp (8).
// (The kinds above 256 travel in the 6-byte schema blocks of attribute
// 0x100.)
TEST(VxStandInStampKinds, EachTimeKindIsStampedInItsOwnForm) {
  StandIn srv({"--attributes", "0x1081148"});
  std::string sname = srv.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", sname.c_str()), 0);
  auto read = [](FILNO key, const char *code) {
    std::string r(kRec, '\0'), k(8, ' ');
    std::memcpy(&k[0], code, std::strlen(code));
    EXPECT_EQ(EQLREC(key, &k[0], &r[0]), 0) << code;
    return r;
  };
  struct Case {
    int type;
  };
  const Case kCases[] = {{VX_DATE}, {VX_TIME}, {VX_TIME_MS}, {VX_TIMES_MS}};
  int n = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.type);
    std::string name = "kind" + std::to_string(n++);
    Stamped s(name.c_str());
    ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    const FILNO dat = s.f.tfilno;
    const bool wide = c.type == VX_TIMES_MS;
    DATOBJ fields[3] = {};
    fields[0].fsymb = const_cast<char *>("Code"), fields[0].ftype = VX_FSTRING, fields[0].flen = 8;
    fields[1].fsymb = const_cast<char *>("Stamp"), fields[1].ftype = (UCOUNT)c.type, fields[1].flen = wide ? 8 : 4;
    fields[2].fsymb = const_cast<char *>("Rest"), fields[2].ftype = VX_FSTRING, fields[2].flen = wide ? 4 : 8;
    ASSERT_EQ(PUTDODAX(dat, fields, 3, 0), 0);
    A_STFIELD f[1] = {{1, 1}};
    A_STFIELDS d = {1, 1, f};
    ASSERT_EQ(addAutoSysTimeFields(dat, &d), 0);
    std::string r = record("K", 0);
    ASSERT_EQ(ADDREC(dat, &r[0]), 0);
    std::string got = read(dat + 1, "K");
    VXDATE today = 0;
    vxdbCurrentDate(&today);
    uint32_t v;
    std::memcpy(&v, &got[8], 4);
    switch (c.type) {
    case VX_DATE: EXPECT_TRUE(v == today || v + 1 == today) << v; break;
    case VX_TIME: EXPECT_LT(v, 86400u); break;
    case VX_TIME_MS: EXPECT_LT(v, 86400000u); break;
    default: EXPECT_TRUE(now_ish(stamp_of(got))); break;
    }
  }
  STPUSR();
  vxThrdTerm();
}

// The blocks of a creation come back as they were sent, from a server of
// either byte order; a file made without any has none.
TEST(VxStandInXcre, ExtendedCreateBlocksComeBackAsSent) {
  for (const char *flavour : {"2", "1"}) {
    SCOPED_TRACE(flavour);
    StandIn s({"--flavour", flavour});
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
    Stamped a("xcre1");
    XCREblk x[2] = {};
    x[0].callparm = 4242, x[0].splval = 0x100;
    x[1].callparm = 77;
    ASSERT_EQ(CREIFILX8(&a.f, nullptr, nullptr, 0, nullptr, nullptr, x), 0);
    XCREblk back{};
    ASSERT_EQ(GETXCREBLK(a.f.tfilno, &back), 0);
    EXPECT_EQ(back.callparm, 4242);
    EXPECT_EQ(back.splval, 0x100);
    EXPECT_EQ(back.x8mode & 2, 2);  // as the client made it
    ASSERT_EQ(GETXCREBLK(a.f.tfilno + 1, &back), 0);  // the index file's
    EXPECT_EQ(back.callparm, 77);
    Stamped b("xcre2");
    ASSERT_EQ(CREIFILX8(&b.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GETXCREBLK(b.f.tfilno, &back), 408);
    EXPECT_EQ(GETXCREBLK(b.f.tfilno, nullptr), 540);
    XCREblk one{};
    one.callparm = 99;
    ASSERT_EQ(CREDATX8(40, "xcre3", 16, 0, 0, 0, nullptr, nullptr, &one), 0);
    ASSERT_EQ(GETXCREBLK(40, &back), 0);
    EXPECT_EQ(back.callparm, 99);
    STPUSR();
    vxThrdTerm();
  }
}

// BLKIREC with a condition returns the record another process adds
// while it waits, not the earlier one the condition refuses.
TEST(VxStandInBlock, AConditionWaitsForARecordThatSatisfiesIt) {
  StandIn s;
  std::string name = s.name();
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    char c;
    int rc = 1;
    if (read(go[0], &c, 1) == 1 && INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) == 0) {
      Stamped o("block1");
      o.f.dfilmod = 0x1;
      if (OPNIFIL(&o.f) == 0) {
        usleep(300 * 1000);  // the other side waits by now
        std::string r = record("LATER", 9);
        rc = ADDREC(o.f.tfilno, &r[0]) ? 2 : 0;
        CLIFIL(&o.f);
      }
      STPUSR();
    }
    _exit(rc);
  }
  close(go[0]);
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  Stamped o("block1");
  o.f.dfilmod = 0x1;
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(keep_schema(o.f.tfilno), 0);
  ASSERT_EQ(CLIFIL(&o.f), 0);
  ASSERT_EQ(OPNIFIL(&o.f), 0);  // shared now
  const FILNO dat = o.f.tfilno;
  std::string r = record("EARLY", 1);
  ASSERT_EQ(ADDREC(dat, &r[0]), 0);
  char buf[kRec];
  int32_t len = kRec;
  EXPECT_EQ(BLKIREC(dat, 1, 1, const_cast<char *>("Amount >"), nullptr, buf, &len), 597);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  auto t0 = std::chrono::steady_clock::now();
  len = kRec;
  ASSERT_EQ(BLKIREC(dat, 1, 20, const_cast<char *>("Amount > 5"), nullptr, buf, &len), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(std::string(buf, 5), "LATER");
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // nothing else passes: the time-out ends with 101
  EXPECT_EQ(BLKIREC(dat, 1, 1, const_cast<char *>("Amount > 50"), nullptr, buf, &len), 101);
  // with a target the key must match as well
  std::string k = "EARLY   ";
  EXPECT_EQ(BLKIREC(dat + 1, 12, 1, const_cast<char *>("Amount > 5"), &k[0], buf, &len), 101);
  k = "LATER   ";
  EXPECT_EQ(BLKIREC(dat + 1, 12, 1, const_cast<char *>("Amount > 5"), &k[0], buf, &len), 0);
  STPUSR();
  vxThrdTerm();
}

// Without a schema a condition cannot be compiled.
TEST_F(VxStandInStamp, AConditionOnAFileWithoutASchemaGives596) {
  Stamped o("block2");
  ASSERT_EQ(CREIFILX8(&o.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  char buf[kRec];
  int32_t len = kRec;
  EXPECT_EQ(BLKIREC(o.f.tfilno, 1, 1, const_cast<char *>("Amount > 5"), nullptr, buf, &len), 596);
}

}  // namespace
