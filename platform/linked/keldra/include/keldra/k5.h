/* Indexed files of the Keldra library: the "KELDR" file system's calls.
 *
 * Conventions: a call reports failure by 0 (or null) with the file error
 * words of the support library set (Astdlib_f_errno and the others); a
 * successful call clears the error word, except 101 (duplicate alternate
 * key: a read whose next record has the same key, a write whose record
 * does) and 100 (an open of a file not closed properly). Errors: 2 bad
 * argument, 3 too many files, 5 record locked, 6 broken, 7 duplicate key,
 * 8 not found or end, 9 no current record, 10 disk full, 11 file locked,
 * 13 not a Keldra file or layout mismatch, 14 no memory, 15 missing,
 * 16 permission, 17 not supported, 18 too many locks. */
#ifndef KELDRA_K5_H
#define KELDRA_K5_H

#include <stdint.h>

#ifndef KELDRA_API
#define KELDRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Open-mode bits of k5_open (the low two bits: 0 input, 1 output, 2 i-o,
 * 3 extend). */
#define K5_MODE_MASK 0x3
#define K5_MULTIPLE_LOCKS 0x10
#define K5_CHECK 0x100       /* open for a check: passed, no effect */
#define K5_EXCLUSIVE 0x200
#define K5_MASS_UPDATE 0x600 /* exclusive, writes held back until close */
#define K5_BULK 0x8600       /* mass update, alternate keys built at close */
#define K5_ROLLBACK 0x4000

/* The library's per-key record in a handle. */
typedef struct K5KeyInfo {
  uint8_t height; /* index tree levels, 1 for a lone leaf */
  uint8_t segments;
  uint8_t duplicates;
  uint8_t reserved;
  uint16_t size;
  uint16_t sizes[16];
  uint32_t offsets[16];
} K5KeyInfo;

/* A handle. The runtime writes its dispatch table into the first word; the
 * library never reads it. The other members are refreshed by every call
 * and are for reading only. */
typedef struct K5Handle {
  void *dispatch;
  int16_t version;
  int16_t rec_header_len;
  int32_t min_rec;
  int32_t max_rec;
  int32_t num_keys;
  int64_t max_data_segment;  /* segments numbered from 0 */
  int64_t max_index_segment;
  const int32_t *data_segment_sizes;
  const int32_t *index_segment_sizes;
  const K5KeyInfo *keys;
  int32_t first_deleted_pos;
  int16_t first_deleted_seg;
  int32_t first_abandoned_pos;
  int16_t first_abandoned_seg;
  uint8_t compressed;
  uint8_t encrypted;
  const unsigned char *collate; /* 256 weights, or null */
  void *file;                   /* the library's own state */
} K5Handle;

typedef struct K5DuplicateRecord {
  void *handle;
  const char *record;
  uint32_t length;
} K5DuplicateRecord;
typedef void (*K5DuplicateFunc)(K5DuplicateRecord *record);

typedef struct K5ProgressRecord {
  void *handle;       /* the open file whose keys are being built */
  uint32_t key;       /* key being built, from 0 */
  uint32_t key_count;
  uint64_t done;      /* records of this key done */
  uint64_t total;
} K5ProgressRecord;
typedef void (*K5ProgressFunc)(K5ProgressRecord *record);
/* Asked whether to keep trying a file that other users keep busy (file
 * name); non-zero retries. */
typedef int (*K5QueryRetryFunc)(const char *name);

/* Slots of the file-system table. */
KELDRA_API int k5_init_vers(int outer_vers, int *inner_vers);
KELDRA_API int k5_init(void);
KELDRA_API void k5_exit(int status);
/* comment and table may be null; table: 256 collating weights. */
KELDRA_API int k5_make(const char *name, const char *comment, const char *storage,
                       const char *params, const char *keys, const unsigned char *table);
/* The handle is freed by k5_close. */
KELDRA_API void *k5_open(const char *name, int mode, const char *params);
KELDRA_API int k5_close(void *handle);
/* A handle kept idle for its next use: its record locks go, and once every
 * handle of the file in the process is parked, another process's open,
 * remove, rename or make makes the process give up its hold of the file
 * (within a few milliseconds). k5_unpark before the handle's next call:
 * 0 with error 15 when the name no longer leads to the same file (removed,
 * renamed, made again), which then is never read through the handle (it
 * can only be closed). An exclusive open is not parked. */
