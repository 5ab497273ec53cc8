// The catalog functions: SELECTs over the system catalog run on the
// caller's statement, and the two results the driver builds itself (type
// information from DDTY, the special columns).
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "middleware/odbc/qod.h"
#include "qm/qnum.h"
#include "qm/qutil.h"
#include "qm/qval.h"

extern "C" {
// One row of type information; texts zero-padded, -1 for a NULL number.
struct QODTYPEROW {
  // A text may fill its array with no terminating zero, so txt reads these fields with a bound
  // instead of as C strings.
  char type_name[30];
  short data_type;
  int precision;
  char prefix[4];
  char suffix[4];
  char create_params[30];
  // The value -1 stands for NULL here; SQLGetTypeInfo turns it into a missing value through n16.
  short nullable, case_sensitive, searchable, unsigned_attr, money, auto_increment;
  char local_type_name[30];
  short min_scale, max_scale;
  short radix;
  char unused[2];
};
// The array has a fixed size, so rows says how many entries count; a driver without type
// information has rows 0.
struct QODTYPEINFO {
  int rows;
  QODTYPEROW row[20];
};
// A const object at namespace scope has internal linkage in C++, so this earlier extern
// declaration is what makes DDTY visible outside the library.
__attribute__((visibility("default"))) extern const QODTYPEINFO DDTY[5];
#define Q "'"
// The arguments are the fields that differ between types. The same for each row are nullable 1,
// searchable 3, money 0, auto_increment 0, an empty local name and radix 10.
#define ROW(name, dt, prec, pre, suf, cp, cs, uns, mins, maxs) \
  {name, dt, prec, pre, suf, cp, 1, cs, 3, uns, 0, 0, "", mins, maxs, 10, {0, 0}}
// Only the SQL engine (driver 4) has rows.
const QODTYPEINFO DDTY[5] = {
    {0, {}},
    {0, {}},
    {0, {}},
    {0, {}},
    {20,
     {ROW("wvarchar", -9, 65535, Q, Q, "max length", 1, -1, -1, -1),
      ROW("wchar", -8, 65535, Q, Q, "length", 1, -1, -1, -1),
      ROW("bit", -7, 1, "", "", "", 0, 0, 0, 0),
      ROW("tinyint", -6, 3, "", "", "", 0, 0, 0, 0),
      ROW("bigint", -5, 20, "", "", "", 0, 0, 0, 0),
      ROW("varbinary", -3, 65535, "", "", "max length", 0, -1, -1, -1),
      ROW("binary", -2, 65535, "", "", "length", 0, -1, -1, -1),
      ROW("longvarchar", -1, 65535, Q, Q, "max length", 1, -1, -1, -1),
      ROW("char", 1, 65535, Q, Q, "length", 1, -1, -1, -1),
      ROW("numeric", 2, 38, "", "", "precision,scale", 0, 0, 0, 38),
      ROW("decimal", 3, 38, "", "", "precision,scale", 0, 0, 0, 38),
      ROW("integer", 4, 10, "", "", "", 0, 0, 0, 0),
      ROW("smallint", 5, 5, "", "", "", 0, 0, 0, 0),
      ROW("float", 6, 38, "", "", "", 0, 0, 0, 38),
      ROW("real", 7, 38, "", "", "", 0, 0, 0, 38),
      ROW("double", 8, 38, "", "", "", 0, 0, 0, 38),
      ROW("date", 9, 10, "", "", "", 0, -1, -1, -1),
      ROW("time", 10, 8, "", "", "", 0, -1, -1, -1),
      ROW("timestamp", 11, 26, "", "", "", 0, -1, 0, 0),
      ROW("varchar", 12, 65535, Q, Q, "max length", 1, -1, -1, -1)}},
};
#undef ROW
#undef Q
}

