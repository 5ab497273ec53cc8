// The environment's statements and cursors: the checks before a request,
// the cursor state around open, fetch and close (against a database
// handle that records its requests), and statements run end to end on
// the stand-in SQL server over TCP and shared memory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/sqlda_owner.h"
#include "sqlclient/net/sql_standin.h"
#include "vxsql/sqlvalues.h"

namespace {

using vxsql_test::SqlStandIn;

struct EnvDeleter {
  void operator()(sql_env_t *e) const { zm_free_sqlenv(e); }
};
struct DaDeleter {
  // The data buffers are freed first, while the area that points at them still exists; in the
  // other order there would be nothing left to find them through.
  void operator()(sqlda *a) const {
    if (a) {
      vxsqlFreeSqldaData(a);
      sqld_free(a);
    }
  }
};
using Da = std::unique_ptr<sqlda, DaDeleter>;

// A database handle that answers the cursor requests from a script and
// counts them: the cursor state machine without a server.
class ScriptDb : public db_hdl_t {
 public:
  // Tests compare these counters with expected numbers, which tells an answer made from local
  // cursor state from one that reached the handle.
  int opens = 0, fetches = 0, closes = 0;
  int open_code = 0;       // the open's answer
  int fetch_code = 0;      // the fetches' answer
  int fetch_rows = 0;      // sqlerrd[3] of a fetch
  const char *kind = "SELECT";
  void zm_open(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) override {
    ++opens;
    ca->sqlcode = open_code;
    // The kind travels the way a server's answer would, in dynamic_function; the fetch path later
    // depends on it to tell a plain SELECT from SELECT FOR UPDATE.
    snprintf(ca->dynamic_function, sizeof ca->dynamic_function, "%s", kind);
  }
  void fetch(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) override {
    ++fetches;
    ca->sqlcode = fetch_code;
    ca->sqlerrd[3] = fetch_rows;
  }
  // Answers 0 whatever happened before, so a test tells a sent close from a local one by the
  // counter and not by the code.
  void zm_close(tm_hdl_t *, sql_stmt_t *, sqlca_t *ca) override {
    ++closes;
    ca->sqlcode = 0;
  }
  void describe_param(tm_hdl_t *, sql_stmt_t *, sqlda *, sqlca_t *ca) override { ca->sqlcode = 0; }
};

class Stmts : public ::testing::Test {
 protected:
  // One server serves the whole suite, so tables outlive the test that made them. The tests that
  // create tables therefore use different names: rt, nh, sel and rf.
  static void SetUpTestSuite() { s_ = new SqlStandIn({"--db", "demo"}); }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }
  // The order matters: the connection needs the environment, and zm_get_curtmhdl returns null
  // until the environment has a current connection, so tm_ is fetched last.
  void SetUp() override {
    ASSERT_GT(s_->port(), 0);
    sql_env_t *e = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&e), 0);
    env_.reset(e);
    tpe_sqlc_clear(&ca_);
    std::string cs = s_->connstr();
    db_ = zm_sqlconnect(env_.get(), cs.c_str(), nullptr, "N", "pw1", nullptr, &ca_);
    ASSERT_NE(db_, nullptr) << ca_.sqlcode;
    tm_ = zm_get_curtmhdl(env_.get());
  }
  void TearDown() override {
    // The record is released here, while env_ is still alive; env_ is destroyed later, together
    // with the fixture.
    zm_release_cursor(env_.get(), &st_);
  }
  // A statement record for `text` (kept in text_) under a fresh uuid.
  sql_stmt_t *stmt(const std::string &text, int flags = 1) {
    // The record is given a pointer into this string, so the text is held in the fixture and not
    // in a temporary. The next stmt() call replaces it.
    text_ = text;
    // Counting up gives each call another identity, so consecutive statements are not mistaken for
    // one another on the server. The record works on uuid_ itself, as the query timeout check in
    // SmallRoutines shows, so uuid_ has to live as long as the record.
    uuid_.time_low++;
    uuid_.time_mid = 0x4242;
    zm_set_cursor(env_.get(), tm_, db_, &st_, &uuid_, flags, text_.data(), &ca_);
    EXPECT_EQ(ca_.sqlcode, 0);
    zm_set_cursorname(st_, nullptr, &ca_);
    return st_;
  }
  // Returns the code instead of checking it, so that RefusedStatementChangesNothing can use it for
  // statements meant to fail. The message stays in ca_ for the caller.
  int exec(const std::string &text) {
    stmt(text);
    zm_sqlexecdirect(env_.get(), tm_, db_, st_, nullptr, &ca_);
    return ca_.sqlcode;
  }
  // An output area of n items described by the server, with `rows` rows.
  Da describe(int n, int rows) {
    // The steps build on each other: describe fills in types and lengths, sqlarrsz then gives the
    // row count, and the allocation sizes the buffers from them. Setting the row count after the
    // allocation would leave room for the wrong number of rows.
    Da out(sqld_alloc(n, 65));
    zm_sqldescribe(env_.get(), tm_, db_, st_, out.get(), &ca_);
    EXPECT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
    out->sqlarrsz = static_cast<int16_t>(rows);
    EXPECT_EQ(vxsqlAllocSqldaData(out.get()), 0);
    return out;
  }
  static SqlStandIn *s_;
  std::unique_ptr<sql_env_t, EnvDeleter> env_;
  sqlca_t ca_;
  db_hdl_t *db_ = nullptr;
  tm_hdl_t *tm_ = nullptr;
  sql_stmt_t *st_ = nullptr;
  // Starts at the current second and is counted up by stmt(), so separate runs usually begin with
  // different values.
  tpe_uuid__t uuid_{static_cast<uint32_t>(time(nullptr)), 0, 0, {2, 1, 0, 0, 0, 0, 0, 0}};
  std::string text_;
};
SqlStandIn *Stmts::s_ = nullptr;

