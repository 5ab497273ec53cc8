// vxsql-standin: the catalog a client's catalog texts read: the schema
// "admin" (an attached in-memory database refilled from SQLite's own
// schema), the owner of each table, the functions decode and convert,
// and the catalog procedures answered by the server itself.
#ifndef PLATFORM_SQLSRV_CATALOG_H
#define PLATFORM_SQLSRV_CATALOG_H

#include <sqlite3.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace sqlsrv {

// Makes the owner record in the session's database (tables that exist
// without an owner belong to "admin"), attaches "admin" and registers
// decode and convert. 0, or SQLite's result code with the message in *msg.
int catalog_open(sqlite3 *db, std::string *msg);

// Refills "admin" when the database's schema changed since the last
// refill (a refill while nothing changed would disturb open cursors over
// the catalog).
void catalog_refresh(sqlite3 *db);

// After a statement that may have made or dropped tables: tables without
// an owner get `user`, owners of tables gone are forgotten.
void catalog_record_owners(sqlite3 *db, const std::string &user);

// True when `text` names the schema "admin" (the refill is then due).
bool names_catalog(const std::string &text);

// A value bound to a catalog procedure's query.
struct CatalogValue {
  bool is_text = false;
  std::string text;
  int64_t number = 0;
};

// When `text` calls one of the catalog procedures (sqlproc, sqlcolumns,
// sqlprocedurecols, sql_table_privileges, sql_column_privileges, in the
// schema "admin" or without one): 1 with the query over "admin" that
// answers it in *sql and the values for its markers, taken from the
// call's arguments, in *binds; -1 with a message in *sql for a call
// whose arguments are of the wrong number or kind; 0 for any other text.
int catalog_call(const std::string &text, std::string *sql, std::vector<CatalogValue> *binds);

}  // namespace sqlsrv

#endif
