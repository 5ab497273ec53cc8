// Printing of result rows: values by type, the heading, a fetched block
// with a long value read in pieces from the stand-in, and the footer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/sqlda_owner.h"
#include "sqlclient/net/sql_standin.h"
#include "vxsql/sqlvalues.h"

namespace {

using vxsql_test::SqlStandIn;

// What a call printed, through a memory stream.
class Capture {
 public:
  // open_memstream keeps the addresses of buf_ and len_ and updates them as the stream is flushed
  // or closed, so a Capture must not be copied or moved.
  Capture() : f_(open_memstream(&buf_, &len_)) {}
  // The stream is closed first because closing can still write to the buffer and replace it;
  // afterwards the buffer belongs to this object and is freed.
  ~Capture() {
    if (f_) fclose(f_);
    free(buf_);
  }
  FILE *f() const { return f_; }
  std::string text() {
    // Until a flush, buf_ and len_ need not show what was printed last.
    fflush(f_);
    return std::string(buf_, len_);
  }

 private:
  char *buf_ = nullptr;
  size_t len_ = 0;
  // Declared last on purpose: members are initialised in this order, and the null and zero of the
  // two above would otherwise overwrite what open_memstream has stored there.
  FILE *f_;
};

TEST(Print, ValuesByType) {
  const int16_t s = -3;
  const int32_t i = 70000;
  const double d = 1.5;
  tpe_num_t n{};
  // Builds the packed number from text, so the test need not know its layout.
  ASSERT_EQ(zm_conv_data(21, 4, "12.5", "", 2, 20, &n), 0);
  const tpe_date_t date{2024, 2, 29};
  // Above 127, so a signed reading would print a negative number.
  const unsigned char tiny = 200;
  struct Case {
    const char *what;
    const void *value;
    int is_null, type;
    int rc;
    const char *printed;
  };
  // The null row uses a valid integer pointer, which shows that the null flag outranks the value.
  const Case kCases[] = {
      {"text", "abc", 0, 21, 0, "abc"},
      {"nchar", "abc", 0, 17, 0, "abc"},
      {"nvarchar", "abc", 0, 18, 0, "abc"},
      {"smallint", &s, 0, 3, 0, "-3"},
      {"integer", &i, 0, 4, 0, "70000"},
      {"tinyint", &tiny, 0, 11, 0, "200"},
      {"float", &d, 0, 6, 0, "1.500000"},
      {"numeric through its text", &n, 0, 2, 0, "12.5"},
      {"date through its text", &date, 0, 7, 0, "02/29/2024"},
      {"a null value of any type", &i, 1, 4, 0, "NULL"},
      {"a null pointer", nullptr, 0, 4, 0, "NULLPTR"},
      {"type 19", &i, 0, 19, -20008, "INVALID TYPE 19"},
      {"a type above 24", &i, 0, 26, -20008, "INVALID TYPE 26"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    // A new stream for each case keeps the outputs apart.
    Capture out;
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    // A leftover code that the call has to reset. It must be 0 afterwards even for the types that
    // are refused, since those report through the return value.
    ca.sqlcode = 123;
    EXPECT_EQ(tpe_print_data(c.value, c.is_null, c.type, nullptr, nullptr, nullptr, &ca, out.f()), c.rc);
    EXPECT_EQ(out.text(), c.printed);
    EXPECT_EQ(ca.sqlcode, 0);
  }
  // Without an sqlca the call returns before it prints, so the null stream does not reach standard
  // output.
  EXPECT_EQ(tpe_print_data("x", 0, 1, nullptr, nullptr, nullptr, nullptr, nullptr), -20000);
  // A binary value goes to the conversion with the source length of an
  // empty one: a value with bytes fails and prints its mark.
  const unsigned char bin[8] = {3, 0, 0, 0, 'a', 'b', 'c', 0};
  Capture out;
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  EXPECT_NE(tpe_print_data(bin, 0, 12, nullptr, nullptr, nullptr, &ca, out.f()), 0);
  EXPECT_EQ(out.text(), "BINARY:error");
  EXPECT_NE(ca.sqlcode, 0);
}

TEST(Print, Footer) {
  struct Case {
    const char *kind;
    int rows;
    int rc;
    const char *printed;
  };
  // 0 and 1 take the singular and 2 the plural. Select checks that the rest of the word is
  // ignored, and X that an unknown kind prints no count.
  const Case kCases[] = {
      {"U", 1, 0, "\nTuple updated = 1\n\n"},
      {"Select", 5, 0, "\nTuples selected = 5\n\n"},
      {"I", 0, 0, "\nTuple inserted = 0\n\n"},
      {"D", 2, 0, "\nTuples deleted = 2\n\n"},
      {"C", 1, 0, "\nTuple returned = 1\n\n"},
      {"X", 3, 1, "\nTuples X"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.kind);
    Capture out;
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    ca.sqlerrd[2] = c.rows;
    EXPECT_EQ(tpe_print_footer(c.kind, &ca, out.f()), c.rc);
    EXPECT_EQ(out.text(), c.printed);
  }
  sqlca_t ca;
  // The sqlca is not filled in: the null kind ends the call before it is read.
  EXPECT_EQ(tpe_print_footer(nullptr, &ca, nullptr), 1);
  EXPECT_EQ(tpe_print_header(nullptr, nullptr), 1);
}

TEST(Print, AFetchedBlockWithALongValue) {
  SqlStandIn s;
  ASSERT_GT(s.port(), 0);
  // Drops a process environment without connections that an earlier test may have left.
  check_esqlc();
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  std::string cs = s.connstr();
  db_hdl_t *db = tpe_sqlconnect(cs.c_str(), "p", "N", "pw1", nullptr, &ca);
  ASSERT_NE(db, nullptr) << ca.sqlcode;
  tm_hdl_t *tm = tpe_get_curtmhdl();
  tpe_uuid__t id{1, 2, 0, {2, 1, 0, 0, 0, 0, 0, 0}};
  sql_stmt_t *st = nullptr;
  // Runs one statement under a fresh cursor id. The text is held in a static string so that the
  // statement's pointer stays valid after the lambda returns, until the next run replaces it.
  auto run = [&](std::string sql) {
    static std::string keep;
    keep = sql;
    id.time_low++;
    tpe_set_cursor(tm, db, &st, &id, 1, keep.data(), &ca);
    tpe_sqlexedirect(tm, db, st, nullptr, &ca);
    return ca.sqlcode;
  };
  // Longer than two pieces of 1,024 bytes, with a remainder of 452.
  const std::string body(2500, 'q');
  ASSERT_EQ(run("CREATE TABLE pr(id integer, name varchar(10), body lvarchar)"), 0) << ca.sqlerrmc;
  ASSERT_EQ(run("INSERT INTO pr VALUES (1, 'one', '" + body + "'), (2, NULL, 'short')"), 0) << ca.sqlerrmc;
  static char query[] = "SELECT id, name, body FROM pr ORDER BY id";
  id.time_low++;
  tpe_set_cursor(tm, db, &st, &id, 1, query, &ca);
  tpe_sqlopen(tm, db, st, nullptr, &ca);
  ASSERT_EQ(ca.sqlcode, 0) << ca.sqlerrmc;
  sqlda *out = sqld_alloc(3, 65);
  // The describe must come before the buffers are allocated, since it supplies the column types
  // and lengths they are made from.
  tpe_sqldescribe(tm, db, st, out, &ca);
  ASSERT_EQ(ca.sqlcode, 0);
  // Room for five rows while the table has two, so the printer must go by the fetched count and
  // not by the array size.
  out->sqlarrsz = 5;
  ASSERT_EQ(vxsqlAllocSqldaData(out), 0);
  tpe_sqlfetch(tm, db, st, out, &ca);
  ASSERT_EQ(ca.sqlcode, 0) << ca.sqlerrmc;
  ASSERT_EQ(ca.sqlerrd[3], 2);
  Capture text;
  // Taken after the fetch, so that the count below covers just the requests made while printing.
  const std::string trace_before = s.trace();
  EXPECT_EQ(tpe_print_header(out, text.f()), 0);
  EXPECT_EQ(tpe_print_sqlda_data(out, db, tm, st, &ca, text.f()), 0);
  EXPECT_EQ(text.text(), "id,\tname,\tbody\n1,\tone,\t" + body + "\n2,\tNULL,\tshort\n");
  // 2,500 bytes take three pieces, the short value one.
  const std::string added = s.trace().substr(trace_before.size());
  size_t pieces = 0;
  // Searching on from p + 1 finds the next match without counting the same one twice.
  for (size_t p = added.find("request netfns 4\n"); p != std::string::npos; p = added.find("request netfns 4\n", p + 1))
    pieces++;
  EXPECT_EQ(pieces, 4u) << added;
  // The column buffers go first, because they are reached through the sqlda that the next line
  // frees.
  vxsqlFreeSqldaData(out);
  sqld_free(out);
  tpe_release_cursor(&st);
  tpe_sql_disconnect(0, "p", &ca);
  // The disconnect took the last connection, so the process environment is deleted here.
  EXPECT_EQ(check_esqlc(), 1);
}

}  // namespace
