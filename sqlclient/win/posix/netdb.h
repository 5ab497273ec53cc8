// The Windows build's stand-in for <netdb.h>: the socket names come from
// WinSock 2 (see win_compat.h).
#pragma once
#include "sqlclient/win/win_compat.h"
