// The reserved-word tables of the keyword sets and their search: a word
// with a keyword pattern is a keyword only when the active table holds it.
// Both tables are sorted in ascending byte order of the upper-case text
// (a hyphen below digits and letters, an underscore above the letters),
// which the binary search relies on.
#include "preproc/internal/reserved.h"

#include <cstdio>

#include "preproc/internal/esql.h"

namespace {

// Used with the DB2 keyword set.
const char *const reserved_words_db2[209] = {
    "ACQUIRE", "ADD", "ALL", "ALLOCATE", "ALTER", "AND", "ANY", "AS", "ASC", "AUDIT",
    "AUTHORIZATION", "AVG", "BETWEEN", "BUFFERPOOL", "BY", "CALL", "CAPTURE", "CASE", "CAST",
    "CCSID", "CHAR", "CHARACTER", "CHECK", "CLOSE", "CLUSTER", "COLLECTION", "COLUMN", "COMMENT",
    "COMMIT", "CONCAT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONTINUE", "COUNT", "CREATE",
    "CROSS", "CURRENT", "CURRENT_DATE", "CURRENT_SERVER", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_TIMEZONE", "CURRENT_USER", "CURSOR", "DATABASE", "DATE", "DAY", "DAYS", "DBA",
    "DBSPACE", "DECLARE", "DEFAULT", "DELETE", "DESC", "DESCRIPTOR", "DISCONNECT", "DISTINCT",
    "DOUBLE", "DROP", "DYNAMIC", "EDITPROC", "ELSE", "END-EXEC", "ERASE", "ESCAPE", "EXCEPT",
    "EXCEPTION", "EXCLUSIVE", "EXECUTE", "EXISTS", "EXPLAIN", "EXTERNAL", "FETCH", "FIELDPROC",
    "FOR", "FOREIGN", "FOUND", "FREE", "FROM", "FULL", "GO", "GOTO", "GRANT", "GRAPHIC", "GROUP",
    "HAVING", "HOUR", "HOURS", "IDENTIFIED", "IMMEDIATE", "IN", "INDEX", "INDICATOR", "INNER",
    "INOUT", "INSERT", "INTERSECT", "INTO", "IS", "ISOLATION", "JOIN", "KEY", "LABEL", "LEFT",
    "LIKE", "LOCATOR", "LOCK", "LOCKSIZE", "LONG", "MAX", "MICROSECOND", "MICROSECONDS", "MIN",
    "MINUTE", "MINUTES", "MODE", "MONTH", "MONTHS", "NAMED", "NHEADER", "NOT", "NULL", "NUMPARTS",
    "OBID", "OF", "ON", "ONLY", "OPEN", "OPTIMIZE", "OPTION", "OR", "ORDER", "OUT", "OUTER",
    "PACKAGE", "PAGE", "PAGES", "PART", "PCTFREE", "PCTINDEX", "PLAN", "PRECISION", "PREPARE",
    "PRIMARY", "PRIQTY", "PRIVATE", "PRIVILEGES", "PROCEDURE", "PROGRAM", "PUBLIC", "REFERENCES",
    "RELEASE", "RENAME", "RESET", "RESOURCE", "REVOKE", "RIGHT", "ROLLBACK", "ROW", "ROWS", "RRN",
    "RUN", "SCHEDULE", "SCHEMA", "SCROLL", "SECOND", "SECONDS", "SECQTY", "SELECT", "SET",
    "SHARE", "SIGNAL", "SIMPLE", "SOME", "SQL", "SQLCA", "SQLDA", "SQLERROR", "SQLWARNING",
    "STATISTICS", "STOGROUP", "STORPOOL", "SUBPAGES", "SUBSTRING", "SUM", "SYNONYM", "TABLE",
    "TABLESPACE", "TO", "TRANSACTION", "TRIM", "UNION", "UNIQUE", "UPDATE", "USER", "USING",
    "VALIDPROC", "VALUES", "VARIABLE", "VCAT", "VIEW", "VOLUMES", "WHENEVER", "WHERE", "WITH",
    "WORK", "YEAR", "YEARS",
};

// Used with the EXT and MSSQL keyword sets: the DB2 words but SQLCA and
// SQLDA, and 228 more.
const char *const reserved_words_extended[435] = {
    "ABSOLUTE", "ACCESS", "ACQUIRE", "ACTION", "ADD", "ADMIN", "AFTER", "ALL", "ALLOCATE",
    "ALTER", "ANALYZE", "AND", "ANY", "ARCHIVE", "ARCHIVELOG", "ARE", "AS", "ASC", "ASSERTION",
    "AT", "AUDIT", "AUTHORIZATION", "AVG", "BACKUP", "BECOME", "BEFORE", "BEGIN", "BETWEEN",
    "BIT_LENGTH", "BLOCK", "BODY", "BOTH", "BUFFERPOOL", "BY", "CACHE", "CALL", "CANCEL",
    "CAPTURE", "CASCADE", "CASCADED", "CASE", "CAST", "CATALOG", "CCSID", "CHANGE", "CHAR",
    "CHARACTER", "CHARACTER_LENGTH", "CHAR_LENGTH", "CHECK", "CHECKPOINT", "CLOSE", "CLUSTER",
    "COALESCE", "COBOL", "COLLATE", "COLLATION", "COLLECTION", "COLUMN", "COMMENT", "COMMIT",
    "COMPILE", "COMPRESS", "CONCAT", "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS",
    "CONTENTS", "CONTINUE", "CONTROLFILE", "CONVERT", "CORRESPONDING", "COUNT", "CREATE", "CROSS",
    "CURRENT", "CURRENT_DATE", "CURRENT_SERVER", "CURRENT_TIME", "CURRENT_TIMESTAMP",
    "CURRENT_TIMEZONE", "CURRENT_USER", "CURSOR", "CYCLE", "DATABASE", "DATAFILE", "DATE", "DAY",
    "DAYS", "DBA", "DBSPACE", "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE",
    "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS", "DISABLE",
    "DISCONNECT", "DISMOUNT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "DUMP", "DYNAMIC", "EACH",
    "EDITPROC", "ELSE", "ENABLE", "END", "END-EXEC", "ERASE", "ESCAPE", "EVENTS", "EXCEPT",
    "EXCEPTION", "EXCEPTIONS", "EXCLUSIVE", "EXEC", "EXECUTE", "EXISTS", "EXPLAIN", "EXTENT",
    "EXTERNAL", "EXTERNALLY", "EXTRACT", "FALSE", "FETCH", "FIELDPROC", "FILE", "FIRST", "FLOAT",
    "FLUSH", "FOR", "FORCE", "FOREIGN", "FORTRAN", "FOUND", "FREE", "FREELIST", "FREELISTS",
    "FROM", "FULL", "FUNCTION", "GET", "GLOBAL", "GO", "GOTO", "GRANT", "GRAPHIC", "GROUP",
    "GROUPS", "HAVING", "HOUR", "HOURS", "IDENTIFIED", "IDENTITY", "IMMEDIATE", "IN", "INCLUDING",
    "INCREMENT", "INDEX", "INDICATOR", "INITIAL", "INITIALLY", "INITRANS", "INNER", "INOUT",
    "INPUT", "INSENSITIVE", "INSERT", "INSTANCE", "INT", "INTEGER", "INTERSECT", "INTERVAL",
    "INTO", "IS", "ISOLATION", "JOIN", "KEY", "LABEL", "LANGUAGE", "LAST", "LAYER", "LEADING",
    "LEFT", "LEVEL", "LIKE", "LINK", "LISTS", "LOCAL", "LOCATOR", "LOCK", "LOCKSIZE", "LOGFILE",
    "LONG", "LOWER", "MANAGE", "MANUAL", "MATCH", "MAX", "MAXDATAFILES", "MAXEXTENTS",
    "MAXINISTANCES", "MAXLOGFILES", "MAXLOGHISTORY", "MAXLOGMEMBERS", "MAXTRANS", "MAXVALUE",
    "MICROSECOND", "MICROSECONDS", "MIN", "MINEXTENTS", "MINUS", "MINUTE", "MINUTES", "MINVALUE",
    "MODE", "MODIFY", "MODULE", "MONTH", "MONTHS", "MOUNT", "NAMED", "NAMES", "NATIONAL",
    "NATURAL", "NCHAR", "NEW", "NEXT", "NHEADER", "NO", "NOARCHIVELOG", "NOAUDIT", "NOCACHE",
    "NOCOMPRESS", "NOCYCLE", "NOMAXVALUE", "NOMINVALUE", "NONE", "NOORDER", "NORESETLOGS",
    "NORMAL", "NOSORT", "NOT", "NOWAIT", "NULL", "NULLIF", "NUMBER", "NUMERIC", "NUMPARTS",
    "OBID", "OCTET_LENGTH", "OF", "OFF", "OFFLINE", "OLD", "ON", "ONLINE", "ONLY", "OPEN",
    "OPTIMAL", "OPTIMIZE", "OPTION", "OR", "ORDER", "OUT", "OUTER", "OUTPUT", "OVERLAPS", "OWN",
    "PACKAGE", "PAD", "PAGE", "PAGES", "PARALLEL", "PART", "PARTIAL", "PASCAL", "PCTFREE",
    "PCTINCREASE", "PCTINDEX", "PCTUSED", "PERFORM", "PLAN", "PLI", "POSITION", "PRECISION",
    "PREPARE", "PRESERVE", "PREVIOUS", "PRIMARY", "PRIOR", "PRIQTY", "PRIVATE", "PRIVILEGES",
    "PROCEDURE", "PROFILE", "PROGRAM", "PUBLIC", "QUOTA", "RAW", "READ", "REAL", "RECOVER",
    "REFERENCES", "REFERENCING", "RELATIVE", "RELEASE", "RENAME", "RESET", "RESETLOGS",
    "RESOURCE", "RESTRICTED", "REUSE", "REVOKE", "RIGHT", "ROLE", "ROLES", "ROLLBACK", "ROW",
    "ROWCOUNT", "ROWID", "ROWLABEL", "ROWNUM", "ROWS", "RRN", "RUN", "SAVEPOINT", "SCHEDULE",
    "SCHEMA", "SCN", "SCROLL", "SECOND", "SECONDS", "SECQTY", "SECTION", "SEGMENT", "SELECT",
    "SEQUENCE", "SESSION", "SESSION_USER", "SET", "SHARE", "SHARED", "SIGNAL", "SIMPLE", "SIZE",
    "SMALLINT", "SNAPSHOT", "SOME", "SORT", "SPACE", "SQL", "SQLCODE", "SQLERROR", "SQLSTATE",
    "SQLWARNING", "START", "STATEMENT_ID", "STATISTICS", "STOGROUP", "STOP", "STORAGE",
    "STORPOOL", "SUBPAGES", "SUBSTRING", "SUCCESSFUL", "SUM", "SWITCH", "SYNONYM", "SYSDATE",
    "SYSTEM", "SYSTEM_USER", "TABLE", "TABLES", "TABLESPACE", "TEMPORARY", "THEN", "THREAD",
    "TIME", "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TRACING", "TRAILING", "TRANSACTION",
    "TRANSLATION", "TRIGGER", "TRIGGERS", "TRIM", "TRUE", "TRUNCATE", "UID", "UNDER", "UNION",
    "UNIQUE", "UNKNOWN", "UNLIMITED", "UNTIL", "UPDATE", "UPPER", "USAGE", "USE", "USER", "USING",
    "VALIDATE", "VALIDPROC", "VALUE", "VALUES", "VARCHAR", "VARCHAR2", "VARIABLE", "VARYING",
    "VCAT", "VIEW", "VOLUMES", "WHEN", "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR",
    "YEARS", "ZONE",
};

// Compares with letters folded to upper case, the tables' own order (a
// lower-case fold would put "_" below the letters).
int upper_compare(const char *a, const char *b) {
  // Both pointers advance together and stop at the first byte that differs. In CHARACTER_LENGTH
  // against CHAR_LENGTH that is index 4, where "A" (65) meets "_" (95): the result is -30, so
  // CHARACTER_LENGTH comes first, as it does in the table.
  for (;; ++a, ++b) {
    // Going through unsigned char keeps bytes above 127 positive, so they sort after the letters,
    // as strcmp would place them. With a plain signed char they would turn negative and sort
    // before everything.
    int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    // Only the 26 ASCII letters are folded, so the order does not depend on the locale as it could
    // with toupper: "s" (115) becomes "S" (83), while digits, hyphen and underscore keep their
    // values.
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    // When x equals y, testing x for zero is enough to know that both texts end here; without that
    // test equal words would be read past their NUL. A text that is a prefix of the other sorts
    // first: END against END-EXEC gives 0 - 45.
    if (x != y || x == 0) return x - y;
  }
}

// A view of one table: the two arrays differ in length, so the word count has to travel with the
// pointer. It owns nothing, and copying it is cheap.
struct Table {
  const char *const *words;
  int count;
};

// Mode 0 picks the DB2 words and every other value, negative ones included, the extended words; no
// mode is rejected.
Table active_table(int mode) {
  // The count repeats the array's declared size, and both must change along with the word list.
  // With fewer words than the declared size the remaining entries would be null pointers, which
  // the search would then read through; with a smaller count here the last words would never be
  // found.
  if (mode == 0) return {reserved_words_db2, 209};
  return {reserved_words_extended, 435};
}

} // namespace

