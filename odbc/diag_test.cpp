// Diagnostics: the SQLSTATE tables, the prefixes, the copy rule and the
// three diagnostic exports on environments and connections.
#include "odbc/internal/diag.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "vxsql/sqlbase.h"

namespace vxodbc {
namespace {

// Checks how a posted error code turns into an SQLSTATE, a native code and a message text. The
// first tests call the internal functions directly with a code slot and an SQLCA built on the
// stack, so that one source of text at a time can be set up. The tests on the DiagExports fixture
// then go through SQLGetDiagRec, SQLGetDiagField and SQLError on real handles, where the slot is
// the handle's own error field. Expected driver messages are put together here from the fixed
// prefix, the code and the table's text, so a change of the prefix has to be made in this helper
// and in the literal prefixes further down.
std::string driver_text(int code, const char *message) {
  return std::string("[Plexidor][ODBC Plexidor Driver 3.0.2.954(Build-230625)] ") + std::to_string(code) + " " +
         message;
}

// Looks up a code together with an ODBC version and compares the strings exactly, odd spacing
// included: "Connection  not open" has two blanks and "Dialog failed " ends in one. Tidying such a
// text in the table makes this test fail.
TEST(DiagTables, RowsOfBothTables) {
  // Rows of the driver's two tables: version 3 and version 2 answers.
  struct Case {
    int code, version;
    // False marks a pair that must have no row; its four strings are null and are never compared.
    bool found;
    const char *state, *message, *cls, *sub;
  };
  // The version matters row by row: -19 gives HY090 for version 3 but S1090 for version 2, -91
  // gives 07009 for both, and -94 has a row for version 3 and none for version 2.
  const Case kCases[] = {
      {-19, 3, true, "HY090", "Invalid string or buffer length", "ISO 9075", "ISO 9075"},
      {-19, 2, true, "S1090", "Invalid string or buffer length", "ISO 9075", "ISO 9075"},
      {-8, 2, true, "08003", "Connection  not open", "ISO 9075", "ISO 9075"},
      {-18, 2, true, "S1092", "Option type out of range", "ISO 9075", "ISO 9075"},
      {-4, 3, true, "01S00", "Invalid connection string attribute", "ISO 9075", "ODBC 3.0"},
      {-4, 2, true, "01S00", "Invalid connection string attribute", "ISO 9075", "ISO 9075"},
      {-47, 3, true, "IM008", "Dialog failed ", "ODBC 3.0", "ODBC 3.0"},
      {-135, 0, true, "IM010", "Data source name too long", "ODBC 3.0", "ODBC 3.0"},
      {-302, 3, true, "HY000", "Failed to Obtain Mutex Lock", "ZEMORA", "HY000"},
      {-302, 2, true, "S1000", "Failed to Obtain Mutex Lock", "ZEMORA", "ISO 9075"},
      {-304, 3, true, "HY000", "Invalid Character Set Name", "ODBC 3.0", "ODBC 3.0"},
      {-304, 2, true, "HY000", "Invalid Character Set Name", "ZEMORA", "ISO 9075"},
      {-72, 2, true, " ", "Not supported for long data", " ", " "},
      {-129, 3, true, "HYT00", "Timeout expired", "ISO 9075", "ODBC 3.0"},
      {-91, 3, true, "07009", "Invalid descriptor index", "ISO 9075", "ISO 9075"},
      {-91, 2, true, "07009", "Invalid descriptor index", "ISO 9075", "ISO 9075"},
      {-94, 3, true, "22007", "Invalid datetime format", "ISO 9075", "ISO 9075"},
      {-94, 2, false, nullptr, nullptr, nullptr, nullptr},
      {-140, 2, false, nullptr, nullptr, nullptr, nullptr},
      {-23, 3, false, nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.code << " v" << c.version);
    DiagRow row;
    // An assertion and not an expectation, because the strings of the row mean nothing after a
    // lookup that went the wrong way.
    ASSERT_EQ(diag_find_row(c.code, c.version, &row), c.found);
    if (!c.found) continue;
    EXPECT_STREQ(row.sqlstate, c.state);
    EXPECT_STREQ(row.message, c.message);
    EXPECT_STREQ(row.class_origin, c.cls);
    EXPECT_STREQ(row.subclass_origin, c.sub);
  }
}

// Walks the copy rule from a buffer that is large enough down to no buffer at all, then the two
// ways of getting no record.
TEST(DiagRec, DriverCodeWithPrefixAndTheCopyRule) {
  // Its sqlcode is 0 and so does not match the slot; the text has to come from the driver's own
  // table.
  const struct sqlca ca = {};
  int32_t slot = -19;
  SQLCHAR state[6] = {}, msg[256] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  ASSERT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, 3), SQL_SUCCESS);
  const std::string want = driver_text(-19, "Invalid string or buffer length");
  EXPECT_STREQ(reinterpret_cast<char *>(state), "HY090");
  EXPECT_EQ(native, -19);
  EXPECT_EQ(reinterpret_cast<char *>(msg), want);
  // The length counts the characters without the terminator.
  EXPECT_EQ(len, static_cast<SQLSMALLINT>(want.size()));
  EXPECT_EQ(slot, -19);  // the record form never clears the code

