// Key numbers to engine files, the auto-increment values an add tries, the
// record areas of the core, and against our server the adds, reads by
// position, locks and the random read by key.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsess.h"

namespace {

TEST(VxcbCoreRec, KeyNumbersToEngineFiles) {
  struct Case {
    int32_t idxno, drvfilemode, want;
  };
  // data file 10; with the serial index its engine index 11 comes first
  const Case kCases[] = {
      {1, 0, 11},          {2, 0, 12},          {0x2001, 0, 11},          {0x1000, 0, 10},   {0x1000, 0x40000000, 10},
      {1, 0x40000000, 12}, {0x4001, 0x40000000, 11}, {0x2002, 0x40000000, 13},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.idxno << "/" << c.drvfilemode);
    VX_COMM_INPUT in{};
    in.filno = 10, in.drvfilemode = c.drvfilemode;
    EXPECT_EQ(vxs_keyno(c.idxno, &in), c.want);
  }
}

// The value tried after a collision: the last one plus one in our byte
// order, or the duplicate when the field cannot hold a new one.
TEST(VxcbCoreRec, AutoIncrementAfterACollision) {
  struct Case {
    int16_t width;
    uint64_t last, want;  // want 0: the duplicate
  };
  const Case kCases[] = {
      {1, 0x7F, 0x80},        {1, 0xFE, 0xFF},          {1, 0xFF, 0},  // a full 1-byte field
      {2, 0x00FF, 0x0100},    {2, 0xFFFF, 0},                          // a full 2-byte field
      {4, 0xFFFFFFFE, 0xFFFFFFFF}, {4, 0xFFFFFFFF, 0},
      {8, 41, 42},            {8, ~0ull, 0},
      {3, 5, 0},              {6, 5, 0},                               // widths without arithmetic
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "/" << c.last);
    VX_COMM_INPUT in{};
    in.filno = 1, in.maxlen = 20;
    in.autoinc[0] = 1, in.autoinc[1] = 4, in.autoinc[2] = c.width;
    VX_COMM_OUTPUT out{};
    unsigned char rec[20];
    memset(rec, 0xEE, sizeof rec);
    uint64_t last = c.last;
    const int32_t r = vxs_autoinc(&in, &out, rec, &last);
    if (!c.want) {
      EXPECT_EQ(r, 2);
      EXPECT_EQ(out.hdr.err.logical, 7);
      EXPECT_EQ(last, c.last);
      EXPECT_EQ(rec[4], 0xEE);  // the record untouched
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(last, c.want);
    uint64_t got = 0;
    memcpy(&got, rec + 4, static_cast<size_t>(c.width));  // our byte order, little end first here
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(rec[4 + c.width], 0xEE);
  }
}

TEST(VxcbCoreRec, AutoIncrementKeepsTheProgramsValueAndRefusesBadFields) {
  VX_COMM_INPUT in{};
  in.filno = 1, in.maxlen = 20;
  in.autoinc[0] = 1, in.autoinc[1] = 0, in.autoinc[2] = 2;
  VX_COMM_OUTPUT out{};
  unsigned char rec[20] = {0x05, 0x00};
  uint64_t last = 0;
  EXPECT_EQ(vxs_autoinc(&in, &out, rec, &last), 0);  // a value given is not replaced
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(rec[0], 0x05);

  struct Case {
    int16_t off, width;
  };
  const Case kBad[] = {{-1, 2}, {19, 2}, {0, 9}, {0, 0}};
  for (const Case &c : kBad) {
    SCOPED_TRACE(testing::Message() << c.off << "/" << c.width);
    in.autoinc[1] = c.off, in.autoinc[2] = c.width;
    VX_COMM_OUTPUT o{};
    uint64_t l = 3;
    EXPECT_NE(vxs_autoinc(&in, &o, rec, &l), 0);
    EXPECT_EQ(o.hdr.err.logical, 2);
  }
  in.autoinc[0] = 0;  // no auto-increment field: nothing happens
  EXPECT_EQ(vxs_autoinc(&in, &out, rec, &last), 0);
}

TEST(VxcbCoreRec, RecordAreas) {
  auto *a = static_cast<unsigned char *>(vxs_getcrec(10));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 11; i++) EXPECT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[-1], 1);  // the mark in front
  // Foreign pointers and null are left alone, even one whose byte before is 1.
  auto foreign = std::make_unique<unsigned char[]>(8);
  foreign[0] = 1;
  vxs_putcrec(foreign.get() + 1);
  vxs_putcrec(nullptr);
  vxs_putcrec(a + 1);
  vxs_putcrec(a);
  vxs_putcrec(a);  // a second free does nothing
  EXPECT_EQ(vxs_getcrec(-1), nullptr);
}

