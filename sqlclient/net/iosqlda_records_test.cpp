// Tests of the parameter record: the request read back by the server in
// both byte orders, the output reply into the client's SQLDA, and replies
// that the record or the SQLDA cannot take.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "sqlclient/net/wire_test_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

using vxsql_test::TestHandle;

// Three parameters (INTEGER, CHAR of 10, FLOAT) of `rows` rows, with
// their buffers filled with 0x5C.
struct Params {
  // Freed by the destructor, while the buffers its items point to belong to the vectors.
  sqlda *a;
  std::vector<char> data[3];
  std::vector<int16_t> ind[3];
  explicit Params(int rows) {
    a = sqld_alloc(3, 0);
    a->sqld = 3;
    a->sqlarrsz = static_cast<int16_t>(rows);
    const int types[3] = {4, 1, 6}, lens[3] = {4, 10, 8};
    for (int i = 0; i < 3; ++i) {
      a->sqltype[i] = static_cast<int16_t>(types[i]);
      a->sqllen[i] = lens[i];
      // Precision and scale differ per item (10, 11, 12 and 0, 1, 2), so swapped or shifted arrays
      // would be noticed on the other side.
      a->sqlprecision[i] = 10 + i;
      a->sqlscale[i] = static_cast<int16_t>(i);
      data[i].assign(static_cast<size_t>(lens[i]) * rows, 0x5C);
      ind[i].assign(rows, 0);
      a->sqldata[i] = data[i].data();
      a->sqlind[i] = ind[i].data();
    }
  }
  // Row 0 becomes 7, "p0" and -0.25; row 1 becomes 8, "p1" and 0.75.
  void fill() {
    for (int r = 0; r < a->sqlarrsz; ++r) {
      const int32_t v = 7 + r;
      memcpy(a->sqldata[0] + 4 * r, &v, 4);
      // Clears the 0x5C pattern first, so the bytes after the terminator are zero.
      memset(a->sqldata[1] + 10 * r, 0, 10);
      snprintf(a->sqldata[1] + 10 * r, 10, "p%d", r);
      const double d = r - 0.25;
      memcpy(a->sqldata[2] + 8 * r, &d, 8);
    }
  }
  // Meaningful only for Params that were never filled. It walks the vectors rather than the
  // SQLDA's pointers, so it also works after a test has set one of those to null.
  bool untouched() const {
    // Each byte and indicator checked in place: GCC 12 at -O3 warns of
    // freeing the vectors to compare with (-Wfree-nonheap-object).
    for (int i = 0; i < 3; ++i) {
      for (char b : data[i])
        if (b != 0x5C) return false;
      for (int16_t v : ind[i])
        if (v != 0) return false;
    }
    return true;
  }
  ~Params() { sqld_free(a); }
};