  // A buffer of 10 bytes: 9 characters and a terminator, the full length.
  memset(msg, 'x', sizeof msg);
  ASSERT_EQ(diag_get_rec(&slot, state, &native, msg, 10, &len, &ca, 2), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(state), "S1090");
  // Nine characters of the expected text are "[Plexidor", cut just before the closing bracket; the
  // tenth byte is the terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(msg)), want.substr(0, 9));
  // The first byte past the announced size of 10 still holds the fill from memset, which shows
  // that nothing was written beyond the buffer.
  EXPECT_EQ(msg[10], 'x');
  // A truncated copy still reports the full length, so that a caller can make room and ask again.
  EXPECT_EQ(len, static_cast<SQLSMALLINT>(want.size()));
  // Length 0 writes nothing; no buffer at all is a truncation too.
  msg[0] = 'x';
  EXPECT_EQ(diag_get_rec(&slot, state, &native, msg, 0, &len, &ca, 3), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(msg[0], 'x');
  EXPECT_EQ(diag_get_rec(&slot, state, &native, nullptr, 0, &len, &ca, 3), SQL_SUCCESS_WITH_INFO);
  // A code the table in use lacks; no code at all.
  slot = -94;
  // The version 2 table has no row for -94, and the answer is an error, not an empty record.
  EXPECT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, 2), SQL_ERROR);
  slot = 100;
  EXPECT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, 3), SQL_NO_DATA);
}

// Follows a code through its sources of text: the client table, then the SQLCA, then the fixed
// answers for a code that neither of them knows.
TEST(DiagRec, ClientAndServerCodes) {
  struct sqlca ca = {};
  // Room for the longest case: the prefix is 67 characters, "-20228 " is 7 and the client text at
  // most 511, which makes 585 and a terminator.
  SQLCHAR state[6] = {}, msg[600] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  const std::string prefix = "[Plexidor][ODBC Plexidor Driver 3.0.2.954(Build-230625)][vexelSQL] ";
  // A code of the client table.
  char cstate[6] = {}, origin[129] = {}, cmsg[512] = {};
  // The expected state and text are read from the client table itself, so the test checks how they
  // are passed on, not how they are worded.
  ASSERT_EQ(tpe_get_client_error(-20228, 511, cstate, origin, cmsg), 0);
  int32_t slot = -20228;
  ASSERT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, 3), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(state), cstate);
  EXPECT_EQ(native, -20228);
  EXPECT_EQ(reinterpret_cast<char *>(msg), prefix + "-20228 " + cmsg);
  // A server code, its text in the SQLCA.
  ca.sqlcode = -987654;
  strcpy(ca.sqlstate, "42S02");
  strcpy(ca.sqlerrmc, "no such table: t");
  slot = -987654;
  ASSERT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, 3), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(state), "42S02");
  EXPECT_EQ(reinterpret_cast<char *>(msg), prefix + "-987654 no such table: t");
  // Neither: never 00000 without text. A lost link is the communication
  // link failure, a code of the shared table its row, any other code the
  // general error; the native code is the code posted, in both tables'
  // versions.
  struct Case {
    int32_t code;
    int version;
    const char *state, *text;
  };
  // The SQLCA still holds -987654 from above, so -987655 must not pick up "no such table: t"
  // although it is only one away. It ends as the general error, HY000 for version 3 and S1000 for
  // version 2.
  const Case kCases[] = {
      {-30067, 3, "08S01", "Communication link failure"},  // the server closed early
      {-30067, 2, "08S01", "Communication link failure"},
      {-30061, 3, "k0k16", "could not connect to sql network daemon"},
      {-987655, 3, "HY000", "General Error"},
      {-987655, 2, "S1000", "General Error"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    slot = c.code;
    // Junk values, so that a result left over from the row before cannot pass for a fresh one.
    native = 7;
    strcpy(reinterpret_cast<char *>(state), "zzzzz");
    ASSERT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, c.version), SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char *>(msg), prefix + std::to_string(c.code) + " " + c.text);
    EXPECT_EQ(native, c.code);
    EXPECT_STREQ(reinterpret_cast<char *>(state), c.state);
    char field[16] = {};
    SQLSMALLINT flen = 0;
    // The slot is set again before the second call because these functions get its address and may
    // rewrite the code, as the time-out test shows.
    slot = c.code;
    // The field form has to agree with the record form on the SQLSTATE of the same code.
    ASSERT_EQ(diag_get_field(&slot, SQL_HANDLE_STMT, 1, SQL_DIAG_SQLSTATE, field, sizeof field, &flen, &ca, nullptr,
                             c.version),
              SQL_SUCCESS);
    EXPECT_STREQ(field, c.state);
  }
}

