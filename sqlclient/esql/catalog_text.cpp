// The catalog query texts: what each ODBC catalog call runs, written over
// the system tables of the catalog owner or as a call of its procedures.
#include <string.h>

#include <initializer_list>
#include <string>

#include "vxsql/sqlcatalog.h"

namespace {

// Builds the SQL text of one catalog request into the caller's buffer. Each zm_formsql_for_
// function sets up a Gen, whose start checks the name lengths and reads the catalog owner, then
// assembles the text in a std::string and ends in Gen::done, which copies it out and sets sqlcode
// to 0. A failed check sets sqlcode and leaves the buffer untouched. Some texts are selects over
// the system tables, built from column and condition helpers; others call a server procedure with
// quoted arguments and their lengths.
constexpr int kBadArguments = -20068;
// Set when one of the flags 5 to 7 of the table list comes together with another flag.
constexpr int kInconsistentKinds = -1;

// "cast(X as varchar(64))", the width being the longest name.
std::string v64(const std::string &x) { return "cast(" + x + " as varchar(64))"; }
// A column without a value, through the server's decode.
std::string null_as(const char *type) { return std::string("cast(decode(0,1,'') as ") + type + ")"; }
// The decode compares 0 with 1, finds no match and has no default, so it yields null; the cast
// gives that null a column type.
std::string null64() { return null_as("varchar(64)"); }

// A caller's text between single quotes, each quote doubled.
std::string lit(const std::string &s) {
  // The text a'b comes out as 'a''b'. Without the doubling a quote in a name would end the literal
  // early. Backslashes pass unchanged, so the escapes in a search pattern survive.
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The name goes between double quotes as it is, so it must not hold a double quote itself; the
// callers here pass constants.
std::string as(const std::string &expr, const char *name) { return expr + " as \"" + name + "\""; }

// The conditions of a statement, WHERE before the first and AND before
// each later one.
struct Where {
  // Empty until the first add, which is how add picks between the two keywords. With no condition
  // added it stays empty and can be appended to a statement as it is.
  std::string text;
  void add(const std::string &cond) { text += (text.empty() ? " where " : " and ") + cond; }
};

// One generator's arguments checked and its owner read; false after
// setting sqlcode.
struct Gen {
  // Must not be null: start and done write through it without a test.
  sqlca *ca;
  std::string owner, q;  // the catalog owner, and as a quoted identifier
  // Must succeed before owner, q or table are used, since it fills them. A null name passes, as
  // does one of exactly ZM_CATALOG_NAME_MAX bytes. The lengths are checked before the environment
  // is asked, so a refused name costs no lookup.
  bool start(std::initializer_list<const char *> names) {
    for (const char *n : names) {
      // The bound counts bytes before quoting; a name of nothing but quotes doubles in length
      // afterwards.
      if (n && strlen(n) > ZM_CATALOG_NAME_MAX) {
        ca->sqlcode = kBadArguments;
        return false;
      }
    }
    // Zeroed first, so unwritten bytes after a shorter owner read as the terminator when buf
    // becomes a string.
    char buf[65] = {};
    // A failing lookup hands its own code to the caller through sqlcode.
    const int rc = env_get_attr("", 32, sizeof buf, buf);
    if (rc != 0) {
      ca->sqlcode = rc;
      return false;
    }
    owner = buf;
    q = "\"" + owner + "\"";
    return true;
  }
  // With the owner admin, table("systables") gives "admin"."systables".
  std::string table(const char *name) const { return q + ".\"" + name + "\""; }
  // Copies the text with its terminator, so out needs room for text.size() + 1 bytes. The length
  // parameter of the public functions is unnamed and plays no part here.
  void done(char *out, const std::string &text) const {
    memcpy(out, text.c_str(), text.size() + 1);
    ca->sqlcode = 0;
  }
};

// A std::string must not be built from a null pointer, so null and empty become the same value
// from here on.
std::string str(const char *s) { return s ? s : ""; }

// Compares a table-name column with a name: exactly, or (mode 1) both
// lower-cased.
std::string name_eq(const std::string &col, const std::string &name, int mode) {
  // With mode 1, T1 gives lower(k.tblname) = lower('T1'), so the server folds both sides by its
  // own rules. Any other mode compares exactly.
  return mode == 1 ? "lower(" + col + ") = lower(" + lit(name) + ")" : col + " = " + lit(name);
}

// The escape clause lets a caller write \_ or \% to match the character itself; the doubled
// backslash in the source is a single one in the SQL.
std::string like(const std::string &col, const std::string &pattern) {
  return col + " like " + lit(pattern) + " escape '\\'";
}

// The argument list of a catalog procedure: '' 0, then each value quoted
// with its length.
std::string call_args(std::initializer_list<std::string> values) {
  // The values s and a'b give ('',0,'s',1,'a''b',3).
  std::string out = "('',0";
  for (const std::string &v : values) {
    out += ',';
    out += lit(v);
    out += ',';
    // The length is that of the raw value, not of the literal with its doubled quotes.
    out += std::to_string(v.size());
  }
  // The closing bracket must stay the last character, because zm_formsql_for_columns inserts one
  // more argument just before it.
  return out + ")";
}

// Used for the two procedure lists, where a missing or empty pattern means everything. The other
// procedure calls send an empty name on as '' with length 0.
std::string pattern_or_all(const char *p) { return p && *p ? p : "%"; }

}  // namespace

extern "C" {

// Reads eight bytes from kinds, whatever their values, so the array must be at least that long.
// Bytes 0 to 4 choose kinds of table and may be combined; each of bytes 5 to 7 asks for a
// different special result and must stand alone.
VXSQL_API void zm_formsql_for_tables(const char *schema_pattern, const char *table_pattern, const char *kinds,
                                     char *out, int, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!kinds) {
    ca->sqlcode = kBadArguments;
    return;
  }
  if (!g.start({schema_pattern, table_pattern})) return;
  int set = 0;
  // Only the value 1 counts as set; any other value is the same as off, here and in the branches
  // below.
  for (int i = 0; i < 8; i++) set += kinds[i] == 1;
  // With flags 3 and 5 set the count is 2 and the request is refused; with flag 5 alone it is 1
  // and passes. Flags 0 to 4 by themselves never fail this test.
  if ((kinds[5] == 1 || kinds[6] == 1 || kinds[7] == 1) && set != 1) {
    ca->sqlcode = kInconsistentKinds;
    return;
  }
  const std::string systables = g.table("systables"), synonyms = g.table("syssynonyms");
  // Every select of a union needs the same columns in the same order with matching types, so the
  // branches that use unions take their column list from here.
  auto row = [&](const std::string &schem, const std::string &name, const std::string &type) {
    return as(null64(), "TABLE_CAT") + ", " + as(v64(schem), "TABLE_SCHEM") + ", " + as(v64(name), "TABLE_NAME") +
           ", " + as(v64(type), "TABLE_TYPE") + ", " + as(null64(), "REMARKS");
  };
  std::string text;
  // A condition that is never true gives a result with the five column names and no rows.
  if (kinds[5] == 1) {
    text = "select " + as(v64("1"), "TABLE_CAT") + ", " + as(v64("1"), "TABLE_SCHEM") + ", " +
           as(v64("1"), "TABLE_NAME") + ", " + as(v64("1"), "TABLE_TYPE") + ", " + as(v64("1"), "REMARKS") +
           " from " + systables + " where 1 = 0";
  } else if (kinds[6] == 1) {
    // Lists the schemas only, with null names and types. The union also brings in owners who have
    // synonyms but no tables, and removes an owner found in both.
    text = "select distinct " + row("owner", "decode(0,1,'')", "decode(0,1,'')") + " from " + systables +
           " union select distinct " + row("sowner", "decode(0,1,'')", "decode(0,1,'')") + " from " + synonyms +
           " order by 2";
  } else if (kinds[7] == 1) {
    const char *types[] = {"SYSTEM TABLE", "SYNONYMS", "TABLE", "VIEW"};
    for (const char *t : types) {
      if (!text.empty()) text += " union ";
      // The select yields the same literal for every row of systables, and distinct folds those
      // into one row.
      text += "select distinct " + row("decode(0,1,'')", "decode(0,1,'')", "rtrim(" + lit(t) + ")") + " from " +
              systables;
    }
    text += " order by 4";
  } else {
    const std::string s = str(schema_pattern), t = str(table_pattern);
    // flag is an index into the kinds array of the function, while the member kinds is the
    // condition on tbltype. That condition is null for the synonym part, which has its own table
    // and columns.
    struct Part {
      int flag;
      const char *type, *kinds;
      bool synonym;
    };
    // The index does not follow the order of the parts: synonyms use flag 1 and system tables flag
    // 2. A view is either of two tbltype values.
    const Part parts[] = {{0, "ATTACHED TABLE", "tbltype = 'A'", false},
                          {2, "SYSTEM TABLE", "tbltype = 'S'", false},
                          {1, "SYNONYM", nullptr, true},
                          {3, "TABLE", "tbltype = 'T'", false},
                          {4, "VIEW", "(tbltype = 'V' or tbltype = 'C')", false}};
    for (const Part &p : parts) {
      if (!text.empty()) text += " union ";
      // All five parts are always written, and one not asked for gets 1 = 0 and adds no rows. With
      // only flag 3 set, the TABLE part has 1 = 1 and the other four 1 = 0.
      const std::string flag = "1 = " + std::to_string(kinds[p.flag] == 1 ? 1 : 0);
      if (p.synonym) {
        // The synonyms' table is named with the owner unquoted.
        text += "select distinct " + row("sowner", "sname", lit(p.type)) + " from " + g.owner + ".syssynonyms where " +
                flag + " and " + like("sowner", s) + " and " + like("sname", t);
      } else {
        text += "select distinct " + row("owner", "tbl", lit(p.type)) + " from " + systables + " where " + p.kinds +
                " and " + flag + " and " + like("owner", s) + " and " + like("tbl", t);
      }
    }
    // By type, then schema, then name.
    text += " order by 4, 2, 3";
  }
  g.done(out, text);
}

// Mode affects only the comparison of the table name; the schema is compared exactly.
VXSQL_API void zm_formsql_for_primarykeys(const char *schema, const char *table, char *out, int, int mode,
                                          sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema, table})) return;
  const std::string s = str(schema), t = str(table);
  // The key positions are stored from 0 and reported from 1, so colposition 0 becomes KEY_SEQ 1.
  // The key columns come from k, while c is joined only to learn the kind of constraint.
  std::string text = "select " + as(null64(), "TABLE_CAT") + ", " + as("k.owner", "TABLE_SCHEM") + ", " +
                     as("k.tblname", "TABLE_NAME") + ", " + as("k.colname", "COLUMN_NAME") + ", " +
                     as("cast(k.colposition + 1 as smallint)", "KEY_SEQ") + ", " + as("k.cnstrname", "PK_NAME") +
                     " from " + g.table("sys_keycol_usage") + " k, " + g.table("sys_tbl_constrs") + " c";
  Where w;
  // An empty schema or table adds no condition, so two empty names list the primary keys of every
  // table.
  if (!s.empty()) w.add("k.owner = " + lit(s));
  if (!t.empty()) w.add(name_eq("k.tblname", t, mode));
  // The join needs owner, table and constraint name together, or keys of different tables with
  // equal constraint names would be paired.
  w.add("k.owner = c.owner");
  w.add("k.tblname = c.tblname");
  w.add("k.cnstrname = c.cnstrname");
  w.add("c.cnstrtype = 'P'");
  g.done(out, text + w.text + " order by 2, 3, 5");
}

