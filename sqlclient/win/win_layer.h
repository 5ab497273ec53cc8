// The Windows forms of the SQL client's operating-system layer that the
// socket layer, the shared-memory session and the driver's start-up share.
#ifndef VXSQL_WIN_LAYER_H
#define VXSQL_WIN_LAYER_H
#include <stdarg.h>
#include <stdint.h>

#include "sqlclient/win/win_compat.h"

namespace vxsql {

// Non-blocking (FIONBIO 1) and blocking mode; 0, or -1 on failure.
int os_set_blockoff(int64_t s, unsigned long *mode);
int os_set_blockon(int64_t s, unsigned long *mode);
// connect; on a would-block start with seconds not 0, waits that long for
// the socket to become writable: 0 connected, -1 otherwise (WSAETIMEDOUT
// when no error is pending).
int os_connect_timed(int64_t s, const struct sockaddr *address, socklen_t length, int seconds);
int os_select(const int64_t *rd, int nrd, const int64_t *wr, int nwr, const int64_t *er, int ner, int seconds);
// WinSock 2.2 for the process: 1 started, 0 the start failed, -1 another
// version was granted (message written, sockets left unstarted).
int start_sockets();
void stop_sockets();
bool sockets_started();
// This machine's host name (gethostname, or the test hook's).
int host_name(char *out, int size);
// Test hooks in place of WSAStartup and gethostname; null restores them.
void os_set_socket_hooks(int(WSAAPI *startup)(WORD, LPWSADATA), int(WSAAPI *get_host_name)(char *, int));
// HKLM\SOFTWARE\Plexidor\Vexelon SQL, value DEFAULT_DIR, into a 512-byte
// buffer: 0, or -1.
int os_get_default_dir(char *out);
void os_report_error(const char *where, const char *format, ...);

}  // namespace vxsql

#endif
