// Java programs that host the runtime: the natives' helpers, kept apart so
// their tests can reach them.
#pragma once

#include <string>

#include "cobexec/libcall.h"
#include "runtime/bridges/javabridge.h"

// The byte size of entry n (from 0) of a linkage signature: B Z 1, C S 2,
// F I 4, D J 8, X and N their number (-1 without one); -2 for another
// letter or an entry past the last; -1 for a null or empty signature.
int GetNumParamBytes(const char *signature, int n);
// The command line made from a String[]: its count and a vector of copies
// (null for an empty array); freed by deleteCommandLine.
int buildCommandLine(JNIEnv *env, jobjectArray strings, char ***vector);
void deleteCommandLine(char **vector, int count);
jstring GetPropertyString(JNIEnv *env, jobject properties, const char *key);
int GetPropertyInt(JNIEnv *env, jobject properties, const char *key);
int GetJInt(JNIEnv *env, jobject object, const char *field);
int GetJChar(JNIEnv *env, jobject object, const char *field);
jstring GetJString(JNIEnv *env, jobject object, const char *field);
// The host's command line (CVM.GET_INSTANCE().getCommandLine()), an Amalloc
// copy the caller frees, or null.
char *GetCVMCommandLine(JNIEnv *env);
// Java values into descriptors (made for each element) and back; 0, 1 for
// an element of another type, -1 for a null element or a pending exception.
// count is how many descriptors hold a value afterwards.
int JavaToCobolParam(JNIEnv *env, ArgumentDescriptor *params, jobjectArray args, const char *signature,
                     int *count);
int JavaFromCobolParam(JNIEnv *env, ArgumentDescriptor *params, jobjectArray args, int count);
