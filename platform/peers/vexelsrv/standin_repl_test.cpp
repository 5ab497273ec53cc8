// Replication between two vexel-standin servers through libvxlink's
// replication client and the tests' agent: connects and their batching
// rules, the change stream single and batched, applying it on the target,
// conflict checks, lock retries and the faults of the apply side.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <string>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "../../../tests/fixtures/replagent.h"
#include "standin_schemarow.h"
#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"
#include "vexel/vxidxset.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxres.h"
#include "vexel/vxfile.h"
#include "vexel/vxrplpay.h"
#include "vexel/vxschema.h"
#include "vexel/vxsec.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"
#include "vexel/vxtran.h"

namespace {

using replagent::Agent;
using standin_test::StandIn;

// 40-byte records with one unique index on bytes 0-7.
struct Set {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{};
  IFIL f{};
  explicit Set(const char *name) {
    ix = IIDX{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
    f.pfilnam = const_cast<char *>(name);
    f.dfilno = -1, f.dreclen = 40, f.dfilmod = 1, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  }
};

std::string rec(const char *key, char fill = '.') {
  std::string r(40, fill);
  std::memcpy(&r[0], key, std::strlen(key));
  return r;
}

// Runs f on a thread of its own (the agent's connections live there).
template <class F> void on_thread(F f) {
  std::thread t(f);
  t.join();
}

// A program's session on one server: its own named instance.
struct Program {
  std::string inst;
  Program(const std::string &name, const std::string &svn) : inst(name) {
    if (!vxThrdGet()) vxThrdSet();
    EXPECT_EQ(REGVEXEL(name.c_str()), 0);
    EXPECT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", svn.c_str()), 0);
  }
  void use() { SWTVEXEL(inst.c_str()); }
  ~Program() {
    use();
    STPUSR();
    UNRVEXEL(inst.c_str());
  }
};

// Creates the set on a server, marks it replicated when asked, closes it.
void make_set(const std::string &name, bool replicated, Agent *marker = nullptr) {
  Set s(name.c_str());
  ASSERT_EQ(CREIFILX8(&s.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(CLIFIL(&s.f), 0);
  if (replicated) {
    FILNO d = OPNRFIL(0, (name + ".dat").c_str(), 0);
    ASSERT_GE(d, 0) << vxThrdGet()->sisam_err << " " << vxThrdGet()->ssysiocod;
    ASSERT_EQ(PUTHDR(d, 1, 24), 0);
    ASSERT_EQ(CLRFIL(d), 0);
  }
  (void)marker;
}

// Every record of a set in key order.
std::vector<std::string> records(const std::string &name) {
  std::vector<std::string> out;
  FILNO d = OPNRFIL(0, (name + ".dat").c_str(), 1);
  EXPECT_GE(d, 0) << name;
  if (d < 0) return out;
  char b[40];
  for (int16_t e = FRSREC(d + 1, b); e == 0; e = NXTREC(d + 1, b)) out.emplace_back(b, 40);
  CLRFIL(d);
  return out;
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string file_bytes(const std::string &path) {
  std::string out;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, f)) > 0;) out.append(b, n);
    std::fclose(f);
  }
  return out;
}

class VxRepl : public ::testing::Test {
 protected:
  void TearDown() override { vxThrdTerm(); }
  StandIn src_, tgt_;
};

TEST(VxReplCalls, LayerKeysAndExcludedFiles) {
  EXPECT_EQ(vxReplInit(), 540);
  EXPECT_EQ(vxReplTerm(), 0);
  EXPECT_EQ(vxReplInitXtd(nullptr), 540);
  unsigned char key[16];
  vxLOGP p{1, 2};
  vxReplSetTranStateKeyValue(key, &p, 3);
  const unsigned char want[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3};
  EXPECT_EQ(std::memcmp(key, want, 16), 0);
  vxLOGP back{};
  uint64_t t = 0;
  vxReplGetTranStateKeyValue(key, &back, &t);
  EXPECT_EQ(back.lognum, 1);
  EXPECT_EQ(back.logpos, 2u);
  EXPECT_EQ(t, 3u);
  struct Case {
    const char *name;
    int32_t excluded;
  };
  const Case kCases[] = {
      {"/data/set/SYSLOGDT.PXD", 1}, {"syslogdt.pxd", 0},      {"REPLSTATEDT.PXD", 1},
      {"xDFRKSTATEDT.PXD", 1},       {"PLEXIDOR.PXD", 1},      {"LEXIDOR.PXD", 0},
      {"SYSLOGDT.PXD.bak", 0},       {"", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vxReplCheckExcludedFiles(c.name), c.excluded);
  }
  void *m = vxReplAllocMem(16);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(static_cast<unsigned char *>(m)[15], 0);
  vxReplFreeMem(m);
  vxReplFreeMem(nullptr);
  EXPECT_EQ(vxReplAgentSetCallback(nullptr, nullptr), 454);
  EXPECT_EQ(vxConnStateFree(0), 454);
}

TEST_F(VxRepl, ConnectBatchingRulesAndNames) {
  // bit 0x0008 and batsiz as given; what the connection and the caller's record hold after
  struct Case {
    int32_t batch_bit, batsiz;
    int32_t want_bit, want_size;
  };
  const Case kCases[] = {
      {0x0008, 100, 0x0008, 8192},  // a small size is raised
      {0, 0, 0x0008, 8192},         // batching is forced, the bit set in the caller's record
      {0x0008, 0, 0, 0},            // the one way to read without batching
      {0x0008, 20000, 0x0008, 20000},
  };
  on_thread([&] {
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.batsiz);
      Agent a;
      ASSERT_EQ(a.init(), 0);
      vxCNXI i{};
      i.sesstype = VXREPL_SESS_EXTRACT | c.batch_bit;
      std::snprintf(i.uid, sizeof i.uid, "root");
      std::snprintf(i.pwd, sizeof i.pwd, "rootpw");
      std::snprintf(i.svn, sizeof i.svn, "%s", src_.name().c_str());
      i.batsiz = c.batsiz;
      vxCNXH &cx = a.source();
      ASSERT_EQ(vxReplConnect(&i, &cx), 0);
      EXPECT_EQ(i.sesstype & 0x0008, c.want_bit);
      EXPECT_EQ(cx.sesstype & 0x0008, c.want_bit);
      EXPECT_EQ(cx.batsiz, c.want_size);
      EXPECT_EQ(cx.batbuf != nullptr, c.want_size > 0);
      EXPECT_STREQ(cx.srvinst, "1");  // the layer's thread names its first connection "1"
      EXPECT_EQ(cx.trnfil, -1);
      ASSERT_EQ(a.connect_target(tgt_.name()), 0);
      EXPECT_STREQ(a.target().srvinst, "2");
    }
  });
}

TEST_F(VxRepl, TheLogReadConnectionTakesItsTaskNumber) {
  // The log-read thread's extract connection learns its own task number
  // from its user statistics; an apply connection leaves it alone.
  std::promise<void> connected, done;
  std::shared_future<void> done_f = done.get_future().share();
  int32_t after_target = 0, after_source = 0;
  std::thread agent([&] {
    {
      Agent a;
      EXPECT_EQ(a.init(), 0);
      a.st().taskid = -5;
      EXPECT_EQ(a.connect_target(tgt_.name()), 0);
      after_target = a.st().taskid;
      EXPECT_EQ(a.connect_source(src_.name(), 0, 0), 0);
      after_source = a.st().taskid;
      connected.set_value();
      done_f.wait_for(std::chrono::seconds(30));
    }
    vxThrdTerm();
  });
  connected.get_future().wait();
  struct Ends {
    std::promise<void> &p;
    std::thread &t;
    ~Ends() {
      p.set_value();
      t.join();
    }
  } ends{done, agent};
  EXPECT_EQ(after_target, -5);
  // the source's connections: the agent's is the one of user ROOT
  Program p("prog", src_.name());
  unsigned char conns[180 * 4];
  int32_t n = 4;
  ASSERT_EQ(vxGetConnectionInfo(1, conns, &n), 0);
  ASSERT_EQ(n, 2);
  int16_t root_task = 0;
  for (int i = 0; i < n; i++) {
    const unsigned char *e = conns + 180 * i;
    if (std::string(reinterpret_cast<const char *>(e + 52)) == "ROOT") std::memcpy(&root_task, e, 2);
  }
  ASSERT_GT(root_task, 0);
  EXPECT_EQ(after_source, root_task);
}

TEST_F(VxRepl, ExtractNeedsTheServerAttribute) {
  StandIn plain({"--attributes", "0x1000048"});
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    EXPECT_EQ(a.connect_source(plain.name(), 0, 0), 43);
    EXPECT_EQ(a.source().srvinst, nullptr);
    EXPECT_EQ(vxThrdGet()->suerr_cod, 43);  // left where the agent can read it
    // a target connection needs no attribute
    EXPECT_EQ(a.connect_target(plain.name()), 0);
  });
}

