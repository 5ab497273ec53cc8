// vxsql-standin: what the server reads from SQL texts before SQLite runs
// them: the statement kind, declared types and their wire form, the
// select list's CAST types, the columns that parameters go into, and the
// rewrite that keeps exact numerics as decimal text.
#ifndef PLATFORM_SQLSRV_SQLTEXT_H
#define PLATFORM_SQLSRV_SQLTEXT_H

#include <stdint.h>

#include <string>
#include <vector>

namespace sqlsrv {

// One described value: a column of a result or a parameter.
// A day of the calendar: year 1 to 9999, the month's own days (29
// February in leap years only).
bool valid_date(int year, int month, int day);
// The stored text of a DATE ('D': "YYYY-MM-DD") or TIMESTAMP ('T': the
// date, then optionally a blank or "T" and "HH:MM[:SS[.f…]]") names a real
// day and time.
bool valid_value_text(char kind, const char *text);

struct SqlType {
  int16_t type = 21;      // VARCHAR(255) unless declared otherwise
  int32_t len = 256;      // the host buffer length the client lays out
  int32_t precision = 255;
  int16_t scale = 0;
};

// The wire type of a declared type text ("numeric(10,2)", "varchar(20)",
// …); an empty or unknown text is VARCHAR(255).
SqlType type_of_decl(const std::string &decl);
bool is_long_type(int type);

// The statement kind the client reads from the SQLCA's dynamic_function:
// "SELECT", "SELECT FOR UPDATE", "INSERT", "CREATE TABLE", …
std::string statement_kind(const std::string &text);

// The text SQLite runs: a trailing FOR UPDATE dropped (SQLite has no
// row locks to take), and in CREATE TABLE and ALTER TABLE the exact
// numeric type names given a name with text affinity, so that SQLite
// keeps their values as the decimal text they were stored as.
std::string sqlite_text(const std::string &text, bool *for_update);

// The declared type of each item of the first select list that is a
// top-level CAST (empty where an item is not), in item order.
std::vector<std::string> select_casts(const std::string &text);

// Where each parameter marker goes, in marker order: the table and the
// column for markers that are the whole value of an INSERT's VALUES item
// or of a SET assignment, else an empty column.
struct ParamTarget {
  std::string table;
  std::string column;  // empty: not known
  int position = -1;   // INSERT without a column list: the column's index
};
std::vector<ParamTarget> param_targets(const std::string &text);
// The table an INSERT goes into (empty for other statements).
std::string insert_table(const std::string &text);

// A plain decimal text ("-12.50": a sign, digits, a point and digits,
// at most 32 significant digits) as the 20-byte exact numeric at `out`;
// false for any other text, which the value layer converts instead.
bool decimal_to_num(const char *text, size_t n, void *out);

// A procedure call "call [owner.]name(arg, …)" whose arguments are
// quoted texts, integers or parameter markers; false for any other text.
struct CallArg {
  bool is_text = false;
  bool marker = false;
  std::string text;
  int64_t number = 0;
};
bool parse_call(const std::string &text, std::string &owner, std::string &proc, std::vector<CallArg> &args);

}  // namespace sqlsrv

#endif
