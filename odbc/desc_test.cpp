// Descriptors through the exports: explicit and implicit ones, the field
// and record calls, growth of the record block, copying and freeing,
// against the stand-in SQL server on loopback.
#include "odbc/internal/desc.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "odbc/internal/stmt.h"
#include "sqlclient/net/sql_standin.h"

namespace vxodbc {
namespace {

// Fixture that gives each test its own environment, connection and statement, while the server
// behind them is built once and shared by the whole suite.
class Descriptors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new vxsql_test::SqlStandIn(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A failed ASSERT here leaves SetUp at once and skips the test body, but TearDown still runs on
  // whatever handles were made.
  void SetUp() override {
    ASSERT_NE(server_->port(), 0);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), SQL_SUCCESS);
    // The version has to be set before a connection handle can be allocated. The 3 is passed in
    // the pointer argument itself, not through it.
    ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    // Everything named in the string: no data-source entry is read.
    const std::string in = "DRIVER=vxodbc9;HOST=127.0.0.1;DATABASE=demo;SERVICE=" +
                           std::to_string(server_->port()) + ";UID=alice;PWD=secret";
    ASSERT_EQ(SQLDriverConnect(dbc_, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_), SQL_SUCCESS);
  }
  // Handles go child before parent. The statement has no call of its own because the disconnect
  // frees it, together with any explicit descriptor left on the connection.
  void TearDown() override {
    EXPECT_EQ(SQLDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_SUCCESS);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
  }
  static SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }
  // Integer fields travel in the pointer argument itself, so the value is cast rather than having
  // its address taken.
  static SQLPOINTER num(intptr_t v) { return reinterpret_cast<SQLPOINTER>(v); }
  // Returns the SQLSTATE of the first diagnostic on a descriptor handle, or "none" when the last
  // call left no record. The buffer holds five characters and the terminator.
  static std::string state_of(SQLHANDLE h) {
    SQLCHAR state[6] = {};
    if (SQLGetDiagRec(SQL_HANDLE_DESC, h, 1, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA) return "none";
    return reinterpret_cast<char *>(state);
  }
  SQLHANDLE explicit_desc() {
    SQLHANDLE d = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc_, &d), SQL_SUCCESS);
    return d;
  }
  odbc_stmt_t *stmt() const { return as_stmt(stmt_); }
  static vxsql_test::SqlStandIn *server_;
  SQLHANDLE env_ = nullptr, dbc_ = nullptr, stmt_ = nullptr;
};

vxsql_test::SqlStandIn *Descriptors::server_ = nullptr;

