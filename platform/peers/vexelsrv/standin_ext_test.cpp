// Extended calls (vxSEPLNG) against vexel-standin: the failure mapping by
// subcode, the calls the client refuses before sending, services the
// stand-in does not serve, and sequences.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "standin_schemarow.h"
#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxksd.h"
#include "vexel/vxcvt.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

class VxStandInExt : public ::testing::Test {
 protected:
  void TearDown() override {
    STPUSR();  // the connection's tables go with the logoff
    vxThrdTerm();
  }
  void logon(const StandIn &s) {
    std::string name = s.name();
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  }
  static int calls(const StandIn &s, int sub) {
    std::string t = s.trace(), key = "fn=9899 ";
    int n = 0;
    for (size_t at = t.find(key); at != std::string::npos; at = t.find(key, at + 1)) {
      std::string line = t.substr(at, t.find('\n', at) - at);
      n += line.find(" md=" + std::to_string(sub) + " ") != std::string::npos;
    }
    return n;
  }
};

// Without a connection every call fails with 129; the result then follows
// the subcode's rule.
TEST_F(VxStandInExt, FailureMappingBySubcode) {
  struct Case {
    int16_t sub;
    int32_t want;
  };
  const Case kCases[] = {
      {1, -129}, {12, -129}, {18, -129},  // negated
      {8, -1},   {53, -1},   {56, -1},    // -1
      {22, 0},   {40, 0},    {47, 0},     // 0
      {75, 77},                           // the long value anyway
      {14, 129}, {44, 129},               // the error
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sub);
    sepblk b = {0, 77, 0, 0};
    EXPECT_EQ(vxSEPLNG(c.sub, &b, nullptr, nullptr), c.want);
  }
}

TEST_F(VxStandInExt, RefusedBeforeSending) {
  StandIn s;  // its attributes lack 0x8000 (system queues)
  logon(s);
  char buf[16] = "message";
  EXPECT_EQ(vxSysQueueOpen("jobs", 0), -1124);
  EXPECT_EQ(vxSysQueueWrite(1, buf, 8), 1124);
  EXPECT_EQ(vxSysQueueLIFOWrite(1, buf, 8), 1124);
  EXPECT_EQ(vxSysQueueRead(1, buf, sizeof buf, 0), 1124);
  EXPECT_EQ(vxSysQueueMlen(1, 0), -1124);
  EXPECT_EQ(vxSysQueueCount(1), -1124);
  EXPECT_EQ(vxSysQueueClose(1), 1124);
  // Index verification: only block versions 1 and 2 are sent.
  unsigned char vin[32] = {}, vout[64] = {};
  vin[0] = 3;
  EXPECT_EQ(vxVERIFYidx(0, vin, vout), 909);
  vxseqattr a{};
  std::memset(a.seqnam, 'n', sizeof a.seqnam);  // 33 characters, no end inside
  EXPECT_EQ(vxCreateSequence(&a), 749);
  EXPECT_EQ(vxOpenSequence("a-name-of-thirty-three-characters", nullptr), 540);
  for (int sub : {12, 13, 14, 15, 16, 17, 18, 44, 48}) EXPECT_EQ(calls(s, sub), 0) << sub;
}

TEST_F(VxStandInExt, ServicesTheServerRefuses) {
  StandIn s;
  logon(s);
  int rebuild_cb = 0;
  EXPECT_EQ(SETCBRBL(&rebuild_cb, 100), 0);  // sent and accepted; the callback is kept
  EXPECT_EQ(vxThrdGet()->srblcbfnc, &rebuild_cb);
  EXPECT_EQ(calls(s, 28), 1);
  EXPECT_EQ(GETCBRBLST(), vxThrdGet()->srblpcbst);
  char id[4] = {1, 2, 3, 4};
  EXPECT_EQ(vxSETCLIENTID(id, 4), 0);
  EXPECT_EQ(vxThrdGet()->spcidblk, id);
  EXPECT_EQ(vxThrdGet()->scidblklen, 4);
  vxSETCLIENTID(nullptr, 0);
  EXPECT_EQ(vxLOKDYN(5), 0);  // an action the server refuses (749): 0
  EXPECT_EQ(vxThrdGet()->suerr_cod, 749);
  char info[262 * 2];
  int32_t n = 2;
  EXPECT_EQ(vxGetOpenFiles(99, info, &n), 101);  // no such connection: the error
  EXPECT_EQ(n, 2);
  EXPECT_EQ(vxGetOpenFiles(1, nullptr, &n), 540);
  EXPECT_EQ(vxGetOpenFiles(1, info, nullptr), 540);
  EXPECT_EQ(calls(s, 40), 1);
  EXPECT_EQ(calls(s, 37), 1);
}

