// Key numbers to engine files, the auto-increment values an add tries, and
// the record areas of the core.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "vxcbcore.h"

namespace {

TEST(VxcbCoreRec, KeyNumbersToEngineFiles) {
  struct Case {
    int32_t idxno, drvfilemode, want;
  };
  // data file 10; with the serial index its engine index 11 comes first
  const Case kCases[] = {
      {1, 0, 11},          {2, 0, 12},          {0x2001, 0, 11},          {0x1000, 0, 10},   {0x1000, 0x40000000, 10},
      {1, 0x40000000, 12}, {0x4001, 0x40000000, 11}, {0x2002, 0x40000000, 13},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.idxno << "/" << c.drvfilemode);
    VX_COMM_INPUT in{};
    in.filno = 10, in.drvfilemode = c.drvfilemode;
    EXPECT_EQ(vxs_keyno(c.idxno, &in), c.want);
  }
}

// The value tried after a collision: the last one plus one in our byte
// order, or the duplicate when the field cannot hold a new one.
TEST(VxcbCoreRec, AutoIncrementAfterACollision) {
  struct Case {
    int16_t width;
    uint64_t last, want;  // want 0: the duplicate
  };
  const Case kCases[] = {
      {1, 0x7F, 0x80},        {1, 0xFE, 0xFF},          {1, 0xFF, 0},  // a full 1-byte field
      {2, 0x00FF, 0x0100},    {2, 0xFFFF, 0},                          // a full 2-byte field
      {4, 0xFFFFFFFE, 0xFFFFFFFF}, {4, 0xFFFFFFFF, 0},
      {8, 41, 42},            {8, ~0ull, 0},
      {3, 5, 0},              {6, 5, 0},                               // widths without arithmetic
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "/" << c.last);
    VX_COMM_INPUT in{};
    in.filno = 1, in.maxlen = 20;
    in.autoinc[0] = 1, in.autoinc[1] = 4, in.autoinc[2] = c.width;
    VX_COMM_OUTPUT out{};
    unsigned char rec[20];
    memset(rec, 0xEE, sizeof rec);
    uint64_t last = c.last;
    const int32_t r = vxs_autoinc(&in, &out, rec, &last);
    if (!c.want) {
      EXPECT_EQ(r, 2);
      EXPECT_EQ(out.hdr.err.logical, 7);
      EXPECT_EQ(last, c.last);
      EXPECT_EQ(rec[4], 0xEE);  // the record untouched
      continue;
    }
    ASSERT_EQ(r, 0);
    EXPECT_EQ(last, c.want);
    uint64_t got = 0;
    memcpy(&got, rec + 4, static_cast<size_t>(c.width));  // our byte order, little end first here
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(rec[4 + c.width], 0xEE);
  }
}

TEST(VxcbCoreRec, AutoIncrementKeepsTheProgramsValueAndRefusesBadFields) {
  VX_COMM_INPUT in{};
  in.filno = 1, in.maxlen = 20;
  in.autoinc[0] = 1, in.autoinc[1] = 0, in.autoinc[2] = 2;
  VX_COMM_OUTPUT out{};
  unsigned char rec[20] = {0x05, 0x00};
  uint64_t last = 0;
  EXPECT_EQ(vxs_autoinc(&in, &out, rec, &last), 0);  // a value given is not replaced
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(rec[0], 0x05);

  struct Case {
    int16_t off, width;
  };
  const Case kBad[] = {{-1, 2}, {19, 2}, {0, 9}, {0, 0}};
  for (const Case &c : kBad) {
    SCOPED_TRACE(testing::Message() << c.off << "/" << c.width);
    in.autoinc[1] = c.off, in.autoinc[2] = c.width;
    VX_COMM_OUTPUT o{};
    uint64_t l = 3;
    EXPECT_NE(vxs_autoinc(&in, &o, rec, &l), 0);
    EXPECT_EQ(o.hdr.err.logical, 2);
  }
  in.autoinc[0] = 0;  // no auto-increment field: nothing happens
  EXPECT_EQ(vxs_autoinc(&in, &out, rec, &last), 0);
}

TEST(VxcbCoreRec, RecordAreas) {
  auto *a = static_cast<unsigned char *>(vxs_getcrec(10));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 11; i++) EXPECT_EQ(a[i], 0) << i;
  EXPECT_EQ(a[-1], 1);  // the mark in front
  // Foreign pointers and null are left alone, even one whose byte before is 1.
  auto foreign = std::make_unique<unsigned char[]>(8);
  foreign[0] = 1;
  vxs_putcrec(foreign.get() + 1);
  vxs_putcrec(nullptr);
  vxs_putcrec(a + 1);
  vxs_putcrec(a);
  vxs_putcrec(a);  // a second free does nothing
  EXPECT_EQ(vxs_getcrec(-1), nullptr);
}

}  // namespace
