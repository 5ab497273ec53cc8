// Records read ahead through the entry points against our server: the
// buffer filled by the second READ NEXT, consumed without requests, dropped
// by a change of direction and by its lifetime, with the same records as
// without it, on the server and in the client.
#include "vxcbspeedtest.h"

namespace {

using vxcb_test::blocks;
using vxcb_test::count_of;
using vxcb_test::slurp;
using vxcb_test::word;

class Prefetch : public vxcb_test::SpeedFixture {};

struct Way {
  const char *what, *options;
  bool remote;
};
const Way kWays[] = {
    {"on the server", "", true},
    {"on the server with checksums", "<rpc crc=\"yes\">yes</rpc>", true},
    {"in the client", "<rpc>no</rpc>", false},
};

// Ten records a fill: the first READ NEXT goes alone, the second fills the
// buffer, the next nine come from it; the records and the end of the file
// as without a buffer.
TEST_F(Prefetch, TheSecondReadNextFillsTheBuffer) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(std::string("<prefetch records=\"10\">yes</prefetch>") + w.options);
    void *h = file_of("pf" + std::to_string(n++), 25);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(file(h)->fetsiz, 10 * (100 + 8));
    char buf[100];
    std::string got;
    ASSERT_EQ(vx_next(h, buf), 100u) << log();
    got += std::string(buf, 3);
    EXPECT_EQ(count_of(log(), "returned 10 records in"), 0u);
    ASSERT_EQ(vx_next(h, buf), 100u) << log();
    got += std::string(buf, 3);
    EXPECT_EQ(count_of(log(), "returned 10 records in 1080 bytes"), 1u) << log();
    const size_t before = requests();
    for (int i = 0; i < 9; ++i) {
      ASSERT_EQ(vx_next(h, buf), 100u) << i;
      got += std::string(buf, 3);
    }
    EXPECT_EQ(requests(), before);  // nothing sent
    EXPECT_EQ(file(h)->current_offset, file(h)->last_offset);
    for (uint32_t r = vx_next(h, buf); r; r = vx_next(h, buf)) got += std::string(buf, 3);
    EXPECT_EQ(*vxAstdlib_f_errno(), 8);  // the end of the file
    std::string want;
    for (int i = 0; i < 25; ++i) want += key(i);
    EXPECT_EQ(got, want);
    std::string text = log();
    EXPECT_EQ(count_of(text, "returned 10 records in"), 2u) << text;
    EXPECT_EQ(count_of(text, "returned 4 records in"), 1u) << text;
    if (!w.remote) {
      EXPECT_NE(text.find("prefetch without RPC may not be effective"), std::string::npos);
    }
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

// A READ PREVIOUS after records read ahead drops them first and reads the
// record before the program's, as without a buffer; so does a keyed READ.
TEST_F(Prefetch, AnotherDirectionOrOperationDropsTheBuffer) {
  int n = 0;
  for (const Way &w : kWays) {
    SCOPED_TRACE(w.what);
    start(std::string("<prefetch records=\"10\">yes</prefetch>") + w.options);
    void *h = file_of("pd" + std::to_string(n++), 20);
    ASSERT_NE(h, nullptr);
    char buf[100];
    for (int i = 0; i < 6; ++i) ASSERT_EQ(vx_next(h, buf), 100u) << i;  // K00..K05, 5 left
    EXPECT_EQ(std::string(buf, 3), "K05");
    ASSERT_EQ(vx_previous(h, buf), 100u) << log();
    EXPECT_EQ(std::string(buf, 3), "K04");
    std::string text = log();
    const size_t inval = text.find("invalidating 5 records");
    ASSERT_NE(inval, std::string::npos) << text;
    EXPECT_EQ(file(h)->fetret, 0);
    // Forward again: the first next goes alone, the second fills.
    for (int i = 5; i < 8; ++i) {
      ASSERT_EQ(vx_next(h, buf), 100u);
      EXPECT_EQ(std::string(buf, 3), key(i));
    }
    memcpy(buf, rec100(2).data(), 100);
    ASSERT_EQ(vx_read(h, buf, 0), 100u) << log();
    EXPECT_EQ(std::string(buf, 3), "K02");
    EXPECT_EQ(count_of(log(), "invalidating "), 2u) << log();
    ASSERT_EQ(vx_next(h, buf), 100u);
    EXPECT_EQ(std::string(buf, 3), "K03");
    EXPECT_EQ(vx_close(h), 1);
    vx_exit();
  }
}

TEST_F(Prefetch, RecordsReadAheadExpire) {
  start("<prefetch records=\"10\" ttl=\"1\">yes</prefetch>");
  void *h = file_of("pt", 30);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(file(h)->fetttl, 1000000);
  char buf[100];
  for (int i = 0; i < 3; ++i) ASSERT_EQ(vx_next(h, buf), 100u);  // K00, the fill, K02
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_EQ(vx_next(h, buf), 100u) << log();
  EXPECT_EQ(std::string(buf, 3), "K03");
  // The expired records dropped, the read goes alone (the drop's START
  // ends the run of READ NEXT); the next one fills the buffer again.
  for (int i = 4; i < 14; ++i) {
    ASSERT_EQ(vx_next(h, buf), 100u);
    EXPECT_EQ(std::string(buf, 3), key(i));
  }
  std::string text = log();
  const size_t timeout = text.find("timeout with still 8 records to read");
  ASSERT_NE(timeout, std::string::npos) << text;
  EXPECT_NE(text.find("returned 10 records in", timeout), std::string::npos) << text;
  EXPECT_EQ(vx_close(h), 1);
}

// A START held for the READ NEXT that follows: one request with both, the
// record START found; a WRITE after a held START only reports it.
TEST_F(Prefetch, StartOnRead) {
  start("<startonread>yes</startonread>");
  void *h = file_of("so", 5);
  ASSERT_NE(h, nullptr);
  char buf[100];
  memcpy(buf, rec100(3).data(), 100);
  size_t before = requests();
  ASSERT_EQ(vx_start(h, buf, 0, 0, 0), 1) << log();  // equal to K03
  EXPECT_EQ(requests(), before);
  EXPECT_EQ(file(h)->startread, 1);
  ASSERT_EQ(vx_next(h, buf), 100u) << log();
  EXPECT_EQ(std::string(buf, 3), "K03");
  EXPECT_EQ(requests(), before + 1);
  ASSERT_EQ(vx_next(h, buf), 100u);
  EXPECT_EQ(std::string(buf, 3), "K04");
  // After a READ of a missing key, START not less than K01.
  memcpy(buf, rec100(9).data(), 100);
  EXPECT_EQ(vx_read(h, buf, 0), 0u);
  memcpy(buf, rec100(1).data(), 100);
  ASSERT_EQ(vx_start(h, buf, 0, 0, 1), 1);
  ASSERT_EQ(vx_next(h, buf), 100u) << *vxAstdlib_f_errno() << log();
  EXPECT_EQ(std::string(buf, 3), "K01");
  // Not less than a key that is not there: the next one.
  std::string k1 = rec100(1);
  k1[2] = '0', k1[3] = '5';  // "K005" lies between K00 and K01
  memcpy(buf, k1.data(), 100);
  ASSERT_EQ(vx_start(h, buf, 0, 0, 1), 1);
  ASSERT_EQ(vx_next(h, buf), 100u) << log();
  EXPECT_EQ(std::string(buf, 3), "K01");
  ASSERT_EQ(vx_next(h, buf), 100u) << log();
  EXPECT_EQ(std::string(buf, 3), "K02");
  // A START of a missing key fails on the READ NEXT that carries it.
  memcpy(buf, rec100(9).data(), 100);
  ASSERT_EQ(vx_start(h, buf, 0, 0, 0), 1);
  EXPECT_EQ(vx_next(h, buf), 0u);
  EXPECT_EQ(*vxAstdlib_f_errno(), 8);
  EXPECT_EQ(vx_close(h), 1);
  void *w = vx_open("so", 2, "100,100,2");
  ASSERT_NE(w, nullptr);
  memcpy(buf, rec100(1).data(), 100);
  ASSERT_EQ(vx_start(w, buf, 0, 0, 0), 1);
  memcpy(buf, rec100(7).data(), 100);
  EXPECT_EQ(vx_write(w, buf, 100), 100) << log();
  EXPECT_EQ(file(w)->startread, 0);
  EXPECT_EQ(vx_close(w), 1);
  vx_exit();
  const std::string text = log();
  EXPECT_NE(text.find("START operation followed by a WRITE instead of READ NEXT/PREVIOUS"), std::string::npos)
      << text;
}

// With delcurrent, a DELETE of the record just read with lock in the same
// transaction goes by the current position; another record by its key.
TEST_F(Prefetch, DeleteCurrent) {
  start("<delcurrent>yes</delcurrent>");
  void *h = file_of("dc", 5);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(vx_close(h), 1);
  h = vx_open("dc", 2, "100,100,2");
  ASSERT_NE(h, nullptr) << log();
  VX_FILE *f = file(h);
  EXPECT_EQ(f->delcurrent, 1);
  ASSERT_EQ(vx_begin(), 1);
  std::string r2 = rec100(2);
  ASSERT_EQ(vxl_read(conn(), f, 8, 0, 1, &r2[0], 0, nullptr), 100u) << log();  // with lock
  EXPECT_EQ(f->delcurrent_found, 1);
  ASSERT_NE(vxl_rewdel(conn(), f, 0x2000000, &r2[0], 0), 0) << log();
  std::string r4 = rec100(4);
  ASSERT_NE(vxl_rewdel(conn(), f, 0x2000000, &r4[0], 0), 0) << log();  // not read: by its key
  ASSERT_EQ(vx_commit(0), 1);
  const auto dels = blocks(slurp(dir_ + "/trace"), VXFN_REWDEL);
  ASSERT_EQ(dels.size(), 2u);
  EXPECT_EQ(word(dels[0], offsetof(VX_COMM_INPUT, keytype)) & 0x10000000, 0x10000000);
  EXPECT_EQ(word(dels[1], offsetof(VX_COMM_INPUT, keytype)) & 0x10000000, 0);
  // The file holds the other three.
  char buf[100];
  memcpy(buf, rec100(0).data(), 100);
  ASSERT_EQ(vx_start(h, buf, 0, 0, 1), 1);
  std::string got;
  for (uint32_t r = vx_next(h, buf); r; r = vx_next(h, buf)) got += std::string(buf, 3);
  EXPECT_EQ(got, "K00K01K03");
  EXPECT_EQ(vx_close(h), 1);
}

}  // namespace
