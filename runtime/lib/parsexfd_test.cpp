// C$PARSEXFD over a text dictionary in a scratch directory: the parse with
// its XFD_PREFIX, the header, key, condition and field areas, the evaluation
// of conditions, the key check against an indexed data file and the refused
// dictionary addresses.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

#include "cobexec/fsi.h"
#include "cobexec/xfd.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/config/fsicfg.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/fsi/fsys/recordfs.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/services.h"
#include "runtime/internal/testing.h"
#include "runtime/lib/directio.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::isolated;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;
using cobexec::testing::write_file;

// Two keys, three conditions (CUST-TYPE = 5, CUST-ID = 7, both), and an
// AMT item under two OCCURS levels (3 of 4 bytes, 2 of 2 bytes).
const char kText[] =
    "XFD,6,CUST-FILE,CUST,12\n"
    "60,20,2\n"
    "0,18,46,44,0\n"
    "1,0,6,0\n"
    "1\n"
    "CUST-ID\n"
    "1,1,10,6\n"
    "1\n"
    "CUST-NAME\n"
    "3\n"
    "1,1,CUST-TYPE,5,CUST\n"
    "2,1,CUST-ID,7,CUST\n"
    "3,2,1,2,CUST\n"
    "5,10,6,11\n"
    "0,6,1,6,0,0,0,5,CUST-ID,\n"
    "6,10,16,10,0,0,0,5,CUST-NAME,\n"
    "16,2,1,2,0,0,0,5,CUST-TYPE,\n"
    "18,12,22,12,0,0,999,5,AMOUNTS,\n"
    "90001,3,4,START OCCURS,\n"
    "90001,2,2,START OCCURS,\n"
    "18,2,1,2,0,0,0,15,AMT,\n"
    "90002,END OCCURS\n"
    "90002,END OCCURS\n"
    "30,8,1,8,0,1,0,5,BIRTH,YYYYMMDD\n";

ArgumentDescriptor arg(void *bytes, int64_t size, unsigned type, int digits = 0) {
  ArgumentDescriptor a = {};
  a.a_address = static_cast<unsigned char *>(bytes);
  a.a_size = size;
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  return a;
}
ArgumentDescriptor int_arg(int32_t *v) { return arg(v, 4, NativeSigned, 9); }
ArgumentDescriptor text_arg(std::string &s) { return arg(s.data(), static_cast<int64_t>(s.size()), Alphanum); }
ArgumentDescriptor pointer_arg(void **p) { return arg(p, sizeof *p, NativeUnsigned, 18); }

void start_configuration() {
  ACInit();
  Adefine_runtime_variables();
  fsi::reset_settings_for_tests();
  fsi_init_cfg();
  A4Init();
  ACSetValueString("XFD_DIRECTORY", 0, "/nonexistent-directory");
}

long rc() { return *Astdlib_return_code(); }

// Operation 0 on path with no data file; the dictionary's address, or 0.
XfdRecord *parse(const std::string &path, unsigned char *header, int header_size) {
  int32_t op = 0;
  std::string name = path, data = " ";
  ArgumentDescriptor a[4] = {int_arg(&op), text_arg(name), text_arg(data), arg(header, header_size, Alphanum)};
  c_parsexfd("C$PARSEXFD", 4, a, 1);
  return reinterpret_cast<XfdRecord *>(static_cast<intptr_t>(rc()));
}

// Operations 1 to 3 into area; the return code.
long describe(int32_t op, void *x, int32_t number, unsigned char *area, int size) {
  void *p = x;
  ArgumentDescriptor a[4] = {int_arg(&op), pointer_arg(&p), int_arg(&number), arg(area, size, Alphanum)};
  c_parsexfd("C$PARSEXFD", 4, a, 1);
  return rc();
}

int16_t s16(const unsigned char *p) {
  int16_t v;
  memcpy(&v, p, 2);
  return v;
}
int32_t s32(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v;
}
std::string text(const unsigned char *p, int n) { return std::string(reinterpret_cast<const char *>(p), n); }

