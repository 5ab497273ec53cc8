// The core's create against our server, run in the process as a rule
// without remote execution runs it: the file set and its information, the
// replacement of files that exist (their XDD kept), and the refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "vexel/vxres.h"
#include "vexel/vxsess.h"

namespace {

// Gives each test a server process of its own with a fresh data directory, and a session connected
// to it, so tests share no files and can use fixed names.
class CoreMake : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/vxcbmake-XXXXXX";
    dir_ = mkdtemp(tmpl);
    std::string pf = dir_ + "/port";
    // Port 0 leaves the choice of port to the server, which writes it to the port file. Tests
    // running side by side therefore do not collide.
    std::vector<std::string> args = {STANDIN_PROGRAM, "--data", dir_, "--port", "0", "--port-file", pf};
    pid_ = fork();
    if (pid_ == 0) {
      // Has the server stopped by the kernel when the test process dies before TearDown can do it.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::vector<char *> av;
      for (auto &a : args) av.push_back(a.data());
      av.push_back(nullptr);
      execv(av[0], av.data());
      // Reached only if execv fails. _exit leaves without running the exit handlers the child
      // copied from the test process.
      _exit(127);
    }
    int port = 0;
    // Waits up to 1000 times 10 ms, about ten seconds, for the port file. A file still missing or
    // empty reads as 0 and is tried again. If it stays 0, the connection asserted below fails.
    for (int i = 0; i < 1000 && !port; ++i) {
      std::ifstream f(pf);
      if (!(f >> port)) port = 0;
      if (!port) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server_ = "#" + std::to_string(port) + "@127.0.0.1";
    ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server_.c_str()), 0);
  }
  void TearDown() override {
    // The session is closed while the server still runs. waitpid then makes sure the server has
    // ended before its directory is removed.
    STPUSR();
    vxThrdTerm();
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::string cmd = "rm -rf " + dir_;
    (void)!system(cmd.c_str());
  }
  // Looks into the server's data directory directly, without the engine, so it also sees files
  // that no session has open.
  bool exists(const std::string &n) const {
    struct stat st;
    return stat((dir_ + "/" + n).c_str(), &st) == 0;
  }
  // A create request of a fixed-length file of 100 bytes with one key.
  static std::unique_ptr<VX_MAKE2_INPUT> request(const char *name) {
    auto m = std::make_unique<VX_MAKE2_INPUT>();
    // Zero is the plain case for every field not set below: no transaction control, no serial
    // index, no compression and no encryption. A test then switches on just what it needs.
    memset(m.get(), 0, sizeof *m);
    m->hdr.function = VXFN_MAKE;
    m->hdr.do_checksum = 'n';
    m->hdr.structver = vxcbStructverID();
    strcpy(m->make.name, name);
    m->make.minlen = m->make.maxlen = 100;
    m->make.nkeys = 1;
    m->make.key[0].nsegs = 1;
    // Offset 0 and length 10, counted in the program's record, without the byte the create puts in
    // front.
    m->make.key[0].seg[0] = {0, 10, 0, 0};
    m->make.signconv = 'M';
    strcpy(m->make.comment, "first");
    m->srlsegsiz = 4;
    strcpy(m->datext, ".dat");
    strcpy(m->idxext, ".idx");
    return m;
  }
  struct Made {
    int32_t result;
    VX_MAKE2_OUTPUT out;
  };
  // Sends the request through vxs_remote, which is told by hdr.function what to run. The result is
  // 1 for success and 0 for failure.
  static Made make(VX_MAKE2_INPUT *m) {
    Made r{};
    int32_t len = 0;
    r.result = vxs_remote(m, sizeof *m, &r.out, sizeof r.out, &len, 0);
    return r;
  }
  // The file information kept in the data file.
  std::unique_ptr<RESINFO, void (*)(RESINFO *)> info(const char *dat) {
    // Reads the information back through the engine. The open in mode 1 fails while another
    // session holds the file exclusively, so a test calls this only once the file is free. The 128
    // keys leave room for 127 and the hidden serial one.
    std::unique_ptr<RESINFO, void (*)(RESINFO *)> i(RESINFOalloc(128, 16), RESINFOfree);
    const FILNO no = OPNRFIL(-1, dat, 1);
    EXPECT_GE(no, 0) << vxThrdGet()->suerr_cod;
    VX_ERROR e{};
    EXPECT_EQ(vxcbGetInfo(no, i.get(), nullptr, &e, nullptr), 0);
    CLRFIL(no);
    return i;
  }
  std::string dir_, server_;
  pid_t pid_ = -1;
};

