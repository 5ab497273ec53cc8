// The program's frame: exit status, the output stream with its time-stamped
// lines, the commands' source name, signals and the ordered shut-down.
#pragma once

#include <csignal>
#include <cstdio>

namespace zaksort {

void set_exit_status(int status);
int exit_status();

// The stream that receives trace and log lines: the error output until the
// SYSOUT log is open, then the log (a layer stream).
void set_output_stream(void *stream);
void *output_stream();

// "%02ld:%02ld:%02ld.%06ld: " with the time of day, on the output stream.
void trace_time_stamp();
void trace_line(const char *text);

// The take file's name, or message 1865 when the driver wrote the take file
// from its command line.
const char *take_source_name();

// "SIG" and the short name for the signals the utility catches, "signal %d"
// for any other; buffer of at least 20 bytes.
char *signal_name(int signal_number, char *buffer);

// Set by a signal whose handling waits for the next safe point; the scanner
// stops the parse there and the program shuts down as after a failure.
extern volatile std::sig_atomic_t signal_caught;
// The signal that set it.
extern volatile std::sig_atomic_t signal_number_caught;

// The scanner's input stream (the open take file), or null.
extern FILE *scanner_input;

// Removes the temporary take file at once, with no allocation (the fault
// handler and the scanner's fatal read error, which end the process).
void remove_temporaries_now();

// The whole program: start-up, parse, shut-down; returns the exit status.
int zaksort_main(int argc, char **argv);

}  // namespace zaksort
