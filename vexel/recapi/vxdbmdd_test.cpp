// Dictionary merges against our server: a database dictionary replaced
// by another's entries, a merge plan that leaves an action unset, the
// exclusive dictionaries both merges need, and the SQL mix refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/peers/vexelsrv/standin_testlib.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"

namespace {

using standin_test::StandIn;

struct Logged {
  int32_t level;
  std::string message;
  int32_t code;
};
std::vector<Logged> g_log;
void logger(int32_t level, const char *message, int32_t code, const char *) {
  g_log.push_back({level, message ? message : "", code});
}
bool logged(const std::string &message) {
  for (const Logged &l : g_log)
    if (l.message == message) return true;
  return false;
}

class VxdbMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    VXDBRET st = -1;
    s_ = vxdbAllocSessionXtd(VXSESSION_VXDB, &st);
    ASSERT_EQ(st, VXDBRET_OK);
    ASSERT_EQ(vxdbCreateSession(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    ASSERT_EQ(vxdbLogon(s_, srv_.name().c_str(), "alice", "secret"), VXDBRET_OK);
    for (const char *n : {"one", "two"}) {
      std::string name = n;
      ASSERT_EQ(vxdbCreateDatabase(s_, name.data(), srv_.dir().c_str()), VXDBRET_OK);
    }
    src_ = vxdbAllocDatabase(s_);
    dst_ = vxdbAllocDatabase(s_);
    ASSERT_TRUE(src_ && dst_);
  }
  void TearDown() override {
    (void)vxdbFreeDatabase(src_);
    (void)vxdbFreeDatabase(dst_);
    if (s_) {
      EXPECT_EQ(vxdbFreeSession(s_), VXDBRET_OK);
    }
    vxThrdTerm();
  }
  void connect(bool exclusive) {
    ASSERT_EQ(vxdbSetDatabaseExclusive(src_, 1), VXDBRET_OK);
    ASSERT_EQ(vxdbSetDatabaseExclusive(dst_, exclusive), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(src_, "one"), VXDBRET_OK);
    ASSERT_EQ(vxdbConnect(dst_, "two"), VXDBRET_OK);
  }
  void add(VXHANDLE db, const char *name) {
    VXHANDLE t = vxdbAllocTable(s_);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vxdbSetTablePath(t, srv_.dir().c_str()), VXDBRET_OK);
    ASSERT_NE(vxdbAddField(t, "qty", VX_INT4, 4), nullptr);
    ASSERT_EQ(vxdbCreateTable(t, name, VXCREATE_NORMAL), VXDBRET_OK);
    EXPECT_EQ(vxdbFreeTable(t), VXDBRET_OK);
    ASSERT_EQ(vxdbAddTable(db, name, srv_.dir().c_str()), VXDBRET_OK);
  }
  std::vector<std::pair<std::string, uint32_t>> entries(VXHANDLE db) {
    std::vector<std::pair<std::string, uint32_t>> out;
    char name[130];
    for (VXDBRET r = vxdbFirstTable(db, name, sizeof name, nullptr, 0); r == VXDBRET_OK;
         r = vxdbNextTable(db, name, sizeof name, nullptr, 0)) {
      uint32_t uid = 0;
      EXPECT_EQ(vxdbGetTableUID(db, name, &uid), VXDBRET_OK);
      out.emplace_back(name, uid);
    }
    return out;
  }
  StandIn srv_;
  VXHANDLE s_ = nullptr, src_ = nullptr, dst_ = nullptr;
};

TEST_F(VxdbMerge, WithoutMergeFunctionTheSourceReplacesTheDestination) {
  connect(true);
  add(src_, "a");
  add(src_, "b");
  add(dst_, "c");
  auto want = entries(src_);
  ASSERT_EQ(vxdbMergeDatabaseDictionary(src_, dst_, nullptr, logger), VXDBRET_OK);
  EXPECT_EQ(entries(dst_), want);
  EXPECT_TRUE(g_log.empty());
  // A later entry of the destination gets a uid above every merged one.
  add(dst_, "d");
  uint32_t top = 0, d = 0;
  for (auto &e : want) top = std::max(top, e.second);
  ASSERT_EQ(vxdbGetTableUID(dst_, "d", &d), VXDBRET_OK);
  EXPECT_GT(d, top);
}

VXDBRET leave_unset(pVXDBLIST src, pVXDBLIST) {
  for (int32_t i = 0; i < _vxdbListCount(src); i++) static_cast<pMERGEINFO>(_vxdbListItem(src, i))->todo = 4;
  return VXDBRET_OK;  // the destination's actions stay 0
}

TEST_F(VxdbMerge, AnActionLeftUnsetStopsTheExecution) {
  connect(true);
  add(src_, "a");
  add(dst_, "c");
  EXPECT_EQ(vxdbMergeDatabaseDictionary(src_, dst_, leave_unset, logger), VXDBRET_INTERNAL);
  EXPECT_TRUE(logged("Not action set (dst):"));
  EXPECT_TRUE(logged("Merge execution error:"));
  EXPECT_TRUE(logged("Error while merging DataBase Dictionary:"));
}

TEST_F(VxdbMerge, SharedDestinationsAndSqlMix) {
  connect(false);
  EXPECT_EQ(vxdbMergeDatabaseDictionary(src_, dst_, nullptr, logger), VXDBRET_NOTDATABASE);
  // The session dictionaries are shared too.
  EXPECT_EQ(vxdbMergeSessionDictionary(s_, s_, nullptr, logger), VXDBRET_INVSESSIONTYPE);
  ASSERT_EQ(vxdbDisconnect(dst_), VXDBRET_OK);
  ASSERT_EQ(vxdbSetDatabaseExclusive(dst_, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbConnect(dst_, "two"), VXDBRET_OK);
  add(dst_, "c");
  ASSERT_EQ(_vxdbDictMarkSQLDB(src_, 2, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbDisconnect(src_), VXDBRET_OK);
  ASSERT_EQ(vxdbConnect(src_, "one"), VXDBRET_OK);
  ASSERT_TRUE(vxdbIsSQLDatabase(src_));
  EXPECT_EQ(vxdbMergeDatabaseDictionary(src_, dst_, nullptr, logger), VXDBRET_OK);
  EXPECT_TRUE(logged("Cannot Mix SQL and not SQL databases"));
  EXPECT_EQ(entries(dst_).size(), 1u);  // nothing merged
}

}  // namespace
