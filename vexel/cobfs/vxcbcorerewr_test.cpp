// The core's REWRITE and DELETE against our server: by key and by position,
// the locks they take and leave, their own transaction, the bounds of the
// request's key and record, and DELETE by key through the batch call.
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

#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

constexpr size_t kDataIn = offsetof(VX_COMM_INPUT, var);

// A 100-byte file whose one key is its first 10 bytes, behind a one-byte
// record header, opened shared on the test's own connection.
class CoreRewrite : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vxcbrewr-XXXXXX";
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
    strcpy(m->make.name, "rewr");
    m->make.minlen = m->make.maxlen = 100;
    m->make.nkeys = 1, m->make.key[0].nsegs = 1, m->make.key[0].seg[0] = {0, 10, 0, 0};
    m->make.signconv = 'M';
    m->srlsegsiz = 4;
    strcpy(m->datext, ".dat"), strcpy(m->idxext, ".idx");
    VX_MAKE2_OUTPUT mo{};
    int32_t len = 0;
    ASSERT_EQ(vxs_remote(m.get(), sizeof *m, &mo, sizeof mo, &len, 0), 1) << mo.hdr.err.logical;
    filno_ = OPNRFIL(-1, "rewr.dat", 1);
    ASSERT_GE(filno_, 0);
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

  struct Reply {
    int32_t result = 0, len = 0;
    std::vector<unsigned char> bytes;
    const VX_COMM_OUTPUT &out() const { return *reinterpret_cast<const VX_COMM_OUTPUT *>(bytes.data()); }
    std::string data(size_t n) const {
      return std::string(reinterpret_cast<const char *>(bytes.data()) + offsetof(VX_COMM_OUTPUT, var), n);
    }
  };
  // A record request of function f whose data area holds data (and room
  // bytes more), with the file's state filled.
  std::vector<unsigned char> request(uint8_t f, const std::string &data, size_t room = 16) const {
    std::vector<unsigned char> b(kDataIn + data.size() + room, 0);
    auto *in = reinterpret_cast<VX_COMM_INPUT *>(b.data());
    in->hdr.function = f, in->hdr.do_checksum = 'n', in->hdr.structver = vxcbStructverID();
    in->filno = filno_, in->maxlen = in->minlen = 100, in->rechdr = 1;
    in->keyno = 1, in->context = -1;
    memcpy(b.data() + kDataIn, data.data(), data.size());
    return b;
  }
  static VX_COMM_INPUT *in(std::vector<unsigned char> &b) { return reinterpret_cast<VX_COMM_INPUT *>(b.data()); }
  static Reply run(std::vector<unsigned char> &b, int32_t room = 1024) {
    Reply r;
    r.bytes.assign(static_cast<size_t>(room), 0);
    r.result = vxs_remote(b.data(), static_cast<int32_t>(b.size()), r.bytes.data(), room, &r.len, 0);
    return r;
  }
  Reply write(const std::string &rec) {
    auto b = request(VXFN_WRITE, std::string(1, '\0') + rec);
    in(b)->keyno = 0;
    return run(b);
  }
  Reply read(const std::string &key) {
    auto b = request(VXFN_READ, key);
    in(b)->keylen = static_cast<int16_t>(key.size());
    return run(b);
  }
  // A rewrite (keymode 0x1000000) or delete (0x2000000) of the record of
  // key; a rewrite carries rec behind the key room.
  std::vector<unsigned char> rewdel(int32_t keymode, const std::string &key, const std::string &rec = "") {
    std::string data = key;
    if (!rec.empty()) data += std::string(((key.size() + 7) & ~size_t{7}) - key.size(), '\0') + '\0' + rec;
    auto b = request(VXFN_REWDEL, data);
    in(b)->keytype = keymode;
    in(b)->keylen = static_cast<int16_t>(key.size());
    if (!rec.empty()) in(b)->reclen = static_cast<int32_t>(rec.size()) + 1;
    return b;
  }
  // The lock this connection holds on the record of the key (0: none).
  int held(const std::string &key) {
    const LONG pos = EQLKEY(static_cast<FILNO>(filno_ + 1), const_cast<char *>(key.data()));
    if (pos <= 0 || LOKREC(static_cast<FILNO>(filno_), VXS_LOCK_TEST, pos) != 0) return -1;
    return vxThrdGet()->ssysiocod;
  }

  std::string dir_, server_;
  pid_t pid_ = -1;
  int32_t filno_ = -1;
};

std::string record(char first, char fill) { return std::string(1, first) + std::string(9, 'K') + std::string(90, fill); }