TEST(DiagRec, TheSqlcasOwnTextBeforeTheClientTable) {
  // A code the client table knows that is also the SQLCA's, with the
  // server's text: the record and the fields give the server's text; the
  // SQLSTATE is the SQLCA's, or the client table's when the SQLCA has
  // none; an SQLCA without text leaves the client table's row.
  const std::string prefix = "[Plexidor][ODBC Plexidor Driver 3.0.2.954(Build-230625)][vexelSQL] ";
  char cstate[6] = {}, origin[129] = {}, cmsg[512] = {};
  ASSERT_EQ(tpe_get_client_error(-20129, 511, cstate, origin, cmsg), 0);
  struct Case {
    const char *ca_state, *ca_text;
    // Strings and not pointers, so the cases hold copies of what the client table returned; the
    // table must therefore be asked before the cases are built.
    std::string state, text;
  };
  // State and text are chosen separately. With "00000" or an empty state the SQLCA still gives the
  // text while the client table gives the state; with an empty text both come from the client
  // table, even though the SQLCA carries "22001".
  const Case kCases[] = {
      {"22001", "Data truncated for column a", "22001", "Data truncated for column a"},
      {"00000", "Data truncated for column b", cstate, "Data truncated for column b"},
      {"", "Data truncated for column c", cstate, "Data truncated for column c"},
      {"22001", "", cstate, cmsg},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.ca_text);
    struct sqlca ca = {};
    ca.sqlcode = -20129;
    strcpy(ca.sqlstate, c.ca_state);
    strcpy(ca.sqlerrmc, c.ca_text);
    SQLCHAR state[6] = {}, msg[600] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    int32_t slot = -20129;
    ASSERT_EQ(diag_get_rec(&slot, state, &native, msg, sizeof msg, &len, &ca, 3), SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char *>(state), c.state);
    EXPECT_EQ(native, -20129);
    EXPECT_EQ(reinterpret_cast<char *>(msg), prefix + "-20129 " + c.text);
    char field[600] = {};
    SQLSMALLINT flen = 0;
    slot = -20129;
    ASSERT_EQ(diag_get_field(&slot, SQL_HANDLE_STMT, 1, SQL_DIAG_MESSAGE_TEXT, field, sizeof field, &flen, &ca, nullptr,
                             3),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(field), prefix + "-20129 " + c.text);
    slot = -20129;
    ASSERT_EQ(diag_get_field(&slot, SQL_HANDLE_STMT, 1, SQL_DIAG_SQLSTATE, field, sizeof field, &flen, &ca, nullptr, 3),
              SQL_SUCCESS);
    EXPECT_EQ(std::string(field), c.state);
  }
}

