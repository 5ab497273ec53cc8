// The SQL link's shared services and its description of a table: the
// question-and-answer channel, the server's SQL limits, SQL table names,
// the engine-to-SQL type mapping, and the columns, table and indexes of a
// table written as an SQL script.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxadm.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxsec.h"
#include "vexel/vxsqlimp.h"

namespace {
const char *const sqltypes[25] = {
    "bit",       "tinyint",  "smallint", "integer", "real",     "float",      "double",    "date",   "time",
    "timestamp", "money",    "numeric",  "decimal", "bigint",   "character",  "varchar",   "lvarchar",
    "binary",    "varbinary", "lvarbinary", "nchar", "nvarchar", "clob",      "blob",      "???"};
}  // namespace

namespace {

using namespace vxsql;

// Returned when a table, field, index or full-text index name is longer than
// GetMaxIdentifierLen().
constexpr int32_t kTooLong = -20248;
constexpr int32_t kTooManyFields = -20050;

// One SQL control request: the answer text when the server gives one.
bool sql_option(const char *option, char *out, int32_t size) {
  std::memset(out, 0, static_cast<size_t>(size));
  // The option length passed includes its terminating zero, hence the + 1.
  int32_t word = VXSQLCTL(nullptr, 0, option, static_cast<int32_t>(std::strlen(option) + 1), out, size);
  // Terminates the buffer whatever the server wrote, so that the strlen below stays inside it.
  out[size - 1] = 0;
  // An answer counts when the returned number equals the length of the text: "128" must come back
  // with 3. An error code, an empty answer or a length that disagrees makes the caller use its
  // fallback.
  return word >= 0 && word == static_cast<int32_t>(std::strlen(out)) && out[0];
}

// Falls back when there is no answer, no leading digits, or a value that is zero, negative or
// beyond 32 bits. Text after the digits is ignored, so "128 x" reads as 128.
int32_t decimal_option(const char *option, int32_t fallback) {
  char out[1024];
  if (!sql_option(option, out, sizeof out)) return fallback;
  char *end = nullptr;
  long v = std::strtol(out, &end, 10);
  return end != out && v > 0 && v <= 0x7FFFFFFF ? static_cast<int32_t>(v) : fallback;
}

// A null pointer becomes an empty string. The cast to unsigned char matters because tolower is
// undefined for negative char values.
std::string lower(const char *s) {
  std::string r = s ? s : "";
  for (char &c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Common end of _vxdbSQLWarning and _vxdbSQLError. The message is dropped when the handle has no
// session or the session has no callback, and the callback's answer is ignored.
void vsay(VXHANDLE handle, int32_t mode, const char *format, va_list ap) {
  pVXDBSESSION s = session_of(handle);
  if (!s || !s->SQLcallbackXtd) return;
  // Messages are cut at 255 characters; vsnprintf terminates them in either case.
  char text[256];
  std::vsnprintf(text, sizeof text, format, ap);
  (void)s->SQLcallbackXtd(s->SQLcallbackCtx, mode, text, 0, nullptr);
}

// Puts one question to the session's callback and returns its answer, or defans when nobody can
// answer. What extra points to depends on the mode: a number to fill for the maximum field length
// or the table UID, an _IdxMethod, a 512-byte name buffer, or a field handle. Asker and callback
// must agree on it.
int32_t ask(VXHANDLE handle, int32_t mode, const char *text, int32_t defans, void *extra) {
  pVXDBSESSION s = session_of(handle);
  if (!s || !s->SQLcallbackXtd) return defans;
  return s->SQLcallbackXtd(s->SQLcallbackCtx, mode, text ? text : "", defans, extra);
}

// The warnings a field name gets: whether one was given.
bool check_name(VXHANDLE t, const char *name) {
  if (!name || !*name) return false;
  // The checks stop at the first problem, so a name gets at most one warning. A leading underscore
  // is warned about even though underscores later in the name pass.
  if (name[0] == '_') {
    _vxdbSQLWarning(t, "Field name begins with character underscore '_'.");
    return true;
  }
  if (!std::isalpha(static_cast<unsigned char>(name[0]))) {
    _vxdbSQLWarning(t,
                    "Field name begins with an invalid character '%c'. SQL statements must enclose column name in "
                    "double quotation marks.",
                    name[0]);
    return true;
  }
  for (const char *p = name + 1; *p; p++) {
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') {
      _vxdbSQLWarning(t,
                      "Field name contains invalid character '%c'. SQL statements must enclose column name in "
                      "double quotation marks.",
                      *p);
      return true;
    }
  }
  return false;
}

// Fields hidden by the column walk, so that the index walk leaves them out.
bool hidden_field(VXHANDLE f) {
  // The kind is checked before the cast, so a handle that is not a field is simply reported as not
  // hidden.
  auto *fd = kind_of(f) == VXDB_FIELD_HANDLE ? static_cast<pVXDBFIELD>(f) : nullptr;
  // The flag is set by _vxdbSQLUpdateColumnsDict on the open table's own field handles. The index
  // walk therefore has to run after it, on the same table handle.
  return fd && (fd->flags & VXDBFIELD_DELETED);
}

// Whether the SQL engine evaluates a segment the way the engine builds
// it, given the database's case rule.
bool mode_fits(VXHANDLE segment, int32_t casesensitive) {
  int32_t mode = vxdbGetSegmentMode(segment);
  // These two flags rule the segment out whatever the rest of the mode says, so they are tested
  // before the upper-case flag is accepted.
  if (mode & (VXSEG_ALTSEG | VXSEG_ENDSEG)) return false;
  if (mode & VXSEG_UNCSEG) return true;
  // Descending order does not affect the fit, as the index walk records it separately as DESC or
  // "D". It has to be masked off or the switch below would miss the mode.
  mode &= ~VXSEG_DESCENDING;
  switch (mode) {
    case 1: case 3: case 4: case 8: case 9: case 10: case 11: case 256: case 257: return true;
    // For these modes the field type decides: a text field fits only a case-sensitive database,
    // while other types fit either kind.
    case 0: case 12: case 14: {
      VXHANDLE f = vxdbGetSegmentField(segment);
      const int32_t ft = f ? vxdbGetFieldType(f) : 0;
      const bool text = ft == VX_FSTRING || ft == VX_STRING || ft == VX_FPSTRING || ft == VX_PSTRING ||
                        ft == VX_F2STRING || ft == VX_2STRING || ft == VX_F4STRING || ft == VX_4STRING;
      return casesensitive || !text;
    }
    // The opposite rule: these modes fit only when the database ignores case, whatever the field
    // type.
    case 2: case 5: case 13: case 15: return !casesensitive;
    default: return false;
  }
}

// Picks the default in column_row: a quoted zero for these types, an empty quoted string for the
// others.
bool numeric_sql(SQLType t) {
  switch (t) {
    case ID_SQL_BIT: case ID_SQL_TINYINT: case ID_SQL_SMALLINT: case ID_SQL_INTEGER: case ID_SQL_REAL:
    case ID_SQL_FLOAT: case ID_SQL_DOUBLE: case ID_SQL_MONEY: case ID_SQL_NUMERIC: case ID_SQL_DECIMAL:
    case ID_SQL_BIGINT: return true;
    default: return false;
  }
}

// The CHECK constraint of a widened column: three rows; a failure is
// reported and the constraint not counted.
void check_rows(VXHANDLE t, const char *owner, const char *tbl, const std::string &col, unsigned long long limit,
                int32_t *counter) {
  // The counter numbers the constraints, so the first is sysconstraint000. It moves on only after
  // the three rows are written and closed, so a number whose rows failed is used again. Without a
  // counter the number stays 000.
  char name[32], clause[256];
  std::snprintf(name, sizeof name, "sysconstraint%03d", counter ? *counter : 0);
  // For a column qty widened from VX_INT2U the clause reads ("qty" between 0 and 65535).
  std::snprintf(clause, sizeof clause, "(\"%s\" between 0 and %llu)", col.c_str(), limit);
  SysTable a, b, c;
  // A failure just returns: the function has no result, and column_row goes on to write the
  // column.
  if (a.open(t, "sys_chk_constrs") || a.clear()) return;
  a.set("owner", owner), a.set("tblname", tbl), a.set("cnstrname", name), a.set("chkseq", int64_t{0});
  a.set("chkclause", clause);
  if (a.write() || b.open(t, "sys_chkcol_usage") || b.clear()) return;
  // The owner, table and constraint names repeat in the three rows and are what ties them
  // together, so they must be set alike.
  b.set("owner", owner), b.set("tblname", tbl), b.set("cnstrname", name), b.set("colname", col.c_str());
  if (b.write() || c.open(t, "sys_tbl_constrs") || c.clear()) return;
  c.set("owner", owner), c.set("tblname", tbl), c.set("cnstrname", name), c.set("cnstrtype", "C");
  c.set("idxname", "");
  if (c.write() || a.close() || b.close() || c.close()) return;
  if (counter) (*counter)++;
}

// Fills and writes one syscolumns row. pos is the field's index in the table, hidden the number of
// fields skipped before it, and limit is nonzero only for a widened unsigned integer.
VXDBRET column_row(SysTable &cols, VXHANDLE t, VXHANDLE f, int32_t pos, int32_t hidden, const std::string &col,
                   SQLType st, int32_t width, unsigned long long limit, const char *owner, const char *tbl,
                   int32_t *check_constr) {
  if (VXDBRET r = cols.clear()) return r;
  cols.set("id", static_cast<int64_t>(pos));
  cols.set("col", col.c_str());
  cols.set("tbl", tbl);
  cols.set("owner", owner);
  cols.set("coltype", sqltypes[st]);
  cols.set("width", static_cast<int64_t>(width));
  cols.set("scale", static_cast<int64_t>(vxdbGetFieldScale(f)));
  cols.set("collation", "");
  cols.set("charset", "");
  // id keeps the field's place in the table and logicalid its place among the linked columns. With
  // field 1 of 0, 1, 2 hidden, field 2 gets id 2 and logicalid 1. While nothing has been hidden,
  // logicalid is not set.
  if (hidden) cols.set("logicalid", static_cast<int64_t>(pos - hidden));
  if (limit && _vxdbSQLConfirm(t, VXSQLCB_PROMOTE_UINT_CHECK, "", 0) == 1) check_rows(t, owner, tbl, col, limit, check_constr);
  auto *fd = static_cast<pVXDBFIELD>(f);
  // Fields stamped by the system come first, because their default is a keyword that takes the
  // place of a stored default value.
  if (fd->autosystime) {
    cols.set("nullflag", "N");
    cols.set("dflt_value", fd->autosystime == 3 ? "autotimestamp"
                                                : fd->autosystime == 1 ? "autotimestamp_insert" : "autotimestamp_update");
  } else if (vxdbHasNullFieldSupport(t)) {
    int32_t len = 0;
    const char *d = vxdbGetFieldDefaultValue(f, &len);
    // The default comes with its own length, so the string is built from exactly len bytes instead
    // of relying on a terminating zero.
    if (d && len > 0) cols.set("dflt_value", std::string(d, static_cast<size_t>(len)).c_str());
    cols.set("nullflag", fd->nonull ? "N" : "Y");
  } else if (st == ID_SQL_DATE || st == ID_SQL_TIME || st == ID_SQL_TIMESTAMP || st == ID_SQL_LVARCHAR ||
             st == ID_SQL_LVARBINARY) {
    // Without null support in the table, dates, times and the long types are still declared
    // nullable and get no default; the types in the next branch get "N" and a default.
    cols.set("nullflag", "Y");
  } else {
    cols.set("nullflag", "N");
    // The quotation marks are part of the stored text: a numeric column gets "0" in quotes, the
    // rest an empty pair of quotes.
    cols.set("dflt_value", numeric_sql(st) ? "\"0\"" : "\"\"");
  }
  // Written through the record handle so that the error code can be reported here before it is
  // returned.
  if (VXDBRET r = vxdbWriteRecord(cols.record())) {
    _vxdbSQLError(t, "ERROR [%d] in vxdbWriteRecord()\n", r);
    return r;
  }
  return VXDBRET_OK;
}

// One sysindexes row: a key segment or a full-text index field.
struct IndexRow {
  uint32_t uid;
  // Borrowed pointers: the strings must outlive the row, which is why callers build it next to the
  // call that writes it.
  const char *name, *owner, *table, *column, *type, *order, *method;
  // seq counts the columns of one index from 0.
  int32_t seq, rssid;
};
// The record is reused between rows, so it is cleared first to keep values of the previous row
// out. One owner serves for both the index and its table.
VXDBRET write_index_row(SysTable &idx, const IndexRow &x) {
  if (VXDBRET r = idx.clear()) return r;
  idx.set("id", static_cast<int64_t>(x.uid));
  idx.set("idxsegid", int64_t{0});
  idx.set("idxname", x.name);
  idx.set("idxowner", x.owner);
  idx.set("tbl", x.table);
  idx.set("tblowner", x.owner);
  idx.set("colname", x.column);
  idx.set("idxtype", x.type);
  idx.set("idxorder", x.order);
  idx.set("idxcompress", "N");
  idx.set("idxmethod", x.method);
  idx.set("idxseq", static_cast<int64_t>(x.seq));
  idx.set("rssid", static_cast<int64_t>(x.rssid));
  return idx.write();
}

// The full-text indexes of the table: one sysindexes row per field (or
// a CREATE FULLTEXT INDEX statement), the leading fields up to the first
// hidden one. A skipped index leaves no row: its rows are written only
// when all its fields are named.
VXDBRET fulltext_rows(VXHANDLE t, const char *owner, const char *sqlTableName, FILE *txt_out, SysTable &idx,
                      int32_t rssid, int32_t maxentries, int32_t &entries) {
  const int32_t maxid = GetMaxIdentifierLen();
  const int32_t count = vxdbGetTableFTICount(t);
  for (int32_t i = 0; i < count; i++) {
    VXHANDLE fti = vxdbGetFTI(t, i);
    if (!fti) {
      // A missing handle with no recorded error still has to return a failure, so a fixed code
      // stands in for zero. The same pattern follows for names and fields.
      const VXDBRET e = vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOSUCHINDEX;
      _vxdbSQLError(t, "ERROR [%d] in vxdbGetFTI(%d)", e, i);
      return e;
    }
    const char *name = vxdbGetFTIName(fti);
    if (!name) {
      const VXDBRET e = vxdbGetError(fti) ? vxdbGetError(fti) : VXDBRET_NOSUCHINDEX;
      _vxdbSQLError(t, "ERROR [%d] in vxdbGetFTIName()", e);
      return e;
    }
    if (static_cast<int32_t>(std::strlen(name)) > maxid) {
      _vxdbSQLError(t, "Fulltext index name too long . Maximum number of chars is %d", maxid);
      return kTooLong;
    }
    uint32_t uid = 0;
    // The UID goes only into sysindexes rows, so a script is written without looking it up.
    if (!txt_out) {
      if (VXDBRET e = vxdbGetIndexUID(t, name, &uid)) {
        _vxdbSQLError(t, "ERROR [%d] in vxdbGetIndexUID()", e);
        return e;
      }
    }
    const int32_t nfields = vxdbGetFTIFieldCount(fti);
    // The whole index must fit, so the test comes before any of its rows. entries carries on from
    // the ordinary indexes: with 195 used and a limit of 200, an index of 6 fields is refused.
    if (entries + nfields > maxentries) {
      _vxdbSQLWarning(t, "Reached maximum fulltext index fields per table (%d). Cannot link more fulltext indexes.",
                      maxentries);
      if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_MAXIDXENTRIES, " Do you want to continue linking table?", 0))
        return -20051;
      // Ends the full-text part with success and keeps the indexes already written.
      break;
    }
    std::vector<std::string> fields;
    bool skip = false;
    for (int32_t f = 0; f < nfields; f++) {
      VXHANDLE fh = vxdbGetFTIField(fti, f);
      if (!fh) {
        const VXDBRET e = vxdbGetError(fti) ? vxdbGetError(fti) : VXDBRET_NOSUCHFIELD;
        _vxdbSQLError(t, "ERROR [%d] in vxdbGetFTIField(%d,%d)\n", e, i, f);
        return e;
      }
      // Fields after a hidden one are dropped too: with the second of three hidden, only the first
      // stays. If the first is hidden the list is empty and the index is passed over below.
      if (hidden_field(fh)) break;
      const char *fname = nullptr;
      VXDBTYPE type = VX_ARRAY;
      int32_t len = 0;
      (void)vxdbGetFieldProperties(fh, &fname, &type, &len);
      // The result of the call above is not tested; fname starts as null, and a null or empty name
      // is what marks the field as unidentified.
      if (!fname || !*fname) {
        _vxdbSQLWarning(t, "Cannot identify a field of fulltext index #%d.", i + 1);
        if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_SKIPIDX, " Do you want to skip this fulltext index and continue?", 0))
          return VXDBRET_NOSUCHFIELD;
        skip = true;
        break;
      }
      fields.push_back(lower(fname));
    }
    if (skip || fields.empty()) continue;
    const std::string iname = lower(name);
    if (txt_out) {
      std::fprintf(txt_out, "\nCREATE FULLTEXT INDEX %s.%s ON %s.%s (\n", owner, iname.c_str(), owner, sqlTableName);
      for (size_t f = 0; f < fields.size(); f++)
        std::fprintf(txt_out, "\t%s%s\n", fields[f].c_str(), f + 1 == fields.size() ? "\n);\n" : ",");
      continue;
    }
    // Rows are written from the collected names, after the loop above has passed the fields, so a
    // skip never leaves half an index in sysindexes.
    for (size_t f = 0; f < fields.size(); f++) {
      const IndexRow row{uid,  iname.c_str(), owner, sqlTableName, fields[f].c_str(), "D", "A", "F",
                         static_cast<int32_t>(f), rssid};
      if (VXDBRET r = write_index_row(idx, row)) return r;
      // Raised only when a row is written, so in script mode the limit test above sees just the
      // current index's fields.
      entries++;
    }
  }
  return VXDBRET_OK;
}

}  // namespace

