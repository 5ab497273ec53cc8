/* The COBOL runtime's entry points of the VEXEL file system and the bridge
 * to the runtime's error words: the runtime hands over its accessors once,
 * starts each thread with vx_init and then calls one entry per file
 * statement; every result comes back as a word plus the three error words.
 * Threads: each runtime thread has its own record (at most 128 at once);
 * the accessors are written before any thread starts. */
#ifndef VEXEL_VXCBFSI_H
#define VEXEL_VXCBFSI_H

#include <pthread.h>
#include <stdint.h>

#include "vexel/vxcbconf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The interface's error record: at the head of every connection and every
 * reply block, so its 12-byte layout is fixed. */
typedef struct tagVX_ERROR {
  int16_t logical; /* logical error code, 0 = none (VXERR_...) */
  int16_t reserved;
  int32_t vexel;  /* the engine's error code */
  int32_t system; /* the operating system's error code */
} VX_ERROR;

#define VXERR_LAST 51
/* The texts of the logical codes 0..51, "" for the codes without one. */
extern const char *const vxcb_error[VXERR_LAST + 1];

typedef int16_t *(*p_Astdlib_f_errno)(void);
typedef int64_t *(*p_Astdlib_f_int_errno)(void);
typedef int64_t *(*p_Astdlib_f_int2_errno)(void);
typedef int16_t *(*p_Astdlib_f_no_lock)(void);
typedef char **(*p_Astdlib_f_errmsg)(void);
typedef int16_t *(*p_Akeldra_i_query)(void);

extern p_Astdlib_f_errno pAstdlib_f_errno;
extern p_Astdlib_f_int_errno pAstdlib_f_int_errno;
extern p_Astdlib_f_int2_errno pAstdlib_f_int2_errno;
extern p_Astdlib_f_no_lock pAstdlib_f_no_lock;
extern p_Astdlib_f_errmsg pAstdlib_f_errmsg;
extern p_Akeldra_i_query pAkeldra_i_implied_transaction, pAkeldra_i_in_commit,
    pAkeldra_i_in_transaction;

/* Set once by the runtime, before vx_init; any accessor may be null. */
void vx_SetCobolErrorFunctions(p_Astdlib_f_errno _errno, p_Astdlib_f_int_errno _int_errno,
                               p_Astdlib_f_int2_errno _int2_errno, p_Astdlib_f_no_lock _no_lock,
                               p_Astdlib_f_errmsg _errmsg);
void vx_SetKeldraInfoFunctions(p_Akeldra_i_query _implied_transaction,
                               p_Akeldra_i_query _i_in_commit, p_Akeldra_i_query _i_in_transaction);

/* The calling thread's words: the runtime's when it gave an accessor, else
 * the thread record's, else the process-wide fallbacks (19, -1, 0,
 * "Internal error"). The message buffer is always the interface's own. */
int16_t *vxAstdlib_f_errno(void);
int64_t *vxAstdlib_f_int_errno(void);
int64_t *vxAstdlib_f_int2_errno(void);
int16_t *vxAstdlib_f_no_lock(void);
char **vxAstdlib_f_errmsg(void);
int16_t *vxAkeldra_i_implied_transaction(void);
int16_t *vxAkeldra_i_in_commit(void);
int16_t *vxAkeldra_i_in_transaction(void);

/* Copies err into the words given (the internal words sign-extended) and
 * msg into errmsg (at most 255 characters, terminated). */
void vx_geterr(int16_t *_errno, int64_t *int_errno, int64_t *int2_errno, char *errmsg,
               const VX_ERROR *err, const char *msg);
/* The same with 32-bit internal words. */
void vxcbGetError(int16_t *_errno, int32_t *int_errno, int32_t *int2_errno, char *errmsg,
                  const VX_ERROR *err, const char *msg);
/* Fills err (null: only the message copy); zero engine and system codes
 * are completed from the calling thread's current engine instance. */
void vxcbSetError(VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system, char *errmsg,
                  const char *msg);
/* Map the calling thread's connection error into the runtime's words and
 * return the result given. */
int32_t vx2fsi(int32_t handle, int32_t n, int32_t intf);
void *vx2fsip(int32_t handle, void *p, int32_t intf);
void vxerr2fsi(int32_t handle, int32_t intf);

/* The process-wide interface environment. */
typedef struct tagKOBENV {
  INTFTYPE intf;
  int8_t is_vxutil;
} KOBENV;

struct tagVX_INIT;
struct tagVX_FILE;

