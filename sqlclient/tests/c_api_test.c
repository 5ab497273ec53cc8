/* A C program against libvxsqlapi.so: the exported value, settings and
 * error-table routines as a C caller sees them. Run with LC_ALL=C and
 * ZM_Y2K_CUTOFF=50; TPEROOT is set to a scratch root of its own. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqlda.h"
#include "vxsql/sqlrecords.h"
#include "vxsql/sqltypes.h"
#include "vxsql/sqlvalues.h"

/* Calls the exported conversion, numeric, date, error-text, settings and record routines and
   compares their results with fixed values, codes and byte patterns. A failed check is printed and
   counted here and the run goes on, so main can report the total and exit with 1. The small
   helpers turn text into the numeric and date forms that the groups of checks share. */
static int failures;

/* The do/while wrapper makes the macro one statement, so it can follow an if without braces. */
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                \
    }                                                            \
  } while (0)

static int conv_text(const char *text, int type, int size, void *out) {
  return tpe_conv_data(TPE_CHARACTER, (int)strlen(text), text, "", type, size, out);
}

/* Zeroed first, so bytes the conversion leaves alone have a known value. A failed conversion is
   counted, but n is still returned. */
static tpe_num_t num(const char *text) {
  tpe_num_t n;
  memset(&n, 0, sizeof n);
  CHECK(conv_text(text, TPE_NUMERIC, 20, &n) == 0);
  return n;
}

static void print_num(const tpe_num_t *n, int size, char *out) {
  CHECK(tpe_convnumtohost(n, "", TPE_CHARACTER, size, out) == 0);
}

/* Year in the low 16 bits, then month, then day on top: 2024-02-29 gives 0x1D0207E8. */
static uint32_t date_word(int y, int m, int d) {
  return (uint32_t)(unsigned short)y | (uint32_t)m << 16 | (uint32_t)d << 24;
}

static void conversions(void) {
  short s = 0;
  int i = 0;
  unsigned char bit = 9;
  /* The fraction is cut off, not rounded: 12.7 becomes 12. */
  CHECK(conv_text("12.7", TPE_SMALLINT, 2, &s) == 0 && s == 12);
  CHECK(conv_text("12abc", TPE_SMALLINT, 2, &s) == -20232);
  CHECK(conv_text("1e3", TPE_INTEGER, 4, &i) == 0 && i == 1000);
  /* The exponent counts for an INTEGER but not for a SMALLINT, where reading ends at the 1 and
     still returns 0. */
  CHECK(conv_text("1e3", TPE_SMALLINT, 2, &s) == 0 && s == 1);
  /* bit starts at 9 to show that a refused conversion leaves the output alone. */
  CHECK(conv_text("5.00", TPE_BIT, 1, &bit) == -20052 && bit == 9);
}

static void numerics(void) {
  tpe_num_t one = num("1"), minus = num("-1"), r, a, b;
  char text[64];
  CHECK(one.length == 2 && one.data[0] == 0xC1 && one.data[1] == 0x01);
  /* For -1 the first byte is the complement of the 0xC1 used for 1, and the digit byte is 100 - 1
     = 99, or 0x63. */
  CHECK(minus.length == 2 && minus.data[0] == 0x3E && minus.data[1] == 0x63);
  /* This zero keeps a length of 2, with the leading byte of 1 and a digit byte of 0. */
  CHECK(zm_num_add(&one, &minus, &r) == 0 && r.length == 2 && r.data[0] == 0xC1 && r.data[1] == 0);
  a = num("1");
  b = num("3");
  CHECK(zm_num_div(&a, &b, &r) == 0);
  print_num(&r, sizeof text, text);
  CHECK(strcmp(text, "0.333333333333333333333333333333") == 0);
  a = num("10");
  b = num("-4");
  CHECK(zm_num_div(&a, &b, &r) == 0);
  print_num(&r, sizeof text, text);
  CHECK(strcmp(text, "-2.5") == 0);
  a = num("1");
  b = num("0");
  CHECK(zm_num_div(&a, &b, &r) == -20236);
  /* Halves round away from zero: 2.5 gives 3 and, below, -2.5 gives -3. */
  a = num("2.5");
  CHECK(tpe_round(&a, 5, 0) == 0);
  print_num(&a, sizeof text, text);
  CHECK(strcmp(text, "3") == 0);
  a = num("-2.5");
  CHECK(tpe_round(&a, 5, 0) == 0);
  print_num(&a, sizeof text, text);
  CHECK(strcmp(text, "-3") == 0);
  a = num("9.96");
  /* To one decimal 9.96 becomes 10.0, which needs three digits where the precision allows two. */
  CHECK(tpe_round(&a, 2, 1) == -20052);
  a = num("123456789012");
  /* The size includes the terminator. 8 leaves seven characters, too few for any form, so stars
     fill them; 10 leaves nine, enough for an exponent form whose digits are cut, not rounded; 13
     just fits the twelve digits. */
  print_num(&a, 8, text);
  CHECK(strcmp(text, "*******") == 0);
  print_num(&a, 10, text);
  CHECK(strcmp(text, "1.234E+11") == 0);
  print_num(&a, 13, text);
  CHECK(strcmp(text, "123456789012") == 0);
  a = num("12.5");
  /* MONEY is read from the same numeric bytes; an empty format prints two decimals and ".4" prints
     four. */
  CHECK(tpe_conv_data(TPE_MONEY, 20, &a, "", TPE_CHARACTER, sizeof text, text) == 0 && strcmp(text, "12.50") == 0);
  CHECK(tpe_conv_data(TPE_MONEY, 20, &a, ".4", TPE_CHARACTER, sizeof text, text) == 0 &&
        strcmp(text, "12.5000") == 0);
}

