// Single values between COBOL items and Java: the type letters and the two
// conversions.
#pragma once

#include "cobexec/libcall.h"
#include "runtime/bridges/javabridge.h"

// True for the letters that stand for references: L N X b c d f i j l n s x z.
bool isObjectParam(char letter);
// Converts the source item into bridge->a_address (at least 8 bytes, or the
// item's size for X) as the Java value of the letter in bridge->a_scale.
int AParamToJava(ArgumentDescriptor *bridge, ArgumentDescriptor *source);
// Moves the Java value (an 8-byte area) of the letter into the item.
int JavaResultToCobol(JNIEnv *env, ArgumentDescriptor *dest, jvalue *value, char letter);