// The transaction: three adds, a rewrite and a delete.
void source_work(const std::string &name) {
  FILNO d = OPNRFIL(0, (name + ".dat").c_str(), 1);
  ASSERT_GE(d, 0);
  ASSERT_GT(TRANBEG(VXTRN_TRNLOG), 0);
  for (const char *k : {"K0000001", "K0000002", "K0000003"}) {
    std::string r = rec(k);
    ASSERT_EQ(ADDREC(d, &r[0]), 0);
  }
  char b[40];
  ASSERT_EQ(EQLREC(d + 1, (void *)"K0000002", b), 0);
  std::string r2 = rec("K0000002", '#');
  ASSERT_EQ(RWTREC(d, &r2[0]), 0);
  ASSERT_EQ(EQLREC(d + 1, (void *)"K0000003", b), 0);
  ASSERT_EQ(DELREC(d), 0);
  ASSERT_EQ(TRANEND(0), 0);
  ASSERT_EQ(CLRFIL(d), 0);
}

class VxReplModes : public VxRepl, public ::testing::WithParamInterface<int32_t> {};

TEST_P(VxReplModes, ATransactionReachesTheTarget) {
  const int32_t batsiz = GetParam();  // 0: one change a request
  {
    Program s("src", src_.name());
    make_set("cust", true);  // marked replicated: its creation is logged
    source_work("cust");
  }
  std::vector<replagent::Seen> seen;
  std::vector<std::string> log;
  int32_t run = -1;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), VXREPL_SESS_BATCH, batsiz), 0);
    EXPECT_EQ(a.source().batbuf != nullptr, batsiz > 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    run = a.run(20, 200);
    seen = a.seen;
    log = a.log;
  });
  EXPECT_EQ(run, 0);
  const int kWant[] = {REPL_CREIFIL, REPL_BEGTRAN, REPL_ADDREC, REPL_ADDREC, REPL_ADDREC,
                       REPL_RWTREC,  REPL_DELREC, REPL_SUCTRAN};
  ASSERT_EQ(seen.size(), sizeof kWant / sizeof kWant[0]);
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].opcode, kWant[i]);
    EXPECT_EQ(seen[i].result, 0);
    EXPECT_EQ(seen[i].logser, 1);
    if (i) {
      EXPECT_GT(seen[i].logpos, seen[i - 1].logpos);
    }
    if (i > 1) {
      EXPECT_EQ(seen[i].tranno, seen[1].tranno);
    }
  }
  for (auto &l : log) ADD_FAILURE() << l;
  Program s("src", src_.name());
  std::vector<std::string> want = records("cust");
  Program t("tgt", tgt_.name());
  std::vector<std::string> got = records("cust");
  EXPECT_EQ(got, want);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], rec("K0000002", '#'));
}

INSTANTIATE_TEST_SUITE_P(SingleAndBatch, VxReplModes, ::testing::Values(0, 8192, 100));

TEST(VxReplOrder, ASourceOfTheOtherByteOrder) {
  // headers, positions, batch counts and entry lengths come most
  // significant byte first and are turned by the reader
  StandIn src({"--flavour", "1"}), tgt;
  {
    Program s("src", src.name());
    make_set("cust", true);
    source_work("cust");
  }
  for (int32_t batsiz : {0, 8192}) {
    SCOPED_TRACE(batsiz);
    std::vector<replagent::Seen> seen;
    on_thread([&] {
      Agent a;
      ASSERT_EQ(a.init(), 0);
      ASSERT_EQ(a.connect_source(src.name(), VXREPL_SESS_BATCH, batsiz), 0);
      ASSERT_EQ(a.connect_target(tgt.name()), 0);
      vxLOGP start{1, 0};
      ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
      EXPECT_EQ(a.run(20, 200), 0);
      seen = a.seen;
    });
    ASSERT_EQ(seen.size(), 8u);
    for (size_t i = 0; i < seen.size(); i++) {
      EXPECT_EQ(seen[i].logser, 1);
      if (i) {
        EXPECT_GT(seen[i].logpos, seen[i - 1].logpos);
      }
    }
    EXPECT_EQ(seen[0].opcode, REPL_CREIFIL);
    EXPECT_EQ(seen[7].opcode, REPL_SUCTRAN);
    EXPECT_EQ(seen[0].result, 0);  // the second run replaces the set the first made
  }
  {
    Program t("tgt", tgt.name());
    std::vector<std::string> got = records("cust");
    EXPECT_EQ(got.size(), 2u);
    if (got.size() == 2) {
      EXPECT_EQ(got[1], rec("K0000002", '#'));
    }
  }
  vxThrdTerm();
}

TEST_F(VxRepl, ADeletedSetGoesFromTheTargetToo) {
  {
    Program s("src", src_.name());
    make_set("gone", true);
    FILNO d = OPNRFIL(0, "gone.dat", 0);
    ASSERT_GE(d, 0);
    ASSERT_EQ(DELRFIL(d), 0);
  }
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(5, 200), 0);
    seen = a.seen;
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].opcode, REPL_CREIFIL);
  EXPECT_EQ(seen[0].result, 0);
  EXPECT_EQ(seen[1].opcode, REPL_DELIFIL);
  EXPECT_EQ(seen[1].result, 0);
  Program t("tgt", tgt_.name());
  EXPECT_LT(OPNRFIL(0, "gone.dat", 1), 0);  // the target no longer has it
}

TEST_F(VxRepl, ACreatedSetAppearsUnderItsRedirectedName) {
  {
    Program s("src", src_.name());
    make_set("orders", true);
    FILNO d = OPNRFIL(0, "orders.dat", 1);
    ASSERT_GE(d, 0);
    std::string r = rec("K0000007");
    ASSERT_EQ(ADDREC(d, &r[0]), 0);
    CLRFIL(d);
  }
  std::vector<replagent::Seen> seen;
  std::vector<std::string> open_files;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.add_rule("orders mirror"), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(5, 200), 0);
    seen = a.seen;
    open_files.assign(a.open_files.begin(), a.open_files.end());
    EXPECT_EQ(a.st().numberOfOpenFiles, 1u);
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].opcode, REPL_CREIFIL);
  EXPECT_EQ(seen[0].result, 0);
  EXPECT_EQ(seen[1].opcode, REPL_ADDREC);
  EXPECT_EQ(seen[1].result, 0);
  EXPECT_EQ(open_files, std::vector<std::string>{"mirror.dat"});
  Program t("tgt", tgt_.name());
  EXPECT_EQ(records("mirror"), std::vector<std::string>{rec("K0000007")});
  EXPECT_LT(OPNRFIL(0, "orders.dat", 1), 0);
  // marked replicated on the target as well
  FILNO d = OPNRFIL(0, "mirror.dat", 1);
  ASSERT_GE(d, 0);
  EXPECT_EQ(GETFIL(d, 34) & 0x08, 0x08);
  CLRFIL(d);
}

// A resource: type, number, 8-byte name, body text.
struct Res {
  int32_t type, num;
  char name[8];
  char body[16];
};

Res res(int32_t num, const char *name, const char *body) {
  Res r{};
  r.type = 5, r.num = num;
  std::strncpy(r.name, name, sizeof r.name);
  std::strncpy(r.body, body, sizeof r.body);
  return r;
}

// The owner (GETNAM VXNAM_OWNER) and permission mask (GETFIL 23) of an open file.
std::string owner_and_mask(FILNO d) {
  char own[64] = "";
  EXPECT_EQ(GETNAM(d, own, sizeof own, VXNAM_OWNER), 0);
  return std::string(own) + " " + std::to_string(GETFIL(d, 23));
}

TEST_F(VxRepl, FileOperationsReachTheTarget) {
  // On the source: a replicated set, its resources added, changed and
  // deleted, and an index added; each becomes a logged file operation.
  std::string src_security;
  {
    Program s("src", src_.name());
    make_set("ops", true);
    FILNO d = OPNRFIL(0, "ops.dat", 0);
    ASSERT_GE(d, 0);
    src_security = owner_and_mask(d);
    Res a = res(1, "ALPHA", "first"), b = res(2, "BETA", "second"), upd = res(1, "ALPHA", "changed");
    ASSERT_EQ(ADDRES(d, &a, sizeof a), 0);
    ASSERT_EQ(ADDRES(d, &b, sizeof b), 0);
    ASSERT_EQ(UPDRES(d, &upd, sizeof upd), 0);
    ASSERT_EQ(DELRES(d, &b), 0);
    ISEG sg{8, 4, VXSEG_REGSEG};
    IIDX dup{4, 0, 1, 0, 0, 1, &sg, nullptr, nullptr, nullptr, nullptr};
    IFIL p{};
    p.pfilnam = const_cast<char *>("ops");
    p.dfilno = d, p.dreclen = 40, p.dnumidx = 1, p.ix = &dup, p.tfilno = -1;
    ASSERT_EQ(PRMIIDX(&p), 0);
    std::string r = rec("K0000001");
    ASSERT_EQ(ADDREC(d, &r[0]), 0);
    CLRFIL(d);
  }
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(20, 200), 0);
    seen = a.seen;
    a.close_all();
  });
  std::vector<int> ops, results;
  for (const auto &c : seen) ops.push_back(c.opcode), results.push_back(c.result);
  EXPECT_EQ(ops, (std::vector<int>{REPL_CREIFIL, REPL_ADDRES, REPL_ADDRES, REPL_UPDRES, REPL_DELRES,
                                   REPL_CREATE_INDEX, REPL_ADDREC}));
  EXPECT_EQ(results, std::vector<int>(ops.size(), 0));
  Program t("tgt", tgt_.name());
  vxThrdGet()->sisam_fil = 0;
  FILNO d = OPNRFIL(0, "ops.dat", 1);
  ASSERT_GE(d, 0);
  EXPECT_EQ(vxThrdGet()->sisam_fil, 3);  // the data file and both indexes
  // the created set carries the source's owner and mask, not the agent's
  EXPECT_EQ(owner_and_mask(d), src_security);
  Res out{}, key = res(1, "", "");
  EXPECT_GT(GETRES(d, &key, &out, sizeof out, VX_RES_BYNUM), 0);
  EXPECT_STREQ(out.body, "changed");
  key = res(2, "", "");
  EXPECT_EQ(GETRES(d, &key, &out, sizeof out, VX_RES_BYNUM), 0);
  char b[40];
  EXPECT_EQ(EQLREC(d + 2, (void *)"....", b), 0);  // found through the new index
  CLRFIL(d);
}

