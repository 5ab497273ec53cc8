// The direct API: getters over descriptor cursors for each type pair,
// setters on a parameter area, the recorded texts, the pointer list and
// the batch sum; then against the stand-in: statement identifiers,
// cancels of a waiting execution, the older execute and the options.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/net.h"
#include "sqlclient/internal/rq_handle.h"
#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/sqlda_owner.h"
#include "sqlclient/internal/vxsql_api.h"
#include "sqlclient/net/sql_standin.h"
#include "vxsql/sqlvalues.h"

namespace {

using vxsql_test::SqlStandIn;

// Exercises the client library in three settings that need progressively more around them.
// Descriptor cursors over a hand-built Column and the Params fixture check getters and setters
// without a server; ProcedureDb answers a connection's requests from a script; ApiServer and the
// fetch test talk to a SqlStandIn process. The usual path is connect, prepare, set parameters,
// execute, step with vxsqlNext, read with a getter, then free the cursor and the command before
// the connection. Failures come back as negative codes, 100 means no more rows or nothing found,
// and the message text is kept on the connection.
struct ConnDeleter {
  void operator()(tagVXSQLCONN *c) const { vxsqlFreeConnection(c); }
};
using Conn = std::unique_ptr<tagVXSQLCONN, ConnDeleter>;

// Parses a literal and reports a text that does not convert as a test failure, while still
// returning the zero-initialised value.
tpe_num_t num(const char *text) {
  tpe_num_t n{};
  EXPECT_EQ(vxsqlStringToNumeric(text, static_cast<int>(strlen(text)), &n), 0);
  return n;
}

// One column of one row, laid out as a fetch leaves it.
struct Column {
  // The descriptor points into this object, at the vector's bytes and at ind, so a Column must not
  // be copied or moved and must outlive the cursor over it. The destructor frees the descriptor;
  // the bytes belong to the vector.
  sqlda *a = sqld_alloc(1, 65);
  std::vector<char> data;
  int16_t ind = 0;
  // The buffer is zeroed and eight bytes longer than the column, so n may exceed len a little.
  // That matters for values such as a date structure passed by its own size.
  Column(int type, int len, const void *value, size_t n) : data(static_cast<size_t>(len) + 8, 0) {
    a->sqld = 1;
    a->sqltype[0] = static_cast<int16_t>(type);
    a->sqllen[0] = len;
    memcpy(data.data(), value, n);
    a->sqldata[0] = data.data();
    a->sqlind[0] = &ind;
    snprintf(a->sqlname[0], 65, "col");
  }
  ~Column() { sqld_free(a); }
};

// The result 1 means the value can be taken as it is, 2 that it has to be converted and 0 that the
// pair is refused. Type 3 read as 4 gives 2 with the check off and 0 with it on. The request
// 0x10004 matches type 4, so its upper half does not count.
TEST(Api, CheckTypePairs) {
  // Equal types, the three pairs either way, long columns, the switch.
  struct Case {
    int requested, column, check_on, result;
  };
  const Case kCases[] = {
      {4, 4, 1, 1},   {1, 21, 1, 1},  {21, 1, 1, 1},  {2, 8, 1, 1},   {8, 2, 1, 1},  {12, 26, 1, 1},
      {26, 12, 0, 1}, {4, 3, 0, 2},   {4, 3, 1, 0},   {21, 14, 0, 0}, {14, 14, 1, 1}, {21, 22, 0, 0},
      {4, 23, 0, 0},  {6, 2, 0, 2},   {0x10004, 4, 1, 1},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::to_string(c.requested) + " from " + std::to_string(c.column));
    EXPECT_EQ(vxsql::checkType(c.requested, c.column, c.check_on), c.result);
  }
}

TEST(Api, TypedGettersOverADescriptorCursor) {
  Conn conn(vxsqlNewConnection());
  const int32_t i4 = 42;
  const int16_t i2 = -7;
  const tpe_num_t n = num("12.50");
  const tpe_date_t d{2024, 2, 29};
  const char text[] = "hello";
  struct Case {
    const char *what;
    int type, len;
    const void *value;
    size_t n;
    const char *getter;  // "int", "small", "char", "numeric", "money", "float"
    int check_on;
    int rc;
    const char *shown;  // the value read, as text
  };
  // A code of -20008 is a refusal by the type check, -20232 a conversion that was tried and
  // failed; the same VARCHAR read as an integer gives one or the other depending on the switch.
  const Case kCases[] = {
      {"INTEGER as integer", 4, 4, &i4, 4, "int", 0, 0, "42"},
      {"SMALLINT as integer converts", 3, 2, &i2, 2, "int", 0, 0, "-7"},
      {"SMALLINT as integer with checks on", 3, 2, &i2, 2, "int", 1, -20008, nullptr},
      {"INTEGER as text", 4, 4, &i4, 4, "char", 0, 0, "42"},
      {"INTEGER as text with checks on", 4, 4, &i4, 4, "char", 1, -20008, nullptr},
      {"NUMERIC as money: the bytes", 2, 20, &n, sizeof n, "money", 1, 0, "12.5"},
      {"NUMERIC as float converts", 2, 20, &n, sizeof n, "float", 0, 0, "12.5"},
      {"DATE as text", 7, 4, &d, sizeof d, "char", 0, 0, "02/29/2024"},
      {"VARCHAR as text", 21, 6, text, sizeof text, "char", 1, 0, "hello"},
      {"VARCHAR as integer fails to convert", 21, 6, text, sizeof text, "int", 0, -20232, nullptr},
      {"VARCHAR as integer with checks on", 21, 6, text, sizeof text, "int", 1, -20008, nullptr},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    Column col(c.type, c.len, c.value, c.n);
    tagVXSQLCURSOR *cur = vxsqlNewDACursor(col.a);
    ASSERT_NE(cur, nullptr);
    // A descriptor cursor has no connection, so its checks are off; the
    // switch is tried through a command that reaches one.
    tagVXSQLCMD fake{};
    // Only the conn member of this command is filled: it is the link by which the cursor reaches
    // the connection, its check switch and its error text.
    fake.conn = conn.get();
    if (c.check_on) {
      cur->cmd = &fake;
      vxsqlSetTypeCheckOnGet(conn.get(), 1);
    } else {
      // The connection is shared by the cases, so the switch is set in both branches and does not
      // leak from one case into the next.
      vxsqlSetTypeCheckOnGet(conn.get(), 0);
    }
    ASSERT_EQ(vxsqlNext(cur), 0);
    char shown[64] = {};
    int rc = 0;
    if (!strcmp(c.getter, "int")) {
      int v = 0;
      rc = vxsqlGetInteger(cur, 0, &v);
      snprintf(shown, sizeof shown, "%d", v);
    } else if (!strcmp(c.getter, "char")) {
      rc = vxsqlGetChar(cur, 0, shown);
    } else if (!strcmp(c.getter, "money")) {
      tpe_num_t v{};
      rc = vxsqlGetMoney(cur, 0, &v);
      vxsqlNumericToString(&v, shown, sizeof shown);
    } else if (!strcmp(c.getter, "float")) {
      double v = 0;
      rc = vxsqlGetFloat(cur, 0, &v);
      snprintf(shown, sizeof shown, "%g", v);
    }
    EXPECT_EQ(rc, c.rc);
    // A null expectation means the getter failed, and what it left in the variable is not
    // compared.
    if (c.shown) {
      EXPECT_STREQ(shown, c.shown);
    }
    if (c.rc == -20008 && c.check_on) {
      EXPECT_STREQ(vxsqlGetErrorMessage(conn.get()), "Invalid column type");
    }
    // The command lives on the stack of this pass, so the link is cut before the cursor is freed
    // and before the command goes out of scope.
    cur->cmd = nullptr;
    EXPECT_EQ(vxsqlNext(cur), 100);  // one row, then the end
    vxsqlFreeCursor(cur);
  }
}

TEST(Api, GetCharOfATextColumnCopiesTheStoredText) {
  // A VARCHAR column hands back its stored text and terminator only.
  Column vc(21, 40, "abc", 4);
  tagVXSQLCURSOR *c2 = vxsqlNewDACursor(vc.a);
  ASSERT_EQ(vxsqlNext(c2), 0);
  char small[8];
  // The filler shows how far the getter writes. Three characters and the terminator take places 0
  // to 3, so place 4 must still hold "z" although the column is 40 bytes long.
  memset(small, 'z', sizeof small);
  ASSERT_EQ(vxsqlGetChar(c2, 0, small), 0);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(small[4], 'z');
  vxsqlFreeCursor(c2);
}