TEST(WireIoSqlda, RequestReadBackByTheServer) {
  for (char flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(flag));
    Params client(2);
    client.fill();
    client.ind[1][0] = -1;  // a null text in row 0
    // Zeroed, so direction is 0 and write_io takes its request branch.
    sn_iosqlda_t req = {};
    req.da = client.a;
    std::vector<char> out(1024);
    const int n = dsn_msh_sn_iosqlda_t(nullptr, out.data(), &req, flag);
    // status, marker, n, sqld, 3 types, 2 flags with 3 precisions and
    // 3 scales, rows, 3 lengths, 6 indicators, then 5 values.
    EXPECT_EQ(n, 16 + 12 + 4 + 12 + 4 + 12 + 4 + 12 + 24 + (4 + 4) + 8 + (8 + 8));
    // The size function replaces the 12 + 12 bytes of both arrays by 8 for each item, also 24, so
    // the two agree as long as both arrays exist.
    EXPECT_EQ(n, get_size_sn_iosqlda_t(&req));
    TestHandle server(out.data() + n);
    sn_iosqlda_t got;
    dsn_alloc_sn_iosqlda_t(&server, &got);
    ASSERT_EQ(dsn_umsh_sn_iosqlda_t(&server, out.data(), &got, flag), n);
    ASSERT_NE(got.da, nullptr);
    // The reader turns the direction to 1, so the server can answer with the same record.
    EXPECT_EQ(got.direction, 1);
    const sqlda *a = got.da;
    EXPECT_EQ(a->sqln, 3);
    EXPECT_EQ(a->sqld, 3);
    EXPECT_EQ(a->sqlarrsz, 2);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(a->sqltype[i], client.a->sqltype[i]);
      EXPECT_EQ(a->sqllen[i], client.a->sqllen[i]);
      EXPECT_EQ(a->sqlprecision[i], 10 + i);
      EXPECT_EQ(a->sqlscale[i], i);
      for (int r = 0; r < 2; ++r) EXPECT_EQ(a->sqlind[i][r], client.ind[i][r]);
    }
    EXPECT_EQ(memcmp(a->sqldata[0], client.a->sqldata[0], 8), 0);
    // Only row 1 is compared: row 0 is null, and read_request leaves the slot of a null value
    // unwritten in a block it does not clear.
    EXPECT_STREQ(a->sqldata[1] + 10, "p1");
    EXPECT_EQ(memcmp(a->sqldata[2], client.a->sqldata[2], 16), 0);
    // The server's SQLDA has one data block and one indicator block, so the free releases one
    // pointer of each kind, then the SQLDA. It also clears da, which makes a second call harmless.
    EXPECT_EQ(dsn_free_sn_iosqlda_t(&server, &got), 0);
    EXPECT_EQ(got.da, nullptr);
    // Wherever the body ends, read_request has to release what it has allocated so far; it sets da
    // only after the last value, so da keeps the null given by the alloc call.
    for (int cut = 0; cut < n; ++cut) {
      TestHandle c(out.data() + cut);
      sn_iosqlda_t t;
      dsn_alloc_sn_iosqlda_t(&c, &t);
      EXPECT_EQ(dsn_umsh_sn_iosqlda_t(&c, out.data(), &t, flag), -1) << cut;
      EXPECT_EQ(t.da, nullptr);
    }
  }
}

TEST(WireIoSqlda, RequestForms) {
  // No SQLDA: status, marker and a zero count; type 26 goes out as 12 to
  // an older server.
  sn_iosqlda_t none = {};
  char out[512];
  EXPECT_EQ(dsn_msh_sn_iosqlda_t(nullptr, out, &none, 1), 12);
  EXPECT_EQ(get_size_sn_iosqlda_t(&none), 12);
  // Under flag 1 the high byte comes first, and the 16-bit marker and count each take a 4-byte
  // word.
  EXPECT_EQ(memcmp(out, "\0\0\0\0\0\0\0\1\0\0\0\0", 12), 0);
  TestHandle server(out + 12);
  sn_iosqlda_t got;
  dsn_alloc_sn_iosqlda_t(&server, &got);
  EXPECT_EQ(dsn_umsh_sn_iosqlda_t(&server, out, &got, 1), 12);
  EXPECT_EQ(got.da, nullptr);

  Params p(1);
  p.a->sqltype[0] = 26;
  p.a->sqllen[0] = 12;
  tpe_binary_t *b = reinterpret_cast<tpe_binary_t *>(p.data[0].data());
  p.data[0].assign(12, 0);
  // The assign to 12 bytes may move the vector's storage, so the item pointer, and then b, must be
  // taken again.
  p.a->sqldata[0] = p.data[0].data();
  b = reinterpret_cast<tpe_binary_t *>(p.a->sqldata[0]);
  b->length = 3;
  memcpy(b->data, "xyz", 3);
  sn_iosqlda_t req = {};
  req.da = p.a;
  TestHandle old;
  // One below 1400, the level from which write_io leaves type 26 as it is. Only the announced type
  // changes; the value is still written as type 26.
  old.level_ = 1399;
  dsn_msh_sn_iosqlda_t(&old, out, &req, 1);
  // The types follow status, marker, item count and sqld, 16 bytes in all; the low byte of the
  // first type is the last of its word, at 19.
  EXPECT_EQ(out[8 + 8 + 3], 12);
  // With no handle the writer is expected to keep the type, as for a current server.
  dsn_msh_sn_iosqlda_t(nullptr, out, &req, 1);
  EXPECT_EQ(out[8 + 8 + 3], 26);

  // The size counts the scale array on the precision array's word.
  p.a->sqlscale = nullptr;
  // The writer sends 12 bytes of precision and no scale; the size takes those 12 off and adds 8 *
  // 3 = 24, ending 12 above.
  EXPECT_EQ(get_size_sn_iosqlda_t(&req), dsn_msh_sn_iosqlda_t(nullptr, out, &req, 1) + 12);
  p.a->sqlprecision = nullptr;
  // Any non-null pointer to three 16-bit values will do, since only sizes are compared; the text
  // buffer has 10 bytes. Now the 12 bytes of scale are taken off and nothing is added, so the size
  // ends 12 below.
  p.a->sqlscale = reinterpret_cast<int16_t *>(p.data[1].data());
  EXPECT_EQ(get_size_sn_iosqlda_t(&req), dsn_msh_sn_iosqlda_t(nullptr, out, &req, 1) - 12);
}