// One copy of a name pair through the copy handle calls.
int32_t copy_one(const char *src, const char *dst) {
  FCPHND h = nullptr;
  if (int32_t e = vxfcpAllocateHandle(&h)) return e;
  FCPOPR op = nullptr;
  int32_t e = vxfcpAddFileCopyOperation(h, &op);
  char s[1][VXFCP_NAME] = {}, d[1][VXFCP_NAME] = {};
  std::snprintf(s[0], VXFCP_NAME, "%s", src);
  std::snprintf(d[0], VXFCP_NAME, "%s", dst);
  if (!e) e = vxfcpSetCopyFilenames(op, 1, s, d);
  if (!e) e = vxfcpCopyFile(h);
  vxfcpFreeHandle(h);
  return e;
}

TEST_F(VxRepl, ATruncateAndACopyFollowOnTheTarget) {
  // On the source: a replicated set gets two records, is truncated and
  // copied; a set that is not replicated is truncated and copied as well,
  // which stays out of the log.
  {
    Program s("src", src_.name());
    make_set("cust", true);
    make_set("plain", false);
    FILNO d = OPNRFIL(0, "cust.dat", 1);
    ASSERT_GE(d, 0);
    for (const char *k : {"K0000001", "K0000002"}) {
      std::string r = rec(k);
      ASSERT_EQ(ADDREC(d, &r[0]), 0);
    }
    CLRFIL(d);
    ASSERT_EQ(vxTruncateFile("plain.dat", nullptr), 0);
    ASSERT_EQ(vxTruncateFile("cust.dat", nullptr), 0);
    ASSERT_EQ(copy_one("plain.dat", "plain2.dat"), 0);
    ASSERT_EQ(copy_one("cust.dat", "saved.dat"), 0);
  }
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.add_rule("saved backup"), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(10, 200), 0);
    seen = a.seen;
  });
  const int want[] = {REPL_CREIFIL, REPL_ADDREC, REPL_ADDREC, REPL_TRUNCATE_FILE, REPL_COPY_FILE};
  ASSERT_EQ(seen.size(), std::size(want));
  for (size_t i = 0; i < seen.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].opcode, want[i]);
    EXPECT_EQ(seen[i].result, 0);
  }
  // the target's set is empty, and its copy is under the redirected name
  Program t("tgt", tgt_.name());
  EXPECT_TRUE(records("cust").empty());
  EXPECT_TRUE(exists(tgt_.dir() + "/backup.dat"));
  EXPECT_FALSE(exists(tgt_.dir() + "/saved.dat"));
  EXPECT_FALSE(exists(tgt_.dir() + "/plain2.dat"));
  // the truncate and the copy reached the target as their own requests
  EXPECT_NE(tgt_.trace().find(" md=85 "), std::string::npos);
  EXPECT_NE(tgt_.trace().find(" md=57 "), std::string::npos);
}

TEST_F(VxRepl, ADataFileMadeOnTheSourceIsMadeOnTheTarget) {
  // A data file without indexes, marked replicated: its creation is a
  // create-data-file change (record length, mask), then its records follow.
  {
    Program s("src", src_.name());
    FILNO n = AVLFILNUM(1);
    ASSERT_EQ(CREDAT(n, "notes.dat", 16, 0, 0), 0);
    ASSERT_EQ(PUTHDR(n, 1, 24), 0);
    std::string r(16, 'n');
    ASSERT_EQ(ADDREC(n, &r[0]), 0);
    ASSERT_EQ(CLSFIL(n, 0), 0);
  }
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.add_rule("notes copied"), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(5, 200), 0);
    seen = a.seen;
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].opcode, REPL_CREATE_DATA_FILE);
  EXPECT_EQ(seen[0].result, 0);
  EXPECT_EQ(seen[1].opcode, REPL_ADDREC);
  EXPECT_EQ(seen[1].result, 0);
  Program t("tgt", tgt_.name());
  FILNO n = AVLFILNUM(1);
  ASSERT_EQ(OPNFIL(n, "copied.dat", 1), 0);
  EXPECT_EQ(GETFIL(n, 0), 16);
  EXPECT_EQ(DATENT(n), 1);
  char b[16];
  ASSERT_EQ(FRSREC(n, b), 0);
  EXPECT_EQ(std::string(b, 16), std::string(16, 'n'));
  CLSFIL(n, 0);
  EXPECT_FALSE(exists(tgt_.dir() + "/notes.dat"));
}

TEST_F(VxRepl, ADroppedIndexAndARenamedSetFollow) {
  {
    Program s("src", src_.name());
    make_set("ren", true);
    FILNO d = OPNRFIL(0, "ren.dat", 0);
    ASSERT_GE(d, 0);
    ISEG sg{8, 4, VXSEG_REGSEG};
    IIDX dup{4, 0, 1, 0, 0, 1, &sg, nullptr, nullptr, nullptr, nullptr};
    IFIL p{};
    p.pfilnam = const_cast<char *>("ren");
    p.dfilno = d, p.dreclen = 40, p.dnumidx = 1, p.ix = &dup, p.tfilno = -1;
    ASSERT_EQ(PRMIIDX(&p), 0);
    ASSERT_EQ(vxDROPIDX(p.tfilno), 0);
    Set to("ren2");
    to.f.tfilno = d;
    ASSERT_EQ(RENIFILX(&to.f, nullptr, nullptr), 0);
    std::string r = rec("K0000009");
    ASSERT_EQ(ADDREC(d, &r[0]), 0);
    CLRFIL(d);
  }
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(20, 200), 0);
    seen = a.seen;
    a.close_all();
  });
  std::vector<int> ops, results;
  for (const auto &c : seen) ops.push_back(c.opcode), results.push_back(c.result);
  EXPECT_EQ(ops, (std::vector<int>{REPL_CREIFIL, REPL_CREATE_INDEX, REPL_DROP_INDEX, REPL_RENIFIL, REPL_ADDREC}));
  EXPECT_EQ(results, std::vector<int>(ops.size(), 0));
  Program t("tgt", tgt_.name());
  EXPECT_LT(OPNRFIL(0, "ren.dat", 1), 0);
  vxThrdGet()->sisam_fil = 0;
  FILNO d = OPNRFIL(0, "ren2.dat", 1);
  ASSERT_GE(d, 0);
  EXPECT_EQ(vxThrdGet()->sisam_fil, 2);  // the added index went again
  CLRFIL(d);
  EXPECT_EQ(records("ren2"), std::vector<std::string>{rec("K0000009")});
}

TEST_F(VxRepl, TheFilterAndTheMinimumLogAreHonoured) {
  {
    Program s("src", src_.name());
    for (const char *n : {"keep", "skip"}) {
      make_set(n, true);
      FILNO d = OPNRFIL(0, (std::string(n) + ".dat").c_str(), 1);
      ASSERT_GE(d, 0);
      std::string r = rec("K0000003");
      ASSERT_EQ(ADDREC(d, &r[0]), 0);
      CLRFIL(d);
    }
  }
  FILE *f = std::fopen((src_.dir() + "/only.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("!skip.*\n", f);
  std::fclose(f);
  std::vector<int> ops;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    char err[64];
    ASSERT_EQ(vxReplSetFileFilter(&a.source(), "only.txt", err, sizeof err), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(10, 200), 0);
    for (const auto &c : a.seen) ops.push_back(c.opcode);
    // an agent that needs nothing before log 2: the reader may not go back to log 1
    a.source().logpos.lognum = 2;
    ASSERT_EQ(vxReplPersistMinLog(&a.source(), "agent1", 8), 0);
    EXPECT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 101);
    a.source().logpos.lognum = 1;
    ASSERT_EQ(vxReplPersistMinLog(&a.source(), "agent1", 8), 0);
    EXPECT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    a.close_all();
  });
  EXPECT_EQ(ops, (std::vector<int>{REPL_CREIFIL, REPL_ADDREC}));  // only keep's changes
  Program t("tgt", tgt_.name());
  EXPECT_EQ(records("keep"), std::vector<std::string>{rec("K0000003")});
  EXPECT_LT(OPNRFIL(0, "skip.dat", 1), 0);
}