static void dates(void) {
  tpe_date_t d;
  unsigned char raw[4];
  char text[64];
  int n = 1;
  memset(&d, 0, sizeof d);
  CHECK(conv_text("2024-02-29", TPE_DATE, 4, &d) == 0);
  memcpy(raw, &d, 4);
  /* The year is stored low byte first: E8 07 is 0x07E8, or 2024, followed by month 2 and day 0x1D,
     or 29. */
  CHECK(raw[0] == 0xE8 && raw[1] == 0x07 && raw[2] == 0x02 && raw[3] == 0x1D);
  CHECK(tpe_conv_data(TPE_DATE, 4, &d, "", TPE_CHARACTER, sizeof text, text) == 0 &&
        strcmp(text, "02/29/2024") == 0);
  CHECK(tpe_conv_data(TPE_DATE, 4, &d, "DD-MON-YYYY", TPE_CHARACTER, sizeof text, text) == 0 &&
        strcmp(text, "29-FEB-2024") == 0);
  d.year = 1999;
  d.month = 12;
  d.day = 31;
  /* Month pads the name to nine characters, so the eight letters of December get one blank, and
     the blank in the format makes two. */
  CHECK(tpe_convdatetounistr(&d, "Month DD, YYYY", sizeof text, text) == 0 &&
        strcmp(text, "December  31, 1999") == 0);
  CHECK(tpe_convdatetoi(date_word(2024, 2, 29), &n) == 0 && n == 45350);
  CHECK(tpe_convdatetoi(date_word(1899, 12, 31), &n) == 0 && n == 0);
  CHECK(tpe_convdatetoi(date_word(1752, 9, 10), &n) == -20229);
  /* Sunday is 0, so this Saturday is 6. */
  CHECK(zm_dayofweek(date_word(2000, 1, 1)) == 6);
  CHECK(tpe_add_months(date_word(2024, 1, 31), 1, &d) == 0 && d.year == 2024 && d.month == 2 && d.day == 29);
  /* Depends on the cutoff of 50 in the environment, under which the two-digit year 24 is read as
     2024. */
  CHECK(conv_text("01/15/24", TPE_DATE, 4, &d) == 0 && d.year == 2024);
}

static void errors(void) {
  char state[6] = {0}, origin[129] = {0}, message[512] = {0};
  CHECK(tpe_get_error_string(-30031, sizeof message, state, origin, message) == 0);
  CHECK(strcmp(message, "error in transmission of packet") == 0 && strcmp(state, "k0k11") == 0);
  /* err_get_mesg puts its text after what the buffer already holds, joined by a colon, so the
     buffer must be emptied to get the text alone. */
  message[0] = '\0';
  CHECK(err_get_mesg(-30031, sizeof message, state, origin, message) == 0 && strcmp(message, "Transmit Error") == 0);
  strcpy(message, "x");
  CHECK(err_get_mesg(-30031, sizeof message, state, origin, message) == 0 &&
        strcmp(message, "x:Transmit Error") == 0);
  /* A size of 20 cuts the text to 19 characters and the terminator. */
  CHECK(tpe_get_error_string(-20024, 20, state, origin, message) == 0 && strlen(message) == 19);
}

