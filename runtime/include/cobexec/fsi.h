/* The file-system interface of the file layer: the table of file systems,
 * its start and stop, the indexed (i_), relative (FSI_r_) and sequential
 * (FSI_s_) entry points over the slots of cobexec/filesys.h, the
 * transactions that go to every file system, and the forwarders of the
 * VEXEL file system to the engine client library loaded by name.
 *
 * Conventions: the entry points return what the slot returns (true or a
 * record length on success, 0 or null with the support library's file error
 * words set on failure). A handle is the one the file system's open gave;
 * its first word is the file system's table, null for the "/dev/null"
 * handles, which the entry points answer themselves. Handles are freed by
 * the close of their file type. One operating-system thread. */
#ifndef COBEXEC_FSI_H
#define COBEXEC_FSI_H

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/filesys.h"

COBEXEC_BEGIN_DECLS

/* The file systems, in this order as the process starts: "KELDR",
 * "VEXEL", "WSPL", "XML"; the fifth entry is always empty. Entries 0 to
 * num_file_systems - 1 are used. */
COBEXEC_API extern FileTableEntry file_table[FILE_TABLE_ENTRIES];
COBEXEC_API extern short num_file_systems;

/* The indexed-file library's table; the spooler's place-holder, which stays
 * empty (the spooler entry is pointed at the screen manager's table). */
COBEXEC_API extern const FileSystemOps k5_dispatch;
COBEXEC_API extern FileSystemOps ws_dispatch;

/* The VEXEL table: the 56 slots and room for eight more, all empty. */
#define VX_DISPATCH_SLOTS 64
typedef struct VexelDispatch {
  FileSystemOps ops;
  void (*spare[VX_DISPATCH_SLOTS - FSI_SLOTS])(void);
} VexelDispatch;
COBEXEC_API extern const VexelDispatch vx_dispatch;

/* The engine client's entry points, bound by name when the VEXEL file
 * system starts (null until then); an entry without a name is not bound. */
typedef struct VexelFunction {
  void (*function)(void);
  const char *name;
} VexelFunction;
#define VX_FUNC_ENTRIES 31
COBEXEC_API extern VexelFunction vx_func[VX_FUNC_ENTRIES];
COBEXEC_API extern VexelFunction vx_errfunc[2];
/* The loaded engine client (dlopen handle), or null. */
COBEXEC_API extern void *ghLib;

/* One element of the external file-name registry: the name the program
 * gave, the file system chosen for it (index into file_table), the name
 * under which that file system is asked, and the file type (1 indexed,
 * 2 relative, 3 sequential). The texts belong to the registry. */
typedef struct ExtFilename {
  char *assign_name;
  int32_t file_system;
  char *external_name;
  int32_t file_type;
} ExtFilename;
/* A support-library dynamic array of ExtFilename kept in ascending byte
 * order of the assign name; null until the first registration. */
COBEXEC_API extern void *ExtFilenameArray;

/* Start and stop of the file systems. i_init and FSI_r_init return true
 * when every file system started; on failure those started before are
 * undone in reverse order and the failing one's error words are kept. */
COBEXEC_API void i_init_cfg(void);
COBEXEC_API int FSI_r_init(void);
COBEXEC_API int i_init(void);
COBEXEC_API void i_exit(void);
COBEXEC_API void FSI_r_exit(void);
COBEXEC_API void i_sync(int value);
COBEXEC_API void i_abilities(unsigned char *ability);
/* The number of file systems; fills the three texts of entry index (each
 * buffer holds 64 bytes; the product name is empty when the entry reports
 * none). *extra is cleared first. */
COBEXEC_API int i_version(char *product, char *file_version, char *interface_version, int index,
                          int64_t *extra);
/* The file system's own result for the command, -1 when no file system of
 * that name (or none with the operation) exists. */
COBEXEC_API int i_execute(const char *file_system, const char *command);

/* Indexed files. */
COBEXEC_API void *i_open(const char *name, int32_t mode, const char *logical);
COBEXEC_API int i_make(const char *name, const char *comment, const char *physical,
                       const char *logical, const char *keys, const char *transaction);
COBEXEC_API int i_close(void *handle);
COBEXEC_API int i_start(void *handle, char *record, int key, int key_size, int mode);
COBEXEC_API int i_read(void *handle, char *record, int key);
COBEXEC_API int i_next(void *handle, char *record);
COBEXEC_API int i_previous(void *handle, char *record);
COBEXEC_API int i_write(void *handle, char *record, int length);
COBEXEC_API int i_rewrite(void *handle, char *record, int length);
COBEXEC_API int i_delete(void *handle, char *record);
COBEXEC_API int i_unlock(void *handle);
/* text: at least 256 bytes; the answer is rewritten into fixed-width
 * fields. */
COBEXEC_API int i_info(void *handle, int32_t mode, char *text);
COBEXEC_API int i_remove(const char *name);
COBEXEC_API int i_rename(const char *old_name, const char *new_name);
COBEXEC_API int i_copy(const char *source, const char *target);

/* Relative files. */
COBEXEC_API void *FSI_r_open(const char *name, int32_t mode, int32_t first, int32_t second,
                             const void *parameters);