TEST_F(CoreMake, ACreateLeavesTheSetClosedWithItsInformation) {
  auto m = request("one");
  Made r = make(m.get());
  ASSERT_EQ(r.result, 1) << r.out.hdr.err.logical << "/" << r.out.hdr.err.vexel;
  EXPECT_EQ(r.out.hdr.err.logical, 0);
  EXPECT_TRUE(exists("one.dat"));
  EXPECT_TRUE(exists("one.idx"));
  auto i = info("one.dat");
  EXPECT_EQ(i->maxlen, 100u);
  EXPECT_EQ(i->nkeys, 1);
  EXPECT_EQ(i->key[0].nsegs, 1);
  EXPECT_EQ(i->convention, 'M');
  EXPECT_EQ(i->rechdr, 1);  // the byte in front of a fixed-length record
  EXPECT_EQ(i->srlsegsiz, 4);
  EXPECT_STREQ(i->comment, "first");
  // An exclusive open works: the create left nothing open.
  const FILNO no = OPNRFIL(-1, "one.dat", 0);
  EXPECT_GE(no, 0);
  CLRFIL(no);
}

TEST_F(CoreMake, ReplacingAFileKeepsItsXdd) {
  auto m = request("two");
  ASSERT_EQ(make(m.get()).result, 1);
  // An XDD stored in the data file.
  std::vector<unsigned char> xdd(16 + 40, 0);
  const uint32_t type = 10, number = 1;
  memcpy(xdd.data(), &type, 4), memcpy(xdd.data() + 4, &number, 4);
  memcpy(xdd.data() + 16, "<xdd>the dictionary of the file</xdd>", 38);
  FILNO no = OPNRFIL(-1, "two.dat", 0);
  ASSERT_GE(no, 0);
  ASSERT_EQ(ADDRES(no, xdd.data(), static_cast<VRLEN>(xdd.size())), 0);
  // Closed before the second create, which has to open the file exclusively to replace it.
  CLRFIL(no);
  // Created again over it, with another comment.
  strcpy(m->make.comment, "second");
  ASSERT_EQ(make(m.get()).result, 1);
  // The new comment shows that the file was really replaced, so the XDD found below was carried
  // over and not just left in place.
  EXPECT_STREQ(info("two.dat")->comment, "second");
  no = OPNRFIL(-1, "two.dat", 1);
  ASSERT_GE(no, 0);
  std::vector<unsigned char> back(xdd.size() + 8, 0);
  // As in read_xdd, the buffer itself names the resource to fetch.
  memcpy(back.data(), &type, 4), memcpy(back.data() + 4, &number, 4);
  EXPECT_GT(GETRES(no, back.data(), back.data(), static_cast<VRLEN>(back.size()), VX_RES_BYNUM), 0);
  EXPECT_EQ(memcmp(back.data() + 16, xdd.data() + 16, 40), 0);
  CLRFIL(no);
}

TEST_F(CoreMake, RefusalsAndFilesNotReplaced) {
  auto m = request("three");
  ASSERT_EQ(make(m.get()).result, 1);
  // Each case spoils one thing in a good request and names the logical code expected. The lambdas
  // capture nothing, so they fit a plain function pointer.
  struct Case {
    const char *what;
    void (*change)(VX_MAKE2_INPUT *);
    int16_t logical;
  };
  const Case kCases[] = {
      {"an existing file not to be replaced", [](VX_MAKE2_INPUT *r) { r->drvfilemode |= 0x20000000; }, 38},
      {"128 keys", [](VX_MAKE2_INPUT *r) { r->make.nkeys = 128; }, 2},
      {"a fixed record past 65535 with its header", [](VX_MAKE2_INPUT *r) { r->make.maxlen = 65535; }, 2},
      {"17 segments", [](VX_MAKE2_INPUT *r) { r->make.key[0].nsegs = 17; }, 2},
      {"inside a transaction without iict",
       [](VX_MAKE2_INPUT *r) { r->drvfilemode |= 0x20000, r->env |= 0x2; }, 17},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh request for each case keeps the changes from adding up. All of them name the
    // existing file, so a refusal that came after a delete would show in the checks below.
    auto r = request("three");
    c.change(r.get());
    Made made = make(r.get());
    EXPECT_EQ(made.result, 0);
    EXPECT_EQ(made.out.hdr.err.logical, c.logical);
  }
  EXPECT_TRUE(exists("three.dat"));
  EXPECT_STREQ(info("three.dat")->comment, "first");  // none of them touched it
}