namespace qod {

namespace {

const char kQualifiers[] =
    "select distinct T_DATABASE TABLE_QUALIFIER,NULL TABLE_OWNER,NULL TABLE_NAME,NULL TABLE_TYPE ,NULL REMARKS "
    "from PUBLIC.OSTRIVA_TABLES";
const char kOwners[] =
    "select NULL TABLE_QUALIFIER,T_OWNER TABLE_OWNER,NULL TABLE_NAME,NULL TABLE_TYPE,NULL REMARKS from "
    "PUBLIC.OSTRIVA_TABLES group by T_OWNER";
const char kTypes[] =
    "select NULL TABLE_QUALIFIER,NULL TABLE_OWNER,NULL TABLE_NAME,decode(T_TYPE,'S','SYSTEM "
    "TABLE','T','TABLE','VIEW') TABLE_TYPE,NULL REMARKS from PUBLIC.OSTRIVA_TABLES group by T_TYPE";
// Has no where clause or ordering of its own; SQLTables appends both.
const char kTables[] =
    "select T_DATABASE TABLE_QUALIFIER,T_OWNER TABLE_OWNER,T_NAME TABLE_NAME,decode(T_TYPE,'S','SYSTEM "
    "TABLE','T','TABLE','VIEW') TABLE_TYPE ,T_COMMENT REMARKS from PUBLIC.OSTRIVA_TABLES";
// The column positions matter: QOD_CPT_4 reads items 4, 6, 7 and 8 (counted from 0) as the
// middleware's type, precision, length and scale. The blank at the start of ' LONG VARBINARY' is
// the mark by which QOD_CPY_4 knows a row that is not converted yet, so it must stay.
const char kColumns[] =
    "select C_DATABASE TABLE_QUALIFIER,C_OWNER TABLE_OWNER,C_TABLE TABLE_NAME,C_NAME COLUMN_NAME,C_TYPE "
    "DATA_TYPE,' LONG VARBINARY' TYPE_NAME,C_PRECISION \"PRECISION\",C_LENGTH \"LENGTH\",C_SCALE \"SCALE\",10 "
    "RADIX,decode(C_NULLS,'N',0,'Y',1,2) NULLABLE,C_COMMENT REMARKS from PUBLIC.OSTRIVA_COLUMNS";
// Yields the same 13 columns as kStatIndex, in the same order, because its row and the index rows
// belong to one SQLStatistics result.
const char kStatRow[] = "select '%s','%s','%s',NULL,'','',%d,NULL,'',NULL,NULL,NULL,'' from %s";
// Stops right after "where", so the name conditions follow directly and kStatEnd closes the
// statement with the join.
const char kStatIndex[] =
    "select I_DATABASE TABLE_QUALIFIER,I_OWNER TABLE_OWNER,I_TABLE TABLE_NAME,decode(I_TYPE,'U',0,1) "
    "NON_UNIQUE,'' INDEX_QUALIFIER,I_NAME INDEX_NAME,%d TYPE,X_POSITION+1 SEQ_IN_INDEX,X_NAME "
    "COLUMN_NAME,X_DIRECTION COLLATION,NULL CARDINALITY,NULL PAGES,'' FILTER_CONDITION from "
    "PUBLIC.OSTRIVA_INDEXES,PUBLIC.OSTRIVA_XCOLUMNS where ";
// Sorts by NON_UNIQUE, INDEX_NAME and SEQ_IN_INDEX, which keeps the columns of one index together
// and in key order.
const char kStatEnd[] =
    "and I_NAME=X_INDEX and I_TABLE=X_TABLE and I_OWNER=X_OWNER and I_DATABASE=X_DATABASE order by 4,6,8";
// Ends inside the where clause, so SQLPrimaryKeys can append further " and ..." conditions and
// then the ordering.
const char kPrimary[] =
    "select I.I_DATABASE TABLE_QUALIFIER,I.I_OWNER TABLE_OWNER,I.I_TABLE TABLE_NAME,X_NAME "
    "COLUMN_NAME,convert(X_POSITION+1,SQL_SMALLINT) KEY_SEQ,I.I_NAME PK_NAME from PUBLIC.OSTRIVA_INDEXES "
    "I,PUBLIC.OSTRIVA_XCOLUMNS where I.I_DATABASE=X_DATABASE and I.I_OWNER=X_OWNER and I.I_TABLE=X_TABLE and "
    "I.I_NAME=X_INDEX and I.I_TYPE='U' and I.OPTIONS<=3 and I.KEYNUM | I.I_NAME in (select min(N.KEYNUM | "
    "N.I_NAME) from PUBLIC.OSTRIVA_INDEXES N where N.I_DATABASE=I.I_DATABASE and N.I_OWNER=I.I_OWNER and "
    "N.I_TABLE=I.I_TABLE and I.I_TYPE='U' and I.OPTIONS<=3)";

constexpr size_t kMaxArg = 30;

// A prepared name argument.
struct Arg {
  // False means that the argument puts no restriction on the result: the pointer was null, or a
  // pattern was just "%". An empty text still counts as given.
  bool given = false;
  std::string text;
};

// getbuflen: the argument measured, trimmed, unquoted or upper-cased.
bool getbuflen(Env *e, const SQLCHAR *p, SQLSMALLINT len, bool pattern, Arg *out) {
  *out = Arg{};
  // A null argument is no error; it leaves the name unrestricted.
  if (!p) return true;
  const char *t = reinterpret_cast<const char *>(p);
  // A negative length other than SQL_NTS gives an empty text. With a positive length the text
  // still ends at an earlier zero byte.
  size_t n = len == SQL_NTS ? std::strlen(t) : (len < 0 ? 0 : strnlen(t, static_cast<size_t>(len)));
  std::string s(t, n);
  const size_t a = s.find_first_not_of(' ');
  // A text of blanks only has no first character to cut from and becomes empty.
  if (a == std::string::npos) s.clear();
  else s = s.substr(a, s.find_last_not_of(' ') - a + 1);
  // A quoted name loses its quotes and keeps its case, an unquoted one is upper-cased: 'Ab' gives
  // Ab, while ab gives AB. The size test keeps a single quote character from serving as both
  // opening and closing quote.
  if (s.size() >= 2 && (s[0] == '\'' || s[0] == '"') && s.back() == s[0]) {
    s = s.substr(1, s.size() - 2);
  } else {
    // toupper is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char.
    for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  // Names are at most 30 characters; a pattern's backslashes don't count.
  size_t chars = 0;
  for (char ch : s) chars += pattern && ch == '\\' ? 0 : 1;
  if (chars > kMaxArg) {
    set_err(e, INVBUFLEN);
    return false;
  }
  // A lone "%" matches everything, so the condition is dropped. Callers that pass pattern as false
  // get the "%" back as text and can test for it.
  if (pattern && s == "%") return true;
  out->given = true;
  out->text = s;
  return true;
}

// search_pattern: the text compared and whether it is a "like" pattern.
bool search_pattern(const std::string &arg, std::string *text) {
  // Only a wildcard before the first backslash makes this a "like" pattern. MY_TAB is one; MY\_TAB
  // has its backslash at 2 with no wildcard before it, so it is compared with "=" as MY_TAB.
  bool like = false;
  // Without a backslash this is npos, the largest size_t, and the loop below then runs over the
  // whole argument.
  const size_t bs = arg.find('\\');
  for (size_t i = 0; i < arg.size() && i < bs; ++i)
    if (arg[i] == '_' || arg[i] == '%') like = true;
  if (bs == std::string::npos) {
    *text = arg;
  } else {
    text->clear();
    for (char ch : arg)
      if (ch != '\\') text->push_back(ch);
  }
  return like;
}

// A where clause under construction: values[i] belongs to the placeholder numbered i + 1 in sql.
struct Cond {
  std::string sql;
  std::vector<std::string> values;
};

// Appends one condition, or nothing for an argument that is not given. With owner ABC and table
// T_X, the calls from SQLColumns build " where C_OWNER = :1 and C_TABLE like :2" with the values
// ABC and T_X.
void add_cond(Cond *c, const char *column, const Arg &a, bool pattern) {
  if (!a.given) return;
  std::string v = a.text;
  const bool like = pattern ? search_pattern(a.text, &v) : false;
  c->sql += c->sql.empty() && c->values.empty() ? " where " : " and ";
  c->sql += column;
  c->sql += like ? " like " : " = ";
  // The value goes in before the number is written, since the new size of the vector is the
  // placeholder's number, counted from 1.
  c->values.push_back(v);
  c->sql += ':';
  c->sql += std::to_string(c->values.size());
}

// Prepare, bind the condition values as text, execute; a catalog result.
SQLRETURN run(Stmt *s, const std::string &sql, const std::vector<std::string> &values) {
  SQLRETURN rc = prepare(s, sql.c_str(), static_cast<SQLLEN>(sql.size()));
  if (rc != SQL_SUCCESS) return rc;
  // Parameters bound for an earlier statement text must not mix with the condition values bound
  // below.
  s->params.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    rc = bind_param(s, static_cast<int>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, values[i].size(),
                    const_cast<char *>(values[i].c_str()), static_cast<SQLLEN>(values[i].size()), nullptr);
    if (rc != SQL_SUCCESS) return rc;
    // The statement keeps its own copy of the value.
    Param &p = s->params[i];
    p.own = values[i];
    // The values come from a local vector of the calling catalog function, so value must not go on
    // pointing there after the return. For an empty string own[0] is the terminating zero, so the
    // address is valid then too.
    p.value = &p.own[0];
  }
  rc = execute(s);
  // Set even if execute failed; a failing prepare or bind returns earlier and leaves the flag as
  // it was.
  s->flags |= kCatalog;
  return rc;
}

// Any result other than SQL_ERROR becomes SQL_SUCCESS, so callers need to compare with one value
// only.
SQLRETURN close_first(Stmt *s) {
  const SQLRETURN rc = free_stmt(s, SQL_CLOSE);
  return rc == SQL_ERROR ? rc : SQL_SUCCESS;
}

// A description of the driver's own results.
struct BuiltCol {
  const char *name;
  int dty;  // 1 text, 2 number
  // For a number this is stored in an unsigned char by build_result, so it has to stay below 256.
  int size; // text length or precision
  bool nullable;
};

// Makes the statement look as if a query had run and all its rows had been fetched: the column
// descriptions go through set_columns, the rows into the fetch buffer. Each row must hold n values
// in the order of cols, since the buffer carries no column numbers.
void build_result(Stmt *s, const BuiltCol *cols, int n, const std::vector<std::vector<std::pair<bool, std::string>>> &rows) {
  std::vector<unsigned char> desc(sizeof(QDBCOLD) * static_cast<size_t>(n));
  std::string names;
  for (int i = 0; i < n; ++i) {
    QDBCOLD d{};
    d.dty = static_cast<unsigned char>(cols[i].dty);
    d.len = static_cast<unsigned short>(cols[i].dty == QDT_CHAR ? cols[i].size : QNUM_BUFLEN);
    d.prec = static_cast<unsigned char>(cols[i].dty == QDT_CHAR ? 0 : cols[i].size);
    d.flags = cols[i].nullable ? 1 : 0;
    // The names are joined without separators, so this length is what tells where one ends and the
    // next begins.
    d.namelen = static_cast<unsigned char>(std::strlen(cols[i].name));
    // The descriptor is copied bytewise because the target is a plain byte buffer.
    std::memcpy(desc.data() + sizeof d * static_cast<size_t>(i), &d, sizeof d);
    names += cols[i].name;
  }
  // The names may only follow once all n descriptors are in place; desc was sized for exactly
  // those.
  desc.insert(desc.end(), names.begin(), names.end());
  set_columns(s, desc.data(), n, static_cast<int>(desc.size()));
  s->prepared = true;
  s->text = "(catalog)";
  s->flags |= kBuilt | kQuery | kCatalog;
  std::vector<unsigned char> buf;
  for (const auto &row : rows)
    for (const auto &v : row) {
      // A NULL is written as length 0 with no data, the same as an empty text.
      const size_t len = v.first ? v.second.size() : 0;
      // Lengths up to 254 take one byte. From 255 on, the byte 255 is a marker followed by the low
      // and high byte: 300 becomes 255, 44, 1. A length of exactly 255 needs the long form too, or
      // it would be read as the marker.
      if (len >= 255) {
        buf.push_back(255);
        buf.push_back(static_cast<unsigned char>(len & 255));
        buf.push_back(static_cast<unsigned char>(len >> 8));
      } else {
        buf.push_back(static_cast<unsigned char>(len));
      }
      buf.insert(buf.end(), v.second.begin(), v.second.begin() + static_cast<long>(len));
    }
  // The old result is reset before the new buffer and counters are set, so that the reset cannot
  // touch them.
  reset_result(s);
  s->fbuf = buf;
  // Adds three zero bytes behind the data; rbl below does not count them.
  s->fbuf.resize(buf.size() + 3);
  s->rbl = static_cast<int>(buf.size());
  s->rows_in_buf = static_cast<int>(rows.size());
  // Stays at least 1 even when the result has no rows.
  s->rows_per_fetch = s->rows_in_buf > 0 ? s->rows_in_buf : 1;
  s->fetched_any = true;
  for (ColBind &b : s->binds) b.ready = false;
}

// Makes one value for build_result: first is false for NULL, otherwise second holds the number in
// the middleware's own form. Those bytes are not text, so the string is built with an explicit
// length. num(0, true) is a NULL and ignores the 0.
std::pair<bool, std::string> num(int v, bool null = false) {
  if (null) return {false, ""};
  unsigned char n[QNUM_BUFLEN];
  const int l = QCVI42N(v, n);
  return {true, std::string(reinterpret_cast<char *>(n), static_cast<size_t>(l))};
}
// An empty text becomes NULL: the type bit has the prefix "", so its LITERAL_PREFIX is NULL.
std::pair<bool, std::string> txt(const char *t, size_t max) {
  const size_t n = strnlen(t, max);
  if (n == 0) return {false, ""};
  return {true, std::string(t, n)};
}

// Writes a number as the column's new value.
void put_number(Stmt *s, int col, int v) {
  ColItem &it = s->items[static_cast<size_t>(col)];
  unsigned char n[QNUM_BUFLEN];
  const int l = QCVI42N(v, n);
  // The bytes move into the item's own string because n is gone after the return; val has to be
  // set after this, as assign may move the storage.
  it.own.assign(reinterpret_cast<char *>(n), static_cast<size_t>(l));
  it.val = reinterpret_cast<const unsigned char *>(it.own.data());
  it.len = l;
  it.dty = QDT_NUM;
}

}  // namespace

// The row's middleware type, precision, length and scale become the ODBC
// type, precision, octet length and scale; TYPE_NAME gets the type's name.
int QOD_CPT_4(Stmt *s, int col) {
  // The conversion overwrites its own input, so it may run only once for a row; a second pass
  // would take the ODBC type for a middleware type. Nine columns are required because item 8 is
  // read.
  if (!s->row_converted && s->items.size() >= 9) {
    s->row_converted = true;
    QDBCOLD d{};
    d.dty = static_cast<unsigned char>(read_int(s->items[4]));
    // A binary integer column is described as a number of its digits by
    // the data source (a query's result): the same here.
    if (d.dty == QDT_INT) d.dty = QDT_NUM;
    // All inputs are collected in d before the first put_number, which replaces items 4, 6, 7 and
    // 8.
    d.prec = static_cast<unsigned char>(read_int(s->items[6]));
    d.len = static_cast<unsigned short>(read_int(s->items[7]));
    d.scale = static_cast<unsigned char>(read_int(s->items[8]));
    const OdbcType t = qdt2odbc(d);
    put_number(s, 4, t.type);
    put_number(s, 6, t.prec);
    put_number(s, 7, t.len);
    put_number(s, 8, t.scale);
    ColItem &tn = s->items[5];
    tn.own = name_dty(t.type);
    tn.val = reinterpret_cast<const unsigned char *>(tn.own.data());
    tn.len = static_cast<int>(tn.own.size());
  }
  // Read after the conversion, since put_number may have changed the length.
  return s->items[static_cast<size_t>(col)].len;
}

// Covers a caller that reads TYPE_NAME before DATA_TYPE: the leading blank shows the placeholder
// from kColumns, and the conversion of the whole row is started from here. A name already filled
// in is left alone.
int QOD_CPY_4(Stmt *s, int col) {
  const ColItem &it = s->items[static_cast<size_t>(col)];
  if (!s->row_converted && it.len > 0 && it.val[0] == ' ') QOD_CPT_4(s, 4);
  return s->items[static_cast<size_t>(col)].len;
}

// The value's length without trailing blanks.
int QOD_TRMR(Stmt *s, int col) {
  ColItem &it = s->items[static_cast<size_t>(col)];
  // Zero and negative lengths hold no text to trim and are passed on unchanged.
  if (it.len <= 0) return it.len;
  // A value replaced by the driver lies in own; otherwise val points to the text.
  const char *v = it.own.empty() ? reinterpret_cast<const char *>(it.val) : it.own.data();
  it.len = QUTRLEN(v, it.len);
  return it.len;
}

}  // namespace qod

