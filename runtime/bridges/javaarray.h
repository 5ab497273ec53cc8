// Java arrays and COBOL tables: the region transfers, the array makers and
// the arrays made for C$JAVA's array parameters.
#pragma once

#include "cobexec/libcall.h"
#include "runtime/bridges/javabridge.h"

// The width of one table entry for an array letter (b c d f i j s z l);
// 0 for the others. An object array's entry is a 32-bit handle number.
int java_element_width(char letter);

// Copies count elements (-1: all) of the array from first into the item:
// 0, -12 for a range outside the array, or the exception report's code.
// Nothing is written past the item.
int GetJavaArrayRegion(jobject array, int first, int count, ArgumentDescriptor *dest, int width);
// Sets count elements (-1: all) of the array the handle holds from the
// item. With width 0, String element k is the text of the k-th argument
// from source on, up to end (one past the call's last argument).
int SetJavaArrayRegion(JavaObjectHandle *array, int first, int count, ArgumentDescriptor *source, int width,
                       const ArgumentDescriptor *end);
// A new array of the type code (98 to 122, 300 to 309) in the handle, which
// owns it; the handle stays empty when nothing can be made.
void NewJavaArray(JavaObjectHandle *handle, int code, int length);
// A new array of the class, every element one new instance of it.
void NewJavaObjectArray(JavaObjectHandle *handle, const char *class_name, int length);
// A new array of the letter's type filled from the item; sets the copy-back
// flag.
void MakeJavaArrayFromItem(ArgumentDescriptor *source, JavaObjectHandle *handle, char letter);
// Copies the whole array back into the item and deletes the reference.
void UpdateTableArgumentFromArray(ArgumentDescriptor *dest, jobject array, char letter);
// Set by MakeJavaArrayFromItem; the call that made the arrays clears it.
extern bool g_java_copy_back;

// C$JAVA's array operations: 11/18 make, 13 set one, 14 get one, 15 clear,
// 16/26 copy out, 19/25 copy in, 29 main.
int java_op_make_array(const char *name, ArgumentDescriptor *args);
int java_op_element(const char *name, int op, ArgumentDescriptor *args);
int java_op_clear(const char *name, ArgumentDescriptor *args);
int java_op_copy(const char *name, int op, ArgumentDescriptor *args);
int java_op_main(const char *name, int argc, ArgumentDescriptor *args);