TEST_F(CoreMake, AFileAnotherClientHoldsIsNotReplaced) {
  auto m = request("four");
  ASSERT_EQ(make(m.get()).result, 1);
  // A second session of this thread holds it exclusively.
  const std::string mine = WCHVEXEL();
  ASSERT_EQ(REGVEXEL("other"), 0);
  ASSERT_EQ(SWTVEXEL("other"), 0);
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server_.c_str()), 0);
  // Left open on purpose: the create has to meet the lock while the first session is current.
  ASSERT_GE(OPNRFIL(-1, "four.dat", 0), 0);
  ASSERT_EQ(SWTVEXEL(mine.c_str()), 0);
  Made r = make(m.get());
  EXPECT_EQ(r.result, 0);
  // The exclusive open in vxs_make3 fails with the lock codes, which gives logical 11 and fills in
  // the holder's task.
  EXPECT_EQ(r.out.hdr.err.logical, 11);
  EXPECT_NE(r.out.locker_taskid, 0);
  // The second session is stopped from within, which also gives up its file. Switching back
  // matters, as TearDown stops whichever session is current.
  ASSERT_EQ(SWTVEXEL("other"), 0);
  STPUSR();
  ASSERT_EQ(SWTVEXEL(mine.c_str()), 0);
  UNRVEXEL("other");
}

}  // namespace