KELDRA_API int k5_park(void *handle);
KELDRA_API int k5_unpark(void *handle);
/* Reads return the record length, 0 on failure. */
KELDRA_API int k5_read(void *handle, char *record, int key);
KELDRA_API int k5_next(void *handle, char *record);
KELDRA_API int k5_previous(void *handle, char *record);
/* mode: 0 equal, 1 not less, 2 greater, 3 less, 4 not greater; size 0 is
 * the whole key. */
KELDRA_API int k5_start(void *handle, char *record, int key, int size, int mode);
/* length 0: the file's maximum record size. */
KELDRA_API int k5_write(void *handle, char *record, int length);
KELDRA_API int k5_rewrite(void *handle, char *record, int length);
KELDRA_API int k5_delete(void *handle, char *record);
KELDRA_API int k5_unlock(void *handle);
/* selector -1 sizes, -2 storage, -3 comment, -4 record count, -5 collating
 * table (256 bytes), -7 segment counts "data,index", -8 a segment's file
 * name (in: the kind byte K_SEGMENT_DATA or K_SEGMENT_INDEX, then the
 * segment's number from 1 in decimal), -10 the format version, -12 file
 * id, n >= 0 key n; buffer: at least 256 bytes (245 for a key). */
KELDRA_API int k5_info(void *handle, int selector, char *buffer);
/* value -1: write out everything held back and flush every open file to
 * the disk; 0: write out what exclusive opens and sequential buffers hold
 * back; 1: only what mass-update opens hold back; 2: remote files (none
 * here). */
KELDRA_API void k5_sync(int value);
KELDRA_API int k5_remove(const char *name);
KELDRA_API int k5_rename(const char *old_name, const char *new_name);
KELDRA_API void k5_version(char *product, char *file_version, char *interface_version,
                           int zero, int64_t *word);
KELDRA_API void k5_abilities(unsigned char *abilities);
KELDRA_API int k5_execute(const char *file_system, const char *command);
KELDRA_API int k5_copy(const char *source, const char *target);
KELDRA_API int k5_begin(void);
KELDRA_API int k5_commit(int context);
KELDRA_API int k5_rollback(int context);
KELDRA_API int k5_recover(void);
KELDRA_API void k5_init_cfg(void);

/* Callbacks and hooks; each registration returns the previous routine. */
KELDRA_API K5ProgressFunc k5_register_progress(K5ProgressFunc routine);
KELDRA_API K5DuplicateFunc k5_register_duplicate(K5DuplicateFunc routine);
KELDRA_API K5QueryRetryFunc k5_register_query_retry(K5QueryRetryFunc routine);
/* Hundredths of a second that the next read waits for a locked record
 * (-1 or 0: no wait), as the runtime last set it. */
KELDRA_API int32_t *Akeldra_s_timeout(void);
/* Keeps routine under name for the life of the process (a later one of the
 * same name replaces it); the list ends with a null pair. 0 when kept. */
KELDRA_API int AKeldraRegisterProcedure(const char *name, void *routine);

/* Older forms (not supported yet: file error 17). */
KELDRA_API int k2_make(const char *name, const char *storage, const char *record);
/* type: the type word of the oldest file-list form, passed as written. */
KELDRA_API int k_make(const char *name, const char *params, const char *type);

/* Utility support. */
KELDRA_API void ki_error(const char *name);
/* Writes the index trees of the open file into the file "k_tree". */
KELDRA_API int ki_dump(void *handle);
/* Sets one field of the header of a file that the handle holds exclusively
 * for input (0x200, low bits 0), on the disk and in the library's own header,
 * so that no open writes the old value back: KO_MAX_RECORD (value: from the
 * minimum record size to K_MAX_RECORD, not cutting a key), KO_COMMENT (text:
 * its first 30 characters, zero-padded), KO_USERS (value), KO_DATA_STAMP
 * (segment 1 to the highest) and KO_INDEX_STAMP (segment 0 to the highest;
 * value: the stamp). The header is written back from its start over
 * K_lengths. The main header's stamp is the library's (every header it
 * writes carries K_FORMAT_STAMP).
 * 1 on success; 0 with 2 (bad handle, mode, field or value), 6 (a segment
 * header that is not one) or the system's error. */
KELDRA_API int ki_set_header(void *handle, int field, int segment, uint32_t value, const char *text);

/* Flags: open the data without the index; a read of the indexed-file
 * utility; open a file not closed properly without asking. */
KELDRA_API extern int k_open_no_index;
KELDRA_API extern int k_kutil;
KELDRA_API extern int bKForceOpen;

#ifdef __cplusplus
}
#endif

#endif
