// The catalog query texts: quoting of names, the kind flags of the table
// list, the comparison modes, the calls of the catalog procedures and
// the refusal of names longer than the driver's bound.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "vxsql/sqlcatalog.h"

namespace {

// Runs the text generators directly and checks sqlcode and pieces of the SQL they write. Every
// test gets a fresh ca and out, but calls within one test reuse them, so each check must follow
// the call it belongs to. The expected texts rely on the environment giving admin as the catalog
// owner.
struct Texts : ::testing::Test {
  sqlca ca{};
  char out[35001] = {};
  bool has(const char *part) const { return strstr(out, part) != nullptr; }
};

TEST_F(Texts, TableKindFlags) {
  // The eight flag bytes as passed, and the code they must give.
  struct Case {
    char kinds[8];
    int sqlcode;
  };
  // The enumerations (bytes 5 to 7) stand alone; the five kinds combine.
  const Case kCases[] = {
      {{0, 0, 0, 0, 0, 1, 1, 0}, -1}, {{0, 0, 0, 1, 0, 1, 0, 0}, -1}, {{0, 0, 0, 0, 0, 0, 1, 1}, -1},
      {{0, 0, 0, 0, 0, 1, 0, 0}, 0},  {{0, 0, 0, 0, 0, 0, 1, 0}, 0},  {{0, 0, 0, 0, 0, 0, 0, 1}, 0},
      {{1, 1, 1, 1, 1, 0, 0, 0}, 0},  {{0, 0, 0, 1, 0, 0, 0, 0}, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.kinds, 8)));
    // A marker put in before each call shows whether the generator touched the buffer: a refusal
    // must leave it in place.
    out[0] = 'x';
    out[1] = 0;
    zm_formsql_for_tables("%", "%", c.kinds, out, 0, &ca);
    EXPECT_EQ(ca.sqlcode, c.sqlcode);
    if (c.sqlcode) {
      EXPECT_STREQ(out, "x");  // nothing written
    }
  }
}