TEST_F(VxRepl, ACreateOverASetThatCannotGoReportsWhy) {
  // The target holds "dup" open on another connection: the old set cannot
  // be deleted, so the create reports the delete's error and makes nothing.
  {
    Program s("src", src_.name());
    make_set("dup", true);
  }
  Program t("tgt", tgt_.name());
  make_set("dup", false);
  FILNO held = OPNRFIL(0, "dup.dat", 1);
  ASSERT_GE(held, 0);
  std::string r = rec("K0000005");
  ASSERT_EQ(ADDREC(held, &r[0]), 0);
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(5, 200), 0);
    seen = a.seen;
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].opcode, REPL_CREIFIL);
  EXPECT_EQ(seen[0].result, 12);  // the delete's error, never success
  t.use();
  CLRFIL(held);
  EXPECT_EQ(records("dup"), std::vector<std::string>{rec("K0000005")});  // the old set as it was
}

TEST_F(VxRepl, ReaderCallsPositionNameAndCheck) {
  {
    Program s("src", src_.name());
    make_set("cust", true);
    source_work("cust");
  }
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxCNXH &s = a.source();
    vxCNXH &t = a.target();
    // the reader's calls need an extract connection; nulls first
    vxLOGP p{1, 0};
    vxCHGB c{};
    EXPECT_EQ(vxReplSetPosByLogPos(&t, &p), 454);
    EXPECT_EQ(vxReplGetNextChange(&t, &c, 10), 454);
    EXPECT_EQ(vxReplSetPosByLogPos(nullptr, &p), 540);
    EXPECT_EQ(vxReplGetPos(&s, nullptr), 540);
    char err[128];
    EXPECT_EQ(vxReplSetFileFilter(&t, "filter.txt", err, sizeof err), 454);
    EXPECT_STREQ(err, "vxReplSetFileFilter: Setting a replication file filter is only supported for extract sessions");
    EXPECT_EQ(vxReplSetFileFilter(&s, nullptr, err, 20), 540);
    EXPECT_STREQ(err, "vxReplSetFileFilter");  // cut to the buffer
    // the server's filter file: the names to replicate, "!" before those left out
    FILE *f = std::fopen((src_.dir() + "/filter.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("*.dat\n!skip*\n", f);
    std::fclose(f);
    EXPECT_EQ(vxReplSetFileFilter(&s, "filter.txt", err, sizeof err), 0);
    // "<" names a script whose text is sent instead
    const std::string script = src_.dir() + "/filter.script";
    f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("AB", f);
    std::fclose(f);
    EXPECT_EQ(vxReplSetFileFilter(&s, ("<" + script).c_str(), err, sizeof err), 0);
    EXPECT_NE(src_.trace().find(" md=62 data=414200"), std::string::npos);
    {
      char kept[32];
      EXPECT_EQ(vxReplCheckFileFilter(&s, "AB|a.dat", kept, sizeof kept), 0);
      EXPECT_STREQ(kept, "AB");  // the script's text is the filter
    }
    EXPECT_EQ(vxReplSetFileFilter(&s, "</no/such/script", err, sizeof err), 12);
    EXPECT_EQ(vxReplSetFileFilter(&s, "filter.txt", err, sizeof err), 0);
    // a check buffer as long as the list without its terminator: 153, output untouched
    char out[16];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(vxReplCheckFileFilter(&s, "a.dat", out, 5), 153);
    EXPECT_EQ(out[0], 'z');
    EXPECT_EQ(vxReplCheckFileFilter(&s, "a.dat", out, -1), 634);
    EXPECT_EQ(vxReplCheckFileFilter(&s, "a.dat", out, sizeof out), 0);
    EXPECT_STREQ(out, "a.dat");
    char out2[32];
    EXPECT_EQ(vxReplCheckFileFilter(&s, "skip.dat|a.idx|b.dat", out2, sizeof out2), 0);
    EXPECT_STREQ(out2, "b.dat");
    // the first change of the transaction and the positions the server confirms
    ASSERT_EQ(vxReplSetPosByLogPos(&s, &p), 0);
    EXPECT_EQ(s.logpos.lognum, 1);
    EXPECT_EQ(s.logpos.logpos, 0u);
    ASSERT_EQ(vxReplGetNextChange(&s, &c, 100), 0);  // the set's creation
    ASSERT_EQ(vxReplGetNextChange(&s, &c, 100), 0);
    ASSERT_EQ(c.opcode, REPL_BEGTRAN);
    const uint32_t at_begin = c.logpos;
    const int64_t tran = c.tranno;
    vxLOGP now{};
    EXPECT_EQ(vxReplGetPos(&s, &now), 0);
    EXPECT_GT(now.logpos, at_begin);  // the position after the change
    char name[64];
    EXPECT_EQ(vxReplGetFileName(&s, c.fileid, name, sizeof name), 101);  // the begin has no file
    ASSERT_EQ(vxReplGetNextChange(&s, &c, 100), 0);
    ASSERT_EQ(c.opcode, REPL_ADDREC);
    EXPECT_EQ(c.keylen, 8);
    EXPECT_EQ(c.reclen, 40u);
    EXPECT_EQ(std::string(c.varinf, 8), "K0000001");
    EXPECT_EQ(vxReplGetFileName(&s, c.fileid, name, sizeof name), 0);
    EXPECT_STREQ(name, "cust.dat");
    ASSERT_EQ(vxReplSetPosByTransactionId(&s, (uint64_t)tran), 0);
    EXPECT_EQ(s.logpos.logpos, at_begin);
    EXPECT_EQ(vxReplGetPosForTransactionId(&s, (uint64_t)tran), 0);
    EXPECT_EQ(s.logpos.logpos, at_begin);
    EXPECT_EQ(s.tgtpos.lognum, 1);
    EXPECT_EQ(vxReplSetPosByTransactionId(&s, 999), 101);
    ASSERT_EQ(vxReplSetPosByTime(&s, "0"), 0);
    EXPECT_EQ(s.logpos.logpos, 0u);
    // nothing after the end within the time-out: 156 with the end position
    vxLOGP end{1, 1u << 30};
    ASSERT_EQ(vxReplSetPosByLogPos(&s, &end), 0);
    EXPECT_EQ(vxReplGetNextChange(&s, &c, 50), 156);
    // raw log bytes from the start up to the end of the log
    ASSERT_EQ(vxReplSetPosByLogPos(&s, &p), 0);
    std::vector<char> raw(1 << 16);
    vxreadlog_t rd{};
    rd.outBuffer = raw.data(), rd.outBufferSize = (uint32_t)raw.size();
    EXPECT_EQ(vxReplReadLogData(&s, &rd, 10), 0);
    EXPECT_GT(rd.numberOfBytesRead, 0u);
    EXPECT_EQ(rd.readStatus, REPLREAD_END_OF_LOG);
    rd.outBuffer = nullptr;
    EXPECT_EQ(vxReplReadLogData(&s, &rd, 10), 540);
    EXPECT_EQ(vxReplPersistMinLog(&s, "agent1", 8), 0);
    EXPECT_EQ(vxReplPersistMinLog(&t, "agent1", 8), 454);
    EXPECT_EQ(vxReplPersistMinLog(&t, "agent1", 16), 0);
    vxLOGP last{1, 40};
    int32_t deleted = -1;
    EXPECT_EQ(vxReplCleanupTranStateKeys(5, &last, &deleted), 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(last.logpos, 40u);
    // the replication flag of a file, through the target connection
    int32_t status = -1;
    EXPECT_EQ(vxReplGetFileStatus(&t, "none.dat", &status), 12);  // and the target is current
    make_set("flag", false);
    EXPECT_EQ(vxReplGetFileStatus(&t, "flag.dat", &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(vxReplSetFileStatus(&t, "flag.dat", 1), 0);
    EXPECT_EQ(vxReplGetFileStatus(&t, "flag.dat", &status), 0);
    EXPECT_EQ(status, 1);
    vxReplFreeMem(c.varinf);
  });
}

class VxReplBig : public VxRepl, public ::testing::WithParamInterface<int32_t> {};

TEST_P(VxReplBig, AChangeLargerThanTheFirstBufferGrowsIt) {
  // a variable-length record of 6,000 bytes: more than the 4,156 bytes the
  // reader starts with; single mode grows once on 620, batch mode to the
  // entry's variable part and 60
  std::string big(6000, 'v');
  std::memcpy(&big[0], "K0000042", 8);
  {
    Program s("src", src_.name());
    Set st("big");
    st.f.dfilmod = 1 | 4;
    ASSERT_EQ(CREIFILX8(&st.f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CLIFIL(&st.f), 0);
    FILNO d = OPNRFIL(0, "big.dat", 0);
    ASSERT_GE(d, 0);
    ASSERT_EQ(PUTHDR(d, 1, 24), 0);
    ASSERT_EQ(ADDVREC(d, &big[0], (VRLEN)big.size()), 0);
    ASSERT_EQ(CLRFIL(d), 0);
  }
  int32_t bufsiz = 0;
  std::vector<replagent::Seen> seen;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), VXREPL_SESS_BATCH, GetParam()), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxLOGP start{1, 0};
    ASSERT_EQ(vxReplSetPosByLogPos(&a.source(), &start), 0);
    EXPECT_EQ(a.run(5, 200), 0);
    seen = a.seen;
    bufsiz = a.change().bufsiz;
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].opcode, REPL_ADDREC);
  EXPECT_EQ(seen[1].result, 0);
  EXPECT_EQ(bufsiz, 8 + 6000 + 60);
  Program t("tgt", tgt_.name());
  FILNO d = OPNRFIL(0, "big.dat", 1);
  ASSERT_GE(d, 0);
  std::string got(8000, 0);
  VRLEN len = (VRLEN)got.size();
  ASSERT_EQ(EQLVREC(d + 1, (void *)"K0000042", &got[0], &len), 0);
  got.resize((size_t)len);
  EXPECT_EQ(got, big);
  CLRFIL(d);
}

