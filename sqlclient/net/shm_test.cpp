// Shared-memory sessions with a local stand-in: the logon, a message that
// outgrows the first segment, the trust checks of the key file, a dead
// server, and nothing left behind after SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "sqlclient/internal/shm_transport.h"
#include "sqlclient/internal/sql_env.h"
#include "sqlclient/net/sql_standin.h"

namespace {

using vxsql_test::SqlStandIn;

class Shm : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sqlshm-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("VEXEL_SHMEM_DIRECTORY", dir_.c_str(), 1);
    s_ = std::make_unique<SqlStandIn>(std::vector<std::string>{"--shm-dir", dir_});
    ASSERT_GT(s_->port(), 0);
    zm_alloc_sqlenv(&env_);
    tpe_sqlc_clear(&ca_);
  }
  void TearDown() override {
    zm_free_sqlenv(env_);
    s_.reset();
    unsetenv("VEXEL_SHMEM_DIRECTORY");
    (void)!system(("rm -rf " + dir_).c_str());
  }
  std::string keyfile() const { return dir_ + "/VXSQL_" + std::to_string(s_->port()); }
  db_zm_hdl_t *connect(const char *name) {
    std::string cs = s_->connstr();
    db_hdl_t *db = zm_sqlconnect(env_, cs.c_str(), name, "N", "pw1", nullptr, &ca_);
    return env_->slot_of(db);
  }
  static dxp_tcphdl_t *xp(db_zm_hdl_t *d) { return dynamic_cast<dxp_tcphdl_t *>(d->rq()->nethdl()->xp()); }
  int exec(db_zm_hdl_t *d, const std::string &sql) {
    sql_stmt_t st{};
    std::string text = sql;
    st.stmt_text = text.data();
    d->execdirect(d->tmhdl, &st, nullptr, &ca_);
    return ca_.sqlcode;
  }
  std::string dir_;
  std::unique_ptr<SqlStandIn> s_;
  sql_env_t *env_ = nullptr;
  sqlca_t ca_;
};

TEST_F(Shm, LocalServerOverSharedMemoryAndCleanUp) {
  db_zm_hdl_t *d = connect("a");
  ASSERT_NE(d, nullptr) << ca_.sqlcode;
  EXPECT_NE(s_->trace().find("attach N demo shm"), std::string::npos) << s_->trace();
  ASSERT_EQ(xp(d)->get_protocol(), 1);
  int semid, shmid, server;
  shm_ids(xp(d)->socid(), &semid, &shmid, &server);
  EXPECT_EQ(exec(d, "CREATE TABLE t(a)"), 0) << ca_.sqlerrmc;
  // 4,097 bytes and more: the session moves to a larger segment.
  std::string big = "INSERT INTO t VALUES('" + std::string(5000, 'x') + "')";
  EXPECT_EQ(exec(d, big), 0) << ca_.sqlerrmc;
  int semid2, shmid2;
  shm_ids(xp(d)->socid(), &semid2, &shmid2, &server);
  EXPECT_NE(shmid2, shmid);
  EXPECT_EQ(exec(d, "INSERT INTO t VALUES(1)"), 0);
  int shmid3;
  shm_ids(xp(d)->socid(), &semid2, &shmid3, &server);
  EXPECT_EQ(shmid3, shmid2);
  long key = 0;
  std::ifstream(keyfile()) >> key;
  ASSERT_NE(key, 0);
  s_->stop();
  // The client's side goes too: a segment marked for removal lives until
  // its last user detaches.
  zm_free_sqlenv(env_);
  env_ = nullptr;
  struct stat st;
  EXPECT_NE(stat(keyfile().c_str(), &st), 0);
  EXPECT_NE(stat((keyfile() + ".logon").c_str(), &st), 0);
  EXPECT_LT(semget(static_cast<key_t>(key), 1, 0600), 0);
  EXPECT_LT(shmget(static_cast<key_t>(key), 0, 0600), 0);
  EXPECT_LT(semctl(semid, 0, GETVAL), 0);
  struct shmid_ds ds;
  EXPECT_LT(shmctl(shmid, IPC_STAT, &ds), 0);
  EXPECT_LT(shmctl(shmid2, IPC_STAT, &ds), 0);
}

TEST_F(Shm, KeyFileWritableByOthersMeansTcp) {
  chmod(keyfile().c_str(), 0666);
  db_zm_hdl_t *d = connect("b");
  ASSERT_NE(d, nullptr) << ca_.sqlcode;
  EXPECT_EQ(xp(d)->get_protocol(), 0);
  EXPECT_NE(s_->trace().find("attach N demo tcp"), std::string::npos);
  chmod(keyfile().c_str(), 0644);
  // With the SSL option the connection is TCP too.
  std::string cs = s_->connstr();
  sqlca_t ca;
  EXPECT_EQ(zm_sqlconnect(env_, cs.c_str(), "c", "N", "pw1", "SSL=BASIC", &ca), nullptr);
  EXPECT_EQ(ca.sqlcode, -18104);  // the stand-in has no TLS here
}

TEST_F(Shm, DeadServerIsNoticed) {
  db_zm_hdl_t *d = connect("d");
  ASSERT_NE(d, nullptr);
  int semid, shmid, server;
  shm_ids(xp(d)->socid(), &semid, &shmid, &server);
  ASSERT_GT(server, 0);
  kill(server, SIGKILL);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_NE(exec(d, "SELECT 1"), 0);
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(waited, std::chrono::seconds(6));
  // The killed session could not remove its own segment and semaphores.
  shmctl(shmid, IPC_RMID, nullptr);
  semctl(semid, 0, IPC_RMID);
}

}  // namespace
