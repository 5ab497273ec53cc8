/* The entry points as C programs reach them: the library loaded by name,
 * handed this test's own error words, its entries bound with dlsym; and
 * file information in this program. Each returns the number of failed
 * checks, the first failure's line in *line. */
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include "vexel/vxcbfsi.h"

int vxcbfsi_c_checks(const char *library, int *line);

static int16_t w_errno;
static int64_t w_int, w_int2;
static int16_t w_nolock;
static char w_buf[256];
static char *w_msg = w_buf;
static int16_t *a_errno(void) { return &w_errno; }
static int64_t *a_int(void) { return &w_int; }
static int64_t *a_int2(void) { return &w_int2; }
static int16_t *a_nolock(void) { return &w_nolock; }
static char **a_msg(void) { return &w_msg; }

#define CHECK(c)                          \
  do {                                    \
    if (!(c)) {                           \
      if (!failed) *line = __LINE__;      \
      failed++;                           \
    }                                     \
  } while (0)

int vxcbfsi_c_checks(const char *library, int *line) {
  int failed = 0;
  void *lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  *line = 0;
  if (!lib) {
    *line = __LINE__;
    return 1;
  }
  void (*set_errors)(int16_t *(*)(void), int64_t *(*)(void), int64_t *(*)(void),
                     int16_t *(*)(void), char **(*)(void));
  int (*version)(char *, char *, char *, int32_t, int64_t *);
  void (*abilities)(unsigned char *);
  int (*remove_file)(const char *);
  int (*init)(int, int32_t *);
  void (*exit_thread)(void);
  int (*close_file)(void *);
  int (*lockerid)(int64_t *);
  *(void **)&set_errors = dlsym(lib, "vx_SetCobolErrorFunctions");
  *(void **)&version = dlsym(lib, "vx_version");
  *(void **)&abilities = dlsym(lib, "vx_abilities");
  *(void **)&remove_file = dlsym(lib, "vx_remove");
  *(void **)&init = dlsym(lib, "vx_init");
  *(void **)&exit_thread = dlsym(lib, "vx_exit");
  *(void **)&close_file = dlsym(lib, "vx_close");
  *(void **)&lockerid = dlsym(lib, "vx_lockerid");
  CHECK(set_errors && version && abilities && remove_file && init && exit_thread && close_file &&
        lockerid);
  if (failed) {
    dlclose(lib);
    return failed;
  }
  set_errors(a_errno, a_int, a_int2, a_nolock, a_msg);

  {
    char name[64], file[64];
    w_errno = 5;
    memset(name, 'x', sizeof name);
    memset(file, 'x', sizeof file);
    CHECK(version(name, file, NULL, 0, NULL) == 1);
    CHECK(strcmp(name, "Plexidor VexelKOB") == 0 && strlen(name) == 17);
    CHECK(strcmp(file, "3.0.2.954-230625") == 0);
    CHECK(w_errno == 0);
    char inner[64] = "";
    CHECK(version(NULL, NULL, inner, 0, NULL) == 1 && strcmp(inner, "3.0.2.954-230625") == 0);
  }
  {
    unsigned char ab = 0x80;
    abilities(&ab);
    CHECK(ab == 0x83);
    abilities(NULL);
  }
  /* Before any start the thread is not valid: nothing is touched. */
  w_errno = 77, w_int = 77, w_int2 = 77;
  CHECK(remove_file("x.dat") == 0);
  CHECK(w_errno == 77 && w_int == 77 && w_int2 == 77);

  int32_t inner = 0;
  CHECK(init(3, &inner) == 1 && inner == 1);
  CHECK(close_file(NULL) == 0);
  CHECK(w_errno == 2 && w_int == -1);
  w_errno = 9, w_int = 9, w_int2 = 9;
  CHECK(lockerid(NULL) == 0);
  CHECK(w_errno == 0 && w_int == 0 && w_int2 == 0);
  int64_t id = -5;
  CHECK(lockerid(&id) == 1 && id == 0);
  exit_thread();
  dlclose(lib);
  return failed;
}

/* File information through the entry points as C reaches them, in this
 * program: the interface is started with a rule that reaches a server.
 * The file name is the caller's, so that each run makes its own. */
int vxcbfsi_c_info_checks(const char *name, int *line);

