// Tests of the describe records: both forms in both byte orders, the
// compressed texts, bodies cut short and replies the SQLDA cannot take.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "sqlclient/net/wire_test_handle.h"
#include "vxsql/sqlrecords.h"

namespace {

using vxsql_test::TestHandle;

struct AreaFree {
  void operator()(sqlda *a) const { sqld_free(a); }
};
using Area = std::unique_ptr<sqlda, AreaFree>;

// Five columns of one table, as a server describes them.
Area server_area(int n = 5) {
  // Name slots of 65 bytes hold 64 characters and the terminator. The test that reads into an
  // SQLDA without name slots relies on these names being present.
  Area a(sqld_alloc(n, 65));
  a->sqld = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    // The types are 1, 2, 3, 4 and 26; the last is the one that is replaced for an old server.
    a->sqltype[i] = static_cast<int16_t>(i == 4 ? 26 : i + 1);
    a->sqlprecision[i] = 10 + i;
    a->sqlscale[i] = static_cast<int16_t>(i);
    a->sqlnullable[i] = static_cast<int16_t>(i & 1);
    a->sqllen[i] = 100 * i + 3;
    a->sqlbuflen[i] = 7 * i;
    // Negative lengths show whether the sign survives both the element form and the raw one.
    a->sqlxlen[i] = -i;
    a->sqlxattr4[i] = static_cast<int16_t>(40 + i);
    a->sqlparammode[i] = 1;
    snprintf(a->sqlname[i], 65, "col%d", i);
    snprintf(a->sqltable[i], 65, "the_table_name");
    snprintf(a->sqlbasecol[i], 65, "base%d", i);
    // Item 2 stays empty and the others differ, each filling its slot with 64 characters. The
    // second form thus has to send an empty text between two full ones, and never a repeat, while
    // sqltable above gives it nothing but repeats.
    if (i != 2) snprintf(a->sqlxname1[i], 65, "%s", std::string(64, static_cast<char>('a' + i)).c_str());
  }
  return a;
}

void expect_same(const sqlda *got, const sqlda *want) {
  // Asserted first, because the loop runs to want->sqld and would compare items that got may not
  // have.
  ASSERT_EQ(got->sqld, want->sqld);
  for (int i = 0; i < want->sqld; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got->sqltype[i], want->sqltype[i]);
    EXPECT_EQ(got->sqlprecision[i], want->sqlprecision[i]);
    EXPECT_EQ(got->sqlscale[i], want->sqlscale[i]);
    EXPECT_EQ(got->sqlnullable[i], want->sqlnullable[i]);
    EXPECT_EQ(got->sqllen[i], want->sqllen[i]);
    EXPECT_EQ(got->sqlbuflen[i], want->sqlbuflen[i]);
    EXPECT_EQ(got->sqlxlen[i], want->sqlxlen[i]);
    EXPECT_EQ(got->sqlxattr4[i], want->sqlxattr4[i]);
    EXPECT_EQ(got->sqlparammode[i], want->sqlparammode[i]);
    EXPECT_STREQ(got->sqlname[i], want->sqlname[i]);
    EXPECT_STREQ(got->sqltable[i], want->sqltable[i]);
    EXPECT_STREQ(got->sqlbasecol[i], want->sqlbasecol[i]);
    EXPECT_STREQ(got->sqlxname1[i], want->sqlxname1[i]);
  }
}

// Lets the tests below run the same steps over both forms. The first form's size function takes no
// flag, so size() drops it there.
struct Form {
  const char *name;
  bool second;
  int write(dnw_hdl_t *h, char *out, const sn_desc_t *r, char flag) const {
    return second ? dsn_msh_sn_desc2_t(h, out, r, flag) : dsn_msh_sn_desc_t(h, out, r, flag);
  }
  int read(dnw_hdl_t *h, const char *in, sn_desc_t *r, char flag) const {
    return second ? dsn_umsh_sn_desc2_t(h, in, r, flag) : dsn_umsh_sn_desc_t(h, in, r, flag);
  }
  int size(const sn_desc_t *r, char flag) const { return second ? get_size_sn_desc2_t(r, flag) : get_size_sn_desc_t(r); }
};
const Form kForms[] = {{"sn_desc_t", false}, {"sn_desc2_t", true}};