TEST(ParseXfd, NameDirectoryBecomesThePrefixForTheParse) {
  isolated([] {
    start_configuration();
    TempDir dir;
    write_file(dir / "cust.xfd", kText);
    struct Case {
      const char *before;  // null: unset
    };
    const Case kCases[] = {{"/elsewhere"}, {nullptr}};
    for (const Case &c : kCases) {
      SCOPED_TRACE(c.before ? c.before : "unset");
      ACSetValueRaw("XFD_PREFIX", 0, c.before);
      unsigned char header[90];
      memset(header, '#', sizeof header);
      XfdRecord *x = parse(dir.path() + "/cust.XFD", header, 77);
      ASSERT_NE(x, nullptr);
      EXPECT_STREQ(x->x_select_name, "CUST-FILE");
      if (c.before) EXPECT_STREQ(ACGetValueRaw("XFD_PREFIX", 0), c.before);
      else EXPECT_FALSE(ACIsValueSet("XFD_PREFIX", 0));
      // The 77-byte header.
      EXPECT_EQ(header[0], 6);
      EXPECT_EQ(text(header + 1, 30), "CUST-FILE" + std::string(21, ' '));
      EXPECT_EQ(text(header + 31, 30), "CUST" + std::string(26, ' '));
      EXPECT_EQ(header[61], 12);
      EXPECT_EQ(s32(header + 62), 60);
      EXPECT_EQ(s32(header + 66), 20);
      EXPECT_EQ(header[70], 2);
      EXPECT_EQ(s16(header + 71), 3);
      EXPECT_EQ(s32(header + 73), 10);
      EXPECT_EQ(text(header + 77, 13), std::string(13, '#'));
      int32_t op = 9;
      void *p = x;
      ArgumentDescriptor f[2] = {int_arg(&op), pointer_arg(&p)};
      c_parsexfd("C$PARSEXFD", 2, f, 1);
    }
    // A dictionary that is not found: 0.
    unsigned char header[77];
    EXPECT_EQ(parse(dir.path() + "/missing.xfd", header, 77), nullptr);
  });
}

TEST(ParseXfd, KeysConditionsFieldsAndEvaluation) {
  isolated([] {
    start_configuration();
    TempDir dir;
    write_file(dir / "cust.xfd", kText);
    unsigned char header[200];
    XfdRecord *x = parse(dir / "cust", header, 200);
    ASSERT_NE(x, nullptr);
    unsigned char area[160];

    EXPECT_EQ(describe(1, x, 1, area, 115), 1);
    EXPECT_EQ(area[0], 1);
    EXPECT_EQ(area[1], 1);
    EXPECT_EQ(area[2], 10);
    EXPECT_EQ(s32(area + 3), 6);
    EXPECT_EQ(area[82], 1);
    EXPECT_EQ(s16(area + 83), 1);  // CUST-NAME is field 1

    EXPECT_EQ(describe(2, x, 2, area, 114), 1);
    EXPECT_EQ(area[0], XFD_COND_AND);
    EXPECT_EQ(area[1], 'N');
    EXPECT_EQ(s16(area + 2), 1);
    EXPECT_EQ(s16(area + 4), 2);
    EXPECT_EQ(describe(2, x, 0, area, 114), 1);
    EXPECT_EQ(text(area + 4, 30), "cust_type" + std::string(21, ' '));

    // AMT_1_1: field 3, two OCCURS levels.
    EXPECT_EQ(describe(3, x, 3, area, 146), 1);
    EXPECT_EQ(s32(area + 0), 18);
    EXPECT_EQ(s32(area + 4), 2);
    EXPECT_EQ(area[77], 2);
    EXPECT_EQ(s16(area + 78), 3);
    EXPECT_EQ(s16(area + 82), 2);
    EXPECT_EQ(text(area + 142, 4), "NNNN");

    // Out of range: 0 and an all-zero area, even when it is too small.
    struct Range {
      int32_t op, number;
    };
    const Range kRanges[] = {{1, 2}, {2, 3}, {3, 10}, {3, -1}};
    for (const Range &r : kRanges) {
      SCOPED_TRACE(std::to_string(r.op) + "/" + std::to_string(r.number));
      memset(area, 'x', sizeof area);
      EXPECT_EQ(describe(r.op, x, r.number, area, 20), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char *>(area), 20), std::string(20, '\0'));
      EXPECT_EQ(area[20], 'x');
    }

    // A record of type 5 and number 7 satisfies all three conditions.
    std::string record = "000007NAME      05" + std::string(42, '0');
    void *p = x, *r = record.data();
    int32_t op = 4;
    ArgumentDescriptor e[3] = {int_arg(&op), pointer_arg(&p), pointer_arg(&r)};
    c_parsexfd("C$PARSEXFD", 3, e, 1);
    EXPECT_EQ(describe(2, x, 2, area, 114), 1);
    EXPECT_EQ(area[1], 'Y');
    record[17] = '6';
    c_parsexfd("C$PARSEXFD", 3, e, 1);
    EXPECT_EQ(describe(2, x, 2, area, 114), 1);
    EXPECT_EQ(area[1], 'N');
    EXPECT_EQ(describe(2, x, 1, area, 114), 1);
    EXPECT_EQ(area[1], 'Y');
  });
}