INSTANTIATE_TEST_SUITE_P(SingleAndBatch, VxReplBig, ::testing::Values(0, 8192));

TEST_F(VxRepl, SuperfileMembersOpenTheirHostOnce) {
  {
    Program t("tgt", tgt_.name());
    ASSERT_EQ(CREDATX8(1, "h.sup", 0, 0, 514, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ASSERT_EQ(OPNFILX(1, "h.sup", 513, nullptr), 0);
    ASSERT_EQ(CREDATX8(2, "h.sup!alpha", 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CREDATX8(3, "h.sup!beta", 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    CLSFIL(2, 0), CLSFIL(3, 0), CLSFIL(1, 0);
  }
  std::vector<std::string> log;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxfilh m1{}, m2{};
    for (vxfilh *h : {&m1, &m2}) {
      h->datno = -1, h->keyno = -1, h->opnmod = 1;
      h->prevFileHandle = h->nextFileHandle = h;
    }
    EXPECT_EQ(vxReplOpenFile(&a.target(), "h.sup!alpha", &m1), 0);
    EXPECT_EQ(vxReplOpenFile(&a.target(), "h.sup!beta", &m2), 0);
    EXPECT_EQ(a.hosts.size(), 1u);
    if (!a.hosts.empty()) {
      EXPECT_EQ(a.hosts.begin()->second.numberOfOpenMembers, 2);
    }
    EXPECT_EQ(a.st().numberOfOpenFiles, 3u);  // the host and two members
    EXPECT_EQ(vxReplCloseFile(&a.target(), &m1), 0);
    EXPECT_EQ(a.hosts.size(), 1u);
    EXPECT_EQ(vxReplCloseFile(&a.target(), &m2), 0);
    EXPECT_TRUE(a.hosts.empty());  // the last member closes a host that is not replicated
    EXPECT_EQ(a.st().numberOfOpenFiles, 0u);
    log = a.log;
  });
  for (auto &l : log) ADD_FAILURE() << l;
}

TEST_F(VxRepl, AReplicatedHostKeepsItsHandleAfterItsMembers) {
  {
    Program t("tgt", tgt_.name());
    ASSERT_EQ(CREDATX8(1, "r.sup", 0, 0, 514, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ASSERT_EQ(OPNFILX(1, "r.sup", 513, nullptr), 0);
    ASSERT_EQ(CREDATX8(2, "r.sup!alpha", 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    CLSFIL(2, 0), CLSFIL(1, 0);
  }
  std::vector<std::string> log;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxfilh host{}, m{};
    for (vxfilh *h : {&host, &m}) {
      h->datno = -1, h->keyno = -1, h->opnmod = 1;
      h->prevFileHandle = h->nextFileHandle = h;
    }
    host.attrib = FILHND_ATTRIB_SUPHOST, host.fileid = 7;
    ASSERT_EQ(vxReplOpenFile(&a.target(), "r.sup", &host), 0);
    ASSERT_EQ(a.hosts.size(), 1u);
    EXPECT_EQ(a.hosts.begin()->second.fileId, 7u);  // the host is itself replicated
    EXPECT_EQ(host.datno, a.hosts.begin()->second.fileNumber);
    EXPECT_EQ(a.st().numberOfOpenFiles, 1u);
    ASSERT_EQ(vxReplOpenFile(&a.target(), "r.sup!alpha", &m), 0);
    EXPECT_EQ(a.hosts.begin()->second.numberOfOpenMembers, 1);
    EXPECT_EQ(a.st().numberOfOpenFiles, 2u);  // no second open of the host
    EXPECT_EQ(vxReplCloseFile(&a.target(), &m), 0);
    EXPECT_EQ(a.hosts.size(), 1u);  // a replicated host stays with its own handle
    EXPECT_EQ(vxReplCloseFile(&a.target(), &host), 0);
    EXPECT_TRUE(a.hosts.empty());
    EXPECT_EQ(a.st().numberOfOpenFiles, 0u);
    log = a.log;
  });
  for (auto &l : log) ADD_FAILURE() << l;
}

TEST_F(VxRepl, AHostTheInstanceHoldsAlreadyIsFoundByItsNumber) {
  {
    Program t("tgt", tgt_.name());
    ASSERT_EQ(CREDATX8(1, "h.sup", 0, 0, 514, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
    ASSERT_EQ(OPNFILX(1, "h.sup", 513, nullptr), 0);
    ASSERT_EQ(CREDATX8(2, "h.sup!alpha", 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CREDATX8(3, "h.sup!beta", 16, 0, 1, 0, nullptr, nullptr, nullptr), 0);
    CLSFIL(2, 0), CLSFIL(3, 0), CLSFIL(1, 0);
  }
  std::vector<std::string> log;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    // the host open in the instance, but not in the agent's list
    ASSERT_EQ(SWTVEXEL(a.target().srvinst), 0);
    FILNO held = AVLFILNUM(1);
    ASSERT_EQ(OPNFILX(held, "h.sup", 513, nullptr), 0);
    vxfilh m1{}, m2{};
    for (vxfilh *h : {&m1, &m2}) {
      h->datno = -1, h->keyno = -1, h->opnmod = 1;
      h->prevFileHandle = h->nextFileHandle = h;
    }
    ASSERT_EQ(vxReplOpenFile(&a.target(), "h.sup!alpha", &m1), 0);
    ASSERT_EQ(a.hosts.size(), 1u);
    EXPECT_EQ(a.hosts.begin()->second.fileNumber, held);  // not opened a second time
    // another spelling of the host's name: found in the list by its number
    ASSERT_EQ(vxReplOpenFile(&a.target(), "./h.sup!beta", &m2), 0);
    EXPECT_EQ(a.hosts.size(), 1u);
    EXPECT_EQ(a.hosts.begin()->second.numberOfOpenMembers, 2);
    EXPECT_EQ(vxReplCloseFile(&a.target(), &m1), 0);
    EXPECT_EQ(vxReplCloseFile(&a.target(), &m2), 0);
    EXPECT_TRUE(a.hosts.empty());
    EXPECT_EQ(CLSFIL(held, 0), 26);  // the last member closed the host
    log = a.log;
  });
  for (auto &l : log) ADD_FAILURE() << l;
}

TEST_F(VxRepl, TheReaderRaisesTheSocketTimeOutForItsWait) {
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_source(src_.name(), 0, 0), 0);
    ASSERT_EQ(SWTVEXEL(a.source().srvinst), 0);
    vxgvars *g = vxThrdGet();
    g->svxsocktimeout = 1;  // shorter than the wait asked for
    vxCHGB c{};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(vxReplGetNextChange(&a.source(), &c, 2200), 156);  // the server's answer, not a time-out
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(ms.count(), 2000);
    EXPECT_EQ(g->svxsocktimeout, 1);  // put back after the call
    vxReplFreeMem(c.varinf);
  });
}

TEST_F(VxRepl, ASynchronousAgentSendsItsLastCommitPosition) {
  StandIn plain({"--attributes", "0x1001048"});  // no synchronous agents
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    a.st().ssyncagent = 1;
    a.st().slastcmtlogpos = vxLOGP{1, 0x7b};
    ASSERT_EQ(a.connect_source(src_.name(), VXREPL_SESS_BATCH, 8192), 0);
    vxCHGB c{};
    EXPECT_EQ(vxReplGetNextChange(&a.source(), &c, 10), 156);
    vxReplFreeMem(c.varinf);
  });
  // length 16, version 1, log 1, offset 0x7b
  EXPECT_NE(src_.trace().find(" md=26 data=100000000100000001000000" "7b000000"), std::string::npos);
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    a.st().ssyncagent = 1;
    ASSERT_EQ(a.connect_source(plain.name(), VXREPL_SESS_BATCH, 8192), 0);
    vxCHGB c{};
    EXPECT_EQ(vxReplGetNextChange(&a.source(), &c, 10), 454);
    vxReplFreeMem(c.varinf);
  });
}

// A change built by hand for the apply side.
struct Change;

