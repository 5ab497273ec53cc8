// The client interface over a recording driver (the requests it passes on)
// and over the real ZLR4 and ODS4.
#include "middleware/client/include/qmc/qdbclnt.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "middleware/client/internal/testhome.h"
#include "qm/qutil.h"

namespace {

std::string msg(const QDB *q) { return std::string(q->MBP, q->MSL > 0 ? static_cast<size_t>(q->MSL) : 0); }

class Client : public ::testing::Test {
 protected:
  void SetUp() override {
    char err[128] = "";
    q_ = QDBALOC(300, 20, 2, 3, 3, nullptr, nullptr, err);
    ASSERT_NE(q_, nullptr) << err;
  }
  void TearDown() override { QDBFREE(q_); }

  // The request with the statement text; the driver's calls since.
  void call(int fnc, int cur, const char *text = nullptr, int opt = -1) {
    q_->FNC = static_cast<unsigned char>(fnc);
    q_->CUR = static_cast<short>(cur);
    q_->SBP = const_cast<char *>(text);
    q_->SBL = text ? static_cast<int>(std::strlen(text)) : 0;
    if (opt >= 0) q_->OPT = static_cast<unsigned short>(opt);
    q_->RET = -1;
    QDBCLNT(q_);
  }
  // Connects to the recording driver (library fakedrv) and forgets the
  // calls so far.
  void connect(const char *text = "fakedrv:u/p/ds", const char *lib = QMC_TESTLIB_DIR "/fakedrv.so") {
    call(QDB_CONNECT, 0, text);
    ASSERT_EQ(q_->RET, 0) << msg(q_);
    drv_ = dlopen(lib, RTLD_NOW);
    ASSERT_NE(drv_, nullptr);
    reset_ = reinterpret_cast<void (*)()>(dlsym(drv_, "fakedrv_reset"));
    calls_ = reinterpret_cast<const char *(*)()>(dlsym(drv_, "fakedrv_calls"));
    ASSERT_NE(calls_, nullptr);
    reset_();
  }
  std::string calls() {
    std::string c = calls_();
    reset_();
    return c;
  }

  QDB *q_ = nullptr;
  void *drv_ = nullptr;
  void (*reset_)() = nullptr;
  const char *(*calls_)() = nullptr;
};

TEST(ClientAlloc, BlocksAndWindows) {
  char err[128] = "";
  EXPECT_EQ(QDBALOC(300, 10, 2, 2, 3, nullptr, nullptr, err), nullptr);
  EXPECT_STREQ(err, "MANYLCUR: Too many logical cursors");
  QDB *q = QDBALOC(10, 10, 2, 5, 2, nullptr, nullptr, err);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q->tag, "DBDB", 4), 0);
  EXPECT_EQ(q->MBL, 70);  // raised to the least room
  EXPECT_EQ(q->DID, -1);
  EXPECT_EQ(q->NAC, 2);
  EXPECT_EQ(q->MNC, 10);
  EXPECT_EQ(q->NLC, 2);
  EXPECT_EQ(q->CIO, 0);
  EXPECT_EQ(QDBCMAP(q)[0], QDBC_UNMAPPED);
  EXPECT_EQ(QDBCMAP(q)[1], QDBC_UNMAPPED);
  // A second window of 3 lies behind the first; a third one does not fit.
  EXPECT_EQ(QDBALOC(10, 10, 2, 5, 3, q, nullptr, err), q);
  EXPECT_EQ(q->CIO, 2);
  EXPECT_EQ(q->NLC, 3);
  err[0] = '\0';
  EXPECT_EQ(QDBALOC(10, 10, 2, 5, 1, q, nullptr, err), nullptr);
  EXPECT_STREQ(err, "MANYLCUR: Too many logical cursors");
  // Without a driver every request gets NODRV.
  q->FNC = QDB_COMMIT;
  QDBCLNT(q);
  EXPECT_EQ(q->RET, 2);
  EXPECT_EQ(q->DEC, -1);
  EXPECT_EQ(msg(q), "NODRV: No DB driver linked");
  QDBFREE(q);
  EXPECT_EQ(QDBMUX(), 0);
}

