/* The user's machine through the display host: its printers, files,
 * programs, routines and sounds, and the automatic update of the display
 * host. Every form sends its request in the busy bracket and, where it
 * wants an answer, waits; a lost connection during a wait ends the run. */
#ifndef ZAKTERM_THINCLIENT_H
#define ZAKTERM_THINCLIENT_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* ---- Printers ---- */
/* One printer-routine operation as TC_SPOOLER (codes below 100) or
 * TC_SPOOLER2: the display host's result; -1 for a missing or too small
 * record or a request that failed; 0 for unknown codes and the printer
 * settings (5 to 7). The record is the caller's; count is its size (number
 * when count is 0), and answers are copied only inside it. */
ZAKTERM_API int Athinapp_spooler(int code, int64_t number, int64_t count, void *record);

/* ---- Files of the display host's machine ---- */
/* Copies a file with at least one side on the display host's machine: 1
 * when it arrived whole, 0 on failure (Athinapp_copy_error says why). */
ZAKTERM_API int Athinapp_c_copy(const char *source, const char *destination, int source_on_client,
                                int destination_on_client, int delete_source, int flag4);
/* Why the last client copy failed (0: it did not). */
ZAKTERM_API int Athinapp_copy_error(void);
/* name given: changes the display host's directory; null: asks for it, and
 * *output (when given) gets a text owned by this library, valid until the
 * next call. The display host's status (0 success); -1 when the request
 * could not be made or no answer came. */
ZAKTERM_API int Athinapp_c_chdir(const char *name, const char **output);
/* The display host's status; on success the 16 bytes of the file
 * information go to information. -1 when no usable answer came. */
ZAKTERM_API int Athinapp_c_fileinfo(const char *name, void *information);
/* The display host's byte (nonzero: done); 0 when not sent or not answered. */
ZAKTERM_API int Athinapp_c_del_file(const char *name, int flag);
ZAKTERM_API int Athinapp_c_mkdir(const char *name, int flag);
ZAKTERM_API int Athinapp_c_rmdir(const char *name, int flag);
/* A listing of the display host's directory: the listing handle, 0 on
 * failure. next: 1 with the name (cut to name_size) and the entry (the
 * directory-entry record of Areaddir) filled, 0 at the end or on failure.
 * close: 1 unless the display host reported a failure. */
ZAKTERM_API uint32_t Athinapp_c_listdir_open(const char *directory, const char *pattern);
ZAKTERM_API int Athinapp_c_listdir_next(uint32_t handle, char *name, int name_size, void *entry);
ZAKTERM_API int Athinapp_c_listdir_close(uint32_t handle);
/* TC_CACHE_FILE from the display host: answers the file's block count and
 * size and sends its blocks when the display host's copy is out of date. */
ZAKTERM_API void Athinapp_cache_file(int responseId, unsigned char *payload, int32_t length);
/* TC_C_COPY from the display host: the upload's block count, size and
 * status for the copy waiting under the response id. */
ZAKTERM_API void Athinapp_c_copy_answer(int responseId, const unsigned char *payload, int32_t length);

/* ---- Programs, routines and sounds ---- */
/* The display host's int32; -1 when not sent or not answered. */
ZAKTERM_API int Athinapp_start_program(const char *command_line, int32_t flags);
/* Cancels a routine of the display host; 1 when sent. */
ZAKTERM_API int Athinapp_cancel(const char *name, int flag);
/* 1 when the sound must be sent to the display host as a file, 0 when it
 * plays it by name (the system sounds) or there is nothing to play. */
ZAKTERM_API int Athin_download_sound(const char *name);

/* ---- Automatic update ---- */
/* Sends a file of this side to the display host's machine: the display
 * host's byte on success, 0 on failure (Athinapp_copy_error gives the
 * update answer code). */
ZAKTERM_API int athinapp_download_file(const char *serverPath, const char *clientPath, int ask);
/* TC_AUTO_UPDATE from the display host. */
ZAKTERM_API void athinapp_auto_update(int responseId, const unsigned char *payload, int32_t length);
/* TC_AUTO_UPDATE_LOG from the display host: its name and its log. */
ZAKTERM_API void Athinapp_receive_update_log(const unsigned char *payload, int32_t length);

ZAKTERM_END_DECLS

#endif