TEST_F(CoreRewrite, RewriteAndDeleteByKeyAndByPosition) {
  const std::string a = record('a', 'A'), b = record('b', 'B');
  ASSERT_EQ(write(a).result, 100);
  ASSERT_EQ(write(b).result, 100);
  const std::string akey = a.substr(0, 10), bkey = b.substr(0, 10);

  auto rw = rewdel(0x1000000, akey, record('a', 'x'));
  Reply r = run(rw);
  ASSERT_EQ(r.result, 101) << r.out().hdr.err.logical << "/" << r.out().hdr.err.vexel;
  EXPECT_EQ(r.len, 104);
  EXPECT_EQ(r.out().keyno, 1);
  EXPECT_EQ(read(akey).data(101), std::string(1, '\0') + record('a', 'x'));

  // By the client's position: no key is sent.
  Reply at = read(bkey);
  ASSERT_EQ(at.result, 101);
  auto pos = request(VXFN_REWDEL, std::string(1, '\0') + record('b', 'y'));
  in(pos)->keytype = 0x1000000 | 0x10000000;
  in(pos)->reclen = 101;
  in(pos)->current_offset = at.out().record, in(pos)->current_offseth = at.out().recordh;
  r = run(pos);
  ASSERT_EQ(r.result, 101) << r.out().hdr.err.logical;
  EXPECT_EQ(read(bkey).data(101), std::string(1, '\0') + record('b', 'y'));

  // Neither rewrite nor delete: the record is read, nothing changes.
  auto none = rewdel(0, akey);
  EXPECT_EQ(run(none).result, 101);
  EXPECT_EQ(read(akey).data(101), std::string(1, '\0') + record('a', 'x'));

  auto del = rewdel(0x2000000, akey);
  r = run(del);
  EXPECT_EQ(r.result, 101) << r.out().hdr.err.logical;  // the length read
  Reply gone = read(akey);
  EXPECT_EQ(gone.result, 0);
  EXPECT_EQ(gone.out().hdr.err.logical, 8);
  // Deleted already, and a key that never was: not found.
  r = run(del);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 8);
  EXPECT_EQ(held(bkey), 0);  // no lock left behind
}

TEST_F(CoreRewrite, KeysAndRecordsPastTheirRoomsAreRefused) {
  ASSERT_EQ(write(record('a', 'A')).result, 100);
  const std::string key = record('a', 'A').substr(0, 10);
  struct Case {
    const char *what;
    int32_t keylen, reclen, keymode;
  };
  const Case kCases[] = {
      {"a key past the key room", 2000, 101, 0x1000000},
      {"a key past the data area", 400, 101, 0x2000000},
      {"a negative key length", -3, 101, 0x1000000},
      {"a record past the data area", 10, 4000, 0x1000000},
      {"a record of no length", 10, 0, 0x1000000},
      {"a negative record length", 10, -50, 0x1000000},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    auto b = rewdel(c.keymode, key, record('a', 'z'));
    in(b)->keylen = static_cast<int16_t>(c.keylen);
    in(b)->reclen = c.reclen;
    Reply r = run(b);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out().hdr.err.logical, 2);
  }
  EXPECT_EQ(read(key).data(101), std::string(1, '\0') + record('a', 'A'));  // unchanged

  // A record shorter than the file's: the rest of the engine record is
  // zeros, never bytes from beyond the request.
  auto b = rewdel(0x1000000, key, record('a', 's').substr(0, 40));
  Reply r = run(b);
  ASSERT_EQ(r.result, 41) << r.out().hdr.err.logical;
  EXPECT_EQ(read(key).data(101), std::string(1, '\0') + record('a', 's').substr(0, 40) + std::string(60, '\0'));
}

