// Tests of the fetch records: blocks of rows in both forms and byte
// orders, the raw layouts, null rows, and replies the SQLDA cannot take.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "sqlclient/net/wire_test_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

using vxsql_test::TestHandle;

// An output SQLDA of three items (INTEGER, CHAR of 10, FLOAT) and `rows`
// rows, with its buffers.
struct Block {
  // Owned by the Block and freed in its destructor; its item pointers lead into the vectors below,
  // which must outlive every use of it.
  sqlda *a;
  std::vector<char> data[3];
  std::vector<int16_t> ind[3];
  // Takes at most three items: a fourth would share the buffers of the first, because of the i % 3
  // below. A client Block may hold fewer items or more rows than the server's.
  explicit Block(int rows, int items = 3) {
    a = sqld_alloc(items, 0);
    a->sqld = static_cast<int16_t>(items);
    a->sqlarrsz = static_cast<int16_t>(rows);
    const int types[3] = {4, 1, 6}, lens[3] = {4, 10, 8};
    for (int i = 0; i < items; ++i) {
      a->sqltype[i] = static_cast<int16_t>(types[i % 3]);
      a->sqllen[i] = lens[i % 3];
      // Eight bytes beyond the last row carry the same 0x5C pattern, so a store that runs past the
      // rows shows up when a test compares the whole vector.
      data[i % 3].assign(static_cast<size_t>(lens[i % 3]) * rows + 8, 0x5C);
      ind[i % 3].assign(rows, 0);
      a->sqldata[i] = data[i % 3].data();
      a->sqlind[i] = ind[i % 3].data();
    }
  }
  // Writes to items 0, 1 and 2 without checking that they exist, so call it only on a Block of
  // three items. Row 1 becomes 101, "row1" and 1.5.
  void fill() {
    for (int r = 0; r < a->sqlarrsz; ++r) {
      const int32_t v = 100 + r;
      memcpy(a->sqldata[0] + 4 * r, &v, 4);
      // Only the text and its terminator are written: "row0" takes 5 bytes and the other 5 of the
      // slot stay 0x5C. Raw mode is later expected to carry that tail too.
      snprintf(a->sqldata[1] + 10 * r, 10, "row%d", r);
      const double d = r + 0.5;
      memcpy(a->sqldata[2] + 8 * r, &d, 8);
    }
  }
  ~Block() { sqld_free(a); }
};

// Picks between the two families of functions by a flag, so one loop can put both wire forms
// through the same checks. Both families take the same record pointer.
struct Form {
  const char *name;
  bool second;
  int write(dnw_hdl_t *h, char *o, const sn_fst_t *f, char flag) const {
    return second ? dsn_msh_sn_fst2_t(h, o, f, flag) : dsn_msh_sn_fst_t(h, o, f, flag);
  }
  int read(dnw_hdl_t *h, const char *i, sn_fst_t *f, char flag) const {
    return second ? dsn_umsh_sn_fst2_t(h, i, f, flag) : dsn_umsh_sn_fst_t(h, i, f, flag);
  }
  int size(const sn_fst_t *f, char flag) const { return second ? get_size_sn_fst2_t(f, flag) : get_size_sn_fst_t(f, flag); }
};
const Form kForms[] = {{"sn_fst_t", false}, {"sn_fst2_t", true}};

TEST(WireFetch, RawSecondFormBlockLayout) {
  Block server(2);
  server.fill();
  // The fields are status, direction, rows and SQLDA; direction 1 makes the writer produce a
  // reply, 0 a request.
  sn_fst2_t reply = {0, 1, 2, server.a};
  std::vector<char> out(1024);
  const int n = dsn_msh_sn_fst2_t(nullptr, out.data(), &reply, 0);
  EXPECT_EQ(n, 16 + 12 + 44);  // counts, 12 bytes of indicators, 44 of data
  EXPECT_EQ(n, get_size_sn_fst2_t(&reply, 0));
  // Values go item by item, not row by row, and without padding: the data starts at 16 + 12 = 28,
  // two INTEGER rows take 8 bytes, so the CHAR rows start at 36 and fill 20.
  EXPECT_EQ(memcmp(out.data() + 28, server.a->sqldata[0], 8), 0);
  EXPECT_EQ(memcmp(out.data() + 36, server.a->sqldata[1], 20), 0);
}