// Answers two questions with one column list: which keys a table refers to, and which tables refer
// to its key. A foreign-key table name selects the first even when both tables are given.
VXSQL_API void zm_formsql_for_foreignkeys(const char *pk_schema, const char *pk_table, const char *fk_schema,
                                          const char *fk_table, char *out, int, int mode, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({pk_schema, pk_table, fk_schema, fk_table})) return;
  const std::string ps = str(pk_schema), pt = str(pk_table), fs = str(fk_schema), ft = str(fk_table);
  // Reports success without writing to out, so a caller must not take the buffer for a statement
  // after passing two empty table names.
  if (pt.empty() && ft.empty()) {
    ca->sqlcode = 0;
    return;
  }
  const bool by_fk = !ft.empty();
  // The referenced side's columns come from dup when the foreign-key
  // table is asked for, from k when the primary-key table is.
  const std::string pk_schem = by_fk ? "r.refowner" : "k.owner", pk_name = by_fk ? "r.reftblname" : "k.tblname",
                    pk_col = by_fk ? "dup.colname" : "k.colname", fk_schem = by_fk ? "k.owner" : "r.owner",
                    fk_name = by_fk ? "k.tblname" : "r.tblname", fk_col = by_fk ? "k.colname" : "dup.colname",
                    seq = by_fk ? "dup.colposition" : "k.colposition", fk_cn = by_fk ? "k.cnstrname" : "r.cnstrname",
                    pk_cn = by_fk ? "r.refcnstrname" : "k.cnstrname";
  // The update rule, delete rule and deferrability are constants in every row, not values read
  // from the catalog.
  std::string text = "select distinct " + as(null64(), "PKTABLE_CAT") + ", " + as(pk_schem, "PKTABLE_SCHEM") + ", " +
                     as(pk_name, "PKTABLE_NAME") + ", " + as(pk_col, "PKCOLUMN_NAME") + ", " +
                     as(null64(), "FKTABLE_CAT") + ", " + as(fk_schem, "FKTABLE_SCHEM") + ", " +
                     as(fk_name, "FKTABLE_NAME") + ", " + as(fk_col, "FKCOLUMN_NAME") + ", " +
                     as("cast(" + seq + " + 1 as smallint)", "KEY_SEQ") + ", " +
                     as("cast(2 as smallint)", "UPDATE_RULE") + ", " + as("cast(1 as smallint)", "DELETE_RULE") +
                     ", " + as(fk_cn, "FK_NAME") + ", " + as(pk_cn, "PK_NAME") + ", " +
                     as("cast(7 as smallint)", "DEFERRABILITY") + " from " + g.table("sys_keycol_usage") + " k, " +
                     g.table("sys_ref_constrs") + " r, ";
  Where w;
  if (by_fk) {
    text += g.table("systables") + ", " + g.table("sys_tbl_constrs") + " c, " + g.table("sys_keycol_usage") + " dup";
    // systables has no alias in this statement, so the conditions must repeat its full quoted
    // name.
    const std::string st = g.table("systables");
    if (!fs.empty()) w.add("k.owner = " + lit(fs));
    w.add(name_eq("k.tblname", ft, mode));
    w.add("k.cnstrname = c.cnstrname");
    w.add("k.cnstrname = r.cnstrname");
    w.add("c.cnstrtype = 'F'");
    w.add("k.tblname = r.tblname");
    w.add("dup.tblname = r.reftblname");
    // Pairs the columns by position. Without this a key of two columns would give four rows, each
    // foreign column with each referenced one, instead of two.
    w.add("dup.colposition = k.colposition");
    w.add("dup.cnstrname = r.refcnstrname");
    w.add("r.tblname = " + st + ".tbl");
    w.add(st + ".tbl_status = 'Y'");
    // The primary-key names only narrow the result here, each when it is not empty.
    if (!pt.empty()) w.add(name_eq("r.reftblname", pt, mode));
    if (!ps.empty()) w.add("r.refowner = " + lit(ps));
    w.add("r.owner = " + st + ".owner");
    w.add("k.owner = r.owner");
    w.add("dup.owner = r.refowner");
    // Sorted by the referenced schema and table, then KEY_SEQ; the other branch sorts by the
    // referring table instead.
    text += w.text + " order by 2, 3, 9";
  } else {
    // The roles of k and dup are swapped: k now walks the primary key and dup finds the matching
    // column of each foreign key that refers to it.
    text += g.table("sys_tbl_constrs") + " c, " + g.table("sys_keycol_usage") + " dup";
    if (!ps.empty()) w.add("k.owner = " + lit(ps));
    w.add(name_eq("k.tblname", pt, mode));
    w.add("k.cnstrname = c.cnstrname");
    w.add("k.cnstrname = r.refcnstrname");
    w.add("c.cnstrtype = 'P'");
    w.add("k.owner = r.refowner");
    w.add("dup.owner = r.owner");
    w.add("k.tblname = r.reftblname");
    w.add("dup.tblname = r.tblname");
    w.add("dup.colposition = k.colposition");
    w.add("dup.cnstrname = r.cnstrname");
    text += w.text + " order by 6, 7, 9";
  }
  g.done(out, text);
}

