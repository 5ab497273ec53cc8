/* The least engine client: every entry point the runtime binds exists; the
 * interface starts (interface version 1), transactions succeed, and no file
 * can be made or opened (file error 17, through the runtime's accessors
 * handed over at start). The engine's own client library replaces it. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

/* Exports the vx_ entry points with default visibility and answers them with fixed results. The
   two setter calls store functions from the host in static pointers, and the error state is
   reported through these: fail() writes the file error and returns 0, succeed() clears it. The
   setters should therefore run before the other calls; until then results are still returned, but
   no error number reaches the host. */
#define VX_API __attribute__((visibility("default")))

#define E_NO_SUPPORT 17

typedef short *(*KeldraQuery)(void);

/* Each is a function that returns an address, called anew at every use, so the host decides at
   that moment which variable is written. */
static short *(*g_errno)(void);
static long *(*g_int_errno)(void);
static long *(*g_int2_errno)(void);
static short *(*g_no_lock)(void);
static char **(*g_errmsg)(void);
static KeldraQuery g_implied, g_in_commit, g_in_transaction;

/* Returns 0 so that an entry point can refuse with "return fail()"; those that return a pointer
   drop the value and return NULL. */
static int fail(void) {
  if (g_errno) *g_errno() = E_NO_SUPPORT;
  /* Zeroed along with the new error, so a number left by an earlier operation is not read as its
     detail. */
  if (g_int_errno) *g_int_errno() = 0;
  return 0;
}

static void succeed(void) {
  if (g_errno) *g_errno() = 0;
}

VX_API void vx_SetKeldraInfoFunctions(KeldraQuery implied, KeldraQuery in_commit,
                                      KeldraQuery in_transaction) {
  g_implied = implied;
  g_in_commit = in_commit;
  g_in_transaction = in_transaction;
}

/* Replaces all five at once; passing null for errno_word turns the error reports off without
   changing any return value. */
VX_API void vx_SetCobolErrorFunctions(short *(*errno_word)(void), long *(*int_errno)(void),
                                      long *(*int2_errno)(void), short *(*no_lock)(void),
                                      char **(*errmsg)(void)) {
  g_errno = errno_word;
  g_int_errno = int_errno;
  g_int2_errno = int2_errno;
  g_no_lock = no_lock;
  g_errmsg = errmsg;
}

/* Takes any outer version and returns 1. The error word is cleared only if the accessors were
   handed over first. */
VX_API int vx_init(int outer_version, int32_t *inner_version) {
  (void)outer_version;
  if (inner_version) *inner_version = 1;
  succeed();
  return 1;
}
/* Nothing is undone: the accessors stay set, and calls made after this still report through them. */
VX_API void vx_exit(void) {}
VX_API void vx_init_cfg(void) {}

VX_API int vx_make(const char *name, const char *comment, const char *physical, const char *logical,
                   const char *keys, const char *transaction) {
  (void)name, (void)comment, (void)physical, (void)logical, (void)keys, (void)transaction;
  return fail();
}
VX_API void *vx_open(const char *name, int32_t mode, const char *logical) {
  (void)name, (void)mode, (void)logical;
  fail();
  return NULL;
}
/* No handle is ever given out, so no per-file call can be for a file of
 * this library. */
VX_API int vx_close(void *h) { (void)h; return fail(); }
VX_API int vx_read(void *h, char *r, int k) { (void)h, (void)r, (void)k; return fail(); }
VX_API int vx_next(void *h, char *r) { (void)h, (void)r; return fail(); }
VX_API int vx_previous(void *h, char *r) { (void)h, (void)r; return fail(); }
VX_API int vx_start(void *h, char *r, int k, int s, int m) {
  (void)h, (void)r, (void)k, (void)s, (void)m;
  return fail();
}
VX_API int vx_write(void *h, char *r, int l) { (void)h, (void)r, (void)l; return fail(); }
VX_API int vx_rewrite(void *h, char *r, int l) { (void)h, (void)r, (void)l; return fail(); }
VX_API int vx_delete(void *h, char *r) { (void)h, (void)r; return fail(); }
VX_API int vx_unlock(void *h) { (void)h; return fail(); }
VX_API int vx_info(void *h, int32_t m, char *t) { (void)h, (void)m, (void)t; return fail(); }
VX_API void vx_sync(int32_t v) { (void)v; }
VX_API int vx_remove(const char *n) { (void)n; return fail(); }
VX_API int vx_rename(const char *o, const char *n) { (void)o, (void)n; return fail(); }
VX_API int vx_copy(const char *s, const char *t) { (void)s, (void)t; return fail(); }

/* No sizes are passed, so the caller must provide at least 6, 11 and 2 bytes, terminators
   included. A null pointer skips its text, and extra is left unwritten. */
VX_API void vx_version(char *product, char *file_version, char *interface_version, int32_t zero,
                       int64_t *extra) {
  (void)zero, (void)extra;
  if (product) strcpy(product, "Vexel");
  if (file_version) strcpy(file_version, "12.0.0.360");
  if (interface_version) strcpy(interface_version, "1");
}
VX_API void vx_abilities(unsigned char *ability) {
  /* Adds the two low bits and keeps those the caller had set: 4 becomes 7. */
  if (ability) *ability |= 3;
}
VX_API int vx_execute(const char *file_system, const char *command) {
  (void)file_system, (void)command;
  return 0;
}

/* Begin, commit and rollback keep no state, so they succeed in any order, even a commit without a
   begin. */
VX_API int vx_begin(void) { succeed(); return 1; }
VX_API int vx_commit(int32_t context) { (void)context; succeed(); return 1; }
VX_API int vx_rollback(int32_t context) { (void)context; succeed(); return 1; }
/* Returns 0 without going through fail(), so the error word keeps its earlier value. */
VX_API int vx_recover(void) { return 0; }

VX_API void *vx_XDDOpen(int sign_convention, const char *xdd) {
  (void)sign_convention, (void)xdd;
  fail();
  return NULL;
}
VX_API int vx_XDDCheck(void *check, char *buffer, int length, char *message, int *offset,
                       int *size, int *type) {
  (void)check, (void)buffer, (void)length, (void)message, (void)offset, (void)size, (void)type;
  return fail();
}
/* Ignores its argument and returns 1, so closing the NULL that vx_XDDOpen gives is harmless. */
VX_API int vx_XDDClose(void *check) { (void)check; return 1; }

VX_API int vx_lockerid(int64_t *id) {
  /* A null id gives 0 with the error word untouched. Otherwise the id is that of the calling
     kernel thread, so two threads of one process get different ones. */
  if (!id) return 0;
  *id = (int64_t)syscall(SYS_gettid);
  return 1;
}