// Checks the gate in front of the field functions: 0 lets the request go on, anything else is the
// ODBC return code to hand back.
TEST(DiagField, CheckRules) {
  struct Case {
    SQLSMALLINT type, record, id;
    // The function the statement ran last; the header fields about the executed statement depend
    // on it.
    int last_function;
    // Whether the call passes a place for the value; false stands for a null pointer.
    bool value;
    SQLSMALLINT length;
    SQLRETURN want;
  };
  // SQL_DIAG_NUMBER is a header field and takes any record number, here 5. SQLSTATE belongs to a
  // record, so record 0 is an error, and a message text asked for record 2 gives SQL_NO_DATA.
  // ROW_COUNT is accepted on a statement after SQLExecDirect but refused on an environment, and a
  // negative length is refused for strings.
  const Case kCases[] = {
      {SQL_HANDLE_DBC, 5, SQL_DIAG_NUMBER, 0, true, 0, 0},
      {SQL_HANDLE_DBC, 1, SQL_DIAG_NUMBER, 0, false, 0, SQL_ERROR},
      {SQL_HANDLE_DBC, 1, SQL_DIAG_SQLSTATE, 0, true, -1, SQL_ERROR},
      {SQL_HANDLE_DBC, 1, SQL_DIAG_SQLSTATE, 0, true, 6, 0},
      {SQL_HANDLE_DBC, 0, SQL_DIAG_SQLSTATE, 0, true, 6, SQL_ERROR},
      {SQL_HANDLE_DBC, 2, SQL_DIAG_MESSAGE_TEXT, 0, true, 6, SQL_NO_DATA},
      {SQL_HANDLE_ENV, 1, SQL_DIAG_NATIVE, 0, false, 0, SQL_ERROR},
      {SQL_HANDLE_ENV, 1, SQL_DIAG_ROW_COUNT, 0, true, 0, SQL_ERROR},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_ROW_COUNT, SQL_API_SQLEXECDIRECT, true, 0, 0},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_DYNAMIC_FUNCTION_CODE, SQL_API_SQLPREPARE, true, 0, SQL_ERROR},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_DYNAMIC_FUNCTION, SQL_API_SQLEXECUTE, true, -1, SQL_ERROR},
      {SQL_HANDLE_STMT, 1, SQL_DIAG_ROW_NUMBER, 0, true, 0, 0},
      {SQL_HANDLE_DESC, 1, SQL_DIAG_ROW_NUMBER, 0, true, 0, SQL_ERROR},
      {7, 1, SQL_DIAG_NUMBER, 0, true, 0, SQL_INVALID_HANDLE},
  };
  int32_t v = 0;
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.type << "/" << c.record << "/" << c.id);
    EXPECT_EQ(diag_check_field(c.type, c.record, c.id, c.last_function, c.value ? &v : nullptr, c.length), c.want);
  }
}

// Reading a field can change the slot: a time-out code of the client, -30012, is replaced by the
// driver's own -129 before the table is searched.
TEST(DiagField, FieldsOfADriverCodeAndTheTimeOutRewrite) {
  const struct sqlca ca = {};
  int32_t slot = -30012;
  char text[64] = {};
  SQLSMALLINT len = 0;
  ASSERT_EQ(diag_get_field(&slot, SQL_HANDLE_DBC, 1, SQL_DIAG_SQLSTATE, text, sizeof text, &len, &ca, nullptr, 3),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "HYT00");
  EXPECT_EQ(slot, -129);  // the record form reads the rewritten code too
  SQLCHAR state[6] = {};
  // The state is complete, but with no message buffer the text counts as truncated, hence the
  // success with information.
  EXPECT_EQ(diag_get_rec(&slot, state, nullptr, nullptr, 0, nullptr, &ca, 3), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(state), "HYT00");
  slot = -30001;
  ASSERT_EQ(diag_get_field(&slot, SQL_HANDLE_DBC, 1, SQL_DIAG_SQLSTATE, text, sizeof text, &len, &ca, nullptr, 3),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "HY008");

  slot = -26;
  int32_t n = 0;
  // An integer field needs neither a buffer length nor a place for the length.
  EXPECT_EQ(diag_get_field(&slot, SQL_HANDLE_ENV, 1, SQL_DIAG_NATIVE, &n, 0, nullptr, &ca, nullptr, 3), SQL_SUCCESS);
  EXPECT_EQ(n, -26);
  EXPECT_EQ(diag_get_field(&slot, SQL_HANDLE_ENV, 1, SQL_DIAG_CLASS_ORIGIN, text, sizeof text, &len, &ca, nullptr, 2),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "ISO 9075");
  EXPECT_EQ(diag_get_field(&slot, SQL_HANDLE_ENV, 1, SQL_DIAG_CONNECTION_NAME, text, sizeof text, &len, &ca,
                           nullptr, 3),
            SQL_SUCCESS);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(len, 0);
  int64_t row = 0;
  EXPECT_EQ(diag_get_field(&slot, SQL_HANDLE_ENV, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr, &ca, nullptr, 3),
            SQL_SUCCESS);
  // -2 is ODBC's value for a row number that is not known.
  EXPECT_EQ(row, -2);
  // No code: only the header fields answer.
  slot = 0;
  EXPECT_EQ(diag_get_field(&slot, SQL_HANDLE_ENV, 1, SQL_DIAG_SQLSTATE, text, sizeof text, &len, &ca, nullptr, 3),
            SQL_NO_DATA);
  // Preset to 9, so that the expected 0 must have been written by the call.
  n = 9;
  EXPECT_EQ(diag_get_field(&slot, SQL_HANDLE_ENV, 1, SQL_DIAG_NUMBER, &n, 0, nullptr, &ca, nullptr, 3), SQL_SUCCESS);
  EXPECT_EQ(n, 0);
}

