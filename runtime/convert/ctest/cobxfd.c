/* The XFD library (cobxfd) linked alone with libkelmo, libkeldra and
 * libzxml, as the middleware's programs carry it: the conversion reaches
 * this program's own Anum_err, and the reader parses a dictionary. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cobexec/cvtdata.h"
#include "cobexec/xfd.h"
#include "kelmo/config.h"

static int g_failures;

/* The library leaves the report of non-numeric data to its host; with
   NUMERIC_VALIDATION undefined here, the conversions above never call it. */
void Anum_err(struct OperandRecord *op) {
  (void)op;
  fputs("unexpected non-numeric report\n", stderr);
  ++g_failures;
}

#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++g_failures;                                                   \
    }                                                                 \
  } while (0)

static ArgumentDescriptor item(void *bytes, long size, int type, int digits, int scale) {
  ArgumentDescriptor a;
  memset(&a, 0, sizeof a);
  a.a_address = (unsigned char *)bytes;
  a.a_size = size;
  a.a_type = (uint16_t)type;
  a.a_digits = (uint8_t)digits;
  a.a_scale = (int8_t)scale;
  return a;
}

static void conversions(void) {
  CvtInfo cvt;
  memset(&cvt, 0, sizeof cvt);
  cvt.workLength = 40;
  cvt.signOffset = 25;
  cvt.letterSign = 11;
  cvt.decimalPoint = '.';
  cvt.grouping = ',';
  /* Text into packed and back into a display number with a separate sign
     (values of the conversion rules: -123 packs as 12 3D). */
  char text[] = "-123", packed[2], display[5];
  ArgumentDescriptor t = item(text, 4, 16, 0, 0), p = item(packed, 2, 9, 3, 0),
                     d = item(display, 5, 2, 4, 0);
  CHECK(AconvertData(&p, &t, 0, &cvt) == 0);
  CHECK(memcmp(packed, "\x12\x3D", 2) == 0);
  CHECK(AconvertData(&d, &p, 0, &cvt) == 0);
  CHECK(memcmp(display, "0123-", 5) == 0);
}

static void dictionary(void) {
  char dir[] = "/tmp/cobxfd_c_XXXXXX";
  if (mkdtemp(dir) == NULL) {
    ++g_failures;
    return;
  }
  char path[256];
  snprintf(path, sizeof path, "%s/cust.xfd", dir);
  FILE *f = fopen(path, "w");
  if (f == NULL) {
    ++g_failures;
    return;
  }
  fputs("XFD,6,CUST-FILE,CUSTOMER,12\n"
        "16,16,1\n"
        "0,18,46,44,0\n"
        "1,0,4,0\n"
        "1\n"
        "CUST-ID\n"
        "0\n"
        "2,2,2,2\n"
        "0,4,1,4,0,0,0,5,CUST-ID,\n"
        "4,12,16,12,0,0,0,5,CUST-NAME,\n",
        f);
  fclose(f);
  CHECK(A4Init() == 0);
  ACSetValueString("XFD_DIRECTORY", 0, dir);
  XfdRecord *x = A4ParseXFD("cust", 0, 30);
  CHECK(x != NULL);
  if (x != NULL) {
    CHECK(strcmp(x->x_table_name, "CUSTOMER") == 0);
    CHECK(x->x_organization == XFD_INDEXED && x->x_max_rec_size == 16);
    CHECK(x->x_n_fields == 2 && x->x_n_keys == 1);
    if (x->x_n_fields == 2) {
      /* Names in lower case, "-" as "_". */
      CHECK(strcmp(x->x_fdesc[1].f_name, "cust_name") == 0);
      CHECK(x->x_fdesc[0].f_flags & XFD_FIELD_KEY);
    }
    A4XFDFree(x);
  }
  CHECK(A4ParseXFD("missing", 0, 30) == NULL);
  A4Exit();
  remove(path);
  rmdir(dir);
}

int main(void) {
  conversions();
  dictionary();
  if (g_failures == 0) puts("cobxfd: all checks passed");
  return g_failures == 0 ? 0 : 1;
}
