/* The library's public headers compiled as C, and a round trip through
 * the indexed-file calls from C: make, open, write, read, start, next,
 * info, close, remove. Exit status 0 on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "keldra/keldra.h"
#include "kelmo/statusw.h"

/* Runs one indexed file through its whole life in a fresh temporary directory, with main passing
   each result to a check that counts failures and carries on. The count decides between exit
   status 0 and 1, and 2 means the directory could not be made. */
static int failures = 0;

static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "keldra C test: %s (file error %d)\n", what, *Astdlib_f_errno());
    ++failures;
  }
}

int main(void) {
  char dir[] = "/tmp/keldra_c_XXXXXX";
  char path[64];
  char rec[21];
  char text[256];
  void *h;
  int i;
  if (!mkdtemp(dir)) return 2;
  snprintf(path, sizeof path, "%s/c.dat", dir);
  expect(k5_make(path, "from C", "0,0,0,0,0", "20,20,2", "1,0,4,0,1,1,3,4", NULL) == 1, "make");
  h = k5_open(path, 2, "0,0,0");
  expect(h != NULL, "open");
  if (!h) return 1;
  for (i = 3; i >= 0; --i) {
    /* Written with i from 3 down to 0, so 0003 precedes 0001 under the shared second key 001; 4 +
       3 + 13 characters fill the 20 bytes. */
    snprintf(rec, sizeof rec, "%04d%03d-------------", i, i % 2);
    expect(k5_write(h, rec, 20) == 1, "write");
  }
  memcpy(rec, "0002", 4);
  expect(k5_read(h, rec, 0) == 20 && memcmp(rec + 4, "000", 3) == 0, "read by primary key");
  memcpy(rec + 4, "001", 3);
  expect(k5_start(h, rec, 1, 0, 0) == 1, "start on the duplicate key");
  /* A successful read can still set 101: here 0001 follows with the same key. */
  expect(k5_next(h, rec) == 20 && memcmp(rec, "0003", 4) == 0 && *Astdlib_f_errno() == 101, "first duplicate (written first)");
  expect(k5_next(h, rec) == 20 && memcmp(rec, "0001", 4) == 0 && *Astdlib_f_errno() == 0, "last duplicate");
  expect(k5_next(h, rec) == 0 && *Astdlib_f_errno() == 8, "end");
  expect(k5_info(h, 1, text) == 1 && strcmp(text, "01,1,003,0000000004") == 0, "key description");
  expect(((K5Handle *)h)->num_keys == 2, "handle's key count");
  expect(k5_close(h) == 1, "close");
  expect(k5_remove(path) == 1, "remove");
  rmdir(dir);
  return failures ? 1 : 0;
}
