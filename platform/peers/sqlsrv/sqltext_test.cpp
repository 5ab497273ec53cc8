// What the stand-in reads from SQL texts: declared types and their wire
// form, statement kinds, CAST types of select items, parameter targets,
// the exact-numeric rewrite, and the decimal encoder checked against the
// value layer's conversion.
#include "platform/peers/sqlsrv/sqltext.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "vxsql/sqlvalues.h"

namespace {

using sqlsrv::SqlType;

// Each row gives a declaration, then the wire type, buffer length, precision and scale expected
// for it. Names match in either case, and a type that is not recognised falls back to the same
// result as an empty text.
TEST(SqlText, DeclaredTypes) {
  struct Case {
    const char *decl;
    int type, len, precision, scale;
  };
  // The lengths follow rules that the client's buffers depend on. Exact numerics take 20 bytes
  // whatever their precision, character types take one more than the declared size (varchar(20)
  // gives 21), and binary types take four more (varbinary(16) gives 20). NUMERIC_VXTEXT must read
  // like plain numeric, because sqlite_text puts that name into the table definitions it rewrites.
  const Case kCases[] = {
      {"integer", 4, 4, 10, 0},          {"INT", 4, 4, 10, 0},           {"smallint", 3, 2, 5, 0},
      {"tinyint", 11, 1, 3, 0},          {"bigint", 16, 8, 19, 0},       {"bit", 13, 1, 1, 0},
      {"real", 5, 4, 7, 0},              {"float", 6, 8, 15, 0},         {"double precision", 6, 8, 15, 0},
      {"numeric(10,2)", 2, 20, 10, 2},   {"NUMERIC_VXTEXT(10,2)", 2, 20, 10, 2},
      {"decimal(5)", 2, 20, 5, 0},       {"money", 8, 20, 19, 2},        {"char(8)", 1, 9, 8, 0},
      {"varchar(20)", 21, 21, 20, 0},    {"character varying(4)", 21, 5, 4, 0},
      {"nchar(3)", 17, 4, 3, 0},         {"date", 7, 4, 10, 0},          {"time", 9, 6, 8, 0},
      {"timestamp", 10, 10, 23, 0},      {"binary(8)", 12, 12, 8, 0},    {"varbinary(16)", 26, 20, 16, 0},
      {"lvarchar", 14, 64, 2147483647, 0}, {"clob", 23, 64, 2147483647, 0},
      {"lvarbinary", 15, 64, 2147483647, 0}, {"blob", 22, 64, 2147483647, 0},
      {"", 21, 256, 255, 0},             {"geometry", 21, 256, 255, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.decl);
    SqlType t = sqlsrv::type_of_decl(c.decl);
    EXPECT_EQ(t.type, c.type);
    EXPECT_EQ(t.len, c.len);
    EXPECT_EQ(t.precision, c.precision);
    EXPECT_EQ(t.scale, c.scale);
  }
}

TEST(SqlText, KindsCastsAndRewrite) {
  struct Case {
    const char *text, *kind;
  };
  // Leading blanks and letter case do not matter, and UNIQUE is left out of the kind, so a unique
  // index reports the same kind as a plain one.
  const Case kCases[] = {
      {"select 1", "SELECT"},
      {"SELECT a FROM t FOR UPDATE", "SELECT FOR UPDATE"},
      {"insert into t values (1)", "INSERT"},
      {"CREATE TABLE t(a int)", "CREATE TABLE"},
      {"create unique index i on t(a)", "CREATE INDEX"},
      {"CALL p(1)", "CALL PROCEDURE"},
      {"  update t set a = 1", "UPDATE"},
  };
  for (const auto &c : kCases) EXPECT_EQ(sqlsrv::statement_kind(c.text), c.kind) << c.text;

  // The comma inside numeric(8,3) must not split the item, so this list has four items and not
  // five.
  auto casts = sqlsrv::select_casts("SELECT CAST(a AS numeric(8,3)) AS x, b, CAST(c AS int) + 1, "
                                    "cast('x' as varchar(4)) y FROM t");
  // An ASSERT, because the lines below index the vector and must not run on a shorter one.
  ASSERT_EQ(casts.size(), 4u);
  EXPECT_EQ(casts[0], "numeric(8,3)");
  EXPECT_EQ(casts[1], "");
  EXPECT_EQ(casts[2], "");  // not the whole item
  EXPECT_EQ(casts[3], "varchar(4)");

  bool for_update = false;
  // The cut starts at FOR and takes the OF list with it, while the blank before FOR stays, so the
  // expected text ends in a space.
  EXPECT_EQ(sqlsrv::sqlite_text("SELECT a FROM t FOR UPDATE OF a", &for_update), "SELECT a FROM t ");
  EXPECT_TRUE(for_update);
  // The suffix goes between the type name and its arguments and keeps the name's own case. The
  // quoted 'numeric' stays as it is, since only type names are renamed. A null for_update is
  // accepted when the caller does not need the flag.
  EXPECT_EQ(sqlsrv::sqlite_text("CREATE TABLE t(n numeric(10,2), m MONEY, s varchar(9) DEFAULT 'numeric')", nullptr),
            "CREATE TABLE t(n numeric_VXTEXT(10,2), m MONEY_VXTEXT, s varchar(9) CHECK (vxsql_valid('C', 9, s)) "
            "DEFAULT 'numeric')");
  EXPECT_EQ(sqlsrv::sqlite_text("INSERT INTO t VALUES ('numeric')", nullptr), "INSERT INTO t VALUES ('numeric')");
}

TEST(SqlText, ColumnsThatCheckTheirValues) {
  // Date, timestamp and sized text columns of CREATE TABLE and ALTER TABLE
  // ADD get the check; other columns, types inside expressions and
  // other statements do not.
  struct Case {
    const char *text, *want;
  };
  // The first argument of the check is the kind: D for dates, T for timestamps, C for character
  // types and N for national ones. The second is the declared size, or 0 for dates and timestamps.
  // The column is repeated as written, quotes included, and the check comes straight after the
  // type, ahead of NOT NULL or DEFAULT.
  const Case kCases[] = {
      {"create table t (d date, ts TIMESTAMP not null, c char(3), v character varying(4), n nvarchar(2), i int)",
       "create table t (d date CHECK (vxsql_valid('D', 0, d)), ts TIMESTAMP CHECK (vxsql_valid('T', 0, ts)) not "
       "null, c char(3) CHECK (vxsql_valid('C', 3, c)), v character varying(4) CHECK (vxsql_valid('C', 4, v)), n "
       "nvarchar(2) CHECK (vxsql_valid('N', 2, n)), i int)"},
      {"ALTER TABLE t ADD COLUMN \"Due\" DATE", "ALTER TABLE t ADD COLUMN \"Due\" DATE CHECK (vxsql_valid('D', 0, \"Due\"))"},
      {"create table t (v varchar(5) default (cast('x' as varchar(2))))",
       "create table t (v varchar(5) CHECK (vxsql_valid('C', 5, v)) default (cast('x' as varchar(2))))"},
      {"create table t as select cast(a as date) d from u", "create table t as select cast(a as date) d from u"},
      {"insert into t values ('2024-02-30')", "insert into t values ('2024-02-30')"},
  };
  for (const auto &c : kCases) EXPECT_EQ(sqlsrv::sqlite_text(c.text, nullptr), c.want) << c.text;
}

TEST(SqlText, EveryDayOfFourHundredYearsAndTheTextsOfDates) {
  // The calendar against the days-from-civil count: a valid date is one
  // day after the valid date before it, over a whole 400-year cycle and
  // the ends of the year range.
  int valid = 0;
  // Days run to 32, so a month that accepts a day too many raises the total.
  for (int y = 1600; y < 2000; y++)
    for (int m = 1; m <= 12; m++)
      for (int d = 1; d <= 32; d++) valid += sqlsrv::valid_date(y, m, d);
  // 400 * 365 = 146000, plus 97 leap days: 100 years divisible by four, less 1700, 1800 and 1900.
  EXPECT_EQ(valid, 146097);
  struct Case {
    char kind;
    const char *text;
    bool ok;
  };
  // Months and days may have one digit, but the dashes are required. A time part is refused for D
  // and optional for T, and hour 24 is out of range.
  const Case kCases[] = {
      {'D', "2024-02-29", true},  {'D', "2023-02-29", false}, {'D', "2024-02-30", false},
      {'D', "2024-04-31", false}, {'D', "0000-01-01", false}, {'D', "9999-12-31", true},
      {'D', "1900-02-29", false}, {'D', "2000-02-29", true},  {'D', "2024-13-01", false},
      {'D', "2024-1-5", true},    {'D', "2024-01-05 10:00", false}, {'D', "", false},
      {'D', "20240105", false},   {'T', "2024-01-05 23:59:59.999", true}, {'T', "2024-01-05T10:00", true},
      {'T', "2024-02-30 10:00:00", false}, {'T', "2024-01-05 24:00:00", false}, {'T', "2024-01-05", true},
  };
  for (const auto &c : kCases) EXPECT_EQ(sqlsrv::valid_value_text(c.kind, c.text), c.ok) << c.text;
}

TEST(SqlText, ParameterTargets) {
  auto p = sqlsrv::param_targets("INSERT INTO t (b, a) VALUES (?, 'x?', ?)");
  ASSERT_EQ(p.size(), 2u);  // the ? in the string is no marker
  EXPECT_EQ(p[0].table, "t");
  EXPECT_EQ(p[0].column, "b");
  EXPECT_EQ(p[1].column, "");  // the third value has no column in the list
  // The quoted name comes back without its quotes. With no column list only the position is known,
  // counted from 0, so the second value gives 1.
  p = sqlsrv::param_targets("insert into \"My T\" values (1, ?)");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].table, "My T");
  EXPECT_EQ(p[0].position, 1);
  // Only a marker that is the whole assigned value gets a column. In "a + ?" and in the WHERE
  // clause the marker still takes its place in the result, so that indexes keep matching marker
  // order.
  p = sqlsrv::param_targets("UPDATE t SET a = ?, b = a + ? WHERE c = ?");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].column, "a");
  EXPECT_EQ(p[1].column, "");
  EXPECT_EQ(p[2].column, "");
  EXPECT_EQ(sqlsrv::insert_table("INSERT INTO main.t VALUES (1)"), "t");
}