// Runs each operation with one thing missing and checks both the code and that the server's trace
// did not grow. A missing connection gives -20053; a null record gives -20040 for open, fetch and
// close but -20068 for prepare, the same code as a record without text.
TEST_F(Stmts, PreambleCodesAndNoRequestOnFailure) {
  // Where the codes come from: the step order of each operation.
  sql_stmt_t *good = stmt("SELECT 1");
  // A null text is refused with -20068, yet the record is still allocated. The describe_param case
  // below relies on that record, and it has to be released like a good one.
  sql_stmt_t *no_text = nullptr;
  tpe_uuid__t id{};
  zm_set_cursor(env_.get(), tm_, db_, &no_text, &id, 1, nullptr, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20068);
  ASSERT_NE(no_text, nullptr);
  sqlda *area = sqld_alloc(1, 65);
  enum Op { kPrepare, kOpen, kFetch, kClose, kDescribeParam, kGetData };
  struct Case {
    const char *what;
    Op op;
    bool null_conn;
    sql_stmt_t *st;
    int code;
  };
  const Case kCases[] = {
      {"prepare without a connection", kPrepare, true, good, -20053},
      {"open of a null record", kOpen, false, nullptr, -20040},
      {"fetch of a null record", kFetch, false, nullptr, -20040},
      {"close of a null record", kClose, false, nullptr, -20040},
      {"prepare of a null record", kPrepare, false, nullptr, -20068},
      {"describe_param of a record without text", kDescribeParam, false, no_text, -20068},
      {"getdata without a connection", kGetData, true, good, -20053},
  };
  // Taken after the setup calls, so that later growth of the trace can come from the cases alone.
  const std::string before = s_->trace();
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    db_hdl_t *conn = c.null_conn ? nullptr : db_;
    // A value that no case expects, so an operation that returned without setting a code would
    // fail the comparison.
    ca_.sqlcode = 12345;
    char buf[16];
    int got = 0;
    switch (c.op) {
      case kPrepare: zm_sqlprepare(env_.get(), tm_, conn, c.st, &ca_); break;
      case kOpen: zm_sqlopen(env_.get(), tm_, conn, c.st, nullptr, &ca_); break;
      case kFetch: zm_sqlfetch(env_.get(), tm_, conn, c.st, area, &ca_); break;
      case kClose: zm_sqlclose(env_.get(), tm_, conn, c.st, &ca_); break;
      case kDescribeParam: zm_sqldescribe_param(env_.get(), tm_, conn, c.st, area, &ca_); break;
      case kGetData: zm_sqlgetdata(env_.get(), tm_, conn, c.st, 1, buf, 8, 0, buf, &got, &ca_); break;
    }
    EXPECT_EQ(ca_.sqlcode, c.code);
  }
  EXPECT_EQ(s_->trace(), before);  // no request went out
  sqld_free(area);
  // Releasing also nulls the caller's pointer.
  zm_release_cursor(env_.get(), &no_text);
  EXPECT_EQ(no_text, nullptr);
  // Without an environment, the workers set -20254.
  zm_sqlprepare(nullptr, tm_, db_, good, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20254);
}