/* One runtime thread's record, in its slot of vx_connection. */
typedef struct tagMT_INIT {
  struct tagVX_INIT *conn;
  int32_t status;
  void *pointer;
  int16_t _errno;
  int64_t _int_errno;
  int64_t _int2_errno;
  int16_t _no_lock;
  char *_errmsg; /* 256 bytes */
  int16_t _implied_transaction;
  int16_t _in_commit;
  int16_t _in_transaction;
  int32_t taskcnt; /* task serialisation, set by a host; the interface keeps 0 */
  pthread_mutex_t taskmtx;
  int32_t taskext;
} MT_INIT;

#define VX_MAX_THREADS 128
extern MT_INIT **vx_connection;
extern KOBENV fsienv;

/* The handle vx_open gives out (16 bytes); the runtime owns the first word. */
typedef struct tagZAK_FILE {
  int64_t not_used;
  struct tagVX_FILE *file;
} ZAK_FILE;

/* The entry points (the runtime binds these by name). */
int32_t vx_init(int32_t outer_vers, int32_t *inner_vers);
int32_t vx_init2(int32_t outer_vers, int32_t *inner_vers, KOBCONF *conf);
void vx_exit(void);
void vx_exit2(int32_t exitcnf);
int32_t vx_initsrv(int32_t called_externally);
int32_t vx_exitsrv(int32_t called_externally);
int32_t vx_make(const char *name, const char *comment, const char *p_parms, const char *l_parms,
                const char *keys, const char *trans);
int32_t vx_make2(const char *name, const char *comment, const char *p_parms, const char *l_parms,
                 const char *keys, const char *trans, char signconv);
void *vx_open(const char *name, int32_t mode, const char *l_parms);
void *vx_open2(const char *name, int32_t mode, const char *l_parms, char signconv);
int32_t vx_close(void *handle);
uint32_t vx_read(void *handle, char *rec, int32_t keynum);
uint32_t vx_next(void *handle, char *rec);
uint32_t vx_previous(void *handle, char *rec);
int32_t vx_start(void *handle, char *rec, int32_t keynum, int32_t keysize, int32_t mode);
int32_t vx_write(void *handle, char *rec, uint32_t len);
int32_t vx_rewrite(void *handle, char *rec, uint32_t len);
int32_t vx_delete(void *handle, char *rec);
int32_t vx_unlock(void *handle);
int32_t vx_info(void *handle, int32_t mode, char *result);
void vx_sync(int32_t mode);
int32_t vx_remove(const char *name);
int32_t vx_rename(const char *from, const char *to);
int32_t vx_copy(const char *from, const char *to);
/* Fills the buffers given: "Plexidor VexelKOB", "3.0.2.954-230625" twice;
 * returns 1. */
int32_t vx_version(char *name, char *file_version, char *int_version, int32_t system_id,
                   int64_t *system_num);
void vx_abilities(unsigned char *ab);
int32_t vx_execute(const char *filesys, const char *command);
int32_t vx_begin(void);
int32_t vx_commit(int32_t context);
int32_t vx_rollback(int32_t unused);
int32_t vx_recover(void);
KOBENV *vx_init_cfg(void);
int32_t vx_lockwait(int32_t value);
/* Run-time configuration edits (vxl_config); the pointer belongs to the
 * configuration. */
void *vx_config(int32_t op, KOBCONF *conf, void *item, int32_t argc, char **argv);
int32_t vx_sqlinfo(void *handle, char *xml, char sign);
int32_t vx_sqllink(const char *filname, const char *dbname, const char *symname,
                   const char *adminpw, const char *tblowner, char grantpub, const char *prefix);
int32_t vx_sqlunlink(const char *filname, const char *dbname, const char *symname,
                     const char *adminpw, const char *tblowner, const char *prefix);
int32_t vx_getthreadid(void);
void vx_setthreadid(int32_t owner);
int32_t vx_LibType(void);
int32_t vx_lockerid(int64_t *lockerid);
unsigned long vx_logons(void);

/* Comma-separated decimal fields into arr[0..num-1]; the rest of the text,
 * or null when it ended within or right after them. */
char *vx_extract_parms(char *str, int32_t *arr, int32_t num);
/* Task serialisation of Ilvar hosts: 1 done (or nothing to do), 0 refused. */
int32_t vx_serthrd(int32_t handle, int32_t intf);
int32_t vx_unserthrd(int32_t handle, int32_t intf);

#ifdef __cplusplus
}
#endif
#endif
