// The driver's SQLSTATE tables, the diagnostic formatters and the
// diagnostic exports SQLError, SQLGetDiagRec and SQLGetDiagField.
#include "odbc/internal/diag.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "odbc/internal/connstr.h"
#include "odbc/internal/handles.h"
#include "vxsql/sqlbase.h"

namespace vxodbc {

// Turns the single error code kept on an ODBC handle into the answers of the three diagnostic
// exports. Each export resolves its handle to a DiagTarget, which points at the handle's code
// slot, SQLCA and lock, and then works under that lock. Codes from -2 down to -401 are looked up
// in kRows, in ODBC 2 or ODBC 3 form; other codes are explained by the SQLCA, the client library's
// table or a general fallback. The record and field forms leave the error readable for a repeated
// call, while SQLError clears the slot once it has reported.
const char kDriverVersion[] = "3.0.2.954(Build-230625)";

namespace {

// One row per driver code: the ODBC 3 SQLSTATE, the ODBC 2 SQLSTATE (null:
// the ODBC 2 table has no row), the message and the ODBC 2 table's message
// where it differs. The origins follow from the code (origins() below).
struct CodeRow {
  int32_t code;
  const char *state3;
  const char *state2;
  // Must not be null: it is the text used whenever message2 is null, and it goes straight into a
  // %s format.
  const char *message3;
  const char *message2;
};

// Lookup scans the whole array by code, so the order of rows carries no meaning and the last row
// does not stop the loop. Codes without a row, such as -23 or -51, still count as driver codes,
// and asking for their record gives SQL_ERROR. Trailing and doubled spaces in the messages are
// part of the text applications receive.
const CodeRow kRows[] = {
    {0, "00000", "00000", "Success", nullptr},
    {-2, "01004", "01004", "String data,right truncated", nullptr},
    {-3, "01006", "01006", "Privilege not revoked", nullptr},
    {-4, "01S00", "01S00", "Invalid connection string attribute", nullptr},
    {-5, "07001", "07001", "Wrong number of parameters", nullptr},
    {-6, "08001", "08001", "Client unable to establish connection", "Unable to connect to datasource"},
    {-7, "08002", "08002", "Connection name in use", "Connection in use"},
    {-8, "08003", "08003", "Connection does not exist", "Connection  not open"},
    {-9, "08004", "08004", "Server rejected the connection", "Data source rejected establishment of connection"},
    {-10, "08007", "08007", "Connection failure during transaction", nullptr},
    {-11, "08S01", "08S01", "Communication link failure", nullptr},
    {-12, "21S01", "21S01", "Insert value list does not match column list", nullptr},
    {-13, "24000", "24000", "Invalid cursor state", nullptr},
    {-14, "34000", "34000", "Invalid cursor name", nullptr},
    {-15, "HY000", "S1000", "General Error", nullptr},
    {-16, "HY001", "S1001", "Memory Allocation Failure", nullptr},
    {-17, "HY010", "S1010", "Function Sequence Error", nullptr},
    {-18, "HY092", "S1092", "Invalid attribute /option identifier", "Option type out of range"},
    {-19, "HY090", "S1090", "Invalid string or buffer length", nullptr},
    {-20, "IM002", "IM002", "Data source not found and no default driver specified", nullptr},
    {-21, "42000", "42000", "Syntax error or access violation", nullptr},
    {-22, "HY024", "S1009", "Invalid attribute value", "Invalid argument value"},
    {-24, "HY004", "S1004", "Invalid SQL data type", "SQL datatype out of range"},
    {-25, "07006", "07006", "Restricted data type attribute violation", nullptr},
    {-26, "HYC00", "S1C00", "Optional feature not implemented", "Driver not capable"},
    {-27, "07009", "S1093", "Invalid descriptor index", "Invalid parameter number"},
    {-28, "HY015", "S1015", "No cursor name available", nullptr},
    {-29, "HY012", "S1012", "Invalid transaction operation code ", "Invalid transaction operation code specified"},
    {-30, "IM009", "IM009", "Unable to load translation DLL", nullptr},
    {-31, "07009", "S1000", "Invalid descriptor index", "Invalid column number"},
    {-32, "HY091", "S1091", "Invalid descriptor field identifier", "Descriptor type out of range"},
    {-33, "HY096", "S1096", "Invalid information type", "Information type out of range"},
    {-34, "HY095", "S1095", "Function type out of range", nullptr},
    {-35, "22018", "22005", "Invalid character value for cast specification", "Error in assignment"},
    {-36, "HY097", "S1097", "Column type out of range", nullptr},
    {-37, "HY098", "S1098", "Scope type out of range", nullptr},
    {-38, "HY100", "S1100", "Uniqueness option type out of range", nullptr},
    {-39, "HY101", "S1101", "Accuracy option type out of range", nullptr},
    {-40, "HY000", "S1102", "Table type out of range", nullptr},
    {-41, "IM001", "IM001", "Driver does not support this function", nullptr},
    {-42, "42S02", "S0002", "Base Table or view not found", nullptr},
    {-43, "23000", "23000", "Integrity constraint violation", nullptr},
    {-44, "42S01", "S0001", "Base Table or view already exists", nullptr},
    {-45, "42S11", "S0011", "Index already exists", nullptr},
    {-46, "08003", "08003", "Connection does not exist", "Connection not open"},
    {-47, "IM008", "IM008", "Dialog failed ", nullptr},
    {-48, "HY110", "S1110", "Invalid driver completion", nullptr},
    {-49, "HY099", "S1099", "Nullable type out of range", nullptr},
    {-50, "25000", "25000", "Invalid transaction state", nullptr},
    {-52, "HY000", "S1DE0", "No data at execution values pending", nullptr},
    {-53, "22003", "22003", "Numeric value out of range", nullptr},
    {-54, "28000", "28000", "Invalid authorization specification", nullptr},
    {-55, "22008", "22008", "Datetime field overflow", nullptr},
    {-56, "HY003", "S1003", "Invalid application buffer type", "Program type out of range"},
    {-57, "22001", "22001", "String data right truncation", nullptr},
    {-58, "IM007", "IM007", "No datasource or driver specified; dialog prohibited", nullptr},
    {-59, "HY104", "S1104", "Invalid precision or scale value", "Invalid Precision Value"},
    {-60, "HY104", "S1094", "Invalid precision or scale value", "Invalid Scale Value"},
    {-61, "01002", "01002", "Disconnect Error", nullptr},
    {-62, "HY011", "S1011", "Attribute cannot be set now ", "Operation invalid at this time "},
    {-63, "HY106", "S1106", "Fetch type out of range", nullptr},
    {-64, "01S02", "01S02", "Option value changed", nullptr},
    {-65, "HY010", "S1010", "Function Sequence Error", nullptr},
    {-66, "HY009", "S1009", "Invalid use of null pointer", nullptr},
    {-68, "HY091", "S1091", "Invalid descriptor field identifier", nullptr},
    {-69, "HY016", "S1016", "Cannot modify an implementation row descriptor", nullptr},
    {-70, "HY021", "S1021", "Inconsistent Descriptor Info", nullptr},
    {-71, "HY017", "S1017", "Invalid use of an automatically allocated descriptor handle", nullptr},
    {-72, "HY000", " ", "Not supported for long data", nullptr},
    {-75, "01000", "01000", "Error while freeing stmt", nullptr},
    {-80, "01000", "01000", "General Warning", nullptr},
    {-81, "01001", "01S03", "Cursor operation conflict", nullptr},
    {-82, "01003", "01003", "NULL value eliminated in set function", nullptr},
    {-83, "01007", "01007", "Privilege not granted", nullptr},
    {-84, "01S01", "01S01", "Error in row", nullptr},
    {-85, "01S06", "01S06", "Attempt to fetch before the result set returned the first result set", nullptr},
    {-86, "01S07", "01S07", "Fractional Truncation", nullptr},
    {-87, "01S08", "01S08", "Error saving File DSN", nullptr},
    {-88, "01S09", "01S09", "Invalid keyword", nullptr},
    {-89, "07002", "07002", "COUNT field incorrect", nullptr},
    {-90, "07005", "07005", "Prepared statement not a cursor specification", nullptr},
    {-91, "07009", "07009", "Invalid descriptor index", nullptr},
    {-92, "21S02", "21S02", "Degree of derived table does not match column list", nullptr},
    {-93, "22002", "22002", "Indicator variable required but not supplied", nullptr},
    {-94, "22007", nullptr, "Invalid datetime format", nullptr},
    {-95, "22012", "22012", "Division by zero", nullptr},
    {-96, "22015", "22015", "Interval field overflow", nullptr},
    {-97, "22019", "22019", "Invalid escape character", nullptr},
    {-98, "22025", nullptr, "Invalid escape sequence", nullptr},
    {-99, "22026", "22026", "String data,length mismatch", nullptr},
    {-100, "24000", "24000", "Invalid cursor state", nullptr},
    {-101, "25S01", "25S01", "Transaction state", nullptr},
    {-102, "25S02", "25S02", "Transaction is still active", nullptr},
    {-103, "25S03", "25S03", "Transaction is rolled back", nullptr},
    {-104, "3C000", "3C000", "Duplicate cursor name", nullptr},
    {-105, "3D000", "3D000", "Invalid catalog name", nullptr},
    {-106, "3F000", "3F000", "Invalid schema name", "invalid schema name"},
    {-107, "40001", "40001", "Serialization failure", nullptr},
    {-108, "40003", "40003", "Statement completion unknown", nullptr},
    {-109, "42S12", "S0012", "Index not found ", nullptr},
    {-110, "42S21", "S0021", "Column already exists ", nullptr},
    {-111, "42S22", "S0022", "Column not found ", nullptr},
    {-112, "44000", "44000", "WITH CHECK OPTION violation ", nullptr},
    {-113, "HY003", "S1003", "Invalid application buffer type", nullptr},
    {-114, "HY004", "S1004", "Invalid SQL data type", nullptr},
    {-115, "HY007", "S1010", "Associated statement is not prepared", nullptr},
    {-116, "HY008", "S1008", "Operation cancelled", nullptr},
    {-117, "HY011", "S1011", "Attribute cannot be set now ", nullptr},
    {-118, "HY013", "S1013", "Memory management error ", nullptr},
    {-119, "HY014", "S1014", "Limit on the number of handles exceeded ", nullptr},
    {-120, "HY018", "70100", "Server declined cancel request", nullptr},
    {-121, "HY019", "S1019", "Non character and non binary data sent in pieces", nullptr},
    {-122, "HY020", "S1020", "Attempt to concatenate a null value", nullptr},
    {-123, "HY103", "S1103", "Invalid retrieval code", nullptr},
    {-124, "HY105", "S1105", "Invalid parameter type", nullptr},
    {-125, "HY107", "S1107", "Row value out of range", nullptr},
    {-126, "HY109", "S1109", "Invalid cursor position", nullptr},
    {-127, "HY111", "S1111", "Invalid bookmark value", nullptr},
    {-128, "HYC00", "S1C00", "Optional feature not implemented", nullptr},
    {-129, "HYT00", "S1T00", "Timeout expired", nullptr},
    {-130, "HYT01", "S1T01", "Connection timeout expired", nullptr},
    {-131, "IM003", "IM003", "Specified driver could not be loaded", nullptr},
    {-132, "IM004", "IM004", "Driver's SQLAllocHandle on SQL_HANDLE_ENV failed", "Driver's  SQL_ALLOC_ENV failed"},
    {-133, "IM005", "IM005", "Driver's SQLAllocHandle on SQL_HANDLE_DBC failed", "Driver's SQLAllocConnect failed"},
    {-134, "IM006", "IM006", "Driver's SQLSetConnectAttr failed", "Driver's SQLSetConnectOption failed"},
    {-135, "IM010", "IM010", "Data source name too long", nullptr},
    {-136, "IM011", "IM011", "Driver name too long", nullptr},
    {-137, "IM012", "IM012", "DRIVER keyword syntax error", nullptr},
    {-138, "IM013", "IM013", "Trace file error", nullptr},
    {-139, "IM014", "IM014", "Invalid name of File DSN", nullptr},
    {-140, "IM015", nullptr, "Corrupt file data source", nullptr},
    {-141, "HY000", "S1000", "Operation invalid on a Read only connection", nullptr},
    {-300, "HY000", "S1000", "User cancelled operation", nullptr},
    {-301, "HY000", "S1000", "Host and Database must be specified", nullptr},
    {-302, "HY000", "S1000", "Failed to Obtain Mutex Lock", nullptr},
    {-303, "HY000", "HY000", "Failed to Acquire Mutex Handle", nullptr},
    {-304, "HY000", "HY000", "Invalid Character Set Name", nullptr},
    {-305, "22000", "22000", "Driver does not support values exceeding 32 bits", nullptr},
    {-401, "", "", "End of Error Codes", nullptr},
};

bool in(int32_t code, std::initializer_list<int32_t> codes) {
  for (int32_t c : codes)
    if (c == code) return true;
  return false;
}

// Starts from ISO 9075 for both origins and lets the tests below override one or both. For
// example, -4 keeps the ISO class but gets the subclass "ODBC 3.0" under ODBC 3, and stays ISO in
// both under ODBC 2. The results point to string literals, so the caller has nothing to free.
void origins(int32_t code, bool odbc2, const char **cls, const char **sub) {
  static const char kIso[] = "ISO 9075", kOdbc[] = "ODBC 3.0", kZemora[] = "ZEMORA";
  *cls = kIso;
  *sub = kIso;
  // This code has a blank ODBC 2 state in kRows; its origins are a single space too, under both
  // versions.
  if (code == -72) {
    *cls = *sub = " ";
    return;
  }
  // Both origins change together here. The codes -304 and -305 belong to this group only in the
  // ODBC 3 view; the next test gives them a different class in the ODBC 2 view.
  if (in(code, {-20, -30, -41, -47, -58}) || (code <= -131 && code >= -140) ||
      (!odbc2 && in(code, {-304, -305})))
    *cls = *sub = kOdbc;
  if (in(code, {-302, -303}) || (odbc2 && in(code, {-304, -305}))) *cls = kZemora;
  if (in(code, {-12, -45, -84, -85, -86, -92, -101, -102, -103, -109, -110, -111, -129, -130}) ||
      (code <= -124 && code >= -127))
    *sub = kOdbc;
  if (!odbc2 && in(code, {-4, -11, -34, -36, -37, -38, -39, -48, -49})) *sub = kOdbc;
  // These two codes carry a SQLSTATE as their subclass origin in the ODBC 3 view; under ODBC 2 the
  // subclass stays ISO 9075.
  if (!odbc2 && in(code, {-302, -303})) *sub = "HY000";
}

// Both ends are included. 0 and -1 fall outside, as do client codes such as -30012, so they take
// the client path in the callers.
bool is_driver_code(int32_t code) { return code <= -2 && code >= -401; }

// The copy rule of every text answer: the whole text and 0 when it fits,
// else as much as fits with a terminator and 1; `no_buffer` is the result
// without a buffer.
SQLRETURN put_text(const char *text, SQLCHAR *out, SQLSMALLINT size, SQLSMALLINT *length, SQLRETURN no_buffer) {
  const size_t n = strlen(text);
  // Written before the buffer is looked at, so a caller can pass no buffer and learn the size it
  // needs. The full length is reported even when the copy is cut, capped at the largest value an
  // SQLSMALLINT holds.
  if (length) *length = static_cast<SQLSMALLINT>(n > 32767 ? 32767 : n);
  if (!out) return no_buffer;
  // The comparison is unsigned, so a negative size is first turned into 0; cast directly, it would
  // become a huge number and the copy would run past the buffer. Strictly less leaves room for the
  // terminator.
  if (n < static_cast<size_t>(size > 0 ? size : 0)) {
    memcpy(out, text, n + 1);
    return SQL_SUCCESS;
  }
  // With a size of 0 or less there is no room even for a terminator, so the buffer stays untouched
  // and only the return value tells of the cut.
  if (size >= 1) {
    memcpy(out, text, static_cast<size_t>(size - 1));
    out[size - 1] = '\0';
  }
  return SQL_SUCCESS_WITH_INFO;
}

// Writes at most five characters and a terminator, so the application's buffer must hold 6 bytes.
// No size is passed in because the ODBC calls fix it. A null state becomes an empty string.
void put_state(SQLCHAR *out, const char *state) {
  if (!out) return;
  snprintf(reinterpret_cast<char *>(out), 6, "%s", state ? state : "");
}

// Builds the complete text of a driver code. For -11 it ends in "-11 Communication link failure"
// after the bracketed prefix.
void driver_message(char *out, size_t size, int32_t code, const char *message) {
  snprintf(out, size, "[Plexidor][ODBC Plexidor Driver %s] %d %s", kDriverVersion, code, message);
}

// Builds only the start of a client or server message, ending in the code and a space; callers
// append the text with strncat. The SQLError form differs by one more space before the version.
// Both formats take the same arguments in the same order, which a change to either must keep.
void client_prefix(char *out, size_t size, int32_t code, bool sqlerror) {
  snprintf(out, size, sqlerror ? "[Plexidor][ODBC Plexidor Driver  %s][vexelSQL] %d "
                               : "[Plexidor][ODBC Plexidor Driver %s][vexelSQL] %d ",
           kDriverVersion, code);
}

// Holds one explained client code. The arrays have fixed sizes that the calls filling them rely
// on: a five-character state with its terminator, and a message whose limit is passed as 511 to
// leave one byte over.
struct ClientError {
  char state[6];
  // Serves as both the class and the subclass origin in diag_get_field, since the client tables
  // give a single origin.
  char origin[129];
  char message[512];
};

bool client_error(int32_t code, ClientError *e) {
  // Clearing first means that a field the library call leaves alone reads as an empty string
  // rather than as stack contents.
  memset(e, 0, sizeof *e);
  return tpe_get_client_error(code, 511, e->state, e->origin, e->message) == 0;
}

// 100 is the SQL code for "no rows found", an outcome and not an error, so it is read as no
// diagnostic at all. The slot itself is not changed.
int32_t read_slot(const int32_t *slot) { return *slot == 100 ? 0 : *slot; }

// A code that is the SQLCA's own, with the server's text: its SQLSTATE
// into e->state (the client table's, or the general error's, when the
// SQLCA carries none), so that the text is the server's and the state is
// never 00000.
void fallback_error(int32_t code, int odbc_version, ClientError *e);
// Fills only the state; origin and message stay empty, and callers take those from the SQLCA
// itself. On false, `e` has not been touched, so the caller must fill it some other way before
// reading it.
bool from_sqlca(int32_t code, const struct sqlca *ca, int odbc_version, ClientError *e) {
  if (!ca || code != ca->sqlcode || !ca->sqlerrmc[0]) return false;
  ClientError table;
  memset(e, 0, sizeof *e);
  // Only the first five characters are compared and copied. "42S02" is taken over as it is, while
  // an empty state or "00000" sends the code to the tables below, since a failure must not be
  // reported with the success state.
  if (ca->sqlstate[0] && strncmp(ca->sqlstate, "00000", 5) != 0) {
    snprintf(e->state, sizeof e->state, "%.5s", ca->sqlstate);
  } else {
    // Uses a separate struct so that the table's message and origin do not get into `e`, where
    // they would compete with the server's text.
    if (!client_error(code, &table)) fallback_error(code, odbc_version, &table);
    snprintf(e->state, sizeof e->state, "%s", table.state);
  }
  return true;
}


// A client code that neither the client table nor the handle's SQLCA
// explains: a lost link reads as the driver's "Communication link failure",
// another code as the shared table gives it, else as the driver's general
// error, so that no failure ever reads as SQLSTATE 00000 without text.
// The native code stays the client's.
void fallback_error(int32_t code, int odbc_version, ClientError *e) {
  memset(e, 0, sizeof *e);
  // A lost link skips the shared table altogether. For other codes, the table's answer counts only
  // if it also gives a state; a successful call with an empty state goes on to the general error.
  if (!odbc_link_lost(code) && tpe_get_error_string(code, 511, e->state, e->origin, e->message) == 0 && e->state[0])
    return;
  DiagRow row;
  // Rows -11 and -15 exist in both versions' tables, so this lookup succeeds: 08S01 for a lost
  // link, otherwise HY000, or S1000 under ODBC 2. Removing either row would leave such failures
  // without a state.
  if (!diag_find_row(odbc_link_lost(code) ? -11 : -15, odbc_version, &row)) return;
  snprintf(e->state, sizeof e->state, "%s", row.sqlstate);
  snprintf(e->origin, sizeof e->origin, "%s", row.class_origin);
  snprintf(e->message, sizeof e->message, "%s", row.message);
}

}  // namespace

// Finds a code's row in the view of one ODBC version. For -6, version 2 gets "Unable to connect to
// datasource" and other versions "Client unable to establish connection". On false, `out` is not
// written. The strings in `out` are literals and stay valid for the life of the program.
bool diag_find_row(int32_t code, int odbc_version, DiagRow *out) {
  // Only an exact 2 selects the ODBC 2 view. A version of 0, as version_of gives for a missing
  // environment, reads the ODBC 3 columns.
  const bool odbc2 = odbc_version == 2;
  for (const CodeRow &r : kRows) {
    if (r.code != code) continue;
    const char *state = odbc2 ? r.state2 : r.state3;
    if (!state) continue;  // no row in this table; a later row cannot match either
    out->code = r.code;
    out->sqlstate = state;
    out->message = odbc2 && r.message2 ? r.message2 : r.message3;
    origins(code, odbc2, &out->class_origin, &out->subclass_origin);
    return true;
  }
  return false;
}

// The whole text must match exactly, including case and spacing: "INSERT" gives 50, while "insert"
// or "INSERT " gives -1. An empty text gives 0, as for a statement with no function name.
int diag_dynamic_function_code(const char *text) {
  struct Fn {
    const char *text;
    int code;
  };
  static const Fn kFns[] = {{"ALTER TABLE", 4},  {"CREATE INDEX", -1}, {"CREATE TABLE", 77}, {"CREATE VIEW", 84},
                            {"SELECT CURSOR", 85}, {"DROP INDEX", -2}, {"DROP TABLE", 32},  {"DROP VIEW", 36},
                            {"GRANT", 48},       {"INSERT", 50},       {"CALL", 7},          {"REVOKE", 59},
                            {"UPDATE WHERE", 82}, {"", 0}};
  for (const Fn &f : kFns)
    if (strcmp(f.text, text) == 0) return f.code;
  return -1;
}

// Tries the sources in a fixed order: kRows for driver codes, then the SQLCA's own text, the
// client table, a bare SQLCA match and the fallback. State and native code are written before the
// text, so they are complete even when the message is cut. The slot is left as it is, so the same
// record can be read again with a larger buffer.
SQLRETURN diag_get_rec(int32_t *slot, SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                       SQLSMALLINT buffer_length, SQLSMALLINT *text_length, const struct sqlca *ca,
                       int odbc_version) {
  const int32_t code = read_slot(slot);
  // Leaves before any output is written, so the caller's buffers keep their earlier contents.
  if (code == 0) return SQL_NO_DATA;
  char text[1200];
  if (is_driver_code(code)) {
    DiagRow row;
    // Reached for a gap in kRows and, under ODBC 2, for a row with a null state such as -94.
    if (!diag_find_row(code, odbc_version, &row)) return SQL_ERROR;
    put_state(sqlstate, row.sqlstate);
    if (native) *native = code;
    driver_message(text, sizeof text, code, row.message);
  } else {
    client_prefix(text, sizeof text, code, false);
    ClientError e;
    if (from_sqlca(code, ca, odbc_version, &e)) {
      // The SQLCA's first condition: the server's own text (which names
      // the column of a refused value, say), before the client table's.
      put_state(sqlstate, e.state);
      if (native) *native = ca->sqlcode;
      // The strncat bound counts the characters to append without the terminator, hence the extra
      // 1 taken off. The same form is used at each append to `text`.
      strncat(text, ca->sqlerrmc, sizeof text - strlen(text) - 1);
    } else if (client_error(code, &e)) {
      put_state(sqlstate, e.state);
      if (native) *native = code;
      strncat(text, e.message, sizeof text - strlen(text) - 1);
    } else if (code == ca->sqlcode) {
      put_state(sqlstate, ca->sqlstate);
      if (native) *native = ca->sqlcode;
      strncat(text, ca->sqlerrmc, sizeof text - strlen(text) - 1);
    } else {
      // Last resort. client_error has failed by now, and fallback_error clears `e` before filling
      // it again.
      fallback_error(code, odbc_version, &e);
      put_state(sqlstate, e.state);
      if (native) *native = code;
      strncat(text, e.message, sizeof text - strlen(text) - 1);
    }
  }
  // Without a message buffer the result is SQL_SUCCESS_WITH_INFO, whereas SQLError and the field
  // form pass SQL_SUCCESS for the same case.
  return put_text(text, message, buffer_length, text_length, SQL_SUCCESS_WITH_INFO);
}

// Checks the arguments before anything is read. 0 means go on; any other value is the result to
// hand to the application. Numeric fields need a value pointer, while text fields may come without
// one but not with a negative buffer length.
SQLRETURN diag_check_field(SQLSMALLINT handle_type, SQLSMALLINT record, SQLSMALLINT id, int last_function,
                           SQLPOINTER value, SQLSMALLINT buffer_length) {
  if (handle_type < SQL_HANDLE_ENV || handle_type > SQL_HANDLE_DESC) return SQL_INVALID_HANDLE;
  const bool stmt = handle_type == SQL_HANDLE_STMT;
  // For fields that belong to a record: record 1 passes, 0 or below is SQL_ERROR, and 2 or above
  // is SQL_NO_DATA because a handle has one record at most.
  auto record_rule = [&]() -> SQLRETURN { return record == 1 ? 0 : record < 1 ? SQL_ERROR : SQL_NO_DATA; };
  switch (id) {
    case SQL_DIAG_RETURNCODE:
    case SQL_DIAG_NUMBER:
      // A header field, so the record number plays no part here.
      return value ? 0 : SQL_ERROR;
    case SQL_DIAG_SQLSTATE:
    case SQL_DIAG_MESSAGE_TEXT:
    case SQL_DIAG_CLASS_ORIGIN:
    case SQL_DIAG_SUBCLASS_ORIGIN:
    case SQL_DIAG_CONNECTION_NAME:
    case SQL_DIAG_SERVER_NAME:
      return buffer_length < 0 ? SQL_ERROR : record_rule();
    case SQL_DIAG_NATIVE:
      // The pointer is tested first, so a null value gives SQL_ERROR whatever the record number.
      return value ? record_rule() : SQL_ERROR;
    default:
      break;
  }
  // The fields below are accepted for statement handles alone; asking an environment, connection
  // or descriptor for them is an error.
  if (!stmt) return SQL_ERROR;
  const bool after_exec = last_function == SQL_API_SQLEXECDIRECT || last_function == SQL_API_SQLEXECUTE ||
                          last_function == SQL_API_SQLMORERESULTS;
  switch (id) {
    case SQL_DIAG_ROW_COUNT:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
    case SQL_DIAG_CURSOR_ROW_COUNT:
      return value && after_exec ? 0 : SQL_ERROR;
    case SQL_DIAG_DYNAMIC_FUNCTION:
      return buffer_length >= 0 && after_exec ? 0 : SQL_ERROR;
    case 99:
      return buffer_length < 0 ? SQL_ERROR : record_rule();
    case SQL_DIAG_ROW_NUMBER:
    case SQL_DIAG_COLUMN_NUMBER:
      return value ? record_rule() : SQL_ERROR;
    default:
      return SQL_ERROR;
  }
}

namespace {

// Copies with memcpy because the application's pointer need not be aligned for an integer. A null
// pointer is skipped and still counts as success.
SQLRETURN put_i32(SQLPOINTER value, int32_t v) {
  if (value) memcpy(value, &v, sizeof v);
  return SQL_SUCCESS;
}
// Writes 8 bytes, so the application's variable must be that wide. The row counts and the row
// number use this form; the other numbers use the 4-byte one.
SQLRETURN put_i64(SQLPOINTER value, int64_t v) {
  if (value) memcpy(value, &v, sizeof v);
  return SQL_SUCCESS;
}

}  // namespace

// Answers one field from the same sources as diag_get_rec. The name fields and id 99 are settled
// first because they do not depend on how the code is explained. The record number is unused, as
// diag_check_field has already judged it.
SQLRETURN diag_get_field(int32_t *slot, SQLSMALLINT handle_type, SQLSMALLINT, SQLSMALLINT id, SQLPOINTER value,
                         SQLSMALLINT buffer_length, SQLSMALLINT *string_length, const struct sqlca *ca,
                         odbc_dbc_t *dbc, int odbc_version) {
  int32_t code = read_slot(slot);
  // Header fields describe the last call and not an error record, so they have an answer even when
  // the code is 0; any other field then gives SQL_NO_DATA.
  const bool header = id == SQL_DIAG_RETURNCODE || id == SQL_DIAG_NUMBER || id == SQL_DIAG_ROW_COUNT ||
                      id == SQL_DIAG_DYNAMIC_FUNCTION || id == SQL_DIAG_DYNAMIC_FUNCTION_CODE ||
                      id == SQL_DIAG_CURSOR_ROW_COUNT;
  if (code == 0 && !header) return SQL_NO_DATA;
  // A timed-out or cancelled query reads as the driver's own codes from
  // now on.
  if (code == -30012) *slot = code = -129;
  // The slot is rewritten along with the local copy, so a later read of it finds -116 in kRows and
  // reports HY008, or S1008 under ODBC 2. This has to come before is_driver_code, since -30001
  // itself lies outside the driver range.
  if (code == -30001) *slot = code = -116;
  SQLCHAR *text_out = static_cast<SQLCHAR *>(value);
  if (id == SQL_DIAG_CONNECTION_NAME || id == SQL_DIAG_SERVER_NAME) {
    const char *t = "";
    // An environment, or a missing connection, gives an empty name. The attribute array is tested
    // as well because it may be null.
    if (handle_type != SQL_HANDLE_ENV && dbc)
      t = id == SQL_DIAG_CONNECTION_NAME ? dbc->conn_name : (dbc->attrs ? dbc->attrs[kDsn]->value : "");
    return put_text(t, text_out, buffer_length, string_length, SQL_SUCCESS);
  }
  if (id == 99 && handle_type != SQL_HANDLE_ENV) {
    // The value is a 4-byte integer taken from the SQLCA, and its size is reported through the
    // length pointer.
    if (string_length) *string_length = 4;
    return put_i32(value, ca->sqlerrd[4]);
  }
  char text[1200];
  if (is_driver_code(code)) {
    DiagRow row;
    if (!diag_find_row(code, odbc_version, &row)) return SQL_ERROR;
    switch (id) {
      case SQL_DIAG_RETURNCODE:
      case SQL_DIAG_NATIVE: return put_i32(value, code);
      case SQL_DIAG_NUMBER: return put_i32(value, 1);
      case SQL_DIAG_ROW_COUNT:
      case SQL_DIAG_CURSOR_ROW_COUNT: return put_i64(value, 0);
      case SQL_DIAG_SQLSTATE: return put_text(row.sqlstate, text_out, buffer_length, string_length, SQL_SUCCESS);
      case SQL_DIAG_MESSAGE_TEXT:
        driver_message(text, sizeof text, code, row.message);
        return put_text(text, text_out, buffer_length, string_length, SQL_SUCCESS);
      case SQL_DIAG_DYNAMIC_FUNCTION: return put_text("", text_out, buffer_length, string_length, SQL_SUCCESS);
      case SQL_DIAG_CLASS_ORIGIN:
        return put_text(row.class_origin, text_out, buffer_length, string_length, SQL_SUCCESS);
      case SQL_DIAG_SUBCLASS_ORIGIN:
        return put_text(row.subclass_origin, text_out, buffer_length, string_length, SQL_SUCCESS);
      case SQL_DIAG_DYNAMIC_FUNCTION_CODE: return put_i32(value, 0);
      case SQL_DIAG_ROW_NUMBER: return put_i64(value, -2);
      case SQL_DIAG_COLUMN_NUMBER: return put_i32(value, -2);
      default: return SQL_ERROR;
    }
  }
  ClientError e;
  // After these lines exactly one of `found` and `from_ca` is true. `found` means `e` holds state,
  // origin and message. `from_ca` means the SQLCA supplies them, except that with `text_of_ca` the
  // state is the one from_sqlca worked out.
  const bool text_of_ca = from_sqlca(code, ca, odbc_version, &e);
  // The short circuit matters: client_error clears `e`, which would wipe the state from_sqlca has
  // just stored there.
  bool found = !text_of_ca && client_error(code, &e);
  const bool from_ca = text_of_ca || (!found && code == ca->sqlcode);
  if (!found && !from_ca) {
    fallback_error(code, odbc_version, &e);
    found = true;
  }
  client_prefix(text, sizeof text, code, false);
  switch (id) {
    case SQL_DIAG_RETURNCODE:
    case SQL_DIAG_NATIVE: return put_i32(value, code);
    // When the SQLCA is the source, the count is 0 for code 0 and 1 for an error.
    case SQL_DIAG_NUMBER: return put_i32(value, found ? 1 : from_ca ? (code != 0) : 0);
    case SQL_DIAG_ROW_COUNT: return put_i64(value, from_ca ? ca->sqlerrd[2] : 0);
    case SQL_DIAG_SQLSTATE:
      // With `text_of_ca` the state comes from `e` and not from the SQLCA, because from_sqlca has
      // already replaced an empty or 00000 state there.
      return put_text(found || text_of_ca ? e.state : from_ca ? ca->sqlstate : "", text_out, buffer_length,
                      string_length, SQL_SUCCESS);
    case SQL_DIAG_MESSAGE_TEXT:
      if (found || from_ca) strncat(text, found ? e.message : ca->sqlerrmc, sizeof text - strlen(text) - 1);
      return put_text(text, text_out, buffer_length, string_length, SQL_SUCCESS);
    case SQL_DIAG_DYNAMIC_FUNCTION:
      return put_text(from_ca ? ca->dynamic_function : "", text_out, buffer_length, string_length, SQL_SUCCESS);
    case SQL_DIAG_CLASS_ORIGIN:
      // Both origin fields read the single e.origin when the client tables explain the code; the
      // SQLCA keeps class and subclass apart.
      return put_text(found ? e.origin : from_ca ? ca->class_origin : "", text_out, buffer_length, string_length,
                      SQL_SUCCESS);
    case SQL_DIAG_SUBCLASS_ORIGIN:
      return put_text(found ? e.origin : from_ca ? ca->subclass_origin : "", text_out, buffer_length,
                      string_length, SQL_SUCCESS);
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      return put_i32(value, from_ca ? diag_dynamic_function_code(ca->dynamic_function) : 0);
    case SQL_DIAG_ROW_NUMBER: return (found || from_ca) ? put_i64(value, -2) : put_i64(value, 0);
    case SQL_DIAG_COLUMN_NUMBER: return (found || from_ca) ? put_i32(value, -2) : put_i32(value, 0);
    default:
      if (!found && !from_ca) return put_i32(value, 0);
      return SQL_ERROR;
  }
}

// The ODBC 2 form of the record read. It passes version 2 to the lookups instead of taking the
// environment's version, so code -15 reads S1000 here even for an ODBC 3 application. A driver
// code with no ODBC 2 state, such as -94, ends in SQL_ERROR.
SQLRETURN diag_error(int32_t *slot, SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                     SQLSMALLINT buffer_length, SQLSMALLINT *text_length, const struct sqlca *ca) {
  if (!sqlstate) return SQL_ERROR;
  const int32_t code = *slot;
  if (code == 100 || code == 0) {
    // The outputs are reset only when the caller gave a message size above 0; with 0 they keep
    // their earlier contents, and the result is SQL_NO_DATA either way.
    if (buffer_length > 0) {
      put_state(sqlstate, "00000");
      if (message) message[0] = '\0';
      if (text_length) *text_length = 0;
    }
    return SQL_NO_DATA;
  }
  // Empties the message up front, so an exit through SQL_ERROR below does not leave an older text
  // in the buffer.
  if (message && buffer_length > 0) message[0] = '\0';
  char text[1200];
  bool done = false;
  if (!is_driver_code(code)) {
    client_prefix(text, sizeof text, code, true);
    ClientError e;
    // Unlike diag_get_rec, a matching SQLCA is used here without asking whether it carries a text.
    if (code == ca->sqlcode) {
      // The first condition of the SQLCA: its message and SQLSTATE.
      strncat(text, ca->sqlerrmc, sizeof text - strlen(text) - 1);
      if (native) *native = ca->sqlcode;
      put_state(sqlstate, ca->sqlstate);
      done = true;
    } else {
      if (!client_error(code, &e)) fallback_error(code, 2, &e);
      strncat(text, e.message, sizeof text - strlen(text) - 1);
      if (native) *native = code;
      put_state(sqlstate, e.state);
      *slot = 0;
      done = true;
    }
  }
  // Only driver codes arrive here with `done` unset, since both client branches set it.
  if (!done) {
    DiagRow row;
    if (!diag_find_row(code, 2, &row)) return SQL_ERROR;
    driver_message(text, sizeof text, code, row.message);
    if (native) *native = code;
    put_state(sqlstate, row.sqlstate);
  }
  return put_text(text, message, buffer_length, text_length, SQL_SUCCESS);
}

// ---- the entry points of each handle type ---------------------------------

namespace {

// Stands in for the SQLCA of an environment, which has none. Its sqlcode is 0, so no error code
// matches it, and the readers can use `ca` without a null test.
const struct sqlca kClearedCa = {};

int version_of(const odbc_env_t *env) { return env ? env->odbc_version : 0; }

// What a handle's diagnostics read: its slot, SQLCA, version, connection
// and lock. Null `slot` for a handle that is not one of ours.
struct DiagTarget {
  int32_t *slot = nullptr;
  const struct sqlca *ca = &kClearedCa;
  int version = 0;
  odbc_dbc_t *dbc = nullptr;
  odbc_env_t *env = nullptr;
  // Borrowed from the handle. Statements and descriptors have their connection's lock here, so
  // reading their diagnostics excludes other work done under that lock.
  pthread_mutex_t *lock = nullptr;
  int last_function = 0;
  SQLSMALLINT type = 0;
};

// Maps a handle to the places its diagnostics live. A handle that fails its as_ conversion, or an
// unknown type, leaves `slot` null, and the exports turn that into SQL_INVALID_HANDLE. The
// pointers reach into the handle itself, so the target must not outlive it.
DiagTarget target_of(SQLSMALLINT type, SQLHANDLE h) {
  DiagTarget t;
  t.type = type;
  switch (type) {
    case SQL_HANDLE_ENV:
      if (odbc_env_t *env = as_env(h)) {
        t.slot = &env->error;
        t.version = env->odbc_version;
        // Set for environments alone, which is how state_check and error() recognise one.
        t.env = env;
        t.lock = env->lock;
      }
      break;
    case SQL_HANDLE_DBC:
      if (odbc_dbc_t *dbc = as_dbc(h)) {
        t.slot = &dbc->error;
        t.ca = &dbc->ca;
        t.version = version_of(dbc->env);
        t.dbc = dbc;
        t.lock = dbc->lock;
      }
      break;
    case SQL_HANDLE_STMT:
      if (odbc_stmt_t *stmt = as_stmt(h)) {
        t.slot = &stmt->error;
        t.ca = &stmt->ca;
        t.version = version_of(stmt->dbc->env);
        t.dbc = stmt->dbc;
        t.lock = stmt->dbc->lock;
      }
      break;
    case SQL_HANDLE_DESC:
      if (odbc_desc_t *desc = as_desc(h)) {
        t.slot = &desc->error;
        t.ca = &desc->ca;
        t.version = version_of(desc->dbc->env);
        t.dbc = desc->dbc;
        t.lock = desc->dbc->lock;
      }
      break;
    default:
      break;
  }
  return t;
}

// The state check of the field form and of SQLError.
int state_check(const DiagTarget &t) {
  // 0 lets the call go on; any other value becomes the result of the export. Statements and
  // descriptors have no such check.
  if (t.env) return odbc_env_check_diag(t.env);
  // Tests the type and not `dbc`, because `dbc` is also set for statements and descriptors.
  if (t.type == SQL_HANDLE_DBC) return odbc_dbc_check_diag(t.dbc);
  return 0;
}

// The record number is judged before the size, so record 2 with a negative size gives SQL_NO_DATA
// and not SQL_ERROR. An application that counts up from 1 therefore stops at 2.
SQLRETURN get_rec(const DiagTarget &t, SQLSMALLINT record, SQLCHAR *state, SQLINTEGER *native, SQLCHAR *msg,
                  SQLSMALLINT size, SQLSMALLINT *len) {
  if (record < 1) return SQL_ERROR;
  if (record > 1) return SQL_NO_DATA;
  if (size < 0) return SQL_ERROR;
  return diag_get_rec(t.slot, state, native, msg, size, len, t.ca, t.version);
}

// The order is handle state, then arguments, then the read; diag_get_field relies on the checks
// before it, for instance that a text field's size is not negative.
SQLRETURN get_field(const DiagTarget &t, SQLSMALLINT record, SQLSMALLINT id, SQLPOINTER value, SQLSMALLINT size,
                    SQLSMALLINT *len) {
  const int rc = state_check(t);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  const SQLRETURN check = diag_check_field(t.type, record, id, t.last_function, value, size);
  if (check != 0) return check;
  return diag_get_field(t.slot, t.type, record, id, value, size, len, t.ca, t.dbc, t.version);
}

// Reports the error and then clears the slot, so an application that calls SQLError in a loop gets
// SQL_NO_DATA the next time. The slot is cleared even when the message was cut, so the rest cannot
// be fetched by a second call. A failed first state check returns before that and keeps the code.
SQLRETURN error(const DiagTarget &t, SQLCHAR *state, SQLINTEGER *native, SQLCHAR *msg, SQLSMALLINT size,
                SQLSMALLINT *len) {
  int rc = state_check(t);
  if (rc != 0) return static_cast<SQLRETURN>(rc);
  SQLRETURN result = SQL_SUCCESS;
  // An environment reports its code only while its first connection has
  // its SQL environment.
  if (!t.env || (t.env->dbc_first && t.env->dbc_first->sql_env))
    result = diag_error(t.slot, state, native, msg, size, len, t.ca);
  *t.slot = 0;
  // The handle's state is checked again now that the slot is empty, and a nonzero answer replaces
  // the success. A cut message, SQL_NO_DATA or an error is returned as it stands.
  if (result == SQL_SUCCESS) {
    rc = state_check(t);
    if (rc != 0) return static_cast<SQLRETURN>(rc);
  }
  return result;
}

}  // namespace
}  // namespace vxodbc

