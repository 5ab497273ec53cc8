// The Windows build's stand-in for <termios.h>: what the shared sources use of
// it is in win_posix.h.
#pragma once
#include "sqlclient/win/win_compat.h"