TEST_F(VxRepl, TargetRecordsReadThroughAHandle) {
  {
    Program t("tgt", tgt_.name());
    make_set("cust", false);
    FILNO d = OPNRFIL(0, "cust.dat", 1);
    ASSERT_GE(d, 0);
    for (const char *k : {"K0000002", "K0000001"}) {
      std::string r = rec(k);
      ASSERT_EQ(ADDREC(d, &r[0]), 0);
    }
    CLRFIL(d);
  }
  std::vector<std::string> log, trace;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    a.st().diagOptions = REPLDIAG_FILE_OPEN;
    vxfilh h{};
    h.datno = -1, h.keyno = -1, h.opnmod = 1;
    h.prevFileHandle = h.nextFileHandle = &h;
    ASSERT_EQ(vxReplOpenFile(&a.target(), "cust.dat", &h), 0);
    EXPECT_EQ(a.st().numberOfOpenFiles, 1u);
    EXPECT_EQ(a.open_files.count("cust.dat"), 1u);
    // an open handle: the attributes are read again, nothing is opened
    const FILNO dat = h.datno;
    h.reclen = 0;
    ASSERT_EQ(vxReplOpenFile(&a.target(), "cust.dat", &h), 0);
    EXPECT_EQ(h.datno, dat);
    EXPECT_EQ(h.reclen, 40);
    EXPECT_EQ(a.st().numberOfOpenFiles, 1u);
    vxCHGB c{};
    ASSERT_EQ(vxReplReadFirstRecord(&a.target(), &h, &c), 0);
    EXPECT_EQ(c.keylen, 8);
    EXPECT_EQ(c.reclen, 40u);
    EXPECT_EQ(c.varlen, 48u);
    EXPECT_EQ(std::string(c.varinf, 8), "K0000001");
    EXPECT_EQ(std::string(c.varinf + 8, 40), rec("K0000001"));
    ASSERT_EQ(vxReplReadNextRecord(&a.target(), &h, &c), 0);
    EXPECT_EQ(std::string(c.varinf, 8), "K0000002");
    EXPECT_EQ(vxReplReadNextRecord(&a.target(), &h, &c), 101);
    c.keylen = 8;
    ASSERT_EQ(vxReplReadRecordByKey(&a.target(), &h, "K0000002", &c), 0);
    EXPECT_EQ(c.reclen, 40u);
    EXPECT_EQ(std::string(c.varinf, 40), rec("K0000002"));
    // a buffer of unknown size is checked, not replaced: 153 with the room checked
    char small[8];
    vxCHGB k{};
    k.keylen = 8, k.varinf = small, k.bufsiz = 0;
    EXPECT_EQ(vxReplReadRecordByKey(&a.target(), &h, "K0000002", &k), 153);
    EXPECT_EQ(vxReplCloseFile(&a.target(), &h), 0);
    EXPECT_EQ(h.datno, -1);
    EXPECT_EQ(a.st().numberOfOpenFiles, 0u);
    EXPECT_TRUE(a.open_files.empty());
    vxReplFreeMem(c.varinf);
    log = a.log, trace = a.trace;
  });
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "2:vxReplReadRecordByKey: EQLREC record buffer for file cust.dat of 0 bytes is smaller than record "
            "length for target file of 40 bytes");
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].rfind("open  file:<cust.dat> opnmod:1 fileid:0 rc:0 datno:", 0), 0u) << trace[0];
  EXPECT_NE(trace[0].find("opcode:unknown(255) tranno:0 logpos:0 0 caller:<not set>"), std::string::npos);
  EXPECT_EQ(trace[1].rfind("close file:<cust.dat> fileid:0 rc:0 numberOfOpenFiles:0", 0), 0u) << trace[1];
}

struct Change {
  vxCHGB c{};
  std::vector<char> buf;
  Change(int op, const std::string &key, const std::string &oldimg, const std::string &newimg) {
    buf.assign(key.begin(), key.end());
    buf.insert(buf.end(), oldimg.begin(), oldimg.end());
    buf.insert(buf.end(), newimg.begin(), newimg.end());
    c.opcode = (uint8_t)op;
    c.keylen = (int32_t)key.size(), c.oldrln = (uint32_t)oldimg.size(), c.reclen = (uint32_t)newimg.size();
    c.varlen = (uint32_t)buf.size(), c.varinf = buf.data(), c.bufsiz = (int32_t)buf.size();
  }
};

TEST_F(VxRepl, ConflictsLocksAndShortChanges) {
  {
    Program t("tgt", tgt_.name());
    make_set("cust", false);
    FILNO d = OPNRFIL(0, "cust.dat", 1);
    ASSERT_GE(d, 0);
    std::string r = rec("K0000001");
    r[39] = 'x';  // one byte off what the source had
    ASSERT_EQ(ADDREC(d, &r[0]), 0);
    std::string r2 = rec("K0000002");
    ASSERT_EQ(ADDREC(d, &r2[0]), 0);
    CLRFIL(d);
  }
  // Another process write-locks K0000002 on the target.
  int lock_pipe[2], done_pipe[2];
  ASSERT_EQ(pipe(lock_pipe), 0);
  ASSERT_EQ(pipe(done_pipe), 0);
  pid_t child = fork();
  if (child == 0) {
    int rc = 1;
    if (INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", tgt_.name().c_str()) == 0) {
      FILNO d = OPNRFIL(0, "cust.dat", 1);
      char b[40];
      if (d >= 0 && EQLREC(d + 1, (void *)"K0000002", b) == 0 && LOKREC(d, 2, GETCURP(d)) == 0) rc = 0;
    }
    char c = (char)rc;
    (void)!write(lock_pipe[1], &c, 1);
    (void)!read(done_pipe[0], &c, 1);
    _exit(0);
  }
  char ok = 1;
  ASSERT_EQ(read(lock_pipe[0], &ok, 1), 1);
  ASSERT_EQ(ok, 0);
  std::vector<std::string> log;
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    a.st().schkupd = 1;
    vxfilh h{};
    h.datno = -1, h.keyno = -1, h.opnmod = 1;
    h.prevFileHandle = h.nextFileHandle = &h;
    ASSERT_EQ(vxReplOpenFile(&a.target(), "cust.dat", &h), 0);
    EXPECT_EQ(h.keyno, h.datno + 1);
    EXPECT_EQ(h.keylen, 8);
    EXPECT_EQ(h.reclen, 40);
    // a checked rewrite whose target differs by one byte
    Change rw(REPL_RWTREC, "K0000001", rec("K0000001"), rec("K0000001", '#'));
    EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &rw.c), 1105);
    // the locked record: read three times, then 42 with lokdiag 3 (fixed length, reading)
    a.target().lokretry = 2, a.target().loksleep = 10;
    Change lk(REPL_RWTREC, "K0000002", rec("K0000002"), rec("K0000002", '#'));
    EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &lk.c), 42);
    EXPECT_EQ(a.target().lokdiag, 3);
    // a key of another length than the handle's
    Change shortkey(REPL_RWTREC, "K00001", rec("K0000001"), rec("K0000001", '#'));
    EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &shortkey.c), 775);
    // images claimed past what the change carries
    struct Case {
      const char *what;
      uint32_t reclen, oldrln, varlen;
      int32_t keylen;
    };
    const Case kCases[] = {
        {"image longer than the part", 41, 0, 48, 8},
        {"old image past the part", 40, 1, 48, 8},
        {"negative key", 40, 0, 48, -1},
        {"part longer than the buffer", 40, 0, 49, 8},
    };
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.what);
      Change add(REPL_ADDREC, "K0000009", "", rec("K0000009"));
      add.c.reclen = c.reclen, add.c.oldrln = c.oldrln, add.c.varlen = c.varlen, add.c.keylen = c.keylen;
      EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &add.c), 749);
    }
    // a serial number set without a handle: the set is opened by its redirected name
    serialNumParams_t sp{};
    sp.verson = 1, sp.serialNumber = 77;
    sp.filnam = const_cast<char *>("cust.dat");
    char *payload = nullptr;
    int32_t plen = 0;
    ASSERT_EQ(cptSERIALNUM(&sp, 0, &payload, &plen), 0);
    Change ser(REPL_CHANGE_SERIAL_NUMBER, "", "", "");
    ser.buf.assign(payload, payload + plen);
    ser.c.varinf = ser.buf.data(), ser.c.varlen = (uint32_t)plen, ser.c.bufsiz = plen;
    mbfree(payload);
    EXPECT_EQ(vxReplChangeRecord(&a.target(), nullptr, &ser.c), 0);
    EXPECT_EQ(SERIALNUM(h.datno), 77);
    // a truncate while the other process still has the set open: the
    // handle lets go of it first, the server refuses (12, system error -8)
    // and every record stays
    std::string trunc = std::string("\1\0", 2) + std::string(14, '\0') + "cust.dat" + std::string(2, '\0');
    Change held(REPL_TRUNCATE_FILE, "", "", "");
    held.buf.assign(trunc.begin(), trunc.end());
    held.c.varinf = held.buf.data(), held.c.varlen = (uint32_t)trunc.size();
    held.c.bufsiz = (int32_t)trunc.size();
    EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &held.c), 12);
    EXPECT_EQ(vxThrdGet()->ssysiocod, -8);
    EXPECT_EQ(h.datno, -1);
    EXPECT_EQ(h.opnmod & 0x09, 0);
    h.opnmod = 1;  // shared again: the other process still holds the set
    ASSERT_EQ(vxReplOpenFile(&a.target(), "cust.dat", &h), 0);
    EXPECT_EQ(DATENT(h.datno), 2);
    Change bad(13, "", "", "");
    EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &bad.c), 446);
    Change commit(REPL_SUCTRAN, "", "", "");
    Change abort(REPL_ABRTRAN, "", "", "");
    EXPECT_EQ(vxReplTranCtl(&a.target(), &abort.c), 0);  // no transaction open
    Change begin(REPL_BEGTRAN, "", "", "");
    EXPECT_EQ(vxReplTranCtl(&a.target(), &begin.c), 0);
    EXPECT_EQ(vxReplTranCtl(&a.target(), &commit.c), 0);
    EXPECT_EQ(vxReplTranCtl(&a.target(), &bad.c), 446);
    EXPECT_EQ(vxReplCloseFile(&a.target(), &h), 0);
    log = a.log;
  });
  char c = 0;
  (void)!write(done_pipe[1], &c, 1);
  waitpid(child, nullptr, 0);
  // the three reads of the locked record reached the server
  std::string tr = tgt_.trace();
  size_t reads = 0;
  for (size_t at = 0; (at = tr.find("fn=338 ", at)) != std::string::npos; at++) reads++;
  EXPECT_EQ(reads, 5u);  // the locking process, the conflict check, three of the locked record
}