namespace vxsql {
const char *sqltype_name(SQLType t) { return t >= 0 && t <= ID_SQL_UNKNOWN ? sqltypes[t] : "???"; }

int32_t store_ifil(int32_t datno, IFIL *ifil) {
  if (!ifil || ifil->dnumidx < 0) return VXDBRET_INVARG;
  char dext[9] = {0}, iext[9] = {0};
  // Eight bytes are requested into nine zeroed ones, so the text stays terminated. A failed lookup
  // leaves the extension empty and does not stop the store.
  if (GETNAM(datno, dext, 8, 7) != 0) dext[0] = 0;
  if (GETNAM(datno, iext, 8, 8) != 0) iext[0] = 0;
  ifil->tfilno = datno;
  // One block more than dnumidx, all zeroed: 3 gives four blocks, and 0 still gives the one that
  // x[0] below needs.
  std::vector<XCREblk> x(static_cast<size_t>(ifil->dnumidx) + 1, XCREblk{});
  x[0].splval = 1;
  return PUTIFILX8(ifil, dext, iext, nullptr, x.data());
}
}  // namespace vxsql

extern "C" {

// Without a session the answer is 0 even if defans is 1; defans applies when a session exists but
// has no callback. Callers passing 1 rely on that difference.
VX_API int32_t _vxdbSQLConfirm(VXHANDLE handle, int32_t mode, const char *text, int32_t defans) {
  if (!session_of(handle)) return 0;
  return ask(handle, mode, text, defans, nullptr);
}

VX_API void _vxdbSQLWarning(VXHANDLE handle, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsay(handle, VXSQLCB_WARNING, format, ap);
  va_end(ap);
}

// Only reports. It stores no error code and does not stop the caller, which must return its own
// code afterwards.
VX_API void _vxdbSQLError(VXHANDLE handle, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsay(handle, VXSQLCB_ERROR, format, ap);
  va_end(ap);
}

// The buffer must hold 128 bytes; a longer answer is cut to 127 characters. When the server gives
// no name the result is "systpe".
VX_API char *GetAdminId(char *buffer) {
  char out[1024];
  std::snprintf(buffer, 128, "%.127s", sql_option("getsqlopt:dba", out, sizeof out) ? out : "systpe");
  return buffer;
}

// Each call asks the server again, so the walks below read it once before their loops.
VX_API int32_t GetMaxIdentifierLen(void) { return decimal_option("getsqlopt:maxidslen", 64); }

// The session's callback may lower the server's limit but not raise it: with 32000 from the
// server, an answer of 4000 is taken and 40000 ignored. If the server gives no answer the result
// is 2000 and the callback is not asked.
VX_API int32_t GetMaxFieldLen(VXHANDLE session) {
  char out[1024];
  if (!sql_option("getsqlopt:maxfldlen", out, sizeof out)) return 2000;
  int32_t len = decimal_option("getsqlopt:maxfldlen", 2000);
  int32_t mine = 0;
  if (ask(session, VXSQLCB_RETURN_MAXFLDLEN, "", 0, &mine) == 1 && mine > 0 && mine < len) len = mine;
  return len;
}

// Works in place and returns the same pointer; null comes back as null.
VX_API char *strtolower(char *text) {
  for (char *p = text; p && *p; p++) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

// dest must hold 512 bytes; longer names are cut. With chksym set, a table UID supplied by the
// callback takes precedence over source and op.
VX_API VXDBRET _vxdbSQLDeriveTableName(VXHANDLE handle, char *dest, const char *source, PrependOwnerOperation op,
                                       const char *owner, int32_t chksym) {
  if (!dest || !source) return VXDBRET_NULARG;
  if (chksym) {
    uint32_t uid = 0;
    // Both an answer of 1 and a nonzero UID are needed; otherwise the name is derived from source
    // as usual.
    if (ask(handle, VXSQLCB_RETURN_TBLUID, "", 0, &uid) == 1 && uid) {
      // The catalog's name of the table with that UID.
      SysTable st;
      if (VXDBRET r = st.open(handle, "systables")) return r;
      for (VXDBRET r = vxdbFirstRecord(st.record());; r = vxdbNextRecord(st.record())) {
        // Running out of rows ends here as well: a UID that systables does not hold returns the
        // error and does not fall back to the derived name.
        if (r) {
          if (r == 101) _vxdbSQLError(handle, "ERROR [%d] in vxdbFirstRecord()\n", r);
          return r;
        }
        // The id column is compared as text, so the UID is turned into plain decimal digits first.
        if (st.get("id") == std::to_string(uid)) {
          std::snprintf(dest, 512, "%s", st.get("tbl").c_str());
          return st.close();
        }
      }
    }
  }
  // Owner admin and source orders give admin_orders.
  if (op == APPEND_OWNER) {
    std::snprintf(dest, 512, "%s_%s", owner ? owner : "", source);
    return VXDBRET_OK;
  }
  // The other operation takes the owner off: admin_orders with owner admin gives orders. A source
  // with no underscore, or one that does not start with the owner, is copied unchanged. With a
  // null or empty owner, whatever precedes the first underscore is dropped.
  const char *us = std::strchr(source, '_');
  const size_t ol = owner ? std::strlen(owner) : 0;
  if (!us || (owner && *owner && std::strncmp(source, owner, ol) != 0))
    std::snprintf(dest, 512, "%s", source);
  else
    std::snprintf(dest, 512, "%s", us + 1);
  return VXDBRET_OK;
}

// Chooses the SQL type from the engine type, its length and the field's binary flag. maxlen is the
// longest field the server takes; strings beyond it move to the long types.
VX_API SQLType MapVexelType(int32_t vxtype, int32_t len, int32_t isvlen, int32_t maxlen, int32_t binflag) {
  // A length of zero does not count as fitting, so string types of unknown length become long
  // types.
  const bool fits = len > 0 && len <= maxlen;
  switch (vxtype) {
    case VX_BOOL: return ID_SQL_BIT;
    case VX_CHAR: case VX_CHARU: return ID_SQL_TINYINT;
    case VX_INT2: case VX_INT2U: return ID_SQL_SMALLINT;
    case VX_INT4: case VX_INT4U: return ID_SQL_INTEGER;
    case VX_INT8: case VX_INT8U: return ID_SQL_BIGINT;
    case VX_MONEY: case VX_CURRENCY: return ID_SQL_MONEY;
    case VX_NUMBER: return binflag == VXDB_NUMBER_MONEY ? ID_SQL_MONEY : ID_SQL_NUMERIC;
    case VX_SFLOAT: return ID_SQL_REAL;
    case VX_DFLOAT: case VX_EFLOAT: return ID_SQL_DOUBLE;
    case VX_DATE: return ID_SQL_DATE;
    case VX_TIME: case VX_TIME_MS: return ID_SQL_TIME;
    case VX_TIMES: case VX_TIMES_MS: return ID_SQL_TIMESTAMP;
    // Here a zero length still maps to binary. The column walk then refuses it, because a width of
    // 0 is allowed only for the long types.
    case VX_ARRAY: case VX_F2STRING: return len <= maxlen ? ID_SQL_BINARY : ID_SQL_LVARBINARY;
    case VX_FSTRING: case VX_FPSTRING: case VX_F4STRING: return fits ? ID_SQL_CHAR : ID_SQL_LVARCHAR;
    case VX_STRING: case VX_PSTRING:
      if (!fits) return ID_SQL_LVARCHAR;
      // The column walk passes 0 for isvlen, so its fitting strings become character columns;
      // varchar is for callers that pass nonzero.
      return isvlen ? ID_SQL_VARCHAR : ID_SQL_CHAR;
    case VX_2STRING:
      if (binflag == VXDB_BINARY_VARCHAR) return fits ? ID_SQL_VARCHAR : ID_SQL_LVARCHAR;
      return fits ? ID_SQL_VARBINARY : ID_SQL_LVARBINARY;
    // The length plays no part here; the binary flag alone decides, with lvarbinary as the
    // default.
    case VX_4STRING:
      switch (binflag) {
        case VXDB_BINARY_VARCHAR: return ID_SQL_LVARCHAR;
        case VXDB_BINARY_CLOB: return ID_SQL_CLOB;
        case VXDB_BINARY_BLOB: return ID_SQL_BLOB;
        default: return ID_SQL_LVARBINARY;
      }
    case VX_JSON: return fits ? ID_SQL_VARCHAR : ID_SQL_LVARCHAR;
    // The column walk treats this as an error and stops, so one field of such a type keeps the
    // whole table from being described.
    default: return ID_SQL_UNKNOWN;
  }
}

VX_API VXDBRET _vxdbSQLUpdateTablesDict(VXHANDLE hTable, const char *owner, const char *sqlTableName, FILE *txt_out,
                                        int32_t checkconstr, int32_t prikeyconstr, const char *origin, int32_t rssid) {
  if (!sqlTableName || !owner) return VXDBRET_NULARG;
  const char *n = sqlTableName;
  const char *bad = nullptr;
  // An underscore is accepted as the first character here, unlike in check_name. An empty name
  // passes without a warning.
  if (*n && !std::isalpha(static_cast<unsigned char>(*n)) && *n != '_') {
    _vxdbSQLWarning(hTable,
                    "Table name begins with an invalid character '%c'. SQL statements must enclose table name in "
                    "double quotation marks.",
                    *n);
    bad = n;
  } else {
    // The test of *n keeps the loop from reading past the end of an empty name, since p starts one
    // character in. The loop stops at the first bad character, so there is one warning.
    for (const char *p = n + 1; *n && *p && !bad; p++)
      if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_') {
        _vxdbSQLWarning(hTable,
                        "Table name contains invalid character '%c'. SQL statements must enclose table name in "
                        "double quotation marks.",
                        *p);
        bad = p;
      }
  }
  // The default answer is 0, so a name that needs quoting is refused unless a callback accepts it.
  if (bad && !_vxdbSQLConfirm(hTable, VXSQLCB_CONFIRM_NONCONVIDS, " Do you want to continue linking table?", 0))
    return VXDBRET_NOTSUPPORTED;
  // Script mode leaves the parenthesis open and needs no table handle up to here.
  // _vxdbSQLUpdateColumnsDict must follow with the same file to add the columns and close the
  // statement.
  if (txt_out) {
    std::fprintf(txt_out, "CREATE TABLE %s.%s (\n", owner, sqlTableName);
    return VXDBRET_OK;
  }
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  SysTable st;
  if (VXDBRET r = st.open(t, "systables")) return r;
  if (VXDBRET r = _vxdbSQLCheckSysTable(st.record(), sqlTableName, owner)) return r;
  uint32_t uid = 0;
  // The UID is looked up by the table's logical name in its database, not by the SQL name, which
  // may differ.
  if (VXDBRET r = vxdbGetTableUID(t->pDatabase, t->logical_name, &uid)) {
    _vxdbSQLError(t, "ERROR [%d] in vxdbGetTableUID()", r);
    return r;
  }
  if (VXDBRET r = st.clear()) return r;
  st.set("id", static_cast<int64_t>(uid));
  st.set("tbl", sqlTableName);
  st.set("creator", owner);
  st.set("owner", owner);
  st.set("tbltype", "T");
  st.set("tblpctfree", int64_t{20});
  st.set("segid", int64_t{0});
  // The constraint flags are taken from the caller as they stand; nothing here compares them with
  // the constraints the column and index walks record.
  st.set("has_pcnstrs", prikeyconstr ? "Y" : "N");
  st.set("has_fcnstrs", "N");
  st.set("has_ccnstrs", checkconstr ? "Y" : "N");
  st.set("has_ucnstrs", "N");
  st.set("tbl_status", "Y");
  st.set("rssid", static_cast<int64_t>(rssid));
  // Origin and rowid details are stored only when the caller gives an origin and this systables
  // has both columns.
  if (origin && st.has("tbl_origin") && st.has("tbl_attrib")) {
    st.set("tbl_origin", origin);
    st.set("tbl_attrib", t->has_rowid ? "rowid_fld" : "norowid_fld");
  }
  if (VXDBRET r = st.write()) return r;
  return st.close();
}

VX_API VXDBRET _vxdbSQLUpdateColumnsDict(VXHANDLE hTable, const char *owner, const char *sqlTableName, FILE *txt_out,
                                         int32_t *check_constr) {
  (void)owner, (void)sqlTableName, (void)check_constr;
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  SysTable cols;
  // The system table is opened only for the dictionary mode; in script mode cols stays unopened
  // and must not be used.
  if (!txt_out) {
    if (VXDBRET r = cols.open(t, "syscolumns")) return r;
    if (VXDBRET r = _vxdbSQLCheckSysTable(cols.record(), sqlTableName, owner)) return r;
  }
  int32_t hidden = 0;
  const int32_t maxfld = GetMaxFieldLen(t);
  const int32_t maxfields = decimal_option("getsqlopt:maxfields", 2000);
  const int32_t maxid = GetMaxIdentifierLen();
  // The lines are collected first, so that the last one has no comma
  // whatever comes after it.
  std::string lines;
  int32_t linked = 0;
  const int32_t n = vxdbGetTableFieldCount(t);
  for (int32_t i = 0; i < n; i++) {
    VXHANDLE f = vxdbGetField(t, i);
    const char *name = nullptr;
    VXDBTYPE type = 0;
    int32_t len = 0;
    if (!f) {
      _vxdbSQLError(t, "ERROR [%d] in vxdbGetField(%d)", vxdbGetError(t), i);
      return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOTFIELD;
    }
    if (VXDBRET r = vxdbGetFieldProperties(f, &name, &type, &len)) {
      _vxdbSQLError(t, "ERROR [%d] in vxdbGetFieldProperties(%d)", r, i);
      return r;
    }
    if (name && static_cast<int32_t>(std::strlen(name)) > maxid) {
      _vxdbSQLError(t, "Field name too long . Maximum number of chars is %d", maxid);
      return kTooLong;
    }
    // Two separate questions can hide a field: one only for a name that drew a warning, and one
    // for any field still kept, with the field handle passed along. Both default to keeping it.
    bool hide = false;
    if (check_name(t, name)) hide = _vxdbSQLConfirm(t, VXSQLCB_CONFIRM_SKPHIDFLD, " Do you want to hide this field by skipping it?", 0) != 0;
    if (!hide) hide = ask(t, VXSQLCB_CONFIRM_SKPREGFLD, "", 0, f) != 0;
    if (hide) {
      // The mark stays on the field of the open table, where hidden_field finds it during the
      // index walk.
      static_cast<pVXDBFIELD>(f)->flags |= VXDBFIELD_DELETED;
      hidden++;
      continue;
    }
    // Unsigned integers in the next wider signed type.
    unsigned long long limit = 0;
    // VX_INT2U holds up to 65535, too much for a signed smallint, so it becomes a 4-byte integer.
    // VX_INT8U has no wider integer and becomes a number of 20 digits, the length of
    // 18446744073709551615. limit keeps the old upper bound for the CHECK.
    if (_vxdbSQLConfirm(t, VXSQLCB_PROMOTE_UINT, "", 0) == 1) {
      switch (type) {
        case VX_CHARU: type = VX_INT2, len = 2, limit = 255ULL; break;
        case VX_INT2U: type = VX_INT4, len = 4, limit = 65535ULL; break;
        case VX_INT4U: type = VX_INT8, len = 8, limit = 4294967295ULL; break;
        case VX_INT8U: type = VX_NUMBER, len = 20, limit = 18446744073709551615ULL; break;
        default: break;
      }
    }
    // Uses the type and length after promotion, so a promoted VX_CHARU gives smallint.
    const SQLType st = MapVexelType(type, len, 0, maxfld, vxdbGetFieldBinaryFlag(f));
    if (st == ID_SQL_UNKNOWN) {
      _vxdbSQLError(t, "Unsupported data type '%s'.", _vxdbFieldTypeName(type) ? _vxdbFieldTypeName(type) : "");
      return VXDBRET_INVTYPE;
    }
    int32_t width = len;
    // Bytes at the start of the stored field that hold its length and are not part of the text.
    const int32_t prefix = type == VX_FPSTRING || type == VX_PSTRING   ? 1
                           : type == VX_F2STRING || type == VX_2STRING ? 2
                           : type == VX_F4STRING                       ? 4
                                                                       : 0;
    // A VX_2STRING field of 52 bytes gives a width of 50. The prefix is taken off only if at least
    // one byte remains and the field is within the server's limit.
    if (prefix && len >= prefix + 1 && len <= maxfld) width = len - prefix;
    // A zero or oversized width is replaced by the maximum, which only the four long types may
    // have; any other type is refused.
    if (!(width > 0 && width <= maxfld)) {
      width = maxfld;
      if (st != ID_SQL_LVARCHAR && st != ID_SQL_LVARBINARY && st != ID_SQL_CLOB && st != ID_SQL_BLOB) {
        _vxdbSQLError(t, "Unsupported data type length detected in DODA");
        return VXDBRET_INVTYPE;
      }
    }
    // For these types the width means digits, so the precision replaces the byte length. A
    // promoted VX_INT8U is left out, as its field is an integer, and keeps the 20 set above.
    if ((st == ID_SQL_NUMERIC && !limit) || st == ID_SQL_DECIMAL || st == ID_SQL_MONEY)
      width = vxdbGetFieldPrecision(f);
    const std::string col = lower(name);
    char line[512];
    int k = std::snprintf(line, sizeof line, "\t%s %s", col.c_str(), sqltypes[st]);
    if (limit && _vxdbSQLConfirm(t, VXSQLCB_PROMOTE_UINT_CHECK, "", 0) == 1)
      k += std::snprintf(line + k, sizeof line - static_cast<size_t>(k), " CHECK (%s BETWEEN 0 AND %llu) ", col.c_str(),
                         limit);
    if (st == ID_SQL_MONEY || st == ID_SQL_CHAR || st == ID_SQL_VARCHAR || st == ID_SQL_BINARY ||
        st == ID_SQL_VARBINARY)
      std::snprintf(line + k, sizeof line - static_cast<size_t>(k), "(%d)", width);
    else if (st == ID_SQL_NUMERIC || st == ID_SQL_DECIMAL)
      std::snprintf(line + k, sizeof line - static_cast<size_t>(k), "(%d, %d)", width, vxdbGetFieldScale(f));
    // Dictionary mode does not use the text built above; the row is written from the separate
    // values.
    if (!txt_out) {
      if (VXDBRET r = column_row(cols, t, f, i, hidden, col, st, width, limit, owner, sqlTableName, check_constr))
        return r;
      linked++;
      continue;
    }
    // The comma goes before each line except the first, so hidden fields at the end cannot leave
    // one dangling.
    if (linked++) lines += ",\n";
    lines += line;
  }
  if (linked) lines += "\n";
  // The count is known only after the walk, since hidden fields do not count. In script mode no
  // column line has reached the file yet.
  if (linked > maxfields) {
    _vxdbSQLError(t, "Too many fields. Maximum number of fields is %d", maxfields);
    return kTooManyFields;
  }
  if (!txt_out) return cols.close();
  std::fputs(lines.c_str(), txt_out);
  // Closes the parenthesis that _vxdbSQLUpdateTablesDict opened.
  std::fputs(");\n", txt_out);
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbSQLUpdateIndexesDict(VXHANDLE hTable, const char *owner, const char *sqlTableName, FILE *txt_out,
                                         int32_t *Prikey, int32_t rssid, int32_t casesensitive) {
  (void)casesensitive;
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_NOTTABLE;
  // The default is 1, so a session without a callback gets its indexes. An answer of 0 leaves out
  // the full-text indexes too and counts as success.
  if (_vxdbSQLConfirm(t, VXSQLCB_ELAB_IDX, "", 1) == 0) return VXDBRET_OK;
  SysTable idx, cons, keys;
  if (!txt_out) {
    for (auto p : {std::make_pair(&idx, "sysindexes"), std::make_pair(&cons, "sys_tbl_constrs"),
                   std::make_pair(&keys, "sys_keycol_usage")}) {
      if (VXDBRET r = p.first->open(t, p.second)) return r;
      if (VXDBRET r = _vxdbSQLCheckSysTable(p.first->record(), sqlTableName, owner)) return r;
    }
  }
  const int32_t maxid = GetMaxIdentifierLen();
  const int32_t nidx = vxdbGetTableIndexCount(t);
  const int32_t maxidx = vxdbGetSystemConfig(t, 31), maxseg = vxdbGetSystemConfig(t, 47);
  const int32_t maxentries = decimal_option("getsqlopt:maxidxentries", 200);
  int32_t entries = 0;
  // A configured limit of zero or less switches the check off; the same holds for maxseg below.
  if (maxidx > 0 && nidx > maxidx) {
    _vxdbSQLWarning(t, "Index number overflow the max allowed (%d > %d).", nidx, maxidx);
    if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_MAXIDX, "", 0)) return 107;
  }
  for (int32_t i = 0; i < nidx; i++) {
    VXHANDLE ix = vxdbGetIndex(t, i);
    if (!ix) {
      _vxdbSQLError(t, "ERROR [%d] in vxdbGetIndex(%d)", vxdbGetError(t), i);
      return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOSUCHINDEX;
    }
    _IdxMethod m{};
    m.hTable = t;
    // Counted from the table's data file number: with datno 12, index file 14 is passed as 2.
    m.idxno = vxdbGetIdxno(ix) - t->datno;
    // The callback sees the index in m and may fill in its method. Any answer but 1 leaves the
    // index out without a warning; the default of 1 keeps it.
    if (ask(t, VXSQLCB_RETURN_IDXMETHOD, "", 1, &m) != 1) continue;
    // Used when the callback named no method.
    if (!m.method[0]) m.method[0] = 'B';
    if (vxdbGetIndexTemporaryFlag(ix) == 1) {
      _vxdbSQLWarning(t, "Temporary indices not supported. Skipping index #%d.", i + 1);
      continue;
    }
    // Such an index is linked only if the callback agrees; the default of 0 passes over it.
    if (vxdbGetIndexNullFlag(ix)) {
      _vxdbSQLWarning(t, "Index with Vexel null key check not supported on index #%d.", i + 1);
      if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_NULKEY_IMP, "", 0)) continue;
    }
    const char *iname = vxdbGetIndexName(ix);
    if (!iname) {
      _vxdbSQLError(t, "ERROR [%d] in vxdbGetIndexName()", vxdbGetError(t));
      return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOSUCHINDEX;
    }
    if (static_cast<int32_t>(std::strlen(iname)) > maxid) {
      _vxdbSQLError(t, "Index name too long . Maximum number of chars is %d", maxid);
      return kTooLong;
    }
    // An index becomes primary in one of two ways: the callback says yes to this index, or it
    // returns a name that matches the engine's index name exactly, case included.
    bool primary = ask(t, VXSQLCB_CONFIRM_PRIIDX, "", 0, &m) == 1;
    if (!primary) {
      char want[512] = {0};
      primary = ask(t, VXSQLCB_RETURN_PRIIDXNAME, "", 0, want) == 1 && !std::strcmp(want, iname);
    }
    std::string sqlname = lower(iname);
    // A primary index gets a generated name, sys_000 for the first when the counter starts at 0.
    // Its own name is kept as the constraint name in the key and constraint rows below.
    if (primary) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "sys_%03d", Prikey ? *Prikey : 0);
      sqlname = buf;
      if (Prikey) (*Prikey)++;
    }
    // An index that allows no duplicates is unique.
    const bool unique = vxdbGetIndexDuplicateFlag(ix) == 0;
    uint32_t iuid = 0;
    if (!txt_out) {
      if (VXDBRET r = vxdbGetIndexUID(t->pDatabase, iname, &iuid)) {
        _vxdbSQLError(t, "ERROR [%d] in vxdbGetIndexUID()", r);
        return r;
      }
    }
    // Leading segments on fields that are linked.
    const int32_t nseg = vxdbGetIndexSegmentCount(ix);
    if (maxseg > 0 && nseg > maxseg) {
      _vxdbSQLWarning(t, "Index segments number overflow for index %s (%d > %d).", iname, nseg, maxseg);
      if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_MAXKEYSEG, "", 0)) return 109;
    }
    // Counts all segments of the index, including hidden ones that may be dropped later, so the
    // test can be stricter than the rows written.
    if (entries + nseg > maxentries) {
      _vxdbSQLWarning(t, "Reached maximum index fields per table (%d). Cannot link more indexes.", maxentries);
      if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_MAXIDXENTRIES, " Do you want to continue linking table?", 0))
        return -20051;
      // Leaves the index loop only; the full-text indexes are still tried afterwards.
      break;
    }
    // state is 0 while no segment is hidden, 1 when the hidden ones are all at the end, and 2 when
    // the index cannot be linked. Fields A, B, hidden give state 1 with 2 usable; A, hidden, B
    // give 2, and so does a hidden first segment.
    int32_t state = 0, usable = 0;
    bool rowid_end = false;
    for (int32_t s = 0; s < nseg; s++) {
      VXHANDLE sg = vxdbGetSegment(ix, s);
      auto *seg = static_cast<pVXDBISEG>(sg);
      VXHANDLE f = sg ? vxdbGetSegmentField(sg) : nullptr;
      const bool rowid = seg && seg->field == VXDB_ROWID_SEGFIELD;
      if (f && !rowid) {
        if (hidden_field(f)) {
          if (state == 0) state = s == 0 ? 2 : 1;
        } else if (state == 1) {
          // A visible field after a hidden one: cutting the index at the hidden field would lose a
          // real column.
          state = 2;
        } else if (state == 0) {
          usable++;
        }
      } else if (s == nseg - 1 && (rowid || (seg && (seg->mode & 0xF) == VXSEG_SRLSEG))) {
        // A rowid or serial segment in last place has no column to link, so it is dropped like a
        // hidden one. rowid_end records that the cut is not due to hidden fields alone.
        if (state == 0) state = 1;
        rowid_end = true;
      } else if (state == 0) {
        // A segment without a field handle counts as usable for now; the test of its name further
        // down decides.
        usable++;
      }
    }
    if (state == 1) {
      _vxdbSQLWarning(t, "Rightmost Index segment(s) on hidden field(s) on index #%d.", i + 1);
      const bool trunc = _vxdbSQLConfirm(t, VXSQLCB_CONFIRM_INDEXTRUNC, "", 0) != 0;
      // Refusing the cut matters only without a rowid or serial end; with one, the index is linked
      // shortened whatever the answer.
      if (!trunc && !rowid_end) {
        if (_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_SKPHFLDIDX, " Index not imported. Do you want to continue linking table?", 0))
          continue;
        return VXDBRET_NOTSUPPORTED;
      }
    } else if (state == 2) {
      if (unique)
        _vxdbSQLWarning(t,
                        "Hidden field is segment of an unique index. Cannot link index #%d and Dupkey errors may "
                        "occur during insertions.",
                        i + 1);
      else
        _vxdbSQLWarning(t, "Hidden field is segment of an index. Cannot link index #%d.", i + 1);
      // Yes drops this index and goes on; no ends the whole walk. With no callback the answer is
      // no.
      if (_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_SKPHFLDIDX, " Do you want to continue linking table?", 0)) continue;
      return VXDBRET_NOTSUPPORTED;
    }
    // Reached, for example, by an index whose single segment is the rowid.
    if (usable == 0) continue;
    // The lines of one index are written only when all its segments are
    // named.
    std::string text;
    char head[1024];
    std::snprintf(head, sizeof head, unique ? "\nCREATE UNIQUE INDEX %s.%s ON %s.%s (\n" : "\nCREATE INDEX %s.%s ON %s.%s (\n",
                  owner, sqlname.c_str(), owner, sqlTableName);
    text = head;
    bool skip = false;
    for (int32_t s = 0; s < usable && !skip; s++) {
      VXHANDLE sg = vxdbGetSegment(ix, s);
      if (!sg) {
        _vxdbSQLError(t, "ERROR [%d] in vxdbGetSegment(%d,%d)\n", vxdbGetError(t), i, s);
        return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOSUCHFIELD;
      }
      const char *fname = vxdbGetSegmentFieldName(sg);
      if (!fname || !*fname) {
        _vxdbSQLWarning(t, "Cannot identify a segment field of index #%d.", i + 1);
        if (!_vxdbSQLConfirm(t, VXSQLCB_CONFIRM_SKIPIDX, " Do you want to skip this index and continue?", 0))
          return VXDBRET_NOSUCHFIELD;
        skip = true;
        break;
      }
      // A casesensitive of -1 turns this test off, as _vxdbSQLBuildSchema does. Otherwise one
      // segment that does not fit drops the whole index, without a question.
      if (casesensitive != -1 && !mode_fits(sg, casesensitive)) {
        _vxdbSQLWarning(t, "segment #%d of index #%d uses an incompatible segment mode. Skipping the index", s + 1,
                        i + 1);
        skip = true;
        break;
      }
      const bool desc = (vxdbGetSegmentMode(sg) & VXSEG_DESCENDING) != 0;
      char line[512];
      std::snprintf(line, sizeof line, "\t%s %s", lower(fname).c_str(), desc ? "DESC" : "ASC");
      text += line;
      text += s == usable - 1 ? "\n);\n" : ",";
      text += "\n";
    }
    if (skip) continue;
    if (txt_out) {
      std::fputs(text.c_str(), txt_out);
      continue;
    }
    // A cut index cannot stay unique: if A plus a hidden field is unique, A alone may repeat. It
    // is therefore recorded as "D".
    const char *type = state == 1 ? "D" : unique ? "U" : "D";
    int32_t keyrows = 0;
    // A second pass, made once each usable segment has a name and a fitting mode, so that a
    // skipped index writes no rows.
    for (int32_t s2 = 0; s2 < usable; s2++) {
      VXHANDLE sg = vxdbGetSegment(ix, s2);
      const std::string fname = lower(vxdbGetSegmentFieldName(sg));
      const bool desc = (vxdbGetSegmentMode(sg) & VXSEG_DESCENDING) != 0;
      const IndexRow row{iuid, sqlname.c_str(), owner, sqlTableName, fname.c_str(), type, desc ? "D" : "A",
                         m.method, s2, rssid};
      if (VXDBRET r = write_index_row(idx, row)) return r;
      entries++;
      // Key columns are listed under the index's own lowercased name, not the generated sys_ name.
      if (primary) {
        if (VXDBRET r = keys.clear()) return r;
        keys.set("owner", owner);
        keys.set("tblname", sqlTableName);
        keys.set("cnstrname", lower(iname).c_str());
        keys.set("colname", fname.c_str());
        keys.set("colposition", static_cast<int64_t>(s2));
        if (VXDBRET r = keys.write()) return r;
        keyrows++;
      }
    }
    // The constraint row comes after its key rows and links the two names: cnstrname holds the
    // index's own name, idxname the generated one found in sysindexes.
    if (primary && keyrows) {
      if (VXDBRET r = cons.clear()) return r;
      cons.set("owner", owner);
      cons.set("tblname", sqlTableName);
      cons.set("cnstrname", lower(iname).c_str());
      cons.set("cnstrtype", "P");
      cons.set("idxname", sqlname.c_str());
      if (VXDBRET r = cons.write()) return r;
    }
  }
  // Continues with the same entries count, so ordinary and full-text indexes share one limit.
  if (VXDBRET r = fulltext_rows(t, owner, sqlTableName, txt_out, idx, rssid, maxentries, entries)) return r;
  if (!txt_out) {
    for (SysTable *x : {&keys, &cons, &idx})
      if (VXDBRET r = x->close()) return r;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbSQLBuildSchema(const char *TXTname, VXHANDLE Handle, const char *owner, const char *tbnamex,
                                   const char *tbpath) {
  pVXDBSESSION s = session_of(Handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!TXTname || !tbnamex) return VXDBRET_NULARG;
  // Installs the standard callback when the session has none, and it stays there after the call.
  // Without it the messages and questions below would go nowhere.
  if (!s->SQLcallbackXtd) {
    s->SQLcallbackXtd = _vxdbSQLcallbackXtd;
    s->SQLcallbackCtx = s;
  }
  VXHANDLE t = vxdbAllocTable(Handle);
  if (!t) {
    _vxdbSQLError(Handle, "ERROR [%d] in vxdbAlloc()", vxdbGetError(Handle));
    return vxdbGetError(Handle) ? vxdbGetError(Handle) : VXDBRET_NOMEMORY;
  }
  // Exits after this point go through done so that the table handle is freed; a plain return would
  // leak it.
  auto done = [&](VXDBRET r) {
    (void)vxdbFreeTable(t);
    return r;
  };
  VXDBRET r;
  if (tbpath && (r = vxdbSetTablePath(t, tbpath)) != VXDBRET_OK) {
    _vxdbSQLError(t, "ERROR [%d] in vxdbSetTablePath(%s)", r, tbpath);
    return done(r);
  }
  char ext[64] = {0};
  // A copy, because _vxdb_GetFileExt takes a writable buffer and the name is shortened below.
  std::string name = tbnamex;
  if ((r = _vxdb_GetFileExt(name.data(), ext, sizeof ext, _vxdbGetPathSeparator(s))) != VXDBRET_OK) {
    _vxdbSQLError(t, "ERROR [%d] in _vxdb_GetFileExt(%s)", r, tbnamex);
    return done(r);
  }
  if (*ext && (r = vxdbSetTableExtension(t, ext)) != VXDBRET_OK) {
    _vxdbSQLError(t, "ERROR [%d] in vxdbSetTableExtension(%s)", r, ext);
    return done(r);
  }
  // The extension was set on the table handle above, so it is taken off the name before opening:
  // orders.dat with .dat leaves orders.
  if (*ext) name.resize(name.size() - std::strlen(ext));
  if ((r = vxdbOpenTable(t, name.c_str(), VXOPEN_NORMAL)) != VXDBRET_OK) {
    _vxdbSQLError(t, "ERROR [%d] in vxdbOpenTable(%s)", r, tbnamex);
    return done(r);
  }
  // Appending lets several tables share one script. The file is opened only after the table, so a
  // table that cannot be opened leaves no new file.
  FILE *out = std::fopen(TXTname, "a");
  if (!out) {
    _vxdbSQLError(t, "Invalid script name.");
    (void)vxdbCloseTable(t);
    return done(VXDBRET_INVARG);
  }
  const std::string own = lower(owner);
  char sqlname[512] = {0};
  const char *base = std::strrchr(name.c_str(), '/');
  base = base ? base + 1 : name.c_str();
  // The final 1 lets the callback name the table by its UID, in which case the catalog's name is
  // used in place of the file name.
  r = _vxdbSQLDeriveTableName(t, sqlname, base, REMOVE_OWNER, own.c_str(), 1);
  const int32_t maxid = GetMaxIdentifierLen();
  // Checked after the owner prefix is gone, since it is the derived name that the server sees.
  if (!r && static_cast<int32_t>(std::strlen(sqlname)) > maxid) {
    _vxdbSQLError(t, "Table name too long . Maximum number of chars is %d", maxid);
    r = kTooLong;
  }
  strtolower(sqlname);
  int32_t checks = 0, prikey = 0;
  // The order is fixed: the first call opens the CREATE TABLE statement, the second closes it and
  // marks hidden fields, and the third reads those marks. Each step runs only if r is still zero.
  if (!r) r = _vxdbSQLUpdateTablesDict(t, own.c_str(), sqlname, out, 0, 0, nullptr, 0);
  if (!r) r = _vxdbSQLUpdateColumnsDict(t, own.c_str(), sqlname, out, &checks);
  if (!r) r = _vxdbSQLUpdateIndexesDict(t, own.c_str(), sqlname, out, &prikey, 0, -1);
  // Written only when the whole description succeeded; after a failure the text already in the
  // file stays, without the commit.
  if (!r) std::fputs("COMMIT WORK;\n", out);
  // A failed close is reported but does not change the result of the script.
  if (VXDBRET c = vxdbCloseTable(t)) _vxdbSQLError(t, "ERROR [%d] in vxdbCloseTable()", c);
  std::fclose(out);
  return done(r);
}

// *uid is written only on success; on failure the caller's value is left as it was.
VX_API VXDBRET _vxdbGetSQLTableUIDByName(VXHANDLE handle, const char *name, const char *owner, uint32_t *uid) {
  if (!name || !owner || !uid) return VXDBRET_NULARG;
  SysTable st;
  if (VXDBRET r = st.open(handle, "systables")) return r;
  // Each row's columns are compared: the names never go into a filter.
  VXDBRET e;
  for (e = vxdbFirstRecord(st.record()); e == VXDBRET_OK; e = vxdbNextRecord(st.record())) {
    // Both names are compared without regard to case, on at most the first 128 bytes of each
    // column. The first matching row wins.
    if (strcasecmp(st.get("owner").substr(0, 128).c_str(), owner) != 0 ||
        strcasecmp(st.get("tbl").substr(0, 128).c_str(), name) != 0)
      continue;
    int32_t v = 0;
    if ((e = vxdbGetFieldAsSigned(st.record(), vxdbGetFieldNumber(st.table(), "id"), &v)) != VXDBRET_OK) break;
    *uid = static_cast<uint32_t>(v);
    return VXDBRET_OK;
  }
  return e == VXDBRET_OK ? 101 : e;
}

VX_API VXDBRET _vxdbGetTableNameBySymbolic(VXHANDLE handle, const char *symname, const char *owner, char *tbname,
                                           int32_t size) {
  uint32_t uid = 0;
  if (VXDBRET r = _vxdbGetSQLTableUIDByName(handle, symname, owner, &uid)) return r;
  VXHANDLE db = handle;
  // The lookup needs the database, so a table handle is replaced by the one it belongs to; any
  // other handle is passed on as it is.
  if (pVXDBTABLE t = table_of(handle)) db = t->pDatabase;
  if (VXDBRET r = vxdbFindTableByUID(db, uid, tbname, size, nullptr, 0)) {
    _vxdbSQLError(handle, "ERROR [%d] in vxdbFindTableByUID(%d)", r, static_cast<int32_t>(uid));
    return r;
  }
  return VXDBRET_OK;
}

}  // extern "C"
