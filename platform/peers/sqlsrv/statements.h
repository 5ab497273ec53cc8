// vxsql-standin: SQL statements of one session, kept by statement uuid,
// run on the session's SQLite connection.
#ifndef PLATFORM_SQLSRV_STATEMENTS_H
#define PLATFORM_SQLSRV_STATEMENTS_H

#include <sqlite3.h>
#include <stdint.h>

#include <map>
#include <string>

#include "platform/peers/sqlsrv/standin.h"
#include "sqlclient/internal/net.h"

namespace sqlsrv {

// What the statements share with the rest of the session.
struct SqlSession {
  const Options *o = nullptr;
  sqlite3 *db = nullptr;
  bool watch_cancel = false;  // the transport is a plain socket
  // Long values by name: put-data pieces of the session and the
  // references of fetched long columns; at most kLongMax bytes in all.
  std::map<std::string, std::string> *longs = nullptr;
  size_t *long_bytes = nullptr;
  const std::string *user = nullptr;  // the attached user, owner of the tables it makes
};
constexpr size_t kLongMax = 16u << 20;

// SQLite's result codes as codes of the shared error table.
// The client code of an SQLite result; with the connection, a CHECK of a
// column's values reads as the date or text error it is (and `msg`, when
// given, names the column).
int32_t map_sqlite(int rc, sqlite3 *db = nullptr, std::string *msg = nullptr);

// The netfns functions of SQL: 2 (execute), 3 (select), 5 and 12
// (fetch), 6 and 13 (describe), 7 (describe parameters), 10 (execute
// with the parameter record), 14 and 15 (the later fetches).
int32_t serve_sql(SqlSession &s, dnw_nethdl_t *h, snr_call_t *c);

// A put-data piece for the statement `uuid`: true when the statement's
// last execution has long parameters (the piece then fills them, in
// marker order; a piece at offset 0 starts the next), with the outcome
// in *code.
bool put_statement_long(SqlSession &s, const tpe_uuid__t &uuid, const sn_dataitem_t &item, int32_t *code);

// Ends every statement (at the session's end).
void drop_statements();

}  // namespace sqlsrv

#endif
