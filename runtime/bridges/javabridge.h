// The Java bridge's process-wide state, the Java handle type and the helpers
// every part of the bridge shares (trace, messages, class utilities).
#pragma once

#include <jni.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>

#include "kelmo/handle.h"
#include "kelmo/shlib.h"

// The object of a Java handle: a COBOL program holds the handle's number in
// the first four bytes of an item.
struct JavaObjectHandle {
  jobject reference;    // may be null
  unsigned char flags;  // bit 0: the handle owns the (local) reference
};
constexpr unsigned char kJavaHandleOwns = 1;

// One per process, never freed. The bridge is meant for one Java thread.
struct JavaBridge {
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  bool ready = false;   // a VM is usable
  bool hosted = false;  // the VM belongs to a Java host: never destroyed here
  SharedLibrary library = 0;
  int handle_type = 0;
  uint32_t trace_mask = 0;
  FILE *trace = nullptr;
  uint32_t gc_count = 9883;
  uint32_t calls = 0;
  char charset[72] = "";
  unsigned char logging = 1;
  jobject logger = nullptr;
  jobject info_level = nullptr;
  bool started = false;          // the runtime was started by the zak_initv native
  pthread_t env_thread{};        // the thread whose environment env is
  bool env_thread_known = false;
};
extern JavaBridge g_java;

// Trace categories of A_JAVA_TRACE_VALUE.
enum : uint32_t {
  kTraceInstanceOf = 1,
  kTraceCallPrimitive = 2,
  kTraceStrings = 4,
  kTraceStringLength = 8,
  kTraceClasses = 16,
  kTraceCallObject = 32,
  kTraceArrays = 64,
  kTraceArrayRegions = 128,
  kTraceExceptions = 256,
  kTraceMethodIds = 512,
  kTraceGetObjectField = 1024,
  kTraceFields = 2048,
  kTraceGlobalRef = 4096,
  kTraceDeleteRef = 8192,
  kTraceVm = 16384,
};

// Handle type.
void declare_java_handle_type();
extern "C" void ReleaseJavaHandle(AHandle handle);
// A new empty Java handle under description, or 0.
AHandle new_java_handle(const char *description);
// The object of a live Java handle, or null.
JavaObjectHandle *java_handle(AHandle handle);
// Stores reference into the handle, which then owns it (a reference held
// before is deleted).
void java_handle_store(JavaObjectHandle *object, jobject reference);
// The charset of COBOL text, read from A_JAVA_CHARSET when still unset.
const char *java_charset();

// Stores the JNI environment every later call uses, and the thread it
// belongs to: the one environment is right only for that thread.
void java_set_env(JNIEnv *env);
// Checked builds stop when a JNI call comes from another thread than the one
// whose environment the bridge holds; every traced JNI call passes here.
void java_check_thread();

// Messages and trace.
void LogMessage(JNIEnv *env, const char *text);
void LogMsgV(JNIEnv *env, const char *format, ...) __attribute__((format(printf, 2, 3)));
void LogJavaTrace(uint32_t category, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Class utilities.
int LoadClass(JNIEnv *env, const char *name);
jclass GetClass(JNIEnv *env, jobject object);
jstring GetJavaClassName(JNIEnv *env, jobject object);
bool IsJavaInstanceOf(JNIEnv *env, const char *class_name, jobject object);
char JavaTypeLetter(JNIEnv *env, jobject object);
int ReportJavaException(JNIEnv *env);
void DumpJavaSystemProperties(JNIEnv *env);
bool InitLogging(JNIEnv *env);