TEST_F(Client, ConnectTexts) {
  struct Case {
    const char *text;
    const char *want_msg;   // "" success
    const char *want_calls; // the driver's requests
  };
  // The calls are "FNC/CUR:text;"; CONFIG asks for the block's 2 cursors.
  const std::string long_text = "fakedrv:" + std::string(600, 'x');
  const std::string long_name = std::string(40, 'D') + ":u/p/ds";
  const Case kCases[] = {
      {"fakedrv:u/p/ds@opts@@2", "", "0/2:opts@2;1/0:u/p/ds;2/0:;17/0:;"},
      {"fakedrv:u@@p/ds@", "", "0/2:;1/0:u@@p/ds;2/0:;17/0:;"},
      {"FakeDrv:u/p/ds", "DLLLOAD: FakeDrv, FakeDrv.so", ""},
      {"fakedrv u/p/ds", "NODRV: No DB driver linked", ""},
      {"fakedrv:bad/p", "bad login", "0/2:;1/0:bad/p;17/0:;"},
      {long_text.c_str(), "DRVNOTF: Driver 'fakedrv' not found", ""},
      {long_name.c_str(), "DRVNOTF: Driver 'DDDDDDDDDDDDDDDDDDDDDDDDDDD...' not found", ""},
  };
  void *drv = dlopen(QMC_TESTLIB_DIR "/fakedrv.so", RTLD_NOW);
  ASSERT_NE(drv, nullptr);
  auto reset = reinterpret_cast<void (*)()>(dlsym(drv, "fakedrv_reset"));
  auto got = reinterpret_cast<const char *(*)()>(dlsym(drv, "fakedrv_calls"));
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    reset();
    q_->NAC = 2;
    call(QDB_CONNECT, 0, c.text);
    if (*c.want_msg) {
      EXPECT_EQ(q_->RET, 2);
      EXPECT_EQ(msg(q_).substr(0, std::strlen(c.want_msg)), c.want_msg);
      EXPECT_EQ(q_->DID, -1);
    } else {
      EXPECT_EQ(q_->RET, 0) << msg(q_);
      EXPECT_EQ(q_->DID, 2);  // the low byte of CONFIG's ARS
      EXPECT_EQ(q_->DBC, 1);  // its high byte
      call(QDB_RELEASE, 0);
    }
    EXPECT_EQ(got(), std::string(c.want_calls));
  }
  dlclose(drv);
}

TEST_F(Client, BoundDriverGetsTheWholeText) {
  // The recording driver as the library of driver 6 (MUX), which it
  // names in CONFIG's reply.
  setenv("FAKEDRV_ARS", "6", 1);
  ASSERT_NO_FATAL_FAILURE(connect("MUX:u/p/ds", QMC_TESTLIB_DIR "/ZLR6.so"));
  EXPECT_EQ(q_->DID, 6);
  // Binding the same driver again sends only CONNECT, with "@@" behind
  // the last "@" made "@".
  call(QDB_CONNECT, 0, "MUX:u/p/ds@x@@y");
  EXPECT_EQ(q_->RET, 0) << msg(q_);
  EXPECT_EQ(calls(), "1/0:u/p/ds@x@y;");
  call(QDB_CONNECT, 0, "mux:v");
  EXPECT_EQ(calls(), "1/0:v;");
}