TEST(WireFetch, BlocksRoundTripAndCutsLeaveBuffersAlone) {
  for (const Form &f : kForms) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::string(f.name) + (flag ? " 1" : " 0"));
      Block server(3);
      server.fill();
      server.ind[1][1] = -1;  // a null text in row 1
      sn_fst_t reply = {0, 1, 3, server.a};
      std::vector<char> out(2048);
      const int n = f.write(nullptr, out.data(), &reply, flag);
      ASSERT_GT(n, 0);
      EXPECT_EQ(n, f.size(&reply, flag));
      // One row more than the reply brings, so a block smaller than the client's buffers must be
      // accepted.
      Block client(4);
      // The handle marks where the body ends, so each pass offers a reply cut after `cut` bytes.
      // The client is shared by all passes: a single byte stored by a failed read would also break
      // every later comparison.
      for (int cut = 0; cut < n; ++cut) {
        TestHandle h(out.data() + cut);
        sn_fst_t r = {0, 0, 0, client.a};
        EXPECT_EQ(f.read(&h, out.data(), &r, flag), -1) << cut;
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(client.data[i], std::vector<char>(client.data[i].size(), 0x5C)) << cut;
          EXPECT_EQ(client.ind[i], std::vector<int16_t>(4, 0));
        }
      }
      TestHandle h(out.data() + n);
      sn_fst_t r = {0, 0, 0, client.a};
      ASSERT_EQ(f.read(&h, out.data(), &r, flag), n);
      EXPECT_EQ(r.rows, 3);
      for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(memcmp(client.a->sqldata[0] + 4 * row, server.a->sqldata[0] + 4 * row, 4), 0);
        EXPECT_EQ(memcmp(client.a->sqldata[2] + 8 * row, server.a->sqldata[2] + 8 * row, 8), 0);
        // Row 1 is null at the sender, so its slot need not hold a terminated text; it is checked
        // separately below.
        if (row != 1) {
          EXPECT_STREQ(client.a->sqldata[1] + 10 * row, server.a->sqldata[1] + 10 * row);
        }
      }
      EXPECT_EQ(client.ind[1][1], -1);
      // The null slot: raw mode copies the sender's bytes, the second form
      // under flag 1 clears it, the first form leaves it as it was.
      const std::string slot(client.a->sqldata[1] + 10, 10);
      if (f.second && flag == 0) EXPECT_EQ(slot, std::string(server.a->sqldata[1] + 10, 10));
      else if (f.second) EXPECT_EQ(slot, std::string(10, '\0'));
      else EXPECT_EQ(slot, std::string(10, '\x5C'));
    }
  }
}

TEST(WireFetch, RepliesTheSqldaCannotTake) {
  struct Case { int server_items, server_rows, client_items, client_rows; } const kCases[] = {
      {3, 3, 2, 4},  // more items than the SQLDA holds
      {3, 5, 3, 4},  // more rows than its buffers
  };
  for (const Form &f : kForms) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(c.server_items) + "/" + std::to_string(c.server_rows));
      // The reply is complete and well formed, so the refusal can come only from the mismatch with
      // the client's SQLDA, not from a short body.
      Block server(c.server_rows, c.server_items);
      server.fill();
      sn_fst_t reply = {0, 1, static_cast<int16_t>(c.server_rows), server.a};
      std::vector<char> out(4096);
      const int n = f.write(nullptr, out.data(), &reply, 0);
      Block client(c.client_rows, c.client_items);
      TestHandle h(out.data() + n);
      sn_fst_t r = {0, 0, 0, client.a};
      EXPECT_EQ(f.read(&h, out.data(), &r, 0), -1);
      EXPECT_EQ(h.error(), -30008);
      // The item count must survive as well: a reader that stored the server's 3 before refusing
      // would leave the client describing an item it has no room for.
      EXPECT_EQ(client.a->sqln, c.client_items);
      for (int i = 0; i < c.client_items; ++i)
        EXPECT_EQ(client.data[i], std::vector<char>(client.data[i].size(), 0x5C));
    }
  }
}

