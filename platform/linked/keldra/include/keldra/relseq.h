/* Relative and sequential files of the Keldra library.
 *
 * Conventions as for indexed files (keldra/k5.h): failure is 0 or null with
 * the support library's file error words set; success clears them. Reads
 * return the record's length plus 1 (so that an empty record is not a
 * failure), 0 on failure. Open words: the low two bits 0 input, 1 output,
 * 2 i-o, 3 extend; 0x10 multiple record locks; 0x200 exclusive (0x600 and
 * 0x8600 include it): another process or handle then gets 11; 0x800 a
 * device (no seek, no create); other bits are accepted and ignored.
 * Errors: 2 bad argument or record number, 3 too many files, 4 wrong open
 * mode, 5 record locked, 6 damaged record, 7 record exists, 8 not found or
 * end, 9 no position or no record read, 10 disk full, 11 file locked,
 * 12 bad record length, 13 not a relative file or other sizes, 15 missing,
 * 16 permission, 17 not possible on a device or command, 18 too many locks.
 * Handles are freed by Ar_close and As_close. */
#ifndef KELDRA_RELSEQ_H
#define KELDRA_RELSEQ_H

#include <stdint.h>

#ifndef KELDRA_API
#define KELDRA_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

KELDRA_API int Ar_init(void);
KELDRA_API void Ar_exit(void);
/* params: the text "max,min" (the larger number is the maximum; one number
 * makes fixed-length records); more is not used. */
KELDRA_API int Ar_make(const char *name, const void *params, const void *more);
/* max 0 takes the file's; another maximum than the file's gives 13. */
KELDRA_API void *Ar_open(const char *name, int mode, int max, int min, const void *params);
KELDRA_API int Ar_unlock(void *handle);
KELDRA_API int Ar_close(void *handle);
/* Record numbers from 0; on success Astdlib_r_recno holds the number. */
KELDRA_API int Ar_read(void *handle, char *record, long number);
KELDRA_API int Ar_next(void *handle, char *record);
KELDRA_API int Ar_previous(void *handle, char *record);
/* mode: 0 equal, 1 not less, 2 greater, 3 less, 4 not greater. */
KELDRA_API int Ar_start(void *handle, long number, int mode);
/* number -1: one past the highest record (at least 1); length 0: the
 * maximum. Rewrite and delete: number 0 is the record last read. */
KELDRA_API int Ar_write(void *handle, char *record, int length, long number);
KELDRA_API int Ar_delete(void *handle, long number);
KELDRA_API int Ar_rewrite(void *handle, char *record, int length, long number);
KELDRA_API int Ar_remove(const char *name);
KELDRA_API int Ar_rename(const char *old_name, const char *new_name);
KELDRA_API int Ar_copy(const char *source, const char *target);
/* mode -1 "max,min", -4 the record count, -12 the file id: text into the
 * buffer result of value bytes (64 when value is 0 or less). */
KELDRA_API int Ar_info(void *handle, int mode, void *result, long value);

/* params: "max,K,block" with the record kind as one byte K (0xFF to 0xFC),
 * or "a,b"; makes an empty file. */
KELDRA_API int As_make(const char *name, const char *params);
/* kind -1 fixed, -2 variable, -3 line sequential, -4 print; block: the
 * buffer size (0: A_SEQ_DEFAULT_BLOCK_SIZE; a size of 0 writes each record
 * at once); padding -1 or the byte that pads short fixed records; pipe:
 * the address of a command run through the shell (read for input, written
 * for output), or 0; flags: accepted. */
KELDRA_API void *As_open(const char *name, int mode, int max, int kind, int block, int padding,
                         int64_t pipe, int flags);
/* A command that exited with another status than 0 gives 1 here, with its
 * status in Astdlib_f_int_errno. */
KELDRA_API int As_close(void *handle, int mode);
/* Line-sequential records come without their line end; a line longer than
 * the maximum comes as several records. */
KELDRA_API int As_read(void *handle, char *record);
/* advance: print files n > 0 lines after, -n before, 10000 and -10000 a
 * form feed after or before; length 0 writes the advance alone. */
KELDRA_API int As_write(void *handle, char *record, int length, int advance);
KELDRA_API int As_rewrite(void *handle, char *record, int length);
KELDRA_API int As_remove(const char *name);
KELDRA_API int As_rename(const char *old_name, const char *new_name);
KELDRA_API int As_copy(const char *source, const char *target);
/* offset in bytes; origin 0 start, 1 current, 2 end; a seek before the
 * start leaves no position (the next read gives 9). 1 on success. */
KELDRA_API long As_seek(void *handle, long offset, int origin);
/* mode -1 "max,min,kind", -4 the record count, -12 the file id. */
KELDRA_API int As_info(void *handle, int mode, void *result, long value);

#ifdef __cplusplus
}
#endif

#endif
