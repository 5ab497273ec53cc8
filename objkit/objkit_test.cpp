// Tests of the at-sign substitution the translator names its outputs with,
// and of the reading of the paragraphs that only a program's data names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "objkit/entrydata.h"
#include "objkit/objkit.h"
#include "support/library/internal/objfile.h"

namespace {

TEST(SubstituteAtSign, FirstAtSignOnly) {
  struct Case {
    const char *name;
    const char *replacement;
    const char *expected;
  };
  const Case kCases[] = {
      {"out_@.obj", "prog", "out_prog.obj"},
      {"a@b@c", "x", "axb@c"},  // only the first at-sign
      {"plain.obj", "prog", "plain.obj"},
      {"@", "prog", "prog"},
      {"tail@", "", "tail"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    char *result = objkit::substitute_at_sign(c.name, c.replacement);
    ASSERT_NE(result, nullptr);
    EXPECT_NE(result, c.name);  // always a new string
    EXPECT_EQ(std::string(result), c.expected);
    Afree(result, __FILE__, __LINE__, nullptr);
  }
  EXPECT_EQ(objkit::substitute_at_sign(nullptr, "x"), nullptr);
}

namespace o = kelmo::obj;
using objkit::ProgramData;

// A version-73 program of a 64-byte data area: the header, the value
// records from block 2 on (values counts their value bytes), the
// initialised data (init at offset init_at) in the block after them. The
// descriptor area holds, from word 1, one 4-word descriptor per entry of
// items: {type, size, offset}.
struct Item {
  int type, size, offset;
};
struct Built {
  std::vector<std::uint8_t> program, desc;
};
Built build(const std::vector<std::uint8_t> &records, std::uint32_t values, const std::string &init,
            std::uint32_t init_at, const std::vector<Item> &items) {
  Built b;
  b.program.assign(256 + 512 + 256, 0);
  o::HeaderWriter w{b.program.data()};
  w.u16(o::kHdrVersion, 73);
  w.u32(o::kHdrDataSegSizes, 64);
  w.u16(o::kHdrValuesLow, static_cast<std::uint16_t>(values));
  w.u8(o::kHdrFillFlag, 1);
  w.u8(o::kHdrFillChar, '.');
  std::copy(records.begin(), records.end(), b.program.begin() + 256);
  if (!init.empty()) {
    w.u16(o::kHdrInitBlock, 4);
    w.u16(o::kHdrInitLenLow, static_cast<std::uint16_t>(init.size()));
    w.u32(o::kHdrInitSegment, init_at);
    std::copy(init.begin(), init.end(), b.program.begin() + 768);
  }
  b.desc.assign(2, 0);
  for (const Item &i : items) {
    b.desc.push_back(static_cast<std::uint8_t>(i.type));
    b.desc.push_back(static_cast<std::uint8_t>(i.size));
    b.desc.push_back(static_cast<std::uint8_t>(i.offset >> 8));
    b.desc.push_back(static_cast<std::uint8_t>(i.offset));
    b.desc.push_back(0);
    b.desc.push_back(0);
    b.desc.push_back(0);
    b.desc.push_back(0);
  }
  return b;
}
ProgramData data_of(const Built &b) {
  return ProgramData(b.program.data(), b.program.size(), o::Header{b.program.data()}, 73, b.desc.data(),
                     b.desc.size(), false);
}
// Operand number of item i (0-based) of build's descriptor area.
unsigned operand(int i) { return 1 + 4 * static_cast<unsigned>(i); }

std::vector<std::uint8_t> plain(int offset, const std::string &bytes) {
  std::vector<std::uint8_t> r = {0, static_cast<std::uint8_t>(bytes.size()), static_cast<std::uint8_t>(offset >> 8),
                                 static_cast<std::uint8_t>(offset)};
  r.insert(r.end(), bytes.begin(), bytes.end());
  return r;
}
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The data as the loader leaves it: what each record kind stores, the
// initialised data over the value records, a record in the next block
// after the padding, and where the reading stops.
TEST(ProgramData, ValueRecordsThenTheInitialisedData) {
  const std::vector<std::uint8_t> kSegment1 = {0x01, 0x01, 0x00, 0x00};  // segment 0 (flat: offset + 0)
  const std::vector<std::uint8_t> kReverse = {0x01, 0x02};
  const std::vector<std::uint8_t> kOccurs3By2 = {0x01, 0x00, 0x00, 0x03, 0x00, 0x02};
  const std::vector<std::uint8_t> kFloat = {0x01, 0x03, 0x00, 0x00, 0x00, 0x00};
  std::vector<std::uint8_t> padded = plain(0, "AB");
  padded.resize(256, 0);
  struct Case {
    const char *what;
    std::vector<std::uint8_t> records;
    std::uint32_t values;
    std::string init;
    std::uint32_t init_at;
    std::string want;  // item 0: 6 bytes at offset 0
  };
  const Case kCases[] = {
      {"plain values", plain(0, "AB") + plain(3, "C"), 3, "", 0, "AB.C.."},
      {"a segment record", kSegment1 + plain(1, "XY"), 2, "", 0, ".XY..."},
      {"a reversed value", kReverse + plain(0, "123") + plain(3, "456"), 6, "", 0, "321456"},
      {"OCCURS repeats the next value only", kOccurs3By2 + plain(0, "Q") + plain(5, "R"), 2, "", 0, "Q.Q.QR"},
      {"national spaces", {0x01, 0x05, 0x00, 0x04, 0x00, 0x01}, 4, "", 0, std::string(".\0 \0 .", 6)},
      {"the initialised data over the values", plain(0, "AAAAAA"), 6, "zz", 2, "AAzzAA"},
      {"a record in the next block after the padding", padded + plain(4, "CD"), 4, "", 0, "AB..CD"},
      {"the values size ends the reading", plain(0, "A") + plain(1, "B"), 1, "", 0, "A....."},
      {"a float record stops it", plain(0, "A") + kFloat + plain(1, "B"), 3, "", 0, "A....."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const Built b = build(c.records, c.values, c.init, c.init_at, {{10, 6, 0}});
    const ProgramData data = data_of(b);
    ProgramData::Item it{};
    ASSERT_TRUE(data.item(operand(0), &it));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(it.bytes), it.size), c.want);
  }
}

// The starting value of a paragraph-number item by its type, and the items
// that name no value: signed negatives, other types, items beyond the area
// and operands that are not plain items.
TEST(ProgramData, StartingValuesOfParagraphItems) {
  struct Case {
    const char *what;
    Item item;
    std::string bytes;
    bool little_endian;
    bool found;
    std::uint64_t value;
  };
  const Case kCases[] = {
      {"native unsigned, little-endian target", {17, 4, 0}, std::string("\x07\0\0\0", 4), true, true, 7},
      {"native unsigned, big-endian target", {17, 4, 0}, std::string("\0\0\0\x07", 4), false, true, 7},
      {"native signed", {31, 2, 0}, std::string("\x0a\x01", 2), true, true, 0x010a},
      {"big-endian binary on any target", {21, 2, 0}, std::string("\x01\x0a", 2), true, true, 0x010a},
      {"a negative signed binary", {30, 2, 0}, std::string("\xff\xfe", 2), true, false, 0},
      {"display digits", {16, 3, 0}, "042", true, true, 42},
      {"display with a non-digit", {16, 3, 0}, "4 2", true, false, 0},
      {"an alphanumeric item", {10, 2, 0}, "07", true, false, 0},
      {"an item past the area's end", {16, 4, 62}, "", true, false, 0},
      {"a LINKAGE operand", {6, 4, 0}, "0007", true, false, 0},
      {"an EXTERNAL operand", {0x40 | 16, 4, 0}, "0007", true, false, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const Built b = build(c.bytes.empty() ? std::vector<std::uint8_t>{} : plain(0, c.bytes),
                          static_cast<std::uint32_t>(c.bytes.size()), "", 0, {c.item});
    std::uint64_t v = 0;
    EXPECT_EQ(data_of(b).initial_value(operand(0), c.little_endian, &v), c.found);
    if (c.found) {
      EXPECT_EQ(v, c.value);
    }
  }
  const Built b = build({}, 0, "", 0, {{16, 2, 0}});
  std::uint64_t v = 0;
  EXPECT_FALSE(data_of(b).initial_value(0, true, &v));
  EXPECT_FALSE(data_of(b).initial_value(operand(1), true, &v));  // beyond the descriptor area
}

// One screen item (1-byte length, flags, data operand, attributes) with
// the given options; the procedures 9, 10, 11 and 37 behind options of
// every form are found, and a defect stops the walk where it starts.
std::vector<std::uint8_t> screen_item(const std::vector<std::uint8_t> &options) {
  std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(6 + options.size()), 0x17, 0, 1, 0, 0};
  r.insert(r.end(), options.begin(), options.end());
  return r;
}
TEST(ScreenDescription, ProceduresBehindOptionsOfEveryForm) {
  // Item 0 of the data: "12", the paragraph a data-form option names.
  const Built b = build(plain(0, "12"), 2, "", 0, {{16, 2, 0}});
  const ProgramData data = data_of(b);
  std::vector<std::uint8_t> longer = screen_item({0x09, 1});
  longer[0] = 20;
  struct Case {
    const char *what;
    std::vector<std::uint8_t> description;
    std::vector<std::uint16_t> want;
  };
  const Case kCases[] = {
      {"1-byte, 2-byte and 4-byte literals", screen_item({0x09, 4, 0x8A, 0x01, 0x00, 0xFF, 0x0B, 0, 0, 0, 7}),
       {4, 256, 7}},
      {"the escape form of a code above 62 beside 37", screen_item({0x3F, 64, 9, 0xA5, 0x00, 0x0D}), {13}},
      {"a data item's starting value (compact and 0x80 forms)", screen_item({0x4A, 1, 0x80, 0x0B, 0x00, 0x01}),
       {12, 12}},
      {"the extra bytes of 25, 26, 40 and 41",
       screen_item({0x19, 1, 0, 0, 0, 0, 0x1A, 1, 0, 0, 0, 0, 0x28, 1, 5, 0x29, 1, 0, 0, 0, 0, 0x09, 3}), {3}},
      {"a constructor argument pair", screen_item({0x86, 0x00, 0x09, 0xC0, 0x00, 0x01, 0x0A, 5}), {5}},
      {"zero names no paragraph", screen_item({0x09, 0, 0x0A, 6}), {6}},
      {"two items", screen_item({0x09, 1}) + screen_item({0x0B, 2}), {1, 2}},
      {"an unknown code ends the walk", screen_item({0x09, 1, 0x00, 0x09, 2}) + screen_item({0x09, 3}), {1}},
      {"an item longer than the description", longer, {}},
      {"an option past its item's end", screen_item({0x09, 1, 0x8A, 0x00}), {1}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint16_t> got;
    objkit::screen_description_paragraphs(c.description.data(), c.description.size(), false, data, true, &got);
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