COBEXEC_API int FSI_r_make(const char *name, const void *first, const void *second);
COBEXEC_API int FSI_r_close(void *handle);
COBEXEC_API int FSI_r_read(void *handle, char *record, long record_number);
COBEXEC_API int FSI_r_next(void *handle, char *record);
COBEXEC_API int FSI_r_previous(void *handle, char *record);
COBEXEC_API int FSI_r_start(void *handle, long key, int mode);
COBEXEC_API int FSI_r_write(void *handle, char *record, int length, long record_number);
COBEXEC_API int FSI_r_delete(void *handle, long record_number);
COBEXEC_API int FSI_r_rewrite(void *handle, char *record, int length, long record_number);
COBEXEC_API int FSI_r_unlock(void *handle);
COBEXEC_API int FSI_r_info(void *handle, int32_t mode, void *result, long extra);
COBEXEC_API int FSI_r_remove(const char *name);
COBEXEC_API int FSI_r_rename(const char *old_name, const char *new_name);
COBEXEC_API int FSI_r_copy(const char *source, const char *target);

/* Sequential files. */
COBEXEC_API void *FSI_s_open(const char *name, int32_t mode, int32_t a, int32_t b, int32_t c,
                             int32_t d, int64_t e, int32_t f);
COBEXEC_API int FSI_s_make(const char *name, const char *parameters);
COBEXEC_API int FSI_s_close(void *handle, int close_mode);
COBEXEC_API int FSI_s_read(void *handle, char *record);
COBEXEC_API int FSI_s_write(void *handle, char *record, int length, int advancing);
COBEXEC_API int FSI_s_rewrite(void *handle, char *record, int length);
COBEXEC_API long FSI_s_seek(void *handle, long offset, int origin);
COBEXEC_API int FSI_s_info(void *handle, int32_t mode, void *result, long extra);
COBEXEC_API int FSI_s_remove(const char *name);
COBEXEC_API int FSI_s_rename(const char *old_name, const char *new_name);
COBEXEC_API int FSI_s_copy(const char *source, const char *target);

/* Transactions over every file system that takes part. */
COBEXEC_API int i_begin(int value);
COBEXEC_API int i_commit(int context);
COBEXEC_API int i_rollback(int context);
COBEXEC_API int i_recover(void);

/* The file-system interface's configuration variables. */
COBEXEC_API void fsi_init_cfg(void);
/* Writes into target (at least 129 bytes) the XFD name of the file name:
 * the name of the first XFD_MAP pattern that matches, else the file name
 * itself; cut to 128 characters, always terminated. Returns target. */
COBEXEC_API char *A4GetXFDName(char *target, const char *file_name);

/* The VEXEL forwarders (slots of vx_dispatch) and the engine client's
 * other entry points. Each returns 0 (null) with E_NO_SUPPORT set when the
 * engine client's entry is not bound. */
COBEXEC_API int vx_init(int outer_version, int32_t *inner_version);
COBEXEC_API void vx_exit(void);
COBEXEC_API int vx_make(const char *name, const char *comment, const char *physical,
                        const char *logical, const char *keys, const char *transaction);
COBEXEC_API void *vx_open(const char *name, int32_t mode, const char *logical);
COBEXEC_API int vx_close(void *handle);
COBEXEC_API int vx_read(void *handle, char *record, int key);
COBEXEC_API int vx_next(void *handle, char *record);
COBEXEC_API int vx_previous(void *handle, char *record);
COBEXEC_API int vx_start(void *handle, char *record, int key, int key_size, int mode);
COBEXEC_API int vx_write(void *handle, char *record, int length);
COBEXEC_API int vx_rewrite(void *handle, char *record, int length);
COBEXEC_API int vx_delete(void *handle, char *record);
COBEXEC_API int vx_unlock(void *handle);
COBEXEC_API int vx_info(void *handle, int32_t mode, char *text);
COBEXEC_API void vx_sync(int32_t value);
COBEXEC_API int vx_remove(const char *name);
COBEXEC_API int vx_rename(const char *old_name, const char *new_name);
COBEXEC_API void vx_version(char *product, char *file_version, char *interface_version,
                            int32_t zero, int64_t *extra);
COBEXEC_API void vx_abilities(unsigned char *ability);
COBEXEC_API int vx_execute(const char *file_system, const char *command);
COBEXEC_API int vx_copy(const char *source, const char *target);
COBEXEC_API int vx_begin(void);
COBEXEC_API int vx_commit(int32_t context);
COBEXEC_API int vx_rollback(int32_t context);
COBEXEC_API int vx_recover(void);
COBEXEC_API void vx_init_cfg(void);
COBEXEC_API void *vx_XDDOpen(short sign_convention, const char *xdd);
COBEXEC_API int vx_XDDCheck(void *check, char *buffer, int length, char *message, int *offset,
                            int *size, int *type);
COBEXEC_API int vx_XDDClose(void *check);
/* The calling thread's locker id, 0 when the engine client gives none. */
COBEXEC_API int64_t vx_lockerid(void);
/* The "--setenv:NAME=VALUE" arguments into the environment: 0 when there
 * was none, else 1 or -1 as the last one examined was good or not; a bare
 * "--setenv" stops with -1. */
COBEXEC_API int vx_exam_args(int argc, char **argv);

COBEXEC_END_DECLS

#endif
