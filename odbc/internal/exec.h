// What a statement keeps to run SQL: its server statement identifier,
// the parameter bindings and input SQLDA, the described parameters, the
// result description with its fetch block, the column and SQLGetData
// state, and the data-at-execution progress. Made on first use, freed
// with the statement.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "odbc/internal/handles.h"
#include "vxsql/sqlrecords.h"

namespace vxodbc {

constexpr int kMaxParams = 2500;
constexpr int32_t kErrNeedLongData = -400;
constexpr int32_t kErr32Bits = -305;
constexpr int32_t kErrWrongParamCount = -5;
constexpr int32_t kErrBadParamNumber = -27;
constexpr int32_t kErrBadColumn = -31;
constexpr int32_t kErrBadField = -32;
constexpr int32_t kErrSyntax = -21;
constexpr int32_t kErrNotCapable = -26;
constexpr int32_t kErrReadOnly = -141;
constexpr int32_t kErrNoIndicator = -93;
constexpr int32_t kErrNotCharPieces = -121;
constexpr int32_t kErrNullPiece = -122;
constexpr int32_t kErrOptionChanged = -64;
constexpr int32_t kErrCursorType = -63;
constexpr int32_t kErrLongQuery = -72;

struct StmtExec {
  tpe_uuid__t id;  // the server statement identifier of the last preparation
  // Parameters: which numbers are bound (index 1..capacity), the
  // capacity (steps of 10 up to 2,500) and the highest bound number.
  std::vector<uint8_t> param_bound;
  int param_cap = 0;
  int param_high = 0;
  struct sqlda *in = nullptr;     // the input SQLDA of one parameter set (buffers owned)
  struct sqlda *pdesc = nullptr;  // the parameters as the server described them
  int32_t pdesc_error = 0;        // a failed description, remembered until pdesc is freed
  // The result: the described columns and the fetch block.
  struct sqlda *ird = nullptr;
  bool ird_borrowed = false;  // the statement's driver-made result, not ours to free
  int cols = 0;
  // Per column: its concise ODBC type and the type object that converts
  // its values (null when the type has none), found once per description.
  std::vector<int> col_type;
  std::vector<class odbc_data_t *> col_obj;
  bool block_ready = false;
  int block_rows = 0;       // rows of the last block
  int32_t block_code = 0;   // the last block request's SQL code
  bool max_rows_cut = false;
  // SQLGetData: the piece offset of each column for the current row and
  // the highest column read.
  std::vector<SQLLEN> gd_offset;
  int gd_high = 0;
  // Data at execution: the parameter that needs data (1-based, 0 none),
  // what SQLPutData gathered for each parameter, and its piece flags.
  int need = 0;
  std::vector<std::vector<char>> put;
  // The long parameters of the set being executed, in marker order: their
  // values go to the server in pieces after the statement ran (null data:
  // a NULL value).
  struct LongValue {
    const char *data;
    size_t length;
  };
  std::vector<LongValue> longs;
  // The UTF-8 forms of the wide-text (SQL_C_WCHAR) values of the parameter
  // set being built, and their lengths; they live until the next set.
  std::vector<std::string> wide_in;
  std::vector<SQLLEN> wide_len;
  std::vector<uint8_t> put_state;  // bit 0 a piece came, bit 1 it was null, bit 2 default
  bool last_was_put = false;
  bool direct = false;  // the interrupted execution was SQLExecDirect
};

StmtExec *stmt_exec(odbc_stmt_t *stmt);  // null without memory
void stmt_exec_free(odbc_stmt_t *stmt);
// Forgets the result description and the fetch block.
void stmt_exec_drop_result(odbc_stmt_t *stmt);
// Stores and analyses a statement text: 0, 1 for COMMIT or ROLLBACK with
// further words, -21 for an unterminated quote (posted), -20001 without
// memory. Sets stmt_kind and param_count.
int odbc_set_stmt_text(odbc_stmt_t *stmt, const char *text, SQLINTEGER length);
// The result description: 0, or a code after posting it.
int stmt_describe(odbc_stmt_t *stmt);
// Sizes and allocates the fetch block of a described query.
int size_fetch_block(odbc_stmt_t *stmt);
// The concise ODBC type of result column `col` (0-based).
int column_odbc_type(const odbc_stmt_t *stmt, int col, int concise);
// SQLExecDirect's work on a terminated text, under the caller's lock
// (the catalog functions run their texts through it).
SQLRETURN odbc_exec_direct(odbc_stmt_t *stmt, const char *text);
// SQLPrepare's and SQLExecute's work, likewise (the catalog functions'
// prepared queries on the internal statements).
SQLRETURN odbc_prepare(odbc_stmt_t *stmt, const char *text);
SQLRETURN odbc_execute(odbc_stmt_t *stmt);
SQLRETURN stmt_bind_param(odbc_stmt_t *stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                          SQLLEN buffer_length, SQLLEN *ind, bool set_param);

}  // namespace vxodbc