using namespace qod;

// The caller's statement, closed for the catalog function's result.
#define CATALOG_STATEMENT(s, hstmt)                   \
  Stmt *s = stmt_of(hstmt);                           \
  if (!s) return SQL_INVALID_HANDLE;                  \
  if (close_first(s) != SQL_SUCCESS) return SQL_ERROR

// Expands to a declaration and a return, and uses s, so it has to follow CATALOG_STATEMENT and
// cannot be the body of an if.
#define CAT_ARG(var, p, l, pat)                       \
  Arg var;                                            \
  if (!getbuflen(env_of(s), p, l, pat, &var)) return SQL_ERROR

SQLRETURN SQL_API SQLTables(SQLHSTMT hstmt, SQLCHAR *qual, SQLSMALLINT ql, SQLCHAR *owner, SQLSMALLINT ol,
                            SQLCHAR *table, SQLSMALLINT tl, SQLCHAR *types, SQLSMALLINT yl) {
  QOD_SERIAL();
  CATALOG_STATEMENT(s, hstmt);
  // Passing false keeps a lone "%" as text, which the choice between the four queries below
  // depends on. Owner and table are still matched as patterns, through add_cond.
  CAT_ARG(q, qual, ql, false);
  CAT_ARG(o, owner, ol, false);
  CAT_ARG(t, table, tl, false);
  // The types list is not a name: it is kept whole.
  std::string ty;
  bool has_types = false;
  if (types) {
    const char *tt = reinterpret_cast<const char *>(types);
    ty.assign(tt, yl == SQL_NTS ? std::strlen(tt) : (yl < 0 ? 0 : strnlen(tt, static_cast<size_t>(yl))));
    has_types = !ty.empty();
  }
  const std::string &dbq = s->dbc->dbq;
  // The qualifier is compared without regard to case and only over its own length, so a leading
  // part of dbq is accepted. It only decides whether the call goes on; the query gets no condition
  // for it.
  if (q.given && q.text != "%" &&
      (q.text.size() > dbq.size() || strncasecmp(q.text.c_str(), dbq.c_str(), q.text.size()) != 0)) {
    set_err(env_of(s), NOTCAP);
    return SQL_ERROR;
  }
  std::string sql;
  Cond c;
  // "%" in one argument with the other names absent asks for a list of qualifiers, owners or table
  // types instead of tables.
  if (q.given && q.text == "%" && !o.given && !t.given) {
    sql = kQualifiers;
  } else if (o.given && o.text == "%" && !q.given && !t.given) {
    sql = kOwners;
  } else if (has_types && ty == "%" && !q.given && !o.given && !t.given) {
    sql = kTypes;
  } else {
    sql = kTables;
    // Here "%" comes together with other arguments and restricts nothing, so no condition is built
    // for it.
    if (o.given && o.text == "%") o.given = false;
    if (t.given && t.text == "%") t.given = false;
    add_cond(&c, "T_OWNER", o, true);
    add_cond(&c, "T_NAME", t, true);
    sql += c.sql;
    if (has_types && ty != "%") {
      // The types list may be the first condition, in which case it has to open the where clause
      // itself.
      sql += c.values.empty() ? " where " : " and ";
      sql += "T_TYPE IN (";
      std::string list = ty.substr(0, 159);
      size_t at = 0;
      // Takes at most eight types from the first 159 characters. The list 'TABLE','VIEW' turns
      // into T_TYPE IN ('T','V').
      for (int item = 0; item < 8 && at <= list.size(); ++item) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        std::string w = list.substr(at, end - at);
        at = end + 1;
        size_t k = 0;
        while (k < w.size() && (w[k] == '\'' || w[k] == ' ')) ++k;
        w = w.substr(k);
        // An unknown type still adds an entry, so the IN list keeps its syntax and is never empty.
        const char *code = "'UNKNOWN'";
        // Only the start of the word is compared, so a closing quote or trailing blanks do not
        // matter.
        if (strncasecmp(w.c_str(), "SYSTEM TABLE", 12) == 0) code = "'S'";
        else if (strncasecmp(w.c_str(), "TABLE", 5) == 0) code = "'T'";
        else if (strncasecmp(w.c_str(), "VIEW", 4) == 0) code = "'V'";
        if (item > 0) sql += ",";
        sql += code;
        if (end >= list.size()) break;
      }
      sql += ")";
    }
    // Sorts by type, then qualifier, owner and name.
    sql += " order by 4,1,2,3";
  }
  return run(s, sql, c.values);
}