TEST_F(Client, DriverVersions) {
  struct Case {
    const char *text;
    const char *config_version;
    const char *want;
  };
  const Case kCases[] = {
      {"fakedrv402:x", nullptr, "DLLLOAD: Invalid client DLL version. (expected: 5.0.0.4, found 402)"},
      {"fakedrvnover:x", nullptr, "DLLLOAD: Invalid client DLL version. (expected: 5.0.0.4, found 402)"},
      {"fakedrvnoentry:x", nullptr, "DLLENTRY: Could not find DB driver entry point QDBDLL (handle: "},
      {"fakedrv:x", "400", "INVDRVVER: DB version mismatch (expected: 5.0.0.4, found 400)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    if (c.config_version)
      setenv("FAKEDRV_CONFIG_VERSION", c.config_version, 1);
    else
      unsetenv("FAKEDRV_CONFIG_VERSION");
    call(QDB_CONNECT, 0, c.text);
    EXPECT_EQ(q_->RET, 2);
    EXPECT_EQ(q_->DEC, -1);
    EXPECT_EQ(msg(q_).substr(0, std::strlen(c.want)), c.want);
    EXPECT_EQ(q_->DID, -1);
    EXPECT_EQ(QDBCDISP(q_), &QDBS);
  }
  unsetenv("FAKEDRV_CONFIG_VERSION");
}

TEST_F(Client, ExecuteAgainWithoutText) {
  ASSERT_NO_FATAL_FAILURE(connect());
  call(QDB_EXEC, 1, "update t");
  EXPECT_EQ(q_->RET, 0);
  call(QDB_EXEC, 1, "update t");
  EXPECT_EQ(q_->RET, 0);
  // Logical cursor 0 and below: no cursor, the text every time.
  call(QDB_EXEC, 0, "insert");
  EXPECT_EQ(calls(), "11/0:update t;12/0:;11/-1:insert;");
  // A first execution that fails gives the cursor back.
  call(QDB_EXEC, 2, "bad one");
  EXPECT_EQ(msg(q_), "bad statement");
  EXPECT_EQ(QDBCMAP(q_)[2], QDBC_UNMAPPED);
  EXPECT_EQ(QDBCITEMS(q_)[1].state, 0);
}

TEST_F(Client, ReopenWithoutDriver) {
  ASSERT_NO_FATAL_FAILURE(connect());
  call(QDB_OPEN, 0, "select");
  ASSERT_EQ(q_->RET, 0) << msg(q_);
  EXPECT_EQ(q_->NCO, 1);
  call(QDB_FETCH, 0);
  EXPECT_EQ(q_->ARS, 1);
  EXPECT_EQ(calls(), "6/0:select;8/0:;");
  // The statement is known: the OPEN is answered here, its description
  // from the saved copy, and the FETCH goes as OPENFETCH.
  std::memset(QDBCDESC(q_), 0, 20);
  call(QDB_OPEN, 0, "select");
  EXPECT_EQ(q_->RET, 0);
  EXPECT_EQ(q_->NRA, 42);
  EXPECT_EQ(q_->NCO, 1);
  EXPECT_EQ(q_->RBP[sizeof(QDBCOLD)], 'A');
  EXPECT_EQ(calls(), "");
  call(QDB_FETCH, 0);
  EXPECT_EQ(calls(), "7/0:;");
  // After the end of the result the cursor is closed for FETCH.
  call(QDB_FETCH, 0);
  EXPECT_EQ(msg(q_), "FETCURCLO: Attempting a FETCH from a closed cursor (0)");
  call(QDB_FETCH, 2);
  EXPECT_EQ(msg(q_), "FETCURCLO: Attempting a FETCH from a closed cursor (2)");
}

TEST_F(Client, LeastRecentlyUsedTakeOver) {
  ASSERT_NO_FATAL_FAILURE(connect());
  call(QDB_OPEN, 0, "s0");
  call(QDB_FETCH, 0);  // idle, stamped first
  call(QDB_OPEN, 1, "s1");
  call(QDB_FETCH, 1);  // idle, stamped second
  calls();
  call(QDB_OPEN, 2, "s2");
  EXPECT_EQ(q_->RET, 0) << msg(q_);
  EXPECT_EQ(calls(), "6/0:s2;");  // on cursor 0, taken from logical 0
  EXPECT_EQ(QDBCMAP(q_)[0], QDBC_UNMAPPED);
  EXPECT_EQ(QDBCMAP(q_)[1], 1);
  EXPECT_EQ(QDBCMAP(q_)[2], 0);
  // Logical 0 again: it takes cursor 1, the one idle; then none is idle.
  call(QDB_OPEN, 0, "s0");
  EXPECT_EQ(calls(), "6/1:s0;");
  call(QDB_OPEN, 1, "s1");
  EXPECT_EQ(q_->RET, 2);
  EXPECT_EQ(msg(q_), "MANYCCUR: Too many concurrently open cursors (max: 2)");
  EXPECT_EQ(calls(), "");
}

TEST_F(Client, CloseSoftAndFull) {
  ASSERT_NO_FATAL_FAILURE(connect());
  call(QDB_CLOSE, 1, nullptr, 0);
  EXPECT_EQ(q_->RET, 0);
  call(QDB_OPEN, 1, "s");
  calls();
  // Soft: the cursor stays known, the driver hears of it only with bit 0.
  call(QDB_CLOSE, 1, nullptr, 0);
  EXPECT_EQ(QDBCITEMS(q_)[0].state, 1);
  call(QDB_CLOSE, 1, nullptr, 0);
  EXPECT_EQ(calls(), "");
  call(QDB_OPEN, 1, "s");
  call(QDB_CLOSE, 1, nullptr, 1);
  EXPECT_EQ(calls(), "10/0:;");
  // Full: the cursor is given back and the driver closes it.
  call(QDB_CLOSE, 1, nullptr, 4);
  EXPECT_EQ(calls(), "10/0:;");
  EXPECT_EQ(QDBCMAP(q_)[1], QDBC_UNMAPPED);
  EXPECT_EQ(QDBCITEMS(q_)[0].state, 0);
  call(QDB_OPEN, 1, "s");
  EXPECT_EQ(calls(), "6/0:s;");
}

TEST_F(Client, OpenErrorsUnmap) {
  ASSERT_NO_FATAL_FAILURE(connect());
  struct Case {
    const char *text;
    const char *want;
  };
  const Case kCases[] = {
      {"zero", "ZEROCOLS: ZERO columns returned by query"},
      {"bad", "bad statement"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    call(QDB_OPEN, 1, c.text);
    EXPECT_EQ(q_->RET, 2);
    EXPECT_EQ(msg(q_), c.want);
    EXPECT_EQ(QDBCMAP(q_)[1], QDBC_UNMAPPED);
  }
}

TEST_F(Client, RefusedCodesAndRelease) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const int kRefused[] = {QDB_CONFIG, QDB_OPENFETCH, QDB_FETCHNEXT, QDB_EXEC2, QDB_EXIO2, 40};
  for (int fnc : kRefused) {
    SCOPED_TRACE(fnc);
    call(fnc, 0);
    EXPECT_EQ(msg(q_), "UNSUPFNC: Unsupported function (FNC: " + std::to_string(fnc) + ")");
  }
  call(QDB_OPEN, 0, "s");
  call(QDB_OPEN, 9, "s");
  EXPECT_EQ(msg(q_), "INVCUR: Invalid cursor");
  call(QDB_COMMIT, 0, "ignored");
  call(QDB_COMMAND, 0);
  calls();
  // RELEASE gives back the cursors, then the driver's context.
  call(QDB_RELEASE, 0);
  EXPECT_EQ(calls(), "2/0:;17/0:;");
  EXPECT_EQ(q_->DID, -1);
  EXPECT_EQ(QDBCMAP(q_)[0], QDBC_UNMAPPED);
  call(QDB_COMMIT, 0);
  EXPECT_EQ(msg(q_), "NODRV: No DB driver linked");
}

// ---- over the real engine ----

class ClientEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    home_ = qmc_test::make_home(&why);
    ASSERT_FALSE(home_.empty()) << why;
    char err[128];
    q_ = QDBALOC(300, 512, 2, 3, 3, nullptr, nullptr, err);
    ASSERT_NE(q_, nullptr);
  }
  void TearDown() override {
    if (q_) QDBFREE(q_);
    if (!home_.empty()) std::system(("rm -rf '" + home_ + "'").c_str());
  }
  void call(int fnc, int cur, const char *text = nullptr) {
    q_->FNC = static_cast<unsigned char>(fnc);
    q_->CUR = static_cast<short>(cur);
    q_->SBP = const_cast<char *>(text);
    q_->SBL = text ? static_cast<int>(std::strlen(text)) : 0;
    q_->PBL = 0;
    q_->PDL = 0;
    QDBCLNT(q_);
  }
  // The rows of a fetch of logical cursor cur as "a,b;" text.
  std::string fetch_all(int cur) {
    std::string out;
    const int ncols = q_->NCO;
    for (int round = 0; round < 100; ++round) {
      q_->RBP = rows_;
      q_->RBS = sizeof rows_;
      q_->NRE = 10;
      call(QDB_FETCH, cur);
      if (q_->RET != 0) return out + "error " + msg(q_);
      int pos = 0;
      for (int r = 0; r < q_->NRA; ++r) {
        for (int c = 0; c < ncols; ++c) {
          const unsigned char *data;
          int len;
          if (!QDBRGET(q_->RBP, q_->RBL, &pos, &data, &len)) return out + "short row";
          out += std::to_string(len);
          out += c + 1 < ncols ? "," : ";";
        }
      }
      if (q_->ARS != 0) break;
    }
    return out;
  }

  std::string home_;
  QDB *q_ = nullptr;
  unsigned char rows_[8192];
};