int vxcbfsi_c_info_checks(const char *name, int *line) {
  int failed = 0;
  *line = 0;
  /* Two keys: 10 bytes at 0 without duplicates, 5 bytes at 10 with them. */
  CHECK(vx_make(name, "the comment", "", "100,50,2", "1,0,10,0,1,1,5,10", NULL) == 1);
  if (failed) return failed;
  /* Record sizes of more than 15 characters ask for the wide numbers. */
  static const struct {
    const char *l_parms, *sizes, *key0, *key1;
  } cases[] = {
      {"0000000100,0000000050,002", "0000000100,0000000050,002", "01,0,010,0000000000",
       "01,1,005,0000000010"},
      {"100,50,2", "00100,00050,002", "01,0,010,00000", "01,1,005,00010"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    void *h = vx_open(name, 1, cases[i].l_parms);
    CHECK(h != NULL);
    if (!h) return failed;
    char text[300];
    CHECK(vx_info(h, -1, text) == 1 && strcmp(text, cases[i].sizes) == 0);
    CHECK(vx_info(h, 0, text) == 1 && strcmp(text, cases[i].key0) == 0);
    CHECK(vx_info(h, 1, text) == 1 && strcmp(text, cases[i].key1) == 0);
    CHECK(vx_info(h, -3, text) == 1 && strcmp(text, "the comment") == 0);
    /* No collating table; a mode equal to the key count. */
    static const int32_t refused[] = {-5, 2};
    for (size_t m = 0; m < sizeof refused / sizeof refused[0]; m++) {
      strcpy(text, "x");
      *vxAstdlib_f_errno() = 0;
      CHECK(vx_info(h, refused[m], text) == 0);
      CHECK(*vxAstdlib_f_errno() == 17);
      CHECK(text[0] == '\0');
    }
    CHECK(vx_close(h) == 1);
  }
  CHECK(vx_remove(name) == 1);
  return failed;
}

/* Records written, rewritten, deleted and unlocked through the entry
 * points as C reaches them, in this program, on a started interface whose
 * rule reaches a server: a fixed file of 100-byte records with one key of
 * 10 bytes. The file name is the caller's. */
int vxcbfsi_c_write_checks(const char *name, int *line);

static void order_record(char *rec, int n, char fill) {
  memset(rec, fill, 100);
  rec[0] = 'K';
  for (int i = 9; i >= 1; i--, n /= 10) rec[i] = (char)('0' + n % 10);
}

int vxcbfsi_c_write_checks(const char *name, int *line) {
  int failed = 0;
  *line = 0;
  CHECK(vx_make(name, "", "", "100,100,1", "1,0,10,0", NULL) == 1);
  if (failed) return failed;
  char rec[128], text[300];
  void *h = vx_open(name, 1, "100,100,1"); /* output */
  CHECK(h != NULL);
  if (!h) return failed;
  /* Four records and one duplicate (logical 7, the runtime's "22"). */
  for (int i = 1; i <= 4; i++) {
    order_record(rec, i, 'a');
    *vxAstdlib_f_errno() = 99;
    CHECK(vx_write(h, rec, 100) != 0);
    CHECK(*vxAstdlib_f_errno() == 0);
  }
  order_record(rec, 2, 'b');
  CHECK(vx_write(h, rec, 100) == 0);
  CHECK(*vxAstdlib_f_errno() == 7);
  /* A fixed file takes only its own length. */
  order_record(rec, 5, 'a');
  CHECK(vx_write(h, rec, 99) == 0);
  CHECK(*vxAstdlib_f_errno() == 2);
  CHECK(vx_info(h, -4, text) == 1 && strcmp(text, "0000000004") == 0);
  CHECK(vx_info(h, -9, text) == 1 && strlen(text) == 15 && text[0] == '0');
  /* Rewrite and delete in a file opened for output: not for I-O. */
  order_record(rec, 1, 'r');
  CHECK(vx_rewrite(h, rec, 100) == 0);
  CHECK(*vxAstdlib_f_errno() == 4);
  CHECK(vx_close(h) == 1);

  h = vx_open(name, 2, "100,100,1"); /* input-output */
  CHECK(h != NULL);
  if (!h) return failed;
  order_record(rec, 1, 'r');
  CHECK(vx_rewrite(h, rec, 100) != 0);
  CHECK(*vxAstdlib_f_errno() == 0);
  CHECK(vx_rewrite(h, rec, 99) == 0);
  CHECK(*vxAstdlib_f_errno() == 2);
  order_record(rec, 9, 'r');
  CHECK(vx_rewrite(h, rec, 100) == 0);
  CHECK(*vxAstdlib_f_errno() == 8); /* not there: the runtime's "23" */
  order_record(rec, 3, 'x');
  CHECK(vx_delete(h, rec) != 0);
  CHECK(*vxAstdlib_f_errno() == 0);
  CHECK(vx_delete(h, rec) == 0);
  CHECK(*vxAstdlib_f_errno() == 8);
  CHECK(vx_unlock(h) == 1);
  CHECK(vx_info(h, -4, text) == 1 && strcmp(text, "0000000003") == 0);
  CHECK(vx_close(h) == 1);

  h = vx_open(name, 0, "100,100,1"); /* input */
  CHECK(h != NULL);
  if (!h) return failed;
  order_record(rec, 7, 'a');
  CHECK(vx_write(h, rec, 100) == 0);
  CHECK(*vxAstdlib_f_errno() == 4);
  CHECK(vx_close(h) == 1);
  CHECK(vx_remove(name) == 1);
  return failed;
}
