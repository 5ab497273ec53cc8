// The precompiler's process-wide settings and the routines its parts share:
// the driver (sqlmain.cpp), the job service, the error reporter, the
// scanner and the output layer (sqltext.cpp).
#ifndef PREPROC_INTERNAL_ESQL_H
#define PREPROC_INTERNAL_ESQL_H

#include <cstdio>

#include "kelmo/handle.h"

extern "C" {
// Raised by every reported message, never lowered; the exit status of a
// precompilation and the answer of a precompile job.
extern int esql_return_code;
}

// Settings of the command line and the environment.
extern char *inputfile;
extern int source_format;      // 0 from the first line, 1 ANSI, 2 terminal
extern int prepare_check;
extern unsigned char echo_embedded_sql;
extern int key_mode;           // 0 DB2, 1 EXT, 2 MSSQL
extern int fileAndLineInErrors;
extern int relaxed_mode, relaxed_mode_switch;
extern int use_group_varchar;
extern int in_procedure_division;
extern int int_std_stream;
extern AHandle save_string;
extern FILE *yyerr;
extern FILE *yyin, *yyout;

// The status a stopped set-up ends the command-line run with: 0 after -v
// and -Pw, 2 after an unknown flag, a stream that cannot be opened or a
// failed connect.
extern int esql_stop_status;

const char *esql_dataset_name();
const char *esql_user_name();
const char *esql_password();
const char *esql_include_list(); // null when neither -Pi nor ZAKSQL_INCLUDE

int esql_register_streams();
int esql_parse_options(int argc, char **argv, char *message, int size);
int esql_precompile(const char *input, const char *output, const char *error, int mode,
                    int value);
void esql_cleanup();
const char *esql_version_text();
// Prints the usage lines and ends the process with status 2.
[[noreturn]] void esql_usage();
// Resets every setting to its start value (tests and the job service's
// first set-up use the same start).
void esql_reset_settings();

// The job service on two descriptors; returns only through exit().
[[noreturn]] void esql_job_service(int result_fd, int job_fd);
// One job, for the service loop and the tests: the answer word, or sets
// *finish when the finish job ran (the caller answers and exits).
int esql_run_job(int code, char *body, unsigned length, int *finish);

// The whole program (main() only calls it).
int esql_main(int argc, char **argv);

// Diagnostics to yyerr with the file and line prefix (report.cpp).
void report_error(const char *message);
void report_error_with_status(int status, const char *message);
// The current source line and token text the reports name.
extern int lineno;
extern const char *esql_token_text;

// The scanner's entry points the driver uses.
void preset_source_format(int value);
void set_procedure_division();
void scanner_reset();
int esql_translate();
int list_reserved_words(int mode);

// Formats a message text whose one placeholder ("%s" or "%1") takes arg;
// "%%" is a percent sign, any other % sequence is copied as it stands, so
// a catalog text can never be read as a printf format.
void esql_format1(char *out, std::size_t size, const char *format, const char *arg);

#endif
