// The client's request bytes as a peer written apart from the library
// sees them (test_peer.py, from the protocol's byte tables), and the
// client's answer to malformed and truncated replies.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/stubs.h"
#include "sqlclient/net/wire_test_handle.h"

namespace {

class Peer {
 public:
  explicit Peer(const char *mode) {
    char tmpl[] = "/tmp/sqlpeer-XXXXXX";
    dir_ = mkdtemp(tmpl);
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::string pf = dir_ + "/port", rep = dir_ + "/report";
      execlp("python3", "python3", TEST_PEER_SCRIPT, mode, pf.c_str(), rep.c_str(), SQLNET_HEADER, "pw1",
             static_cast<char *>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 1000 && port_ == 0; i++) {
      std::ifstream f(dir_ + "/port");
      f >> port_;
      if (!port_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Peer() {
    int i = 0;
    for (; i < 1000 && waitpid(pid_, nullptr, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (i == 1000) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    (void)!system(("rm -rf " + dir_).c_str());
  }
  // Waits for the peer to end, then reads what it found.
  std::string report() {
    for (int i = 0; i < 1000 && waitpid(pid_, nullptr, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(dir_ + "/report");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  int port() const { return port_; }

 private:
  std::string dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct Result {
  int code;
  int level;
};

Result connect(const Peer &p) {
  sql_env_t *env = nullptr;
  zm_alloc_sqlenv(&env);
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  std::string cs = std::to_string(p.port()) + "@127.0.0.1:demo";
  db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", "A=1", &ca);
  Result r{db ? 0 : ca.sqlcode, 0};
  if (db) {
    auto *d = env->slot_of(db);
    r.level = d && d->rq() && d->rq()->nethdl() ? d->rq()->nethdl()->protocol_level() : 0;
  }
  zm_free_sqlenv(env);
  return r;
}

TEST(Peer, RequestBytesOfTheLookupAndTheProof) {
  Peer p("record");
  ASSERT_GT(p.port(), 0);
  Result r = connect(p);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.level, 1399);  // from the final reply's header
  std::string rep = p.report();
  EXPECT_EQ(rep.find("FAIL"), std::string::npos) << rep;
  EXPECT_NE(rep.find("ok proof\n"), std::string::npos) << rep;
  EXPECT_NE(rep.find("ok tag\n"), std::string::npos) << rep;
  // The process id is its own entry of the option text, behind a
  // separator even though the levels entry ends without one.
  std::string want = "strings demo|N||A=1:ZM_PRDCT=SQL_AC:LS=2:LS=1:PID=" + std::to_string(getpid()) + ":\n";
  EXPECT_NE(rep.find(want), std::string::npos) << rep;
}

TEST(Peer, MalformedReplies) {
  // Each bad reply fails the connect with the code of its kind; nothing
  // is read or allocated past what arrived.
  struct Case {
    const char *mode;
    int code;
  };
  const Case kCases[] = {
      {"longfinal", -20054},   {"shortfinal", -20054}, {"badcount", -20054},
      {"dhhuge", -17980},      {"dhshort", -17980},    {"overlong", -30067},
      {"truncheader", -30067},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.mode);
    Peer p(c.mode);
    ASSERT_GT(p.port(), 0);
    EXPECT_EQ(connect(p).code, c.code);
    std::string rep = p.report();
    EXPECT_EQ(rep.find("FAIL"), std::string::npos) << rep;
  }
}

TEST(Peer, GetDataRequestAndReplies) {
  // The get-data request's bytes as the peer reads them from the byte
  // tables, then its replies: a piece within what was asked lands in the
  // caller's buffer; a longer piece, a reply cut in its record, or one cut
  // after a good record before its status area fails and leaves the
  // buffer and the delivered count as they were.
  struct Case {
    const char *mode;
    int code;
    int delivered;
    const char *buffer;
  };
  const Case kCases[] = {
      {"getdata", 0, 5, "abcde"},
      {"getlong", -30008, -7, "zzzzzzzz"},
      {"getcut", -30008, -7, "zzzzzzzz"},
      {"getnoca", -30008, -7, "zzzzzzzz"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.mode);
    Peer p(c.mode);
    ASSERT_GT(p.port(), 0);
    sql_env_t *env = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&env), 0);
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    std::string cs = std::to_string(p.port()) + "@127.0.0.1:demo";
    db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", nullptr, &ca);
    ASSERT_NE(db, nullptr) << ca.sqlcode;
    auto *d = env->slot_of(db);
    sql_stmt_t st{};
    char text[] = "SELECT lv", cursor[] = "cur1", source[] = "src9";
    st.stmt_text = text;
    snprintf(st.cursor_name, sizeof st.cursor_name, "%s", cursor);
    char buf[16];
    memset(buf, 'z', sizeof buf);
    buf[8] = '\0';
    int delivered = -7;
    d->getdata(d->tmhdl, &st, 15, source, 8, 24, buf, &delivered, &ca);
    EXPECT_EQ(ca.sqlcode, c.code);
    EXPECT_EQ(delivered, c.delivered);
    EXPECT_EQ(std::string(buf, strlen(c.buffer)), c.buffer);
    if (c.code == 0) {
      EXPECT_EQ(buf[5], 'z');  // nothing past the piece
    }
    zm_free_sqlenv(env);
    std::string rep = p.report();
    EXPECT_EQ(rep.find("FAIL"), std::string::npos) << rep;
    EXPECT_NE(rep.find("ok get-data body"), std::string::npos) << rep;
  }
}

TEST(Peer, ExecuteWithParametersGoesInTheParameterRecord) {
  // One INTEGER parameter of one row: the peer checks the record's bytes
  // from the byte tables. Served, the reply's output value lands in the
  // caller's SQLDA; refused with -30004, the request comes again as
  // function 2 and the value stays; a reply without its status area fails
  // and leaves the value as it was.
  struct Case {
    const char *mode;
    int code;
    int32_t value_after;
    bool again_as_2;
  };
  const Case kCases[] = {{"exec10", 0, 77, false}, {"exec10old", 0, 42, true}, {"exec10noca", -30008, 42, false}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.mode);
    Peer p(c.mode);
    ASSERT_GT(p.port(), 0);
    sql_env_t *env = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&env), 0);
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    std::string cs = std::to_string(p.port()) + "@127.0.0.1:demo";
    db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", nullptr, &ca);
    ASSERT_NE(db, nullptr) << ca.sqlcode;
    auto *d = env->slot_of(db);
    sqlda *in = sqld_alloc(1, 0);
    ASSERT_NE(in, nullptr);
    int32_t value = 42;
    int16_t ind = 0;
    in->sqld = 1;
    in->sqlarrsz = 1;
    in->sqltype[0] = 4;
    in->sqllen[0] = 4;
    in->sqlprecision[0] = 10;
    in->sqlscale[0] = 0;
    in->sqldata[0] = reinterpret_cast<char *>(&value);
    in->sqlind[0] = &ind;
    sql_stmt_t st{};
    char text[] = "CALL p(?)";
    st.stmt_text = text;
    d->execdirect(d->tmhdl, &st, in, &ca);
    EXPECT_EQ(ca.sqlcode, c.code);
    EXPECT_EQ(value, c.value_after);
    sqld_free(in);
    zm_free_sqlenv(env);
    std::string rep = p.report();
    EXPECT_EQ(rep.find("FAIL"), std::string::npos) << rep;
    EXPECT_NE(rep.find("ok parameter record"), std::string::npos) << rep;
    size_t ten = rep.find("request netfns 10\n");
    ASSERT_NE(ten, std::string::npos) << rep;
    EXPECT_EQ(rep.find("request netfns 2\n", ten) != std::string::npos, c.again_as_2) << rep;
  }
}

TEST(Peer, AFetchStoresItsRowOnlyWithTheWholeReply) {
  // One row of one INTEGER (77) comes before the status area; the row
  // reaches the caller's SQLDA only when the status area and the status
  // word after it decode and the reply ends where they do.
  struct Case {
    const char *mode;
    bool fails;
    int32_t value_after;
  };
  const Case kCases[] = {
      {"fetchok", false, 77}, {"fetchnoca", true, 42}, {"fetchbadca", true, 42}, {"fetchlong", true, 42}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.mode);
    Peer p(c.mode);
    ASSERT_GT(p.port(), 0);
    sql_env_t *env = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&env), 0);
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    std::string cs = std::to_string(p.port()) + "@127.0.0.1:demo";
    db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", nullptr, &ca);
    ASSERT_NE(db, nullptr) << ca.sqlcode;
    auto *d = env->slot_of(db);
    dnw_nethdl_t *h = d->rq()->nethdl();
    sqlda *out = sqld_alloc(1, 0);
    ASSERT_NE(out, nullptr);
    int32_t value = 42;
    int16_t ind = 5;
    out->sqln = 1;
    out->sqld = 1;
    out->sqlarrsz = 1;
    out->sqltype[0] = 4;
    out->sqllen[0] = 4;
    out->sqldata[0] = reinterpret_cast<char *>(&value);
    out->sqlind[0] = &ind;
    sn_fst_t fst{0, 0, 0, out};
    tm_hdl_t tm = *d->tmhdl;
    tpe_uuid__t uuid{};
    sqlca_t rca;
    tpe_sqlc_clear(&rca);
    rca.sqlcode = 11;
    int32_t status = 13;
    rem_sqlfetch_cs(h, 1, &tm, &uuid, "cur1", 0, "SELECT i FROM t", 0, &fst, &rca, &status);
    EXPECT_EQ(h->error() != 0, c.fails) << h->error();
    EXPECT_EQ(value, c.value_after);
    EXPECT_EQ(ind, c.fails ? 5 : 0);
    EXPECT_EQ(fst.rows, c.fails ? 0 : 1);
    EXPECT_EQ(rca.sqlcode, c.fails ? 11 : 0);
    EXPECT_EQ(status, c.fails ? 13 : 0);
    sqld_free(out);
    zm_free_sqlenv(env);
    std::string rep = p.report();
    EXPECT_EQ(rep.find("FAIL"), std::string::npos) << rep;
  }
}