TEST(Api, ATextCutByItsTargetSetsTheTruncationWarning) {
  // The copy rule keeps at most the target's bytes; the cut is no longer
  // silent: sqlwarn places 0 and 1 become "W" in the status area, and a
  // text that fits leaves them blank.
  struct Case {
    int type;   // the getter's type: the column's (a copy) or another text type (a conversion)
    int size;
    bool cut;
  };
  // "abcde" needs six bytes with its terminator. Size 6 therefore fits and 5 is a cut on the
  // copying path of type 21; the converting path of type 1 is tried with 6 and 3.
  const Case kCases[] = {{21, 10, false}, {21, 6, false}, {21, 5, true}, {1, 6, false}, {1, 3, true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.size);
    Column vc(21, 40, "abcde", 6);
    tagVXSQLCURSOR *cur = vxsqlNewDACursor(vc.a);
    sqlca_t ca;
    tpe_sqlc_clear(&ca);
    // Blanks are the "no warning" state that the checks below expect, so they are written
    // explicitly after the area has been cleared.
    memset(ca.sqlwarn, ' ', sizeof ca.sqlwarn);
    cur->ca = &ca;
    ASSERT_EQ(vxsqlNext(cur), 0);
    char out[16] = {};
    EXPECT_EQ(vxsql::vxsqlGetField(cur, 0, c.type, out, c.size), 0);
    EXPECT_EQ(ca.sqlwarn[0], c.cut ? 'W' : ' ');
    EXPECT_EQ(ca.sqlwarn[1], c.cut ? 'W' : ' ');
    // The status area is a local of this pass and only lent to the cursor, so it is taken back
    // before the cursor is freed.
    cur->ca = nullptr;
    vxsqlFreeCursor(cur);
  }
}

TEST(Api, GetterArgumentsAndMetadata) {
  const int32_t v = 5;
  Column col(4, 4, &v, 4);
  // Too large for a signed 16-bit number: the older precision call stops at 32767, while the X
  // form returns the full 100000.
  col.a->sqlprecision[0] = 100000;
  snprintf(col.a->sqltable[0], 65, "orders");
  int out = 0;
  EXPECT_EQ(vxsqlGetInteger(nullptr, 0, &out), -20008);
  tagVXSQLCURSOR *cur = vxsqlNewDACursor(col.a);
  EXPECT_EQ(vxsqlGetInteger(cur, 3, &out), -20068);
  EXPECT_EQ(vxsqlGetColumnPrecision(cur, 0), 32767);
  EXPECT_EQ(vxsqlGetColumnPrecisionX(cur, 0), 100000);
  char buf[16];
  // The buffer needs room for the terminator as well: "orders" has six characters, so 6 is refused
  // and 7 is enough.
  EXPECT_EQ(vxsqlGetTableName(cur, 0, buf, 6), -20011);  // exactly the name's length
  EXPECT_EQ(vxsqlGetTableName(cur, 0, buf, 7), 0);
  EXPECT_STREQ(buf, "orders");
  EXPECT_EQ(vxsqlGetBaseTableName(cur, 0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(vxsqlGetColumnTitle(cur, 0, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "col");
  EXPECT_EQ(vxsqlGetColumnTitle(cur, 0, buf, 3), -20011);
  EXPECT_EQ(vxsqlGetColumnNameLen(cur, 0), 3);
  EXPECT_EQ(vxsqlGetColumnName(cur, 1), nullptr);
  // An indicator of -1 marks the value as NULL, and a getter then returns -20144 without a value.
  // The column's bytes are still there, so setting it back to 0 makes the value readable again.
  col.ind = -1;
  EXPECT_EQ(vxsqlIsColumnNull(cur, 0), 1);
  EXPECT_EQ(vxsqlGetInteger(cur, 0, &out), -20144);
  col.ind = 0;
  // A missing data pointer with an indicator of 0 is a different failure from NULL and has its own
  // code. Clearing the pointer loses nothing, as the vector still owns the bytes.
  col.a->sqldata[0] = nullptr;
  EXPECT_EQ(vxsqlGetInteger(cur, 0, &out), -20016);
  int total = 0;
  EXPECT_EQ(vxsqlGetBlob(cur, 0, buf, 4, 0, &total), -20133);
  EXPECT_EQ(vxsqlGetNChar(cur, 0, buf), -20008);
  vxsqlFreeCursor(cur);
  // Without an area every metadata call records "Invalid cursor hanlde".
  Conn conn(vxsqlNewConnection());
  // Lends the cursor a connection, so that the message each refused call records can be read; the
  // cursor itself has no descriptor to work on.
  tagVXSQLCMD fake{};
  fake.conn = conn.get();
  tagVXSQLCURSOR *empty = vxsqlNewDACursor(nullptr);
  empty->cmd = &fake;
  EXPECT_EQ(vxsqlGetColumnType(empty, 0), 0);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn.get()), "Invalid cursor hanlde");
  EXPECT_EQ(vxsqlNext(empty), -20068);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn.get()), "Invalid SQL cursor handle");
  EXPECT_EQ(vxsqlGetBinary(empty, 0, buf), -20068);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn.get()), "Invalid Cursor handle");
  EXPECT_EQ(vxsqlGetBytes(empty, 0, buf, 4), -1);
  empty->cmd = nullptr;
  vxsqlFreeCursor(empty);
}

// A command with a parameter area of the given items and rows, as a
// prepare leaves it, without a server.
class Params : public ::testing::Test {
 protected:
  // Fills in what a prepare would: types, lengths and names p0, p1 and so on, then the number of
  // rows. The buffers are allocated last, because their size follows from those entries. It may be
  // called once per test, as TearDown frees a single command.
  void make(std::initializer_list<std::pair<int, int>> items, int rows) {
    conn_.reset(vxsqlNewConnection());
    cmd_ = vxsqlNewCommand(conn_.get());
    sqlda *a = sqld_alloc(static_cast<int>(items.size()), 65);
    int i = 0;
    for (auto [type, len] : items) {
      a->sqltype[i] = static_cast<int16_t>(type);
      a->sqllen[i] = len;
      a->sqlparammode[i] = 1;
      snprintf(a->sqlname[i], 65, "p%d", i);
      i++;
    }
    a->sqld = static_cast<int16_t>(items.size());
    a->sqlarrsz = static_cast<int16_t>(rows);
    ASSERT_EQ(vxsqlAllocSqldaData(a), 0);
    cmd_->params = a;
    // TearDown has no call that frees the area itself; the flag marks it as allocated for the
    // command, which is freed there.
    cmd_->flags |= kCmdParamsAlloc;
    cmd_->batch_size = rows;
  }
  void TearDown() override {
    // The command goes first, since it refers to the connection it was made on.
    vxsqlFreeCommand(cmd_);
    conn_.reset();
  }
  // The rows of a parameter lie one behind the other at a distance of sqllen. A setter may widen
  // the parameter and so change both buffer and distance, which is why the address is worked out
  // anew at each use and must not be kept.
  const char *slot(int i, int row) { return cmd_->params->sqldata[i] + row * cmd_->params->sqllen[i]; }
  Conn conn_;
  tagVXSQLCMD *cmd_ = nullptr;
};

TEST_F(Params, TextWidensAndBinaryIsBounded) {
  // The VARCHAR of 11 holds ten characters and a terminator, so the 15 characters set below do not
  // fit. The binary parameter of 12 bytes has four for the length in front and room for eight of
  // data.
  make({{21, 11}, {1, 8}, {12, 12}}, 2);
  ASSERT_EQ(vxsqlSetCharParameter(cmd_, 0, 21, 0, "first", 5), 0);
  // Moves to the second row by hand; the setters write to the row that batch_index names.
  cmd_->batch_index = 1;
  // 15 characters without a terminator: every row widens to 16 bytes.
  ASSERT_EQ(vxsqlSetCharParameter(cmd_, 0, 21, 0, "fifteen chars!!", 15), 0);
  EXPECT_EQ(cmd_->params->sqllen[0], 16);
  // The first row was written at the old distance of 11 and now has to be found at 16, so widening
  // must move the rows already set.
  EXPECT_STREQ(slot(0, 0), "first");
  EXPECT_STREQ(slot(0, 1), "fifteen chars!!");
  // Four bytes that end in a NUL take four bytes and no terminator.
  ASSERT_EQ(vxsqlSetCharParameter(cmd_, 1, 1, 0, "abc\0", 4), 0);
  EXPECT_EQ(cmd_->params->sqllen[1], 8);
  ASSERT_EQ(vxsqlSetBinaryParameter(cmd_, 2, 0, "12345678", 8), 0);
  // Unlike text, a binary value does not widen its parameter: 4 + 9 bytes exceed 12, and the value
  // set just before stays in place.
  EXPECT_EQ(vxsqlSetBinaryParameter(cmd_, 2, 0, "123456789", 9), -20052);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn_.get()), "Parameter length exceeds specified size");
  uint32_t n;
  // The length stands in the first four bytes of the row, in the machine's byte order. It is
  // copied out because a character buffer need not be aligned for an integer.
  memcpy(&n, slot(2, 1), 4);
  EXPECT_EQ(n, 8u);
}