// The target's schema for 40-byte records: Code (8 bytes), Number (a
// 4-byte integer at offset 8), Rest (28 bytes); stored for the client
// (PUTDODA) and as the meta row the stand-in's identity fields read.
void keep_id_schema(FILNO d, const std::string &path) {
  DATOBJ doda[3] = {};
  const char *names[3] = {"Code", "Number", "Rest"};
  const UCOUNT types[3] = {VX_FSTRING, VX_INT4, VX_FSTRING}, lens[3] = {8, 4, 28};
  for (int i = 0; i < 3; i++) doda[i].fsymb = const_cast<char *>(names[i]), doda[i].ftype = types[i], doda[i].flen = lens[i];
  ASSERT_EQ(PUTDODA(d, doda, 3), 0);
  keep_schema_row(path, {{lens[0], types[0]}, {lens[1], types[1]}, {lens[2], types[2]}});
}

TEST_F(VxRepl, ACheckedRewriteKeepsTheTargetsIdentityValue) {
  // The target numbers its records itself (identity field 1 from 100): the
  // source's images carry the source's number, which the check and the
  // rewrite take from the target record unless the agent keeps the source's.
  std::string target_rec;
  {
    Program t("tgt", tgt_.name());
    make_set("ids", false);
    FILNO d = OPNRFIL(0, "ids.dat", 0);
    ASSERT_GE(d, 0);
    keep_id_schema(d, tgt_.dir() + "/ids.dat");
    ASSERT_EQ(addIDfield(d, 100, 5, 1), 0);
    std::string r = rec("K0000001");
    ASSERT_EQ(ADDREC(d, &r[0]), 0);
    char b[40];
    ASSERT_EQ(EQLREC(d + 1, (void *)"K0000001", b), 0);
    target_rec.assign(b, 40);
    CLRFIL(d);
  }
  int32_t number;
  std::memcpy(&number, &target_rec[8], 4);
  ASSERT_EQ(number, 100);
  std::string oldimg = target_rec, newimg = rec("K0000001", '#');
  const int32_t source_number = 7;
  std::memcpy(&oldimg[8], &source_number, 4);
  std::memcpy(&newimg[8], &source_number, 4);
  struct Case {
    int32_t usesource;
    int32_t result;
  };
  const Case kCases[] = {{1, 1105}, {0, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.usesource);
    on_thread([&] {
      Agent a;
      ASSERT_EQ(a.init(), 0);
      ASSERT_EQ(a.connect_target(tgt_.name()), 0);
      a.st().schkupd = 1;
      a.target().replidentusesource = k.usesource;
      vxfilh h{};
      h.datno = -1, h.keyno = -1, h.opnmod = 1;
      h.prevFileHandle = h.nextFileHandle = &h;
      ASSERT_EQ(vxReplOpenFile(&a.target(), "ids.dat", &h), 0);
      EXPECT_EQ(h.idfield, 1);
      Change rw(REPL_RWTREC, "K0000001", oldimg, newimg);
      EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &rw.c), k.result);
      EXPECT_EQ(vxReplCloseFile(&a.target(), &h), 0);
    });
  }
  Program t("tgt", tgt_.name());
  std::vector<std::string> got = records("ids");
  ASSERT_EQ(got.size(), 1u);
  std::string want = newimg;
  std::memcpy(&want[8], &target_rec[8], 4);
  EXPECT_EQ(got[0], want);
}

// A file operation's change: its packed payload as the variable part.
struct OpChange {
  vxCHGB c{};
  std::string bytes;
  OpChange(int op, std::string payload) : bytes(std::move(payload)) {
    c.opcode = (uint8_t)op;
    c.varinf = bytes.empty() ? nullptr : &bytes[0];
    c.varlen = (uint32_t)bytes.size(), c.bufsiz = (int32_t)bytes.size();
  }
  template <class P> static OpChange of(int op, int32_t (*cpt)(const P *, int32_t, char **, int32_t *), const P &p) {
    char *buf = nullptr;
    int32_t len = 0;
    EXPECT_EQ(cpt(&p, 0, &buf, &len), 0);
    OpChange o(op, std::string(buf ? buf : "", (size_t)len));
    mbfree(buf);
    return o;
  }
};

std::string w32(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }
std::string zt(const std::string &s) { return s + std::string(1, '\0'); }


