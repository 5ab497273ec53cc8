// The option calls: communication options with their ranges, the client
// library options and accessors, the failover identifier, the cluster's
// server list as JSON and the choice of the next server.
#include "vexel/vxatrd.h"
#include "vexel/vxopt.h"
#include "vexel/vxssl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class VxOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    g = vxThrdGet();
    ASSERT_NE(g, nullptr);
  }
  void TearDown() override { vxThrdTerm(); }
  vxgvars *g = nullptr;
};

TEST_F(VxOptions, CommunicationOptionsAndTheirRanges) {
  struct Case {
    int32_t option;
    const char *value;
    int32_t want;
  };
  const Case kCases[] = {
      {3, "yes", 0},  {3, "NO", 0},   {3, "maybe", 749}, {4, "12", 0},   {4, "x", 749},
      {4, "-1", 749}, {5, "7", 0},    {6, "YES", 0},     {7, "1", 446},  {8, "0", 749},
      {8, "1", 0},    {8, "3599", 0}, {8, "3600", 749},  {9, "3599", 0}, {9, "", 749},
      {0, "x", 446},  {10, "1", 446},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(vxSetCommProtocolOption(c.option, c.value), c.want) << c.option << " " << c.value;
  EXPECT_EQ(g->sconnoptions & 0x3, 0x2u);  // writes allowed set then cleared; threads set
  EXPECT_EQ(g->svxsocktimeout, 12);
  EXPECT_EQ(g->svxSocketWaitInterval, 7);
  EXPECT_EQ(g->svxShmemConnectTimeout, 3599);
  EXPECT_EQ(g->svxShmemConnectSemTimeout, 3599);
  // The trusted certificates' file: the setting, else the default name.
  char *cert = nullptr;
  ASSERT_EQ(vxSSLgetsrvcertfile(&cert), 0);
  EXPECT_STREQ(cert, "vxsrvr.pem");
  ASSERT_EQ(vxSetCommProtocolOption(1, "/etc/vx/ca.pem"), 0);
  ASSERT_EQ(vxSSLgetsrvcertfile(&cert), 0);
  EXPECT_STREQ(cert, "/etc/vx/ca.pem");
  ASSERT_EQ(vxSetCommProtocolOption(1, nullptr), 0);
  ASSERT_EQ(vxSSLgetsrvcertfile(&cert), 0);
  EXPECT_STREQ(cert, "vxsrvr.pem");
  EXPECT_EQ(vxSSLgetsrvcertfile(nullptr), 540);
  // The debug log: the option over the environment.
  char log[16];
  setenv("VXSSL_DEBUG_LOG", "/tmp/env.log", 1);
  ASSERT_EQ(vxSSLgetdbglog(log, sizeof log), 0);
  EXPECT_STREQ(log, "/tmp/env.log");
  ASSERT_EQ(vxSetCommProtocolOption(2, "/tmp/opt.log"), 0);
  ASSERT_EQ(vxSSLgetdbglog(log, sizeof log), 0);
  EXPECT_STREQ(log, "/tmp/opt.log");
  EXPECT_EQ(vxSSLgetdbglog(log, 12), 153);  // one byte short of name and terminator
  EXPECT_STREQ(log, "");
  EXPECT_EQ(vxSSLgetdbglog(nullptr, 16), 540);
  EXPECT_EQ(vxSSLgetdbglog(log, 0), 540);
  unsetenv("VXSSL_DEBUG_LOG");
  // The settings survive the instance's clearing.
  ASSERT_NE(vxThrdClr(), nullptr);
  ASSERT_EQ(vxSSLgetdbglog(log, sizeof log), 0);
  EXPECT_STREQ(log, "/tmp/opt.log");
}

TEST_F(VxOptions, ClientLibraryOptionsAndTheFailoverIdentifier) {
  EXPECT_EQ(vxGetCliBrodCastPort(), 5595);
  EXPECT_EQ(vxSetClientLibraryOption(3, "65535"), 0);
  EXPECT_EQ(vxGetCliBrodCastPort(), 65535);
  EXPECT_EQ(vxSetClientLibraryOption(3, "65536"), 749);
  EXPECT_EQ(vxGetCliBrodCastPort(), 65535);
  EXPECT_EQ(vxSetClientLibraryOption(3, "5595"), 0);
  EXPECT_EQ(vxSetClientLibraryOption(2, "YES"), 0);
  EXPECT_EQ(vxGetCliOptionsValue() & 0x2, 0x2u);
  EXPECT_EQ(vxSetClientLibraryOption(2, "no"), 0);
  EXPECT_EQ(vxSetClientLibraryOption(1, "perhaps"), 749);
  EXPECT_EQ(vxSetClientLibraryOption(4, "YES"), 446);
  vxSetCliOptionsValueBit(0x5);
  EXPECT_EQ(vxGetCliOptionsValue(), 0x5u);
  vxClearCliOptionsValueBit(0x4);
  EXPECT_EQ(vxGetCliOptionsValue(), 0x1u);
  vxClearCliOptionsValueBit(0x1);
  // A new identifier is a failover the instance has not acknowledged.
  EXPECT_EQ(vxGetFailOverState(), 0);
  setCurrentFailoverUniqueID(std::string(40, 'f').c_str());
  EXPECT_EQ(vxGetFailOverState(), 1);
  vxResetFailOverState();
  EXPECT_EQ(vxGetFailOverState(), 0);
  EXPECT_EQ(std::string(g->sfailoverUniqueID), std::string(36, 'f'));  // cut to 36
  setCurrentFailoverUniqueID("");
  vxResetFailOverState();
}

TEST_F(VxOptions, ClusterServerListAndTheNextServer) {
  ASSERT_EQ(vxSetClusterOption(2, "east;west@host2;;north@host3"), 0);
  vxClusterState &cs = g->clusterState;
  EXPECT_EQ(cs.numberOfServers, 3);
  EXPECT_EQ(cs.currentServer, -1);
  std::string json = cs.serverList;
  EXPECT_NE(json.find("\"replicaStatusList\""), std::string::npos);
  EXPECT_NE(json.find("\"localhost\""), std::string::npos);
  EXPECT_NE(json.find('\n'), std::string::npos);  // the pretty form
  char name[256];
  ASSERT_EQ(getFailoverServerName(g, 0, name), 0);
  EXPECT_STREQ(name, "east@localhost");
  ASSERT_EQ(getFailoverServerName(g, 0, name), 0);
  EXPECT_STREQ(name, "west@host2");
  ASSERT_EQ(getFailoverServerName(g, 1, name), 0);  // the current one again
  EXPECT_STREQ(name, "west@host2");
  // From the first, with the second and third tried: the first again.
  cs.currentServer = 0;
  cs.serverConnectionAttempted[1] = cs.serverConnectionAttempted[2] = 1;
  ASSERT_EQ(getFailoverServerName(g, 0, name), 0);
  EXPECT_STREQ(name, "east@localhost");
  EXPECT_EQ(cs.currentServer, 0);
  cs.serverConnectionAttempted[0] = 1;
  EXPECT_EQ(getFailoverServerName(g, 0, name), 101);
  cs.currentServer = 7;
  EXPECT_EQ(getFailoverServerName(g, 1, name), 101);
  cs.currentServer = -1;
  EXPECT_EQ(getFailoverServerName(g, 1, name), 749);
  // Other options.
  EXPECT_EQ(vxSetClusterOption(1, "Y"), 0);
  EXPECT_EQ(cs.useFailover, 1);
  EXPECT_EQ(vxSetClusterOption(1, "n"), 0);
  EXPECT_EQ(vxSetClusterOption(1, "yes"), 749);
  EXPECT_EQ(vxSetClusterOption(1, nullptr), 540);
  EXPECT_EQ(vxSetClusterOption(3, "version>=12"), 0);
  EXPECT_STREQ(cs.serverRequirements, "version>=12");
  EXPECT_EQ(vxSetClusterOption(5, "x"), 446);
  // A null list releases it; no list, no server.
  EXPECT_EQ(vxSetClusterOption(2, nullptr), 0);
  EXPECT_EQ(cs.serverList, nullptr);
  EXPECT_EQ(getFailoverServerName(g, 1, name), -1039);
}

}  // namespace