// The qualifier is accepted but not used; only owner, table and column restrict the result.
SQLRETURN SQL_API SQLColumns(SQLHSTMT hstmt, SQLCHAR *, SQLSMALLINT, SQLCHAR *owner, SQLSMALLINT ol,
                             SQLCHAR *table, SQLSMALLINT tl, SQLCHAR *column, SQLSMALLINT cl) {
  QOD_SERIAL();
  CATALOG_STATEMENT(s, hstmt);
  CAT_ARG(o, owner, ol, true);
  CAT_ARG(t, table, tl, true);
  CAT_ARG(c, column, cl, true);
  Cond cond;
  add_cond(&cond, "C_OWNER", o, true);
  add_cond(&cond, "C_TABLE", t, true);
  add_cond(&cond, "C_NAME", c, true);
  const SQLRETURN rc = run(s, std::string(kColumns) + cond.sql, cond.values);
  if (rc != SQL_SUCCESS) return rc;
  // DATA_TYPE, SCALE, RADIX and NULLABLE are described with 5 digits, the width of a smallint;
  // PRECISION and LENGTH below get 10, that of an integer.
  for (int i : {4, 8, 9, 10}) {
    if (i >= s->ncols) break;
    s->cols[static_cast<size_t>(i)].d.prec = 5;
  }
  for (int i : {6, 7}) {
    if (i >= s->ncols) break;
    s->cols[static_cast<size_t>(i)].d.prec = 10;
  }
  // The ODBC type is derived from the description, so it is worked out again only after precision
  // and scale have their final values.
  for (int i : {4, 6, 7, 8, 9, 10}) {
    if (i >= s->ncols) break;
    QDBCOLD &d = s->cols[static_cast<size_t>(i)].d;
    d.scale = 0;
    d.sdty = 0;
    s->items[static_cast<size_t>(i)].otype = qdt2odbc(d).type;
  }
  // Hooks up the row conversion; this has to wait until run has set up the columns of the new
  // result.
  if (s->ncols >= 6) {
    s->items[4].fn = QOD_CPT_4;
    s->items[5].fn = QOD_CPY_4;
  }
  return SQL_SUCCESS;
}