TEST_F(Descriptors, ExplicitDescriptorFieldsAndRecordLimits) {
  SQLHANDLE d = explicit_desc();
  SQLINTEGER count = -1;
  // Starting from -1 shows that the count is written as a full 32-bit value: a two-byte write
  // would leave the other half set and the comparison with 0 would fail.
  EXPECT_EQ(SQLGetDescField(d, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 0);
  // Writing a field of a record that does not exist yet creates it, which raises the count from 0
  // to 1.
  EXPECT_EQ(SQLSetDescField(d, 1, SQL_DESC_CONCISE_TYPE, num(SQL_INTEGER), 0), SQL_SUCCESS) << state_of(d);
  EXPECT_EQ(SQLGetDescField(d, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
  SQLSMALLINT small = 0;
  EXPECT_EQ(SQLGetDescField(d, 0, SQL_DESC_ALLOC_TYPE, &small, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(small, SQL_DESC_ALLOC_USER);
  EXPECT_EQ(SQLGetDescField(d, 1, SQL_DESC_TYPE, &small, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(small, SQL_INTEGER);
  // The name takes the counter's value before it is advanced, so the newest block carries
  // desc_counter - 1.
  EXPECT_STREQ(as_desc(d)->block_name, ("ZM_DESC_" + std::to_string(as_env(env_)->desc_counter - 1)).c_str());
  struct Case {
    SQLSMALLINT record, field;
    bool set;
    SQLRETURN rc;
    const char *state;
  };
  // The rows run in order on one descriptor that holds one record. Record 2501 is refused for
  // reading and writing alike, while record 2, merely above the count, reads as SQL_NO_DATA
  // without a diagnostic. The "none" rows follow failing ones, so they also show that a new call
  // clears the old diagnostics.
  const Case kCases[] = {
      {2501, SQL_DESC_CONCISE_TYPE, true, SQL_ERROR, "07009"},
      {2501, SQL_DESC_CONCISE_TYPE, false, SQL_ERROR, "07009"},
      {0, SQL_DESC_CONCISE_TYPE, true, SQL_ERROR, "HYC00"},
      {2, SQL_DESC_CONCISE_TYPE, false, SQL_NO_DATA, "none"},
      {1, SQL_DESC_NAME, true, SQL_ERROR, "HY091"},
      {1, SQL_DESC_ALLOC_TYPE, true, SQL_ERROR, "HY091"},
      {1, 5555, true, SQL_ERROR, "HY091"},
      {1, SQL_DESC_PARAMETER_TYPE, true, SQL_ERROR, "HY091"},  // not an IPD
      {0, SQL_DESC_BIND_TYPE, true, SQL_SUCCESS, "none"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "record " << c.record << " field " << c.field);
    SQLINTEGER v = 0;
    // Every write passes SQL_INTEGER, which is 4, whatever the field. For SQL_DESC_NAME that is no
    // usable address, so the refusal has to come before the value is followed.
    const SQLRETURN rc = c.set ? SQLSetDescField(d, c.record, c.field, num(SQL_INTEGER), 0)
                               : SQLGetDescField(d, c.record, c.field, &v, sizeof v, nullptr);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(state_of(d), c.state);
  }
  EXPECT_EQ(SQLSetDescField(d, 0, SQL_DESC_BIND_TYPE, num(-1), 0), SQL_ERROR);
  EXPECT_EQ(state_of(d), "HY024");
  // SQL_DESC_COUNT only lowers.
  ASSERT_EQ(SQLSetDescField(d, 2, SQL_DESC_CONCISE_TYPE, num(SQL_CHAR), 0), SQL_SUCCESS);
  // Asking for 5 with two records present reports success but leaves the count at 2. The return
  // code does not reveal this, so the count is read from the structure.
  EXPECT_EQ(SQLSetDescField(d, 0, SQL_DESC_COUNT, num(5), 0), SQL_SUCCESS);
  EXPECT_EQ(as_desc(d)->count, 2);
  EXPECT_EQ(SQLSetDescField(d, 0, SQL_DESC_COUNT, num(1), 0), SQL_SUCCESS);
  EXPECT_EQ(as_desc(d)->count, 1);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, d), SQL_SUCCESS);
}

TEST_F(Descriptors, RecordBlockGrowsByTenAndKeepsItsRecords) {
  odbc_desc_t *ard = stmt()->ard;
  // Taken before the first record is written, so that both block allocations below are counted.
  const int32_t counter = as_env(env_)->desc_counter;
  SQLINTEGER target[4];
  ASSERT_EQ(SQLSetDescField(ard, 3, SQL_DESC_OCTET_LENGTH, num(16), 0), SQL_SUCCESS);
  EXPECT_EQ(ard->rec_alloc, 10);
  EXPECT_EQ(ard->count, 3);
  EXPECT_EQ(ard->recs[0].concise_type, SQL_C_DEFAULT);  // application records start as default
  // Record 15 does not fit in ten, so the block grows to 20. The counter moves once for each
  // allocation, hence the + 2 below.
  ASSERT_EQ(SQLSetDescField(ard, 15, SQL_DESC_DATA_PTR, target, 0), SQL_SUCCESS) << state_of(ard);
  EXPECT_EQ(ard->rec_alloc, 20);
  EXPECT_EQ(ard->count, 15);
  // The recs array is zero-based, so record 3 is recs[2]. It is reached through ard again after
  // the growth, because the block may have moved.
  EXPECT_EQ(ard->recs[2].octet_length, 16);
  EXPECT_EQ(as_env(env_)->desc_counter, counter + 2);
  // Unlike recs, bound is indexed by the record number itself.
  EXPECT_EQ(ard->bound[15], 1);
  SQLPOINTER p = nullptr;
  EXPECT_EQ(SQLGetDescField(ard, 15, SQL_DESC_DATA_PTR, &p, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(p, target);
  // Unbinding the highest record lowers the count by one.
  EXPECT_EQ(SQLSetDescField(ard, 15, SQL_DESC_DATA_PTR, nullptr, 0), SQL_SUCCESS);
  // The count drops from 15 to 14 although record 14 was never bound: it does not fall back to the
  // highest record still bound.
  EXPECT_EQ(ard->count, 14);
  EXPECT_EQ(ard->bound[15], 0);
}

TEST_F(Descriptors, TypeFieldsAndConsistency) {
  odbc_desc_t *apd = stmt()->apd;
  // The code goes in first because setting SQL_DATETIME combines it with the type: 9 and code 3
  // give SQL_TYPE_TIMESTAMP, 93.
  ASSERT_EQ(SQLSetDescField(apd, 1, SQL_DESC_DATETIME_INTERVAL_CODE, num(SQL_CODE_TIMESTAMP), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(apd, 1, SQL_DESC_TYPE, num(SQL_DATETIME), 0), SQL_SUCCESS);
  EXPECT_EQ(apd->recs[0].concise_type, SQL_TYPE_TIMESTAMP);
  EXPECT_EQ(apd->recs[0].interval_code, SQL_CODE_TIMESTAMP);
  SQLINTEGER buf = 0;
  EXPECT_EQ(SQLSetDescField(apd, 1, SQL_DESC_DATA_PTR, &buf, 0), SQL_SUCCESS);
  // A code that disagrees with the type.
  ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_CONCISE_TYPE, num(SQL_INTEGER), 0), SQL_SUCCESS);
  // The mismatched code is accepted here. The record is checked for consistency only when its data
  // pointer is set, so the error appears on the next call.
  ASSERT_EQ(SQLSetDescField(apd, 2, SQL_DESC_DATETIME_INTERVAL_CODE, num(7), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLSetDescField(apd, 2, SQL_DESC_DATA_PTR, &buf, 0), SQL_ERROR);
  EXPECT_EQ(state_of(apd), "HY021");
  // A type the application side does not take.
  ASSERT_EQ(SQLSetDescField(apd, 3, SQL_DESC_CONCISE_TYPE, num(SQL_VARCHAR), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLSetDescField(apd, 3, SQL_DESC_DATA_PTR, &buf, 0), SQL_ERROR);
  EXPECT_EQ(state_of(apd), "HY021");
  // The record form: SQL_DATETIME with its subtypes, read back.
  struct Case {
    SQLSMALLINT type, subtype;
    int16_t concise;
    SQLSMALLINT precision;
  };
  const Case kCases[] = {
      {SQL_DATETIME, SQL_CODE_DATE, SQL_TYPE_DATE, 0},
      {SQL_DATETIME, SQL_CODE_TIME, SQL_TYPE_TIME, 0},
      {SQL_DATETIME, SQL_CODE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 6},
      {SQL_NUMERIC, 0, SQL_NUMERIC, 32},
  };
  odbc_desc_t *ipd = stmt()->ipd;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.concise);
    // Each pass overwrites record 4, so the SQL_NUMERIC pass also shows that the subtype left by
    // the timestamp pass is gone.
    ASSERT_EQ(SQLSetDescRec(ipd, 4, c.type, c.subtype, 20, c.precision, 2, nullptr, nullptr, nullptr), SQL_SUCCESS)
        << state_of(ipd);
    EXPECT_EQ(ipd->recs[3].concise_type, c.concise);
    // The -1 values make an output that the call never wrote fail its comparison.
    SQLSMALLINT type = 0, sub = -1, prec = -1, scale = -1, nullable = -1, name_len = -1;
    SQLLEN length = 0;
    SQLCHAR name[8];
    EXPECT_EQ(SQLGetDescRec(ipd, 4, name, sizeof name, &name_len, &type, &sub, &length, &prec, &scale, &nullable),
              SQL_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(sub, c.type == SQL_DATETIME ? c.subtype : 0);
    EXPECT_EQ(length, 20);
    EXPECT_EQ(prec, c.precision);
    EXPECT_EQ(nullable, 1);
    EXPECT_EQ(name_len, 0);
  }
  // The value 0 is SQL_NAMED, which an application may not set on a parameter record.
  EXPECT_EQ(SQLSetDescField(ipd, 4, SQL_DESC_UNNAMED, num(0), 0), SQL_ERROR);
  EXPECT_EQ(state_of(ipd), "HY092");
  SQLSMALLINT pt = 0;
  // Nothing above set the parameter type, so this reads the default of a new record.
  EXPECT_EQ(SQLGetDescField(ipd, 4, SQL_DESC_PARAMETER_TYPE, &pt, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(pt, SQL_PARAM_INPUT);
}

TEST_F(Descriptors, ArraySizeIsCappedByTheFetchBufferSize) {
  odbc_desc_t *ard = stmt()->ard;
  // A size above the limit is not an error: 6000 is cut to 5000 and reported as a changed option
  // value, 01S02.
  EXPECT_EQ(SQLSetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, num(6000), 0), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state_of(ard), "01S02");
  EXPECT_EQ(ard->array_size, 5000u);
  EXPECT_EQ(SQLSetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, num(7), 0), SQL_SUCCESS);
  // The size set on the row descriptor also reaches the statement's own field.
  EXPECT_EQ(stmt()->row_count_size, 7);
  EXPECT_EQ(SQLSetDescField(stmt()->ird, 0, SQL_DESC_ARRAY_SIZE, num(7), 0), SQL_ERROR);
}

TEST_F(Descriptors, ImplementationRowDescriptorByStatementState) {
  odbc_desc_t *ird = stmt()->ird;
  SQLINTEGER v = 0;
  struct Case {
    int32_t state;
    SQLRETURN rc;
    const char *sqlstate;
  };
  const Case kCases[] = {
      {kS1, SQL_ERROR, "HY007"}, {kS2, SQL_NO_DATA, "none"}, {kS3, SQL_NO_DATA, "none"},
      {kS4, SQL_ERROR, "24000"}, {kS8, SQL_ERROR, "HY010"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.state);
    // The state is forced directly, so each answer can be checked without preparing or running a
    // query.
    stmt()->state = c.state;
    EXPECT_EQ(SQLGetDescField(ird, 1, SQL_DESC_CONCISE_TYPE, &v, 0, nullptr), c.rc);
    EXPECT_EQ(state_of(ird), c.sqlstate);
  }
  stmt()->state = kS5;
  // With the count set by hand, desc_cover has to provide storage for record 1 before the field
  // calls below can reach it.
  ird->count = 1;
  ASSERT_EQ(desc_cover(ird, 1), 0);
  // HY091 concerns the field, so the call got past the state check that stopped the cases above.
  EXPECT_EQ(SQLGetDescField(ird, 1, SQL_DESC_UPDATABLE, &v, 0, nullptr), SQL_ERROR);
  EXPECT_EQ(state_of(ird), "HY091");
  EXPECT_EQ(SQLSetDescField(ird, 1, SQL_DESC_TYPE, num(SQL_CHAR), 0), SQL_ERROR);
  EXPECT_EQ(state_of(ird), "HY016");
  SQLUSMALLINT status[2];
  // Record fields of this descriptor are read-only, but the status array pointer in its header
  // belongs to the application and can be set.
  EXPECT_EQ(SQLSetDescField(ird, 0, SQL_DESC_ARRAY_STATUS_PTR, status, 0), SQL_SUCCESS);
  EXPECT_EQ(ird->array_status_ptr, status);
  // No cursor was really opened, so the state is put back before TearDown disconnects.
  stmt()->state = kS1;
}

TEST_F(Descriptors, ImplicitDescriptorsCannotBeFreed) {
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, stmt()->ard), SQL_ERROR);
  EXPECT_EQ(state_of(stmt()->ard), "HY017");
  // The refused free must leave the descriptor usable.
  EXPECT_EQ(SQLSetDescField(stmt()->ard, 1, SQL_DESC_CONCISE_TYPE, num(SQL_C_LONG), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DESC, nullptr), SQL_INVALID_HANDLE);
}

TEST_F(Descriptors, CopyToAnIpdOwnsItsBuffersAndToAnApplicationDescriptorShares) {
  odbc_desc_t *ard = stmt()->ard;
  char data[2][4] = {"abc", "xyz"};
  SQLLEN ind[2] = {3, SQL_NULL_DATA};
  // The array size tells the copy how many rows to duplicate: 2 rows of 4 octets are the 8 bytes
  // of data.
  ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_ARRAY_SIZE, num(2), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, num(SQL_C_CHAR), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_OCTET_LENGTH, num(4), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, ind, 0), SQL_SUCCESS);
  // The data pointer comes last because setting it checks the record against the type already
  // stored.
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, data, 0), SQL_SUCCESS) << state_of(ard);
  odbc_desc_t *ipd = stmt()->ipd;
  ASSERT_EQ(SQLCopyDesc(ard, ipd), SQL_SUCCESS) << state_of(ipd);
  EXPECT_EQ(ipd->count, 1);
  ASSERT_NE(ipd->recs[0].data, nullptr);
  // The parameter descriptor gets buffers of its own: same bytes, different address.
  EXPECT_NE(ipd->recs[0].data, static_cast<void *>(data));
  EXPECT_EQ(memcmp(ipd->recs[0].data, data, sizeof data), 0);
  EXPECT_NE(ipd->recs[0].indicator_ptr, ind);
  // The second element shows that the indicators were copied for both rows, not just the first.
  EXPECT_EQ(ipd->recs[0].indicator_ptr[1], SQL_NULL_DATA);
  SQLHANDLE d = explicit_desc();
  ASSERT_EQ(SQLCopyDesc(ard, d), SQL_SUCCESS) << state_of(d);
  // An application descriptor takes over the pointer alone, so the caller's buffer has to outlive
  // any use through the copy.
  EXPECT_EQ(as_desc(d)->recs[0].data, static_cast<void *>(data));
  EXPECT_EQ(as_desc(d)->array_size, 2u);
  EXPECT_EQ(SQLCopyDesc(ard, stmt()->ird), SQL_ERROR);
  // The diagnostic is posted on the target of the copy, not on its source.
  EXPECT_EQ(state_of(stmt()->ird), "HY016");
  EXPECT_EQ(SQLCopyDesc(nullptr, d), SQL_INVALID_HANDLE);
  // The disconnect frees the explicit descriptor with the statements.
}

}  // namespace
}  // namespace vxodbc