// A reply of the server's output values: items 0 and 2 flagged.
std::vector<char> output_reply(Params &server, int32_t status, char flag) {
  sn_iosqlda_t rep = {};
  rep.status = status;
  // Direction 1 selects the reply branch, the one that looks at the output flags.
  rep.direction = 1;
  rep.noutflags = 3;
  rep.outflags[0] = 1;
  rep.outflags[2] = 1;
  rep.da = server.a;
  std::vector<char> out(1024);
  // Shrinks the buffer to the bytes written, so the callers can use its end as the end of the
  // body.
  out.resize(static_cast<size_t>(dsn_msh_sn_iosqlda_t(nullptr, out.data(), &rep, flag)));
  EXPECT_EQ(static_cast<int>(out.size()), get_size_sn_iosqlda_t(&rep));
  return out;
}

TEST(WireIoSqlda, OutputReplyIntoTheClient) {
  // Both statuses carry output values; with any other the writer stops after the marker.
  for (int32_t status : {0, 100}) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::to_string(status) + (flag ? " 1" : " 0"));
      Params server(2);
      server.fill();
      server.ind[2][1] = -1;
      const std::vector<char> out = output_reply(server, status, flag);
      // status, marker, k, n, 3 flags, 2 + 2 indicators, 2 + 1 values.
      EXPECT_EQ(out.size(), 16u + 12 + 16 + 8 + 8);
      // That makes 60 bytes. Item 1 is not flagged, so it sends neither indicators nor values, and
      // the null FLOAT of row 1 sends its indicator only.
      Params client(2);
      for (size_t cut = 0; cut < out.size(); ++cut) {
        TestHandle h(out.data() + cut);
        sn_iosqlda_t r = {};
        r.da = client.a;
        EXPECT_EQ(dsn_umsh_sn_iosqlda_t(&h, out.data(), &r, flag), -1) << cut;
        // The first pass of the reader puts values into a scratch buffer, so a cut in the last
        // value still leaves the earlier ones unstored.
        EXPECT_TRUE(client.untouched()) << cut;
        EXPECT_EQ(r.noutflags, 0);
      }
      TestHandle h(out.data() + out.size());
      sn_iosqlda_t r = {};
      r.da = client.a;
      ASSERT_EQ(dsn_umsh_sn_iosqlda_t(&h, out.data(), &r, flag), static_cast<int>(out.size()));
      EXPECT_EQ(r.status, status);
      EXPECT_EQ(r.noutflags, 3);
      EXPECT_EQ(r.outflags[0], 1);
      EXPECT_EQ(r.outflags[1], 0);
      EXPECT_EQ(memcmp(client.a->sqldata[0], server.a->sqldata[0], 8), 0);
      EXPECT_EQ(client.data[1], std::vector<char>(20, 0x5C));  // not an output
      // Only the 8 bytes of row 0, since row 1 is null at the sender.
      EXPECT_EQ(memcmp(client.a->sqldata[2], server.a->sqldata[2], 8), 0);
      EXPECT_EQ(client.ind[2][1], -1);
      EXPECT_EQ(std::string(client.a->sqldata[2] + 8, 8), std::string(8, '\x5C'));  // the null row
    }
  }
}

