// The descriptor fields by object version: one descriptor's bytes read
// under each layout, the table slots' widths and the descriptor lengths.
#include "runtime/fsi/stmt/filedesc.h"

#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "runtime/internal/filestmt.h"
#include "runtime/internal/operand.h"
#include "runtime/internal/program.h"

namespace {

namespace desc = cobexec::files::desc;
using desc::Slot;

// A descriptor whose every field of interest holds a distinct value, so
// that a field read from the wrong bytes shows.
struct Bytes {
  unsigned char d[96];
  Bytes() {
    memset(d, 0, sizeof d);
    d[2] = 0x12, d[3] = 0x34;    // record offset, low half
    d[6] = 0x01, d[7] = 0x02;    // maximum size, low half
    d[13] = 0x40 | 1 << 2;       // compression bit of version 5; sequential
    d[20] = 0x00, d[21] = 0x50;  // minimum size, low half
    d[22] = 0x07;                // the record's data segment before 60
    d[25] = 3;                   // compression factor
    d[26] = 0, d[27] = 60;       // length
    d[28] = 0, d[29] = 11;       // CODE-SET out
    d[30] = 0, d[31] = 12;       // CODE-SET in
    d[32] = 0, d[33] = 13;       // PADDING
    d[34] = 0, d[35] = 14;       // DEPENDING ON
    d[40] = 0, d[41] = 5;        // record offset, high half
    d[42] = 0, d[43] = 3;        // maximum size, high half
    d[44] = 0, d[45] = 1;        // minimum size, high half
  }
};

TEST(FileDescriptorLayout, FieldsByVersion) {
  struct Case {
    int version;
    uint32_t max, min, record;
    uint16_t codeset_out, codeset_in, padding, depending;
    int compression;
    bool assign_names;
  };
  // The values follow from Bytes: high halves from version 60, the data
  // segment byte before it; no minimum, CODE-SET, PADDING or DEPENDING ON
  // before 20; the compression bit before 6.
  const Case kCases[] = {
      {81, 0x30102, 0x10050, 0x51234, 11, 12, 13, 14, 3, false},
      {62, 0x30102, 0x10050, 0x51234, 11, 12, 13, 14, 3, false},
      {60, 0x30102, 0x10050, 0x51234, 11, 12, 13, 14, 3, false},
      {59, 0x0102, 0x0050, 0x71234, 11, 12, 13, 14, 3, false},
      {20, 0x0102, 0x0050, 0x71234, 11, 12, 13, 14, 3, false},
      {19, 0x0102, 0x0102, 0x71234, 0, 0, 0, 0, 3, true},
      {6, 0x0102, 0x0102, 0x71234, 0, 0, 0, 0, 3, true},
      {5, 0x0102, 0x0102, 0x71234, 0, 0, 0, 0, 1, true},
  };
  const Bytes b;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(desc::max_size(b.d, c.version), c.max);
    EXPECT_EQ(desc::min_size(b.d, c.version), c.min);
    EXPECT_EQ(desc::record_offset(b.d, c.version), c.record);
    EXPECT_EQ(desc::codeset_out(b.d, c.version), c.codeset_out);
    EXPECT_EQ(desc::codeset_in(b.d, c.version), c.codeset_in);
    EXPECT_EQ(desc::padding(b.d, c.version), c.padding);
    EXPECT_EQ(desc::depending(b.d, c.version), c.depending);
    EXPECT_EQ(desc::compression(b.d, c.version), c.compression);
    EXPECT_EQ(desc::messages_use_assign(c.version), c.assign_names);
  }
  Bytes plain;
  plain.d[13] = 1 << 2;
  EXPECT_EQ(desc::compression(plain.d, 5), 0);
}