VXSQL_API void zm_formsql_for_procedures(const char *schema_pattern, const char *procedure_pattern, char *out, int,
                                         sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema_pattern, procedure_pattern})) return;
  // An empty schema with the procedure p% gives the arguments ('',0,'%',1,'p%',2).
  g.done(out, "call " + g.q + ".sqlproc " + call_args({pattern_or_all(schema_pattern), pattern_or_all(procedure_pattern)}));
}

VXSQL_API void zm_formsql_for_procedurecolumns(const char *schema_pattern, const char *procedure_pattern,
                                               const char *column_pattern, char *out, int, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema_pattern, procedure_pattern, column_pattern})) return;
  g.done(out, "call " + g.q + ".sqlprocedurecols " +
                  call_args({pattern_or_all(schema_pattern), pattern_or_all(procedure_pattern),
                             pattern_or_all(column_pattern)}));
}

VXSQL_API void zm_formsql_for_columns(const char *schema, const char *table, const char *column, char *out, int,
                                      int version, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema, table, column})) return;
  std::string args = call_args({str(schema), str(table), str(column)});
  // Inserted before the closing bracket as a bare number without a length: version 2 sends 1, any
  // other version 0.
  args.insert(args.size() - 1, version == 2 ? ",1" : ",0");
  g.done(out, "call " + g.q + ".sqlcolumns" + args);
}

