// Tests of SQL values and the input SQLDA on the wire: golden forms, round
// trips of every type in both byte orders, bodies cut short, and values
// that do not fit where they are read to.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "sqlclient/net/wire_test_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

using vxsql_test::TestHandle;

// Checks the wire forms by writing values, comparing the bytes with fixed hex strings, and reading
// them back in both byte orders. A table of sample values drives the single-value tests, and
// InputRow supplies a four-item area for the SQLDA tests. A TestHandle is built with the end of
// the body, which lets the tests cut a message at every byte, and it keeps the error code of a
// failed read. Because that error stops later reads, each cut gets a new handle.
std::string hex(const char *p, int n) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += d[(p[i] >> 4) & 15];
    s += d[p[i] & 15];
  }
  return s;
}

struct Value {
  int type;
  std::vector<unsigned char> mem;  // the value in memory
  const char *big;                 // its bytes under flag 1 (from the forms of the types)
};

std::vector<unsigned char> bytes_of(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  return std::vector<unsigned char>(b, b + n);
}

// Holds one entry for each type code from 1 to 26, so a new type needs an entry here to be
// covered.
std::vector<Value> values() {
  std::vector<Value> v;
  const int32_t one = 1;
  v.push_back({4, bytes_of(&one, 4), "00 00 00 01"});
  const double d1 = 1.0;
  v.push_back({6, bytes_of(&d1, 8), "3F F0 00 00 00 00 00 00"});
  // 2024 is 07 E8, month 2 is 02 and day 29 is 1D, which fills the word from the high end.
  const tpe_date_t date = {2024, 2, 29};
  v.push_back({7, bytes_of(&date, sizeof date), "07 E8 02 1D"});
  // The 250 milliseconds (FA) come first; then second 7, minute 45 (2D) and hour 13 (0D) follow a
  // zero byte.
  const tpe_time_t time = {13, 45, 7, 0, 250};
  v.push_back({9, bytes_of(&time, sizeof time), "00 00 00 FA 00 07 2D 0D"});
  const tpe_timestamp_t ts = {2024, 2, 29, 13, 45, 7, 0, 250};
  v.push_back({10, bytes_of(&ts, sizeof ts), "07 E8 02 1D 00 00 00 FA 00 07 2D 0D"});
  tpe_num_t num = {};
  num.length = 2;
  num.data[0] = 0xC1;
  num.data[1] = 0x05;
  v.push_back({2, bytes_of(&num, sizeof num), "00 00 00 02 C1 05 ?? ??"});
  v.push_back({8, bytes_of(&num, sizeof num), "00 00 00 02 C1 05 ?? ??"});
  const int16_t sm = -1;
  v.push_back({3, bytes_of(&sm, 2), "FF FF FF FF"});
  const float r = 1.0f;
  v.push_back({5, bytes_of(&r, 4), "3F 80 00 00"});
  const unsigned char tiny = 200;
  v.push_back({11, bytes_of(&tiny, 1), "00 00 00 C8"});
  const unsigned char bit = 1;
  v.push_back({13, bytes_of(&bit, 1), "00 00 00 01 01 ?? ?? ??"});
  // The low word goes first even under flag 1, so these 8 bytes are not one big-endian 64-bit
  // number.
  const tpe_bigint_t big = {0x11223344u, -2};
  v.push_back({16, bytes_of(&big, 8), "11 22 33 44 FF FF FF FE"});
  // The first four bytes are the length 5 as a little-endian host stores it; the data follows
  // directly.
  const unsigned char bin[9] = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e'};
  v.push_back({12, std::vector<unsigned char>(bin, bin + 9), "00 00 00 05 61 62 63 64 65 ?? ?? ??"});
  v.push_back({26, std::vector<unsigned char>(bin, bin + 9), "00 00 00 05 61 62 63 64 65 ?? ?? ??"});
  for (int t : {1, 14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25})
    v.push_back({t, std::vector<unsigned char>({'x', 'y', 0}), "00 00 00 02 78 79 ?? ??"});
  return v;
}