// The routines against our server: a 100-byte file whose one key is its
// first 10 bytes, opened shared on the test's own connection.
class CoreRecFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbrec-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string pf = dir_ + "/port";
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_, "--port", "0", "--port-file", pf};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      _exit(127);
    }
    int port = 0;
    for (int i = 0; i < 1000 && !port; ++i) {
      std::ifstream f(pf);
      if (!(f >> port)) port = 0;
      if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server_ = "#" + std::to_string(port) + "@127.0.0.1";
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server_.c_str()), 0);
    auto m = std::make_unique<VX_MAKE2_INPUT>();
    memset(m.get(), 0, sizeof *m);
    m->hdr.function = VXFN_MAKE, m->hdr.do_checksum = 'n', m->hdr.structver = vxcbStructverID();
    strcpy(m->make.name, "rec");
    m->make.minlen = m->make.maxlen = 100;
    m->make.nkeys = 1, m->make.key[0].nsegs = 1, m->make.key[0].seg[0] = {0, 10, 0, 0};
    m->make.signconv = 'M';
    m->srlsegsiz = 4;
    strcpy(m->datext, ".dat"), strcpy(m->idxext, ".idx");
    VX_MAKE2_OUTPUT mo{};
    int32_t len = 0;
    ASSERT_EQ(vxs_remote(m.get(), sizeof *m, &mo, sizeof mo, &len, 0), 1) << mo.hdr.err.logical;
    filno_ = OPNRFIL(-1, "rec.dat", 1);
    ASSERT_GE(filno_, 0);
    in_.filno = filno_, in_.maxlen = in_.minlen = 100, in_.rechdr = 1;
  }
  void TearDown() override {
    if (filno_ >= 0) CLRFIL(static_cast<FILNO>(filno_));
    STPUSR();
    vxThrdTerm();
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  // Adds a record of fill bytes whose first byte is first, behind the
  // engine record's one-byte header.
  int32_t add(unsigned char first, VX_COMM_OUTPUT *out, unsigned char fill = 'A') {
    unsigned char rec[256];
    memset(rec, fill, sizeof rec);
    rec[0] = 0, rec[1] = first;
    return vxs_ADDREC(&in_, out, rec, 100, 0);
  }
  std::string dir_, server_;
  pid_t pid_ = -1;
  int32_t filno_ = -1;
  VX_COMM_INPUT in_{};
};

TEST_F(CoreRecFile, AutoIncrementFromTheLastKeyUpToAFullField) {
  in_.autoinc[0] = 1, in_.autoinc[1] = 1, in_.autoinc[2] = 1;  // behind the header
  VX_COMM_OUTPUT out{};
  ASSERT_EQ(add(0, &out), 0) << out.hdr.err.logical;  // an empty index: 1
  ASSERT_EQ(add(0, &out), 0);                         // then 2
  unsigned char key[10], rec[256];
  memset(key, 'A', sizeof key);
  key[0] = 2;
  ASSERT_GT(EQLKEY(static_cast<FILNO>(filno_ + 1), key), 0);
  ASSERT_EQ(add(0xFE, &out), 0);  // the program's own value is kept
  ASSERT_EQ(add(0, &out), 0);     // 0xFF
  key[0] = 0xFF;
  const LONG pos = EQLKEY(static_cast<FILNO>(filno_ + 1), key);
  ASSERT_GT(pos, 0);
  // The field is full: the duplicate, not a retry for ever.
  VX_COMM_OUTPUT full{};
  EXPECT_EQ(add(0, &full), 2);
  EXPECT_EQ(full.hdr.err.logical, 7);

  // The record read back by position, with its key checked.
  VX_COMM_OUTPUT r{};
  r.record = pos;
  int32_t len = 101;  // the header byte and the record
  ASSERT_EQ(vxs_REDIREC(&in_, &r, rec, &len, 0, 1, reinterpret_cast<const char *>(key)), 0) << r.hdr.err.logical;
  EXPECT_EQ(rec[1], 0xFF);
  key[1] = 'B';
  VX_COMM_OUTPUT bad{};
  bad.record = pos;
  EXPECT_NE(vxs_REDIREC(&in_, &bad, rec, &len, 0, 1, reinterpret_cast<const char *>(key)), 0);
  EXPECT_EQ(bad.hdr.err.logical, 19);
  EXPECT_EQ(bad.hdr.err.vexel, 160);
}