TEST(Peer, StoredProcedureStubsRefuseABadHandleWithoutTouchingTheRecord) {
  // A handle that is no network handle: -30102, and the caller's status
  // word and record (the raw bit of its options too) stay as they were.
  struct Case {
    const char *name;
    void (*stub)(dnw_hdl_t *, tm_hdl_t *, px_stpdump_wrap_t *, sqlca_t *, int32_t *);
  };
  const Case kCases[] = {{"dump", rem_px_stpdump_cs}, {"deploy", rem_px_stpdeploy_cs}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    vxsql_test::TestHandle th;
    px_stpdump_t rec{};
    rec.options = 0x10000 | 5;
    px_stpdump_wrap_t w{0, 0, &rec};
    tm_hdl_t tm{};
    int32_t status = 7;
    c.stub(&th, &tm, &w, nullptr, &status);
    EXPECT_EQ(th.error(), -30102);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(rec.options, 0x10000 | 5);
  }
}

}  // namespace

// A server that accepts and never answers: the login time-out ends the
// connect; one that stops answering after the logon: the process-wide
// receive time-out fails the request. Both within a few seconds, with the
// connection reset code, and the peer sees the client give up.
TEST(Peer, TimeOutsEndWaitsForASilentServer) {
  using Clock = std::chrono::steady_clock;
  {
    Peer p("silent");
    ASSERT_GT(p.port(), 0);
    sql_env_t *env = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&env), 0);
    zm_set_login_timeout(env, 1);
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    std::string cs = std::to_string(p.port()) + "@127.0.0.1:demo";
    const auto t0 = Clock::now();
    db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", nullptr, &ca);
    const auto waited = Clock::now() - t0;
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(ca.sqlcode, -30034);
    EXPECT_LT(waited, std::chrono::seconds(5));
    zm_free_sqlenv(env);
    EXPECT_NE(p.report().find("ok client gave up"), std::string::npos);
  }
  {
    Peer p("silentlater");
    ASSERT_GT(p.port(), 0);
    sql_env_t *env = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&env), 0);
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    std::string cs = std::to_string(p.port()) + "@127.0.0.1:demo";
    db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), nullptr, "N", "pw1", nullptr, &ca);
    ASSERT_NE(db, nullptr) << ca.sqlcode;
    auto *d = env->slot_of(db);
    dxp_set_io_timeout(1);
    sql_stmt_t st{};
    char text[] = "SELECT lv", source[] = "src9";
    st.stmt_text = text;
    snprintf(st.cursor_name, sizeof st.cursor_name, "%s", "cur1");
    char buf[16] = {};
    int delivered = 0;
    const auto t0 = Clock::now();
    d->getdata(d->tmhdl, &st, 15, source, 8, 24, buf, &delivered, &ca);
    const auto waited = Clock::now() - t0;
    dxp_set_io_timeout(0);
    EXPECT_EQ(ca.sqlcode, -30034);
    EXPECT_LT(waited, std::chrono::seconds(5));
    zm_free_sqlenv(env);
    EXPECT_NE(p.report().find("ok client gave up"), std::string::npos);
  }
}