static void settings(void) {
  /* A writable array, because mkdtemp replaces the X characters in place. */
  char root[] = "/tmp/vxsqlcapiXXXXXX";
  char path[256], buf[16];
  int v = 0;
  FILE *f;
  CHECK(mkdtemp(root) != NULL);
  snprintf(path, sizeof path, "%s/lib", root);
  mkdir(path, 0755);
  snprintf(path, sizeof path, "%s/lib/sql_conf", root);
  f = fopen(path, "w");
  CHECK(f != NULL);
  if (f) {
    fputs("ISQL_HISTORY = 300\n", f);
    fclose(f);
  }
  setenv("TPEROOT", root, 1);
  CHECK(env_get_attr(NULL, 20, 4, &v) == 0 && v == 250);
  /* "SQL SERVER" has ten characters, so a size of 10 has no room for the terminator and 11 is the
     least that works. */
  CHECK(env_get_attr(NULL, 2, 10, buf) == -40001);
  CHECK(env_get_attr(NULL, 2, 11, buf) == 0 && strcmp(buf, "SQL SERVER") == 0);
  CHECK(env_get_attr(NULL, 32, sizeof buf, buf) == 0 && strcmp(buf, "admin") == 0);
  CHECK(strcmp(version_string(), "3.0.2.954(Build-230625)") == 0);
  /* The file goes first, since rmdir removes only empty directories. */
  unlink(path);
  snprintf(path, sizeof path, "%s/lib", root);
  rmdir(path);
  rmdir(root);
}

/* The descriptor area and a wire record through the C interface. */
static void areas_and_records(void) {
  struct sqlda *a = sqld_alloc(3, 65);
  int host = 0;
  char out[256];
  int32_t one = 1, back = 0;
  static const unsigned char big_one[4] = {0, 0, 0, 1};
  struct sqlca ca;
  CHECK(a != NULL && a->sqln == 3 && a->sqlarrsz == 1 && a->sqlnamelen == 65);
  /* A fresh area with no column described does not validate. */
  CHECK(sqld_validate(a) == -20066);
  /* Three names of 65 bytes add 219 bytes, 73 for each column, so more than the name text is
     counted. */
  CHECK(sqld_getnbytes(3, 65) - sqld_getnbytes(3, 0) == 219);
  sqld_free(a);
  CHECK(sqld_alloc(0, 65) == NULL);
  CHECK(tpe_data_gethostlen(TPE_BINARY, 10, 0, &host) == 0 && host == 16);
  /* With a flag of 1 the number travels high byte first, whatever the order of the host. */
  CHECK(dsn_msh_long(NULL, out, &one, 1) == 4 && memcmp(out, big_one, 4) == 0);
  CHECK(dsn_umsh_long(NULL, out, &back, 1) == 4 && back == 1);
  memset(&ca, 0, sizeof ca);
  tpe_sqlc_clear(&ca);
  ca.sqlwarn[0] = 'W';
  CHECK(dsn_msh_sqlca_t(NULL, out, &ca, 1) == get_size_sqlca_t(&ca));
}

/* A put-data request read back by a null handle (the caller vouches for
 * the bytes), and an output reply without flags. */
static void long_values(void) {
  char out[128], piece[] = "0123456789AB", src[] = "lv";
  sn_dataitem_t item = {0, piece, 10, src, TPE_CHARACTER};
  sn_putdata_t put = {0, 0, &item};
  sn_iosqlda_t io;
  int n = dsn_msh_sn_putdata_t(NULL, out, &put, 1);
  /* 20 fixed bytes, then a 4-byte count with 10 bytes of piece padded to 12, then 8 for the count
     and padded text of "lv". */
  CHECK(n == 20 + 4 + 12 + 8 && n == get_size_sn_putdata_t(&put));
  /* Callers compiled against the header rely on this layout, so a changed field shows up here. */
  CHECK(sizeof(sn_dataitem_t) == 40);
  memset(&io, 0, sizeof io);
  io.direction = 1;
  CHECK(dsn_msh_sn_iosqlda_t(NULL, out, &io, 1) == 16 && get_size_sn_iosqlda_t(&io) == 16);
}

int main(void) {
  areas_and_records();
  long_values();
  conversions();
  numerics();
  dates();
  errors();
  /* Changes TPEROOT for the whole process and then removes that directory, so a group placed after
     it would run with a root that is gone. */
  settings();
  if (failures) {
    fprintf(stderr, "%d checks failed\n", failures);
    return 1;
  }
  puts("c api: all checks passed");
  return 0;
}