TEST(WireFetch, NoMoreRowsAndRequests) {
  for (const Form &f : kForms) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::string(f.name) + (flag ? " 1" : " 0"));
      Block client(4);
      sn_fst_t done = {100, 1, 0, client.a};
      char out[256];
      // At status 100 with no rows only 8 bytes go out, although the record still points to an
      // SQLDA.
      EXPECT_EQ(f.write(nullptr, out, &done, flag), 8);
      TestHandle h(out + 8);
      sn_fst_t r = {0, 0, 0, client.a};
      EXPECT_EQ(f.read(&h, out, &r, flag), 8);
      EXPECT_EQ(r.status, 100);
      EXPECT_EQ(client.data[0], std::vector<char>(client.data[0].size(), 0x5C));
      // The request tells the server the layout; the server reads it.
      sn_fst_t req = {0, 0, 0, client.a};
      // Here 34 bytes for the second form under flag 0 and 40 otherwise; the 6 bytes saved are 2
      // for each of the three items.
      const int n = f.write(nullptr, out, &req, flag);
      EXPECT_EQ(n, f.size(&req, flag));
      EXPECT_EQ(n, f.second && flag != 1 ? 12 + 6 + 4 + 12 : 12 + 12 + 4 + 12);
      TestHandle server(out + n);
      sn_fst_t got;
      // The record has no initializer, so this call must come before the read.
      dsn_alloc_sn_fst_t(&server, &got);
      ASSERT_EQ(f.read(&server, out, &got, flag), n);
      ASSERT_NE(got.da, nullptr);
      EXPECT_EQ(got.direction, 1);
      EXPECT_EQ(got.da->sqlarrsz, 4);
      EXPECT_EQ(got.da->sqltype[2], 6);
      EXPECT_EQ(got.da->sqllen[1], 10);
      // Touches all 4 rows of 10 bytes, which the server's new SQLDA must have room for even
      // though the request carried no values.
      memset(got.da->sqldata[1], 1, 40);
      EXPECT_EQ(dsn_free_sn_fst_t(&server, &got), 0);
      EXPECT_EQ(server.resets_, 1);
      for (int cut = 0; cut < n; ++cut) {
        // A fresh handle for each cut, since an error left by the previous read would make the
        // next one fail for the wrong reason.
        TestHandle c(out + cut);
        sn_fst_t t;
        dsn_alloc_sn_fst_t(&c, &t);
        EXPECT_EQ(f.read(&c, out, &t, flag), -1) << cut;
      }
    }
  }
}

TEST(WireFetch, MissingBuffers) {
  Block server(2);
  server.a->sqldata[1] = nullptr;
  sn_fst_t reply = {0, 1, 2, server.a};
  char out[512];
  TestHandle h;
  EXPECT_EQ(dsn_msh_sn_fst_t(&h, out, &reply, 1), -1);
  EXPECT_EQ(h.error(), -20066);
  // The reader's half needs a reply that is valid on the wire, which the broken server block
  // cannot produce, so a complete block writes it.
  Block good(2);
  sn_fst_t ok = {0, 1, 2, good.a};
  const int n = dsn_msh_sn_fst_t(nullptr, out, &ok, 1);
  Block client(2);
  // The item is present in the reply but has nowhere to go in the client; the reader must report
  // the same code as the writer.
  client.a->sqldata[1] = nullptr;
  TestHandle c(out + n);
  sn_fst_t r = {0, 0, 0, client.a};
  EXPECT_EQ(dsn_umsh_sn_fst_t(&c, out, &r, 1), -1);
  EXPECT_EQ(c.error(), -20066);
}

}  // namespace
