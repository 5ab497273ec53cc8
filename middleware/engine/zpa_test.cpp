// The parser: token classes, the grammar's trees, SET OPTION and the
// errors 17 to 22 with their position texts.
#include "middleware/engine/internal/zpa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "middleware/engine/internal/ztest.h"

namespace {

// Runs one statement after another through ZPAMAIN on a single engine and compares the printed
// tree or error. Options set by one Parse therefore hold for the next in the same test, while the
// tree of the earlier statement is freed.
class ZpaTest : public ::testing::Test {
 protected:
  // The tree of text in one line, or "E<n>: <message>" for an error.
  // The text is copied to a buffer of its own length, without a
  // terminator, so that AddressSanitizer catches a read past its end.
  std::string Parse(const std::string &text) {
    buf_.reset(new char[text.size()]);
    std::memcpy(buf_.get(), text.data(), text.size());
    e_->stmt = buf_.get();
    e_->stmtlen = static_cast<int>(text.size());
    // One env serves two setjmp calls, and a jump lands at the later one that has run. The first
    // covers the freeing of the old chain; if that raises, control simply goes on. The second
    // covers the parse, so that an error comes back here and is turned into text.
    jmp_buf env;
    // The previous statement's tree goes with its chain, as at a prepare.
    if (setjmp(env) == 0) QMBFREE(&e_->mb, &e_->parse, &env);
    if (setjmp(env) != 0) return e_.Error();
    void *tree = ZPAMAIN(e_.get(), &env);
    return ztest::Tree(&e_->mb, tree);
  }
  ztest::Engine e_;
  // A member and not a local of Parse, because the engine's stmt still points to it after Parse
  // has returned.
  std::unique_ptr<char[]> buf_;
};

// A statement, or the part of one that the test puts into a frame, and what it must give. Besides
// trees, the second field holds whole error texts in Errors and bare messages in SetOption.
struct Case {
  const char *text;
  const char *tree;
};

TEST_F(ZpaTest, Queries) {
  // In a printed tree the numbers after a colon are the node's attributes, "{}" encloses a list,
  // "[]" is an empty one and "-" a missing child. Table nodes end with the name they go by, so
  // "pub.t x" gives TABLE:0(- PUB T X). A join's ON condition shows up as a FILTER: above the JOIN
  // for an inner join, but on the right-hand table for an outer one. Unions group from the left,
  // with 0 for UNION ALL and 1 for a plain UNION.
  const Case kCases[] = {
      {"select CUST_NO, NAME from CUSTOMER",
       "PROJECT:0({COLUMN(- - CUST_NO) COLUMN(- - NAME)} {TABLE:0(- - CUSTOMER CUSTOMER)})"},
      {"SELECT * FROM pub.t x WHERE a = 1",
       "PROJECT:0({COLALL(- -)} FILTER(EQU:0(COLUMN(- - A) 1) {TABLE:0(- PUB T X)}))"},
      {"select x.* , o.x.* from a.b.c as x",
       "PROJECT:0({COLALL(- X) COLALL(O X)} {TABLE:0(A B C X)})"},
      {"select a b, c as \"d e\", f 'g' from t",
       "PROJECT:0({ALIAS(B COLUMN(- - A)) ALIAS(d e COLUMN(- - C)) ALIAS(g COLUMN(- - F))} "
       "{TABLE:0(- - T T)})"},
      {"select distinct a from t order by 1 desc, t.b",
       "SORT:0({SORTCOL:0(COLNUM:1) SORTCOL:1(COLUMN(- T B))} "
       "DISTINCT(PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)})))"},
      {"select city, count(*), sum(balance) from c group by city having count(*) > 1",
       "PROJECT:0({COLUMN(- - CITY) COUNT:0(COLALL(- -)) SUM:0(COLUMN(- - BALANCE))} "
       "FILTER(GRT:0(COUNT:0(COLALL(- -)) 1) GROUP:0([] {COLUMN(- - CITY)} {TABLE:0(- - C C)})))"},
      {"select count(distinct x) from t",
       "PROJECT:0({COUNT:0(DISTINCT(COLUMN(- - X)))} {TABLE:0(- - T T)})"},
      {"select skip 2 top 5 a from t",
       "RESTRICT:2,5(PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}))"},
      {"select top 3 a from t", "RESTRICT:0,3(PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}))"},
      {"select a from t union select a from u union all select a from v",
       "UNION:0(UNION:1(PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}) "
       "PROJECT:0({COLUMN(- - A)} {TABLE:0(- - U U)})) PROJECT:0({COLUMN(- - A)} {TABLE:0(- - V V)}))"},
      {"select a from t join u on t.k = u.k, w",
       "PROJECT:0({COLUMN(- - A)} {FILTER(EQU:0(COLUMN(- T K) COLUMN(- U K)) "
       "JOIN({TABLE:0(- - T T) TABLE:0(- - U U)})) TABLE:0(- - W W)})"},
      {"select a from t left outer join u on t.k = u.k",
       "PROJECT:0({COLUMN(- - A)} {OJOIN:0(TABLE:0(- - T T) "
       "FILTER(EQU:0(COLUMN(- T K) COLUMN(- U K)) TABLE:0(- - U U)))})"},
      {"select a from t full join u on a = b",
       "PROJECT:0({COLUMN(- - A)} {OJOIN:2(TABLE:0(- - T T) FILTER(EQU:0(COLUMN(- - A) COLUMN(- - B)) "
       "TABLE:0(- - U U)))})"},
      {"select v.a from (select a from t) v",
       "PROJECT:0({COLUMN(- V A)} {SOURCE:0,0,0(V PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}))})"},
      {"select a from ((select a from t))",
       "PROJECT:0({COLUMN(- - A)} {SOURCE:0,0,0(- PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}))})"},
      {"(select a from t) order by a",
       "SORT:0({SORTCOL:1(COLUMN(- - A))} PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}))"},
      {"select a from t for update of a", "PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)})"},
  };
  for (const Case &c : kCases) {
    // Names the statement in a failure, since all cases share the one EXPECT line.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.tree);
  }
}

// The select item's tree alone: "select <expression> from t".
TEST_F(ZpaTest, ExpressionsAndPredicates) {
  // Several spellings must meet in one tree: now() and sysdate both give BUILTIN:25, and ucase
  // with or without "{fn" gives BUILTIN:16. Operand order can differ from the text, as
  // position('b' in name) puts the name first. 3000000000 is beyond the lexer's integer range and
  // is still kept exactly, as a decimal. Date constants print as type and length alone, T12/4 for
  // a date, so their bytes need the test after this one.
  const Case kCases[] = {
      {"-a + b * 2 || 'x'", "CONCAT:0(ADD:0(MINUS(COLUMN(- - A)) MUL:0(COLUMN(- - B) 2)) 'x')"},
      {"(a - b) / 2.5e1", "DIV:0(SUB:0(COLUMN(- - A) COLUMN(- - B)) 25)"},
      {"3000000000", "3000000000"},
      {".5", ".5"},
      {"'it''s'", "'it's'"},
      {"? + :7 + ?", "ADD:0(ADD:0(PARM:0 PARM:1) PARM:2)"},
      {"null", "NULL"},
      {"ucase(name)", "BUILTIN:16({COLUMN(- - NAME)})"},
      {"{fn UCASE(name)}", "BUILTIN:16({COLUMN(- - NAME)})"},
      {"{fn left(name, 2)}", "BUILTIN:18({COLUMN(- - NAME) 2})"},
      {"substr(name, 1, 3)", "BUILTIN:5({COLUMN(- - NAME) 1 3})"},
      {"now()", "BUILTIN:25([])"},
      {"sysdate", "BUILTIN:25([])"},
      {"convert(a, SQL_INTEGER)", "BUILTIN:30({COLUMN(- - A) 10})"},
      {"cast(a as decimal(9, 2))", "BUILTIN:30({COLUMN(- - A) DATATYPE:2,9,2})"},
      {"position('b' in name)", "BUILTIN:17({COLUMN(- - NAME) 'b'})"},
      {"concat(a, b)", "CONCAT:0(COLUMN(- - A) COLUMN(- - B))"},
      {"case a when 1 then 'x' when 2 then 'y' else 'z' end",
       "BUILTIN:6({COLUMN(- - A) 1 'x' 2 'y' 'z'})"},
      {"case when a > 1 then 'x' end", "BUILTIN:34({GRT:0(COLUMN(- - A) 1) 'x'})"},
      {"{d '2004-02-29'}", "T12/4"},
      {"{t '12:30:05'}", "T12/7"},
      {"{ts '2004-02-29 12:30:05.250000'}", "T12/10"},
      {"(select max(b) from u)", "PROJECT:0({MAX:0(COLUMN(- - B))} {TABLE:0(- - U U)})"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string tree = Parse(std::string("select ") + c.text + " from t");
    const std::string head = "PROJECT:0({";
    const std::string tail = "} {TABLE:0(- - T T)})";
    ASSERT_EQ(tree.compare(0, head.size(), head), 0) << tree;
    // Without this check the length taken below could wrap around, as the sizes are unsigned.
    ASSERT_GT(tree.size(), head.size() + tail.size()) << tree;
    // Cuts the frame off both ends. For "null" the tree has 36 characters, the head 11 and the
    // tail 21, which leaves the 4 of "NULL".
    EXPECT_EQ(tree.substr(head.size(), tree.size() - head.size() - tail.size()), c.tree);
  }
}

// A date escape is three numbers made into the 4-byte date: century and
// year of the century each plus 100, month, day; impossible calendar dates
// and other forms are refused.
TEST_F(ZpaTest, DateEscapeBytes) {
  struct DateCase {
    const char *text;
    // The first byte alone can tell the two outcomes apart, because an accepted date has a century
    // byte of at least 100.
    unsigned char bytes[4];  // all 0: refused
  };
  // The pairs sit on both sides of a rule: 2000 and 1900 for century years, 2004 and 2003 for
  // common leap years. "2004-01-01x" and "20040-01-01" have a digit or letter too many, and
  // "2004-01" lacks a part.
  const DateCase kCases[] = {
      {"2004-02-29", {120, 104, 2, 29}},  // a leap year
      {"2000-02-29", {120, 100, 2, 29}},  // divisible by 400
      {"1999-12-31", {119, 199, 12, 31}},
      {"0001-01-01", {100, 101, 1, 1}},
      {"2004-9-5", {120, 104, 9, 5}},     // one-digit month and day
      {"1900-02-29", {0, 0, 0, 0}},       // a century year is not leap
      {"2003-02-29", {0, 0, 0, 0}},
      {"2004-04-31", {0, 0, 0, 0}},
      {"2004-13-01", {0, 0, 0, 0}},
      {"2004-00-10", {0, 0, 0, 0}},
      {"2004-01-00", {0, 0, 0, 0}},
      {"2004-01-01x", {0, 0, 0, 0}},
      {"2004/01/01", {0, 0, 0, 0}},
      {"20040-01-01", {0, 0, 0, 0}},
      {"2004-01", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
  };
  for (const DateCase &c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("select {d '") + c.text + "'} from t";
    // Does by hand what Parse does, because the test needs the nodes themselves and not their
    // printed line.
    buf_.reset(new char[text.size()]);
    std::memcpy(buf_.get(), text.data(), text.size());
    e_->stmt = buf_.get();
    e_->stmtlen = static_cast<int>(text.size());
    jmp_buf env;
    if (setjmp(env) == 0) QMBFREE(&e_->mb, &e_->parse, &env);
    if (setjmp(env) != 0) {
      // Reached by a jump out of ZPAMAIN; a refusal is right just for the cases marked with zero
      // bytes, and then the message must be the one for dates.
      EXPECT_EQ(c.bytes[0], 0) << e_.Message();
      EXPECT_NE(e_.Message().find("Invalid date constant (expected 'YYYY-MM-DD')"), std::string::npos)
          << e_.Message();
      continue;
    }
    void *tree = ZPAMAIN(e_.get(), &env);
    // A date that should have been refused but came back as a tree stops the test here, before its
    // bytes are compared.
    ASSERT_NE(c.bytes[0], 0) << "accepted";
    // PROJECT's select list: one cell holding the constant.
    auto *cell = static_cast<const QNOCELL *>(QNOLISTS(&e_->mb, tree)[0][0]);
    const auto *k = static_cast<const QNOCONST *>(cell->item);
    // Type and length are asserted first, so that the comparison reads 4 bytes from a constant
    // known to have them.
    ASSERT_EQ(k->dty, QDT_DATE);
    ASSERT_EQ(k->len, 4);
    EXPECT_EQ(std::memcmp(k->data, c.bytes, 4), 0);
  }
}

// The WHERE condition's tree alone: "select a from t where <condition>".
TEST_F(ZpaTest, Conditions) {
  // Some conditions have no node of their own. BETWEEN becomes two comparisons under AND, each
  // with its own copy of the left side, "is null" becomes EQU with NULL, and SOME is printed as
  // ANY. The negated forms wrap the plain one in NOT, except "is not null", which is NEQ. LIKE
  // carries its escape character as a number, 92 for a backslash and 33 for "!", or 0 without one.
  const Case kCases[] = {
      {"b = 'it''s'", "EQU:0(COLUMN(- - B) 'it's')"},
      {"a <> 1 or b <= 2 and not c >= 3",
       "OR:0(NEQ:0(COLUMN(- - A) 1) AND:0(LEQ:0(COLUMN(- - B) 2) NOT(GEQ:0(COLUMN(- - C) 3))))"},
      {"(a < 1 or b > 2) and c = 3",
       "AND:0(OR:0(LES:0(COLUMN(- - A) 1) GRT:0(COLUMN(- - B) 2)) EQU:0(COLUMN(- - C) 3))"},
      {"a between 1 and 5", "AND:0(GEQ:0(COLUMN(- - A) 1) LEQ:0(COLUMN(- - A) 5))"},
      {"a not between 1 and 5", "NOT(AND:0(GEQ:0(COLUMN(- - A) 1) LEQ:0(COLUMN(- - A) 5)))"},
      {"a in (1, 2, 3)", "IN:0(COLUMN(- - A) {1 2 3})"},
      {"a not in (select b from u)",
       "NOT(IN:0(COLUMN(- - A) PROJECT:0({COLUMN(- - B)} {TABLE:0(- - U U)})))"},
      {"a is null", "EQU:0(COLUMN(- - A) NULL)"},
      {"a is not null", "NEQ:0(COLUMN(- - A) NULL)"},
      {"name like 'SMI%'", "LIKE:0(COLUMN(- - NAME) 'SMI%')"},
      {"name not like ? escape '\\'", "NOT(LIKE:92(COLUMN(- - NAME) PARM:0))"},
      {"name like 'a!%' {escape '!'}", "LIKE:33(COLUMN(- - NAME) 'a!%')"},
      {"a > all (select b from u)", "GRT:0(COLUMN(- - A) ALL(PROJECT:0({COLUMN(- - B)} {TABLE:0(- - U U)})))"},
      {"a = some (select b from u)", "EQU:0(COLUMN(- - A) ANY(PROJECT:0({COLUMN(- - B)} {TABLE:0(- - U U)})))"},
      {"exists (select b from u)", "EXISTS(PROJECT:0({COLUMN(- - B)} {TABLE:0(- - U U)}))"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    const std::string tree = Parse(std::string("select a from t where ") + c.text);
    // This frame ends inside FILTER, ahead of the table, so that what remains between head and
    // tail is the condition.
    const std::string head = "PROJECT:0({COLUMN(- - A)} FILTER(";
    const std::string tail = " {TABLE:0(- - T T)}))";
    ASSERT_EQ(tree.compare(0, head.size(), head), 0) << tree;
    ASSERT_GT(tree.size(), head.size() + tail.size()) << tree;
    EXPECT_EQ(tree.substr(head.size(), tree.size() - head.size() - tail.size()), c.tree);
  }
}

// The lexer swallows "{oj" and the matching "}" without giving a token, so the parser sees the
// same tokens for both texts and must build the same tree.
TEST_F(ZpaTest, OuterJoinEscape) {
  EXPECT_EQ(Parse("select a from {oj t1 left outer join t2 on t1.k = t2.k}"),
            Parse("select a from t1 left outer join t2 on t1.k = t2.k"));
}

TEST_F(ZpaTest, OtherStatements) {
  // The DATATYPE numbers are type, length and scale. Lengths are those of the stored value and not
  // always those written: nchar(4) has length 8, int 4 and smallint 2. The first number of COLDEF
  // drops from 1 to 0 with NOT NULL, UNIQUE or PRIMARY KEY; the second tells the last two apart, 1
  // for unique and 2 for primary. Privileges add up as bits: "select, update" gives 5 and "all
  // privileges" 15. In an UPDATE the new value comes before its column.
  const Case kCases[] = {
      {"insert into t values (1, 'a')", "INSERT([] {1 'a'} TABLE:0(- - T T))"},
      {"insert into o.t (a, b) values (?, ?)",
       "INSERT({COLUMN(- - A) COLUMN(- - B)} {PARM:0 PARM:1} TABLE:0(- O T T))"},
      {"update t set a = a + 1, b = 'x' where k = 2",
       "UPDATE({MOVE(ADD:0(COLUMN(- - A) 1) COLUMN(- - A)) MOVE('x' COLUMN(- - B))} "
       "FILTER(EQU:0(COLUMN(- - K) 2) TABLE:0(- - T T)))"},
      {"delete from t", "DELETE(TABLE:0(- - T T))"},
      {"delete from t where a = 1", "DELETE(FILTER(EQU:0(COLUMN(- - A) 1) TABLE:0(- - T T)))"},
      {"create table t (a int not null, b char(10) unique, c nchar(4), d decimal(9,2) primary key, "
       "e float, f date, primary key (a, b))",
       "CRETAB({COLDEF:0,0(DATATYPE:0,4,0 A) COLDEF:0,1(DATATYPE:1,10,0 B) COLDEF:1,0(DATATYPE:83,8,0 C) "
       "COLDEF:0,2(DATATYPE:2,9,2 D) COLDEF:1,0(DATATYPE:2,16,6 E) COLDEF:1,0(DATATYPE:12,4,0 F) "
       "UNQCON:1({A B})} TABLE:0(- - T T))"},
      // DATE is a date; its synonyms keep the time of day.
      {"create table t (a date, b datetime, c time, d timestamp)",
       "CRETAB({COLDEF:1,0(DATATYPE:12,4,0 A) COLDEF:1,0(DATATYPE:12,10,0 B) COLDEF:1,0(DATATYPE:12,10,0 C) "
       "COLDEF:1,0(DATATYPE:12,10,0 D)} TABLE:0(- - T T))"},
      {"create table t (a char varying(5), b double precision, c real, d smallint, e numeric, f char)",
       "CRETAB({COLDEF:1,0(DATATYPE:1,5,0 A) COLDEF:1,0(DATATYPE:2,16,6 B) COLDEF:1,0(DATATYPE:2,8,6 C) "
       "COLDEF:1,0(DATATYPE:0,2,0 D) COLDEF:1,0(DATATYPE:2,10,0 E) COLDEF:1,0(DATATYPE:1,1,0 F)} "
       "TABLE:0(- - T T))"},
      {"create unique index ix on t (a desc, b)",
       "CREIDX:1({SORTCOL:0(COLUMN(- - A)) SORTCOL:1(COLUMN(- - B))} IX TABLE:0(- - T T))"},
      {"create view v (x) as select a from t with check option",
       "CREVIEW:1({X} TABLE:0(- - V V) PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)}))"},
      {"create synonym s for o.t", "CRESYN(TABLE:0(- O T S))"},
      {"alter table t add c int", "ALTER(COLDEF:1,0(DATATYPE:0,4,0 C) TABLE:0(- - T T))"},
      {"alter table t rename a to b", "ALTER(RENAME:0(A B) TABLE:0(- - T T))"},
      {"drop view v", "DROP(VIEW:0(- - V V))"},
      {"drop synonym s", "DROP(SYNONYM:0(- - S S))"},
      {"rename table a to b", "RENAME:0(TABLE:0(- - A A) TABLE:0(- - B B))"},
      {"grant dba, resource to bob identified by secret", "GRANT:5(BOB SECRET)"},
      {"revoke connect from bob", "REVOKE:2(BOB)"},
      {"grant select, update on t to bob, amy with grant option", "GRANT2:5({BOB AMY} TABLE:0(- - T T))"},
      {"revoke all privileges on t from bob", "REVOKE2:15({BOB} TABLE:0(- - T T))"},
      {"set password old new", "PASSWORD(OLD NEW)"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.tree);
  }
}

TEST_F(ZpaTest, SetOption) {
  EXPECT_EQ(Parse("set option tree on"), "NOOP");
  // Compared for equality and not by masking, so a stray option bit would be noticed too.
  EXPECT_EQ(e_->options, ZOPT_TREE);
  EXPECT_EQ(Parse("SET OPTION PREOPT ON"), "NOOP");
  EXPECT_EQ(Parse("set option tree off"), "NOOP");
  // Turning TREE off must clear its own bit and leave PREOPT from the statement before.
  EXPECT_EQ(e_->options, ZOPT_PREOPT);
  EXPECT_EQ(Parse("set option sortpages 2000 100"), "NOOP");
  EXPECT_EQ(e_->sortpages, 2000);
  EXPECT_EQ(e_->sortmempages, 100);
  // 0 is the one value below 100 that MERGESIZE takes; 99 is among the errors further down.
  EXPECT_EQ(Parse("set option mergesize 0"), "NOOP");
  // The highest value accepted; one more is refused in the error table.
  EXPECT_EQ(Parse("set option heapblocksize 1000000"), "NOOP");
  EXPECT_EQ(e_->heapblock, 1000000);
  EXPECT_EQ(Parse("set option date 2 'YYYY-MM-DD'"), "NOOP");
  EXPECT_STREQ(e_->masks[2], "YYYY-MM-DD");
  EXPECT_EQ(Parse("set option timestamp 'DD.MM.YYYY'"), "NOOP");
  // No index is written in this statement, and the mask lands in slot 0.
  EXPECT_STREQ(e_->masks[0], "DD.MM.YYYY");

  // Most numbers lie one step outside their range, such as 4095 and 65536 for SORTPAGESIZE.
  // "sortpages 1000 2000" has both numbers large enough but the second above the first, and the
  // long date mask has 64 characters.
  const Case kErrors[] = {
      {"set option sortpages 500 100", "Invalid SORTPAGES parameters"},
      {"set option sortpages 1000 99", "Invalid SORTPAGES parameters"},
      {"set option sortpages 1000 2000", "Invalid SORTPAGES parameters"},
      {"set option sortpages 5000", "Invalid SORTPAGES parameters"},
      {"set option sortpagesize 4095", "Invalid SORTPAGESIZE parameter"},
      {"set option sortpagesize 65536", "Invalid SORTPAGESIZE parameter"},
      {"set option heapblocksize 1000001", "Invalid HEAPBLOCKSIZE parameter"},
      {"set option mergesize 99", "Invalid MERGESIZE parameter"},
      {"set option frobnicate on", "Unknown option"},
      {"set option date 4 'YYYY'", "Datetime format mask index out of range"},
      {"set option date '0123456789012345678901234567890123456789012345678901234567890123'",
       "Datetime format mask too long"},
      {"set option logfile '/nonexistent-dir/x.log'", "Cannot open log file"},
  };
  for (const Case &c : kErrors) {
    SCOPED_TRACE(c.text);
    const std::string r = Parse(c.text);
    EXPECT_EQ(r.substr(0, 4), "E22:") << r;
    // The message comes after the position text and a colon, so it is searched for instead of
    // compared at a fixed place.
    EXPECT_NE(r.find(std::string(": ") + c.tree), std::string::npos) << r;
  }
  // The failed logfile case ran last, and open_log must have gone back to stdout before it raised
  // the error.
  EXPECT_EQ(e_->log, stdout);
}

TEST_F(ZpaTest, LogFileTakesTheErrorEcho) {
  // mkstemp writes the unique name over the X's, so this has to be an array that can be changed.
  char path[] = "/tmp/zpa_logXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Just the name is wanted; the engine opens the file again by its path.
  close(fd);
  EXPECT_EQ(Parse(std::string("set option logfile '") + path + "'"), "NOOP");
  EXPECT_EQ(Parse("set option error on"), "NOOP");
  // The comma stands at offset 22 and is the token the parser cannot use, so the echo below has
  // the bar after 22 blanks.
  EXPECT_EQ(Parse("select a from t where ,").substr(0, 4), "E22:");
  std::fflush(e_->log);
  FILE *f = std::fopen(path, "r");
  ASSERT_NE(f, nullptr);
  char buf[256] = {};
  // One byte less than the buffer, so that it stays terminated after a full read.
  const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  std::remove(path);
  EXPECT_EQ(std::string(buf, n), "select a from t where ,\n                      |\n");
}

TEST_F(ZpaTest, Errors) {
  // Positions count from 1 and point to the start of the token at fault. An unclosed string is
  // reported at its opening quote, not at the end of the text, and a text that just stops is
  // reported one past its last byte, as 14 for the 13 bytes of "select a from". A bad date is
  // reported at the "{" of its escape, but an unknown escape at the letter after it. Bytes that
  // cannot be printed appear in octal, as \001. Number 29 comes without a position.
  const Case kCases[] = {
      // A 31-character name, reported at its start.
      {"select abcdefghijabcdefghijabcdefghijk from t",
       "E19: Name too long at 8 'select ^abcdefghijab...'"},
      {"select a from t where b = 'abc", "E20: Missing closing quote at 27 '...t where b = ^'abc'"},
      {"select \"abc from t", "E20: Missing closing quote at 8 'select ^\"abc from t'"},
      {"select a from t;", "E22: Syntax error at 16 '...ect a from t^;': syntax error"},
      {"select a from", "E17: Unbalanced braces at 14 '...elect a from^'"},
      {"select {fn ucase(a) from t", "E17: Unbalanced braces at 27 '...se(a) from t^'"},
      {"select a from t where a = !1", "E18: Invalid character at 27 '...t where a = ^!1'"},
      {"select a\001 from t", "E18: Invalid character at 9 'select a^\\001 from t'"},
      {"select {fx a} from t", "E18: Invalid character at 9 'select {^fx a} from t'"},
      {"select {fn nofunc(a)} from t", "E18: Invalid character at 12 'select {fn ^nofunc(a)} f...'"},
      {"select top 5 skip 2 a from t", "E22: Syntax error at 14 '...elect top 5 ^skip 2 a fro...': syntax error"},
      {"select top 1 a from t where a in (select skip 1 b from u)",
       "E22: Syntax error at 42 '... in (select ^skip 1 b fro...': Only one restriction(skip/top) per query"},
      {"select a from t where a > any (1)", "E22: Syntax error at 33 '...e a > any (1^)': can only quantify a sub-query"},
      {"select a from t order by 0", "E22: Syntax error at 27 '...t order by 0^': Sort column number must be > 0"},
      {"create table t (a char(0))", "E22: Syntax error at 25 '... t (a char(0^))': zero-length columns disallowed"},
      {"create table t (a decimal(39))", "E22: Syntax error at 29 '...a decimal(39^))': Max precision is 38"},
      {"select {d '2004-02-30'} from t",
       "E22: Syntax error at 8 'select ^{d '2004-02-...': Invalid date constant (expected 'YYYY-MM-DD')"},
      {"select {t '25:00:00'} from t",
       "E22: Syntax error at 8 'select ^{t '25:00:00...': Invalid time constant (expected 'HH:MI:SS')"},
      {"select * from t group by a", "E29: Aggregate or GROUP BY not allowed here"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Parse(c.text), c.tree);
  }
}

// Every prefix of a statement using most of the grammar, and every
// prefix with one byte changed, parses or fails with one of the parser's
// errors; nothing is read past the text.
TEST_F(ZpaTest, PrefixesAndDamagedTextsFailCleanly) {
  const std::string full =
      "select skip 1 top 2 distinct t.a, count(*) n, {fn ucase(b)} || 'x''y' from o.t t "
      "left outer join u on t.k = u.k, (select c from w) v where a between 1 and 2.5e3 and b like 'a%' "
      "escape '!' and c in (1, ?, :2) and {d '2004-02-29'} is not null group by t.a having count(*) > 1 "
      "order by 1 desc";
  // Runs up to and including the full length, so the empty text and the whole statement are tried
  // as well.
  for (size_t n = 0; n <= full.size(); ++n) {
    SCOPED_TRACE(n);
    const std::string r = Parse(full.substr(0, n));
    // An error text starts with "E" and its number, which is all that stoi reads.
    if (r[0] == 'E') {
      const int num = std::stoi(r.substr(1));
      EXPECT_TRUE(num >= 17 && num <= 22) << r;
    }
    // These bytes open or close a string, a name, a group or an escape, or stand where no token
    // can start, so each changes how the rest of the text is read.
    for (const char bad : {'(', '\'', '"', '{', '}', '\001', ','}) {
      std::string damaged = full;
      // In the last round n is the length itself; there is no byte to change and the statement
      // stays whole.
      if (n < damaged.size()) damaged[n] = bad;
      const std::string d = Parse(damaged);
      if (d[0] == 'E') {
        const int num = std::stoi(d.substr(1));
        // A changed byte can leave a text the grammar accepts but with an aggregate or grouping
        // out of place, so 29 is allowed here and not for the prefixes.
        EXPECT_TRUE((num >= 17 && num <= 22) || num == 29) << d;
      }
    }
  }
  // Shows that the undamaged statement parses; otherwise the loops above could pass on errors
  // alone.
  EXPECT_EQ(Parse(full).substr(0, 11), "SORT:0({SOR");
}

TEST_F(ZpaTest, StringLengthLimit) {
  // 4000 bytes is the longest string the lexer takes, not counting the quotes.
  const std::string ok = "select '" + std::string(4000, 'x') + "' from t";
  EXPECT_EQ(Parse(ok).substr(0, 12), "PROJECT:0({'");
  const std::string over = "select '" + std::string(4001, 'x') + "' from t";
  // One byte more must end in error 21, raised before that byte is stored.
  EXPECT_EQ(Parse(over).substr(0, 4), "E21:");
  // The string quote byte 30 and a quoted name keeping its case.
  EXPECT_EQ(Parse("select \036a'b\036 from \"Mixed\"\"Q\""),
            "PROJECT:0({'a'b'} {TABLE:0(- - Mixed\"Q Mixed\"Q)})");
}

TEST_F(ZpaTest, DeepNestingExhaustsTheStack) {
  // Each open parenthesis holds a parser state: 12000 of them pass the
  // 10000-entry limit of the stack, which starts at 200 and doubles.
  std::string deep = "select " + std::string(12000, '(') + "a" + std::string(12000, ')') + " from t";
  const std::string r = Parse(deep);
  // The number stays 22 because zzerror turns just the message "syntax error" into 17.
  EXPECT_EQ(r.substr(0, 4), "E22:");
  // The failure output is cut to 80 characters.
  EXPECT_NE(r.find(": memory exhausted"), std::string::npos) << r.substr(0, 80);
  // 150 levels fit after a few doublings.
  std::string fits = "select " + std::string(150, '(') + "a" + std::string(150, ')') + " from t";
  // Parentheses group but leave no node behind, so 150 pairs give the same tree as a bare "a".
  EXPECT_EQ(Parse(fits), "PROJECT:0({COLUMN(- - A)} {TABLE:0(- - T T)})");
}

}  // namespace
