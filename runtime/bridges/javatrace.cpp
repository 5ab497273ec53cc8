// The Java bridge's messages (plain text on the error output while A_TRACE
// is on) and its JNI call trace file.
#include <assert.h>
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

void java_set_env(JNIEnv *env) {
  g_java.env = env;
  g_java.env_thread = pthread_self();
  g_java.env_thread_known = env != nullptr;
}

void java_check_thread() {
  assert(!g_java.env_thread_known || pthread_equal(g_java.env_thread, pthread_self()));
}

void LogJavaTrace(uint32_t category, const char *format, ...) {
  java_check_thread();
  if (!g_java.trace || !(g_java.trace_mask & category)) return;
  va_list args;
  va_start(args, format);
  vfprintf(g_java.trace, format, args);
  va_end(args);
}