TEST_F(VxStandInExt, SequenceCreatedOpenedAdvancedAndReadBack) {
  StandIn s;
  logon(s);
  vxseqattr a{};
  a.seqini = 100, a.seqinc = 5;
  std::strcpy(a.seqnam, "orders");
  ASSERT_EQ(vxCreateSequence(&a), 0);
  EXPECT_EQ(vxCreateSequence(&a), 2);  // the name is taken
  int32_t h = -1;
  ASSERT_EQ(vxOpenSequence("orders", &h), 0);
  EXPECT_GT(h, 0);
  int64_t v = 0;
  int32_t unk = -1;
  EXPECT_EQ(vxGetCurrentSequenceValue(h, &v, &unk), 0);
  EXPECT_EQ(unk, 1);  // nothing handed out yet
  for (int64_t want : {100, 105, 110}) {
    EXPECT_EQ(vxGetNextSequenceValue(h, &v, &unk), 0);
    EXPECT_EQ(v, want);
    EXPECT_EQ(unk, 0);
  }
  EXPECT_EQ(vxGetCurrentSequenceValue(h, &v, &unk), 0);
  EXPECT_EQ(v, 110);
  vxseqattr back{};
  EXPECT_EQ(vxGetSequenceAttrs(h, &back), 0);
  EXPECT_EQ(back.seqcur, 110);
  EXPECT_EQ(back.seqinc, 5);
  EXPECT_STREQ(back.seqnam, "orders");
  int64_t set = 200;
  EXPECT_EQ(vxSetCurrentSequenceValue(h, &set), 0);
  EXPECT_EQ(vxGetNextSequenceValue(h, &v, &unk), 0);
  EXPECT_EQ(v, 205);
  // A closed handle is gone.
  EXPECT_EQ(vxCloseSequence(h), 0);
  EXPECT_EQ(vxGetNextSequenceValue(h, &v, &unk), 26);
  EXPECT_EQ(vxDeleteSequence("orders"), 0);
  EXPECT_EQ(vxOpenSequence("orders", &h), 12);
}

TEST_F(VxStandInExt, SequenceLimit) {
  StandIn s;
  logon(s);
  vxseqattr a{};
  a.seqini = 1, a.seqinc = 2, a.seqlim = 4;
  std::strcpy(a.seqnam, "small");
  ASSERT_EQ(vxCreateSequence(&a), 0);
  int32_t h;
  ASSERT_EQ(vxOpenSequence("small", &h), 0);
  int64_t v;
  EXPECT_EQ(vxGetNextSequenceValue(h, &v, nullptr), 0);
  EXPECT_EQ(vxGetNextSequenceValue(h, &v, nullptr), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(vxGetNextSequenceValue(h, &v, nullptr), 101);  // 5 passes the limit
  EXPECT_EQ(vxGetCurrentSequenceValue(h, &v, nullptr), 0);
  EXPECT_EQ(v, 3);
}

// The block fields each service fills, as the stand-in's trace shows them
// (the file number, position word, length word, output room, subcode,
// high word when set, and the data).
TEST_F(VxStandInExt, ServicesFillTheirBlocks) {
  StandIn s;
  logon(s);
  char snap[8], out[64];
  int32_t n = 1;
  struct Case {
    const char *what;
    int32_t result;
    std::string line;  // the trace line from "fl="
    bool served;       // the stand-in answers it (the replication reader's services)
  };
  const Case kCases[] = {
      {"VXFLUSHX", VXFLUSHX(3, 2, 7), "fl=3 lg=7 sz=2 ol=0 md=6 data=", false},
      {"vxSYSPUT", vxSYSPUT(11, 22), "fl=11 lg=22 sz=0 ol=0 md=10 data=", false},
      {"vxSNAPSHOT 25 small", vxSNAPSHOT(25, nullptr, snap, 4), "fl=25 lg=0 sz=4 ol=4 md=9 data=", false},
      {"vxSNAPSHOT 25", vxSNAPSHOT(25, "d", snap, 8), "fl=25 lg=1 sz=8 ol=8 md=9 hw=24 data=6400", false},
      {"vxSNAPSHOT 37", vxSNAPSHOT(37, nullptr, snap, 8), "fl=37 lg=0 sz=8 ol=8 md=9 hw=3 data=", false},
      {"vxFILMTX", vxFILMTX("ab", 5), "fl=5 lg=0 sz=3 ol=0 md=29 data=616200", false},
      {"vxFILBLK", vxFILBLK("ab", 1), "fl=1 lg=0 sz=3 ol=0 md=31 data=616200", false},
      {"vxQUIET", vxQUIET("ab", 9, 4), "fl=3 lg=9 sz=4 ol=0 md=34 data=616200", false},
      {"vxLOKTIMOUT", vxLOKTIMOUT(2, 1, 30), "fl=2 lg=30 sz=1 ol=0 md=35 data=", true},
      {"vxGetFileUsers", vxGetFileUsers("ab", out, &n), "fl=0 lg=0 sz=40 ol=40 md=38 data=616200", true},
      {"vxSetConnectionAttribute", vxSetConnectionAttribute(1, "v"), "fl=1 lg=0 sz=0 ol=0 md=98 data=7600", true},
  };
  std::string t = s.trace();
  size_t at = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result == 0, c.served);
    size_t l = t.find("fn=9899 ", at);
    ASSERT_NE(l, std::string::npos);
    std::string line = t.substr(l, t.find('\n', l) - l);
    EXPECT_EQ(line.substr(line.find("fl=")), c.line);
    at = l + 1;
  }
  EXPECT_EQ(vxSetConnectionAttribute(2, "v"), 446);  // only attribute 1; nothing sent
  EXPECT_EQ(calls(s, 98), 1);
  EXPECT_EQ(vxGetFileLocks(nullptr, 0, out, &n), 540);
  EXPECT_EQ(vxGetOpenFilesXtd(0, out, nullptr), 540);
}