namespace {

// Adds opening and closing to the create fixture. A handle consists of several fields of the open
// reply, which the close request has to bring back.
class CoreOpen : public CoreMake {
 protected:
  static std::unique_ptr<VX_OPEN_INPUT> open_request(const char *name, int32_t drvfilemode) {
    auto o = std::make_unique<VX_OPEN_INPUT>();
    memset(o.get(), 0, sizeof *o);
    o->hdr.function = VXFN_OPEN;
    o->hdr.do_checksum = 'n';
    o->hdr.structver = vxcbStructverID();
    o->drvfilemode = drvfilemode;
    o->maxlen = 100;
    o->nkeys = 1;
    strcpy(o->name, name);
    strcpy(o->datext, ".dat");
    strcpy(o->idxext, ".idx");
    return o;
  }
  struct Opened {
    int32_t result, len;
    std::unique_ptr<VX_OPEN2_OUTPUT> out{new VX_OPEN2_OUTPUT()};
  };
  static Opened open(VX_OPEN_INPUT *o) {
    Opened r;
    r.len = 0;
    r.result = vxs_remote(o, sizeof *o, r.out.get(), sizeof *r.out, &r.len, 0);
    return r;
  }
  // The reply is passed as its VX_OUTPUT head, but its size is given as VX_CLOSE_OUTPUT, so the
  // caller must pass the head of a whole VX_CLOSE_OUTPUT.
  static int32_t close(const VX_OPEN2_OUTPUT &o, VX_OUTPUT *reply) {
    VX_CLOSE2_INPUT c{};
    c.hdr.function = VXFN_CLOSE;
    c.hdr.do_checksum = 'n';
    c.hdr.structver = vxcbStructverID();
    c.filno = o.filno;
    c.context = o.context;
    c.io_context = o.io_context;
    c.drvfilemode = o.drvfilemode;
    int32_t len = 0;
    return vxs_remote(&c, sizeof c, reply, sizeof(VX_CLOSE_OUTPUT), &len, 0);
  }
};

TEST_F(CoreOpen, AnOpenDescribesTheFileAsItWasCreatedAndACloseClosesIt) {
  auto m = request("five");
  ASSERT_EQ(make(m.get()).result, 1);
  struct Case {
    const char *what;
    int32_t drvfilemode;
  };
  const Case kCases[] = {{"input", 0x1}, {"output, exclusive", 0x4}, {"i-o", 0x2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    auto o = open_request("five.dat", c.drvfilemode);
    Opened r = open(o.get());
    ASSERT_EQ(r.result, 1) << r.out->hdr.err.logical << "/" << r.out->hdr.err.vexel;
    // 581 bytes for a file with one key. The same 477 without the 104 is the length of the lock
    // conflict reply in FailedOpens.
    EXPECT_EQ(r.len, 477 + 104);  // the open counts one byte past the fixed part
    EXPECT_GE(r.out->filno, 0);
    EXPECT_EQ(r.out->minlen, 100u);
    EXPECT_EQ(r.out->maxlen, 100u);
    EXPECT_EQ(r.out->rechdr, 1);
    EXPECT_EQ(r.out->srlsegsiz, 4);
    EXPECT_EQ(r.out->signconv, 'M');
    EXPECT_STREQ(r.out->comment, "first");
    ASSERT_EQ(r.out->nkeys, 1);
    EXPECT_EQ(r.out->key[0].nsegs, 1);
    EXPECT_EQ(r.out->key[0].seg[0].off, 0);  // as the program declared it
    EXPECT_EQ(r.out->key[0].seg[0].len, 10);
    EXPECT_NE(r.out->context, r.out->io_context);
    EXPECT_EQ(r.out->xmllen, 0);
    VX_CLOSE_OUTPUT co{};
    EXPECT_EQ(close(*r.out, &co.hdr), 1) << co.hdr.err.logical << "/" << co.hdr.err.vexel;
    // An exclusive open succeeds only if the close released the file, which the next case's
    // exclusive open needs too.
    const FILNO no = OPNRFIL(-1, "five.dat", 0);  // nothing left open
    EXPECT_GE(no, 0);
    CLRFIL(no);
  }
}

TEST_F(CoreOpen, FailedOpens) {
  auto m = request("six");
  ASSERT_EQ(make(m.get()).result, 1);
  auto missing = open_request("none.dat", 0x1);
  Opened r = open(missing.get());
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out->hdr.err.logical, 15);
  // An ordinary failure cuts the reply to 32 bytes, unlike the lock conflict further down, whose
  // reply has to reach as far as the locker's task.
  EXPECT_EQ(r.len, 32);
  // Held exclusively by another session: 11 and the holder.
  const std::string mine = WCHVEXEL();
  ASSERT_EQ(REGVEXEL("other"), 0);
  ASSERT_EQ(SWTVEXEL("other"), 0);
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "admin", "ADMIN", server_.c_str()), 0);
  ASSERT_GE(OPNRFIL(-1, "six.dat", 0), 0);
  ASSERT_EQ(SWTVEXEL(mine.c_str()), 0);
  auto held = open_request("six.dat", 0x1);
  Opened h = open(held.get());
  EXPECT_EQ(h.result, 0);
  EXPECT_EQ(h.out->hdr.err.logical, 11);
  EXPECT_EQ(h.len, 476 + 1);  // a lock conflict keeps the reply whole
  EXPECT_NE(h.out->locker_taskid, 0);
  ASSERT_EQ(SWTVEXEL("other"), 0);
  STPUSR();
  ASSERT_EQ(SWTVEXEL(mine.c_str()), 0);
  UNRVEXEL("other");
  // A maintenance request (a rebuild) runs and leaves nothing open.
  auto maint = open_request("six.dat", 0x1);
  maint->maintmode = 0x1;
  Opened mr = open(maint.get());
  EXPECT_EQ(mr.result, 1) << mr.out->hdr.err.logical << "/" << mr.out->hdr.err.vexel;
  EXPECT_EQ(mr.out->hdr.err.logical, 0);
  // The request succeeds without handing out a file, so there is nothing to close afterwards.
  EXPECT_EQ(mr.out->filno, -1);
  const FILNO no = OPNRFIL(-1, "six.dat", 0);  // exclusively: nothing left open
  EXPECT_GE(no, 0);
  CLRFIL(no);
}

}  // namespace
