// Tests of the host-type table.
#include "kelmo/hosttype.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

// Checks that the four host-type slots start at zero, store a value as one signed byte, and ignore
// slot numbers outside 0 to 3. The table is process-wide, so cases that reuse slot 0 overwrite one
// another and are read back at once.
TEST(HostType, SlotsStartAtZeroAndHoldSignedBytes) {
  RUN_ALONE();
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(Aget_host_type(slot), 0);
  struct Case {
    int slot, value, expected;
  };
  // A slot is one byte read back as signed: larger values keep their low byte.
  const Case kCases[] = {
      {0, A_HOST_DISPLAY, 1}, {1, A_HOST_APPLICATION, 2}, {2, 200, -56},
      {3, -1, -1},            {0, 0x1FF, -1},             {0, 0x101, 1},
  };
  // 200 is 0xC8, which reads back as 200 - 256 = -56; 0x1FF keeps 0xFF, which is -1.
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " value " << c.value);
    Aset_host_type(c.slot, c.value);
    EXPECT_EQ(Aget_host_type(c.slot), c.expected);
  }
}

TEST(HostType, SlotsOutsideTheTableAreIgnored) {
  RUN_ALONE();
  Aset_host_type(0, A_HOST_APPLICATION);
  const int kBad[] = {-1, 4, 1000, -1000};
  for (int slot : kBad) {
    SCOPED_TRACE(slot);
    Aset_host_type(slot, 7);
    EXPECT_EQ(Aget_host_type(slot), 0);
  }
  for (int slot = 1; slot < 4; ++slot) EXPECT_EQ(Aget_host_type(slot), 0);
  EXPECT_EQ(Aget_host_type(0), A_HOST_APPLICATION);
}