// Key ranges on an index of one 4-byte segment: more segments than the
// index has, no values, or a byte operator above 255 end before sending;
// a good range goes with its operator and both values.
TEST_F(VxStandInExt, RangesAndSegmentDefinitionsOfAnIndex) {
  StandIn s;
  logon(s);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("ranges");
  f.dfilno = -1, f.dreclen = 16, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const int32_t k0 = f.tfilno + 1;
  char lo[8] = "AAAABBB", hi[8] = "ZZZZYYY";
  struct Case {
    int32_t segs;
    void *lower;
    int32_t op;
    int32_t want;
  };
  const Case kCases[] = {
      {2, lo, 1, 608},       // the index has one segment
      {33, lo, 1, 608},      // at most 32
      {0, lo, 1, 749},       // no segment
      {1, nullptr, 1, 749},  // no lower values
      {1, lo, 300, 454},     // a byte operator
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.segs);
    int32_t ops[40];
    for (int32_t &o : ops) o = c.op;
    EXPECT_EQ(ALCRNG(k0, c.segs, c.lower, hi, ops), c.want);
  }
  EXPECT_EQ(calls(s, 20), 0);
  // Extended segment definitions: kept per index segment and read back;
  // a kind-3 block announcing less than 64 bytes and the pending list of
  // file -9 end before sending.
  keysegdef def{}, back{};
  def.kseg_vrsn = 1, def.kseg_type = 2, def.kseg_ssiz = 64;
  std::strcpy(def.kseg_desc, "segment one");
  EXPECT_EQ(GETKSEGDEF(k0, 0, &back), -408);  // none kept yet
  EXPECT_EQ(PUTKSEGDEF(k0, 0, &def), 0);
  EXPECT_EQ(GETKSEGDEF(k0, 0, &back), 0);
  EXPECT_EQ(std::memcmp(&back, &def, sizeof def), 0);
  EXPECT_EQ(PUTKSEGDEF(f.tfilno, 0, &def), -48);  // a data file
  back.kseg_type = 3, back.kseg_ssiz = 40;
  EXPECT_EQ(GETKSEGDEF(k0, 0, &back), -153);
  EXPECT_EQ(PUTKSEGDEF(-9, 0, &def), -454);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 454);
  EXPECT_EQ(calls(s, 2), 2);
  EXPECT_EQ(calls(s, 1), 2);
  int32_t ops[1] = {193};
  EXPECT_EQ(ALCRNG(k0, 1, lo, hi, ops), 0);  // sent and kept
  ASSERT_EQ(calls(s, 20), 1);
  std::string t = s.trace();
  size_t at = t.find(" md=20 ");
  ASSERT_NE(at, std::string::npos);
  at = t.rfind('\n', at) + 1;
  std::string line = t.substr(at, t.find('\n', at) - at);
  EXPECT_NE(line.find(" lg=1 sz=9 "), std::string::npos) << line;
  EXPECT_NE(line.find("data=c1414141415a5a5a5a"), std::string::npos) << line;
}