// Each row opens, fetches twice and closes on a scripted handle, then compares the codes seen by
// the caller with the number of requests that got through. Two 100s with a fetch count of 0 means
// both were answered from the record's end mark; a count of 1 means one of them was.
TEST_F(Stmts, CursorStateAroundOpenFetchAndClose) {
  // One integer item without a buffer is enough, because the scripted fetch never touches the
  // area.
  sqlda *out = sqld_alloc(1, 0);
  out->sqld = 1;
  out->sqltype[0] = 4;
  out->sqllen[0] = 4;
  struct Case {
    const char *what;
    int flags;
    int open_code;
    unsigned char reset_end_mark;
    int fetch_code;
    // expected after open, fetch, fetch, close
    int codes[3];
    int fetches, closes;
  };
  const Case kCases[] = {
      {"an open answering 100: fetches and the close answer locally", 1, 100, 0, 0, {100, 100, 0}, 0, 0},
      {"flags bit 1: every fetch asks, the close is sent", 3, 100, 0, 100, {100, 100, 0}, 2, 1},
      {"reset_end_mark: the local 100 clears the mark, the next fetch asks", 1, 100, 1, 100, {100, 100, 0}, 1, 1},
      {"a fetch answering 100 ends the cursor; the close is local", 1, 0, 0, 100, {100, 100, 0}, 1, 0},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptDb fake;
    fake.open_code = c.open_code;
    fake.fetch_code = c.fetch_code;
    // Set before the open and again for each row, since the environment is shared by all rows of
    // this test.
    env_->reset_end_mark = c.reset_end_mark;
    stmt("SELECT a FROM t", c.flags);
    zm_sqlopen(env_.get(), tm_, &fake, st_, nullptr, &ca_);
    // An open that the handle answers with 100 still reports 0 to the caller; the 100 is held back
    // and shows up at the first fetch.
    EXPECT_EQ(ca_.sqlcode, 0);
    EXPECT_EQ(st_->positioned, 1);
    zm_sqlfetch(env_.get(), tm_, &fake, st_, out, &ca_);
    EXPECT_EQ(ca_.sqlcode, c.codes[0]);
    zm_sqlfetch(env_.get(), tm_, &fake, st_, out, &ca_);
    EXPECT_EQ(ca_.sqlcode, c.codes[1]);
    zm_sqlclose(env_.get(), tm_, &fake, st_, &ca_);
    EXPECT_EQ(ca_.sqlcode, c.codes[2]);
    EXPECT_EQ(fake.fetches, c.fetches);
    EXPECT_EQ(fake.closes, c.closes);
    // After the close the record is back in its state before a first fetch, whether or not a close
    // request was sent.
    EXPECT_EQ(st_->first_fetch, 1);
  }
  env_->reset_end_mark = 0;
  sqld_free(out);
}

// Checks when a deferred open becomes a request of its own, and which row count the caller sees.
// The handle reports 5 rows each time: the record keeps 5, while ca shows 1 for a plain SELECT
// because the area holds a single row.
TEST_F(Stmts, DeferredOpenAndRowsOfASingleRowArea) {
  sqlda *out = sqld_alloc(1, 0);
  out->sqld = 1;
  out->sqllen[0] = 64;
  struct Case {
    const char *what;
    int type;
    const char *kind;
    int opens;     // a long column opens before the fetch
    int ca_rows;   // sqlerrd[3] left in ca for a one-row area and 5 rows
  };
  const Case kCases[] = {
      {"long column: the open goes before the fetch", 14, "SELECT", 1, 1},
      {"no long column: the fetch carries the open", 4, "SELECT", 0, 1},
      {"for update keeps the server's count", 4, "SELECT FOR UPDATE", 0, 5},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    ScriptDb fake;
    fake.fetch_rows = 5;
    fake.kind = c.kind;
    out->sqltype[0] = static_cast<int16_t>(c.type);
    stmt("SELECT a FROM t");
    // The record learns its kind from an open's answer, so this case needs a real open first. The
    // counter is then set back to 0, so that it counts just the opens that the fetch causes.
    if (strcmp(c.kind, "SELECT FOR UPDATE") == 0) {
      zm_sqlopen(env_.get(), tm_, &fake, st_, nullptr, &ca_);
      fake.opens = 0;
    }
    // Marks the open as still owed. The fetch has to settle it either way, by sending an open
    // first or by carrying it along, and the mark is 0 afterwards.
    zm_set_open_deferred(st_, env_.get());
    EXPECT_EQ(st_->open_deferred, 1);
    zm_sqlfetch(env_.get(), tm_, &fake, st_, out, &ca_);
    EXPECT_EQ(ca_.sqlcode, 0);
    EXPECT_EQ(fake.opens, c.opens);
    EXPECT_EQ(fake.fetches, 1);
    EXPECT_EQ(st_->rows, 5);
    // For a plain SELECT the handle's 5 is replaced by 1, so a caller looping over sqlerrd[3]
    // stays within its one-row buffers.
    EXPECT_EQ(ca_.sqlerrd[3], c.ca_rows);
    EXPECT_EQ(st_->open_deferred, 0);
  }
  sqld_free(out);
}