// A one-index set definition for file-set payloads.
struct SetDef {
  ISEG seg{0, 8, VXSEG_REGSEG};
  IIDX ix{8, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  IFILBLK blk{};
  SetDef() {
    f.pfilnam = const_cast<char *>("cust");
    f.dfilno = -1, f.dreclen = 40, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
    blk.ptr_ifil = &f;
  }
};

TEST_F(VxRepl, FileOperationsAppliedOnTheTarget) {
  {
    Program t("tgt", tgt_.name());
    make_set("cust", false);
  }
  on_thread([&] {
    Agent a;
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(a.connect_target(tgt_.name()), 0);
    vxCNXH *cnx = &a.target();
    // a data file made and deleted again through its handle
    createDataFileParams_t cd{};
    cd.verson = 1, cd.datlen = 16, cd.filnam = const_cast<char *>("plain.dat");
    OpChange credat = OpChange::of(REPL_CREATE_DATA_FILE, cptCREDATX8, cd);
    vxfilh hd{};
    hd.datno = -1, hd.keyno = -1;
    ASSERT_EQ(vxReplChangeRecord(cnx, &hd, &credat.c), 0);
    ASSERT_GE(hd.datno, 0);
    EXPECT_STREQ(hd.filnam, "plain.dat");
    EXPECT_EQ(GETFIL(hd.datno, 0), 16);
    EXPECT_EQ(a.st().numberOfOpenFiles, 1u);
    EXPECT_TRUE(exists(tgt_.dir() + "/plain.dat"));
    deleteDataFileParams_t dd{1, 0, 0, const_cast<char *>("plain.dat")};
    OpChange deldat = OpChange::of(REPL_DELETE_DATA_FILE, cptDELFIL, dd);
    EXPECT_EQ(vxReplChangeRecord(cnx, &hd, &deldat.c), 0);
    EXPECT_EQ(hd.datno, -1);
    EXPECT_EQ(deldat.c.flags2 & 0x08, 0x08);
    EXPECT_EQ(a.st().numberOfOpenFiles, 0u);
    EXPECT_FALSE(exists(tgt_.dir() + "/plain.dat"));
    // without a handle: opened under a free number and deleted
    FILNO n = AVLFILNUM(1);
    ASSERT_EQ(CREDAT(n, "other.dat", 8, 0, 0), 0);
    ASSERT_EQ(CLSFIL(n, 0), 0);
    dd.filnam = const_cast<char *>("other.dat");
    OpChange deldat2 = OpChange::of(REPL_DELETE_DATA_FILE, cptDELFIL, dd);
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &deldat2.c), 0);
    EXPECT_FALSE(exists(tgt_.dir() + "/other.dat"));
    dd.filnam = const_cast<char *>("none.dat");
    OpChange deldat3 = OpChange::of(REPL_DELETE_DATA_FILE, cptDELFIL, dd);
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &deldat3.c), 12);

    vxfilh h{};
    h.datno = -1, h.keyno = -1, h.opnmod = 0;
    ASSERT_EQ(vxReplOpenFile(cnx, "cust.dat", &h), 0);
    // extended key segments with the new index: stored first, refused by this library (454)
    ISEG sg{8, 4, VXSEG_REGSEG};
    IIDX dup{4, 0, 1, 0, 0, 1, &sg, nullptr, nullptr, nullptr, nullptr};
    IFIL ni{};
    ni.pfilnam = const_cast<char *>("");
    ni.dfilno = -1, ni.dreclen = 40, ni.dnumidx = 1, ni.ix = &dup, ni.tfilno = -1;
    vxKSEGDEF k{};
    vxKSEGDEF *segs[1] = {&k};
    createIsamIndexParams_t ci{};
    ci.verson = 1, ci.numberOfExtendedKeySegments = 1, ci.pExtendedKeySegments = segs;
    ci.pifilblk.ptr_ifil = &ni;
    OpChange creidx = OpChange::of(REPL_CREATE_INDEX, cptCreateIsamIndex, ci);
    EXPECT_EQ(vxReplChangeRecord(cnx, &h, &creidx.c), 454);
    EXPECT_EQ(h.numidx, 1);

    // copies: one block only, one name pair for a copy to a directory
    std::string blk1 = w32(1) + w32(0) + w32(0) + w32(1) + zt("") + zt("cust.dat") + zt("copy.dat");
    std::string todir = w32(1) + w32(0x04) + w32(0) + w32(2) + zt("") + zt("a") + zt("b") + zt("c") + zt("d");
    std::string head1 = w32(1) + w32(1) + w32(0) + std::string(1, '\1');
    OpChange two(REPL_COPY_FILE, w32(1) + w32(2) + w32(0) + std::string(1, '\0') + blk1 + blk1);
    OpChange dir(REPL_COPY_FILE, head1 + todir);
    OpChange one(REPL_COPY_FILE, head1 + blk1);
    std::vector<std::string> &log = a.log;
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &two.c), 749);
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &dir.c), 749);
    // one name pair: the copy made on the target, byte for byte
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &one.c), 0);
    EXPECT_TRUE(exists(tgt_.dir() + "/copy.dat"));
    EXPECT_EQ(file_bytes(tgt_.dir() + "/copy.dat"), file_bytes(tgt_.dir() + "/cust.dat"));
    // again onto the copy, without the replace option: the server's 880, logged with its text
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &one.c), 880);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("2:vxReplChangeRecord: vxCopyFile failed: ", 0), 0u) << log.back();
    EXPECT_NE(log.back().find("exists: 880"), std::string::npos) << log.back();

    // a restore point logs on to the target as an instance of its own
    // (this server quiesces nothing: 454) and ends on the connection's
    restorePointParams_t rp{1, 5, 1};
    OpChange rst = OpChange::of(REPL_RESTORE_POINT, cptRestorePoint, rp);
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &rst.c), 454);
    EXPECT_NE(SWTVEXEL("applyRestorePoint"), 0);  // unregistered again
    vxCNXI *keep = a.st().scnxinf;
    a.st().scnxinf = nullptr;
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &rst.c), 540);
    a.st().scnxinf = keep;
    // resources and identity fields need a handle; a short payload is the unpacker's 749
    resourceAddParams_t ra{1, 4, const_cast<char *>("abcd")};
    OpChange addres = OpChange::of(REPL_ADDRES, cptRESADD, ra);
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &addres.c), 540);
    OpChange shortid(REPL_ADD_IDFIELD, w32(1) + std::string(19, '\0'));
    EXPECT_EQ(vxReplChangeRecord(cnx, &h, &shortid.c), 749);
    addIdFieldParams_t ai{1, 1, 100, 5};
    OpChange addid = OpChange::of(REPL_ADD_IDFIELD, cptADDIDFIELD, ai);
    EXPECT_EQ(vxReplChangeRecord(cnx, &h, &addid.c), 433);  // the server's: no field 1 without a schema
    // a schema change and a stored definition reach the server, which has no
    // schema change (454) and keeps a definition of the set's own layout
    recschdsc e{};
    e.action = 0, e.fsymb = const_cast<char *>("F1"), e.ftype = 1, e.flen = 4;
    RCDSC desc{1, 1, 40, 40, &e};
    OpChange alter = OpChange::of(REPL_ALTER_SCHEMA, cptAlterSchema, desc);
    alter.c.tstamp = 5;
    a.st().schkschmid = 1;
    EXPECT_EQ(vxReplChangeRecord(cnx, &h, &alter.c), 1037);  // the change makes id 5, the file has 0
    a.st().schkschmid = 0;
    EXPECT_EQ(vxReplChangeRecord(cnx, &h, &alter.c), 454);
    // the descriptor went packed: type 1, one entry, lengths 40, the entry of form 0
    EXPECT_NE(tgt_.trace().find(" md=64 data=010000000100000028000000280000000000000001000400463100"),
              std::string::npos);
    SetDef sd;
    PutIfilParams_t pi{1, 0, sd.blk, ""};
    OpChange put = OpChange::of(REPL_PUTIFIL, cptPUTIFIL, pi);
    EXPECT_EQ(vxReplChangeRecord(cnx, &h, &put.c), 0);
    EXPECT_NE(tgt_.trace().find("fn=8548 "), std::string::npos);
    EXPECT_EQ(vxReplChangeRecord(cnx, nullptr, &put.c), 540);
    // a set whose create block says it is not replicated as a set: nothing made
    XCREblk xs[2]{};
    xs[0].x8mode = 0x1000000;
    SetDef skip;
    skip.f.pfilnam = const_cast<char *>("notmade");
    skip.blk.ptr_xcreblk = xs;
    createIfilParams_t cp{2, 0, skip.blk, "alice"};
    OpChange cre = OpChange::of(REPL_CREIFIL, cptCREIFIL, cp);
    vxfilh hs{};
    hs.datno = -1, hs.keyno = -1;
    EXPECT_EQ(vxReplChangeRecord(cnx, &hs, &cre.c), 0);
    EXPECT_EQ(hs.datno, -1);
    EXPECT_FALSE(exists(tgt_.dir() + "/notmade.dat"));
    vxReplCloseFile(cnx, &h);
  });
}

TEST_F(VxRepl, ACreatedMemberSetOpensItsHostFirst) {
  // A create-ISAM-file change of "host!member": the host is opened through
  // the agent's list first (the server makes a member only inside a host the
  // connection holds), counted with the new member, and let go with it.
  {
    Program t("tgt", tgt_.name());
    ASSERT_EQ(CREDATX8(1, "h.sup", 0, 0, 514, 0, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(CLSFIL(1, 0), 0);
  }
  struct Case {
    const char *name;
    int32_t result;
    size_t hosts;  // entries of the agent's host list after the change
  };
  const Case kCases[] = {{"h.sup!orders", 0, 1}, {"none.sup!orders", 12, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    on_thread([&] {
      Agent a;
      ASSERT_EQ(a.init(), 0);
      ASSERT_EQ(a.connect_target(tgt_.name()), 0);
      SetDef sd;
      sd.f.pfilnam = const_cast<char *>(k.name);
      createIfilParams_t cp{2, 0, sd.blk, ""};
      OpChange cre = OpChange::of(REPL_CREIFIL, cptCREIFIL, cp);
      vxfilh h{};
      h.datno = -1, h.keyno = -1, h.opnmod = 1;
      h.prevFileHandle = h.nextFileHandle = &h;
      EXPECT_EQ(vxReplChangeRecord(&a.target(), &h, &cre.c), k.result);
      EXPECT_EQ(a.hosts.size(), k.hosts);
      if (k.result) {
        EXPECT_EQ(h.datno, -1);
        EXPECT_EQ(a.st().numberOfOpenFiles, 0u);
        return;
      }
      ASSERT_GE(h.datno, 0);
      EXPECT_EQ(a.hosts.begin()->second.numberOfOpenMembers, 1);
      EXPECT_EQ(a.st().numberOfOpenFiles, 2u);  // the host and the member
      EXPECT_EQ(vxReplCloseFile(&a.target(), &h), 0);
      EXPECT_TRUE(a.hosts.empty());
      EXPECT_EQ(a.st().numberOfOpenFiles, 0u);
    });
  }
  EXPECT_TRUE(exists(tgt_.dir() + "/h.sup!orders.dat"));
}

TEST_F(VxRepl, TheUsersListingIsBounded) {
  // The listing's table is sized from the server's user count: at most
  // 65,536 entries of 40 bytes, whatever the server claims.
  StandIn many({"--fault", "many-users"});
  struct Case {
    StandIn *server;
    const char *size;
    bool answered;  // our server closes a connection asking for more than 1 MiB of reply
  };
  const Case kCases[] = {{&tgt_, "sz=2560 ", true}, {&many, "sz=2621440 ", false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    std::vector<std::string> log;
    on_thread([&] {
      Agent a;
      ASSERT_EQ(a.init(), 0);
      ASSERT_EQ(a.connect_target(c.server->name()), 0);
      vxReplDiagnoseFileOpenFailure(&a.target(), "busy.dat");
      log = a.log;
    });
    if (c.answered) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], "0:No users currently have file busy.dat open.\n");
    }
    std::string tr = c.server->trace();
    EXPECT_NE(tr.find("fn=9899 fl=0 lg=0 " + std::string(c.size) + "ol="), std::string::npos) << tr;
  }
}

}  // namespace
