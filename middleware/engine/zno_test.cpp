// Normalisation of parsed statements: joins, merged filters, groups with
// their sorts and collected aggregates, full outer joins, IN lists,
// concatenation and the errors of the pass.
#include "middleware/engine/internal/zno.h"

#include <gtest/gtest.h>

#include <string>

#include "middleware/engine/internal/zpa.h"
#include "middleware/engine/internal/ztest.h"

namespace {

// Sends statements through the parser and the normaliser and compares the result, printed on one
// line, with the expected text. In that text a node's integers follow the colon, and its lists, in
// square brackets, stand with its children inside the parentheses. Errors arrive by longjmp and
// are printed as text too, so one table form serves both trees and failures. The statements within
// a test share one engine, but gtest builds a new fixture for each test, so options set in one do
// not reach another.
class ZnoTest : public ::testing::Test {
 protected:
  // The normalised tree of text in one line, or "E<n>: <message>".
  std::string Norm(const std::string &text) {
    e_->stmt = text.data();
    e_->stmtlen = static_cast<int>(text.size());
    jmp_buf env;
    // The nodes of the statement before are still on the parse chain and are released here. This
    // needs a setjmp of its own because QMBFREE also reports errors through env; the second setjmp
    // then arms env again for parsing and normalising.
    if (setjmp(env) == 0) QMBFREE(&e_->mb, &e_->parse, &env);
    if (setjmp(env) != 0) return e_.Error();
    void *tree = ZNOMAIN(e_.get(), ZPAMAIN(e_.get(), &env), &env);
    return ztest::Tree(&e_->mb, tree);
  }
  ztest::Engine e_;
};

struct Case {
  const char *text;
  const char *tree;
};

// OUTCOL numbers count the output of a GROUP from 0, grouping columns first and then the
// aggregates. In the CITY query, CITY is 0, COUNT(*) 1, SUM(BALANCE) 2 and the COUNT(*) of HAVING
// 3; equal aggregates are not shared. The PROJECT below the SORT keeps the same positions, with
// the constant 1 holding the place of each COUNT(*), so SUM reads BALANCE from 2. Without GROUP BY
// that PROJECT is absent and aggregates read their columns directly.
TEST_F(ZnoTest, Queries) {
  // ORDER BY A DESC gives SORTCOL:0, while the sort made for GROUP BY uses SORTCOL:1. Both
  // operands of || are wrapped in BUILTIN:1, the code that ZFNDA gives to TO_CHAR.
  const Case kCases[] = {
      {"select a from t", "PROJECT:0([COLUMN(- - A)] JOIN([TABLE:0(- - T T)]))"},
      {"select a from t, u x where a = 1",
       "PROJECT:0([COLUMN(- - A)] FILTER(EQU:0(COLUMN(- - A) 1) JOIN([TABLE:0(- - T T) TABLE:1(- - U X)])))"},
      // The ON conditions join the WHERE; the joined sources are flattened.
      {"select a from t join u on t.k = u.k join w on w.k = u.k where a = 1",
       "PROJECT:0([COLUMN(- - A)] FILTER(AND:0(EQU:0(COLUMN(- - A) 1) AND:0(EQU:0(COLUMN(- T K) COLUMN(- U K)) "
       "EQU:0(COLUMN(- W K) COLUMN(- U K)))) JOIN([TABLE:0(- - T T) TABLE:1(- - U U) TABLE:2(- - W W)])))"},
      {"select a from t join u on t.k = u.k",
       "PROJECT:0([COLUMN(- - A)] FILTER(EQU:0(COLUMN(- T K) COLUMN(- U K)) "
       "JOIN([TABLE:0(- - T T) TABLE:1(- - U U)])))"},
      // COUNT(*) without GROUP BY: a GROUP without grouping columns, no sort.
      {"select count(*) from t",
       "PROJECT:0([OUTCOL:0] GROUP:0([COUNT:0(COLALL(- -))] [] JOIN([TABLE:0(- - T T)])))"},
      // PROJECT over GROUP over SORT (by A) over PROJECT (A, B); SUM(B) is
      // output position 1 of the group and reads B from position 1.
      {"select a, sum(b) from t group by a",
       "PROJECT:0([COLUMN(- - A) OUTCOL:1] GROUP:0([SUM:0(OUTCOL:1)] [COLUMN(- - A)] "
       "SORT:0([SORTCOL:1(COLUMN(- - A))] PROJECT:0([COLUMN(- - A) COLUMN(- - B)] JOIN([TABLE:0(- - T T)])))))"},
      {"select city, count(*), sum(balance) from c group by city having count(*) > 1",
       "PROJECT:0([COLUMN(- - CITY) OUTCOL:1 OUTCOL:2] FILTER(GRT:0(OUTCOL:3 1) "
       "GROUP:0([COUNT:0(COLALL(- -)) SUM:0(OUTCOL:2) COUNT:0(COLALL(- -))] [COLUMN(- - CITY)] "
       "SORT:0([SORTCOL:1(COLUMN(- - CITY))] PROJECT:0([COLUMN(- - CITY) 1 COLUMN(- - BALANCE) 1] "
       "JOIN([TABLE:0(- - C C)]))))))"},
      // HAVING without GROUP BY: one group of all rows.
      {"select count(*) from t where a = 1 having count(*) > 1",
       "PROJECT:0([OUTCOL:0] FILTER(GRT:0(OUTCOL:1 1) GROUP:0([COUNT:0(COLALL(- -)) COUNT:0(COLALL(- -))] [] "
       "FILTER(EQU:0(COLUMN(- - A) 1) JOIN([TABLE:0(- - T T)])))))"},
      {"select count(distinct x) from t",
       "PROJECT:0([OUTCOL:0] GROUP:0([COUNT:0(DISTINCT(COLUMN(- - X)))] [] JOIN([TABLE:0(- - T T)])))"},
      {"select a || b from t",
       "PROJECT:0([CONCAT:0(BUILTIN:1([COLUMN(- - A)]) BUILTIN:1([COLUMN(- - B)]))] JOIN([TABLE:0(- - T T)]))"},
      {"select a from t where x in (1, 2, 3)",
       "PROJECT:0([COLUMN(- - A)] FILTER(IN:0(COLUMN(- - X) VALLIST([1 2 3])) JOIN([TABLE:0(- - T T)])))"},
      // A subquery keeps its aggregates to itself.
      {"select a from t where b = (select max(c) from u)",
       "PROJECT:0([COLUMN(- - A)] FILTER(EQU:0(COLUMN(- - B) PROJECT:0([OUTCOL:0] GROUP:0([MAX:0(COLUMN(- - C))] [] "
       "JOIN([TABLE:0(- - U U)])))) JOIN([TABLE:0(- - T T)])))"},
      {"select a from t order by a desc",
       "SORT:0([SORTCOL:0(COLUMN(- - A))] PROJECT:0([COLUMN(- - A)] JOIN([TABLE:0(- - T T)])))"},
      {"select v.a from (select a from t) v",
       "PROJECT:0([COLUMN(- V A)] JOIN([SOURCE:0,0,0(V PROJECT:0([COLUMN(- - A)] JOIN([TABLE:0(- - T T)])))]))"},
      // A full outer join: the left join united with the right join.
      {"select a from t full join u on a = b",
       "UNION:1(PROJECT:0([COLUMN(- - A)] JOIN([OJOIN:0(TABLE:0(- - T T) FILTER(EQU:0(COLUMN(- - A) COLUMN(- - B)) "
       "TABLE:0(- - U U)))])) PROJECT:0([COLUMN(- - A)] JOIN([OJOIN:1(TABLE:0(- - T T) "
       "FILTER(EQU:0(COLUMN(- - A) COLUMN(- - B)) TABLE:0(- - U U)))])))"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Norm(c.text), c.tree);
  }
}

// MOVE holds the value first and its target second. An INSERT without a column list names its
// targets by position, from COLNUM:0 on, while one with a list pairs each value with the column at
// the same place. UPDATE and DELETE filter the TABLE directly, without a JOIN.
TEST_F(ZnoTest, Changes) {
  const Case kCases[] = {
      {"insert into t values (1, 'a')", "INSERT([] [MOVE(1 COLNUM:0) MOVE('a' COLNUM:1)] TABLE:0(- - T T))"},
      {"insert into t (b, a) values (1, ?)",
       "INSERT([COLUMN(- - B) COLUMN(- - A)] [MOVE(1 COLUMN(- - B)) MOVE(PARM:0 COLUMN(- - A))] TABLE:0(- - T T))"},
      {"update t set a = a || 'x' where k = 1",
       "UPDATE([MOVE(CONCAT:0(BUILTIN:1([COLUMN(- - A)]) BUILTIN:1(['x'])) COLUMN(- - A))] "
       "FILTER(EQU:0(COLUMN(- - K) 1) TABLE:0(- - T T)))"},
      {"delete from t where a in (1)", "DELETE(FILTER(IN:0(COLUMN(- - A) VALLIST([1])) TABLE:0(- - T T)))"},
      {"create table t (a int, unique (a))", "CRETAB([COLDEF:1,0(DATATYPE:0,4,0 A) UNQCON:0([A])] TABLE:0(- - T T))"},
      {"grant select on t to bob, amy", "GRANT2:1([BOB AMY] TABLE:0(- - T T))"},
      {"set option tree on", "NOOP"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Norm(c.text), c.tree);
  }
}

TEST_F(ZnoTest, Errors) {
  // The names t0 to t64 make 65 tables, one above the limit, and from64 stops at t63. The ORDER BY
  // strings repeat one column, so duplicates count towards the limit of 32.
  std::string from65 = "select a from t0";
  for (int i = 1; i < 65; ++i) from65 += ", t" + std::to_string(i);
  std::string from64 = "select a from t0";
  for (int i = 1; i < 64; ++i) from64 += ", t" + std::to_string(i);
  std::string order33 = "select a from t order by a";
  for (int i = 1; i < 33; ++i) order33 += ", a";
  std::string order32 = "select a from t order by a";
  for (int i = 1; i < 32; ++i) order32 += ", a";
  // The table keeps c_str() pointers, so the strings above must stay alive and unchanged until the
  // loop ends.
  const Case kCases[] = {
      {from65.c_str(), "E27: Too many tables in one query (max 64)"},
      {order33.c_str(), "E31: Too many sort columns (max 32)"},
      {"insert into t (a, b) values (1)", "E24: Number of values and columns differ"},
      {"select a from t left join (u left join w on u.k = w.k) on t.k = u.k",
       "E35: Nested outer join not allowed"},
      {"rename table a to b", "E53: Unexpected node RENAME in ZNOMAIN"},
      {"select t.a, count(*) from t group by u.a having count(*) > 1", "E28: Column U.A not allowed here"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Norm(c.text), c.tree);
  }
  // Exactly 64 tables and 32 sort columns must still pass. The root node is enough to tell, since
  // an error text would begin with E and a number.
  EXPECT_EQ(Norm(from64).substr(0, 10), "PROJECT:0(");
  EXPECT_EQ(Norm(order32).substr(0, 7), "SORT:0(");
  // The same qualifier, or none on one side, is no conflict.
  EXPECT_EQ(Norm("select t.a, count(*) from t group by t.a having count(*) > 1").substr(0, 10), "PROJECT:0(");
  EXPECT_EQ(Norm("select a, count(*) from t group by u.a having count(*) > 1").substr(0, 10), "PROJECT:0(");
  // With this bit set, the nested join that gave E35 above is accepted. The bit stays on in this
  // engine, so the step must come after the table.
  e_->options |= ZOPT_OJNESTON;
  EXPECT_EQ(Norm("select a from t left join (u left join w on u.k = w.k) on t.k = u.k").substr(0, 10),
            "PROJECT:0(");
}

// Two WHERE filters stacked (as a view's and its outer query's are once
// the view is expanded) become one filter over the AND of both.
TEST_F(ZnoTest, StackedFiltersMerge) {
  const std::string text = "delete from t where a = 1";
  e_->stmt = text.data();
  e_->stmtlen = static_cast<int>(text.size());
  jmp_buf env;
  ASSERT_EQ(setjmp(env), 0);
  void *del = ZPAMAIN(e_.get(), &env);
  // Child 0 of the DELETE is its FILTER, whose child 0 is the condition and child 1 the source.
  void *inner = QNOKIDS(&e_->mb, del)[0];
  void *outer = QNOALOC(&e_->mb, &e_->parse, ZN_FILTER, &env);
  void *cond = QNOALOC(&e_->mb, &e_->parse, ZN_NEQ, &env);
  // The new NEQ borrows the operands of the parsed EQU, so both comparisons point to the same
  // column and constant nodes. The pass has to cope with nodes that have two parents.
  QNOKIDS(&e_->mb, cond)[0] = QNOKIDS(&e_->mb, QNOKIDS(&e_->mb, inner)[0])[0];  // column A
  QNOKIDS(&e_->mb, cond)[1] = QNOKIDS(&e_->mb, QNOKIDS(&e_->mb, inner)[0])[1];  // 1
  QNOKIDS(&e_->mb, outer)[0] = cond;
  QNOKIDS(&e_->mb, outer)[1] = inner;
  QNOKIDS(&e_->mb, del)[0] = outer;
  EXPECT_EQ(ztest::Tree(&e_->mb, ZNOMAIN(e_.get(), del, &env)),
            "DELETE(FILTER(AND:0(NEQ:0(COLUMN(- - A) 1) EQU:0(COLUMN(- - A) 1)) TABLE:0(- - T T)))");
}

TEST_F(ZnoTest, MissingExpressionIsAnInternalError) {
  jmp_buf env;
  // The call is expected to jump back here with a nonzero value, which skips the block and leads
  // to the check of errnum. If it returns normally, FAIL ends the test.
  if (setjmp(env) == 0) {
    ZNOEXPR(e_.get(), nullptr, -1, &env);
    FAIL() << "no error";
  }
  EXPECT_EQ(e_->mb.errnum, 5);
}

}  // namespace
