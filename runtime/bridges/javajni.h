// Traced JNI calls: each performs the JNI function and, when the trace file
// is open and the function's category is in the mask, writes one line with
// the call site's line number. Call them through the J… macros.
#pragma once

#include <string.h>

#include "runtime/bridges/javabridge.h"

namespace jt {

inline jclass FindClass(int line, JNIEnv *e, const char *name) {
  // The JNI call comes first so that its result can be printed, and a failure is therefore traced
  // too, with a null pointer as the result. A null class leaves a Java exception pending, which
  // the caller must clear before most other JNI calls.
  jclass c = e->FindClass(name);
  // Like most wrappers here, this one only prints pointers and text it already holds and makes no
  // further JNI call, so a pending exception passes through to the caller untouched.
  LogJavaTrace(kTraceClasses, "line %05d: %p = FindClass(\"%s\")\n", line, (void *)c, name);
  return c;
}
inline jclass GetObjectClass(int line, JNIEnv *e, jobject o) {
  // The result is a new local reference, separate from the object's own, so a long loop has to
  // delete both. The object must not be null.
  jclass c = e->GetObjectClass(o);
  LogJavaTrace(kTraceClasses, "line %05d: %p = GetObjectClass(%p)\n", line, (void *)c, (void *)o);
  return c;
}
inline jobject NewObjectA(int line, JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {
  // The arguments are read from the jvalue array by position, following the constructor's
  // signature; the array carries no length, so it must hold at least as many entries as the
  // signature has parameters. Null means that the object could not be made or its constructor
  // threw.
  jobject o = e->NewObjectA(c, m, a);
  LogJavaTrace(kTraceClasses, "line %05d: %p = NewObjectA(%p, %p, %p)\n", line, (void *)o, (void *)c,
               (void *)m, (const void *)a);
  return o;
}
inline jmethodID GetMethodID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  // A method ID is not a reference: it is never deleted, and it stays valid as long as its class
  // is loaded. Constructors are looked up under the name <init> with a signature returning V. When
  // nothing matches, the result is null with an exception pending.
  jmethodID m = e->GetMethodID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetMethodID(%p, \"%s\", \"%s\")\n", line, (void *)m,
               (void *)c, n, s);
  return m;
}
inline jmethodID GetStaticMethodID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  // IDs from here belong only in the static call wrappers; JNI does not separate them from
  // instance method IDs by type, so the compiler can't catch a mix-up.
  jmethodID m = e->GetStaticMethodID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetStaticMethodID(%p, \"%s\", \"%s\")\n", line,
               (void *)m, (void *)c, n, s);
  return m;
}
inline jfieldID GetStaticFieldID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  // Field lookups, static or not, are traced in the same category as method lookups.
  jfieldID f = e->GetStaticFieldID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetStaticFieldID(%p, \"%s\", \"%s\")\n", line,
               (void *)f, (void *)c, n, s);
  return f;
}
inline jthrowable ExceptionOccurred(int line, JNIEnv *e) {
  // The throwable is a new local reference, and taking it does not clear the exception: it stays
  // pending until ExceptionClear.
  jthrowable t = e->ExceptionOccurred();
  LogJavaTrace(kTraceExceptions, "line %05d: %p = ExceptionOccurred()\n", line, (void *)t);
  return t;
}
inline void ExceptionClear(int line, JNIEnv *e) {
  e->ExceptionClear();
  LogJavaTrace(kTraceExceptions, "line %05d: ExceptionClear()\n", line);
}
inline jboolean ExceptionCheck(int line, JNIEnv *e) {
  // This makes no local reference, so it is the cheaper test where the throwable itself isn't
  // needed.
  jboolean b = e->ExceptionCheck();
  LogJavaTrace(kTraceExceptions, "line %05d: %d = ExceptionCheck()\n", line, b);
  return b;
}
inline void DeleteLocalRef(int line, JNIEnv *e, jobject o) {
  // A null reference makes no JNI call and leaves no trace line, so cleanup code can pass on
  // whatever it holds without testing it first.
  if (!o) return;
  e->DeleteLocalRef(o);
  // The reference is already dead here; only its old pointer value is printed, which lets a reader
  // match it with the line that created it.
  LogJavaTrace(kTraceDeleteRef, "line %05d: DeleteLocalRef(%p)\n", line, (void *)o);
}
inline void DeleteGlobalRef(int line, JNIEnv *e, jobject o) {
  // As with local references, null is skipped without a trace line. Only references from
  // NewGlobalRef belong here.
  if (!o) return;
  e->DeleteGlobalRef(o);
  LogJavaTrace(kTraceDeleteRef, "line %05d: DeleteGlobalRef(%p)\n", line, (void *)o);
}
inline jobject NewGlobalRef(int line, JNIEnv *e, jobject o) {
  // The global reference outlives the current native call and may be used from other threads,
  // until DeleteGlobalRef ends it. The reference passed in stays valid and still needs its own
  // deletion.
  jobject g = e->NewGlobalRef(o);
  LogJavaTrace(kTraceGlobalRef, "line %05d: %p = NewGlobalRef(%p)\n", line, (void *)g, (void *)o);
  return g;
}
inline jstring NewStringUTF(int line, JNIEnv *e, const char *text) {
  // The text must be zero-terminated modified UTF-8, in which characters beyond U+FFFF are written
  // as two three-byte surrogates rather than in the standard four-byte form.
  jstring s = e->NewStringUTF(text);
  LogJavaTrace(kTraceStrings, "line %05d: %p = NewStringUTF(\"%s\")\n", line, (void *)s, text);
  return s;
}
inline const char *GetStringUTFChars(int line, JNIEnv *e, jstring s) {
  // A non-null result must be handed back through ReleaseStringUTFChars with the same string. The
  // null second argument means that the VM isn't asked whether it made a copy.
  const char *t = e->GetStringUTFChars(s, nullptr);
  LogJavaTrace(kTraceStrings, "line %05d: %p = GetStringUTFChars(%p, %p)\n", line, (const void *)t,
               (void *)s, (void *)nullptr);
  // The text goes on a second line of its own, tied to the first by the pointer, and only when
  // there is text, since null can't be printed with %s.
  if (t) LogJavaTrace(kTraceStrings, "%p -> \"%s\"\n", (const void *)t, t);
  return t;
}
inline void ReleaseStringUTFChars(int line, JNIEnv *e, jstring s, const char *t) {
  e->ReleaseStringUTFChars(s, t);
  // The buffer may already be gone, so only its address is printed, not its text.
  LogJavaTrace(kTraceStrings, "line %05d: ReleaseStringUTFChars(%p, %p)\n", line, (void *)s,
               (const void *)t);
}
inline jboolean IsInstanceOf(int line, JNIEnv *e, jobject o, jclass c) {
  // JNI counts a null object as an instance of every class, so true does not prove that there is
  // an object; callers that need one must test for null themselves.
  jboolean b = e->IsInstanceOf(o, c);
  LogJavaTrace(kTraceInstanceOf, "line %05d: %s = IsInstanceOf(%p, %p)\n", line, b ? "true" : "false",
               (void *)o, (void *)c);
  return b;
}
inline jsize GetArrayLength(int line, JNIEnv *e, jarray a) {
  // Lengths are traced in the category of the region copies, not in that of array creation.
  jsize n = e->GetArrayLength(a);
  LogJavaTrace(kTraceArrayRegions, "line %05d: %d = GetArrayLength(%p)\n", line, n, (void *)a);
  return n;
}
inline jbyteArray NewByteArray(int line, JNIEnv *e, jsize n) {
  // The byte functions are written out by hand but keep the name pattern of the other element
  // types, so Byte also works as the Type of the array macros below. A new array starts zeroed;
  // null means the allocation failed.
  jbyteArray a = e->NewByteArray(n);
  LogJavaTrace(kTraceArrays, "line %05d: %p = NewByteArray(%d)\n", line, (void *)a, n);
  return a;
}
inline void SetByteArrayRegion(int line, JNIEnv *e, jbyteArray a, jsize from, jsize n, const jbyte *b) {
  // A range that leaves the array copies nothing and raises an exception: from 8 with n 3 needs 11
  // elements and fails on an array of 10. Nothing is returned, so only an exception check shows
  // the failure.
  e->SetByteArrayRegion(a, from, n, b);
  LogJavaTrace(kTraceArrayRegions, "line %05d: SetByteArrayRegion(%p, %d, %d, %p)\n", line, (void *)a,
               from, n, (const void *)b);
}
inline void GetByteArrayRegion(int line, JNIEnv *e, jbyteArray a, jsize from, jsize n, jbyte *b) {
  // The buffer must have room for n bytes. It is the caller's own memory, so there is nothing to
  // release afterwards, unlike with GetByteArrayElements.
  e->GetByteArrayRegion(a, from, n, b);
  LogJavaTrace(kTraceArrayRegions, "line %05d: GetByteArrayRegion(%p, %d, %d, %p)\n", line, (void *)a,
               from, n, (void *)b);
}
inline jobject GetStaticObjectField(int line, JNIEnv *e, jclass c, jfieldID f) {
  // A null result may simply be the field's value. Anything else is a new local reference.
  jobject o = e->GetStaticObjectField(c, f);
  LogJavaTrace(kTraceGetObjectField, "line %05d: %p = GetStaticObjectField(%p, %p)\n", line, (void *)o,
               (void *)c, (void *)f);
  return o;
}
inline jint GetVersion(int line, JNIEnv *e) {
  // The major version is in the high 16 bits and the minor in the low 16, but the trace prints the
  // number in decimal: version 1.4 is 0x00010004 and shows as 65540.
  jint v = e->GetVersion();
  LogJavaTrace(kTraceVm, "line %05d: %d = GetVersion()\n", line, v);
  return v;
}
inline jint UnregisterNatives(int line, JNIEnv *e, jclass c) {
  // Zero means success and a negative value means failure.
  jint r = e->UnregisterNatives(c);
  LogJavaTrace(kTraceVm, "line %05d: %d = UnregisterNatives(%p)\n", line, r, (void *)c);
  return r;
}
// Object-returning calls with an argument array.
inline jobject CallObjectMethodA(int line, JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {
  // Null is ambiguous: the method may have returned it or may have thrown, and only an exception
  // check tells them apart. The result is typed jobject, so a caller expecting a string or an
  // array has to cast it.
  jobject r = e->CallObjectMethodA(o, m, a);
  LogJavaTrace(kTraceCallObject, "line %05d: %p = CallObjectMethodA(%p, %p, %p)\n", line, (void *)r,
               (void *)o, (void *)m, (const void *)a);
  return r;
}
inline jobject CallStaticObjectMethodA(int line, JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {
  // The method ID must come from GetStaticMethodID on this class. Null has the same two meanings
  // as in the instance call.
  jobject r = e->CallStaticObjectMethodA(c, m, a);
  LogJavaTrace(kTraceCallObject, "line %05d: %p = CallStaticObjectMethodA(%p, %p, %p)\n", line,
               (void *)r, (void *)c, (void *)m, (const void *)a);
  return r;
}
inline jboolean CallBooleanMethodA(int line, JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {
  // If the method threw, the returned value means nothing, so check for an exception before
  // relying on it.
  jboolean r = e->CallBooleanMethodA(o, m, a);
  LogJavaTrace(kTraceCallPrimitive, "line %05d: %s = CallBooleanMethodA(%p, %p, %p)\n", line,
               r ? "true" : "false", (void *)o, (void *)m, (const void *)a);
  return r;
}
inline void CallVoidMethodA(int line, JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {
  // Void calls share the trace category of the primitive results. A thrown exception is the only
  // outcome the caller can observe.
  e->CallVoidMethodA(o, m, a);
  LogJavaTrace(kTraceCallPrimitive, "line %05d: CallVoidMethodA(%p, %p, %p)\n", line, (void *)o,
               (void *)m, (const void *)a);
}
inline void CallStaticVoidMethodA(int line, JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {
  e->CallStaticVoidMethodA(c, m, a);
  LogJavaTrace(kTraceCallPrimitive, "line %05d: CallStaticVoidMethodA(%p, %p, %p)\n", line, (void *)c,
               (void *)m, (const void *)a);
}

inline jsize GetStringLength(int line, JNIEnv *e, jstring s) {
  // This counts UTF-16 units while GetStringUTFLength counts modified UTF-8 bytes, so the two
  // differ outside ASCII: the euro sign is 1 here and 3 there, and a character beyond U+FFFF is 2
  // here and 6 there.
  jsize n = e->GetStringLength(s);
  LogJavaTrace(kTraceStringLength, "line %05d: %d = GetStringLength(%p)\n", line, n, (void *)s);
  return n;
}
inline jsize GetStringUTFLength(int line, JNIEnv *e, jstring s) {
  // The count leaves out a terminating zero, so a buffer for the text as a C string needs one byte
  // more.
  jsize n = e->GetStringUTFLength(s);
  LogJavaTrace(kTraceStringLength, "line %05d: %d = GetStringUTFLength(%p)\n", line, n, (void *)s);
  return n;
}
// The text shown for GetStringChars and NewString is the UTF-16 text's low
// bytes, cut at 255 characters: enough to recognise the value in a trace.
inline const char *trace_jchars(const jchar *c, jsize n, char (&out)[256]) {
  // The index is declared outside the loop because it also marks where the terminator goes.
  jsize i = 0;
  // A null pointer or a zero length gives an empty text. With 300 units the loop stops at i = 255,
  // leaving out[255] for the terminator. A unit whose low byte is zero, such as U+0100, ends the
  // printed text early.
  for (; c && i < n && i < 255; ++i) out[i] = static_cast<char>(c[i] & 0xFF);
  out[i] = '\0';
  return out;
}
inline const jchar *GetStringChars(int line, JNIEnv *e, jstring s) {
  const jchar *c = e->GetStringChars(s, nullptr);
  // The category is tested here as well as in the log call, so that the length call and the
  // conversion are skipped when no line would be written.
  if (g_java.trace && (g_java.trace_mask & kTraceStrings)) {
    char text[256];
    // JNI does not promise a terminator after these characters, so the length has to be asked for.
    // It is asked only when c is not null, as a failed call leaves an exception pending. This
    // inner length call is direct and leaves no trace line.
    LogJavaTrace(kTraceStrings, "line %05d: %p (= \"%s\") = GetStringChars(%p, %p)\n", line, (const void *)c,
                 trace_jchars(c, c ? e->GetStringLength(s) : 0, text), (void *)s, (void *)nullptr);
  }
  return c;
}
inline void ReleaseStringChars(int line, JNIEnv *e, jstring s, const jchar *c) {
  // Every non-null pointer from GetStringChars has to come back here with its string, and must not
  // be read afterwards.
  e->ReleaseStringChars(s, c);
  LogJavaTrace(kTraceStrings, "line %05d: ReleaseStringChars(%p, %p)\n", line, (void *)s, (const void *)c);
}
inline jstring NewString(int line, JNIEnv *e, const jchar *c, jsize n) {
  // The length is explicit, so the characters need no terminator and may include zeros.
  jstring s = e->NewString(c, n);
  if (g_java.trace && (g_java.trace_mask & kTraceStrings)) {
    char text[256];
    // The text shown comes from the caller's buffer and not from the new string, so it appears
    // even when the creation failed and the result is null.
    LogJavaTrace(kTraceStrings, "line %05d: %p = NewString(%p (= \"%s\"), %d)\n", line, (void *)s,
                 (const void *)c, trace_jchars(c, n, text), n);
  }
  return s;
}
// NewObject with one reference argument.
inline jobject NewObject(int line, JNIEnv *e, jclass c, jmethodID m, jobject arg) {
  // JNI takes the arguments as a variable list here and can't check them, so the constructor must
  // take exactly one parameter, of a reference type.
  jobject o = e->NewObject(c, m, arg);
  LogJavaTrace(kTraceClasses, "line %05d: %p = NewObject(%p, %p) = %p\n", line, (void *)o, (void *)c,
               (void *)m, (void *)arg);
  return o;
}
inline jint GetJavaVM(int line, JNIEnv *e, JavaVM **vm) {
  // The VM pointer arrives through vm, while the return value is only a status, zero for success.
  jint r = e->GetJavaVM(vm);
  // Reading *vm after the call shows the pointer the VM stored there; vm itself must not be null.
  LogJavaTrace(kTraceVm, "line %05d: %d = GetJavaVM(%p (= %p))\n", line, r, (void *)vm, (void *)*vm);
  return r;
}
inline jint RegisterNatives(int line, JNIEnv *e, jclass c, const JNINativeMethod *m, jint n) {
  // The table must hold at least n entries. A name or signature that the class doesn't declare as
  // native makes the call fail with a negative result and a pending exception.
  jint r = e->RegisterNatives(c, m, n);
  LogJavaTrace(kTraceVm, "line %05d: %d = RegisterNatives(%p, %p, %d)\n", line, r, (void *)c,
               (const void *)m, n);
  return r;
}
inline jobjectArray NewObjectArray(int line, JNIEnv *e, jsize n, jclass c, jobject init) {
  // Every element starts out as init, which may be null. All of them then refer to the same
  // object, not to copies.
  jobjectArray a = e->NewObjectArray(n, c, init);
  LogJavaTrace(kTraceArrays, "line %05d: %p = NewObjectArray(%d, %p, %p)\n", line, (void *)a, n, (void *)c,
               (void *)init);
  return a;
}
inline jobject GetObjectArrayElement(int line, JNIEnv *e, jobjectArray a, jsize i) {
  // Each call makes another local reference, even for an element fetched before. JNI guarantees
  // room for only 16 by default, so loops over longer arrays should delete each one as they go.
  jobject o = e->GetObjectArrayElement(a, i);
  LogJavaTrace(kTraceArrays, "line %05d: %p = GetObjectArrayElement(%p, %d)\n", line, (void *)o, (void *)a, i);
  return o;
}
inline void SetObjectArrayElement(int line, JNIEnv *e, jobjectArray a, jsize i, jobject o) {
  // An index outside the array or an object of the wrong type raises an exception and leaves the
  // element as it was. The array keeps its own hold on the object, so the local reference may be
  // deleted afterwards.
  e->SetObjectArrayElement(a, i, o);
  LogJavaTrace(kTraceArrays, "line %05d: SetObjectArrayElement(%p, %d, %p)\n", line, (void *)a, i, (void *)o);
}
inline jfieldID GetFieldID(int line, JNIEnv *e, jclass c, const char *n, const char *s) {
  jfieldID f = e->GetFieldID(c, n, s);
  LogJavaTrace(kTraceMethodIds, "line %05d: %p = GetFieldID(%p, \"%s\", \"%s\")\n", line, (void *)f,
               (void *)c, n, s);
  return f;
}
inline jobject GetObjectField(int line, JNIEnv *e, jobject o, jfieldID f) {
  // The field ID must be for a reference field of this object's class; JNI does not check this.
  jobject r = e->GetObjectField(o, f);
  LogJavaTrace(kTraceGetObjectField, "line %05d: %p = GetObjectField(%p, %p)\n", line, (void *)r, (void *)o,
               (void *)f);
  return r;
}
inline void SetObjectField(int line, JNIEnv *e, jobject o, jfieldID f, jobject v) {
  e->SetObjectField(o, f, v);
  LogJavaTrace(kTraceFields, "line %05d: SetObjectField(%p, %p, %p)\n", line, (void *)o, (void *)f, (void *)v);
}
inline void SetIntField(int line, JNIEnv *e, jobject o, jfieldID f, jint v) {
  // The setters return nothing and don't check the ID, which must belong to an int field here and
  // a long field below.
  e->SetIntField(o, f, v);
  LogJavaTrace(kTraceFields, "line %05d: SetIntField(%p, %p, %d)\n", line, (void *)o, (void *)f, v);
}
inline void SetLongField(int line, JNIEnv *e, jobject o, jfieldID f, jlong v) {
  e->SetLongField(o, f, v);
  LogJavaTrace(kTraceFields, "line %05d: SetLongField(%p, %p, %ld)\n", line, (void *)o, (void *)f,
               static_cast<long>(v));
}
inline jint GetIntField(int line, JNIEnv *e, jobject o, jfieldID f) {
  // Field reads and writes share one trace category, except reads of object fields, which have
  // their own.
  jint v = e->GetIntField(o, f);
  LogJavaTrace(kTraceFields, "line %05d: %d = GetIntField(%p, %p)\n", line, v, (void *)o, (void *)f);
  return v;
}
inline jchar GetCharField(int line, JNIEnv *e, jobject o, jfieldID f) {
  jchar v = e->GetCharField(o, f);
  // The trace shows only the low byte, so U+0141 appears as A (0x41). The caller still gets the
  // full 16-bit value.
  LogJavaTrace(kTraceFields, "line %05d: %c = GetCharField(%p, %p)\n", line, static_cast<char>(v), (void *)o,
               (void *)f);
  return v;
}

// The primitive array functions, one set per element type. The elements
// functions note whether the VM made a copy.
#define JAVA_ARRAY_FUNCTIONS(Type, jtype)                                                               \
  inline jtype##Array New##Type##Array(int line, JNIEnv *e, jsize n) {                                 \
    jtype##Array a = e->New##Type##Array(n);                                                          \
    LogJavaTrace(kTraceArrays, "line %05d: %p = New" #Type "Array(%d)\n", line, (void *)a, n);         \
    return a;                                                                                         \
  }                                                                                                   \
  inline jtype *Get##Type##ArrayElements(int line, JNIEnv *e, jtype##Array a) {                        \
    jboolean copy = JNI_FALSE;                                                                        \
    jtype *p = e->Get##Type##ArrayElements(a, &copy);                                                 \
    LogJavaTrace(kTraceArrays, "line %05d: %p = Get" #Type "ArrayElements(%p, %p) (%scopy)\n", line,   \
                 (void *)p, (void *)a, (void *)&copy, copy ? "" : "not a ");                          \
    return p;                                                                                         \
  }                                                                                                   \
  inline void Release##Type##ArrayElements(int line, JNIEnv *e, jtype##Array a, jtype *p, jint mode) { \
    e->Release##Type##ArrayElements(a, p, mode);                                                      \
    LogJavaTrace(kTraceArrays, "line %05d: Release%sArray%s(%p, %p, %d)\n", line, #Type,               \
                 strcmp(#Type, "Boolean") == 0 ? "" : "Elements", (void *)a, (void *)p, mode);        \
  }                                                                                                   \
  inline void Get##Type##ArrayRegion(int line, JNIEnv *e, jtype##Array a, jsize from, jsize n, jtype *b) { \
    e->Get##Type##ArrayRegion(a, from, n, b);                                                         \
    LogJavaTrace(kTraceArrayRegions, "line %05d: Get" #Type "ArrayRegion(%p, %d, %d, %p)\n", line,     \
                 (void *)a, from, n, (void *)b);                                                      \
  }                                                                                                   \
  inline void Set##Type##ArrayRegion(int line, JNIEnv *e, jtype##Array a, jsize from, jsize n,        \
                                     const jtype *b) {                                                \
    e->Set##Type##ArrayRegion(a, from, n, b);                                                         \
    LogJavaTrace(kTraceArrayRegions, "line %05d: Set" #Type "ArrayRegion(%p, %d, %d, %p)\n", line,     \
                 (void *)a, from, n, (const void *)b);                                                \
  }
// Each expansion defines five functions: create, get elements, release elements, get region and
// set region. Release compares the type name, so this expansion is traced as ReleaseBooleanArray
// where Int gives ReleaseIntArrayElements; only the printed name differs, not the JNI call.
JAVA_ARRAY_FUNCTIONS(Boolean, jboolean)
JAVA_ARRAY_FUNCTIONS(Char, jchar)
JAVA_ARRAY_FUNCTIONS(Short, jshort)
JAVA_ARRAY_FUNCTIONS(Int, jint)
JAVA_ARRAY_FUNCTIONS(Long, jlong)
JAVA_ARRAY_FUNCTIONS(Float, jfloat)
JAVA_ARRAY_FUNCTIONS(Double, jdouble)
#undef JAVA_ARRAY_FUNCTIONS
inline jbyte *GetByteArrayElements(int line, JNIEnv *e, jbyteArray a) {
  // Starting from false gives the trace line a defined value even if the VM fails before setting
  // it.
  jboolean copy = JNI_FALSE;
  // The pointer may be the array's own storage or a copy, so writes to it are sure to reach the
  // Java array only after a release that copies back.
  jbyte *p = e->GetByteArrayElements(a, &copy);
  LogJavaTrace(kTraceArrays, "line %05d: %p = GetByteArrayElements(%p, %p) (%scopy)\n", line, (void *)p,
               (void *)a, (void *)&copy, copy ? "" : "not a ");
  return p;
}
inline void ReleaseByteArrayElements(int line, JNIEnv *e, jbyteArray a, jbyte *p, jint mode) {
  // Mode 0 copies changes back and frees the buffer, JNI_COMMIT copies back but keeps the buffer
  // in use, and JNI_ABORT frees it without copying. After a commit, another release is still due.
  e->ReleaseByteArrayElements(a, p, mode);
  LogJavaTrace(kTraceArrays, "line %05d: ReleaseByteArrayElements(%p, %p, %d)\n", line, (void *)a, (void *)p,
               mode);
}

}  // namespace jt

// These have to be macros: __LINE__ expands where the macro is used, while inside the functions it
// would give this header's line. Each argument appears once in the expansion, so one with side
// effects runs once. The trace holds the line number but no file name.
#define JFindClass(e, n) jt::FindClass(__LINE__, e, n)
#define JGetObjectClass(e, o) jt::GetObjectClass(__LINE__, e, o)
#define JNewObjectA(e, c, m, a) jt::NewObjectA(__LINE__, e, c, m, a)
#define JGetMethodID(e, c, n, s) jt::GetMethodID(__LINE__, e, c, n, s)
#define JGetStaticMethodID(e, c, n, s) jt::GetStaticMethodID(__LINE__, e, c, n, s)
#define JGetStaticFieldID(e, c, n, s) jt::GetStaticFieldID(__LINE__, e, c, n, s)
#define JExceptionOccurred(e) jt::ExceptionOccurred(__LINE__, e)
#define JExceptionClear(e) jt::ExceptionClear(__LINE__, e)
#define JExceptionCheck(e) jt::ExceptionCheck(__LINE__, e)
// Classes, strings and arrays can be passed directly, since their JNI types derive from jobject in
// C++.
#define JDeleteLocalRef(e, o) jt::DeleteLocalRef(__LINE__, e, o)
#define JDeleteGlobalRef(e, o) jt::DeleteGlobalRef(__LINE__, e, o)
#define JNewGlobalRef(e, o) jt::NewGlobalRef(__LINE__, e, o)
#define JNewStringUTF(e, t) jt::NewStringUTF(__LINE__, e, t)
#define JGetStringUTFChars(e, s) jt::GetStringUTFChars(__LINE__, e, s)
#define JReleaseStringUTFChars(e, s, t) jt::ReleaseStringUTFChars(__LINE__, e, s, t)
#define JIsInstanceOf(e, o, c) jt::IsInstanceOf(__LINE__, e, o, c)
#define JGetArrayLength(e, a) jt::GetArrayLength(__LINE__, e, a)
#define JNewByteArray(e, n) jt::NewByteArray(__LINE__, e, n)
// Here f is the first index and n the number of elements, not an end index.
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
#define JGetStringLength(e, s) jt::GetStringLength(__LINE__, e, s)
#define JGetStringUTFLength(e, s) jt::GetStringUTFLength(__LINE__, e, s)
#define JGetStringChars(e, s) jt::GetStringChars(__LINE__, e, s)
#define JReleaseStringChars(e, s, c) jt::ReleaseStringChars(__LINE__, e, s, c)
#define JNewString(e, c, n) jt::NewString(__LINE__, e, c, n)
// Unlike JNewObjectA, where a is a jvalue array, this takes the single object argument itself.
#define JNewObject(e, c, m, a) jt::NewObject(__LINE__, e, c, m, a)
#define JGetJavaVM(e, vm) jt::GetJavaVM(__LINE__, e, vm)
#define JRegisterNatives(e, c, m, n) jt::RegisterNatives(__LINE__, e, c, m, n)
#define JNewObjectArray(e, n, c, i) jt::NewObjectArray(__LINE__, e, n, c, i)
#define JGetObjectArrayElement(e, a, i) jt::GetObjectArrayElement(__LINE__, e, a, i)
#define JSetObjectArrayElement(e, a, i, o) jt::SetObjectArrayElement(__LINE__, e, a, i, o)
#define JGetFieldID(e, c, n, s) jt::GetFieldID(__LINE__, e, c, n, s)
#define JGetObjectField(e, o, f) jt::GetObjectField(__LINE__, e, o, f)
#define JSetObjectField(e, o, f, v) jt::SetObjectField(__LINE__, e, o, f, v)
#define JSetIntField(e, o, f, v) jt::SetIntField(__LINE__, e, o, f, v)
#define JSetLongField(e, o, f, v) jt::SetLongField(__LINE__, e, o, f, v)
#define JGetIntField(e, o, f) jt::GetIntField(__LINE__, e, o, f)
#define JGetCharField(e, o, f) jt::GetCharField(__LINE__, e, o, f)
// Array functions by element type name: JArray(e, New, Int, n) and so on.
#define JNewArray(Type, e, n) jt::New##Type##Array(__LINE__, e, n)
// Type is pasted into the name, so it must be the bare JNI word: JGetArrayElements(Int, env, a)
// calls jt::GetIntArrayElements. Object has no such function and fails to compile.
#define JGetArrayElements(Type, e, a) jt::Get##Type##ArrayElements(__LINE__, e, a)
// Type must match the one used to get the elements, and p must be the pointer that call returned,
// not one advanced while reading.
#define JReleaseArrayElements(Type, e, a, p, m) jt::Release##Type##ArrayElements(__LINE__, e, a, p, m)
#define JGetArrayRegion(Type, e, a, f, n, b) jt::Get##Type##ArrayRegion(__LINE__, e, a, f, n, b)
// The buffer's element type must match Type, for example jint for Int, and n counts elements
// rather than bytes.
#define JSetArrayRegion(Type, e, a, f, n, b) jt::Set##Type##ArrayRegion(__LINE__, e, a, f, n, b)