VXSQL_API void zm_formsql_for_columnprivileges(const char *schema, const char *table, const char *column, char *out,
                                               int, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema, table, column})) return;
  // The names go out as given, and an empty one is sent as '',0 rather than as a pattern.
  g.done(out, "call " + g.q + ".sql_column_privileges " + call_args({str(schema), str(table), str(column)}));
}

VXSQL_API void zm_formsql_for_tableprivileges(const char *schema, const char *table, char *out, int, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema, table})) return;
  g.done(out, "call " + g.q + ".sql_table_privileges " + call_args({str(schema), str(table)}));
}

// Describes the rowid as the identifying column of a table. The values are constants, and
// systables serves only to give a row when the table exists.
VXSQL_API void zm_formsql_for_specialcolumns(const char *schema, const char *table, int identifier_type, char *out,
                                             int, sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema, table})) return;
  std::string text = "select " + as("cast(2 as smallint)", "SCOPE") + ", " + as(v64("'rowid'"), "COLUMN_NAME") + ", " +
                     as("cast(1 as smallint)", "DATA_TYPE") + ", " + as(v64("'character'"), "TYPE_NAME") + ", " +
                     as("cast(18 as integer)", "COLUMN_SIZE") + ", " + as("cast(18 as integer)", "BUFFER_LENGTH") +
                     ", " + as(null_as("smallint"), "DECIMAL_DIGITS") + ", " + as("cast(1 as smallint)", "PSEUDO_COLUMN") +
                     " from " + g.table("systables");
  Where w;
  if (schema && *schema) w.add("owner = " + lit(schema));
  w.add("tbl = " + lit(str(table)));
  // The identifier type is tested by the server: 1 gives 1 = 1, while 2 gives 2 = 1, a valid
  // statement without rows.
  w.add(std::to_string(identifier_type) + " = 1");
  g.done(out, text + w.text);
}