// Three connections hold read locks on one record (two of them in child
// processes): a list with room for two copies two and counts three.
TEST_F(VxStandInExt, LockListCopiesWhatFitsAndCountsAll) {
  StandIn s;
  std::string name = s.name();
  struct Set {
    ISEG seg{0, 8, VXSEG_REGSEG};
    IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    IFIL f{};
    Set() {
      f.pfilnam = const_cast<char *>("locks");
      f.dfilno = -1, f.dreclen = 40, f.dfilmod = 0x1, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
    }
  };
  // down: the position to each child; up: their answers; done: let go. A
  // pipe of its own for the end, so that no child reads another's position.
  int down[2], up[2], done[2];
  ASSERT_EQ(pipe(down), 0);
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(done), 0);
  std::vector<pid_t> kids;
  for (int k = 0; k < 2; k++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(down[1]), close(up[0]), close(done[1]);
      LONG pos = 0;
      int16_t got = -1;
      if (read(down[0], &pos, sizeof pos) == sizeof pos &&
          INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) == 0) {
        Set st;
        got = OPNIFIL(&st.f);
        if (got == 0) got = LOKREC(st.f.tfilno, VXLOK_READ, pos);
        else got = (int16_t)(1000 + got);  // which step failed, for the message
        (void)!write(up[1], &got, 2);
        char d;
        (void)!read(done[0], &d, 1);  // hold the lock until the parent has looked
        STPUSR();
      } else {
        (void)!write(up[1], &got, 2);
      }
      _exit(0);
    }
    kids.push_back(pid);
  }
  close(down[0]), close(up[1]), close(done[0]);
  logon(s);
  Set st;
  ASSERT_EQ(CREIFILX8(&st.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  std::string rec(40, '.');
  std::memcpy(&rec[0], "L0000001", 8);
  ASSERT_EQ(ADDREC(st.f.tfilno, &rec[0]), 0);
  LONG pos = GETCURP(st.f.tfilno);
  ASSERT_EQ(CLIFIL(&st.f), 0);
  ASSERT_EQ(OPNIFIL(&st.f), 0);
  for (size_t k = 0; k < kids.size(); k++) ASSERT_EQ(write(down[1], &pos, sizeof pos), (ssize_t)sizeof pos);
  for (size_t k = 0; k < kids.size(); k++) {
    int16_t got = -1;
    ASSERT_EQ(read(up[0], &got, 2), 2);
    ASSERT_EQ(got, 0);
  }
  ASSERT_EQ(LOKREC(st.f.tfilno, VXLOK_READ, pos), 0);
  lockid list[3];
  std::memset(list, 0x55, sizeof list);
  int32_t lockers = -1, waiters = -1;
  EXPECT_EQ(vxLOKLST(st.f.tfilno, pos, 2, list, &lockers, &waiters), 0);
  EXPECT_EQ(lockers, 3);
  EXPECT_EQ(waiters, 0);
  EXPECT_EQ(std::string(list[0].NodeName), "localhost");
  EXPECT_NE(list[0].ThrdID, list[1].ThrdID);
  EXPECT_EQ(list[2].ThrdID, 0x55555555);  // nothing past the room
  EXPECT_EQ(vxLOKLST(st.f.tfilno, pos + 1000, 2, list, &lockers, &waiters), 0);
  EXPECT_EQ(lockers, 0);
  for (size_t k = 0; k < kids.size(); k++) ASSERT_EQ(write(done[1], "d", 1), 1);
  for (pid_t p : kids) waitpid(p, nullptr, 0);
  close(down[1]), close(up[0]), close(done[1]);
}

// A blocking read waits for the record another process adds; one whose
// key never comes ends with 101 after its time-out.
TEST_F(VxStandInExt, BlockingReadGetsARecordAddedMeanwhile) {
  StandIn s;
  std::string name = s.name();
  struct Set {
    ISEG seg{0, 8, VXSEG_REGSEG};
    IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    IFIL f{};
    Set() {
      f.pfilnam = const_cast<char *>("waits");
      f.dfilno = -1, f.dreclen = 40, f.dfilmod = 0x1, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
    }
  };
  // The other process starts before this one has an instance to copy.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(go[1]);
    char c;
    int rc = 1;
    if (read(go[0], &c, 1) == 1 && INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()) == 0) {
      Set other;
      std::string rec(40, '.');
      std::memcpy(&rec[0], "B0000002", 8);
      usleep(300 * 1000);
      if (OPNIFIL(&other.f) == 0 && ADDREC(other.f.tfilno, &rec[0]) == 0) rc = 0;
      CLIFIL(&other.f);
      STPUSR();
    }
    _exit(rc);
  }
  close(go[0]);
  logon(s);
  Set st;
  ASSERT_EQ(CREIFILX8(&st.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&st.f), 0);
  ASSERT_EQ(OPNIFIL(&st.f), 0);
  const int32_t k0 = st.f.tfilno + 1;
  char buf[40];
  int32_t len = sizeof buf;
  EXPECT_EQ(BLKIREC(st.f.tfilno, 0, 1, nullptr, const_cast<char *>("B0000002"), buf, &len), 80);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(BLKIREC(k0, 0, 1, nullptr, const_cast<char *>("B0000009"), buf, &len), 101);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));

  ASSERT_EQ(write(go[1], "g", 1), 1);
  len = sizeof buf;
  std::memset(buf, 0, sizeof buf);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(BLKIREC(k0, 0, 20, nullptr, const_cast<char *>("B0000002"), buf, &len), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
  EXPECT_EQ(std::string(buf, 8), "B0000002");
  EXPECT_EQ(len, 40);
  int status = -1;
  waitpid(pid, &status, 0);
  EXPECT_EQ(status, 0);
  close(go[1]);
}