TEST_F(Params, TypedSettersAndTheConversionPath) {
  make({{13, 1}, {5, 4}, {1, 12}, {10, 10}, {4, 4}}, 1);
  // A BIT parameter has one byte, so the low byte 03 of 0x1203 is what remains.
  ASSERT_EQ(vxsqlSetIntegerParameter(cmd_, 0, TPE_BIT, 0, 0x1203), 0);
  EXPECT_EQ(static_cast<unsigned char>(*slot(0, 0)), 0x03);
  ASSERT_EQ(vxsqlSetFloatParameter(cmd_, 1, TPE_REAL, 0, 0.1), 0);
  float f;
  memcpy(&f, slot(1, 0), 4);
  // The double 0.1 is narrowed to a 4-byte float. Comparing with 0.1f is exact, because both went
  // through the same rounding.
  EXPECT_EQ(f, 0.1f);
  // An integer into a CHAR parameter goes as text unless types are checked.
  ASSERT_EQ(vxsqlSetIntegerParameter(cmd_, 2, TPE_INTEGER, 0, 1234), 0);
  EXPECT_STREQ(slot(2, 0), "1234");
  vxsqlSetTypeCheckOnGet(conn_.get(), 1);
  EXPECT_EQ(vxsqlSetIntegerParameter(cmd_, 2, TPE_INTEGER, 0, 99), -20008);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn_.get()), "Invalid parameter type");
  // The checks go off again, since the text values set below depend on conversion to TIMESTAMP and
  // INTEGER.
  vxsqlSetTypeCheckOnGet(conn_.get(), 0);
  // A TIMESTAMP text that does not convert leaves the row as it was.
  std::string before(slot(3, 0), 10);
  EXPECT_LT(vxsqlSetParameterAsString(cmd_, 3, "not a time"), 0);
  EXPECT_EQ(std::string(slot(3, 0), 10), before);
  ASSERT_EQ(vxsqlSetParameterAsString(cmd_, 3, "2024-02-29 10:11:12"), 0);
  ASSERT_EQ(vxsqlSetParameterAsString(cmd_, 4, "77"), 0);
  int32_t v;
  memcpy(&v, slot(4, 0), 4);
  EXPECT_EQ(v, 77);
  // A null text sets the parameter to NULL and is not an error.
  ASSERT_EQ(vxsqlSetParameterAsString(cmd_, 4, nullptr), 0);
  EXPECT_EQ(vxsqlIsParameterNull(cmd_, 4), 1);
  EXPECT_EQ(vxsqlGetParameterIndexByName(cmd_, "p4"), 4);
  // Names are compared with regard to case, and -1 stands for "not found", as 0 is a valid index.
  EXPECT_EQ(vxsqlGetParameterIndexByName(cmd_, "P4"), -1);
  EXPECT_EQ(vxsqlGetParameterCount(cmd_), 5);
}

TEST_F(Params, RefusalsAndTheirTexts) {
  make({{4, 4}, {14, 64}}, 1);
  const int32_t one = 1;
  struct Case {
    const char *what;
    int index, type, length, isnull;
    const void *data;
    int rc;
    const char *text;
  };
  const Case kCases[] = {
      {"index out of range", 2, 4, 4, 0, &one, -20068, "Invalid parameter number"},
      {"null data", 0, 4, 4, 0, nullptr, -20068, "Invalid NULL parameter passed to vxsqlSetParameter"},
      {"length 0", 0, 4, 0, 0, &one, -20068, "Invalid length"},
      {"a long parameter", 1, 21, 4, 0, "abcd", -20008, "Invalid parameter type"},
      {"a long type given", 0, 15, 4, 0, &one, -20008, "Invalid parameter type"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    // The connection keeps its last error, so it is cleared first; otherwise a refusal that
    // records nothing would pass with the text of the case before.
    vxsqlClearError(conn_.get());
    EXPECT_EQ(vxsqlSetParameter(cmd_, c.index, c.type, c.length, c.isnull, c.data), c.rc);
    EXPECT_STREQ(vxsqlGetErrorMessage(conn_.get()), c.text);
  }
  EXPECT_EQ(vxsqlSetBlob(cmd_, 0, "x", 1, 0), -20008);
  // The type given has to be one of the integer types. FLOAT is refused as a bad argument, -20068,
  // before any conversion is considered.
  EXPECT_EQ(vxsqlSetIntegerParameter(cmd_, 0, TPE_FLOAT, 0, 1), -20068);
  EXPECT_EQ(vxsqlSetParameterScale(cmd_, 9, 2), -20068);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn_.get()), "Invalid argument to vxsqlSetParameterScale");
  // The precision is kept in 16 bits: of 0x18000 the part 0x8000 remains, which reads back as
  // -32768.
  EXPECT_EQ(vxsqlSetParameterPrecision(cmd_, 0, 0x18000), 0);
  EXPECT_EQ(vxsqlGetParameterPrecisionX(cmd_, 0), -32768);  // 16 bits, sign-extended
  // Past the batch's rows every setter is refused.
  EXPECT_EQ(vxsqlNextBatchItem(cmd_), 1);
  EXPECT_EQ(vxsqlNextBatchItem(cmd_), -1);
  EXPECT_EQ(vxsqlSetIntegerParameter(cmd_, 0, TPE_INTEGER, 0, 5), -20068);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn_.get()), "End Of batch buffer reached");
}

TEST(Api, ListBatchSumAndSmallCalls) {
  tagVXSQLIST *l = vxsql::vxsqlListAlloc();
  int items[40];
  // The list starts with room for 32 pointers and returns the index of the added one. The 33rd
  // entry does not fit and doubles the room to 64.
  for (int i = 0; i < 32; i++) EXPECT_EQ(vxsql::vxsqlListAdd(l, &items[i]), i);
  EXPECT_EQ(l->capacity, 32);
  EXPECT_EQ(vxsql::vxsqlListAdd(l, &items[32]), 32);
  EXPECT_EQ(l->capacity, 64);
  // An index equal to the count is one past the end and refused. Deleting entry 0 moves the rest
  // down by one, so the second pointer comes first and the vacated place 32 is cleared.
  EXPECT_EQ(vxsql::vxsqlListDelete(l, l->count), -1);
  EXPECT_EQ(vxsql::vxsqlListDelete(l, 0), 0);
  EXPECT_EQ(l->items[0], &items[1]);
  EXPECT_EQ(l->items[32], nullptr);
  vxsql::vxsqlListFree(l);

  struct Case {
    std::vector<int32_t> counts;
    int32_t affected;
  };
  // Row counts are added up, but a negative entry is a status that replaces the sum: of 2, -20101
  // and 5 the result is -20101, not a total. An empty batch affects 0 rows.
  const Case kCases[] = {{{1, 1, 1}, 3}, {{1, 1, -2}, -2}, {{2, -20101, 5}, -20101}, {{}, 0}};
  for (const auto &c : kCases) {
    sqlda *a = sqld_alloc(2, 0);
    a->sqllen[1] = 4;
    std::vector<int32_t> v = c.counts;
    // The extra element gives an empty case a valid address, because data() of an empty vector may
    // be null. It lies behind the counted rows and does not enter the sum.
    v.push_back(0);
    a->sqldata[1] = reinterpret_cast<char *>(v.data());
    EXPECT_EQ(vxsql::batch_affected(a, 1, static_cast<int>(c.counts.size())), c.affected);
    sqld_free(a);
  }
  EXPECT_EQ(vxsqlAttach(nullptr), -20133);
  EXPECT_EQ(vxsqlIsUnicodeLib(), 0);
  // 2024-02-29 was a Thursday; the packed word holds year, month, day.
  EXPECT_EQ(vxsqlDayOfWeek(2024u | 2u << 16 | 29u << 24), 4);
  // 1.25 times 2 is printed as "2.5", without the trailing zero of 2.50. The comparison reports
  // its order through cmp, negative for a smaller first value, while the return value is just a
  // status.
  tpe_num_t a = num("1.25"), b = num("2"), r{};
  ASSERT_EQ(vxsqlMulNumeric(&a, &b, &r), 0);
  char text[32];
  ASSERT_EQ(vxsqlNumericToString(&r, text, sizeof text), 0);
  EXPECT_STREQ(text, "2.5");
  int cmp = 0;
  EXPECT_EQ(vxsqlCompare(TPE_NUMERIC, &a, 20, &b, 20, &cmp), 0);
  EXPECT_LT(cmp, 0);
}

