// The server list a server reports, taken into the instance's cluster
// state: the current engine's entry, marks carried over by engine id,
// lists read only inside the bytes delivered, lists left aside.
#include "internal/vxcluster.h"
#include "vexel/vxatrd.h"
#include "vexel/vxopt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class VxClusterList : public ::testing::Test {
 protected:
  void SetUp() override { g = vxThrdGet(); }
  void TearDown() override { vxThrdTerm(); }
  int take(const std::string &t) { return vx_cluster_take_list(g, t.data(), t.size()); }
  vxgvars *g = nullptr;
};

std::string list(int current, int redirected, const std::string &entries) {
  return "{\"currentDbEngine\": " + std::to_string(current) +
         ", \"redirectedDbEngine\": " + std::to_string(redirected) + ", \"replicaStatusList\": [" +
         entries + "]}";
}
std::string e(int id, const char *name) {
  return "{\"dbEngine\": " + std::to_string(id) + ", \"name\": \"" + name + "\", \"hostname\": \"h\"}";
}

TEST_F(VxClusterList, CurrentEntryAndRedirection) {
  struct Case {
    int current, redirected, at, redirect;
  };
  const Case kCases[] = {{2, 3, 1, 1}, {2, 2, 1, 0}, {3, -1, 2, 0}, {1, 0, 0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.current * 10 + c.redirected);
    EXPECT_EQ(take(list(c.current, c.redirected, e(1, "a") + "," + e(2, "b") + "," + e(3, "c"))),
              c.redirect);
    EXPECT_EQ(g->clusterState.currentServer, c.at);
    EXPECT_EQ(g->clusterState.numberOfServers, 3);
    EXPECT_EQ(g->clusterState.serverConnectionAttempted[c.at], 1);
  }
}

// Servers tried in the former list stay tried in the new one, found by
// their engine id wherever they stand now.
TEST_F(VxClusterList, MarksCarryOverByEngineId) {
  ASSERT_EQ(take(list(1, -1, e(1, "a") + "," + e(2, "b") + "," + e(3, "c"))), 0);
  g->clusterState.serverConnectionAttempted[1] = 1;  // b tried too
  ASSERT_EQ(take(list(3, -1, e(3, "c") + "," + e(4, "d") + "," + e(2, "b") + "," + e(1, "a"))), 0);
  ASSERT_EQ(g->clusterState.numberOfServers, 4);
  const char *m = g->clusterState.serverConnectionAttempted;
  EXPECT_EQ(std::string(m, 4), std::string("\1\0\1\1", 4));  // c current, d new, b and a tried
  char name[256];
  EXPECT_EQ(getFailoverServerName(g, 0, name), 0);
  EXPECT_STREQ(name, "d@h");
}

// Only the bytes the reply delivered are read: what lies behind them does
// not count, even a complete list.
TEST_F(VxClusterList, OnlyTheBytesDelivered) {
  std::string good = list(1, -1, e(1, "a"));
  std::string text = good + std::string(8, 'x');
  EXPECT_EQ(vx_cluster_take_list(g, text.data(), good.size()), 0);
  EXPECT_EQ(g->ssysiocod, 0);
  EXPECT_STREQ(g->clusterState.serverList, good.c_str());
  EXPECT_EQ(vx_cluster_take_list(g, good.data(), good.size() - 1), 0);  // cut: not JSON
  EXPECT_EQ(g->ssysiocod, -1038);
  EXPECT_STREQ(g->clusterState.serverList, good.c_str());  // the former list stays
}

TEST_F(VxClusterList, ListsLeftAside) {
  ASSERT_EQ(take(list(1, -1, e(1, "a"))), 0);
  struct Case {
    std::string text;
    int sys;
  };
  const Case kCases[] = {
      {"not json", -1038},
      {"{} trailing", -1038},
      {"42", -1039},
      {"{\"currentDbEngine\": 1}", 0},
      {"{\"currentDbEngine\": 1, \"replicaStatusList\": 5}", 0},
      {list(1, -1, e(0, "z") + "," + e(1, "a")), 0},  // an invalid entry first
      {list(9, -1, e(1, "a")), 0},                    // no entry for the engine
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(take(c.text), 0);
    EXPECT_EQ(g->ssysiocod, c.sys);
    EXPECT_EQ(g->clusterState.numberOfServers, 1);
    EXPECT_EQ(g->clusterState.currentDbEngine, 1);
  }
}

}  // namespace