TEST(WireIoSqlda, ShortReplies) {
  struct Case { const char *name; int32_t status; int16_t flags; bool area; int size; } const kCases[] = {
      {"an error carries status and marker only", -20068, 3, true, 8},
      {"no output flags: count and items only", 0, 0, true, 16},
      {"no SQLDA: two zero counts", 0, 3, false, 16},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Params server(1);
    sn_iosqlda_t rep = {};
    rep.status = c.status;
    rep.direction = 1;
    rep.noutflags = c.flags;
    rep.outflags[0] = 1;
    rep.da = c.area ? server.a : nullptr;
    char out[256];
    // The sizes are 4-byte words: status and marker make 8, the flag count and item count another
    // 8. In the third case the 3 flags are dropped, as there is no SQLDA to take values from.
    ASSERT_EQ(dsn_msh_sn_iosqlda_t(nullptr, out, &rep, 1), c.size);
    Params client(1);
    TestHandle h(out + c.size);
    sn_iosqlda_t r = {};
    // With no SQLDA the reader skips the item count; the flag count it reads is 0.
    r.da = c.area ? client.a : nullptr;
    EXPECT_EQ(dsn_umsh_sn_iosqlda_t(&h, out, &r, 1), c.size);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(client.untouched());
  }
}

TEST(WireIoSqlda, RepliesTheRecordOrTheSqldaCannotTake) {
  Params server(1);
  server.fill();
  std::vector<char> good = output_reply(server, 0, 1);
  // An `at` of 0 or more is the offset of a word to overwrite: 8 is the flag count, 12 the item
  // count. The values -1 and -2 choose the setups below instead.
  struct Case { const char *name; int at; uint32_t value; int code; } const kCases[] = {
      {"more than 100 output flags", 8, 101, -30008},
      {"a negative flag count", 8, 0xFFFFFFFF, -30008},
      {"more items than the SQLDA holds", 12, 4, -30008},
      {"a text longer than its item", -1, 0, -30008},
      {"a flagged item without a buffer", -2, 0, -20066},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<char> out = good;
    Params client(1);
    if (c.at >= 0) {
      // Written with flag 1, the byte order of the reply being changed. 0xFFFFFFFF reads back as
      // the 16-bit count -1, and 101 is one above the record's limit.
      dsn_msh_ulong(nullptr, out.data() + c.at, &c.value, 1);
    } else if (c.at == -1) {
      // Flag the CHAR item and send 11 characters for its 10 bytes.
      sn_iosqlda_t rep = {0, 1, {0, 1}, 2, server.a};
      // Widens the server's item for the rest of the test. The next case is not affected, because
      // `good` was written before the loop.
      server.a->sqllen[1] = 12;
      server.data[1].assign(12, 'z');
      server.data[1][11] = '\0';
      server.a->sqldata[1] = server.data[1].data();
      out.resize(512);
      out.resize(static_cast<size_t>(dsn_msh_sn_iosqlda_t(nullptr, out.data(), &rep, 1)));
    } else {
      // Item 2 is flagged and comes after item 0, so storing while checking would already have
      // changed the INTEGER; untouched() would show it.
      client.a->sqldata[2] = nullptr;
    }
    TestHandle h(out.data() + out.size());
    sn_iosqlda_t r = {};
    r.da = client.a;
    EXPECT_EQ(dsn_umsh_sn_iosqlda_t(&h, out.data(), &r, 1), -1);
    EXPECT_EQ(h.error(), c.code);
    EXPECT_EQ(r.noutflags, 0);
    client.a->sqldata[2] = client.data[2].data();
    EXPECT_TRUE(client.untouched());
    // Matters most for the case that announces 4 items: the count is stored only once the whole
    // reply has passed.
    EXPECT_EQ(client.a->sqln, 3);
  }
}

