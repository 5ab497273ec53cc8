// Running commands for the runtime and its library routines.
#pragma once

// The buffer a background command is formed in, " &" included.
constexpr int kStartProgramBuffer = 1040;

// The result of os_system for the command.
int Asystem(const char *command);
// Runs the command, in the background when bit 0 of flags is set; a
// background command that does not fit the buffer is refused (-1, a
// message on the error output).
int Astart_program(const char *command, int flags);
