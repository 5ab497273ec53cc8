// GETNAM's numeric modes from servers of both byte orders: the file's
// permission mask as a word or an 8-byte value (136), and the server's
// time as nine words (137), in the client's order whatever the server's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "standin_testlib.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxsec.h"
#include "vexel/vxsegm.h"
#include "vexel/vxsess.h"

namespace {

using standin_test::StandIn;

class VxGetnamNumbers : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override { vxThrdTerm(); }
};

TEST_P(VxGetnamNumbers, TurnedForTheClient) {
  StandIn s({"--flavour", GetParam()});
  std::string name = s.name();
  ASSERT_EQ(INTISAMX4(10, 32, 4, 10, 33, "alice", "secret", name.c_str()), 0);
  ISEG seg{0, 4, VXSEG_REGSEG};
  IIDX ix{4, 0, 0, 0, 0, 1, &seg, nullptr, nullptr, nullptr, nullptr};
  IFIL f{};
  f.pfilnam = const_cast<char *>("masks");
  f.dfilno = -1, f.dreclen = 8, f.dnumidx = 1, f.ix = &ix, f.tfilno = -1;
  ASSERT_EQ(CREIFILX8(&f, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
  FILNO d = f.tfilno;
  const uint32_t mask = 0x00020421;  // bytes that differ in each order
  unsigned char msg[5] = {0};
  std::memcpy(msg + 1, &mask, 4);
  ASSERT_EQ(SECURITY(d, msg, 5, 3), 0);
  ASSERT_EQ((uint32_t)GETFIL(d, 23), mask);

  uint32_t word = 0;
  ASSERT_EQ(GETNAM(d, reinterpret_cast<char *>(&word), 4, 136), 0);
  EXPECT_EQ(word, mask);  // no terminator written over its last byte
  uint64_t wide = 0;
  ASSERT_EQ(GETNAM(d, reinterpret_cast<char *>(&wide), 8, 136), 0);
  EXPECT_EQ(wide, mask);
  // The server's local time: seconds, minutes, hours, day, month from 0,
  // years since 1900, weekday, day of the year, summer time.
  time_t before = time(nullptr);
  uint32_t nine[9] = {0};
  ASSERT_EQ(GETNAM(d, reinterpret_cast<char *>(nine), sizeof nine, 137), 0);
  time_t after = time(nullptr);
  struct tm t {};
  t.tm_sec = (int)nine[0], t.tm_min = (int)nine[1], t.tm_hour = (int)nine[2];
  t.tm_mday = (int)nine[3], t.tm_mon = (int)nine[4], t.tm_year = (int)nine[5];
  t.tm_isdst = (int)nine[8];
  EXPECT_LE(nine[0], 60u);
  EXPECT_LE(nine[4], 11u);
  EXPECT_LE(nine[6], 6u);
  EXPECT_LE(nine[7], 365u);
  time_t server = mktime(&t);
  EXPECT_GE(server, before - 2);
  EXPECT_LE(server, after + 2);
  ASSERT_EQ(CLIFIL(&f), 0);
  STPUSR();
}

INSTANTIATE_TEST_SUITE_P(BothOrders, VxGetnamNumbers, ::testing::Values("2", "1"));

}  // namespace