// Rows of an item sit at multiples of its length: with an odd length the
// values of row 1 are not aligned for their type, and still travel whole.
TEST(WireIoSqlda, RowsOfOddLengthKeepTheirValues) {
  struct Case { int type; size_t size; } const kCases[] = {
      {10, sizeof(tpe_timestamp_t)}, {7, sizeof(tpe_date_t)}, {2, sizeof(tpe_num_t)}, {16, sizeof(tpe_bigint_t)},
      {6, sizeof(double)}, {26, 4 + 6},
  };
  for (const Case &c : kCases) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::to_string(c.type) + (flag ? " 1" : " 0"));
      // One byte more than the value needs. For a double the length is 9, so row 1 starts at byte
      // 9 of the buffer.
      const int len = static_cast<int>(c.size) + 1;
      sqlda *a = sqld_alloc(1, 0);
      std::vector<char> data(static_cast<size_t>(len) * 2, 0);
      std::vector<int16_t> ind(2, 0);
      a->sqld = 1;
      a->sqlarrsz = 2;
      a->sqltype[0] = static_cast<int16_t>(c.type);
      a->sqllen[0] = len;
      a->sqldata[0] = data.data();
      a->sqlind[0] = ind.data();
      for (int r = 0; r < 2; ++r) {
        char *v = data.data() + len * r;
        // The pattern depends on the row, so a value read from the wrong row would not match.
        for (size_t i = 0; i < c.size; ++i) v[i] = static_cast<char>(3 + i + r);
        // A length of 4 covers bytes 2 to 5, which keep the pattern; bytes 6 to 19 are zeroed
        // because the comparison below spans the whole struct. The pattern itself would make a
        // senseless length.
        if (c.type == 2) { const short l = 4; memcpy(v, &l, 2); memset(v + 6, 0, 14); }
        // The length word must equal the 6 data bytes that follow it. It is copied with memcpy
        // because row 1 is not aligned.
        if (c.type == 26) { const uint32_t l = 6; memcpy(v, &l, 4); }
        if (c.type == 10 || c.type == 9) v[7] = 0;  // the pad byte stays
      }
      sn_iosqlda_t req = {};
      req.da = a;
      std::vector<char> out(256);
      const int n = dsn_msh_sn_iosqlda_t(nullptr, out.data(), &req, flag);
      TestHandle server(out.data() + n);
      sn_iosqlda_t got;
      dsn_alloc_sn_iosqlda_t(&server, &got);
      ASSERT_EQ(dsn_umsh_sn_iosqlda_t(&server, out.data(), &got, flag), n);
      // Compares row 1, the misaligned one, over the value's own size; the extra byte at the end
      // of the slot is not part of the value.
      EXPECT_EQ(memcmp(got.da->sqldata[0] + len, data.data() + len, c.size), 0);
      sqld_free(a);
    }
  }
}

TEST(WireIoSqlda, MissingBufferInARequestAndTheErrorWord) {
  Params p(1);
  // The item's indicator is 0, so a value is due and the null pointer is an error. With -1 the
  // writer would skip the item without looking at its buffer.
  p.a->sqldata[1] = nullptr;
  sn_iosqlda_t req = {};
  req.da = p.a;
  char out[512];
  TestHandle h;
  EXPECT_EQ(dsn_msh_sn_iosqlda_t(&h, out, &req, 0), -1);
  // The writer leaves the code in the handle, and the read below relies on it still being set.
  EXPECT_EQ(h.error(), -20066);
  // A reader entered with the error word set reads nothing.
  sn_iosqlda_t r = {};
  EXPECT_EQ(dsn_umsh_sn_iosqlda_t(&h, out, &r, 0), -1);
}

}  // namespace
