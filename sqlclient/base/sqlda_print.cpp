// Printing an SQL descriptor area's values and names, and an SQL
// communication area with its statement and error position.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "vxsql/sqlda.h"
#include "vxsql/sqlvalues.h"

namespace {

constexpr int kScratch = 65501;

const char *conv_error_text(int type) {
  switch (type) {
    case 2: return "NUMERIC:error";
    case 7: return "DATE:error";
    case 8: return "MONEY:error";
    case 9: return "TIME:error";
    case 10: return "TIMESTAMP:error";
    case 12: return "BINARY:error";
    case 13: return "BIT:error";
    case 16: return "BIGINT:error";
    case 26: return "VARBINARY:error";
  }
  return nullptr;
}

void print_row(const sqlda *a, FILE *f, int items, int row) {
  for (int i = 0; i < items; ++i) {
    if (i) fputs(",\t", f);
    tpe_print_sqlda_var(a, f, i, row);
  }
  fputc('\n', f);
}

}  // namespace

extern "C" void tpe_print_sqlda_var(const sqlda *a, FILE *f, int item, int row) {
  if (!f) f = stdout;
  if (!a || item < 0 || item >= a->sqln || row < 0) return;
  if (a->sqlind && a->sqlind[item] && a->sqlind[item][row] == -1) {
    fputs("NULL", f);
    return;
  }
  const int len = a->sqllen[item];
  const char *v = a->sqldata[item] ? a->sqldata[item] + static_cast<ptrdiff_t>(row) * len : nullptr;
  if (!v) {
    fputs("NULLPTR", f);
    return;
  }
  const int type = a->sqltype[item];
  switch (type) {
    case 1: case 21: fprintf(f, "%.*s", len, v); return;  // stops at a NUL as well
    case 3: { int16_t x; memcpy(&x, v, 2); fprintf(f, "%d", x); return; }
    case 4: { int32_t x; memcpy(&x, v, 4); fprintf(f, "%d", x); return; }
    case 11: fprintf(f, "%d", static_cast<int8_t>(*v)); return;
    case 5: { float x; memcpy(&x, v, 4); fprintf(f, "%f", x); return; }
    case 6: { double x; memcpy(&x, v, 8); fprintf(f, "%lf", x); return; }
    case 14: case 15: case 24: fprintf(f, "'%.*s'", len, v); return;
    // National text is held as its bytes from the start of the value, as
    // the wire brings it and every other reader takes it (no header).
    case 17: case 18: case 19: case 20: fprintf(f, "%.*s", len, v); return;
    default: break;
  }
  const char *err = conv_error_text(type);
  if (!err) {
    fprintf(f, "INVALID TYPE %d", type);
    return;
  }
  char *text = static_cast<char *>(calloc(1, kScratch));
  if (!text || tpe_conv_data_1(type, len, a->sqlprecision[item], a->sqlscale[item], v, "", 1, kScratch, text) != 0)
    fputs(err, f);
  else
    fputs(text, f);
  free(text);
}

extern "C" int tpe_print_sqlda(const sqlda *a, int flag, FILE *f) {
  if (!a || flag == 0) return 1;
  print_row(a, f ? f : stdout, a->sqld, 0);
  return 0;
}

extern "C" int tpe_print_input_sqlda(const sqlda *a, int, FILE *f) {
  if (!a) return 1;
  if (!f) f = stdout;
  for (int r = 0; r < a->sqlarrsz; ++r) print_row(a, f, a->sqln, r);
  fflush(f);
  return 0;
}

extern "C" int tpe_print_output_sqlda(const sqlda *a, FILE *f) {
  if (!a) return 1;
  if (!f) f = stdout;
  for (int pass = 0; pass < 2; ++pass) {
    char **texts = pass == 0 ? a->sqlname : a->sqllabel;
    if (!texts) continue;
    for (int i = 0; i < a->sqld; ++i) fprintf(f, "%s%s", i ? ",\t" : "", texts[i] ? texts[i] : "");
    fputc('\n', f);
  }
  return 0;
}

extern "C" int tpe_print_sqlca(const char *stmt, const sqlca *ca, FILE *f) {
  if (!ca || ca->sqlcode == 0 || ca->sqlcode == 100) return 0;
  if (!f) f = stdout;
  if (stmt) {
    const int p = ca->sqlerrd[4];
    const size_t n = strlen(stmt);
    if (p > 0 && static_cast<size_t>(p) < n)
      fprintf(f, "%.*s\t<ERROR @ %d>\t%s", p, stmt, p, stmt + p);
    else
      fputs(stmt, f);
  }
  fputc('\n', f);
  fprintf(f, "\nSQLCA ID [%.8s]\tBC %d\n", ca->sqlcaid, ca->sqlcabc);
  char state[8] = "", origin[130] = "", message[512] = "";
  if (tpe_get_client_error(ca->sqlcode, sizeof message, state, origin, message) == 0 ||
      tpe_get_error_string(ca->sqlcode, sizeof message, state, origin, message) == 0)
    fprintf(f, "(%d): %s\n", ca->sqlcode, message);
  else
    fprintf(f, "(%d)\n", ca->sqlcode);
  fputs("\tERROR:\t\tWARNING:\tEXTENSION:\n", f);
  for (int i = 0; i < 8; ++i)
    fprintf(f, "%1d/ %d\t%d <%c>\t\t%d <%c>\t\t%d <%c>\n", i, ca->sqlerrd[i], i, ca->sqlerrp[i], i, ca->sqlwarn[i], i,
            ca->sqlext[i]);
  fputs("\n\n", f);
  return 0;
}