TEST(Api, SslSettingAndItsBound) {
  Conn c(vxsqlNewConnection());
  ASSERT_EQ(vxsqlSetSSL(c.get(), "C:\\certs\\a.pem"), 0);
  // A colon ends an item in the options text, so a colon inside the setting is stored as "*"; a
  // drive letter would otherwise cut the item short.
  EXPECT_STREQ(c->ssl, "C*\\certs\\a.pem");
  ASSERT_EQ(vxsqlSetSSL(c.get(), "BASIC"), 0);
  EXPECT_STREQ(c->ssl, "BASIC");
  // A setting the 2,000-byte options text cannot hold is refused and
  // leaves the stored one.
  std::string big(1983, 'x');
  EXPECT_EQ(vxsqlSetSSL(c.get(), big.c_str()), -20068);
  EXPECT_STREQ(c->ssl, "BASIC");
  EXPECT_EQ(vxsqlSetSSL(c.get(), std::string(1982, 'y').c_str()), 0);
  // The flag alone stands for a connection here, as none is opened. The over-long text still gives
  // -20068, so the length is tested before the state; a setting of valid length then gives -20254.
  c->flags |= kConnConnected;  // refused while connected, too
  EXPECT_EQ(vxsqlSetSSL(c.get(), big.c_str()), -20068);
  EXPECT_EQ(vxsqlSetSSL(c.get(), "BASIC"), -20254);
  c->flags &= static_cast<uint8_t>(~kConnConnected);
  // The options text of the next connect, with both items and without.
  char options[2000];
  ASSERT_EQ(vxsqlSetSSL(c.get(), "D:/certs/x.pem"), 0);
  // Any value other than 0 that is tried here, such as 3, switches the item on; it appears as ON
  // and not as the number.
  ASSERT_EQ(vxsqlSetPreserveCursor(c.get(), 3), 0);
  vxsql::compose_options(c.get(), options);
  EXPECT_STREQ(options, "SSL=D*/certs/x.pem:PRSRVCUR=ON:");
  ASSERT_EQ(vxsqlSetSSL(c.get(), std::string(1982, 'y').c_str()), 0);
  vxsql::compose_options(c.get(), options);
  // The longest setting together with the cursor item: 4 for "SSL=", 1982, 1 for the colon and 12
  // for "PRSRVCUR=ON:" make 1999 characters, and the terminator fills the 2,000 bytes. This is
  // where the limit of 1982 comes from.
  EXPECT_EQ(strlen(options), 4 + 1982 + 1 + 12u);
  ASSERT_EQ(vxsqlSetSSL(c.get(), nullptr), 0);
  EXPECT_EQ(c->ssl, nullptr);
  ASSERT_EQ(vxsqlSetPreserveCursor(c.get(), 0), 0);
  vxsql::compose_options(c.get(), options);
  EXPECT_STREQ(options, "");
}

class ApiServer : public ::testing::Test {
 protected:
  // Starts a server with the given extra arguments and connects to it. A test calls this itself,
  // because the arguments and the environment differ; a failed connect shows the library's own
  // message.
  void start(std::vector<std::string> extra = {}) {
    s_ = std::make_unique<SqlStandIn>(extra);
    ASSERT_GT(s_->port(), 0);
    conn_.reset(vxsqlNewConnection());
    ASSERT_EQ(vxsqlConnect(conn_.get(), s_->connstr().c_str(), "N", "pw1"), 0) << vxsqlGetErrorMessage(conn_.get());
  }
  // Declared before the connection, so it is destroyed after it, and the connection closes while
  // the server is still running.
  std::unique_ptr<SqlStandIn> s_;
  Conn conn_;
};

TEST_F(ApiServer, CallOfAStoredProcedureBringsBackItsOutputParameter) {
  // CALL end to end through the direct API against the stand-in's test
  // procedure vxsql_double(in x, out doubled): the call is prepared as a
  // procedure, executed with the input value, and its output comes back
  // into the command's parameter area; no result set.
  start({"--test-procedures"});
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlPrepare(cmd, "call vxsql_double(?, ?)"), 0) << vxsqlGetErrorMessage(conn_.get());
  ASSERT_NE(cmd->params, nullptr);
  ASSERT_EQ(cmd->params->sqld, 2);
  struct Case {
    int32_t in, out;
  };
  const Case kCases[] = {{21, 42}, {-7, -14}, {0, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.in);
    ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, c.in), 0);
    // The output parameter starts with a value that no case expects. If the execution left it
    // untouched, the comparison would show 12345.
    ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 1, TPE_INTEGER, 0, 12345), 0);
    tagVXSQLCURSOR *cur = nullptr;
    ASSERT_EQ(vxsqlExecute(cmd, &cur), 0) << vxsqlGetErrorMessage(conn_.get());
    // The call returns its result through the parameter area, so no cursor is made even though an
    // address for one was passed.
    EXPECT_EQ(cur, nullptr);
    int32_t got = 0;
    memcpy(&got, cmd->params->sqldata[1], 4);
    EXPECT_EQ(got, c.out);
  }
  vxsqlFreeCommand(cmd);
}

TEST_F(ApiServer, CursorsReadAheadKeepTheirRowsAndOrder) {
  // vxsqlNext's blocks are read ahead: a cursor read while another command
  // runs between its blocks, a commit, and a cursor freed mid-way and its
  // command executed again each give every row of their own result once.
  start();
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE ra(i integer)"), 0) << vxsqlGetErrorMessage(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "INSERT INTO ra WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r "
                                    "WHERE x < 3000) SELECT x FROM r"),
            0);
  tagVXSQLCMD *q = vxsqlNewCommand(conn_.get()), *other = vxsqlNewCommand(conn_.get());
  // Blocks of 100 rows make the 3,000 rows arrive in many fetches, so there are block borders for
  // the other statements to fall on.
  vxsqlSetTupleCount(q, 100);
  // Reaches through the environment to the network handle in use, to be able to see whether a
  // read-ahead reply is still on its way.
  db_zm_hdl_t *z = conn_->env->slot_of(zm_get_curdbhdl(conn_->env));
  ASSERT_TRUE(z && z->rq() && z->rq()->nethdl());
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ASSERT_EQ(vxsqlPrepare(q, "SELECT i FROM ra ORDER BY i"), 0);
    tagVXSQLCURSOR *cur = nullptr;
    ASSERT_EQ(vxsqlExecute(q, &cur), 0) << vxsqlGetErrorMessage(conn_.get());
    const int stop = round == 0 ? 1500 : 3000;  // the first round frees its cursor mid-way
    bool seen = false;
    int n = 0, v = 0;
    while (n < stop && vxsqlNext(cur) == 0) {
      ASSERT_EQ(vxsqlGetInteger(cur, 0, &v), 0);
      ASSERT_EQ(v, n + 1);
      // Noted at any row, since a reply may or may not be outstanding at a given moment. One
      // sighting proves that reading ahead took place; without it the test would pass with plain
      // fetches too.
      seen |= z->rq()->nethdl()->ahead_outstanding();
      // Runs another command at rows 700 and 1400, and in the second round also at 2100 and 2800.
      // The update matches no row, as the table starts at 1, so it uses the connection without
      // changing the data being read.
      if (++n % 700 == 0) {
        ASSERT_EQ(vxsqlExecuteDirect(other, "UPDATE ra SET i = i WHERE i = 0"), 0);
      }
      // Reached in the second round only, as the first stops at 1500. The cursor has to go on with
      // row 2201 after the commit.
      if (n == 2200) {
        ASSERT_EQ(vxsqlCommit(conn_.get()), 0);
      }
    }
    EXPECT_EQ(n, stop);
    EXPECT_TRUE(seen);
    // In the first round 1,500 rows are still unread here. The next round prepares and executes
    // the same command, which must start at row 1 and see nothing left over from this result.
    vxsqlFreeCursor(cur);
  }
  vxsqlFreeCommand(other);
  vxsqlFreeCommand(q);
  vxsqlFreeCommand(cmd);
}

TEST_F(ApiServer, StatementIdentifiersNeverRepeat) {
  start();
  tagVXSQLCMD *a = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlPrepare(a, "SELECT 1"), 0);
  const tpe_uuid__t first = a->stmt_id;
  ASSERT_EQ(vxsqlPrepare(a, "SELECT 2"), 0);
  // Two prepares of one command differ by one in time_low. The lower 16 bits of the command's
  // address go into time_mid, so the identifier depends on the command as well as on the count.
  EXPECT_EQ(a->stmt_id.time_low, first.time_low + 1);
  EXPECT_EQ(a->stmt_id.node[0], 2);
  EXPECT_EQ(a->stmt_id.node[1], 1);
  EXPECT_EQ(a->stmt_id.time_mid, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(a)));
  vxsqlFreeCommand(a);
}

