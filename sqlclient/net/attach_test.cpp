// The connect sequence and the attach with each logon the stand-in
// offers, over TCP and TLS.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/stubs.h"
#include "sqlclient/net/sql_standin.h"

namespace {

using vxsql_test::SqlStandIn;

struct Outcome {
  int net;     // the connect's code
  int err;     // the handle's error word after the attach
  int status;  // the attach status
};

Outcome attach(const std::string &cs, const char *user, const char *pw, const char *cert = nullptr,
               int *level = nullptr) {
  dnw_nethdl_t *h = nullptr;
  int rc = dnw_nethdl_t::dsn_build_clthdl(cs.c_str(), user, pw, cert, &h, 0);
  if (rc != 0) return {rc, 0, 0};
  std::unique_ptr<dnw_nethdl_t> own(h);
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  int32_t status = 12345;
  char opts[512] = "PID=1:";
  rem_attach_cs(h, cs.substr(cs.find(':') + 1).c_str(), user, pw, opts, &ca, &status, nullptr, 0);
  if (level) *level = h->protocol_level();
  if (h->error() == 0) {
    EXPECT_EQ(ca.sqlcode, status);
  }
  return {0, h->error(), status};
}

TEST(Attach, LogonOutcomes) {
  // Codes of the logon table: the proof and the key exchange log on; the
  // other challenges are refused on the client's side.
  struct Case {
    const char *logon;
    const char *user, *pw;
    int status;
  };
  const Case kCases[] = {
      {"proof", "N", "pw1", 0},       {"proof", "N", "wrong", -20228}, {"proof", "nobody", "pw1", -20228},
      {"dh", "N", "pw1", 0},          {"dh", "alice", "bad", -20228},  {"md5", "N", "pw1", -18160},
      {"refuse", "N", "pw1", -17959}, {"refuse0", "N", "pw1", -17128}, {"none", "N", "pw1", -17942},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.logon) + " " + c.user + "/" + c.pw);
    SqlStandIn s({"--logon", c.logon});
    ASSERT_GT(s.port(), 0);
    Outcome o = attach(s.connstr(), c.user, c.pw);
    EXPECT_EQ(o.net, 0);
    EXPECT_EQ(o.err, 0);
    EXPECT_EQ(o.status, c.status);
    if (c.status == 0) {
      EXPECT_NE(s.trace().find(std::string("attach ") + c.user + " demo tcp"), std::string::npos);
    }
    EXPECT_TRUE(s.alive());
  }
}

TEST(Attach, UnknownDatabaseAndLevel) {
  SqlStandIn s({"--db", "sales", "--level", "1400"});
  int level = 0;
  EXPECT_EQ(attach(s.connstr("demo"), "N", "pw1").status, -21094);
  Outcome o = attach(s.connstr("sales"), "N", "pw1", nullptr, &level);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(level, 1400);
}

TEST(Attach, NetinitRequestsTheServerDoesNotServe) {
  SqlStandIn s;
  dnw_nethdl_t *h = nullptr;
  ASSERT_EQ(dnw_nethdl_t::dsn_build_clthdl(s.connstr().c_str(), "N", "pw1", nullptr, &h, 0), 0);
  std::unique_ptr<dnw_nethdl_t> own(h);
  find_svr_cs(h, "demo");
  EXPECT_EQ(h->error(), -30004);
  int32_t r = 7;
  pool_svr_cs(h, 1, &r);
  EXPECT_EQ(h->error(), -30004);
  EXPECT_EQ(r, 7);
  unsigned char info[380] = {1, 2, 3};
  get_socket_info_cs(h, 1, info, &r);
  EXPECT_EQ(h->error(), -30004);
  EXPECT_EQ(info[0], 1);
  // The handle goes on.
  find_svr1_cs(h, "demo", "N", nullptr, "127.0.0.1");
  EXPECT_EQ(h->error(), 0);
}

TEST(Attach, ConnectFailures) {
  SqlStandIn s;
  // A port nobody listens on: the stand-in's port is free again after it
  // stopped.
  int port = s.port();
  s.stop();
  std::string cs = std::to_string(port) + "@127.0.0.1:demo";
  EXPECT_EQ(attach(cs, "N", "pw1").net, -20212);
  EXPECT_EQ(attach("1@no-such-host.invalid:demo", "N", "pw1").net, -20215);
}

}  // namespace
