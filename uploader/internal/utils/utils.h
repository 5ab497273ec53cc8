// The uploader's log, its result file and the one way a run fails.
#pragma once

#include <cstdarg>
#include <string>

namespace orxsfw::utils {

// The result record a run leaves for its caller.
struct OutputFile {
  int Code = 0;
  std::string Message;
};

// The result file's path; empty until the command line's mandatory flags
// have been checked, so a failure before that writes no result file.
extern std::string OutputFilePath;

// Sends later log lines to `logfile` (opened for appending, created with
// 0666 less the umask). Ends the process with status 1 when it cannot.
void LogInit(const std::string& logfile);

// One log line: local date and time, the formatted text, one line feed
// (none added when the text already ends in one). printf formats; %s
// stands in for the text forms of booleans and failures.
void LogMsg(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One log line of text as it is, bytes of any value included.
void LogLine(const std::string& text);

// The result record as compact JSON: "code" then "msg", with '<', '>' and
// '&' as \u escapes, invalid UTF-8 as U+FFFD, no line end.
std::string OutputJson(const OutputFile& out);

// Replaces `outputfile` with the result JSON (created with 0777 less the
// umask). A failure is only logged.
void WriteOutputFile(const std::string& outputfile, int code, const std::string& msg);

// Fails the run: result file at OutputFilePath, the message in the log,
// "Execution failed with error code = N", status 1. Only the first caller
// of the process gets through; a second task that fails meanwhile waits
// for the process to end, so the result file always holds one object.
[[noreturn]] void LogErrExit(int errCode, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// "true" or "false", the text form of a flag in the log.
inline const char* BoolText(bool b) { return b ? "true" : "false"; }

// The text of an errno value as the program's failures show it
// ("no such file or directory"): the C library's text, first letter lower.
std::string ErrnoText(int err);

// The failure of a system call on a path: "<op> <path>: <errno text>".
std::string PathError(const char* op, const std::string& path, int err);

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list ap);

}  // namespace orxsfw::utils