TEST(FileDescriptorLayout, OrganisationPartOffset) {
  struct Case {
    int version;
    size_t extra;
  };
  const Case kCases[] = {{81, 30}, {62, 30}, {61, 26}, {60, 26}, {59, 20}, {20, 20}, {19, 0}, {6, 0}, {5, 10}, {4, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(desc::extra(c.version), c.extra);
  }
}

// Slots: two bytes (low byte, then the high byte at 46, 47, 48 or +22) from
// version 62, one byte before, where a slot above 255 is refused and
// nothing is stored; before 20 there is no open-name slot at all.
TEST(FileDescriptorLayout, SlotWidths) {
  struct Case {
    Slot which;
    size_t low, high;  // high relative to the organisation part for kLinage
  };
  const Case kSlots[] = {{Slot::kMisc, 23, 46}, {Slot::kKeymap, 24, 47}, {Slot::kOpenName, 37, 48}, {Slot::kLinage, 21, 22}};
  for (int version : {62, 61, 60, 24}) {
    const size_t extra = desc::extra(version);
    for (const Case &c : kSlots) {
      SCOPED_TRACE(testing::Message() << "version " << version << " slot at " << c.low);
      const size_t low = c.which == Slot::kLinage ? extra + c.low : c.low;
      const size_t high = c.which == Slot::kLinage ? extra + c.high : c.high;
      unsigned char st[96];
      memset(st, 0xEE, sizeof st);
      ASSERT_TRUE(desc::set_slot(st, version, extra, c.which, 200));
      EXPECT_EQ(st[low], 200);
      EXPECT_EQ(desc::slot(st, version, extra, c.which), 200u);
      if (version >= 62) {
        EXPECT_EQ(st[high], 0);
        ASSERT_TRUE(desc::set_slot(st, version, extra, c.which, 300));
        EXPECT_EQ(desc::slot(st, version, extra, c.which), 300u);
        EXPECT_EQ(st[high], 1);
      } else {
        EXPECT_EQ(st[high], 0xEE);  // an organisation or other field, untouched
        EXPECT_FALSE(desc::set_slot(st, version, extra, c.which, 256));
        EXPECT_EQ(desc::slot(st, version, extra, c.which), 200u);
      }
      ASSERT_TRUE(desc::set_slot(st, version, extra, c.which, 0));
      EXPECT_EQ(desc::slot(st, version, extra, c.which), 0u);
    }
  }
  unsigned char st[96];
  memset(st, 9, sizeof st);
  EXPECT_EQ(desc::slot(st, 19, 0, Slot::kOpenName), 0u);
  EXPECT_FALSE(desc::set_slot(st, 19, 0, Slot::kOpenName, 1));
  EXPECT_EQ(st[37], 9);
  EXPECT_EQ(desc::slot(st, 19, 0, Slot::kKeymap), 9u);
}

TEST(FileDescriptorLayout, Lengths) {
  struct Case {
    const char *name;
    int version;
    int org;
    uint16_t length_field;  // bytes 26-27
    uint16_t keys;          // indexed, at +20 (version 5)
    size_t avail;
    size_t want;  // 0: unusable
  };
  const Case kCases[] = {
      {"current", 62, 1, 68, 0, 96, 68},
      {"shorter than the common part and +20", 62, 1, 49, 0, 96, 0},
      {"just the common part and +20", 62, 1, 50, 0, 96, 50},
      {"beyond the file table", 62, 1, 68, 0, 67, 0},
      {"version 60 from 46", 60, 2, 46, 0, 96, 46},
      {"version 60 too short", 60, 2, 45, 0, 96, 0},
      {"version 24 from 40", 24, 3, 40, 0, 96, 40},
      {"version 24 too short", 24, 3, 39, 0, 96, 0},
      {"no room for the length", 24, 3, 40, 0, 27, 0},
      {"version 19: at least 28", 19, 1, 28, 0, 96, 28},
      {"version 5 sequential: fixed", 5, 1, 0, 0, 96, 50},
      {"version 5 relative: fixed", 5, 2, 0, 0, 96, 42},
      {"version 5 indexed: 4 a key", 5, 3, 0, 3, 96, 44},
      {"version 5 indexed beyond the table", 5, 3, 0, 30, 96, 0},
      {"version 5 without organisation", 5, 0, 0, 0, 96, 0},
      {"version 5 sequential beyond the table", 5, 1, 0, 0, 49, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    unsigned char d[96] = {};
    d[13] = static_cast<unsigned char>(c.org << 2);
    cobexec::files::put_be16(d, 26, c.length_field);
    const size_t extra = desc::extra(c.version);
    if (c.version < 6) cobexec::files::put_be16(d, extra + 20, c.keys);
    EXPECT_EQ(desc::length(d, c.avail, c.version, extra), c.want);
  }
}

// The runtime flags byte: byte 36 of the state from version 20 on; before,
// byte 36 belongs to the organisation part (a sequential file's LINAGE or
// FOOTING operand), which the flags must leave alone.
TEST(FileDescriptorLayout, RuntimeFlagsKeepOlderOrganisationParts) {
  ProgramRecord program;
  memset(&program, 0, sizeof program);
  ProgramRecord *const saved_pgm = Apgm;
  unsigned char *const saved_ptr = file_ptr, *const saved_ext = Aext_file;
  unsigned char d[96];
  memset(d, 0x5A, sizeof d);
  Apgm = &program;
  file_ptr = Aext_file = d;
  for (int version : {5, 19}) {
    SCOPED_TRACE(version);
    program.version = version;
    *cobexec::files::runtime_flags() = 6;
    EXPECT_EQ(d[36], 0x5A);
    EXPECT_EQ(*cobexec::files::runtime_flags(), 6);  // kept for the same file
    *cobexec::files::runtime_flags() = 0;
  }
  program.version = 24;
  EXPECT_EQ(cobexec::files::runtime_flags(), d + 36);
  Apgm = saved_pgm;
  file_ptr = saved_ptr;
  Aext_file = saved_ext;
}

// Selecting a file again (the frame keeps the last description selected):
// the same number finds the same description; another number, a table
// moved or of other size, another program, a generation moved by a load
// or cancel, and a description that became EXTERNAL are found afresh.
TEST(FileDescriptorLayout, SelectingAgainFollowsTheTableAndTheProgram) {
  ProgramRecord program, other;
  memset(&program, 0, sizeof program);
  memset(&other, 0, sizeof other);
  ProgramRecord *const saved_pgm = Apgm;
  unsigned char *const saved_ptr = file_ptr, *const saved_ext = Aext_file;
  // Two descriptions of 60 bytes in each of two copies of a table.
  unsigned char table[2][120];
  for (auto &t : table) {
    memset(t, 0, sizeof t);
    t[26] = 0, t[27] = 60;
    t[60 + 26] = 0, t[60 + 27] = 60;
  }
  for (ProgramRecord *p : {&program, &other}) {
    p->version = 73;
    p->files = table[p == &program ? 0 : 1];
    p->files_size = 120;
    p->file_count = 2;
  }
  Apgm = &program;
  struct Step {
    const char *what;
    std::function<void()> change;
    int n;
    unsigned char *found;  // null: no file
  };
  const Step kSteps[] = {
      {"first", [] {}, 1, table[0] + 60},
      {"again", [] {}, 1, table[0] + 60},
      {"another number", [] {}, 0, table[0]},
      {"table moved", [&] { program.files = table[1]; }, 0, table[1]},
      {"table shorter", [&] { program.files_size = 60; }, 1, nullptr},
      {"table whole again", [&] { program.files_size = 120; }, 1, table[1] + 60},
      {"number beyond the table", [] {}, 2, nullptr},
      {"another program", [&] { Apgm = &other; other.files = table[0]; }, 1, table[0] + 60},
      {"generation moved", [&] { Aforget_file_descriptions(); }, 1, table[0] + 60},
      {"EXTERNAL now", [&] { table[0][60 + 12] = 0x80; }, 1, nullptr},  // (no EXTERNAL item to find)
      {"plain again", [&] { table[0][60 + 12] = 0; }, 1, table[0] + 60},
  };
  for (const Step &step : kSteps) {
    SCOPED_TRACE(step.what);
    step.change();
    const int r = Aload_file(step.n);
    EXPECT_EQ(r, step.found ? 1 : 0);
    EXPECT_EQ(file_ptr, step.found);
    EXPECT_EQ(Aext_file, step.found);
    EXPECT_EQ(Aload_file(-1), step.found ? step.n : -1);
  }
  Aforget_file_descriptions();
  Apgm = saved_pgm;
  file_ptr = saved_ptr;
  Aext_file = saved_ext;
}

// RELATIVE KEY values: display digits read directly give what the general
// move gives; a scaled item loses its fraction.
TEST(FileDescriptorLayout, RecordNumbersOfDisplayItems) {
  struct Case {
    const char *digits;
    int scale;
    int64_t value;
  };
  const Case kCases[] = {
      {"000000000", 0, 0},         {"000000123", 0, 123},    {"7", 0, 7},
      {"999999999999999999", 0, 999999999999999999}, {"000012345", -2, 123}, {"123456789", -4, 12345},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.digits);
    unsigned char bytes[32];
    const size_t n = strlen(c.digits);
    memcpy(bytes, c.digits, n);
    OperandRecord r{};
    r.address = bytes;
    r.size = static_cast<int64_t>(n);
    r.digits = static_cast<int16_t>(n);
    r.scale = static_cast<int16_t>(c.scale);
    r.type = OP_NSU;
    r.sign = 11;
    EXPECT_EQ(cobexec::files::record_number(r), c.value);
    EXPECT_EQ(memcmp(bytes, c.digits, n), 0);  // the item is left as it was
  }
}

}  // namespace