TEST_F(ApiServer, ExecuteEndsWithMinus30001WhenCancelled) {
  start({"--delay", "20000"});
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlPrepare(cmd, "CREATE TABLE slow(a integer)"), 0);
  // The main thread is blocked in vxsqlExecute, so the cancel has to come from a second one. The
  // 200 ms give the execution time to reach the server and start waiting.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    zm_cancel(conn_->env, zm_get_curdbhdl(conn_->env), nullptr);
  });
  auto t0 = std::chrono::steady_clock::now();
  int rc = vxsqlExecute(cmd, nullptr);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  // Joined before the checks: a thread still joinable at its destruction ends the program, and it
  // uses the connection by reference.
  canceller.join();
  EXPECT_EQ(rc, -30001);
  // The server would answer after 20 seconds. Coming back within a second of the cancel shows that
  // the wait was cut short and not merely relabelled at its end.
  EXPECT_LT(ms, 200 + 1000);
  vxsqlFreeCommand(cmd);
}

TEST_F(ApiServer, AServerWithoutFunction10GetsTheOlderExecute) {
  start({"--fault", "no-fn10"});
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE old(a integer)"), 0) << vxsqlGetErrorMessage(conn_.get());
  ASSERT_EQ(vxsqlPrepare(cmd, "INSERT INTO old VALUES (?)"), 0);
  ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 7), 0);
  ASSERT_EQ(vxsqlExecute(cmd, nullptr), 0) << vxsqlGetErrorMessage(conn_.get());
  EXPECT_EQ(vxsqlAffectedRows(cmd), 1);
  std::string t = s_->trace();
  // The search starts from the last request for function 10, so the request for function 2 that is
  // found must have followed it. The line feed in the text keeps 2 from matching a longer number.
  size_t ten = t.rfind("request netfns 10\n");
  ASSERT_NE(ten, std::string::npos) << t;
  EXPECT_NE(t.find("request netfns 2\n", ten), std::string::npos) << t;
  vxsqlFreeCommand(cmd);
}

TEST_F(ApiServer, CursorOverSharedMemoryAndDetachedReads) {
  char tmpl[] = "/tmp/sqlapishm-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // Set before start, because the choice between TCP and shared memory is made while connecting;
  // the trace line checked below confirms it.
  setenv("VEXEL_SHMEM_DIRECTORY", dir.c_str(), 1);
  start({"--shm-dir", dir});
  EXPECT_NE(s_->trace().find("attach N demo shm"), std::string::npos) << s_->trace();
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE m(i integer, s varchar(8))"), 0);
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "INSERT INTO m VALUES (1, 'one'), (2, 'two'), (3, NULL)"), 0);
  // With two rows per block the three rows need a second fetch, so the reads below cross a block
  // border.
  ASSERT_EQ(vxsqlSetTupleCount(cmd, 2), 0);
  ASSERT_EQ(vxsqlPrepare(cmd, "SELECT i, s FROM m ORDER BY i"), 0);
  tagVXSQLCURSOR *cur = nullptr;
  ASSERT_EQ(vxsqlExecute(cmd, &cur), 0);
  std::string seen;
  while (vxsqlNext(cur) == 0) {
    int i = 0;
    char s[16] = "-";
    ASSERT_EQ(vxsqlGetInteger(cur, 0, &i), 0);
    // Reading a NULL returns an error, so it is tested first. The text then keeps its "-", which
    // gives "3-" for the third row.
    if (!vxsqlIsColumnNull(cur, 1)) {
      ASSERT_EQ(vxsqlGetChar(cur, 1, s), 0);
    }
    seen += std::to_string(i) + s + " ";
  }
  EXPECT_EQ(seen, "1one 2two 3- ");
  EXPECT_EQ(vxsqlAffectedRows(cmd), 3);
  // A cursor whose command is gone reads its block and then ends.
  ASSERT_EQ(vxsqlPrepare(cmd, "SELECT i FROM m ORDER BY i"), 0);
  tagVXSQLCURSOR *second = nullptr;
  ASSERT_EQ(vxsqlExecute(cmd, &second), 0);
  // The first block, rows 1 and 2, is already with the cursor when its command goes. Both can
  // still be read; row 3 would need another fetch, for which there is no command any more, so the
  // cursor reports the end.
  vxsqlFreeCommand(cmd);
  ASSERT_EQ(vxsqlNext(second), 0);
  int i = 0;
  EXPECT_EQ(vxsqlGetInteger(second, 0, &i), 0);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(vxsqlNext(second), 0);
  EXPECT_EQ(vxsqlNext(second), 100);
  vxsqlFreeCursor(second);
  vxsqlFreeCursor(cur);
  // The connection and then the server are taken down by hand, as their directory is removed next,
  // before the fixture would destroy them.
  conn_.reset();
  s_.reset();
  unsetenv("VEXEL_SHMEM_DIRECTORY");
  (void)!system(("rm -rf " + dir).c_str());
}

TEST_F(ApiServer, CommandEdgeCases) {
  start();
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE e(k integer PRIMARY KEY, v varchar(5))"), 0);
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "INSERT INTO e VALUES (1, 'a')"), 0);
  // Commits the table and its first row, so that the abort further down cannot take them away.
  ASSERT_EQ(vxsqlCommit(conn_.get()), 0);
  // No markers: no parameter area, whatever the batch asked for.
  ASSERT_EQ(vxsqlPrepareBatch(cmd, "DELETE FROM e WHERE k = 99", 10), 0);
  // The batch of 10 does not apply without markers: one step is granted and the second returns -1,
  // as with a single row.
  EXPECT_EQ(vxsqlGetParameterCount(cmd), 0);
  EXPECT_EQ(vxsqlNextBatchItem(cmd), 1);
  EXPECT_EQ(vxsqlNextBatchItem(cmd), -1);
  // An update of no row: 0, nothing affected, executed.
  ASSERT_EQ(vxsqlPrepare(cmd, "UPDATE e SET v = 'b' WHERE k = 42"), 0);
  EXPECT_EQ(vxsqlExecute(cmd, nullptr), 0);
  EXPECT_EQ(vxsqlAffectedRows(cmd), 0);
  EXPECT_TRUE(cmd->flags & kCmdExecuted);
  // A batch of a query with a marker is refused; without one it prepares
  // with a batch of 1.
  EXPECT_EQ(vxsqlPrepareBatch(cmd, "SELECT v FROM e WHERE k = ?", 5), -20133);
  // A refused prepare leaves nothing of the statement before it: the command is unprepared and has
  // no statement, so it cannot run the old text by mistake.
  EXPECT_FALSE(cmd->flags & kCmdPrepared);
  EXPECT_EQ(cmd->stmt, nullptr);
  ASSERT_EQ(vxsqlPrepareBatch(cmd, "SELECT v FROM e", 5), 0);
  EXPECT_EQ(cmd->batch_size, 1);
  // A query without rows still gives a cursor; close without a result
  // keeps the command prepared.
  ASSERT_EQ(vxsqlPrepare(cmd, "SELECT v FROM e WHERE k = 7"), 0);
  EXPECT_EQ(vxsqlClose(cmd), 0);
  EXPECT_TRUE(cmd->flags & kCmdPrepared);
  tagVXSQLCURSOR *cur = nullptr;
  ASSERT_EQ(vxsqlExecute(cmd, &cur), 0);
  ASSERT_NE(cur, nullptr);
  EXPECT_EQ(vxsqlNext(cur), 100);
  vxsqlFreeCursor(cur);
  // The refusal comes back as an argument error; a query's rows would have nowhere to go without
  // the cursor address.
  EXPECT_EQ(vxsqlExecute(cmd, nullptr), -20068);  // a query needs its cursor argument
  // Autocommit: a failed execution aborts and returns its own code.
  vxsqlSetAutoCommit(conn_.get(), 1);
  ASSERT_EQ(vxsqlPrepare(cmd, "INSERT INTO e VALUES (?, 'x')"), 0);
  // Key 1 is already in the table, so the insert breaks the primary key. The code of the failed
  // insert must survive the abort that follows it.
  ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 1), 0);
  EXPECT_EQ(vxsqlExecute(cmd, nullptr), -20101);
  EXPECT_EQ(vxsqlGetError(conn_.get()), -20101);
  // The command is still prepared after the abort; a new key is enough to run it again.
  ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 2), 0);
  EXPECT_EQ(vxsqlExecute(cmd, nullptr), 0);
  EXPECT_EQ(vxsqlAffectedRows(cmd), 1);
  vxsqlFreeCommand(cmd);
}

