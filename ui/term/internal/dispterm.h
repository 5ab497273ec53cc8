// The separate display terminal inside the library: the place of the pipes
// and the checks both runtimes make on it, and the pieces of the protocol.
#pragma once

#include <stddef.h>
#include <sys/types.h>

// The base path of the display terminal's pipes for a terminal device
// ("/dev/pts/3" or "pts/3"): the support library's pipe name put into a
// directory of the user's own beside it ("/tmp/zakdbg.UID/zakpts3"), so
// that no other user can plant, read or write the pipes. With make the
// directory is made (mode 0700) when missing. 0, or -1 with errno: EACCES
// when the directory is not a directory of this user reachable by it alone
// (a link, another owner, group or other access), ENAMETOOLONG when the
// path does not fit, ENOENT when it is missing and make is 0.
int Wdisplay_pipe_base(const char *device, char *base, size_t room, int make);
// 1 when path is a named pipe of this user (not followed when a link), 0
// when nothing is there, -1 when something else is.
int Wown_fifo(const char *path);

// The emulator's "-S" argument: the last two characters of the slave's
// name (exchanged when the first is "/") and the master's descriptor;
// "/dev/pts/5" and 3 give "-S5/3".
void Wemulator_slave_arg(const char *slave, int master, char *out, size_t room);

// The settings the display runtime may send: one of the seven names of the
// protocol, "=" and a value of at most kSettingValueMax bytes.
constexpr size_t kSettingValueMax = 1024;
constexpr int kSettingsMax = 11;
bool Wsetting_accepted(const char *text, size_t length);

// The pause between two tries to open or read the application's pipes, in
// milliseconds (1000; tests shorten it).
extern int Wdisplay_retry_ms;
// The display runtime's process id, or the emulator's; 0 when none.
pid_t Wdisplay_pid(void);