TEST_F(ClientEngine, SelectReopenAndRelease) {
  // Both spellings pick driver 4, the library ZLR4.
  for (const char *text : {"OSTRIVA:bob/x/KELDRA:custds", "ostriva:bob/x/KELDRA:custds"}) {
    SCOPED_TRACE(text);
    call(QDB_CONNECT, 0, text);
    ASSERT_EQ(q_->RET, 0) << msg(q_);
    EXPECT_EQ(q_->DID, 4);
    EXPECT_NE(q_->DRV, nullptr);
    call(QDB_OPEN, 1, "select CUST_NO, NAME from CUSTOMER where CUST_NO < 300");
    ASSERT_EQ(q_->RET, 0) << msg(q_);
    EXPECT_EQ(q_->NCO, 2);
    const std::string first = fetch_all(1);
    EXPECT_EQ(first.find("error"), std::string::npos) << first;
    // Two rows of two values each.
    EXPECT_EQ(std::count(first.begin(), first.end(), ';'), 2) << first;
    // Re-opened without the engine, re-run by the OPENFETCH.
    call(QDB_OPEN, 1, "select CUST_NO, NAME from CUSTOMER where CUST_NO < 300");
    ASSERT_EQ(q_->RET, 0) << msg(q_);
    EXPECT_EQ(q_->NCO, 2);
    EXPECT_EQ(fetch_all(1), first);
    call(QDB_EXEC, 2, "update CUSTOMER set NAME = 'X' where CUST_NO = 100");
    EXPECT_EQ(q_->RET, 0) << msg(q_);
    EXPECT_EQ(q_->NRA, 1);
    call(QDB_EXEC, 2, nullptr);
    EXPECT_EQ(q_->RET, 0) << msg(q_);
    call(QDB_RELEASE, 0);
    EXPECT_EQ(q_->RET, 0) << msg(q_);
    EXPECT_EQ(qmc_test::keldra_record(home_, "customer", "000100").substr(6, 4), "X   ");
    EXPECT_EQ(q_->DID, -1);
    EXPECT_EQ(q_->DRV, nullptr);
  }
  call(QDB_OPEN, 1, "select");
  EXPECT_EQ(msg(q_), "NODRV: No DB driver linked");
}