// A connection whose requests a script answers: a procedure call that
// returns rows (or none), which SQLite cannot run.
class ProcedureDb : public db_zm_hdl_t {
 public:
  // The base class takes a writable character pointer for its options, so an empty buffer is
  // passed instead of a literal.
  static char *no_options() {
    static char o[520] = "";
    return o;
  }
  // The base is built before the members, so it gets the addresses of scratch_ and rc_ before they
  // are initialised; whatever it stores there is reset when their own initialisers run.
  ProcedureDb() : db_zm_hdl_t("", "u", "p", no_options(), &scratch_, &rc_, nullptr, 0, nullptr, 0, 1) {}
  int columns = 1;
  int executes = 0, opens = 0;
  void prepare(tm_hdl_t *, sql_stmt_t *, sqlca_t *ca) override {
    tpe_sqlc_clear(ca);
    // This text in the status area is what lets the library treat the statement as a procedure
    // call.
    snprintf(ca->dynamic_function, sizeof ca->dynamic_function, "CALL PROCEDURE");
  }
  void execute(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) override {
    tpe_sqlc_clear(ca);
    // The test reads this number back through vxsqlAffectedRows when the call has no result
    // columns.
    ca->sqlerrd[2] = 4;
    ++executes;
  }
  void describe(tm_hdl_t *, sql_stmt_t *, sqlda *out, sqlca_t *ca) override {
    tpe_sqlc_clear(ca);
    // The column count decides the outcome of the call: with one column the library opens a
    // cursor, with 0 it returns none.
    out->sqld = static_cast<int16_t>(columns);
    if (columns) {
      out->sqltype[0] = 4;
      out->sqllen[0] = 4;
      snprintf(out->sqlname[0], 65, "result");
    }
  }
  void zm_open(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) override {
    tpe_sqlc_clear(ca);
    ++opens;
  }
  void fetch(tm_hdl_t *, sql_stmt_t *st, sqlda *out, sqlca_t *ca) override {
    tpe_sqlc_clear(ca);
    // The first fetch delivers one row and later ones the end. The counter is not reset, so one
    // object serves a single result; the test creates a new one for each case.
    if (fetched_++) {
      ca->sqlcode = 100;
      st->end_mark = 100;
      return;
    }
    const int32_t v = 42;
    memcpy(out->sqldata[0], &v, 4);
    out->sqlind[0][0] = 0;
    ca->sqlerrd[3] = 1;
  }
  void zm_close(tm_hdl_t *, sql_stmt_t *, sqlca_t *ca) override { tpe_sqlc_clear(ca); }

 private:
  sqlca_t scratch_{};
  int rc_ = 0;
  int fetched_ = 0;
};

TEST(ApiProcedures, ACallThatReturnsRowsGivesACursor) {
  struct Case {
    const char *what;
    int columns;
  };
  const Case kCases[] = {{"rows", 1}, {"no result columns", 0}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    Conn conn(vxsqlNewConnection());
    ProcedureDb db;
    db.columns = c.columns;
    // The library then sends its requests to this object, and no connect is needed.
    conn->env->current = &db;  // the connection's requests go to the script
    tagVXSQLCMD *cmd = vxsqlNewCommand(conn.get());
    ASSERT_EQ(vxsqlPrepare(cmd, "CALL totals()"), 0);
    EXPECT_EQ(vxsqlIsProcedureCall(cmd), 1);
    // Refused before anything is sent: the count of executions is still 1 after the valid call
    // that follows.
    EXPECT_EQ(vxsqlExecute(cmd, nullptr), -20068);  // a call needs its cursor argument
    tagVXSQLCURSOR *cur = nullptr;
    ASSERT_EQ(vxsqlExecute(cmd, &cur), 0) << vxsqlGetErrorMessage(conn.get());
    EXPECT_EQ(db.executes, 1);
    if (c.columns) {
      ASSERT_NE(cur, nullptr);
      EXPECT_EQ(vxsqlIsSelect(cmd), 1);
      EXPECT_EQ(db.opens, 1);
      ASSERT_EQ(vxsqlNext(cur), 0);
      int v = 0;
      EXPECT_EQ(vxsqlGetInteger(cur, 0, &v), 0);
      EXPECT_EQ(v, 42);
      EXPECT_EQ(vxsqlNext(cur), 100);
      vxsqlFreeCursor(cur);
    } else {
      EXPECT_EQ(cur, nullptr);
      EXPECT_EQ(vxsqlAffectedRows(cmd), 4);
      EXPECT_EQ(db.opens, 0);
    }
    vxsqlFreeCommand(cmd);
    // The object is a local that is destroyed before the connection, so the environment must let
    // go of it first.
    conn->env->current = nullptr;
  }
}

TEST_F(ApiServer, PiecesFillTheLongParametersInMarkerOrder) {
  start();
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE two(id integer, a lvarchar, b lvarbinary)"), 0);
  ASSERT_EQ(vxsqlPrepare(cmd, "INSERT INTO two VALUES (?, ?, ?)"), 0);
  ASSERT_EQ(vxsqlGetParameterType(cmd, 2), TPE_LVARBINARY);
  ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, 1), 0);
  // A long value cannot be set inline.
  EXPECT_EQ(vxsqlSetCharParameter(cmd, 1, TPE_VARCHAR, 0, "x", 1), -20008);
  // The row is inserted first, with the long values still open. The pieces sent by vxsqlSetBlob
  // afterwards belong to this execution.
  ASSERT_EQ(vxsqlExecute(cmd, nullptr), 0);
  ASSERT_EQ(vxsqlSetBlob(cmd, 1, "first ", 6, 0), 0);
  // The offset continues where the first piece of six bytes ended, so the server appends to the
  // same value.
  ASSERT_EQ(vxsqlSetBlob(cmd, 1, "text", 4, 6), 0);
  ASSERT_EQ(vxsqlSetBlob(cmd, 2, "\x00\x01\x02", 3, 0), 0);  // offset 0: the next long parameter
  EXPECT_EQ(vxsqlSetBlob(cmd, 2, "", 0, 0), 0);               // nothing sent
  ASSERT_EQ(vxsqlPrepare(cmd, "SELECT a, length(b), hex(b) FROM two"), 0);
  tagVXSQLCURSOR *cur = nullptr;
  ASSERT_EQ(vxsqlExecute(cmd, &cur), 0);
  ASSERT_EQ(vxsqlNext(cur), 0);
  char text[32] = {};
  int total = 0;
  // One byte is kept back so that the text stays terminated; total tells how many bytes arrived.
  ASSERT_EQ(vxsqlGetBlob(cur, 0, text, sizeof text - 1, 0, &total), 0);
  EXPECT_EQ(std::string(text, static_cast<size_t>(total)), "first text");
  // For a long column the length is that of the current value, the ten bytes of "first text", and
  // not a declared maximum.
  EXPECT_EQ(vxsqlGetColumnLength(cur, 0), 10);
  char len[300], hex[300];  // VARCHAR(255) expressions
  ASSERT_EQ(vxsqlGetChar(cur, 1, len), 0);
  ASSERT_EQ(vxsqlGetChar(cur, 2, hex), 0);
  EXPECT_STREQ(len, "3");
  EXPECT_STREQ(hex, "000102");
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(cmd);
}

