// Traced JNI calls: each performs the JNI function and, when the trace file
// is open and the function's category is in the mask, writes one line with
// the call site's line number. Call them through the J… macros.
#pragma once

#include "runtime/bridges/javabridge.h"

namespace jt {

inline jclass FindClass(int line, JNIEnv *e, const char *name) {
  jclass c = e->FindClass(name);
  LogJavaTrace(kTraceClasses, "line %05d: %p = FindClass(\"%s\")\n", line, (void *)c, name);
  return c;
}
inline jclass GetObjectClass(int line, JNIEnv *e, jobject o) {
  jclass c = e->GetObjectClass(o);
  LogJavaTrace(kTraceClasses, "line %05d: %p = GetObjectClass(%p)\n", line, (void *)c, (void *)o);
  return c;
}
inline jobject NewObjectA(int line, JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {
  jobject o = e->NewObjectA(c, m, a);
  LogJavaTrace(kTraceClasses, "line %05d: %p = NewObjectA(%p, %p, %p)\n", line, (void *)o, (void *)c,
               (void *)m, (const void *)a);
  return o;
}
inline jmethodID GetMethodID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  jmethodID m = e->GetMethodID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetMethodID(%p, \"%s\", \"%s\")\n", line, (void *)m,
               (void *)c, n, s);
  return m;
}
inline jmethodID GetStaticMethodID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  jmethodID m = e->GetStaticMethodID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetStaticMethodID(%p, \"%s\", \"%s\")\n", line,
               (void *)m, (void *)c, n, s);
  return m;
}
inline jfieldID GetStaticFieldID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  jfieldID f = e->GetStaticFieldID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetStaticFieldID(%p, \"%s\", \"%s\")\n", line,
               (void *)f, (void *)c, n, s);
  return f;
}
inline jthrowable ExceptionOccurred(int line, JNIEnv *e) {
  jthrowable t = e->ExceptionOccurred();
  LogJavaTrace(kTraceExceptions, "line %05d: %p = ExceptionOccurred()\n", line, (void *)t);
  return t;
}
inline void ExceptionClear(int line, JNIEnv *e) {
  e->ExceptionClear();
  LogJavaTrace(kTraceExceptions, "line %05d: ExceptionClear()\n", line);
}
inline jboolean ExceptionCheck(int line, JNIEnv *e) {
  jboolean b = e->ExceptionCheck();
  LogJavaTrace(kTraceExceptions, "line %05d: %d = ExceptionCheck()\n", line, b);
  return b;
}
inline void DeleteLocalRef(int line, JNIEnv *e, jobject o) {
  if (!o) return;
  e->DeleteLocalRef(o);
  LogJavaTrace(kTraceDeleteRef, "line %05d: DeleteLocalRef(%p)\n", line, (void *)o);
}
inline void DeleteGlobalRef(int line, JNIEnv *e, jobject o) {
  if (!o) return;
  e->DeleteGlobalRef(o);
  LogJavaTrace(kTraceDeleteRef, "line %05d: DeleteGlobalRef(%p)\n", line, (void *)o);
}
inline jobject NewGlobalRef(int line, JNIEnv *e, jobject o) {
  jobject g = e->NewGlobalRef(o);
  LogJavaTrace(kTraceGlobalRef, "line %05d: %p = NewGlobalRef(%p)\n", line, (void *)g, (void *)o);
  return g;
}
inline jstring NewStringUTF(int line, JNIEnv *e, const char *text) {
  jstring s = e->NewStringUTF(text);
  LogJavaTrace(kTraceStrings, "line %05d: %p = NewStringUTF(\"%s\")\n", line, (void *)s, text);
  return s;
}
inline const char *GetStringUTFChars(int line, JNIEnv *e, jstring s) {
  const char *t = e->GetStringUTFChars(s, nullptr);
  LogJavaTrace(kTraceStrings, "line %05d: %p = GetStringUTFChars(%p, %p)\n", line, (const void *)t,
               (void *)s, (void *)nullptr);
  if (t) LogJavaTrace(kTraceStrings, "%p -> \"%s\"\n", (const void *)t, t);
  return t;
}
inline void ReleaseStringUTFChars(int line, JNIEnv *e, jstring s, const char *t) {
  e->ReleaseStringUTFChars(s, t);
  LogJavaTrace(kTraceStrings, "line %05d: ReleaseStringUTFChars(%p, %p)\n", line, (void *)s,
               (const void *)t);
}
inline jboolean IsInstanceOf(int line, JNIEnv *e, jobject o, jclass c) {
  jboolean b = e->IsInstanceOf(o, c);
  LogJavaTrace(kTraceInstanceOf, "line %05d: %s = IsInstanceOf(%p, %p)\n", line, b ? "true" : "false",
               (void *)o, (void *)c);
  return b;
}
inline jsize GetArrayLength(int line, JNIEnv *e, jarray a) {
  jsize n = e->GetArrayLength(a);
  LogJavaTrace(kTraceArrayRegions, "line %05d: %d = GetArrayLength(%p)\n", line, n, (void *)a);
  return n;
}
inline jbyteArray NewByteArray(int line, JNIEnv *e, jsize n) {
  jbyteArray a = e->NewByteArray(n);
  LogJavaTrace(kTraceArrays, "line %05d: %p = NewByteArray(%d)\n", line, (void *)a, n);
  return a;
}
inline void SetByteArrayRegion(int line, JNIEnv *e, jbyteArray a, jsize from, jsize n, const jbyte *b) {
  e->SetByteArrayRegion(a, from, n, b);
  LogJavaTrace(kTraceArrayRegions, "line %05d: SetByteArrayRegion(%p, %d, %d, %p)\n", line, (void *)a,
               from, n, (const void *)b);
}
inline void GetByteArrayRegion(int line, JNIEnv *e, jbyteArray a, jsize from, jsize n, jbyte *b) {
  e->GetByteArrayRegion(a, from, n, b);
  LogJavaTrace(kTraceArrayRegions, "line %05d: GetByteArrayRegion(%p, %d, %d, %p)\n", line, (void *)a,
               from, n, (void *)b);
}
inline jobject GetStaticObjectField(int line, JNIEnv *e, jclass c, jfieldID f) {
  jobject o = e->GetStaticObjectField(c, f);
  LogJavaTrace(kTraceGetObjectField, "line %05d: %p = GetStaticObjectField(%p, %p)\n", line, (void *)o,
               (void *)c, (void *)f);
  return o;
}
inline jint GetVersion(int line, JNIEnv *e) {
  jint v = e->GetVersion();
  LogJavaTrace(kTraceVm, "line %05d: %d = GetVersion()\n", line, v);
  return v;
}
inline jint UnregisterNatives(int line, JNIEnv *e, jclass c) {
  jint r = e->UnregisterNatives(c);
  LogJavaTrace(kTraceVm, "line %05d: %d = UnregisterNatives(%p)\n", line, r, (void *)c);
  return r;
}
// Object-returning calls with an argument array.
inline jobject CallObjectMethodA(int line, JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {
  jobject r = e->CallObjectMethodA(o, m, a);
  LogJavaTrace(kTraceCallObject, "line %05d: %p = CallObjectMethodA(%p, %p, %p)\n", line, (void *)r,
               (void *)o, (void *)m, (const void *)a);
  return r;
}
inline jobject CallStaticObjectMethodA(int line, JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {
  jobject r = e->CallStaticObjectMethodA(c, m, a);
  LogJavaTrace(kTraceCallObject, "line %05d: %p = CallStaticObjectMethodA(%p, %p, %p)\n", line,
               (void *)r, (void *)c, (void *)m, (const void *)a);
  return r;
}
inline jboolean CallBooleanMethodA(int line, JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {
  jboolean r = e->CallBooleanMethodA(o, m, a);
  LogJavaTrace(kTraceCallPrimitive, "line %05d: %s = CallBooleanMethodA(%p, %p, %p)\n", line,
               r ? "true" : "false", (void *)o, (void *)m, (const void *)a);
  return r;
}
inline void CallVoidMethodA(int line, JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {
  e->CallVoidMethodA(o, m, a);
  LogJavaTrace(kTraceCallPrimitive, "line %05d: CallVoidMethodA(%p, %p, %p)\n", line, (void *)o,
               (void *)m, (const void *)a);
}
inline void CallStaticVoidMethodA(int line, JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {
  e->CallStaticVoidMethodA(c, m, a);
  LogJavaTrace(kTraceCallPrimitive, "line %05d: CallStaticVoidMethodA(%p, %p, %p)\n", line, (void *)c,
               (void *)m, (const void *)a);
}

}  // namespace jt

#define JFindClass(e, n) jt::FindClass(__LINE__, e, n)
#define JGetObjectClass(e, o) jt::GetObjectClass(__LINE__, e, o)
#define JNewObjectA(e, c, m, a) jt::NewObjectA(__LINE__, e, c, m, a)
#define JGetMethodID(e, c, n, s) jt::GetMethodID(__LINE__, e, c, n, s)
#define JGetStaticMethodID(e, c, n, s) jt::GetStaticMethodID(__LINE__, e, c, n, s)
#define JGetStaticFieldID(e, c, n, s) jt::GetStaticFieldID(__LINE__, e, c, n, s)
#define JExceptionOccurred(e) jt::ExceptionOccurred(__LINE__, e)
#define JExceptionClear(e) jt::ExceptionClear(__LINE__, e)
#define JExceptionCheck(e) jt::ExceptionCheck(__LINE__, e)
#define JDeleteLocalRef(e, o) jt::DeleteLocalRef(__LINE__, e, o)
#define JDeleteGlobalRef(e, o) jt::DeleteGlobalRef(__LINE__, e, o)
#define JNewGlobalRef(e, o) jt::NewGlobalRef(__LINE__, e, o)
#define JNewStringUTF(e, t) jt::NewStringUTF(__LINE__, e, t)
#define JGetStringUTFChars(e, s) jt::GetStringUTFChars(__LINE__, e, s)
#define JReleaseStringUTFChars(e, s, t) jt::ReleaseStringUTFChars(__LINE__, e, s, t)
#define JIsInstanceOf(e, o, c) jt::IsInstanceOf(__LINE__, e, o, c)
#define JGetArrayLength(e, a) jt::GetArrayLength(__LINE__, e, a)
#define JNewByteArray(e, n) jt::NewByteArray(__LINE__, e, n)
#define JSetByteArrayRegion(e, a, f, n, b) jt::SetByteArrayRegion(__LINE__, e, a, f, n, b)
#define JGetByteArrayRegion(e, a, f, n, b) jt::GetByteArrayRegion(__LINE__, e, a, f, n, b)
#define JGetStaticObjectField(e, c, f) jt::GetStaticObjectField(__LINE__, e, c, f)
#define JGetVersion(e) jt::GetVersion(__LINE__, e)
#define JUnregisterNatives(e, c) jt::UnregisterNatives(__LINE__, e, c)
#define JCallObjectMethodA(e, o, m, a) jt::CallObjectMethodA(__LINE__, e, o, m, a)
#define JCallStaticObjectMethodA(e, c, m, a) jt::CallStaticObjectMethodA(__LINE__, e, c, m, a)
#define JCallBooleanMethodA(e, o, m, a) jt::CallBooleanMethodA(__LINE__, e, o, m, a)
#define JCallVoidMethodA(e, o, m, a) jt::CallVoidMethodA(__LINE__, e, o, m, a)
#define JCallStaticVoidMethodA(e, c, m, a) jt::CallStaticVoidMethodA(__LINE__, e, c, m, a)
