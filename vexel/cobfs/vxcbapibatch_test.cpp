// Batch addition through the entry points against our server: WRITEs
// queued and sent as one request, the rest at CLOSE, a duplicate reported
// on the WRITE that sent the batch without losing the other records, on
// the server and in the client.
#include "vxcbspeedtest.h"

namespace {

using vxcb_test::count_of;

class Batch : public vxcb_test::SpeedFixture {
 protected:
  // The keys of the file's records in key order.
  std::string keys_of(const std::string &name) {
    void *h = vx_open(name.c_str(), 0, "100,100,2");
    EXPECT_NE(h, nullptr) << log();
    if (!h) return "";
    char buf[100];
    memcpy(buf, rec100(0).data(), 100);
    std::string got;
    if (vx_start(h, buf, 0, 0, 1) == 1)
      for (uint32_t r = vx_next(h, buf); r; r = vx_next(h, buf)) got += std::string(buf, 3);
    EXPECT_EQ(vx_close(h), 1);
    return got;
  }
  void make(const std::string &name) {
    ASSERT_EQ(vx_make(name.c_str(), "", "", "100,100,2", "1,0,10,0,1,1,4,10", nullptr), 1) << log();
  }
};

struct Way {
  const char *what, *options;
  bool remote;
};
const Way kWays[] = {
    {"on the server", "", true},
    {"in the client", "<rpc>no</rpc>", false},
};

TEST_F(Batch, ThreeRecordsABatchAndThePendingOnesAtClose) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(std::string("<batchadd records=\"3\">yes</batchadd>") + w.options);
    const std::string name = "b" + std::to_string(n++);
    make(name);
    void *h = vx_open(name.c_str(), 1, "100,100,2");  // output
    ASSERT_NE(h, nullptr) << log();
    EXPECT_EQ(file(h)->batsiz, 300);
    size_t before = requests();
    std::string r;
    for (int i = 0; i < 2; ++i) {
      r = rec100(i);
      ASSERT_EQ(vx_write(h, &r[0], 100), 100) << log();
    }
    if (w.remote) {
      EXPECT_EQ(requests(), before);  // queued
    }
    EXPECT_EQ(file(h)->batrdy, 2);
    EXPECT_EQ(count_of(log(), "sending "), 0u);
    r = rec100(2);
    ASSERT_EQ(vx_write(h, &r[0], 100), 100) << log();
    EXPECT_EQ(count_of(log(), "sending 3 records in 300 bytes"), 1u) << log();
    if (w.remote) {
      EXPECT_EQ(requests(), before + 1);
    }
    EXPECT_EQ(file(h)->batrdy, 0);
    for (int i = 3; i < 5; ++i) {
      r = rec100(i);
      ASSERT_EQ(vx_write(h, &r[0], 100), 100);
    }
    EXPECT_EQ(vx_close(h), 1) << log();
    const std::string text = log();
    const size_t pending = text.find("sending 2 pending records in 200 bytes");
    ASSERT_NE(pending, std::string::npos) << text;
    EXPECT_NE(text.find("closed", pending), std::string::npos) << text;
    if (!w.remote) {
      EXPECT_NE(text.find("batch addition without RPC may not be effective"), std::string::npos);
    }
    EXPECT_EQ(keys_of(name), "K00K01K02K03K04");
    vx_exit();
  }
}

// The duplicate's "22" (logical 7) on the WRITE that sent the batch; the
// records before it stay, those after it go with the next batch or CLOSE.
TEST_F(Batch, ADuplicateInABatchLosesNoOtherRecord) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(std::string("<batchadd records=\"10\">yes</batchadd>") + w.options);
    const std::string name = "d" + std::to_string(n++);
    make(name);
    void *h = vx_open(name.c_str(), 1, "100,100,2");
    ASSERT_NE(h, nullptr) << log();
    const int order[] = {0, 1, 2, 1, 4, 5, 6, 7, 8, 9};  // the 4th repeats K01
    std::string r;
    for (int i = 0; i < 9; ++i) {
      r = rec100(order[i]);
      ASSERT_EQ(vx_write(h, &r[0], 100), 100) << i;
    }
    r = rec100(order[9]);
    EXPECT_EQ(vx_write(h, &r[0], 100), 0);
    EXPECT_EQ(*vxAstdlib_f_errno(), 7) << log();
    EXPECT_EQ(file(h)->batadd, 3);
    EXPECT_EQ(file(h)->batrdy, 6);  // K04..K09 again
    EXPECT_EQ(vx_close(h), 1) << log();
    EXPECT_EQ(keys_of(name), "K00K01K02K04K05K06K07K08K09");
    vx_exit();
  }
}

TEST_F(Batch, NoBatchInsideATransactionWithRollback) {
  start("<batchadd records=\"3\">yes</batchadd>");
  make("tr");
  void *h = vx_open("tr", 1 | 0x4000, "100,100,2");  // output, WITH ROLLBACK
  ASSERT_NE(h, nullptr) << log();
  ASSERT_EQ(vx_begin(), 1);
  std::string r = rec100(0);
  EXPECT_EQ(vx_write(h, &r[0], 100), 0);
  EXPECT_EQ(*vxAstdlib_f_errno(), 17);
  EXPECT_NE(log().find("batch addition not supported in active transaction"), std::string::npos) << log();
  EXPECT_EQ(vx_rollback(0), 1);
  EXPECT_EQ(vx_close(h), 1);
}

}  // namespace