// The data file's answers to the key check.
std::string g_sizes, g_key1;
int info_slot(void *, int32_t mode, char *t) {
  snprintf(t, 256, "%s", mode == -1 ? g_sizes.c_str() : mode == 0 ? "01,0,006,0000000000" : g_key1.c_str());
  return 1;
}

TEST(ParseXfd, IndexedDataFileMustHaveTheKeys) {
  struct Case {
    const char *sizes, *key1;
    bool accepted;
  };
  const Case kCases[] = {
      {"0000000060,0000000020,002", "01,1,010,0000000006", true},
      {"0000000060,0000000020,002", "01,0,010,0000000006", true},  // duplicates are not compared
      {"0000000060,0000000020,002", "01,1,010,0000000007", false},
      {"0000000061,0000000020,002", "01,1,010,0000000006", false},
      {"0000000060,0000000020,003", "01,1,010,0000000006", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.sizes) + " " + c.key1);
    isolated([&] {
      start_configuration();
      TempDir dir;
      write_file(dir / "cust.xfd", kText);
      FileSystemOps table = fsi::testing::recorder(0, fsi::testing::named("K"));
      table.info = info_slot;
      table.trigger_dictionary = nullptr;
      const FileTableEntry entries[] = {{&table, "KELDR", 0, 0}};
      fsi::set_table_for_tests(entries, 1);
      g_sizes = c.sizes;
      g_key1 = c.key1;
      int32_t op = 0, flags = 0;
      std::string name = dir / "cust.xfd", data = "cust.dat";
      unsigned char header[77];
      ArgumentDescriptor a[5] = {int_arg(&op), text_arg(name), text_arg(data), int_arg(&flags),
                                 arg(header, 77, Alphanum)};
      *Astdlib_f_errno() = 0;
      c_parsexfd("C$PARSEXFD", 5, a, 1);
      EXPECT_EQ(rc() != 0, c.accepted);
      if (!c.accepted) {
        EXPECT_EQ(*Astdlib_f_errno(), 13);
      }
      EXPECT_EQ(fsi::testing::call_log().back(), "K.close");
      fsi::reset_table();
    });
  }
}

TEST(ParseXfd, RefusedDictionaryAddresses) {
  struct Case {
    const char *what;
    int which;  // 0 a freed dictionary, 1 null, 2 an address never handed out, 3 code 5
  };
  const Case kCases[] = {{"freed", 0}, {"null", 1}, {"foreign", 2}, {"code 5", 3}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      start_configuration();
      write_file(dir / "cust.xfd", kText);
      unsigned char header[77], area[146];
      XfdRecord *x = parse(dir / "cust", header, 77);
      if (!x) return 90;
      XfdRecord other = {};
      void *p = c.which == 1 ? nullptr : c.which == 2 ? &other : x;
      int32_t op = 9;
      ArgumentDescriptor f[2] = {int_arg(&op), pointer_arg(&p)};
      if (c.which == 0) c_parsexfd("C$PARSEXFD", 2, f, 1);
      describe(c.which == 3 ? 5 : 3, p, 0, area, 146);
      return 91;
    });
    EXPECT_EQ(code, 255);
  }
}

}  // namespace
