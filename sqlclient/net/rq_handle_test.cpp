// The request handle shape for other transports: what its operations
// answer without a transport behind them.
#include <gtest/gtest.h>

#include "sqlclient/internal/rq_handle.h"

namespace {

TEST(RqHandleShape, OperationsWithoutATransport) {
  cm_rq_hdl_t h("host:db");
  EXPECT_STREQ(h.connstr(), "host:db");
  h.cm_set_attachid(4711);
  EXPECT_EQ(h.attachid(), 4711);
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  tm_hdl_t tm{};
  int32_t status = 0;
  char buf[8];
  int len = sizeof buf;
  // Send and await fail as internal errors; the rest answer 0, but the
  // status-word SQL request is the base's, which answers -1.
  EXPECT_EQ(h.cm_send_rq(buf, len), -20000);
  EXPECT_EQ(h.cm_await_rp(buf, &len), -20000);
  EXPECT_EQ(h.cm_rq_tmexec(10, nullptr, &tm, &ca), 0);
  EXPECT_EQ(h.cm_rq_admexec(17, nullptr, buf, 0, buf, &len), 0);
  EXPECT_EQ(h.cm_rq_sqlexec(1, nullptr, &tm, nullptr, "", 0, "", nullptr, nullptr, nullptr, &ca), 0);
  EXPECT_EQ(h.cm_rq_sqlexec(1, nullptr, &tm, nullptr, "", 0, "", nullptr, nullptr, nullptr, &ca, &status), -1);
  EXPECT_EQ(h.cm_rq_cancel(), 0);
  h.cm_await_ack();
}

}  // namespace