// Returns one row for the table itself followed by one for each index column, joined by union all.
// The column names come from the first select, so the second has no aliases and must keep the same
// thirteen columns in the same order.
VXSQL_API void zm_formsql_for_statistics(const char *schema, const char *table, int all_indexes, int, char *out, int,
                                         sqlca *ca) {
  Gen g{ca, "", ""};
  if (!g.start({schema, table})) return;
  const std::string s = str(schema), t = str(table);
  // The table's own row; its system table named with the owner unquoted.
  std::string text = "select " + as(null64(), "TABLE_CAT") + ", " + as(v64("owner"), "TABLE_SCHEM") + ", " +
                     as(v64("tbl"), "TABLE_NAME") + ", " + as(null_as("smallint"), "NON_UNIQUE") + ", " +
                     as(null64(), "INDEX_QUALIFIER") + ", " + as(null64(), "INDEX_NAME") + ", " +
                     as("cast(0 as smallint)", "TYPE") + ", " + as(null_as("smallint"), "ORDINAL_POSITION") + ", " +
                     as(null64(), "COLUMN_NAME") + ", " + as(null_as("varchar(1)"), "ASC_OR_DESC") + ", " +
                     as(null_as("integer"), "CARDINALITY") + ", " + as(null_as("integer"), "PAGES") + ", " +
                     as(null_as("varchar(128)"), "FILTER_CONDITION") + " from " + g.owner + ".systables";
  Where w;
  if (!s.empty()) w.add("owner = " + lit(s));
  w.add("tbl = " + lit(t));
  // A unique index (idxtype U) reports NON_UNIQUE 0 and others 1; idxmethod H gives TYPE 2 and
  // others 3. The column position idxseq 0 becomes ORDINAL_POSITION 1.
  text += w.text + " union all select " + null64() + ", " + v64("tblowner") + ", " + v64("tbl") +
          ", cast(decode(idxtype,'U',0,1) as smallint), " + v64("idxowner") + ", " + v64("idxname") +
          ", cast(decode(idxmethod,'H',2,3) as smallint), cast(idxseq + 1 as smallint), " + v64("colname") +
          ", cast(idxorder as varchar(1)), " + null_as("integer") + ", " + null_as("integer") + ", " +
          null_as("varchar(128)") + " from " + g.table("sysindexes");
  // Each half of a union has its own conditions, so a second Where starts again with the first
  // keyword.
  Where wi;
  wi.add("tbl = " + lit(t));
  if (!s.empty()) wi.add("tblowner = " + lit(s));
  // Zero keeps the unique indexes only; any other value adds those with idxtype D.
  wi.add(all_indexes ? "(idxtype = 'U' or idxtype = 'D')" : "idxtype = 'U'");
  // Sorted by NON_UNIQUE, TYPE, qualifier, index name and position, which keeps the columns of an
  // index together and in key order.
  g.done(out, text + wi.text + " order by 4, 7, 5, 6, 8");
}

// Refuses every request with the same code and reads none of the other arguments.
VXSQL_API void zm_odbcgetinfo(void *, int, void *, int, int *, sqlca *ca) {
  if (ca) ca->sqlcode = -20024;
}

// Sets the done flag for any type and produces no text.
VXSQL_API void zm_sqlgettypeinfo(int, char *done) {
  if (done) *done = 1;
}

}  // extern "C"
