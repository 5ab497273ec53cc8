// Printing of result rows for tools: a heading of column names, the rows
// of an SQLDA with their values as text (long values read from the
// server in pieces), and the closing line with the row count.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "sqlclient/internal/sql_env.h"
#include "vxsql/sqlvalues.h"

namespace {

// Writes query results as plain text, with columns separated by a comma and a tab.
// tpe_print_sqlda_data walks the rows and columns of a fetched block and hands each value to
// tpe_print_data, which formats simple types itself, sends others through tpe_conv_data and reads
// long ones from the server. Heading and footer are separate calls, and a null stream means
// standard output throughout.
constexpr int kInternal = -20000;
constexpr int kBadType = -20008;
// Both the size asked for and the measure of a last piece.
constexpr int kPiece = 1024;
constexpr int kTextTarget = 65500;

FILE *out_of(FILE *stream) { return stream ? stream : stdout; }

// A column without a name prints as empty but keeps its separator, so the headings stay in line
// with the values.
void print_names(char **names, int n, FILE *f) {
  for (int i = 0; i < n; ++i) fprintf(f, "%s%s", i ? ",\t" : "", names[i] ? names[i] : "");
  fputc('\n', f);
}

// A value converted to CHARACTER text, or its type's error mark.
int print_converted(const void *value, int type, int length, const char *mark, sqlca_t *ca, FILE *f) {
  // One byte larger than the target and zero-filled, so the text is terminated even at full
  // length.
  std::vector<char> text(kTextTarget + 1, '\0');
  const int rc = tpe_conv_data(type, length, value, "", TPE_CHARACTER, kTextTarget, text.data());
  if (rc != 0) {
    // The code goes both into the sqlca and to the caller; the mark takes the place of the value
    // in the output.
    ca->sqlcode = rc;
    fprintf(f, "%s:error", mark);
    return rc;
  }
  fputs(text.data(), f);
  return 0;
}

}  // namespace

