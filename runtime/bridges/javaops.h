// What the C$JAVA operations share: reading handle numbers from items, the
// local references one operation makes, and the operations kept in their
// own files (JDBC and RMI, arrays).
#pragma once

#include <vector>

#include "cobexec/libcall.h"
#include "runtime/bridges/javabridge.h"

// An argument whose item type is numeric.
bool java_is_numeric(const ArgumentDescriptor &a);
// The handle number in an item's first four bytes (native order); 0 for an
// item too short to hold one.
AHandle java_item_handle(const ArgumentDescriptor &a);
void java_set_item_handle(ArgumentDescriptor &a, AHandle h);
// The local references one operation makes, deleted when it returns.
class JavaLocals {
 public:
  explicit JavaLocals(JNIEnv *env) : env_(env) {}
  JavaLocals(const JavaLocals &) = delete;
  JavaLocals &operator=(const JavaLocals &) = delete;
  ~JavaLocals();
  template <typename T>
  T add(T reference) {
    if (reference) refs_.push_back(reference);
    return reference;
  }

 private:
  JNIEnv *env_;
  std::vector<jobject> refs_;
};

// JDBC and RMI: 21 connect, 22 query, 23 look up, 24 bind.
int java_jdbc_connect(const char *name, ArgumentDescriptor *args);
int java_jdbc_query(const char *name, ArgumentDescriptor *args);
int java_rmi_lookup(const char *name, ArgumentDescriptor *args);
int java_rmi_bind(const char *name, ArgumentDescriptor *args);