TEST_F(Texts, OnlyTablesKeepsFiveParts) {
  // Byte 3 asks for plain tables only.
  const char kinds[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  zm_formsql_for_tables("al%", "t_1", kinds, out, 0, &ca);
  ASSERT_EQ(ca.sqlcode, 0);
  int unions = 0;
  // Moving one byte past each hit lets strstr find the next one. Four unions mean five selects, so
  // the parts that were not asked for are still in the text.
  for (const char *p = out; (p = strstr(p, " union ")); p++) unions++;
  EXPECT_EQ(unions, 4);
  // The doubled backslash is one character in the SQL. The underscore of t_1 passes unescaped and
  // stays a wildcard.
  EXPECT_TRUE(has("tbltype = 'T' and 1 = 1 and owner like 'al%' escape '\\' and tbl like 't_1' escape '\\'"));
  EXPECT_TRUE(has("tbltype = 'A' and 1 = 0"));
  EXPECT_TRUE(has("from admin.syssynonyms where 1 = 0"));  // the owner unquoted here
  EXPECT_TRUE(has("from \"admin\".\"systables\""));
  EXPECT_TRUE(has("cast(decode(0,1,'') as varchar(64)) as \"TABLE_CAT\""));
  EXPECT_TRUE(has(" order by 4, 2, 3"));
}

TEST_F(Texts, QuotesDoubledInEveryGenerator) {
  const char kinds[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  zm_formsql_for_tables("%", "a'b", kinds, out, 0, &ca);
  EXPECT_TRUE(has("tbl like 'a''b' escape '\\'"));
  zm_formsql_for_primarykeys("o'x", "a'b", out, 0, 0, &ca);
  EXPECT_TRUE(has("k.owner = 'o''x'"));
  EXPECT_TRUE(has("k.tblname = 'a''b'"));
  // Version 3 gives the final 0, and the empty column goes as '' with length 0.
  zm_formsql_for_columns("s", "a'b", "", out, 0, 3, &ca);
  // the length is the name's own, before doubling
  EXPECT_STREQ(out, "call \"admin\".sqlcolumns('',0,'s',1,'a''b',3,'',0,0)");
}

TEST_F(Texts, ModeOneComparesLowerCase) {
  // The upper-case name must reach the SQL unchanged, as the folding is left to the server.
  zm_formsql_for_primarykeys("", "T1", out, 0, 1, &ca);
  EXPECT_TRUE(has("lower(k.tblname) = lower('T1')"));
  EXPECT_FALSE(has("k.owner = ''"));  // an empty schema adds no condition
  // Only the foreign-key table is named, which picks the order by the referenced table; the call
  // after it names the primary-key table and expects the other order.
  zm_formsql_for_foreignkeys("", "", "", "T2", out, 0, 1, &ca);
  EXPECT_TRUE(has("lower(k.tblname) = lower('T2')"));
  EXPECT_TRUE(has(" order by 2, 3, 9"));
  zm_formsql_for_foreignkeys("", "T1", "", "", out, 0, 0, &ca);
  EXPECT_TRUE(has("k.tblname = 'T1'"));
  EXPECT_TRUE(has(" order by 6, 7, 9"));
}

TEST_F(Texts, ProcedureCalls) {
  // An empty schema turns into the pattern % with length 1 here, while the privilege calls below
  // keep it empty with length 0.
  zm_formsql_for_procedures("", "p%", out, 0, &ca);
  EXPECT_STREQ(out, "call \"admin\".sqlproc ('',0,'%',1,'p%',2)");
  zm_formsql_for_procedurecolumns("s", "", "", out, 0, &ca);
  EXPECT_STREQ(out, "call \"admin\".sqlprocedurecols ('',0,'s',1,'%',1,'%',1)");
  // Version 2 adds the final 1.
  zm_formsql_for_columns("s", "t", "c", out, 0, 2, &ca);
  EXPECT_STREQ(out, "call \"admin\".sqlcolumns('',0,'s',1,'t',1,'c',1,1)");
  zm_formsql_for_columnprivileges("", "t", "", out, 0, &ca);
  EXPECT_STREQ(out, "call \"admin\".sql_column_privileges ('',0,'',0,'t',1,'',0)");
  zm_formsql_for_tableprivileges("s", "t", out, 0, &ca);
  EXPECT_STREQ(out, "call \"admin\".sql_table_privileges ('',0,'s',1,'t',1)");
}

TEST_F(Texts, SpecialColumnsAndStatistics) {
  // Any identifier type but 1 makes the last condition false, so the statement runs and returns no
  // rows.
  zm_formsql_for_specialcolumns("s", "t", 2, out, 0, &ca);
  EXPECT_TRUE(has("where owner = 's' and tbl = 't' and 2 = 1"));
  // With all_indexes 0 the unique condition stands alone, directly before the order; the second
  // call expects the bracketed pair.
  zm_formsql_for_statistics("s", "t", 0, 0, out, 0, &ca);
  EXPECT_TRUE(has("from admin.systables where owner = 's' and tbl = 't' union all"));
  EXPECT_TRUE(has("idxtype = 'U' order by 4, 7, 5, 6, 8"));
  zm_formsql_for_statistics("s", "t", 1, 0, out, 0, &ca);
  EXPECT_TRUE(has("(idxtype = 'U' or idxtype = 'D')"));
}

// A name longer than 130 bytes is refused and nothing is written, so no
// text outgrows the driver's buffer; 130 bytes pass.
TEST_F(Texts, LongNamesRefused) {
  // The two lengths on either side of the bound.
  const std::string ok(130, 'a'), bad(131, 'a');
  const char kinds[8] = {0, 0, 0, 1, 0, 0, 0, 0};
  zm_formsql_for_tables("%", ok.c_str(), kinds, out, 0, &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  // Each such name becomes a literal of 262 bytes, 130 quotes doubled and two around them. The
  // table list holds two of them in each of its five parts, so they alone take 2620 bytes.
  const std::string q(130, '\'');  // every quote doubled: the longest text
  zm_formsql_for_tables(q.c_str(), q.c_str(), kinds, out, 0, &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  EXPECT_LT(strlen(out), 35001u);
  // The generators have different signatures, so each gets a small adapter that puts the long name
  // in one of its arguments. The lambdas capture nothing and therefore convert to plain function
  // pointers.
  struct Case {
    const char *name;
    void (*gen)(const char *, char *, sqlca *);
  };
  const Case kCases[] = {
      {"tables", [](const char *n, char *o, sqlca *c) { const char k[8] = {0, 0, 0, 1}; zm_formsql_for_tables("%", n, k, o, 0, c); }},
      {"primarykeys", [](const char *n, char *o, sqlca *c) { zm_formsql_for_primarykeys(n, "t", o, 0, 0, c); }},
      {"foreignkeys", [](const char *n, char *o, sqlca *c) { zm_formsql_for_foreignkeys("", "", "", n, o, 0, 0, c); }},
      {"procedures", [](const char *n, char *o, sqlca *c) { zm_formsql_for_procedures(n, "", o, 0, c); }},
      {"procedurecolumns", [](const char *n, char *o, sqlca *c) { zm_formsql_for_procedurecolumns("", "", n, o, 0, c); }},
      {"columns", [](const char *n, char *o, sqlca *c) { zm_formsql_for_columns("", n, "", o, 0, 3, c); }},
      {"columnprivileges", [](const char *n, char *o, sqlca *c) { zm_formsql_for_columnprivileges("", "t", n, o, 0, c); }},
      {"tableprivileges", [](const char *n, char *o, sqlca *c) { zm_formsql_for_tableprivileges(n, "t", o, 0, c); }},
      {"specialcolumns", [](const char *n, char *o, sqlca *c) { zm_formsql_for_specialcolumns("", n, 1, o, 0, c); }},
      {"statistics", [](const char *n, char *o, sqlca *c) { zm_formsql_for_statistics("", n, 1, 0, o, 0, c); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The marker is renewed for each generator, since the buffer still holds earlier text on the
    // first pass.
    strcpy(out, "x");
    c.gen(bad.c_str(), out, &ca);
    EXPECT_EQ(ca.sqlcode, -20068);
    EXPECT_STREQ(out, "x");
  }
}

TEST_F(Texts, InformationStubs) {
  // The null pointers are accepted because only ca is used.
  zm_odbcgetinfo(nullptr, 6, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, -20024);
  char done = 0;
  zm_sqlgettypeinfo(0, &done);
  EXPECT_EQ(done, 1);
}

}  // namespace