TEST(WireValues, GoldenFormsRoundTripsAndCuts) {
  for (const Value &v : values()) {
    SCOPED_TRACE(v.type);
    for (char flag : {1, 0}) {
      char out[32];
      memset(out, 0x3F, sizeof out);
      const int n = dsn_msh_sqltypes(nullptr, out, v.mem.data(), flag, v.type, 1);
      EXPECT_EQ(n, get_size_sqltypes(v.mem.data(), v.type));
      if (flag == 1) {
        std::string expect = v.big;
        for (size_t p = expect.find("??"); p != std::string::npos; p = expect.find("??")) expect.replace(p, 2, "3F");
        EXPECT_EQ(hex(out, n), expect);  // the padding is not written
      }
      std::vector<unsigned char> back(64, 0);  // the time pad and the numeric tail stay as they were
      // The body ends exactly after the value, so a reader that needed one byte more would fail.
      TestHandle h(out + n);
      ASSERT_EQ(dsn_umsh_sqltypes(&h, out, back.data(), flag, v.type, 1), n);
      EXPECT_EQ(memcmp(back.data(), v.mem.data(), v.mem.size()), 0);
      // Each shorter body must fail with the packet size code and leave the whole destination at
      // its 0x77 fill, which shows that nothing is stored before the length checks pass.
      for (int cut = 0; cut < n; ++cut) {
        TestHandle c(out + cut);
        std::vector<unsigned char> t(64, 0x77);
        EXPECT_EQ(dsn_umsh_sqltypes(&c, out, t.data(), flag, v.type, 1), -1) << cut;
        EXPECT_EQ(c.error(), -30008);
        EXPECT_EQ(t, std::vector<unsigned char>(64, 0x77));
      }
    }
  }
}

TEST(WireValues, NumericComesBackWithZeroTail) {
  tpe_num_t num = {};
  num.length = 2;
  num.data[0] = 0xC1;
  num.data[1] = 0x05;
  char out[16];
  EXPECT_EQ(dsn_msh_sqltypes(nullptr, out, &num, 1, 2, 1), 8);
  tpe_num_t back;
  // Filling with 0xAA shows that the reader itself writes the zeros in data[2] to data[16].
  memset(&back, 0xAA, sizeof back);
  EXPECT_EQ(dsn_umsh_sqltypes(nullptr, out, &back, 1, 2, 1), 8);
  EXPECT_EQ(back.length, 2);
  for (int i = 2; i <= 16; ++i) EXPECT_EQ(back.data[i], 0) << i;
  // More data bytes than a NUMERIC holds are refused.
  char longer[32] = {0, 0, 0, 19};
  // The body has 28 bytes after the length word, enough for 19 plus padding, so the refusal comes
  // from the 18-byte limit and not from a short body.
  TestHandle h(longer + sizeof longer);
  memset(&back, 0xAA, sizeof back);
  EXPECT_EQ(dsn_umsh_sqltypes(&h, longer, &back, 1, 2, 1), -1);
  EXPECT_EQ(back.length, static_cast<short>(0xAAAA));
}

TEST(WireValues, BitOfAnotherLengthAndErrorWord) {
  char out[16];
  const tpe_binary_t *none = nullptr;
  (void)none;
  // A well-formed binary of 2 bytes, 8 with its padding, so only the length is wrong for a bit.
  const uint32_t two = 2;
  dsn_msh_binary(nullptr, out, "ab", &two, 0);
  TestHandle h(out + 8);
  unsigned char bit = 9;
  EXPECT_EQ(dsn_umsh_sqltypes(&h, out, &bit, 0, 13, 1), -1);
  EXPECT_EQ(h.error(), -20000);
  EXPECT_EQ(bit, 9);
  int32_t v = 5;
  dsn_msh_long(nullptr, out, &v, 0);
  EXPECT_EQ(dsn_umsh_sqltypes(&h, out, &v, 0, 4, 1), -1);  // the error word is already set
  // Types 27 and 0 have no form: reading consumes nothing and writing produces nothing, and
  // neither counts as an error.
  EXPECT_EQ(dsn_umsh_sqltypes(nullptr, out, &v, 0, 27, 1), 0);
  EXPECT_EQ(dsn_msh_sqltypes(nullptr, out, &v, 0, 0, 1), 0);
}

// A parameter row with an integer, a text, a binary and a null double. The area points into this
// object's own members, so a row must stay where it was built and outlive each use of its area;
// the destructor frees only the area.
struct InputRow {
  int32_t i = 42;
  char text[11] = "hello";
  alignas(8) unsigned char bin[12] = {3, 0, 0, 0, 'x', 'y', 'z'};
  double d = 0;
  int16_t ind[4] = {0, 0, 0, -1};
  sqlda *a;
  InputRow() {
    a = sqld_alloc(4, 0);
    a->sqld = 4;
    const int types[4] = {4, 1, 26, 6};
    const int lens[4] = {4, 11, 12, 8};
    void *data[4] = {&i, text, bin, &d};
    for (int k = 0; k < 4; ++k) {
      a->sqltype[k] = static_cast<int16_t>(types[k]);
      a->sqllen[k] = lens[k];
      a->sqldata[k] = static_cast<char *>(data[k]);
      a->sqlind[k] = &ind[k];
    }
  }
  ~InputRow() { sqld_free(a); }
};

