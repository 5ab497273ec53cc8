// The Java bridge's messages (plain text on the error output while A_TRACE
// is on) and its JNI call trace file.
#include <stdarg.h>
#include <stdio.h>

#include "kelmo/errout.h"
#include "runtime/bridges/javabridge.h"
#include "runtime/internal/startup.h"

void LogMessage(JNIEnv *, const char *text) {
  if (Atrace_level >= 1 && text) eprintf("%s\n", text);
}

void LogMsgV(JNIEnv *env, const char *format, ...) {
  if (!format) return;
  char buffer[2048];  // longer output is cut at 2047 characters
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  LogMessage(env, buffer);
}

void LogJavaTrace(uint32_t category, const char *format, ...) {
  if (!g_java.trace || !(g_java.trace_mask & category)) return;
  va_list args;
  va_start(args, format);
  vfprintf(g_java.trace, format, args);
  va_end(args);
}