TEST_F(CoreRecFile, LocksByTheRequestsWishes) {
  VX_COMM_OUTPUT out{};
  ASSERT_EQ(add('k', &out), 0);
  unsigned char key[10];
  memset(key, 'A', sizeof key);
  key[0] = 'k';
  const LONG pos = EQLKEY(static_cast<FILNO>(filno_ + 1), key);
  ASSERT_GT(pos, 0);
  struct Case {
    const char *what;
    int32_t env, mode, want;
  };
  const Case kCases[] = {
      {"a read that locks nothing", 0, VXS_LOCK_ENABLE, 0},
      {"a read that locks", 0x8, VXS_LOCK_ENABLE, 0},
      {"freed", 0x8, VXS_LOCK_FREE, 0},
      {"freed when not locked: 41 is success", 0x8, VXS_LOCK_FREE, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(vxs_LOKREC(&c.env, filno_, c.mode, pos, 0, nullptr), c.want);
  }
  EXPECT_EQ(vxs_locktaskid(filno_, pos, 0), 0);  // nobody holds it now
}

// A read request for the fixture's file with key bytes in its data area.
struct ReadRequest {
  std::vector<unsigned char> bytes;
  VX_READ_INPUT *in() { return reinterpret_cast<VX_READ_INPUT *>(bytes.data()); }
};

ReadRequest read_request(int32_t filno, const std::string &key, int32_t keylen = -1) {
  ReadRequest r;
  r.bytes.assign(offsetof(VX_COMM_INPUT, var) + key.size() + 16, 0);
  VX_READ_INPUT *in = r.in();
  in->hdr.function = VXFN_READ, in->hdr.do_checksum = 'n', in->hdr.structver = vxcbStructverID();
  in->filno = filno, in->maxlen = in->minlen = 100, in->rechdr = 1;
  in->keyno = 1, in->context = -1;
  in->keylen = static_cast<int16_t>(keylen < 0 ? static_cast<int32_t>(key.size()) : keylen);
  memcpy(r.bytes.data() + offsetof(VX_COMM_INPUT, var), key.data(), key.size());
  return r;
}

struct ReadReply {
  int32_t result, len;
  std::vector<unsigned char> bytes;
  const VX_READ_OUTPUT &out() const { return *reinterpret_cast<const VX_READ_OUTPUT *>(bytes.data()); }
  std::string data(size_t n) const {
    return std::string(reinterpret_cast<const char *>(bytes.data()) + offsetof(VX_COMM_OUTPUT, var), n);
  }
};

ReadReply read(ReadRequest &q, int32_t room = 1024) {
  ReadReply r;
  r.bytes.assign(static_cast<size_t>(room), 0);
  r.len = 0;
  r.result = vxs_remote(q.bytes.data(), static_cast<int32_t>(q.bytes.size()), r.bytes.data(), room, &r.len, 0);
  return r;
}

TEST_F(CoreRecFile, ReadByKey) {
  VX_COMM_OUTPUT out{};
  ASSERT_EQ(add('k', &out, 'B'), 0);
  const std::string key = "k" + std::string(9, 'B');
  {
    ReadRequest q = read_request(filno_, key);
    ReadReply r = read(q);
    ASSERT_EQ(r.result, 101) << r.out().hdr.err.logical << "/" << r.out().hdr.err.vexel;
    EXPECT_EQ(r.out().hdr.err.logical, 0);
    EXPECT_EQ(r.len, 104 + 104);  // the record and its header, rounded to 8
    EXPECT_EQ(r.out().keyno, 1);
    EXPECT_NE(r.out().record, 0);
    EXPECT_EQ(r.data(101), std::string(1, '\0') + key + std::string(90, 'B'));
  }
  {
    // Only the key.
    ReadRequest q = read_request(filno_, key);
    q.in()->env = 0x8000;
    ReadReply r = read(q);
    ASSERT_EQ(r.result, 10) << r.out().hdr.err.logical;
    EXPECT_EQ(r.data(10), key);
  }
  {
    // A request announcing a shorter record than the file's: never read
    // into a buffer too small for it.
    ReadRequest q = read_request(filno_, key);
    q.in()->maxlen = 50;
    ReadReply r = read(q);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out().hdr.err.logical, 13);
  }
  {
    // A reply room too small for the record: 104 rounded bytes against 16.
    ReadRequest q = read_request(filno_, key);
    ReadReply r = read(q, 120);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out().hdr.err.logical, 13);
  }
}

TEST_F(CoreRecFile, ReadOfAMissingKeyKeepsThePositionWhenAsked) {
  VX_COMM_OUTPUT out{};
  ASSERT_EQ(add('k', &out), 0);
  ReadRequest q = read_request(filno_, "z" + std::string(9, 'A'));
  ReadReply r = read(q);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 8);
  q.in()->env2 = 0x4, q.in()->current_offset = 1234, q.in()->current_recnum = 7;
  r = read(q);
  EXPECT_EQ(r.out().hdr.err.logical, 8);
  EXPECT_EQ(r.out().record, 1234);
  EXPECT_EQ(r.out().recnum, 7);
  EXPECT_EQ(r.out().keyno, 1);
}