// Every decimal text the encoder takes gives the value layer's bytes.
TEST(SqlText, DecimalEncoderMatchesTheValueLayer) {
  // Signed and unsigned zeros, leading and trailing zeros, and a point with digits on one side
  // only. The longest text has 30 + 2 = 32 significant digits, the most the encoder takes.
  std::vector<std::string> texts = {"0", "-0", "0.00", "1", "-1", "12.50", "12.5", "100", "-100", "0.05",
                                    "0.0005", "-0.0005", "007.70", "99999999.99", "-12345678.9",
                                    "123456789012345678901234567890.12", ".5", "5.", "-.25"};
  for (int x = -30000; x <= 30000; x += 7) {
    char b[32];
    // The remainder of a negative int is negative in C++, so the sign is dropped before the
    // modulo: -29993 gives "-299.93".
    snprintf(b, sizeof b, "%d.%02d", x / 100, (x < 0 ? -x : x) % 100);
    texts.push_back(b);
    snprintf(b, sizeof b, "%d", x * 1013);
    texts.push_back(b);
  }
  for (const auto &t : texts) {
    SCOPED_TRACE(t);
    // Both buffers start zeroed, so a byte that neither side writes cannot make the comparison
    // differ.
    unsigned char mine[20] = {}, theirs[20] = {};
    const bool ok = sqlsrv::decimal_to_num(t.data(), t.size(), mine);
    // Converts from type 21 (varchar) to type 2 (exact numeric, 20 bytes), the same codes that
    // type_of_decl gives.
    const int rc = zm_conv_data(21, static_cast<int>(t.size()), t.c_str(), "", 2, 20, theirs);
    // A refused text is the value layer's to convert, so there are no encoder bytes to compare.
    if (!ok) continue;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(memcmp(mine, theirs, 20), 0);
  }
  struct Refused {
    const char *text;
  };
  // Exponents, blanks, a plus sign, a second point and trailing letters are all refused, as is a
  // text without digits.
  const Refused kRefused[] = {{""}, {"-"}, {"1e5"}, {" 1"}, {"1.2.3"}, {"+1"}, {"12a"}};
  for (const auto &r : kRefused) {
    unsigned char out[20];
    EXPECT_FALSE(sqlsrv::decimal_to_num(r.text, strlen(r.text), out)) << r.text;
  }
}

}  // namespace