using namespace vxodbc;

VXODBC_API SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLCHAR *state,
                                           SQLINTEGER *native, SQLCHAR *msg, SQLSMALLINT size, SQLSMALLINT *len) {
  if (!h) return SQL_INVALID_HANDLE;
  const DiagTarget t = target_of(type, h);
  // Tested before with_lock, because a target without a slot has no lock to take either.
  if (!t.slot) return SQL_INVALID_HANDLE;
  return with_lock(t.lock, t.slot, [&] { return get_rec(t, record, state, native, msg, size, len); });
}

VXODBC_API SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLSMALLINT id,
                                             SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT *len) {
  if (!h) return SQL_INVALID_HANDLE;
  const DiagTarget t = target_of(type, h);
  if (!t.slot) return SQL_INVALID_HANDLE;
  // One record per handle is the limit, so a higher number is answered without taking the lock.
  if (record > 1) return SQL_NO_DATA;
  return with_lock(t.lock, t.slot, [&] { return get_field(t, record, id, value, size, len); });
}

// Uses the most specific handle given: the statement, else the connection, else the environment.
// The others are ignored, and a statement that proves invalid does not fall back to the
// connection. With all three null the target keeps its null slot and the result is
// SQL_INVALID_HANDLE.
VXODBC_API SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR *state, SQLINTEGER *native,
                                      SQLCHAR *msg, SQLSMALLINT size, SQLSMALLINT *len) {
  DiagTarget t;
  if (stmt) t = target_of(SQL_HANDLE_STMT, stmt);
  else if (dbc) t = target_of(SQL_HANDLE_DBC, dbc);
  else if (env) t = target_of(SQL_HANDLE_ENV, env);
  if (!t.slot) return SQL_INVALID_HANDLE;
  return with_lock(t.lock, t.slot, [&] { return error(t, state, native, msg, size, len); });
}