TEST(DiagField, DynamicFunctionCodes) {
  struct Case {
    const char *text;
    int code;
  };
  // The comparison respects case: "INSERT" gives 50 while "insert" gives -1, the same answer as
  // for "SELECT". The empty text gives 0.
  const Case kCases[] = {{"INSERT", 50},   {"CREATE TABLE", 77}, {"DROP INDEX", -2}, {"UPDATE WHERE", 82},
                         {"", 0},          {"insert", -1},       {"SELECT", -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(diag_dynamic_function_code(c.text), c.code);
  }
}

// Gives each test an environment and a connection that is allocated but not connected, which is
// enough to post driver codes without a server.
class DiagExports : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env_), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
  }
  // The connection goes first, because an environment that still owns one refuses to be freed, as
  // the first test below relies on.
  void TearDown() override {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  SQLHANDLE env_ = nullptr, dbc_ = nullptr;
};

TEST_F(DiagExports, FunctionSequenceErrorOfAnEnvironment) {
  // The refused free leaves the handle alive with code -17 posted, so it can be asked for
  // diagnostics here and freed again in TearDown.
  ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_ERROR);
  SQLCHAR state[6] = {}, msg[256] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, env_, 1, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(state), "HY010");
  EXPECT_EQ(reinterpret_cast<char *>(msg), driver_text(-17, "Function Sequence Error"));
  // A handle has one record: record 1 answers, record 2 has no data and record 0 is an error.
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, env_, 2, state, &native, msg, sizeof msg, &len), SQL_NO_DATA);
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, env_, 0, state, &native, msg, sizeof msg, &len), SQL_ERROR);
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_ENV, env_, 1, state, &native, msg, -1, &len), SQL_ERROR);
  // A live environment handle passed under the wrong type is rejected as invalid, not read as a
  // connection.
  EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DBC, env_, 1, state, &native, msg, sizeof msg, &len), SQL_INVALID_HANDLE);
  char field[16] = {};
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_ENV, env_, 1, SQL_DIAG_SQLSTATE, field, sizeof field, &len), SQL_SUCCESS);
  EXPECT_STREQ(field, "HY010");
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_ENV, env_, 2, SQL_DIAG_SQLSTATE, field, sizeof field, &len), SQL_NO_DATA);
}

TEST_F(DiagExports, SQLErrorReadsOnceAndUsesTheOdbc2Table) {
  // The environment asks for version 3 on purpose: the state expected further down is the one the
  // version 2 table gives for -8.
  ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  SQLHANDLE out = nullptr;
  // A descriptor cannot be allocated on a connection that is not open; this is merely a way to get
  // -8 posted.
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DESC, dbc_, &out), SQL_ERROR);
  SQLCHAR state[6] = {}, msg[256] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  ASSERT_EQ(SQLError(env_, dbc_, nullptr, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(state), "08003");
  EXPECT_EQ(reinterpret_cast<char *>(msg), driver_text(-8, "Connection  not open"));
  EXPECT_EQ(native, -8);
  // The first read cleared the code, so the second finds nothing and returns the state 00000 with
  // an empty text.
  ASSERT_EQ(SQLError(env_, dbc_, nullptr, state, &native, msg, sizeof msg, &len), SQL_NO_DATA);
  EXPECT_STREQ(reinterpret_cast<char *>(state), "00000");
  EXPECT_STREQ(reinterpret_cast<char *>(msg), "");
  EXPECT_EQ(len, 0);
  EXPECT_EQ(SQLError(nullptr, nullptr, nullptr, state, &native, msg, sizeof msg, &len), SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLError(env_, dbc_, nullptr, nullptr, &native, msg, sizeof msg, &len), SQL_ERROR);
}

TEST_F(DiagExports, SQLErrorOnAClientCodeUsesTheTwoBlankPrefix) {
  // A client code posted on the connection, as a failed connect leaves it.
  as_dbc(dbc_)->error = -20228;
  SQLCHAR state[6] = {}, msg[600] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  ASSERT_EQ(SQLError(env_, dbc_, nullptr, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  // Searching backwards from position 0 can match only at the start, so 0 means that the text
  // begins with this prefix. It has two blanks after "Driver", where the record form has one.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(msg)).rfind(
                "[Plexidor][ODBC Plexidor Driver  3.0.2.954(Build-230625)][vexelSQL] -20228 ", 0),
            0u);
  EXPECT_EQ(native, -20228);
  // Reading through SQLError clears the connection's code.
  EXPECT_EQ(as_dbc(dbc_)->error, 0);
}

}  // namespace
}  // namespace vxodbc
