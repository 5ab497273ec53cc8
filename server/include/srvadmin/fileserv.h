/* libsrvadmin: the OS-file requests a server serves for a logged-in client
 * (descriptors, streams, file information, listings, removal and
 * directories, codes 101 to 113 and 121 to 132). Every file call runs
 * under the run-as-mapped-user bracket; open files and listings are
 * handles owned by the connection that opened them. One thread. */
#ifndef SRVADMIN_FILESERV_H
#define SRVADMIN_FILESERV_H

#include "kelmo/ags.h"
#include "srvadmin/srvadmin.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the file handle type (the run loop, before serving); 1, or 0
 * when the type cannot be declared. */
SRVADMIN_API int srv_files_start(void);
/* Closes every open file and listing and frees the type. */
SRVADMIN_API void srv_files_end(void);
/* Closes the files and listings of one connection (its record going away). */
SRVADMIN_API void srv_files_release(AHandle connection);
/* 1 when code is an OS-file request: it has then been answered. 0 for any
 * other code (nothing sent). */
SRVADMIN_API int srv_file_request(AHandle connection, int code, const char *payload, long length);
/* The access decision for a client: mode 0 read, 1 write (create), 2 read
 * and write, 3 write to an existing or new file. 1 allows; 0 refuses with
 * errno and the file error word set (15 no such file, else 16). */
SRVADMIN_API int rcl_check_access(AHandle connection, const char *path, int mode);

#ifdef __cplusplus
}
#endif
#endif