// Hands out the table itself, not a copy: the array is static, so the pointer stays valid for the
// whole run and is not to be freed. The count is written unconditionally, so it must point to an
// int.
const char *const *reserved_table(int mode, int *count) {
  Table t = active_table(mode);
  *count = t.count;
  return t.words;
}

// Binary search that returns exactly 1 or 0, for a word in any letter case. The word must be a
// NUL-ended text, not null. An empty word sorts before every entry, so high shrinks to 0 and the
// answer is 0.
int is_reserved_word_in(int mode, const char *word) {
  Table t = active_table(mode);
  // The range still open is low up to but not including high: entries before low sort below the
  // word, entries from high on sort above it. This holds only while the table is sorted.
  int low = 0, high = t.count;
  while (low < high) {
    int middle = (low + high) / 2;
    // The word is the first argument, so a positive result means it sorts after the middle entry
    // and the search goes on in the upper half.
    int c = upper_compare(word, t.words[middle]);
    if (c == 0) return 1;
    // The middle entry is already ruled out, so low steps past it. Setting low to middle would
    // loop forever once one entry is left, because middle then equals low.
    if (c > 0) low = middle + 1;
    else high = middle;
  }
  // The bound is tested before the entry is read, because low can end at t.count. For ZZZ in the
  // DB2 table middle takes the values 104, 157, 183, 196, 203, 206 and 208, and low ends at 209,
  // one past the last word.
  return low < t.count && upper_compare(word, t.words[low]) == 0;
}

// Reads key_mode afresh on each call, so a changed keyword set applies from the next word looked
// up.
int is_reserved_word(const char *word) { return is_reserved_word_in(key_mode, word); }

// Prints the words of the given mode's table, one to a line in table order, without regard to
// key_mode. The result is the number of words, not a status where 0 means success.
int list_reserved_words(int mode) {
  Table t = active_table(mode);
  for (int i = 0; i < t.count; ++i) std::printf("%s\n", t.words[i]);
  return t.count;
}