extern "C" {

int tpe_print_header(const sqlda *a, FILE *stream) {
  if (!a) return 1;
  FILE *f = out_of(stream);
  // Names and labels each get a line of their own, and either is left out if the sqlda lacks it.
  if (a->sqlname) print_names(a->sqlname, a->sqld, f);
  if (a->sqllabel) print_names(a->sqllabel, a->sqld, f);
  return 0;
}

int tpe_print_data(const void *value, int is_null, int type, db_hdl_t *db, tm_hdl_t *tm, sql_stmt_t *stmt,
                   sqlca_t *ca, FILE *stream) {
  if (!ca) return kInternal;
  ca->sqlcode = 0;
  FILE *f = out_of(stream);
  // Tested before the pointer, so a null value prints NULL even if its address is null too.
  if (is_null) {
    fputs("NULL", f);
    return 0;
  }
  if (!value) {
    fputs("NULLPTR", f);
    return 0;
  }
  const char *v = static_cast<const char *>(value);
  switch (type) {
    // NVARCHAR is national text like NCHAR, held as its bytes.
    case 1: case 17: case 18: case 21: fputs(v, f); return 0;
    // Copied out with memcpy because a row's address is a multiple of the column length and need
    // not be aligned for the type.
    case 3: { int16_t x; memcpy(&x, v, 2); fprintf(f, "%d", x); return 0; }
    case 4: { int32_t x; memcpy(&x, v, 4); fprintf(f, "%d", x); return 0; }
    // Read as unsigned: the byte 200 prints as 200 and not as -56.
    case 11: fprintf(f, "%d", static_cast<unsigned char>(*v)); return 0;
    case 5: { float x; memcpy(&x, v, 4); fprintf(f, "%f", x); return 0; }
    case 6: { double x; memcpy(&x, v, 8); fprintf(f, "%lf", x); return 0; }
    case 2: return print_converted(v, 2, 20, "NUMERIC", ca, f);
    case 7: return print_converted(v, 7, 4, "DATE", ca, f);
    case 8: return print_converted(v, 8, 20, "MONEY", ca, f);
    case 9: return print_converted(v, 9, 6, "TIME", ca, f);
    case 10: return print_converted(v, 10, 10, "TIMESTAMP", ca, f);
    case 13: return print_converted(v, 13, 1, "BIT", ca, f);
    case 16: return print_converted(v, 16, 8, "BIGINT", ca, f);
    case 12: {
      uint32_t len;
      memcpy(&len, v, 4);
      return print_converted(v, 12, len == 0 ? 1 : 0, "BINARY", ca, f);
    }
    case 14: case 15: case 24: {
      // The long value in pieces of 1,024 bytes until a short one.
      char piece[kPiece + 1];
      // A value of 2,500 bytes takes reads at 0, 1,024 and 2,048. One of exactly 1,024 needs a
      // second read, which finds nothing left and ends the loop.
      for (int offset = 0;; offset += kPiece) {
        int delivered = -1;
        memset(piece, 0, sizeof piece);
        // Here value is not the data but the source that tells the server which long value to
        // read.
        tpe_sqlgetdata(tm, db, stmt, 17, const_cast<void *>(value), kPiece, offset, piece, &delivered, ca);
        if (ca->sqlcode != 0) return ca->sqlcode;
        // delivered can exceed the piece, since it reports the rest of the value, and it is -1 for
        // a null one. The cap keeps fwrite inside the buffer, and a negative length prints nothing
        // and ends the loop.
        const int n = delivered < 0 ? 0 : delivered > kPiece ? kPiece : delivered;
        fwrite(piece, 1, static_cast<size_t>(n), f);
        if (delivered < kPiece) break;
      }
      return ca->sqlcode;
    }
  }
  fprintf(f, "INVALID TYPE %d", type);
  // The sqlca's code stays 0 here; the caller learns of the bad type from the return value.
  return kBadType;
}

int tpe_print_sqlda_data(const sqlda *a, db_hdl_t *db, tm_hdl_t *tm, sql_stmt_t *stmt, sqlca_t *ca, FILE *stream) {
  if (!a || !ca) return 1;
  FILE *f = out_of(stream);
  // Read once before the loop, because printing a value uses the same sqlca and may change it.
  const int rows = ca->sqlerrd[3];
  // The fetched count is capped by the rows the buffers were made for; an array size of 0 or less
  // counts as one row.
  for (int r = 0; r < rows && r < (a->sqlarrsz > 0 ? a->sqlarrsz : 1); ++r) {
    for (int j = 0; j < a->sqld; ++j) {
      if (j) fputs(",\t", f);
      // The values of a column lie one after another, so row r starts at r times the column's
      // length: with sqllen 4, row 2 is at byte 8.
      const char *value = a->sqldata[j] ? a->sqldata[j] + static_cast<size_t>(r) * static_cast<size_t>(a->sqllen[j])
                                        : nullptr;
      const int is_null = a->sqlind && a->sqlind[j] ? a->sqlind[j][r] : 0;
      const int rc = tpe_print_data(value, is_null, a->sqltype[j], db, tm, stmt, ca, f);
      // Stops in the middle of the row. The sqlca's code wins; rc serves for an unknown type,
      // which leaves that code at 0.
      if (rc != 0) return ca->sqlcode != 0 ? ca->sqlcode : rc;
    }
    fputc('\n', f);
  }
  return 0;
}

int tpe_print_footer(const char *kind, const sqlca_t *ca, FILE *stream) {
  if (!kind || !ca) return 1;
  FILE *f = out_of(stream);
  // The footer takes its count from sqlerrd[2], while the row printer uses sqlerrd[3].
  const int n = ca->sqlerrd[2];
  fputs(n < 2 ? "\nTuple " : "\nTuples ", f);
  const char *word = nullptr;
  // The first letter decides, in upper case, so S and Select both give selected.
  switch (kind[0]) {
    case 'C': word = "returned"; break;
    case 'D': word = "deleted"; break;
    case 'I': word = "inserted"; break;
    case 'S': word = "selected"; break;
    case 'U': word = "updated"; break;
  }
  // An unknown kind is printed as it stands, without a count or line end, and the call returns 1.
  if (!word) {
    fputs(kind, f);
    return 1;
  }
  fprintf(f, "%s = %d\n\n", word, n);
  return 0;
}

}  // extern "C"