TEST(WireInputSqlda, ClientWritesServerReads) {
  for (int level : {1400, 1300}) {
    for (char flag : {0, 1}) {
      // Joins both loop values in one number: 14001 is level 1400 with flag 1.
      SCOPED_TRACE(level * 10 + flag);
      InputRow row;
      TestHandle client;
      client.level_ = level;
      std::vector<char> out(512);
      insqlda_t rec = row.a;
      const int n = dsn_msh_insqlda_t(&client, out.data(), &rec, flag);
      // 8 + 12 per item, then the three values sent (the fourth is null).
      EXPECT_EQ(n, 8 + 48 + 4 + 12 + 8);
      EXPECT_EQ(n, get_size_insqlda_t(&rec));
      int16_t announced;
      // Offset 12 is the third item's type: 4 bytes of item count, then two types of 4 bytes each.
      dsn_umsh_short(nullptr, out.data() + 12, &announced, flag);
      EXPECT_EQ(announced, level < 1400 ? 12 : 26);
      TestHandle server(out.data() + n);
      insqlda_t got = nullptr;
      ASSERT_EQ(dsn_umsh_insqlda_t(&server, out.data(), &got, flag), n);
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->sqln, 4);
      EXPECT_EQ(got->sqlarrsz, 1);
      EXPECT_EQ(*reinterpret_cast<int32_t *>(got->sqldata[0]), 42);
      EXPECT_STREQ(got->sqldata[1], "hello");
      // Seven bytes are the length word and the three characters; the rest of the item's 12 bytes
      // is not sent.
      EXPECT_EQ(memcmp(got->sqldata[2], row.bin, 7), 0);
      EXPECT_EQ(got->sqlind[3][0], -1);
      // Cuts fall in the header as well as in the values, and in each case no area may reach the
      // caller.
      for (int cut = 0; cut < n; ++cut) {
        TestHandle c(out.data() + cut);
        insqlda_t t = nullptr;
        EXPECT_EQ(dsn_umsh_insqlda_t(&c, out.data(), &t, flag), -1) << cut;
        EXPECT_EQ(t, nullptr);
      }
      // The area is released through the handle whose allocator supplied it.
      dsn_free_insqlda_t(&server, &got);
      EXPECT_EQ(got, nullptr);
    }
  }
}

TEST(WireInputSqlda, NullAreaAndValuesLongerThanTheirItem) {
  insqlda_t none = nullptr;
  char out[64];
  EXPECT_EQ(dsn_msh_insqlda_t(nullptr, out, &none, 1), 4);
  EXPECT_EQ(hex(out, 4), "00 00 00 00");
  EXPECT_EQ(get_size_insqlda_t(&none), 4);
  // A text announced with length 3 that carries 5 characters.
  InputRow row;
  // The writer stops the text at this length and sends "hel", while the reader needs one of the 3
  // bytes for the terminator and has room for only 2 characters.
  row.a->sqllen[1] = 3;
  insqlda_t rec = row.a;
  std::vector<char> body(512);
  const int n = dsn_msh_insqlda_t(nullptr, body.data(), &rec, 0);
  TestHandle server(body.data() + n);
  insqlda_t got = nullptr;
  EXPECT_EQ(dsn_umsh_insqlda_t(&server, body.data(), &got, 0), -1);
  EXPECT_EQ(server.error(), -30008);
  EXPECT_EQ(got, nullptr);
  // An item count the body cannot hold.
  char huge[8];
  // 30000 items would need 4 + 360000 more bytes and only 4 are left, so the count is refused
  // before an area of that size is allocated.
  int16_t many = 30000;
  dsn_msh_short(nullptr, huge, &many, 0);
  TestHandle h2(huge + sizeof huge);
  EXPECT_EQ(dsn_umsh_insqlda_t(&h2, huge, &got, 0), -1);
  EXPECT_EQ(h2.error(), -30008);
}

}  // namespace
