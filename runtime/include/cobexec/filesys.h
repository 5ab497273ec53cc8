/* The file layer's file systems: the dispatch table that every file system
 * supplies and the entry of the runtime's table of file systems.
 *
 * Conventions for every slot: a null slot means the file system lacks the
 * operation. Results are true (non-zero) on success; a failing slot returns
 * 0 (null for a handle) and sets the support library's file error words
 * (Astdlib_f_errno, Astdlib_f_int_errno, Astdlib_f_errmsg). A handle is a
 * block that the file system allocates in its open and frees in its close;
 * after a successful open the runtime writes the file system's table
 * address into the handle's first word and never touches the rest. Record
 * lengths are returned by the reads, 0 on failure. */
#ifndef COBEXEC_FILESYS_H
#define COBEXEC_FILESYS_H

#include <stdint.h>

#include "cobexec/export.h"

COBEXEC_BEGIN_DECLS

#define FSI_SLOTS 56            /* slots of a FileSystemOps */
#define FSI_OUTER_VERSION 3     /* the runtime's interface version, slot 0 */
#define FILE_TABLE_ENTRIES 5    /* entries of file_table, the last always empty */
#define FILE_SYSTEM_NAME_SIZE 6 /* five characters and the terminating zero */

/* The 56 slots in their fixed order; the layout is that of an array of 56
 * function pointers. "delete" is a C++ keyword, so slot 11 is
 * remove_record. */
typedef struct FileSystemOps {
  /* 0 */ int (*init)(int outer_version, int32_t *inner_version);
  /* 1 */ void (*exit)(void);
  /* 2 */ int (*make)(const char *name, const char *comment, const char *physical,
                      const char *logical, const char *keys, const char *transaction);
  /* 3 */ void *(*open)(const char *name, int32_t mode, const char *logical);
  /* 4 */ int (*close)(void *handle);
  /* 5 */ int (*read)(void *handle, char *record, int key);
  /* 6 */ int (*next)(void *handle, char *record);
  /* 7 */ int (*previous)(void *handle, char *record);
  /* 8 */ int (*start)(void *handle, char *record, int key, int key_size, int mode);
  /* 9 */ int (*write)(void *handle, char *record, int length);
  /* 10 */ int (*rewrite)(void *handle, char *record, int length);
  /* 11 */ int (*remove_record)(void *handle, char *record);
  /* 12 */ int (*unlock)(void *handle);
  /* 13 */ int (*info)(void *handle, int32_t mode, char *text);
  /* 14 */ void (*sync)(int32_t argument);
  /* 15 */ int (*remove)(const char *name);
  /* 16 */ int (*rename)(const char *old_name, const char *new_name);
  /* 17 */ void (*version)(char *product, char *file_version, char *interface_version,
                           int32_t zero, int64_t *extra);
  /* 18 */ void (*abilities)(unsigned char *ability);
  /* 19 */ int (*execute)(const char *file_system, const char *command);
  /* 20 */ int (*copy)(const char *source, const char *target);
  /* 21 */ int (*begin)(void);
  /* 22 */ int (*commit)(int32_t context);
  /* 23 */ int (*rollback)(int32_t context);
  /* 24 */ int (*recover)(void);
  /* 25 */ int (*register_procedure)(const char *name, void *routine);
  /* 26 */ void (*init_cfg)(void);
  /* 27 */ int (*r_init)(void);
  /* 28 */ void (*r_exit)(void);
  /* 29 */ int (*r_make)(const char *name, const void *first, const void *second);
  /* 30 */ void *(*r_open)(const char *name, int32_t mode, int32_t first, int32_t second,
                           const void *parameters);
  /* 31 */ int (*r_unlock)(void *handle);
  /* 32 */ int (*r_close)(void *handle);
  /* 33 */ int (*r_read)(void *handle, char *record, long record_number);
  /* 34 */ int (*r_next)(void *handle, char *record);
  /* 35 */ int (*r_previous)(void *handle, char *record);
  /* 36 */ int (*r_start)(void *handle, long key, int mode);
  /* 37 */ int (*r_write)(void *handle, char *record, int length, long record_number);
  /* 38 */ int (*r_delete)(void *handle, long record_number);
  /* 39 */ int (*r_rewrite)(void *handle, char *record, int length, long record_number);
  /* 40 */ int (*r_remove)(const char *name);
  /* 41 */ int (*r_rename)(const char *old_name, const char *new_name);
  /* 42 */ int (*r_copy)(const char *source, const char *target);
  /* 43 */ int (*r_info)(void *handle, int32_t mode, void *result, long extra);
  /* 44 */ int (*s_make)(const char *name, const char *parameters);
  /* 45 */ void *(*s_open)(const char *name, int32_t mode, int32_t a, int32_t b, int32_t c,
                           int32_t d, int64_t e, int32_t f);
  /* 46 */ int (*s_close)(void *handle, int close_mode);
  /* 47 */ int (*s_read)(void *handle, char *record);
  /* 48 */ int (*s_write)(void *handle, char *record, int length, int advancing);
  /* 49 */ int (*s_rewrite)(void *handle, char *record, int length);
  /* 50 */ int (*s_remove)(const char *name);
  /* 51 */ int (*s_rename)(const char *old_name, const char *new_name);
  /* 52 */ int (*s_copy)(const char *source, const char *target);
  /* origin: 1 the current position, 2 the end. */
  /* 53 */ long (*s_seek)(void *handle, long offset, int origin);
  /* 54 */ int (*s_info)(void *handle, int32_t mode, void *result, long extra);
  /* The open file's XfdRecord, or null. */
  /* 55 */ void *(*trigger_dictionary)(void *handle);
} FileSystemOps;

/* The relative-file slots (27 to 43) of a file system that keeps no
 * relative files, every one empty, in slot order: one part of a table's
 * designated initializer, between init_cfg and s_make. */
#define FSI_NO_RELATIVE_SLOTS                                                           \
  .r_init = 0, .r_exit = 0, .r_make = 0, .r_open = 0, .r_unlock = 0, .r_close = 0,      \
  .r_read = 0, .r_next = 0, .r_previous = 0, .r_start = 0, .r_write = 0, .r_delete = 0, \
  .r_rewrite = 0, .r_remove = 0, .r_rename = 0, .r_copy = 0, .r_info = 0

/* One entry of the runtime's table of file systems. While deferred is set
 * the file system has not been started; its first use starts it. */
typedef struct FileTableEntry {
  const FileSystemOps *dispatch;
  char name[FILE_SYSTEM_NAME_SIZE];
  unsigned char deferred;
  unsigned char filler;
} FileTableEntry;

COBEXEC_END_DECLS

#endif
