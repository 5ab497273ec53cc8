// The Windows build's stand-in for <sys/socket.h>: the socket names come from
// WinSock 2 (see win_compat.h).
#pragma once
#include "sqlclient/win/win_compat.h"