// The answer comes from two statements: a companion on the same connection holds the one row about
// the table itself, and the caller's statement holds the index rows.
SQLRETURN SQL_API SQLStatistics(SQLHSTMT hstmt, SQLCHAR *qual, SQLSMALLINT ql, SQLCHAR *owner, SQLSMALLINT ol,
                                SQLCHAR *table, SQLSMALLINT tl, SQLUSMALLINT unique, SQLUSMALLINT) {
  QOD_SERIAL();
  CATALOG_STATEMENT(s, hstmt);
  CAT_ARG(q, qual, ql, false);
  CAT_ARG(o, owner, ol, false);
  CAT_ARG(t, table, tl, false);
  char dotted[128];
  QUTBFQN("", q.text.c_str(), o.text.c_str(), t.text.c_str(), dotted, sizeof dotted);
  Stmt *comp = nullptr;
  // From here on the companion must be dropped on every way out, unless it is handed to s at the
  // end.
  if (alloc_stmt(s->dbc, 1, &comp) != SQL_SUCCESS) return SQL_ERROR;
  char sql[512];
  std::snprintf(sql, sizeof sql, kStatRow, q.text.c_str(), o.text.c_str(), t.text.c_str(), SQL_TABLE_STAT, dotted);
  SQLRETURN rc = prepare(comp, sql, SQL_NTS);
  if (rc == SQL_SUCCESS) {
    // The query selects constants from the table and would return one row for each of its rows;
    // one is enough.
    comp->max_rows = 1;
    rc = execute(comp);
  }
  if (rc != SQL_SUCCESS) {
    free_stmt(comp, SQL_DROP);
    return SQL_ERROR;
  }
  // An empty table gives no row here, and the companion is then dropped further down.
  const bool has_row = fetch_row(comp) == SQL_SUCCESS;
  // The fetch was only a test, so the position goes back to the start and the row can still be
  // delivered.
  comp->pos = 0;
  std::snprintf(sql, sizeof sql, kStatIndex, SQL_INDEX_OTHER);
  std::string text = sql;
  std::vector<std::string> values;
  bool any = false;
  if (q.given) text += "I_DATABASE = :1 ", values.push_back(q.text), any = true;
  if (o.given) text += std::string(any ? "and " : "") + "I_OWNER = :2 ", values.push_back(o.text), any = true;
  if (t.given) text += std::string(any ? "and " : "") + "I_TABLE = :3 ", values.push_back(t.text), any = true;
  if (unique == SQL_INDEX_UNIQUE) text += "and I_TYPE = 'U' ";
  text += kStatEnd;
  rc = run(s, text, values);
  if (rc != SQL_SUCCESS) {
    free_stmt(comp, SQL_DROP);
    return rc;
  }
  if (has_row) {
    // From now on the caller's statement holds the companion, and this function no longer frees
    // it.
    s->companion = comp;
    s->companion_pending = true;
    s->flags |= kCompanion;
  } else {
    free_stmt(comp, SQL_DROP);
  }
  auto adjust = [s](int i, int dty, int prec, bool nullable) {
    if (i >= s->ncols) return;
    QDBCOLD &d = s->cols[static_cast<size_t>(i)].d;
    // A dty of -1 keeps the type that the query reported.
    if (dty >= 0) d.dty = static_cast<unsigned char>(dty);
    d.prec = static_cast<unsigned char>(prec);
    d.scale = 0;
    d.sdty = 0;
    if (nullable) d.flags |= 1;
    s->items[static_cast<size_t>(i)].otype = qdt2odbc(d).type;
  };
  adjust(3, -1, 5, false);
  adjust(6, QDT_NUM, 5, false);
  adjust(7, QDT_NUM, 5, false);
  // CARDINALITY and PAGES are plain NULLs in the query, so their numeric type has to be set here.
  adjust(10, QDT_NUM, 10, true);
  adjust(11, QDT_NUM, 10, true);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT hstmt, SQLCHAR *qual, SQLSMALLINT ql, SQLCHAR *owner, SQLSMALLINT ol,
                                 SQLCHAR *table, SQLSMALLINT tl) {
  QOD_SERIAL();
  CATALOG_STATEMENT(s, hstmt);
  CAT_ARG(q, qual, ql, false);
  CAT_ARG(o, owner, ol, false);
  CAT_ARG(t, table, tl, false);
  std::string sql = kPrimary;
  // Appends the name as a literal instead of a bound value. A quote inside it is doubled, so A'B
  // is written as 'A''B'.
  auto literal = [&sql](const char *column, const Arg &a) {
    if (!a.given) return;
    sql += " and ";
    sql += column;
    sql += "='";
    for (char ch : a.text) {
      sql.push_back(ch);
      if (ch == '\'') sql.push_back('\'');
    }
    sql += "'";
  };
  literal("I.I_DATABASE", q);
  literal("I.I_OWNER", o);
  literal("I.I_TABLE", t);
  // Sorts by table, then PK_NAME, then KEY_SEQ.
  sql += " order by 1,2,3,6,5";
  return run(s, sql, {});
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT hstmt, SQLUSMALLINT type, SQLCHAR *qual, SQLSMALLINT ql,
                                    SQLCHAR *owner, SQLSMALLINT ol, SQLCHAR *table, SQLSMALLINT tl,
                                    SQLUSMALLINT scope, SQLUSMALLINT) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  // Asks on the caller's own statement whether the name is a view. QOD_SERIAL is entered again
  // inside this call, so it must allow nesting.
  SQLRETURN rc = SQLTables(hstmt, qual, ql, owner, ol, table, tl, reinterpret_cast<SQLCHAR *>(const_cast<char *>("VIEW")), SQL_NTS);
  if (rc != SQL_SUCCESS) return rc;
  const bool view = fetch_row(s) == SQL_SUCCESS;
  // The lookup's result and, below, its parameters must go before the statement takes the built
  // result.
  if (close_first(s) != SQL_SUCCESS) return SQL_ERROR;
  s->params.clear();
  static const BuiltCol kCols[8] = {{"SCOPE", QDT_NUM, 5, true},        {"COLUMN_NAME", QDT_CHAR, 92, false},
                                    {"DATA_TYPE", QDT_NUM, 5, false},   {"TYPE_NAME", QDT_CHAR, 40, false},
                                    {"PRECISION", QDT_NUM, 10, true},   {"LENGTH", QDT_NUM, 10, true},
                                    {"SCALE", QDT_NUM, 5, true},        {"PSEUDO_COLUMN", QDT_NUM, 5, true}};
  std::vector<std::vector<std::pair<bool, std::string>>> rows;
  // The ROWID row is offered only if all these tests pass. In the other cases the result has its
  // eight columns and no rows, and the call still succeeds.
  if (type == SQL_BEST_ROWID && scope != SQL_SCOPE_SESSION && !(s->dbc->q->DBC & 8) && !view)
    rows.push_back({num(scope), {true, "ROWID"}, num(SQL_BINARY), {false, ""}, num(6), num(6), num(0, true),
                    num(SQL_PC_PSEUDO)});
  build_result(s, kCols, 8, rows);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT hstmt, SQLSMALLINT type) {
  QOD_SERIAL();
  CATALOG_STATEMENT(s, hstmt);
  static const BuiltCol kCols[15] = {
      {"TYPE_NAME", QDT_CHAR, 20, true},      {"DATA_TYPE", QDT_NUM, 5, false},
      {"PRECISION", QDT_NUM, 10, false},      {"LITERAL_PREFIX", QDT_CHAR, 4, true},
      {"LITERAL_SUFFIX", QDT_CHAR, 4, true},  {"CREATE_PARAMS", QDT_CHAR, 16, true},
      {"NULLABLE", QDT_NUM, 5, false},        {"CASE_SENSITIVE", QDT_NUM, 5, false},
      {"SEARCHABLE", QDT_NUM, 5, false},      {"UNSIGNED_ATTRIBUTE", QDT_NUM, 5, false},
      {"MONEY", QDT_NUM, 5, false},           {"AUTO_INCREMENT", QDT_NUM, 5, false},
      {"LOCAL_TYPE_NAME", QDT_CHAR, 4, true}, {"MINIMUM_SCALE", QDT_NUM, 5, false},
      {"MAXIMUM_SCALE", QDT_NUM, 5, false}};
  const int did = s->dbc->q->DID;
  // A driver number outside 0 to 4 falls back to the engine's table.
  const QODTYPEINFO &ti = DDTY[did >= 0 && did < 5 ? did : kEngineDriver];
  std::vector<std::vector<std::pair<bool, std::string>>> rows;
  for (int i = 0; i < ti.rows; ++i) {
    const QODTYPEROW &r = ti.row[i];
    if (type != SQL_ALL_TYPES && r.data_type != type) continue;
    auto n16 = [](short v) { return num(v, v == -1); };
    // The values must follow the order of kCols. DATA_TYPE goes through num without the NULL test,
    // because -1 is a real type there, that of longvarchar.
    rows.push_back({txt(r.type_name, 30), num(r.data_type), num(r.precision, r.precision == -1), txt(r.prefix, 4),
                    txt(r.suffix, 4), txt(r.create_params, 30), n16(r.nullable), n16(r.case_sensitive),
                    n16(r.searchable), n16(r.unsigned_attr), n16(r.money), n16(r.auto_increment),
                    txt(r.local_type_name, 30), n16(r.min_scale), n16(r.max_scale)});
  }
  // Both a driver without type information and a type that is not in its table end here.
  if (rows.empty()) {
    set_err(env_of(s), NOTCAP);
    return SQL_ERROR;
  }
  build_result(s, kCols, 15, rows);
  return SQL_SUCCESS;
}

// Defines an entry point that checks the handle and then reports NOTIMP with the function's own
// name, which #name turns into text.
#define NOTIMP_FN(name, ...)                        \
  SQLRETURN SQL_API name(SQLHSTMT hstmt, __VA_ARGS__) { \
    QOD_SERIAL();                                   \
    Stmt *s = stmt_of(hstmt);                       \
    if (!s) return SQL_INVALID_HANDLE;              \
    set_err(env_of(s), NOTIMP, #name);              \
    return SQL_ERROR;                               \
  }
NOTIMP_FN(SQLProcedures, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
NOTIMP_FN(SQLProcedureColumns, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
          SQLSMALLINT)
NOTIMP_FN(SQLForeignKeys, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
          SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
NOTIMP_FN(SQLColumnPrivileges, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
          SQLSMALLINT)
NOTIMP_FN(SQLTablePrivileges, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT)
