/* The XML library's file system: the dispatch table that the runtime's file
 * layer links against as the "XML" file system. */
#ifndef ZXML_XMLFS_H
#define ZXML_XMLFS_H

#include <stdint.h>

#define ZXML_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

#define ZXML_DISPATCH_SLOTS 56

/* The file error number a slot sets for an operation the library does not
 * offer yet (the runtime's E_NO_SUPPORT). */
#define ZXML_E_NO_SUPPORT 17

/* The 56 slots in the file layer's order. Slot error policy: a failing slot
 * returns 0 (null for a handle) and sets the support library's file error
 * word; the start and end slots (init, exit, init_cfg, r_init, r_exit, sync,
 * version, abilities, register_procedure) succeed and do nothing more,
 * every file operation fails with ZXML_E_NO_SUPPORT until it is built. */
typedef struct ZxmlDispatch {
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
  /* 29 */ int (*r_make)(const char *name, void *first, void *second);
  /* 30 */ void *(*r_open)(const char *name, int32_t mode, int32_t first, int32_t second,
                           void *parameters);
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
  /* 44 */ int (*s_make)(const char *name, void *parameters);
  /* 45 */ void *(*s_open)(const char *name, int32_t mode, int32_t a, int32_t b, int32_t c,
                           int32_t d, int64_t e, int32_t f);
  /* 46 */ int (*s_close)(void *handle, int close_mode);
  /* 47 */ int (*s_read)(void *handle, char *record);
  /* 48 */ int (*s_write)(void *handle, char *record, int length, int advancing);
  /* 49 */ int (*s_rewrite)(void *handle, char *record, int length);
  /* 50 */ int (*s_remove)(const char *name);
  /* 51 */ int (*s_rename)(const char *old_name, const char *new_name);
  /* 52 */ int (*s_copy)(const char *source, const char *target);
  /* 53 */ long (*s_seek)(void *handle, long offset, int origin);
  /* 54 */ int (*s_info)(void *handle, int32_t mode, void *result, long extra);
  /* 55 */ void *(*trigger_dictionary)(void *handle);
} ZxmlDispatch;

ZXML_API extern const ZxmlDispatch xml_dispatch;

#ifdef __cplusplus
}
#endif

#endif
