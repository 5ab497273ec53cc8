/* The entry points as the runtime reaches them: the library loaded by
 * name, handed this test's own error words, its entries bound with dlsym.
 * Returns the number of failed checks; the first failure's line in *line. */
#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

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
