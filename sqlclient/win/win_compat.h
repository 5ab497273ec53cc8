// Included first in every unit of the Windows build: the Windows headers
// in the order they need (sockets before windows.h), without the macros
// that clash with the library's names, and the few POSIX spellings the
// shared sources use that the Windows C runtime names otherwise.
#ifndef VXSQL_WIN_COMPAT_H
#define VXSQL_WIN_COMPAT_H
#ifndef _WIN32
#error "win_compat.h is for the Windows build"
#endif
// localtime_r and the other reentrant forms of the C runtime.
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <stdint.h>
#include <sys/types.h>
#include "sqlclient/win/posix/win_posix.h"
// The SQL headers' own names for what windows.h defines as macros.
#undef ERROR
#undef DELETE
#undef IN
#undef OUT
#undef interface
#endif