TEST_F(CoreRecFile, KeyLengthsPastTheirRoomAreRefused) {
  struct Case {
    const char *what;
    int32_t keylen;
  };
  const Case kCases[] = {{"past the key room", 2000}, {"past the request's data area", 40}, {"negative", -3}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ReadRequest q = read_request(filno_, std::string(10, 'A'), 0);
    q.in()->keylen = static_cast<int16_t>(c.keylen);
    ReadReply r = read(q);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out().hdr.err.logical, 2);
  }
}

// A write request of one record (header byte, then the program's 100 bytes).
ReadRequest write_request(int32_t filno, const std::string &record) {
  ReadRequest r = read_request(filno, std::string(1, '\0') + record, 0);
  r.in()->hdr.function = VXFN_WRITE;
  r.in()->keyno = 0;
  return r;
}

TEST_F(CoreRecFile, WriteThenReadBack) {
  const std::string rec = "w" + std::string(99, 'C');
  ReadRequest w = write_request(filno_, rec);
  ReadReply r = read(w);
  ASSERT_EQ(r.result, 100) << r.out().hdr.err.logical << "/" << r.out().hdr.err.vexel;
  EXPECT_EQ(r.out().keyno, 1);
  EXPECT_NE(r.out().record, 0);
  EXPECT_EQ(r.len, 104);

  // The same key again: the duplicate, nothing added.
  r = read(w);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 7);
  EXPECT_EQ(r.out().hdr.err.vexel, 2);

  ReadRequest q = read_request(filno_, rec.substr(0, 10));
  ReadReply back = read(q);
  ASSERT_EQ(back.result, 101) << back.out().hdr.err.logical;
  EXPECT_EQ(back.data(101), std::string(1, '\0') + rec);

  // A record announced longer than the request carries is refused.
  ReadRequest longer = write_request(filno_, rec);
  longer.in()->maxlen = 400;
  r = read(longer);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 2);
}

// Another connection holds the record with a write lock until told to let go.
TEST_F(CoreRecFile, ARecordLockedByAnotherConnection) {
  VX_COMM_OUTPUT out{};
  ASSERT_EQ(add('k', &out), 0);
  const std::string key = "k" + std::string(9, 'A');
  const LONG pos = EQLKEY(static_cast<FILNO>(filno_ + 1), const_cast<char *>(key.data()));
  ASSERT_GT(pos, 0);
  const std::string server = server_;
  std::atomic<int> step{0};
  int held = -1;
  std::thread other([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server.c_str()) == 0) {
      const FILNO f = OPNRFIL(-1, "rec.dat", 1);
      held = f >= 0 ? LOKREC(f, VXS_LOCK_ENABLE, pos) : -2;
      step = 1;
      while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (f >= 0) CLRFIL(f);
      STPUSR();
    }
    step = 3;
  });
  while (step == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(held, 0);

  // Detection reports the lock and keeps none; the holder is named.
  const int32_t detect = 0x40;
  EXPECT_EQ(vxs_LOKREC(&detect, filno_, VXS_LOCK_ENABLE, pos, 0, nullptr), 42);
  EXPECT_NE(vxs_locktaskid(filno_, pos, 0), 0);

  struct Case {
    const char *what;
    int32_t env, result, logical;
  };
  const Case kCases[] = {
      {"a locking read fails", 0x8, 0, 5},
      {"the configured lock type returns it with error 5", 0x8 | 0x10, 101, 5},
      {"a read without lock gets it", 0, 101, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ReadRequest q = read_request(filno_, key);
    q.in()->env = c.env;
    ReadReply r = read(q);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.out().hdr.err.logical, c.logical);
    if (c.logical == 5) {
      EXPECT_NE(r.out().locker_taskid, 0);
    }
  }
  step = 2;
  while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  other.join();

  // Free now: detection takes nothing, a locking read locks.
  EXPECT_EQ(vxs_LOKREC(&detect, filno_, VXS_LOCK_ENABLE, pos, 0, nullptr), 0);
  ASSERT_EQ(LOKREC(static_cast<FILNO>(filno_), VXS_LOCK_TEST, pos), 0);
  EXPECT_EQ(vxThrdGet()->ssysiocod, 0);
  ReadRequest q = read_request(filno_, key);
  q.in()->env = 0x8;
  EXPECT_EQ(read(q).result, 101);
  ASSERT_EQ(LOKREC(static_cast<FILNO>(filno_), VXS_LOCK_TEST, pos), 0);
  EXPECT_EQ(vxThrdGet()->ssysiocod, 2);
}

}  // namespace