TEST_F(ClientEngine, EngineErrorsPassThrough) {
  call(QDB_CONNECT, 0, "OSTRIVA:bob/x/KELDRA:nosuchds");
  EXPECT_EQ(q_->RET, 2);
  EXPECT_FALSE(msg(q_).empty());
  EXPECT_EQ(q_->DID, -1);
  call(QDB_CONNECT, 0, "OSTRIVA:bob/x/KELDRA:custds");
  ASSERT_EQ(q_->RET, 0) << msg(q_);
  call(QDB_OPEN, 0, "select NOPE from CUSTOMER");
  EXPECT_EQ(q_->RET, 2);
  EXPECT_EQ(QDBCMAP(q_)[0], QDBC_UNMAPPED);
  call(QDB_RELEASE, 0);
}

TEST_F(ClientEngine, ThreeLogicalCursorsOnTwo) {
  call(QDB_CONNECT, 0, "OSTRIVA:bob/x/KELDRA:custds");
  ASSERT_EQ(q_->RET, 0) << msg(q_);
  EXPECT_EQ(q_->NAC, 2);
  const char *kSql[3] = {"select CUST_NO from CUSTOMER where CUST_NO = 100",
                         "select NAME from CUSTOMER where CUST_NO = 200",
                         "select CITY from CUSTOMER where CUST_NO = 300"};
  // Both driver cursors idle after their results: the third logical
  // cursor takes the one used least recently (logical 0's).
  for (int i = 0; i < 2; ++i) {
    call(QDB_OPEN, i, kSql[i]);
    ASSERT_EQ(q_->RET, 0) << msg(q_);
    EXPECT_EQ(fetch_all(i), i == 0 ? "2;" : "5;") << i;  // value lengths: a QNUM, "BAKER"
  }
  call(QDB_OPEN, 2, kSql[2]);
  ASSERT_EQ(q_->RET, 0) << msg(q_);
  EXPECT_EQ(QDBCMAP(q_)[0], QDBC_UNMAPPED);
  EXPECT_EQ(QDBCMAP(q_)[2], 0);
  EXPECT_EQ(fetch_all(2), "4;");  // "LIMA"
  // Logical 1 is still known: re-opened without the engine and re-run.
  call(QDB_OPEN, 1, kSql[1]);
  ASSERT_EQ(q_->RET, 0) << msg(q_);
  EXPECT_EQ(fetch_all(1), "5;");
  // Two open results and no idle cursor: the third waits.
  call(QDB_OPEN, 2, kSql[2]);
  call(QDB_OPEN, 1, kSql[1]);
  call(QDB_OPEN, 0, kSql[0]);
  EXPECT_EQ(q_->RET, 2);
  EXPECT_EQ(msg(q_), "MANYCCUR: Too many concurrently open cursors (max: 2)");
  call(QDB_RELEASE, 0);
  EXPECT_EQ(q_->RET, 0) << msg(q_);
}

}  // namespace