TEST(WireDescribe, RepliesRoundTripAndCutsLeaveTheAreaAlone) {
  for (const Form &f : kForms) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::string(f.name) + (flag ? " 1" : " 0"));
      Area server = server_area();
      sn_desc_t reply = {0, 1, server.get()};
      std::vector<char> out(8192);
      const int n = f.write(nullptr, out.data(), &reply, flag);
      EXPECT_EQ(n, f.size(&reply, flag));
      // Six slots for five items: an SQLDA larger than the reply must be accepted.
      Area client(sqld_alloc(6, 65));
      // The snapshot covers the whole allocation with its arrays and texts, not just the head, so
      // a single element stored from a cut body is noticed.
      const int bytes = sqld_getnbytes(6, 65);
      std::vector<char> before(reinterpret_cast<char *>(client.get()), reinterpret_cast<char *>(client.get()) + bytes);
      for (int cut = 0; cut < n; ++cut) {
        TestHandle h(out.data() + cut);
        // The record is built anew for each cut, while the SQLDA behind it stays the same, so a
        // change made by one cut would fail all later ones too.
        sn_desc_t r = {0, 0, client.get()};
        EXPECT_EQ(f.read(&h, out.data(), &r, flag), -1) << cut;
        EXPECT_EQ(memcmp(client.get(), before.data(), bytes), 0) << cut;
      }
      TestHandle h(out.data() + n);
      sn_desc_t r = {0, 0, client.get()};
      ASSERT_EQ(f.read(&h, out.data(), &r, flag), n);
      EXPECT_EQ(r.direction, 0);
      expect_same(client.get(), server.get());
    }
  }
}

TEST(WireDescribe, TableNameTravelsOnceInTheSecondForm) {
  Area server = server_area();
  sn_desc2_t reply = {0, 1, server.get()};
  for (char flag : {0, 1}) {
    std::vector<char> out(8192);
    const int n = dsn_msh_sn_desc2_t(nullptr, out.data(), &reply, flag);
    // The length is passed on because the body contains zero bytes, at which a plain C string
    // would end.
    const std::string body(out.data(), n);
    size_t count = 0;
    for (size_t p = body.find("the_table_name"); p != std::string::npos; p = body.find("the_table_name", p + 1)) ++count;
    EXPECT_EQ(count, 1u);
    std::vector<char> first(8192);
    // The same record serves both writers, so the two counts, one and five, come from the same
    // five columns.
    sn_desc_t r1 = reply;
    const int n1 = dsn_msh_sn_desc_t(nullptr, first.data(), &r1, flag);
    const std::string b1(first.data(), n1);
    count = 0;
    for (size_t p = b1.find("the_table_name"); p != std::string::npos; p = b1.find("the_table_name", p + 1)) ++count;
    EXPECT_EQ(count, 5u);
    // Under flag 1 the arrays go element by element, as in the first form.
    if (flag == 1) {
      // The 16 bytes of head are followed by five arrays of five items, four bytes each: 116 bytes
      // up to the names flag.
      EXPECT_EQ(memcmp(out.data(), first.data(), 16 + 5 * 4 * 5), 0);
    }
  }
  // Raw arrays: 16 bytes of head, then 2 + 4 + 2 + 2 + 4 bytes per item.
  std::vector<char> out(8192);
  dsn_msh_sn_desc2_t(nullptr, out.data(), &reply, 0);
  int16_t t2;
  // Offset 18 is the second type, two bytes after the head. It is copied out in the machine's own
  // order, as raw arrays are not converted.
  memcpy(&t2, out.data() + 18, 2);
  EXPECT_EQ(t2, 2);
  int32_t p0;
  // Five types take 10 bytes with no padding after them, so the first precision starts at offset
  // 26, which need not be aligned; hence the memcpy.
  memcpy(&p0, out.data() + 16 + 10, 4);
  EXPECT_EQ(p0, 10);
}