// A schema of three fixed fields kept with the data file at path (the
// meta row the stand-in reads): Code (8 bytes), Number (a 4-byte
// integer at offset 8), Status (4 bytes).
void keep_schema(const std::string &path) { keep_schema_row(path, {{8, 144}, {4, 51}, {4, 144}}); }

TEST_F(VxStandInExt, IdentityFieldAssignsByItsStep) {
  StandIn s;
  logon(s);
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("ids");
  f.dfilno = -1, f.dreclen = 16, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  const int32_t dat = f.tfilno;
  EXPECT_EQ(addIDfield(dat, 100, 5, 1), 433);  // no schema yet: no field 1
  keep_schema(s.dir() + "/ids.dat");
  EXPECT_EQ(wchIDfield(dat), -1);  // none yet
  ASSERT_EQ(addIDfield(dat, 100, 5, 1), 0);
  EXPECT_EQ(addIDfield(dat, 100, 5, 1), 2);  // one per file
  EXPECT_EQ(wchIDfield(dat), 1);
  auto add = [&](const char *code) {
    std::string r(16, ' ');
    std::memcpy(&r[0], code, 8);
    return ADDREC(dat, &r[0]);
  };
  auto number = [&](const char *code) {
    char buf[16] = {};
    if (EQLREC(dat + 1, const_cast<char *>(code), buf)) return -1;
    int32_t v;
    std::memcpy(&v, buf + 8, 4);
    return v;
  };
  for (const char *c : {"C0000001", "C0000002", "C0000003"}) ASSERT_EQ(add(c), 0);
  EXPECT_EQ(number("C0000001"), 100);
  EXPECT_EQ(number("C0000002"), 105);
  EXPECT_EQ(number("C0000003"), 110);
  int64_t v = 0;
  EXPECT_EQ(getIDfield(dat, 0, &v), 0);
  EXPECT_EQ(v, 115);  // the next
  EXPECT_EQ(getIDfield(dat, 1, &v), 0);
  EXPECT_EQ(v, 110);  // the last handed out
  // The items an open reads: the next value, the increment, the seed.
  const struct {
    int32_t item;
    int64_t value;
  } kItems[] = {{2, 115}, {3, 5}, {4, 100}};
  for (const auto &c : kItems) {
    SCOPED_TRACE(c.item);
    v = -1;
    EXPECT_EQ(getIDfield(dat, c.item, &v), 0);
    EXPECT_EQ(v, c.value);
  }
  EXPECT_NE(getIDfield(dat, 5, &v), 0);
  ASSERT_EQ(resetIDfield(dat, 5000000000LL), 0);  // past 32 bits: the high word carries it
  EXPECT_EQ(getIDfield(dat, 0, &v), 0);
  EXPECT_EQ(v, 5000000000LL);
  ASSERT_EQ(resetIDfield(dat, 500), 0);
  ASSERT_EQ(add("C0000004"), 0);
  EXPECT_EQ(number("C0000004"), 500);
  EXPECT_EQ(delIDfield(dat), 0);
  EXPECT_EQ(wchIDfield(dat), -1);
  EXPECT_EQ(vxThrdGet()->suerr_cod, 914);  // none: what an open takes for "no identity field"
  ASSERT_EQ(add("C0000005"), 0);
  EXPECT_EQ(number("C0000005"), 0x20202020);  // left as written
}