TEST(ApiFetchForms, EveryFetchFunctionInBothByteOrders) {
  // Levels below 1400 fetch with functions 5 (a long column) and 12; the
  // current level with 14 and 15. TCP reverses the bytes, shared memory
  // moves them raw.
  struct Case {
    const char *what;
    bool shm;
    const char *level;
    const char *query;
    const char *function;
  };
  // The first two cases differ from the next two in level alone, so they show that the level
  // selects the pair of functions and the long column the one within it. The closing line feed
  // makes the number match as a whole.
  const Case kCases[] = {
      {"tcp, 1401, no long column", false, "1401", "SELECT i, s FROM f ORDER BY i", "request netfns 15\n"},
      {"tcp, 1401, a long column", false, "1401", "SELECT i, s, l FROM f ORDER BY i", "request netfns 14\n"},
      {"tcp, 1300, no long column", false, "1300", "SELECT i, s FROM f ORDER BY i", "request netfns 12\n"},
      {"tcp, 1300, a long column", false, "1300", "SELECT i, s, l FROM f ORDER BY i", "request netfns 5\n"},
      {"shm, 1401", true, "1401", "SELECT i, s FROM f ORDER BY i", "request netfns 15\n"},
      {"shm, 1300, a long column", true, "1300", "SELECT i, s, l FROM f ORDER BY i", "request netfns 5\n"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    char tmpl[] = "/tmp/sqlapiform-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::vector<std::string> args = {"--level", c.level};
    if (c.shm) {
      setenv("VEXEL_SHMEM_DIRECTORY", dir.c_str(), 1);
      args.push_back("--shm-dir");
      args.push_back(dir);
    }
    {
      // The inner block ends the connection and then the server before the variable is unset and
      // the directory removed.
      SqlStandIn s(args);
      ASSERT_GT(s.port(), 0);
      Conn conn(vxsqlNewConnection());
      ASSERT_EQ(vxsqlConnect(conn.get(), s.connstr().c_str(), "N", "pw1"), 0);
      tagVXSQLCMD *cmd = vxsqlNewCommand(conn.get());
      ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE f(i integer, s varchar(6), l lvarchar)"), 0);
      ASSERT_EQ(vxsqlExecuteDirect(cmd, "INSERT INTO f VALUES (1, 'a', 'long a'), (2, NULL, NULL), (-3, 'c', 'c')"), 0);
      // Three rows at two per block take two fetches, and the second brings a block that is not
      // full.
      ASSERT_EQ(vxsqlSetTupleCount(cmd, 2), 0);
      ASSERT_EQ(vxsqlPrepare(cmd, c.query), 0);
      tagVXSQLCURSOR *cur = nullptr;
      ASSERT_EQ(vxsqlExecute(cmd, &cur), 0) << vxsqlGetErrorMessage(conn.get());
      std::string seen;
      while (vxsqlNext(cur) == 0) {
        int i = 0;
        char text[16] = "-";
        EXPECT_EQ(vxsqlGetInteger(cur, 0, &i), 0);
        if (!vxsqlIsColumnNull(cur, 1)) {
          EXPECT_EQ(vxsqlGetChar(cur, 1, text), 0);
        }
        seen += std::to_string(i) + text;
        if (vxsqlGetColumnCount(cur) == 3) {
          char piece[16] = {};
          int total = -1;
          if (vxsqlIsColumnNull(cur, 2)) {
            seen += "/null";
          } else {
            EXPECT_EQ(vxsqlGetBlob(cur, 2, piece, sizeof piece - 1, 0, &total), 0);
            // The reply counts the bytes of the piece, which has no terminator of its own. A total
            // that was not set stays at -1 and is taken as 0, as a negative length would become a
            // huge one.
            seen += "/" + std::string(piece, static_cast<size_t>(total > 0 ? total : 0));
          }
        }
        seen += " ";
      }
      const bool long_column = vxsqlGetColumnCount(cur) == 3;
      // The rows come sorted by number, -3 first. A wrong byte order would show in the integers,
      // and a misplaced indicator in the "-" and "/null" of row 2.
      EXPECT_EQ(seen, long_column ? "-3c/c 1a/long a 2-/null " : "-3c 1a 2- ");
      vxsqlFreeCursor(cur);
      vxsqlFreeCommand(cmd);
      EXPECT_NE(s.trace().find(c.function), std::string::npos) << s.trace();
    }
    if (c.shm) unsetenv("VEXEL_SHMEM_DIRECTORY");
    (void)!system(("rm -rf " + dir).c_str());
  }
}

// Frees a routine record together with what hangs on it. A test that lends such a record its own
// arrays has to clear those pointers before the deleter runs.
struct ProcDeleter {
  void operator()(px_stpdump_t *p) const { vxsqlFreeProcInfo(p); }
};
using Proc = std::unique_ptr<px_stpdump_t, ProcDeleter>;

TEST_F(ApiServer, RoutinesDeployedAndDumpedBack) {
  start();
  // A routine of kind 0 deployed field by field, with two columns.
  Proc out(vxsqlNewProcInfo("owner", "calc", 0));
  ASSERT_NE(out, nullptr);
  // Local arrays serve as the record's columns, and the second routine below uses them as well.
  // Neither record owns them.
  px_proccol_t cols[2] = {};
  cols[0].pc_num = 1;
  snprintf(cols[0].pc_name, 65, "amount");
  snprintf(cols[0].pc_text, 65, "numeric(10,2)");
  cols[0].pc_code = 2;
  cols[0].pc_len = 20;
  cols[0].pc_flag = 1;
  char extra[] = "in";
  cols[0].pc_extra = extra;
  cols[1].pc_num = 2;
  snprintf(cols[1].pc_name, 65, "total");
  out->cols = cols;
  out->ncols = 2;
  char body[] = "\x01\x02body";
  out->body = body;
  out->body_len = 6;
  char text_a[] = "text a";
  out->text_a = text_a;
  snprintf(out->text_d, sizeof out->text_d, "%s", "a description");
  out->flag2 = 1;
  out->value = 7;
  ASSERT_EQ(vxsqlDeployStp(conn_.get(), out.get()), 0) << vxsqlGetErrorMessage(conn_.get());
  EXPECT_NE(s_->trace().find("request pxfns 3\n"), std::string::npos);

  Proc back(vxsqlNewProcInfo("owner", "calc", 0));
  // Read into a fresh record, so the values compared below have come from the server and not from
  // the one deployed.
  ASSERT_EQ(vxsqlDumpStp(conn_.get(), back.get()), 0) << vxsqlGetErrorMessage(conn_.get());
  EXPECT_EQ(back->kind, 0);
  EXPECT_EQ(back->value, 7);
  ASSERT_EQ(back->ncols, 2);
  EXPECT_STREQ(back->cols[0].pc_name, "amount");
  EXPECT_STREQ(back->cols[0].pc_text, "numeric(10,2)");
  EXPECT_EQ(back->cols[0].pc_code, 2);
  EXPECT_EQ(back->cols[0].pc_len, 20);
  EXPECT_EQ(back->cols[0].pc_flag, 1);
  EXPECT_STREQ(back->cols[0].pc_extra, "in");
  EXPECT_STREQ(back->cols[1].pc_name, "total");
  EXPECT_EQ(back->body_len, 6);
  EXPECT_EQ(memcmp(back->body, body, 6), 0);
  EXPECT_STREQ(back->text_a, "text a");
  EXPECT_STREQ(back->text_d, "a description");
  EXPECT_EQ(back->flag1, 0);
  EXPECT_EQ(back->flag2, 1);
  EXPECT_STREQ(back->ident2, "calc");

  // Raw: the image of the record's wire form, then a record that already
  // holds one gets it back with length 0; no raw bit stays behind.
  Proc raw(vxsqlNewProcInfo("owner", "calc", 0));
  void *image = nullptr;
  int length = -1;
  ASSERT_EQ(vxsqlDumpStpRaw(conn_.get(), raw.get(), &image, &length), 0);
  ASSERT_NE(image, nullptr);
  EXPECT_GT(length, 0);
  // Saved now, because the second call sets length to 0, and the deploy further down needs the
  // real size.
  const int image_len = length;
  EXPECT_EQ(raw->options & PX_STP_RAW, 0);
  void *again = nullptr;
  ASSERT_EQ(vxsqlDumpStpRaw(conn_.get(), raw.get(), &again, &length), 0);
  // The same address comes back, so the image stays with the record raw. The test does not free
  // it, and raw has to live until the image has been deployed again.
  EXPECT_EQ(again, image);
  EXPECT_EQ(length, 0);
  // The image deploys unchanged under the names it carries; a name-only
  // routine (kind 5) travels with its list of names.
  Proc named(vxsqlNewProcInfo("owner", "names", 5));
  named->cols = cols;
  named->ncols = 2;
  ASSERT_EQ(vxsqlDeployStp(conn_.get(), named.get()), 0);
  Proc named_back(vxsqlNewProcInfo("owner", "names", 5));
  ASSERT_EQ(vxsqlDumpStp(conn_.get(), named_back.get()), 0);
  ASSERT_EQ(named_back->ncols, 2);
  EXPECT_STREQ(named_back->cols[1].pc_name, "total");
  EXPECT_EQ(named_back->cols[1].pc_extra, nullptr);
  // A raw deploy sends the image whatever the record's own names say.
  tagVXSQLCMD *del = vxsqlNewCommand(conn_.get());
  // Removes the stored routine, so that the dump under its name can find only what the raw deploy
  // puts there.
  ASSERT_EQ(vxsqlExecuteDirect(del, "DELETE FROM vxsql_routines WHERE ident2 = 'calc'"), 0);
  vxsqlFreeCommand(del);
  // The names "x" and "y" are contradicted by the image on purpose: afterwards the routine is
  // found as owner.calc, and a dump of x.y returns 100.
  Proc redeploy(vxsqlNewProcInfo("x", "y", 0));
  ASSERT_EQ(vxsqlDeployStpRaw(conn_.get(), redeploy.get(), image, image_len), 0);
  EXPECT_EQ(redeploy->options & PX_STP_RAW, 0);
  Proc third(vxsqlNewProcInfo("owner", "calc", 0));
  ASSERT_EQ(vxsqlDumpStp(conn_.get(), third.get()), 0);
  EXPECT_EQ(third->ncols, 2);
  EXPECT_EQ(third->value, 7);
  Proc xy(vxsqlNewProcInfo("x", "y", 0));
  EXPECT_EQ(vxsqlDumpStp(conn_.get(), xy.get()), 100);

  // An unknown routine: the record keeps what it held.
  Proc missing(vxsqlNewProcInfo("owner", "none", 0));
  EXPECT_EQ(vxsqlDumpStp(conn_.get(), missing.get()), 100);
  EXPECT_EQ(missing->ncols, 0);
  EXPECT_EQ(vxsqlDumpStp(conn_.get(), nullptr), -20068);
  EXPECT_STREQ(vxsqlGetErrorMessage(conn_.get()), "Invalid parameter passed to vxsqlDumpStp");
  EXPECT_EQ(vxsqlDeployStp(nullptr, named.get()), -20068);
  vxsqlLogStp();
  vxsqlErrStp();
  // These pointers lead to arrays on the stack, which vxsqlFreeProcInfo must not try to free. New
  // fields lent to a record in this test need the same treatment.
  named->cols = nullptr;
  out->cols = nullptr;
  out->body = nullptr;
  out->text_a = nullptr;
}

}  // namespace