TEST(WireDescribe, OldServerSeesBinaryAndRepliesTheAreaCannotTake) {
  Area server = server_area();
  sn_desc_t reply = {0, 1, server.get()};
  TestHandle old;
  // One below 1400, the lowest level that still gets type 26.
  old.level_ = 1399;
  std::vector<char> out(8192);
  const int n = dsn_msh_sn_desc_t(&old, out.data(), &reply, 1);
  int16_t t4;
  // In the element form every type takes four bytes, so the fifth lies 16 bytes after the head. It
  // was 26 in the SQLDA and must arrive as 12.
  dsn_umsh_short(nullptr, out.data() + 16 + 16, &t4, 1);
  EXPECT_EQ(t4, 12);
  for (const Form &f : kForms) {
    SCOPED_TRACE(f.name);
    const int m = f.write(nullptr, out.data(), &reply, 0);
    // Room for four items, one fewer than the reply describes. The body itself is whole, so the
    // refusal comes from the SQLDA.
    Area small(sqld_alloc(4, 65));
    const int bytes = sqld_getnbytes(4, 65);
    std::vector<char> before(reinterpret_cast<char *>(small.get()), reinterpret_cast<char *>(small.get()) + bytes);
    TestHandle h(out.data() + m);
    sn_desc_t r = {0, 0, small.get()};
    EXPECT_EQ(f.read(&h, out.data(), &r, 0), -1);
    EXPECT_EQ(h.error(), -20066);
    EXPECT_EQ(memcmp(small.get(), before.data(), bytes), 0);
    // There is room for all five items here but none for names, so this reply passes the count
    // check and must fail at the names flag.
    Area nameless(sqld_alloc(5, 0));
    TestHandle h2(out.data() + m);
    sn_desc_t r2 = {0, 0, nameless.get()};
    EXPECT_EQ(f.read(&h2, out.data(), &r2, 0), -1);
    EXPECT_EQ(h2.error(), -20066);
  }
  (void)n;
}

TEST(WireDescribe, RequestsFailuresAndEmptyDescriptions) {
  for (const Form &f : kForms) {
    for (char flag : {0, 1}) {
      SCOPED_TRACE(std::string(f.name) + (flag ? " 1" : " 0"));
      Area client(sqld_alloc(3, 65));
      sn_desc_t req = {0, 0, client.get()};
      char out[64];
      // Status, marker, sqln and sqlnamelen at four bytes each, the same under both flags and in
      // both forms.
      EXPECT_EQ(f.write(nullptr, out, &req, flag), 16);
      EXPECT_EQ(f.size(&req, flag), 16);
      sn_desc_t failed = {-20068, 1, client.get()};
      // The SQLDA is set, yet a failing reply must stop after status and marker.
      EXPECT_EQ(f.write(nullptr, out, &failed, flag), 8);
      TestHandle h(out + 8);
      sn_desc_t r = {0, 0, client.get()};
      EXPECT_EQ(f.read(&h, out, &r, flag), 8);
      EXPECT_EQ(r.status, -20068);
      Area none(sqld_alloc(1, 65));
      // Zero items, not a negative count, which would make sqln count in its place.
      none->sqld = 0;
      sn_desc_t empty = {0, 1, none.get()};
      const int n = f.write(nullptr, out, &empty, flag);
      EXPECT_EQ(n, 8 + 8 + 4);  // counts and the names flag only
      TestHandle h2(out + n);
      EXPECT_EQ(f.read(&h2, out, &r, flag), n);
      // The count of 0 has to be stored even though no item follows, or the caller would go on
      // with an older description.
      EXPECT_EQ(client->sqld, 0);
      TestHandle busy(out + n);
      // The body is whole, but a handle that already holds an error must stop the reader before it
      // looks at it.
      busy.error_ = -30002;
      EXPECT_EQ(f.read(&busy, out, &r, flag), -1);
    }
  }
}

}  // namespace