// What a dump callback saw: one line per call ("kind:text", "2:err=N"
// for an error record, "end" for the last call), and when it says stop.
struct DumpLog {
  std::vector<std::string> seen;
  int stop_at = -1, result = 0;
};
int32_t dump_cb(void *ctx, void *data, int32_t len, int32_t kind) {
  auto *d = static_cast<DumpLog *>(ctx);
  if (!data) {
    d->seen.push_back("end");
    return 0;
  }
  const auto *b = static_cast<const unsigned char *>(data);
  if (kind == 2 && len == 272) {
    d->seen.push_back("2:" + std::to_string(b[0]) + "," + std::to_string(b[4]) +
                      ",err=" + std::to_string(b[6] | b[7] << 8));
  } else {
    d->seen.push_back(std::to_string(kind) + ":" + std::string((const char *)b, (size_t)len));
  }
  return (int)d->seen.size() - 1 == d->stop_at ? d->result : 0;
}

TEST_F(VxStandInExt, DumpStream) {
  StandIn s;
  logon(s);
  const std::vector<std::string> all = {"1:chunk 1.1", "1:chunk 1.2", "1:chunk 2.1", "1:chunk 2.2",
                                        "1:chunk 3.1", "1:chunk 3.2"};
  struct Case {
    const char *script;
    int stop_at, result;
    int32_t want;
    std::vector<std::string> seen;
  };
  std::vector<std::string> with_error = all;
  with_error.push_back("2:1,6,err=12");
  with_error.push_back("end");
  std::vector<std::string> whole = all;
  whole.push_back("end");
  const Case kCases[] = {
      {"dump", -1, 0, 0, whole},
      {"dump", 0, 5, 5, {"1:chunk 1.1", "end"}},  // stopped: the callback's result, after the final reply
      {"dump", 2, 7, 7, {"1:chunk 1.1", "1:chunk 1.2", "1:chunk 2.1", "end"}},
      {"error", -1, 0, 12, with_error},  // the server's error reported as a record
      // a chunk announcing more than its reply holds ends that reply's walk
      {"overlong", -1, 0, 0, {"1:chunk 2.1", "1:chunk 2.2", "1:chunk 3.1", "1:chunk 3.2", "end"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.script) + " " + std::to_string(c.stop_at));
    DumpLog d;
    d.stop_at = c.stop_at, d.result = c.result;
    ASSERT_EQ(dyndmpsetopt(4, reinterpret_cast<void *>(&dump_cb)), 0);
    ASSERT_EQ(dyndmpsetopt(5, &d), 0);
    ASSERT_EQ(dyndmpsetopt(6, reinterpret_cast<void *>(100)), 0);
    EXPECT_EQ(dyndmp(const_cast<char *>(c.script), (int32_t)std::strlen(c.script) + 1), c.want);
    EXPECT_EQ(d.seen, c.seen);
    EXPECT_EQ(vxThrdGet()->sdyndmpcbsiz, 65540u);  // raised, and kept
  }
  EXPECT_EQ(dyndmpsetopt(7, nullptr), 446);
  vxgvars *g = vxThrdGet();
  ASSERT_EQ(dyndmpsetopt(6, nullptr), 0);
  DumpLog d;
  ASSERT_EQ(dyndmpsetopt(5, &d), 0);
  EXPECT_EQ(dyndmp(const_cast<char *>("dump"), 5), 0);
  EXPECT_EQ(g->sdyndmpcbsiz, 1048576u);  // 0 is a MiB
}

}  // namespace