TEST_F(ApiServer, NationalTextGoesInAndComesBackAsItsTypes) {
  // NCHAR and NVARCHAR columns against the stand-in: described as types
  // 17 and 18, set as national parameters, read back as text (NVARCHAR
  // through the conversion to VARCHAR) and printed whole; a text longer
  // than its column is refused with the column's name, NULL stays NULL.
  start();
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE nt(k integer, a nchar(5), b nvarchar(20))"), 0)
      << vxsqlGetErrorMessage(conn_.get());
  ASSERT_EQ(vxsqlPrepare(cmd, "INSERT INTO nt VALUES (?, ?, ?)"), 0) << vxsqlGetErrorMessage(conn_.get());
  ASSERT_EQ(cmd->params->sqltype[1], 17);
  ASSERT_EQ(cmd->params->sqltype[2], 18);
  struct Case {
    int key;
    const char *a, *b;  // null: NULL
    int rc;
    const char *message;
  };
  // The limit counts bytes, without the terminator. Case 5 has 21 bytes for a column of 20. Case 6
  // has four characters in six bytes and is too long for 5, while the three characters of case 7
  // take four bytes and fit.
  const Case kCases[] = {
      {1, "abc", "hello world", 0, nullptr},
      {2, "abcde", "", 0, nullptr},
      {3, nullptr, "only b", 0, nullptr},
      {4, "abcdef", "x", -20129, "Data truncated for column a"},
      {5, "a", "twenty-one characters", -20129, "Data truncated for column b"},
      // The national set is single-byte: a column of n takes n bytes, so
      // that what it holds comes back whole into the n + 1 bytes of its
      // buffer (four characters in six bytes were stored and then fetched
      // cut).
      {6, "gr\xc3\xbc\xc3\x9f", "x", -20129, "Data truncated for column a"},
      {7, "gr\xc3\xbc", "gr\xc3\xbc\xc3\x9f", 0, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.key);
    ASSERT_EQ(vxsqlSetIntegerParameter(cmd, 0, TPE_INTEGER, 0, c.key), 0);
    // The length includes the terminator. For NULL the indicator is 1 and the length 0, and the
    // data pointer is an empty text and not a null pointer.
    ASSERT_EQ(vxsqlSetNCharParameter(cmd, 1, 17, c.a ? 0 : 1, c.a ? c.a : "", c.a ? int(strlen(c.a)) + 1 : 0), 0);
    ASSERT_EQ(vxsqlSetNCharParameter(cmd, 2, 18, c.b ? 0 : 1, c.b ? c.b : "", c.b ? int(strlen(c.b)) + 1 : 0), 0);
    tagVXSQLCURSOR *none = nullptr;
    EXPECT_EQ(vxsqlExecute(cmd, &none), c.rc);
    if (c.message) {
      EXPECT_NE(strstr(vxsqlGetErrorMessage(conn_.get()), c.message), nullptr) << vxsqlGetErrorMessage(conn_.get());
    }
  }
  EXPECT_EQ(vxsqlSetNCharParameter(cmd, 1, TPE_CHARACTER, 0, "a", 2), -20068);
  tagVXSQLCMD *q = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlPrepare(q, "SELECT a, b FROM nt ORDER BY k"), 0);
  tagVXSQLCURSOR *cur = nullptr;
  ASSERT_EQ(vxsqlExecute(q, &cur), 0) << vxsqlGetErrorMessage(conn_.get());
  EXPECT_EQ(vxsqlGetColumnType(cur, 0), 17);
  EXPECT_EQ(vxsqlGetColumnType(cur, 1), 18);
  // The described length is the declared one plus the terminator: 5 + 1 and 20 + 1.
  EXPECT_EQ(vxsqlGetColumnLength(cur, 0), 6);
  EXPECT_EQ(vxsqlGetColumnLength(cur, 1), 21);
  int n = 0;
  for (const Case &c : kCases) {
    // Refused rows were not stored, so they are skipped without moving the cursor. Keys 1, 2, 3
    // and 7 remain, which gives the count of 4 checked at the end.
    if (c.rc != 0) continue;
    SCOPED_TRACE(c.key);
    ASSERT_EQ(vxsqlNext(cur), 0);
    n++;
    char a[64] = "?", b[64] = "?";
    EXPECT_EQ(vxsqlGetChar(cur, 0, a), c.a ? 0 : -20144);
    EXPECT_EQ(vxsqlIsColumnNull(cur, 0), c.a ? 0 : 1);
    if (c.a) {
      EXPECT_STREQ(a, c.a);
    }
    EXPECT_EQ(vxsqlGetChar(cur, 1, b), 0);
    EXPECT_STREQ(b, c.b);
    char *printed = nullptr;
    size_t size = 0;
    FILE *f = open_memstream(&printed, &size);
    tpe_print_sqlda_var(cur->out, f, 1, cur->row);
    // The buffer and its size are valid only once the stream is closed or flushed, so this comes
    // before the comparison. The buffer then belongs to the caller, who frees it.
    fclose(f);
    EXPECT_STREQ(printed, c.b);
    free(printed);
  }
  EXPECT_EQ(n, 4);
  EXPECT_NE(vxsqlNext(cur), 0);
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(q);
  vxsqlFreeCommand(cmd);
}

TEST_F(ApiServer, LongNationalTextInPieces) {
  // An NLVARCHAR column is the long national kind (24): described so and
  // read back in pieces like LVARCHAR. Its parameter is typed 24, and the
  // direct API's piece writer takes only the kinds 14, 15, 22 and 23.
  start();
  tagVXSQLCMD *cmd = vxsqlNewCommand(conn_.get());
  ASSERT_EQ(vxsqlExecuteDirect(cmd, "CREATE TABLE nl(id integer, t nlvarchar)"), 0) << vxsqlGetErrorMessage(conn_.get());
  // The text is 3000 + 10 + 2000 = 5010 bytes long, and its three parts differ, so a piece that is
  // lost, repeated or out of place shows in the comparison.
  const std::string whole = std::string(3000, 'n') + " national " + std::string(2000, 'x');
  ASSERT_EQ(vxsqlExecuteDirect(cmd, ("INSERT INTO nl VALUES (1, '" + whole + "')").c_str()), 0)
      << vxsqlGetErrorMessage(conn_.get());
  ASSERT_EQ(vxsqlPrepare(cmd, "INSERT INTO nl VALUES (?, ?)"), 0);
  ASSERT_EQ(vxsqlGetParameterType(cmd, 1), TPE_NLVARCHAR);
  EXPECT_EQ(vxsqlSetBlob(cmd, 1, "x", 1, 0), -20008);
  ASSERT_EQ(vxsqlPrepare(cmd, "SELECT t FROM nl"), 0);
  tagVXSQLCURSOR *cur = nullptr;
  ASSERT_EQ(vxsqlExecute(cmd, &cur), 0) << vxsqlGetErrorMessage(conn_.get());
  EXPECT_EQ(vxsqlGetColumnType(cur, 0), TPE_NLVARCHAR);
  ASSERT_EQ(vxsqlNext(cur), 0);
  std::string back;
  char piece[1024];
  // Steps through the value by the size of the buffer. Offsets 0 to 3072 give four full pieces and
  // offset 4096 the remaining 914 bytes, which are fewer than 1024 and end the loop. The pieces
  // carry no terminator, so they are appended by their length.
  for (int offset = 0;; offset += static_cast<int>(sizeof piece)) {
    int total = 0;
    ASSERT_EQ(vxsqlGetBlob(cur, 0, piece, sizeof piece, offset, &total), 0) << vxsqlGetErrorMessage(conn_.get());
    back.append(piece, static_cast<size_t>(total));
    if (total < static_cast<int>(sizeof piece)) break;
  }
  EXPECT_EQ(back, whole);
  vxsqlFreeCursor(cur);
  vxsqlFreeCommand(cmd);
}