// A declare gives the record an area of its own, but the data pointers in it remain the caller's.
// The variables must therefore outlive the declare, and their values can still change before the
// cursor is opened.
TEST_F(Stmts, DeclareSavesTheInputArea) {
  stmt("SELECT a FROM t WHERE b = ?");
  int32_t v = 5;
  int16_t ind = 0;
  sqlda *in = sqld_alloc(2, 0);
  in->sqld = 2;
  in->sqltype[0] = 4, in->sqllen[0] = 4, in->sqldata[0] = reinterpret_cast<char *>(&v), in->sqlind[0] = &ind;
  // The second item has no buffer; its type and length are enough to show that the item
  // descriptions are copied.
  in->sqltype[1] = 21, in->sqllen[1] = 9;
  zm_sqldeclare(env_.get(), tm_, db_, st_, in, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  ASSERT_NE(st_->in_sqlda, nullptr);
  EXPECT_EQ(st_->in_sqlda->sqldata[0], reinterpret_cast<char *>(&v));  // the caller's buffers
  EXPECT_EQ(st_->in_sqlda->sqltype[1], 21);
  EXPECT_EQ(st_->in_sqlda->sqllen[1], 9);
  // Another item count than the saved area's.
  sqlda *three = sqld_alloc(3, 0);
  // The record already holds an area of two items, so declaring with three is refused with -20000
  // instead of resizing the saved one.
  zm_sqldeclare(env_.get(), tm_, db_, st_, three, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20000);
  zm_sqldeclare(env_.get(), tm_, nullptr, st_, in, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20053);
  sqld_free(st_->in_sqlda);  // the record does not free it
  // Cleared so that the record which TearDown releases does not keep a pointer to freed memory.
  st_->in_sqlda = nullptr;
  sqld_free(three);
  sqld_free(in);
}

TEST_F(Stmts, SmallRoutines) {
  struct Case {
    int requested, buffer, row;
    int rows;
  };
  // With a request of 0 the size is buffer / row: 50000 / 120 gives 416. A quotient of 0 (100 /
  // 120) or a row size of 0 gives 11 instead. Requests of 1 to 11 give 90 and 12 to 90 give 900,
  // as tested at both ends; 100 gives 20 times as much, 2000, and 15000 twice as much, 30000.
  // 20000 would double to 40000 and is held at 32766, which still fits an int16_t row count.
  const Case kCases[] = {
      {0, 50000, 120, 416}, {0, 100, 120, 11}, {100, 1000000, 0, 2000}, {1, 1000000, 0, 90},
      {11, 1000000, 0, 90}, {12, 1000000, 0, 900}, {90, 1000000, 0, 900}, {15000, 1000000, 0, 30000},
      {20000, 1000000, 0, 32766}, {0, 1000000, 0, 11}, {0, 2000000000, 1, 32766},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::to_string(c.requested) + " " + std::to_string(c.buffer) + " " + std::to_string(c.row));
    EXPECT_EQ(get_fetch_arrsz(c.requested, c.buffer, c.row), c.rows);
  }
  stmt("SELECT 1");
  // An empty name is replaced by "Sys" and the time in seconds. Reading the clock before and after
  // the call keeps the check valid when a second passes in between.
  const int before = static_cast<int>(time(nullptr));
  zm_set_cursorname(st_, "", &ca_);
  const int after = static_cast<int>(time(nullptr));
  int stamp = -1;
  ASSERT_EQ(sscanf(st_->cursor_name, "Sys%d", &stamp), 1) << st_->cursor_name;
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  // Names are cut to 64 characters and stay terminated: 80 go in, and strlen finds 64.
  std::string long_name(80, 'c');
  zm_set_cursorname(st_, long_name.c_str(), &ca_);
  EXPECT_EQ(strlen(st_->cursor_name), 64u);
  EXPECT_EQ(zm_set_query_timeout(db_, st_, 0x12345), 0);
  // The timeout is stored in the low 16 bits of the statement's uuid, so 0x12345 becomes 0x2345.
  // It is read from uuid_ because the record points at the fixture's uuid instead of holding a
  // copy.
  EXPECT_EQ(uuid_.time_hi, 0x2345);

  int a = 0, b = 0;
  // The count says how many pointers follow in the variable argument list, so the two have to
  // agree; each target receives the 7.
  tpe_set_arraysz(7, 2, &a, &b);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 7);
  void *ptrs[3] = {};
  zm_set_ptrs(ptrs, 3, &a, &b, nullptr);
  EXPECT_EQ(ptrs[0], &a);
  EXPECT_EQ(ptrs[1], &b);

  sqlda *t = sqld_alloc(2, 0);
  t->sqld = 2;
  t->sqltype[0] = 4, t->sqllen[0] = 4;
  t->sqltype[1] = 21, t->sqllen[1] = 11, t->sqlprecision[1] = 10;
  sqlda *own = nullptr;
  // The new area takes count, types, lengths and precisions from t, but has buffers of its own:
  // although 99 is passed, it ends up with ten rows.
  ASSERT_EQ(AllocSQLDA(&own, t, 99), 0);
  EXPECT_EQ(own->sqlarrsz, 10);
  EXPECT_EQ(own->sqld, 2);
  EXPECT_EQ(own->sqllen[1], 11);
  EXPECT_EQ(own->sqlprecision[1], 10);
  // Writes the column to its last byte, so a buffer sized for fewer rows would be overrun here.
  memset(own->sqldata[1], 'x', 110);  // ten rows of 11 bytes
  FreeSQLDA(own);
  FreeSQLDA(nullptr);

  int16_t types[2] = {4, 1};
  int32_t lens[2] = {4, 9};
  char *data[2] = {};
  int16_t *inds[2] = {};
  // The area takes over the caller's arrays by pointer, so the checks below compare addresses, not
  // contents. A null array is stored as null. From here on t refers to locals of this test.
  zm_set_sqlda(t, 2, 3, types, lens, lens, data, inds, nullptr, nullptr);
  EXPECT_EQ(t->sqln, 2);
  EXPECT_EQ(t->sqlarrsz, 3);
  EXPECT_EQ(t->sqltype, types);
  EXPECT_EQ(t->sqlprecision, nullptr);
  free(t);
}

