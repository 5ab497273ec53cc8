// Sequential files that are commands: the command runs through the shell
// with one end of a pipe as its standard input or output.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace keldra {

// Starts "sh -c command"; for_reading: we read its standard output, else we
// write its standard input. Our end goes to fd. kOk or the error, with the
// system error in os_error.
int pipe_start(const char *command, bool for_reading, int &fd, pid_t &child, int &os_error);
// Closes our end and waits for the command. kOk when it exited with 0 (or,
// for a command we read from, when it or the shell reports death by the
// closed pipe: we stopped reading); otherwise kSysError with its exit
// status (128 + the signal) in status.
int pipe_finish(int fd, pid_t child, bool for_reading, int &status);
// write(2) that turns a reader gone into EPIPE instead of SIGPIPE.
ssize_t pipe_write(int fd, const void *buf, size_t n);

}  // namespace keldra
