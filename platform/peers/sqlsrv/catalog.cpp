// vxsql-standin: the schema "admin" refilled from SQLite's schema and
// PRAGMAs, the owner record, decode and convert, and the catalog
// procedures as queries over "admin" with their arguments bound.
#include "platform/peers/sqlsrv/catalog.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>
#include <map>

#include "platform/peers/sqlsrv/sqltext.h"

namespace sqlsrv {

namespace {

// Answers a client's catalog queries on SQLite by copying the database's own schema into plain
// tables in an attached in-memory schema named admin. catalog_open comes first on a connection: it
// makes the owner record, attaches admin and registers the SQL functions. After statements that
// may make or drop tables, catalog_record_owners updates the owner record and bumps a counter.
// catalog_refresh compares that counter and SQLite's schema version with the values of the last
// refill, and calls fill when either moved. catalog_call turns a procedure call into a query over
// admin plus bound values, so the caller refreshes before running that query.
const char kOwnersTable[] = "vxsql_owners";

// The catalog tables; every column a client's catalog texts read.
const char kCatalogSchema[] =
    "CREATE TABLE admin.systables(owner varchar(64), tbl varchar(64), tbltype char(1), tbl_status char(1));"
    "CREATE TABLE admin.syssynonyms(sowner varchar(64), sname varchar(64));"
    "CREATE TABLE admin.sys_keycol_usage(owner varchar(64), tblname varchar(64), colname varchar(64),"
    " colposition integer, cnstrname varchar(64));"
    "CREATE TABLE admin.sys_tbl_constrs(owner varchar(64), tblname varchar(64), cnstrname varchar(64),"
    " cnstrtype char(1));"
    "CREATE TABLE admin.sys_ref_constrs(owner varchar(64), tblname varchar(64), cnstrname varchar(64),"
    " refowner varchar(64), reftblname varchar(64), refcnstrname varchar(64));"
    "CREATE TABLE admin.sysindexes(tblowner varchar(64), tbl varchar(64), idxtype char(1), idxowner varchar(64),"
    " idxname varchar(64), idxmethod char(1), idxseq integer, colname varchar(64), idxorder char(1));"
    "CREATE TABLE admin.syscolumns(owner varchar(64), tbl varchar(64), col varchar(64), colpos integer,"
    " data_type smallint, data_type2 smallint, type_name varchar(64), column_size integer,"
    " buffer_length integer, decimal_digits smallint, num_prec_radix smallint, nullable smallint,"
    " column_def varchar(254), sql_data_type smallint, sql_datetime_sub smallint, char_octet_length integer);"
    "CREATE TABLE admin.sysprocs(owner varchar(64), name varchar(64), num_in integer, num_out integer,"
    " num_results integer, proc_type smallint);"
    "CREATE TABLE admin.sysproccols(owner varchar(64), procname varchar(64), col varchar(64), coltype smallint,"
    " data_type smallint, type_name varchar(64), column_size integer, buffer_length integer,"
    " decimal_digits smallint, num_prec_radix smallint, nullable smallint, colpos integer);";

// The catalog tables, listed in systables as system tables of "admin".
const char *const kCatalogTables[] = {"systables",  "syssynonyms", "sys_keycol_usage", "sys_tbl_constrs",
                                      "sys_ref_constrs", "sysindexes", "syscolumns", "sysprocs",
                                      "sysproccols"};

// The main database's schema version at the last refill; -1 means none yet, and catalog_open puts
// it back to -1 because a newly attached admin is empty.
int64_t g_schema_version = -1;
// Owner changes need their own counter because rows written to vxsql_owners leave the schema
// version as it was. The two start apart (0 and -1), so the first refresh refills.
int64_t g_owner_changes = 0, g_filled_owner_changes = -1;

// Owns one prepared statement and finalizes it when it goes out of scope. A failed prepare leaves
// st null: row() then gives false and run() does nothing, so a caller sees no rows rather than an
// error. Bind positions count from 1, column positions from 0.
struct Stmt {
  sqlite3_stmt *st = nullptr;
  Stmt(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
  ~Stmt() { sqlite3_finalize(st); }
  // A copy would finalize the same statement a second time.
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;
  bool row() { return st && sqlite3_step(st) == SQLITE_ROW; }
  // NULL comes back as an empty string; where the two must stay apart, as for a column's default,
  // ask null() first.
  std::string text(int i) {
    const unsigned char *t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char *>(t) : "";
  }
  bool null(int i) { return sqlite3_column_type(st, i) == SQLITE_NULL; }
  int64_t num(int i) { return sqlite3_column_int64(st, i); }
  Stmt &bind(int i, const std::string &v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes. Many callers pass a temporary string that is
    // gone before run() steps the statement.
    sqlite3_bind_text(st, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt &bind(int i, int64_t v) {
    sqlite3_bind_int64(st, i, v);
    return *this;
  }
  Stmt &bind_null(int i) {
    sqlite3_bind_null(st, i);
    return *this;
  }
  // Steps once, then resets and clears the bindings, so an insert can be reused row after row and
  // a position left unbound is NULL instead of the previous row's value.
  void run() {
    if (st) {
      sqlite3_step(st);
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
    }
  }
};

// Reads the counter SQLite keeps for main; creating tables in the attached admin does not move it.
int64_t schema_version(sqlite3 *db) {
  Stmt s(db, "PRAGMA main.schema_version");
  return s.row() ? s.num(0) : -1;
}

// decode(value, search1, result1, …[, default]): the result of the first
// search equal to the value (NULL equal to NULL), else the default or NULL.
bool same_value(sqlite3_value *a, sqlite3_value *b) {
  // The types are read before anything else, since the byte and blob calls below may convert a
  // value in place.
  const int ta = sqlite3_value_type(a), tb = sqlite3_value_type(b);
  // When one side is NULL the answer is already known: equal if both are, otherwise not.
  if (ta == SQLITE_NULL || tb == SQLITE_NULL) return ta == tb;
  const bool na = ta == SQLITE_INTEGER || ta == SQLITE_FLOAT, nb = tb == SQLITE_INTEGER || tb == SQLITE_FLOAT;
  // Two numbers compare by value whatever their storage, so 1 equals 1.0.
  if (na && nb) return sqlite3_value_double(a) == sqlite3_value_double(b);
  // Any other pair compares by bytes. Asking a number for its byte count turns it into text first,
  // so the integer 1 equals the text '1'.
  const int la = sqlite3_value_bytes(a), lb = sqlite3_value_bytes(b);
  const void *pa = sqlite3_value_blob(a), *pb = sqlite3_value_blob(b);
  // SQLite may return a null pointer for a value of length zero, so memcmp is skipped then.
  return la == lb && (la == 0 || memcmp(pa, pb, static_cast<size_t>(la)) == 0);
}

// vxsql_valid(kind, n, value): the CHECK that CREATE TABLE gives date,
// timestamp and sized text columns (sqlite_text). NULL is always valid; a
// date or timestamp must be text naming a real day; a text ('C') or a
// national text ('N') at most n bytes: the national set is single-byte
// text, and a client's buffer for such a column holds n bytes and a
// terminator, so a longer value would come back cut on every fetch.
void valid_fn(sqlite3_context *cx, int, sqlite3_value **argv) {
  const unsigned char *kind = sqlite3_value_text(argv[0]);
  const sqlite3_int64 n = sqlite3_value_int64(argv[1]);
  sqlite3_value *v = argv[2];
  // Starts as valid: a NULL value, a NULL kind or a kind letter not handled below passes.
  int ok = 1;
  if (sqlite3_value_type(v) != SQLITE_NULL && kind) {
    if (*kind == 'D' || *kind == 'T') {
      // A number or blob in a date column leaves t null and fails, even if its digits would read
      // as a date.
      const unsigned char *t = sqlite3_value_type(v) == SQLITE_TEXT ? sqlite3_value_text(v) : nullptr;
      ok = t && valid_value_text(static_cast<char>(*kind), reinterpret_cast<const char *>(t));
    } else if (*kind == 'C' || *kind == 'N') {
      sqlite3_value_text(v);  // the length of its text form
      // Bytes are counted, not characters: a two-byte UTF-8 letter fails with n = 1, and the
      // number 12345 fails with n = 4.
      ok = sqlite3_value_bytes(v) <= n;
    }
  }
  sqlite3_result_int(cx, ok);
}

void decode_fn(sqlite3_context *cx, int argc, sqlite3_value **argv) {
  // Steps over search and result pairs from argument 1 and needs both halves of a pair to be
  // there. decode(3,1,'a','other') tries the pair at 1, stops at i = 3 with one argument left, and
  // that one is the default. decode(0,1,'') stops at i = 3 with none left and gives NULL.
  int i = 1;
  for (; i + 1 < argc; i += 2) {
    if (same_value(argv[0], argv[i])) {
      sqlite3_result_value(cx, argv[i + 1]);
      return;
    }
  }
  if (i < argc) sqlite3_result_value(cx, argv[i]);
  else sqlite3_result_null(cx);
}

// convert('type', value): the value with the type's class (integer, real
// or text); other type names leave it as it is.
void convert_fn(sqlite3_context *cx, int, sqlite3_value **argv) {
  sqlite3_value *v = argv[1];
  // NULL stays NULL for every type name; the integer and real branches would otherwise turn it
  // into 0.
  if (sqlite3_value_type(v) == SQLITE_NULL) {
    sqlite3_result_null(cx);
    return;
  }
  const unsigned char *tn = sqlite3_value_text(argv[0]);
  std::string t = tn ? reinterpret_cast<const char *>(tn) : "";
  for (char &c : t) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const size_t paren = t.find('(');
  // A length in parentheses is dropped before the name is compared, so 'varchar(20)' is handled as
  // 'varchar' and the value is not cut to 20.
  if (paren != std::string::npos) t.resize(paren);
  if (t == "smallint" || t == "integer" || t == "int" || t == "bigint" || t == "tinyint" || t == "bit") {
    // SQLite's own conversion applies: '7' becomes the integer 7, and text with no leading number
    // becomes 0.
    sqlite3_result_int64(cx, sqlite3_value_int64(v));
  } else if (t == "real" || t == "float" || t == "double") {
    sqlite3_result_double(cx, sqlite3_value_double(v));
  } else if (t == "varchar" || t == "char" || t == "character" || t == "lvarchar") {
    const unsigned char *s = sqlite3_value_text(v);
    sqlite3_result_text(cx, reinterpret_cast<const char *>(s), sqlite3_value_bytes(v), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_value(cx, v);
  }
}

// What a declared column type gives the catalog: the ODBC type (ODBC 3
// and ODBC 2 codes), its name, size, octet length and digits.
struct ColumnKind {
  // data_type holds the ODBC 3 code and data_type2 the ODBC 2 code; they differ for date, time and
  // timestamp, and for those datetime_sub is above 0.
  int data_type = 12, data_type2 = 12, datetime_sub = 0;
  std::string name = "varchar";
  int64_t size = 255, octets = 255;
  // Separates zero decimal digits from none at all: an integer reports 0, a varchar reports NULL.
  bool has_digits = false;
  int digits = 0;
  bool radix10 = false;
};

// Joins the parsed type, which gives codes and sizes, with the declared word, which gives the
// name. "numeric(10,2)" becomes the name "numeric", type 2, size 10, octet length 12 and 2 digits.
ColumnKind kind_of(const std::string &decl) {
  const SqlType t = type_of_decl(decl);
  ColumnKind k;
  // Without a parenthesis find gives npos and the whole declaration is kept. Blanks before a
  // parenthesis are trimmed next, so "varchar (20)" still gives "varchar".
  std::string base = decl.substr(0, decl.find('('));
  while (!base.empty() && isspace(static_cast<unsigned char>(base.back()))) base.pop_back();
  for (char &c : base) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The marker and what follows it are cut off, so that a client sees the plain type name:
  // "date_vxtext" is reported as "date".
  const size_t mark = base.find("_vxtext");
  if (mark != std::string::npos) base.resize(mark);
  k.name = base.empty() ? "varchar" : base;
  // Sets both type codes alike and the digits to 0, so a case that needs a different ODBC 2 code,
  // a datetime subcode or a scale must assign it after this call.
  auto fixed = [&](int dt, int64_t size, int64_t octets, bool radix) {
    k.data_type = k.data_type2 = dt, k.size = size, k.octets = octets, k.radix10 = radix;
    k.has_digits = radix, k.digits = 0;
  };
  switch (t.type) {
    case 4: fixed(4, 10, 4, true); break;
    case 3: fixed(5, 5, 2, true); break;
    case 11: fixed(-6, 3, 1, true); break;
    case 16: fixed(-5, 19, 8, true); break;
    case 13: fixed(-7, 1, 1, false); break;
    case 5: fixed(7, 7, 4, true); break;
    case 6: fixed(8, 15, 8, true); break;
    case 2: case 8:
      // The octet length is the precision plus 2, as ODBC counts a sign and a decimal point.
      fixed(t.type == 8 ? 3 : 2, t.precision, t.precision + 2, true);
      k.digits = t.scale;
      break;
    // The 91 here is ODBC 3's date code and the 9 is ODBC 2's; the subcode 1 goes with the general
    // datetime code that fill writes as sql_data_type.
    case 7: fixed(91, 10, 6, false), k.data_type2 = 9, k.datetime_sub = 1; break;
    case 9: fixed(92, 8, 6, false), k.data_type2 = 10, k.datetime_sub = 2; break;
    // The size 23 is the width of "yyyy-mm-dd hh:mm:ss.fff": 19 characters up to the seconds, a
    // point and 3 fraction digits.
    case 10: fixed(93, 23, 16, false), k.data_type2 = 11, k.datetime_sub = 3, k.has_digits = true, k.digits = 3; break;
    case 1: fixed(1, t.precision, t.precision, false); break;
    // National columns carry the wide types the type information gives
    // them, as the driver describes them.
    case 17: fixed(-8, t.precision, t.precision, false); break;
    case 18: fixed(-9, t.precision, t.precision, false); break;
    case 24: fixed(-10, 2147483647, 2147483647, false); break;
    case 12: fixed(-2, t.precision, t.precision, false); break;
    case 26: fixed(-3, t.precision, t.precision, false); break;
    case 14: case 23: fixed(-1, 2147483647, 2147483647, false); break;
    case 15: case 22: fixed(-4, 2147483647, 2147483647, false); break;
    // A type not listed above is described as a varchar of its parsed precision, while k.name
    // keeps the declared word.
    default: fixed(12, t.precision, t.precision, false); break;
  }
  return k;
}

// Tables and views of the session's database with their owners.
struct Table {
  std::string name, owner;
  bool view = false, system = false;
};

// Reads the whole list before returning it, so fill can write its rows with no cursor open on the
// schema. The left join keeps a table that has no owner record and gives it to admin.
std::vector<Table> tables_of(sqlite3 *db) {
  std::vector<Table> out;
  Stmt s(db,
         "SELECT m.name, m.type, coalesce(o.owner, 'admin') FROM main.sqlite_schema m"
         " LEFT JOIN main.vxsql_owners o ON o.tbl = m.name"
         " WHERE m.type IN ('table', 'view') AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY m.name");
  while (s.row()) {
    Table t{s.text(0), s.text(2), s.text(1) == "view", false};
    // Tables with this prefix are the server's own. They are shown as system tables of admin
    // whatever the owner record holds, since catalog_record_owners enters them under a user like
    // any other table.
    t.system = strncmp(t.name.c_str(), "vxsql_", 6) == 0;
    if (t.system) t.owner = "admin";
    out.push_back(t);
  }
  return out;
}

// Rebuilds the admin tables from nothing: clears them, then writes rows for each table or view.
// syssynonyms, sysprocs and sysproccols are neither cleared nor written here.
void fill(sqlite3 *db) {
  sqlite3_exec(db,
               "DELETE FROM admin.systables; DELETE FROM admin.sys_keycol_usage; DELETE FROM admin.sys_tbl_constrs;"
               "DELETE FROM admin.sys_ref_constrs; DELETE FROM admin.sysindexes; DELETE FROM admin.syscolumns;",
               nullptr, nullptr, nullptr);
  const std::vector<Table> tables = tables_of(db);
  std::map<std::string, std::string> owner_of;
  // Built for all tables before the main loop, because a foreign key may refer to a table that
  // comes later in name order.
  for (const Table &t : tables) owner_of[t.name] = t.owner;
  Stmt add_table(db, "INSERT INTO admin.systables VALUES (?, ?, ?, 'Y')");
  Stmt add_key(db, "INSERT INTO admin.sys_keycol_usage VALUES (?, ?, ?, ?, ?)");
  Stmt add_constr(db, "INSERT INTO admin.sys_tbl_constrs VALUES (?, ?, ?, ?)");
  Stmt add_ref(db, "INSERT INTO admin.sys_ref_constrs VALUES (?, ?, ?, ?, ?, ?)");
  Stmt add_index(db, "INSERT INTO admin.sysindexes VALUES (?, ?, ?, ?, ?, 'B', ?, ?, ?)");
  Stmt add_col(db, "INSERT INTO admin.syscolumns VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  for (const char *c : kCatalogTables) add_table.bind(1, std::string("admin")).bind(2, std::string(c)).bind(3, std::string("S")).run();
  for (const Table &t : tables) {
    add_table.bind(1, t.owner).bind(2, t.name).bind(3, std::string(t.system ? "S" : t.view ? "V" : "T")).run();
    // Columns, and the primary key's columns in key order.
    Stmt cols(db, "SELECT cid, name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
    cols.bind(1, t.name);
    // Keyed by the column's place in the key, not in the table: for columns a, b with PRIMARY KEY
    // (b, a) it holds 1 = b and 2 = a, and walking it gives key order.
    std::map<int64_t, std::string> pk;
    while (cols.row()) {
      const ColumnKind k = kind_of(cols.text(2));
      // cid counts from 0 and colpos from 1.
      add_col.bind(1, t.owner).bind(2, t.name).bind(3, cols.text(1)).bind(4, cols.num(0) + 1);
      add_col.bind(5, static_cast<int64_t>(k.data_type)).bind(6, static_cast<int64_t>(k.data_type2)).bind(7, k.name);
      add_col.bind(8, k.size).bind(9, k.octets);
      if (k.has_digits) add_col.bind(10, static_cast<int64_t>(k.digits));
      else add_col.bind_null(10);
      if (k.radix10) add_col.bind(11, static_cast<int64_t>(10));
      else add_col.bind_null(11);
      // SQLite reports notnull as 0 for a key column declared without NOT NULL, so membership of
      // the primary key is tested too; a column "id integer PRIMARY KEY" becomes not nullable.
      add_col.bind(12, static_cast<int64_t>(cols.num(3) || cols.num(5) ? 0 : 1));
      // A column without a default must stay NULL; text() alone would store an empty string.
      if (cols.null(4)) add_col.bind_null(13);
      else add_col.bind(13, cols.text(4));
      // Datetime types carry ODBC's general code 9 here and their subcode in the next column. A
      // date is thus 91 in data_type, 9 here and 1 as the subcode.
      add_col.bind(14, static_cast<int64_t>(k.datetime_sub ? 9 : k.data_type));
      if (k.datetime_sub) add_col.bind(15, static_cast<int64_t>(k.datetime_sub));
      else add_col.bind_null(15);
      if (k.data_type == 1 || k.data_type == 12 || k.data_type == -1 || k.data_type < -1)
        add_col.bind(16, k.octets);
      else add_col.bind_null(16);
      add_col.run();
      if (cols.num(5) > 0) pk[cols.num(5)] = cols.text(1);
    }
    // A view has no keys or indexes to list; its table row and columns are already written.
    if (t.view) continue;
    const std::string pk_name = "pk_" + t.name;
    if (!pk.empty()) {
      add_constr.bind(1, t.owner).bind(2, t.name).bind(3, pk_name).bind(4, std::string("P")).run();
      int64_t pos = 0;
      // Positions are stored from 0, as for foreign keys below, so the two can be matched column
      // by column.
      for (const auto &[seq, col] : pk) add_key.bind(1, t.owner).bind(2, t.name).bind(3, col).bind(4, pos++).bind(5, pk_name).run();
    }
    // Foreign keys: one constraint per key, its columns from 0; the key it
    // refers to is the referenced table's primary key.
    Stmt fks(db, "SELECT id, seq, \"table\", \"from\" FROM pragma_foreign_key_list(?) ORDER BY id, seq");
    fks.bind(1, t.name);
    // SQLite numbers a table's foreign keys from 0, so -1 differs from the first. As rows come
    // ordered by id, a changed id marks the first column of a new key.
    int64_t last_id = -1;
    while (fks.row()) {
      const std::string fk_name = "fk_" + t.name + "_" + std::to_string(fks.num(0));
      const std::string ref = fks.text(2);
      auto ro = owner_of.find(ref);
      // SQLite accepts a reference to a table that does not exist; such a key is listed with admin
      // as the referenced owner.
      const std::string ref_owner = ro == owner_of.end() ? "admin" : ro->second;
      // A key over two columns gives two rows with the same id: the constraint and its reference
      // are written once, and the key columns twice, at positions 0 and 1. Table t2's first key is
      // named "fk_t2_0" and refers to "pk_t1" when it references t1.
      if (fks.num(0) != last_id) {
        last_id = fks.num(0);
        add_constr.bind(1, t.owner).bind(2, t.name).bind(3, fk_name).bind(4, std::string("F")).run();
        add_ref.bind(1, t.owner).bind(2, t.name).bind(3, fk_name).bind(4, ref_owner).bind(5, ref).bind(6, "pk_" + ref).run();
      }
      add_key.bind(1, t.owner).bind(2, t.name).bind(3, fks.text(3)).bind(4, fks.num(1)).bind(5, fk_name).run();
    }
    // Indexes (those SQLite makes for UNIQUE and PRIMARY KEY too).
    Stmt idx(db, "SELECT name, \"unique\" FROM pragma_index_list(?) ORDER BY name");
    idx.bind(1, t.name);
    while (idx.row()) {
      const std::string name = idx.text(0);
      const std::string type = idx.num(1) ? "U" : "D";
      // key = 1 leaves out the extra columns, such as the rowid, that SQLite appends to an index
      // to find the table's row.
      Stmt info(db, "SELECT seqno, name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
      info.bind(1, name);
      while (info.row()) {
        add_index.bind(1, t.owner).bind(2, t.name).bind(3, type).bind(4, t.owner).bind(5, name);
        add_index.bind(6, info.num(0)).bind(7, info.text(1)).bind(8, std::string(info.num(2) ? "D" : "A")).run();
      }
    }
  }
}

// The text of the argument list: '' 0 first, then each value with its
// length (the generators' form).
bool text_args(const std::vector<CallArg> &a, size_t values, std::vector<std::string> &out) {
  // The argument list holds two leading arguments and then a text and a length per value: three
  // values need at least 8. The count is tested first, so the indexing here and below stays in
  // range. The caller checks the exact count and any argument that follows.
  if (a.size() < 2 + 2 * values || !a[0].is_text || a[1].is_text || a[1].marker) return false;
  for (size_t i = 0; i < values; i++) {
    const CallArg &v = a[2 + 2 * i], &n = a[3 + 2 * i];
    if (!v.is_text || n.is_text || n.marker) return false;
    // The negative test must precede the cast, which would turn -1 into a huge size. 'a' with
    // length 5 is refused, and 'abc' with length 2 gives "ab".
    if (n.number < 0 || static_cast<size_t>(n.number) > v.text.size()) return false;
    out.push_back(v.text.substr(0, static_cast<size_t>(n.number)));
  }
  return true;
}

CatalogValue text_value(const std::string &s) {
  CatalogValue v;
  v.is_text = true;
  v.text = s;
  return v;
}

// "(? = '' OR col LIKE ? ESCAPE '\') AND …" for each column and pattern,
// each pattern bound twice (in marker order): an empty pattern matches
// every name.
std::string where(std::vector<CatalogValue> *binds,
                  std::initializer_list<std::pair<const char *, std::string>> conds) {
  // Column names are spliced into the text and therefore come from literals in this file; patterns
  // from the call go through binds alone.
  std::string out;
  for (const auto &[col, pattern] : conds) {
    if (!out.empty()) out += " AND ";
    out += std::string("(? = '' OR ") + col + " LIKE ? ESCAPE '\\')";
    // Bound twice because the condition has two markers per pattern, one for the empty test and
    // one for LIKE.
    binds->push_back(text_value(pattern));
    binds->push_back(text_value(pattern));
  }
  return out;
}

// Joined to tables or columns with no condition, so every match yields five rows. No grants are
// stored: the queries name the owner as both grantor and grantee.
const char kPrivileges[] =
    "(SELECT 'DELETE' AS privilege UNION ALL SELECT 'INSERT' UNION ALL SELECT 'REFERENCES'"
    " UNION ALL SELECT 'SELECT' UNION ALL SELECT 'UPDATE') p";

}  // namespace

int catalog_open(sqlite3 *db, std::string *msg) {
  // The owner record: tables that exist when it is made belong to admin.
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS main.") + kOwnersTable +
                    "(tbl TEXT PRIMARY KEY, owner TEXT NOT NULL);"
                    "ATTACH DATABASE ':memory:' AS admin;" +
                    kCatalogSchema;
  // Looked up before the CREATE TABLE IF NOT EXISTS below, after which the table would exist in
  // either case.
  Stmt exists(db, "SELECT 1 FROM main.sqlite_schema WHERE name = 'vxsql_owners'");
  const bool had = exists.row();
  // Ends the read, so that this statement does not stay active while the script below changes the
  // schema and attaches a database.
  sqlite3_reset(exists.st);
  char *err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // Existing tables go to admin just when the record is new; on a later open the recorded owners
  // stay as they are.
  if (rc == SQLITE_OK && !had) {
    rc = sqlite3_exec(db,
                      "INSERT OR IGNORE INTO main.vxsql_owners SELECT name, 'admin' FROM main.sqlite_schema"
                      " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                      nullptr, nullptr, &err);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "decode", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, decode_fn, nullptr,
                                 nullptr);
  }
  if (rc == SQLITE_OK) {
    // SQL functions belong to the connection, not to the database file. A table whose CHECK calls
    // vxsql_valid needs it registered on each connection that writes to it.
    rc = sqlite3_create_function(db, "vxsql_valid", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, valid_fn,
                                 nullptr, nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_create_function(db, "convert", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, convert_fn, nullptr,
                                 nullptr);
  }
  // err is set by sqlite3_exec alone; for a failed function registration the message comes from
  // the connection.
  if (rc != SQLITE_OK && msg) *msg = err ? err : sqlite3_errmsg(db);
  sqlite3_free(err);
  g_schema_version = -1;
  return rc;
}

void catalog_refresh(sqlite3 *db) {
  const int64_t v = schema_version(db);
  // Both must match the last refill. A new table moves the first value, a call to
  // catalog_record_owners the second.
  if (v == g_schema_version && g_owner_changes == g_filled_owner_changes) return;
  fill(db);
  g_schema_version = v;
  g_filled_owner_changes = g_owner_changes;
}

void catalog_record_owners(sqlite3 *db, const std::string &user) {
  // tbl is the primary key, so OR IGNORE skips tables already recorded and `user` gets just the
  // new ones.
  Stmt add(db,
           "INSERT OR IGNORE INTO main.vxsql_owners SELECT name, ? FROM main.sqlite_schema"
           " WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
  add.bind(1, user).run();
  // Without this, a table dropped and later made again by another user would still carry the first
  // owner.
  sqlite3_exec(db, "DELETE FROM main.vxsql_owners WHERE tbl NOT IN (SELECT name FROM main.sqlite_schema)", nullptr,
               nullptr, nullptr);
  // Counted on every call, even if no row changed, so the next refresh refills.
  g_owner_changes++;
}

bool names_catalog(const std::string &text) {
  // A plain search at any position and in any case, so "administrator" matches too. A false match
  // costs a version check, and a refill if one is due. The bound is written as i + 5 because
  // size() - 5 would wrap around for a text shorter than five characters.
  for (size_t i = 0; i + 5 <= text.size(); i++) {
    if (strncasecmp(text.c_str() + i, "admin", 5) == 0) return true;
  }
  return false;
}

int catalog_call(const std::string &text, std::string *sql, std::vector<CatalogValue> *binds) {
  std::string owner, proc;
  std::vector<CallArg> args;
  binds->clear();
  // A return of 0 leaves *sql untouched and *binds empty, and the caller runs the text as an
  // ordinary statement.
  if (!parse_call(text, owner, proc, args)) return 0;
  if (!owner.empty() && strcasecmp(owner.c_str(), "admin") != 0) return 0;
  std::vector<std::string> v;
  // Drops values already collected, so a failed call leaves nothing but the message.
  auto bad = [&]() {
    *sql = "wrong arguments for " + proc;
    binds->clear();
    return -1;
  };
  if (strcasecmp(proc.c_str(), "sqlcolumns") == 0) {
    // Nine arguments: the leading two, three pairs and a number. The size test stands first
    // because args[8] is read later in the same condition.
    if (args.size() != 9 || !text_args(args, 3, v) || args[8].is_text || args[8].marker) return bad();
    CatalogValue odbc2;
    odbc2.number = args[8].number;
    // These two markers stand in the select list, ahead of those from where(), so they are bound
    // first: 2 + 3 * 2 = 8 values in all. The number 1 selects the ODBC 2 codes, so a date shows 9
    // instead of 91. ORDER BY 17 is ORDINAL_POSITION, so adding or removing a column before it
    // means renumbering.
    binds->push_back(odbc2);
    binds->push_back(odbc2);
    *sql =
        "SELECT CAST(NULL AS varchar(64)) AS TABLE_CAT, owner AS TABLE_SCHEM, tbl AS TABLE_NAME, col AS COLUMN_NAME,"
        " CAST(CASE WHEN ? = 1 THEN data_type2 ELSE data_type END AS smallint) AS DATA_TYPE,"
        " type_name AS TYPE_NAME, column_size AS COLUMN_SIZE, buffer_length AS BUFFER_LENGTH,"
        " decimal_digits AS DECIMAL_DIGITS, num_prec_radix AS NUM_PREC_RADIX, nullable AS NULLABLE,"
        " CAST(NULL AS varchar(254)) AS REMARKS, column_def AS COLUMN_DEF,"
        " CAST(CASE WHEN ? = 1 THEN data_type2 ELSE sql_data_type END AS smallint) AS SQL_DATA_TYPE,"
        " sql_datetime_sub AS SQL_DATETIME_SUB, char_octet_length AS CHAR_OCTET_LENGTH,"
        " colpos AS ORDINAL_POSITION, CAST(CASE WHEN nullable = 1 THEN 'YES' ELSE 'NO' END AS varchar(254))"
        " AS IS_NULLABLE FROM admin.syscolumns WHERE " +
        where(binds, {{"owner", v[0]}, {"tbl", v[1]}, {"col", v[2]}}) + " ORDER BY 2, 3, 17";
    return 1;
  }
  if (strcasecmp(proc.c_str(), "sqlproc") == 0) {
    // Six arguments: the leading two and two pairs, which become four bound values.
    if (args.size() != 6 || !text_args(args, 2, v)) return bad();
    *sql =
        "SELECT CAST(NULL AS varchar(64)) AS PROCEDURE_CAT, owner AS PROCEDURE_SCHEM, name AS PROCEDURE_NAME,"
        " num_in AS NUM_INPUT_PARAMS, num_out AS NUM_OUTPUT_PARAMS, num_results AS NUM_RESULT_SETS,"
        " CAST(NULL AS varchar(254)) AS REMARKS, proc_type AS PROCEDURE_TYPE FROM admin.sysprocs WHERE " +
        where(binds, {{"owner", v[0]}, {"name", v[1]}}) + " ORDER BY 2, 3";
    return 1;
  }
  if (strcasecmp(proc.c_str(), "sqlprocedurecols") == 0) {
    // Eight arguments, one fewer than sqlcolumns, as there is no ODBC version number at the end.
    // Here ORDINAL_POSITION is column 18.
    if (args.size() != 8 || !text_args(args, 3, v)) return bad();
    *sql =
        "SELECT CAST(NULL AS varchar(64)) AS PROCEDURE_CAT, owner AS PROCEDURE_SCHEM, procname AS PROCEDURE_NAME,"
        " col AS COLUMN_NAME, coltype AS COLUMN_TYPE, data_type AS DATA_TYPE, type_name AS TYPE_NAME,"
        " column_size AS COLUMN_SIZE, buffer_length AS BUFFER_LENGTH, decimal_digits AS DECIMAL_DIGITS,"
        " num_prec_radix AS NUM_PREC_RADIX, nullable AS NULLABLE, CAST(NULL AS varchar(254)) AS REMARKS,"
        " CAST(NULL AS varchar(254)) AS COLUMN_DEF, data_type AS SQL_DATA_TYPE,"
        " CAST(NULL AS smallint) AS SQL_DATETIME_SUB, CAST(NULL AS integer) AS CHAR_OCTET_LENGTH,"
        " colpos AS ORDINAL_POSITION, CAST(CASE WHEN nullable = 1 THEN 'YES' ELSE 'NO' END AS varchar(254))"
        " AS IS_NULLABLE FROM admin.sysproccols WHERE " +
        where(binds, {{"owner", v[0]}, {"procname", v[1]}, {"col", v[2]}}) + " ORDER BY 2, 3, 18";
    return 1;
  }
  if (strcasecmp(proc.c_str(), "sql_table_privileges") == 0) {
    // The join yields a row per table and privilege; the tbltype test keeps system tables out, and
    // column 6 sorts each table's privileges by name.
    if (args.size() != 6 || !text_args(args, 2, v)) return bad();
    *sql = std::string(
               "SELECT CAST(NULL AS varchar(64)) AS TABLE_CAT, t.owner AS TABLE_SCHEM, t.tbl AS TABLE_NAME,"
               " t.owner AS GRANTOR, t.owner AS GRANTEE, CAST(p.privilege AS varchar(64)) AS PRIVILEGE,"
               " CAST('YES' AS varchar(64)) AS IS_GRANTABLE FROM admin.systables t, ") +
           kPrivileges + " WHERE t.tbltype IN ('T', 'V') AND " +
           where(binds, {{"t.owner", v[0]}, {"t.tbl", v[1]}}) + " ORDER BY 2, 3, 6";
    return 1;
  }
  if (strcasecmp(proc.c_str(), "sql_column_privileges") == 0) {
    if (args.size() != 8 || !text_args(args, 3, v)) return bad();
    *sql = std::string(
               "SELECT CAST(NULL AS varchar(64)) AS TABLE_CAT, c.owner AS TABLE_SCHEM, c.tbl AS TABLE_NAME,"
               " c.col AS COLUMN_NAME, c.owner AS GRANTOR, c.owner AS GRANTEE,"
               " CAST(p.privilege AS varchar(64)) AS PRIVILEGE, CAST('YES' AS varchar(64)) AS IS_GRANTABLE"
               " FROM admin.syscolumns c, ") +
           kPrivileges + " WHERE " + where(binds, {{"c.owner", v[0]}, {"c.tbl", v[1]}, {"c.col", v[2]}}) +
           " ORDER BY 2, 3, 4, 7";
    return 1;
  }
  return 0;
}

}  // namespace sqlsrv