// Sends one row of each type through a prepared INSERT, checks how the numeric was stored, then
// reads the table back in blocks and compares it as text lines.
TEST_F(Stmts, RowsTravelBothWaysWithTheirTypes) {
  ASSERT_EQ(exec("CREATE TABLE rt(i integer, s varchar(20), n numeric(10,2), d date, f float, b binary(8))"), 0)
      << ca_.sqlerrmc;
  // A prepared INSERT with one row of parameters, described by the server.
  stmt("INSERT INTO rt VALUES (?, ?, ?, ?, ?, ?)");
  // Prepared once and executed three times below with new values in the same buffers.
  zm_sqlprepare(env_.get(), tm_, db_, st_, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  EXPECT_STREQ(ca_.dynamic_function, "INSERT");
  Da in(sqld_alloc(6, 65));
  zm_sqldescribe_param(env_.get(), tm_, db_, st_, in.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  ASSERT_EQ(in->sqld, 6);
  const int16_t want_types[6] = {4, 21, 2, 7, 6, 12};
  // Lengths are buffer sizes, not declared sizes: varchar(20) needs 21 bytes with its terminator,
  // and binary(8) needs 12, a 4-byte length followed by 8 bytes of data.
  const int32_t want_lens[6] = {4, 21, 20, 4, 8, 12};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(in->sqltype[i], want_types[i]) << i;
    EXPECT_EQ(in->sqllen[i], want_lens[i]) << i;
  }
  EXPECT_EQ(vxsqlAllocSqldaData(in.get()), 0);
  for (int row = 0; row < 3; row++) {
    int32_t i = row + 1;
    memcpy(in->sqldata[0], &i, 4);
    snprintf(in->sqldata[1], 21, "text %d", row);
    // The numeric has its own 20-byte form, so the text "12.50" is converted into the buffer and
    // not copied.
    ASSERT_EQ(zm_conv_data(21, 5, "12.50", "", 2, 20, in->sqldata[2]), 0);
    // The three rows hold February 27, 28 and 29; 2024 is a leap year, so the last is a valid
    // date.
    tpe_date_t d{2024, 2, static_cast<unsigned char>(27 + row)};
    memcpy(in->sqldata[3], &d, 4);
    double f = row + 0.25;
    memcpy(in->sqldata[4], &f, 8);
    // A binary value begins with its length. The zero byte inside the data would cut the value to
    // one byte if it were handled as a string.
    uint32_t n = 3;
    memcpy(in->sqldata[5], &n, 4);
    memcpy(in->sqldata[5] + 4, "a\0b", 3);
    // Set on each pass, because the indicator keeps its value from one execute to the next. Only
    // the third row stores a null, in the float column.
    in->sqlind[4][0] = row == 2 ? -1 : 0;  // one null
    zm_sqlexecute(env_.get(), tm_, db_, st_, in.get(), &ca_);
    ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
    EXPECT_EQ(ca_.sqlerrd[2], 1);
  }
  // The exact numeric stayed decimal text in the database.
  stmt("SELECT typeof(n), n FROM rt WHERE i = 1");
  zm_sqlopen(env_.get(), tm_, db_, st_, nullptr, &ca_);
  Da t = describe(2, 1);
  zm_sqlfetch(env_.get(), tm_, db_, st_, t.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  EXPECT_EQ(t->sqltype[0], 21);
  EXPECT_EQ(t->sqltype[1], 2);
  EXPECT_STREQ(t->sqldata[0], "text");
  char num[40] = {};
  ASSERT_EQ(zm_conv_data(2, 20, t->sqldata[1], "", 21, sizeof num, num), 0);
  // The value went in as "12.50" and comes back without the trailing zero, so the comparison is
  // with the shortened form.
  EXPECT_STREQ(num, "12.5");
  zm_sqlclose(env_.get(), tm_, db_, st_, &ca_);

  // Read back in blocks of two rows.
  stmt("SELECT i, s, n, d, f, b, CAST(i * 2 AS smallint) AS twice FROM rt ORDER BY i");
  zm_sqlprepare(env_.get(), tm_, db_, st_, &ca_);
  EXPECT_STREQ(ca_.dynamic_function, "SELECT");
  zm_sqlopen(env_.get(), tm_, db_, st_, nullptr, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  // With room for two rows, the table's three rows arrive as a block of two and a block of one;
  // the third fetch answers 100.
  Da out = describe(7, 2);
  EXPECT_EQ(out->sqltype[6], 3);  // the CAST's type
  std::vector<std::string> seen;
  for (int fetches = 0;; fetches++) {
    // Keeps a cursor that fails to report its end from looping forever; three fetches are
    // expected.
    ASSERT_LT(fetches, 5);
    zm_sqlfetch(env_.get(), tm_, db_, st_, out.get(), &ca_);
    if (ca_.sqlcode == 100) break;
    ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
    // The loop runs over the rows of this block, not the capacity of the area: the last block
    // fills one row, and the second still holds old data. Columns are arrays, so row r of a column
    // begins at r times its length, for example byte 20 for the second numeric.
    for (int r = 0; r < ca_.sqlerrd[3]; r++) {
      int32_t i;
      // The buffers are plain bytes, so values are copied out instead of being read through a cast
      // pointer, which would assume alignment.
      memcpy(&i, out->sqldata[0] + 4 * r, 4);
      char num[40] = {}, date[40] = {};
      ASSERT_EQ(zm_conv_data(2, 20, out->sqldata[2] + 20 * r, "", 21, sizeof num, num), 0);
      ASSERT_EQ(zm_conv_data(7, 4, out->sqldata[3] + 4 * r, "", 21, sizeof date, date), 0);
      double f = 0;
      memcpy(&f, out->sqldata[4] + 8 * r, 8);
      uint32_t blen;
      memcpy(&blen, out->sqldata[5] + 12 * r, 4);
      int16_t twice;
      memcpy(&twice, out->sqldata[6] + 2 * r, 2);
      // The indicator decides whether the float is printed, since the buffer of a null item holds
      // no value to compare.
      char line[200];
      snprintf(line, sizeof line, "%d %s %s %s %s %u %d", i, out->sqldata[1] + 21 * r, num, date,
               out->sqlind[4][r] == -1 ? "null" : std::to_string(f).c_str(), blen, twice);
      seen.push_back(line);
    }
  }
  const std::vector<std::string> want = {"1 text 0 12.5 02/27/2024 0.250000 3 2",
                                         "2 text 1 12.5 02/28/2024 1.250000 3 4",
                                         "3 text 2 12.5 02/29/2024 null 3 6"};
  EXPECT_EQ(seen, want);
  // The server ended the cursor with its 100: the close is local.
  const std::string before = s_->trace();
  zm_sqlclose(env_.get(), tm_, db_, st_, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(s_->trace(), before);
}

TEST_F(Stmts, NationalHostVariablesBothWays) {
  // Host variables of the national types: parameters of type 17 and 18
  // into national and other columns, and a fetch whose area asks for the
  // national types, or other types for national columns.
  ASSERT_EQ(exec("CREATE TABLE nh(a nchar(4), b nvarchar(8), c char(3), d integer)"), 0) << ca_.sqlerrmc;
  stmt("INSERT INTO nh VALUES (?, ?, ?, ?)");
  zm_sqlprepare(env_.get(), tm_, db_, st_, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  Da in(sqld_alloc(4, 65));
  in->sqld = in->sqln = 4;
  in->sqlarrsz = 1;
  // The types cross over on purpose: 18 goes into both the nvarchar and the integer column, and 17
  // into both the nchar and the plain char column, so the server has to convert "7" to a number.
  const int16_t in_types[4] = {17, 18, 17, 18};
  const char *values[4] = {"ab", "42", "cd", "7"};
  for (int i = 0; i < 4; i++) {
    in->sqltype[i] = in_types[i];
    // Twelve bytes leave room for the longest value and its terminator. Types, lengths and row
    // count are set before the allocation, which depends on them.
    in->sqllen[i] = 12;
  }
  ASSERT_EQ(vxsqlAllocSqldaData(in.get()), 0);
  for (int i = 0; i < 4; i++) {
    snprintf(in->sqldata[i], 12, "%s", values[i]);
    in->sqlind[i][0] = 0;
  }
  zm_sqlexecute(env_.get(), tm_, db_, st_, in.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  stmt("SELECT a, b, c, d FROM nh");
  zm_sqlopen(env_.get(), tm_, db_, st_, nullptr, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  Da out(sqld_alloc(4, 65));
  zm_sqldescribe(env_.get(), tm_, db_, st_, out.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  EXPECT_EQ(out->sqltype[0], 17);
  EXPECT_EQ(out->sqltype[1], 18);
  struct Case {
    int16_t type;
    int32_t len;
    const char *text;  // the value as text
  };
  // a as CHARACTER, b as INTEGER, c as NCHAR, d as NVARCHAR.
  const Case kCases[4] = {{1, 10, "ab"}, {4, 4, "42"}, {17, 10, "cd"}, {18, 10, "7"}};
  // Overwrites the described types before the buffers are allocated, so the area asks for
  // conversions: the nvarchar "42", for instance, is to arrive as a 4-byte integer.
  for (int i = 0; i < 4; i++) {
    out->sqltype[i] = kCases[i].type;
    out->sqllen[i] = kCases[i].len;
  }
  out->sqlarrsz = 1;
  ASSERT_EQ(vxsqlAllocSqldaData(out.get()), 0);
  zm_sqlfetch(env_.get(), tm_, db_, st_, out.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    char text[32] = {};
    // Turns each item back into text from the type that was asked for, so a single comparison
    // covers the four forms; padding left after the value would make it fail.
    ASSERT_EQ(zm_conv_data(kCases[i].type, kCases[i].len, out->sqldata[i], "", 21, sizeof text, text), 0);
    EXPECT_STREQ(text, kCases[i].text);
  }
  zm_sqlclose(env_.get(), tm_, db_, st_, &ca_);
}

TEST_F(Stmts, SelectWithParametersAndTypedUpdates) {
  ASSERT_EQ(exec("CREATE TABLE sel(k integer, amount numeric(8,2))"), 0) << ca_.sqlerrmc;
  ASSERT_EQ(exec("INSERT INTO sel VALUES (1, '1.50'), (2, '2.25'), (3, '3.00')"), 0);
  // SET c = ? takes the column's type.
  stmt("UPDATE sel SET amount = ? WHERE k = ?");
  Da in(sqld_alloc(2, 65));
  // Describing the parameters works here without an earlier prepare call, since the record has the
  // statement's text.
  zm_sqldescribe_param(env_.get(), tm_, db_, st_, in.get(), &ca_);
  ASSERT_EQ(in->sqld, 2);
  EXPECT_EQ(in->sqltype[0], 2);
  EXPECT_EQ(in->sqltype[1], 21);  // a WHERE marker: VARCHAR(255)
  ASSERT_EQ(vxsqlAllocSqldaData(in.get()), 0);
  ASSERT_EQ(zm_conv_data(21, 5, "99.99", "", 2, 20, in->sqldata[0]), 0);
  // The key is sent as text although the column is an integer, following the described type; 256
  // is the 255 characters and the terminator.
  snprintf(in->sqldata[1], 256, "2");
  zm_sqlexecute(env_.get(), tm_, db_, st_, in.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  EXPECT_EQ(ca_.sqlerrd[2], 1);
  // A select: open, one block, close, with its input area.
  stmt("SELECT k, amount FROM sel WHERE k >= ? ORDER BY k");
  // Flag bit 0: the select carries no text, so the statement is prepared first.
  zm_sqlprepare(env_.get(), tm_, db_, st_, &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  Da arg(sqld_alloc(1, 0));
  arg->sqld = 1;
  arg->sqltype[0] = 4;
  arg->sqllen[0] = 4;
  ASSERT_EQ(vxsqlAllocSqldaData(arg.get()), 0);
  const int32_t two = 2;
  memcpy(arg->sqldata[0], &two, 4);
  Da out(sqld_alloc(2, 65));
  out->sqld = 2;
  out->sqltype[0] = 4, out->sqllen[0] = 4;
  out->sqltype[1] = 2, out->sqllen[1] = 20;
  // Room for five rows while two match, k = 2 and k = 3, so the single block holds the whole
  // result and reports 2 in sqlerrd[3].
  out->sqlarrsz = 5;
  ASSERT_EQ(vxsqlAllocSqldaData(out.get()), 0);
  zm_sqlselect(env_.get(), tm_, db_, st_, arg.get(), out.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  EXPECT_EQ(ca_.sqlerrd[3], 2);
  char num[32];
  ASSERT_EQ(zm_conv_data(2, 20, out->sqldata[1], "", 21, sizeof num, num), 0);
  // The first row is the one updated above, so the select also confirms that 99.99 reached the
  // table.
  EXPECT_STREQ(num, "99.99");
  int32_t k;
  // Skips one 4-byte integer to read the second row's key.
  memcpy(&k, out->sqldata[0] + 4, 4);
  EXPECT_EQ(k, 3);
  EXPECT_NE(s_->trace().find("request netfns 3\n"), std::string::npos);
}

TEST_F(Stmts, RefusedStatementChangesNothing) {
  ASSERT_EQ(exec("CREATE TABLE rf(a integer PRIMARY KEY)"), 0);
  ASSERT_EQ(exec("INSERT INTO rf VALUES (1)"), 0);
  struct Case {
    const char *sql;
    int code;
  };
  // A duplicate key has a code of its own, while an unknown table and a syntax error share -20003.
  const Case kCases[] = {
      {"INSERT INTO rf VALUES (1)", -20101},
      {"INSERT INTO nowhere VALUES (1)", -20003},
      {"SELEC 1", -20003},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(exec(c.sql), c.code);
    EXPECT_NE(ca_.sqlerrmc[0], 0);  // SQLite's message
  }
  stmt("SELECT count(*) FROM rf");
  zm_sqlopen(env_.get(), tm_, db_, st_, nullptr, &ca_);
  Da out = describe(1, 1);
  zm_sqlfetch(env_.get(), tm_, db_, st_, out.get(), &ca_);
  ASSERT_EQ(ca_.sqlcode, 0);
  // The count arrives as text, so it is compared as a string. It is still 1: the refused duplicate
  // left no second row.
  EXPECT_STREQ(out->sqldata[0], "1");
}

TEST_F(Stmts, MalformedSqlRequestsCloseTheConnectionOnly) {
  // Requests the library would never send, written on a connection's
  // network handle: the stand-in closes that connection, lives on and
  // serves the next.
  enum Tail { kNone, kHugeFetch, kHugeRoom, kLongText, kShort };
  struct Case {
    const char *what;
    const char *iface;
    int func;
    // These say whether the optional fields are written: an empty name before the flag byte, and a
    // zero integer after the statement text.
    bool name, attach;
    Tail tail;
  };
  // Each row breaks one rule of the request body: a count far above what follows, a text length
  // beyond the end, a missing record, or a body that stops early.
  const Case kCases[] = {
      {"a fetch announcing 30,000 items", "netfns", 5, true, true, kHugeFetch},
      {"a fetch of the second form, the same", "netfns", 12, true, true, kHugeFetch},
      {"a describe with room for 5,000 items", "netfns", 13, true, true, kHugeRoom},
      {"an execute without its parameter record", "netfns", 10, true, true, kNone},
      {"a describe of parameters whose text outruns the body", "netfns", 7, false, false, kLongText},
      {"an execute cut inside its head", "netfns", 2, true, true, kShort},
      {"a dump without its record", "pxfns", 2, false, false, kShort},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string cs = s_->connstr();
    // Each case gets a connection of its own, because the server is expected to drop it. The
    // fixture's connection is not involved.
    db_hdl_t *db = zm_sqlconnect(env_.get(), cs.c_str(), "bad", "N", "pw1", nullptr, &ca_);
    ASSERT_NE(db, nullptr);
    dnw_nethdl_t *h = env_->slot_of(db)->rq()->nethdl();
    ASSERT_NE(h, nullptr);
    char *pkt = nullptr;
    ASSERT_EQ(h->dsn_alloc_pkt_buff(&pkt, 2048), 0);
    const char f = h->dsn_get_mstat();
    // The body starts behind the header. Each writer returns the bytes it wrote and o moves on by
    // them, so the order of these calls is the layout of the request.
    char *o = pkt + h->dsn_get_hdrsz();
    const uint16_t type = c.func == 5 || c.func == 12 ? 30 : 1;
    tm_hdl_t tm{};
    tpe_uuid__t uuid{};
    const unsigned char flag = 0;
    const int32_t zero = 0, one = 1;
    if (c.tail == kShort) {
      o += dsn_msh_ushort(h, o, &type, f);
      memset(o, 0, 8);
      o += 8;  // a transaction handle cut short
    } else {
      o += dsn_msh_ushort(h, o, &type, f);
      o += dsn_msh_tm_hdl_t(h, o, &tm, f);
      o += dsn_msh_tpe_uuid__t(h, o, &uuid, f);
      if (c.name) o += dsn_msh_charptr(h, o, "", f);
      o += dsn_msh_uchar(h, o, &flag, f);
      if (c.tail == kLongText) {
        // Claims about 2 GB of text and supplies four bytes, so a server that trusted the length
        // would read far past the body.
        const int32_t huge = 0x7FFFFFF0;
        o += dsn_msh_long(h, o, &huge, f);
        memcpy(o, "SELE", 4);
        o += 4;
      } else {
        o += dsn_msh_charptr(h, o, "SELECT 1", f);
      }
      if (c.attach) o += dsn_msh_long(h, o, &zero, f);
      if (c.tail == kHugeFetch || c.tail == kHugeRoom) {
        // The count is announced but no item follows, so the reader must compare it with what is
        // left of the body before using it.
        const int32_t many = c.tail == kHugeFetch ? 30000 : 5000;
        o += dsn_msh_long(h, o, &zero, f);  // status
        o += dsn_msh_long(h, o, &one, f);   // request form
        o += dsn_msh_long(h, o, &many, f);
        if (c.tail == kHugeRoom) o += dsn_msh_long(h, o, &zero, f);
      }
    }
    // Measured from the start of the packet, so the header is included.
    const int len = static_cast<int>(o - pkt);
    int size = h->pkt_buff_size(), alen = 0;
    char *alloc = nullptr;
    char fl = f;
    const dsn_ciface_t &iface = strcmp(c.iface, "pxfns") == 0 ? dsn_pxfns_iface : dsn_netfns_iface;
    // The packet buffer serves for both request and reply. The call must fail, since the server
    // closes the connection instead of answering; a reply buffer allocated on the way is released
    // through the same handle.
    EXPECT_NE(h->dsn_rsvp(&iface, c.func, pkt, len, pkt, &size, &alloc, &alen, &fl), 0);
    if (alloc) h->dsn_free(alloc);
    EXPECT_TRUE(s_->alive());
    // Frees the name "bad" on the client side, so that the next case can connect under it again.
    zm_sql_disconnect(env_.get(), 0, "bad", &ca_);
  }
  std::string cs = s_->connstr();
  // A new connection after the last case shows that the server still accepts clients, not just
  // that its process is running.
  ASSERT_NE(zm_sqlconnect(env_.get(), cs.c_str(), "after", "N", "pw1", nullptr, &ca_), nullptr) << ca_.sqlcode;
}

}  // namespace