TEST_F(CoreRewrite, TheLocksARewriteTakesAndLeaves) {
  ASSERT_EQ(write(record('a', 'A')).result, 100);
  const std::string key = record('a', 'A').substr(0, 10);
  struct Case {
    const char *what;
    bool locked_before;
    int32_t env;
    int held_after;
  };
  const Case kCases[] = {
      {"not locked: locked for the change and freed", false, 0, 0},
      {"not locked, locks kept: the rewrite frees its own", false, 0x20, 0},
      {"locked by the program: freed with the file's locks", true, 0, 0},
      {"locked by the program, locks kept: still held", true, 0x20, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const LONG pos = EQLKEY(static_cast<FILNO>(filno_ + 1), const_cast<char *>(key.data()));
    if (c.locked_before) {
      ASSERT_EQ(LOKREC(static_cast<FILNO>(filno_), VXS_LOCK_ENABLE, pos), 0);
    }
    auto b = rewdel(0x1000000, key, record('a', c.locked_before ? 'l' : 'n'));
    in(b)->env = c.env;
    Reply r = run(b);
    EXPECT_EQ(r.result, 101) << r.out().hdr.err.logical << "/" << r.out().hdr.err.vexel;
    EXPECT_EQ(held(key), c.held_after);
    EXPECT_EQ(SETOPS(0, 3) & (0x2 | 0x4 | 0x80), 0);  // the operation flags are off again
    (void)LOKREC(static_cast<FILNO>(filno_), VXS_LOCK_FREE_FILE, 0);
  }
}

TEST_F(CoreRewrite, ARecordLockedByAnotherConnectionIsNotChanged) {
  ASSERT_EQ(write(record('a', 'A')).result, 100);
  const std::string key = record('a', 'A').substr(0, 10);
  const LONG pos = EQLKEY(static_cast<FILNO>(filno_ + 1), const_cast<char *>(key.data()));
  ASSERT_GT(pos, 0);
  const std::string server = server_;
  std::atomic<int> step{0};
  int took = -1;
  std::thread other([&] {
    if (INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server.c_str()) == 0) {
      const FILNO f = OPNRFIL(-1, "rewr.dat", 1);
      took = f >= 0 ? LOKREC(f, VXS_LOCK_ENABLE, pos) : -2;
      step = 1;
      while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (f >= 0) CLRFIL(f);
      STPUSR();
    }
    step = 3;
  });
  while (step == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(took, 0);
  for (int32_t keymode : {0x1000000, 0x2000000}) {
    SCOPED_TRACE(keymode);
    auto b = rewdel(keymode, key, keymode == 0x1000000 ? record('a', 'Z') : "");
    Reply r = run(b);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out().hdr.err.logical, 5);
    EXPECT_EQ(r.out().hdr.err.vexel, 42);
    EXPECT_NE(r.out().locker_taskid, 0);
    EXPECT_EQ(SETOPS(0, 3) & (0x2 | 0x4 | 0x80), 0);
  }
  step = 2;
  while (step != 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  other.join();
  EXPECT_EQ(read(key).data(101), std::string(1, '\0') + record('a', 'A'));
}

TEST_F(CoreRewrite, ChangesOfATransactionalFile) {
  ASSERT_EQ(write(record('a', 'A')).result, 100);
  ASSERT_EQ(write(record('b', 'B')).result, 100);
  const std::string akey = record('a', 'A').substr(0, 10), bkey = record('b', 'B').substr(0, 10);
  // Its own transaction: committed.
  auto b = rewdel(0x1000000, akey, record('a', 'o'));
  in(b)->drvfilemode = 0x20000;
  ASSERT_EQ(run(b).result, 101);
  EXPECT_EQ(read(akey).data(101), std::string(1, '\0') + record('a', 'o'));

  // Inside the client's transaction behind a save point: the abort takes
  // the rewrite and the delete back.
  ASSERT_GT(TRANBEG(0x10), 0);
  b = rewdel(0x1000000, akey, record('a', 't'));
  in(b)->drvfilemode = 0x20000, in(b)->env = 0x2;
  ASSERT_EQ(run(b).result, 101);
  auto d = rewdel(0x2000000, bkey);
  in(d)->drvfilemode = 0x20000, in(d)->env = 0x2;
  ASSERT_EQ(run(d).result, 101);
  EXPECT_EQ(read(akey).data(101), std::string(1, '\0') + record('a', 't'));
  ASSERT_EQ(TRANABTX(0), 0);
  EXPECT_EQ(read(akey).data(101), std::string(1, '\0') + record('a', 'o'));
  EXPECT_EQ(read(bkey).data(101), std::string(1, '\0') + record('b', 'B'));
}

// A file whose serial number lives in the record header keeps the old
// record's number through a rewrite, whatever the new image holds there.
// (With a hidden serial index the keys move one index up, which this
// file does not have; the copy is the same.)
TEST_F(CoreRewrite, ARewriteKeepsTheSerialNumberOfTheHeader) {
  struct Case {
    const char *what;
    int32_t drvfilemode;
    char header_after;
  };
  const Case kCases[] = {
      {"a dropped serial segment", 0x400000, 'S'},
      {"no serial number: the new header", 0, 'n'},
  };
  char first = 'a';
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string rec = record(first++, 'A');
    auto w = request(VXFN_WRITE, "S" + rec);  // the header byte as the serial number
    in(w)->keyno = 0;
    ASSERT_EQ(run(w).result, 100);
    const std::string key = rec.substr(0, 10);
    auto b = rewdel(0x1000000, key, record(rec[0], 'x'));
    // The new image's header byte: at the key room, then the record.
    b[kDataIn + 16] = 'n';
    in(b)->drvfilemode = c.drvfilemode, in(b)->srlsegsiz = 1;
    Reply r = run(b);
    ASSERT_EQ(r.result, 101) << r.out().hdr.err.logical << "/" << r.out().hdr.err.vexel;
    EXPECT_EQ(read(key).data(101), std::string(1, c.header_after) + record(rec[0], 'x'));
  }
}

TEST_F(CoreRewrite, DeleteByKeyInOneBatchCall) {
  ASSERT_EQ(write(record('a', 'A')).result, 100);
  const std::string key = record('a', 'A').substr(0, 10);
  auto b = request(VXFN_DELETE, key);
  in(b)->keylen = 10, in(b)->minlen = 77;
  Reply r = run(b);
  EXPECT_EQ(r.result, 77) << r.out().hdr.err.logical << "/" << r.out().hdr.err.vexel;
  EXPECT_EQ(r.out().keyno, 1);
  EXPECT_EQ(read(key).out().hdr.err.logical, 8);
  r = run(b);
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out().hdr.err.logical, 8);
  in(b)->keylen = 2000;
  r = run(b);
  EXPECT_EQ(r.out().hdr.err.logical, 2);
}

}  // namespace
