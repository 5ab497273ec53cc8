// C$JAVA: the operations a COBOL program runs on Java (method calls,
// construction, release, class loading, properties, the pending exception).
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/errout.h"
#include "runtime/bridges/javaarray.h"
#include "runtime/bridges/javajni.h"
#include "runtime/bridges/javaops.h"
#include "runtime/bridges/javasig.h"
#include "runtime/bridges/javavalue.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"

// Decides how ACallJavaMethod and log_object read an item: a numeric one holds an operation or
// handle number, any other type is read as text. Moving a type across this border therefore
// changes what a call means. Type 14, for example, counts as numeric and type 15 as text.
bool java_is_numeric(const ArgumentDescriptor &a) {
  const int t = a.a_type;
  return (t >= 1 && t <= 14) || t == 23 || (t >= 30 && t <= 33) || (t >= 35 && t <= 39);
}

// The number is copied with memcpy because an item may start at any address, aligned or not. An
// item with no address or with fewer than four bytes gives 0, the same value new_java_handle gives
// when it has no handle.
AHandle java_item_handle(const ArgumentDescriptor &a) {
  if (!a.a_address || a.a_size < 4) return 0;
  uint32_t n;
  memcpy(&n, a.a_address, 4);
  return n;
}

// Overwrites the first four bytes and leaves the rest of the item as it was. A shorter item is
// left unchanged without a report, so a caller that must know tests the size first, as item_object
// does.
void java_set_item_handle(ArgumentDescriptor &a, AHandle h) {
  if (!a.a_address || a.a_size < 4) return;
  const uint32_t n = h;
  memcpy(a.a_address, &n, 4);
}

// Deletes the references in the reverse of the order they have in refs_, the last one first.
JavaLocals::~JavaLocals() {
  for (auto it = refs_.rbegin(); it != refs_.rend(); ++it) JDeleteLocalRef(env_, *it);
}

namespace {

bool is_numeric(const ArgumentDescriptor &a) { return java_is_numeric(a); }
AHandle item_handle(const ArgumentDescriptor &a) { return java_item_handle(a); }
void set_item_handle(ArgumentDescriptor &a, AHandle h) { java_set_item_handle(a, h); }

// The live Java handle of an item, or a new empty one whose number the item
// then holds; null when neither (an item shorter than four bytes, no handle).
JavaObjectHandle *item_object(ArgumentDescriptor &a) {
  // A live handle is used again: the number in the item stays the same, and storing a new object
  // in it drops the one it held. Otherwise the item's first four bytes are overwritten with the
  // new number.
  if (JavaObjectHandle *o = java_handle(item_handle(a))) return o;
  if (a.a_size < 4) return nullptr;
  const AHandle h = new_java_handle("jvalue object");
  if (!h) return nullptr;
  set_item_handle(a, h);
  return java_handle(h);
}

// A pending exception reported and cleared: -13 (or the report's own code).
int exception_code(JNIEnv *env) { return JExceptionCheck(env) ? ReportJavaException(env) : 0; }

// A String from all of an item's bytes, decoded in the COBOL charset.
int item_string(JNIEnv *env, const ArgumentDescriptor &a, jstring *out) {
  *out = nullptr;
  jclass string_class = JFindClass(env, "java/lang/String");
  if (!string_class) return JExceptionCheck(env) ? ReportJavaException(env) : -3;
  int rc = 0;
  jmethodID init = JGetMethodID(env, string_class, "<init>", "([BLjava/lang/String;)V");
  // The whole item counts, trailing spaces too: a 10-byte item holding "ABC" gives a String
  // decoded from 10 bytes.
  const jsize n = static_cast<jsize>(a.a_size > 0 ? a.a_size : 0);
  jbyteArray bytes = init ? JNewByteArray(env, n) : nullptr;
  jstring charset = bytes ? JNewStringUTF(env, java_charset()) : nullptr;
  if (!init) {
    rc = -4;
  } else if (!bytes || !charset) {
    rc = -10;
  } else {
    // An empty item skips the transfer and ends as an empty String.
    if (n) JSetByteArrayRegion(env, bytes, 0, n, reinterpret_cast<const jbyte *>(a.a_address));
    jvalue args[2];
    args[0].l = bytes;
    args[1].l = charset;
    *out = static_cast<jstring>(JNewObjectA(env, string_class, init, args));
    if (!*out) rc = -10;
  }
  // A pending exception outranks the code set above. A charset name Java does not know makes the
  // constructor throw, so the caller gets the exception report's code and not the -10 set for the
  // missing String.
  if (JExceptionCheck(env)) {
    JDeleteLocalRef(env, *out);
    *out = nullptr;
    rc = ReportJavaException(env);
  }
  JDeleteLocalRef(env, charset);
  JDeleteLocalRef(env, bytes);
  JDeleteLocalRef(env, string_class);
  return rc;
}

// The class of reference parameter k of a JNI signature as FindClass takes
// it ("java/lang/String", "[I", "[Lname;"), else "".
std::string param_class(const char *jni, int k) {
  // Steps over one whole parameter per round. In "(ILjava/lang/String;[I)V", k = 0 is a primitive
  // and gives "", k = 1 loses its L and semicolon and gives "java/lang/String", and k = 2 keeps
  // its bracket and gives "[I", because FindClass wants arrays in signature form and plain classes
  // without it.
  const char *p = jni + 1;
  for (int i = 0; *p && *p != ')'; ++i) {
    const char *start = p;
    while (*p == '[') ++p;
    if (*p == 'L') {
      const char *end = strchr(p, ';');
      if (!end) return "";
      p = end;
    }
    ++p;
    if (i != k) continue;
    if (*start == '[') return std::string(start, p);
    if (*start == 'L') return std::string(start + 1, p - 1);
    return "";
  }
  return "";
}

// A handle's object passed for parameter k must be of the parameter's
// type: the VM does not check a native call's arguments, and a value of
// another type would corrupt it.
bool fits_parameter(JNIEnv *env, const char *jni, int k, jobject object) {
  // Null is a valid value for a reference parameter of any class, so an empty handle passes.
  if (!object) return true;
  const std::string name = param_class(jni, k);
  // A primitive parameter, or an index past the last parameter, has no class name, and no object
  // fits it.
  if (name.empty()) return false;
  jclass cls = JFindClass(env, name.c_str());
  if (!cls) {
    // The failed lookup leaves an exception pending, which must not reach the JNI calls that
    // follow. The caller only learns that the object does not fit.
    JExceptionClear(env);
    return false;
  }
  const bool fits = JIsInstanceOf(env, object, cls);
  JDeleteLocalRef(env, cls);
  return fits;
}

// An object array for parameter k made from a table of handle numbers.
int make_object_array(JNIEnv *env, const char *jni, int k, ArgumentDescriptor &a, JavaObjectHandle &made) {
  std::string name = param_class(jni, k);
  // Takes the element class out of the array form: "[Ljava/lang/Object;" has 19 characters, so the
  // 16 from index 2 on remain, "java/lang/Object".
  if (name.size() > 3) name = name.substr(2, name.size() - 3);  // "[Lname;"
  jclass cls = name.size() > 0 ? JFindClass(env, name.c_str()) : nullptr;
  if (!cls) return JExceptionCheck(env) ? ReportJavaException(env) : -3;
  // One entry is a 4-byte handle number, so a 40-byte table gives 10 elements. Bytes left over
  // after the last full entry are not used.
  const jsize count = static_cast<jsize>(a.a_size > 0 ? a.a_size / 4 : 0);
  jobjectArray array = JNewObjectArray(env, count, cls, nullptr);
  JDeleteLocalRef(env, cls);
  if (!array) return JExceptionCheck(env) ? ReportJavaException(env) : -3;
  // Stored before the elements are set, so the caller's CallState finds the reference and deletes
  // it when the transfer below fails.
  java_handle_store(&made, array);
  if (count) {
    const int rc = SetJavaArrayRegion(&made, 0, -1, &a, 4, &a + 1);
    if (rc) return rc;
  }
  // Without the flag, CallState::copy_back would skip the arrays, and changes made by the Java
  // method would not reach the table.
  g_java_copy_back = true;
  return 0;
}

// Chooses the family of JNI functions for the call. Constructions do not reach call_by_letter:
// call_method runs them through JNewObjectA, and there the kind only keeps the method lookup
// apart.
enum class CallKind { kStatic, kVirtual, kNonvirtual, kConstruct };

// One Java call by its return letter.
int call_by_letter(JNIEnv *env, CallKind kind, char letter, jobject target, jclass cls, jmethodID m,
                   const jvalue *a, jvalue *result) {
  const bool st = kind == CallKind::kStatic, nv = kind == CallKind::kNonvirtual;
  const char *how = st ? "Static" : nv ? "Nonvirtual" : "";
// The result goes before " = " in the trace line, printed by its type.
#define JCALL(Type, field, format, ...)                                                             \
  result->field = st ? env->CallStatic##Type##MethodA(cls, m, a)                                     \
                  : nv ? env->CallNonvirtual##Type##MethodA(target, cls, m, a)                       \
                       : env->Call##Type##MethodA(target, m, a);                                     \
  LogJavaTrace(kTraceCallPrimitive, "line %05d: " format " = Call%s" #Type "MethodA(%p, %p, %p)\n",  \
               __LINE__, __VA_ARGS__, how, st ? (void *)cls : (void *)target, (void *)m, (const void *)a);
  // Each primitive type has its own JNI function, and the result lands in the jvalue member of
  // that type. The caller must read the same member, chosen by the same letter.
  switch (letter) {
    case 'Z': JCALL(Boolean, z, "%s", result->z ? "true" : "false") return 0;
    case 'B': JCALL(Byte, b, "'%c' (%02x)", result->b, static_cast<unsigned char>(result->b)) return 0;
    case 'C': JCALL(Char, c, "'%c'", static_cast<char>(result->c)) return 0;
    case 'S': JCALL(Short, s, "%d", result->s) return 0;
    case 'I': JCALL(Int, i, "%d", result->i) return 0;
    case 'J': JCALL(Long, j, "%ld", static_cast<long>(result->j)) return 0;
    case 'F': JCALL(Float, f, "%f", static_cast<double>(result->f)) return 0;
    case 'D': JCALL(Double, d, "%f", result->d) return 0;
    case 'V':
      if (st) env->CallStaticVoidMethodA(cls, m, a);
      else if (nv) env->CallNonvirtualVoidMethodA(target, cls, m, a);
      else env->CallVoidMethodA(target, m, a);
      LogJavaTrace(kTraceCallPrimitive, "line %05d: Call%sVoidMethodA(%p, %p, %p)\n", __LINE__, how,
                   st ? (void *)cls : (void *)target, (void *)m, (const void *)a);
      return 0;
    default:
      break;
  }
#undef JCALL
  // What is left must be an object or array, since those share the Object call. An unknown letter
  // stops here with -1 before any Java code has run.
  if (!isObjectParam(letter)) {
    eprintf("An unknown parameter type was specified: %c.\n", letter);
    return -1;
  }
  result->l = st ? env->CallStaticObjectMethodA(cls, m, a)
              : nv ? env->CallNonvirtualObjectMethodA(target, cls, m, a)
                   : env->CallObjectMethodA(target, m, a);
  LogJavaTrace(kTraceCallObject, "line %05d: %p = Call%sObjectMethodA(%p, %p, %p)\n", __LINE__,
               (void *)result->l, how, st ? (void *)cls : (void *)target, (void *)m, (const void *)a);
  return 0;
}

// Everything one method call or construction owns, released on every way out.
struct CallState {
  // Copying is ruled out because the destructor deletes references and may free a handle; a second
  // copy would do so twice.
  explicit CallState(JNIEnv *e) : env(e) {}
  CallState(const CallState &) = delete;
  CallState &operator=(const CallState &) = delete;
  JNIEnv *env;
  jclass cls = nullptr;
  jobject made_target = nullptr;    // operation 0's object for an instance method
  std::vector<jobject> made_refs;   // Strings made from items
  // Set to 0 once the handle's number is handed to the COBOL program, which from then on has to
  // release it.
  AHandle construct_handle = 0;     // freed unless the construction succeeds
  // Arrays made from COBOL tables for array parameters, copied back after
  // the call.
  struct MadeArray {
    // Index into the call's arguments, not into the parameter list, so copy_back finds the table
    // the array was made from.
    int arg;
    char letter;
    JavaObjectHandle array;
  };
  std::vector<MadeArray> made_arrays;
  // Copies the arrays back into their tables (which deletes them).
  void copy_back(ArgumentDescriptor *args) {
    // The flag is cleared before the copies, so a second call does nothing.
    // UpdateTableArgumentFromArray deletes each reference; setting it to null afterwards keeps the
    // destructor from deleting it again.
    if (!g_java_copy_back) return;
    g_java_copy_back = false;
    for (auto &m : made_arrays) {
      UpdateTableArgumentFromArray(&args[m.arg], m.array.reference, m.letter);
      m.array.reference = nullptr;
    }
  }
  // Runs on success and on failure alike. The flag is reset here as well, because after a failed
  // call it would still be set and be seen by the next one.
  ~CallState() {
    g_java_copy_back = false;
    for (auto &m : made_arrays) JDeleteLocalRef(env, m.array.reference);
    for (jobject r : made_refs) JDeleteLocalRef(env, r);
    JDeleteLocalRef(env, made_target);
    JDeleteLocalRef(env, cls);
    if (construct_handle) H_FREE(construct_handle, __FILE__, __LINE__, "jvalue object");
  }
};

// The method calls and construction: op is 0 (class name), 1/3, 7/10, 8/9.
// first is the 0-based index of the first parameter.
int call_method(const char *name, int op, int argc, ArgumentDescriptor *args, const char *class_name,
                JavaObjectHandle *target_handle, const char *method, char *signature, int first) {
  JNIEnv *env = g_java.env;
  CallState st(env);
  const bool construct = op == 1 || op == 3;
  (void)name;
  if (construct) {
    // The handle is taken before the constructor runs, so a shortage of handles ends with -9 and
    // no Java side effect.
    st.construct_handle = new_java_handle("jvalue object");
    if (!st.construct_handle) return -9;
  }
  jobject target = nullptr;
  if (target_handle) {
    // The target stays the property of its handle; it is only borrowed and must not be deleted
    // here. The caller has already turned away a handle with a null reference.
    target = target_handle->reference;
    st.cls = JGetObjectClass(env, target);
  } else {
    st.cls = JFindClass(env, class_name);
  }
  if (!st.cls) {
    if (Atrace_level >= 1 && class_name)
      eprintf("The class: %s was not found. Please check the CLASSPATH.\n", class_name);
    return -3;
  }
  char letters[kJavaSignatureSize], jni[kJavaSignatureSize];
  // Splits the signature into one letter per parameter and the form JNI looks methods up by. The
  // result is the letter of the return type; a negative one means the signature could not be read.
  const int ret = convertParamSignature(signature, letters, jni);
  if (ret < 0) return -2;
  CallKind kind = op == 8 ? CallKind::kVirtual : op == 9 ? CallKind::kNonvirtual
                  : construct ? CallKind::kConstruct : CallKind::kStatic;
  jmethodID m = nullptr;
  if (construct) {
    m = JGetMethodID(env, st.cls, "<init>", jni);
  } else if (kind == CallKind::kStatic) {
    m = JGetStaticMethodID(env, st.cls, method, jni);
    // Only a call by class name falls back to an instance method. It needs a constructor without
    // parameters, runs it to get a fresh target, and goes on as a virtual call. The target lives
    // for this one call.
    if (!m && op == 0) {
      // The failed static lookup leaves an exception pending, and the next lookup may not be made
      // until it is cleared.
      JExceptionClear(env);
      m = JGetMethodID(env, st.cls, method, jni);
      jmethodID init = m ? JGetMethodID(env, st.cls, "<init>", "()V") : nullptr;
      st.made_target = init ? JNewObjectA(env, st.cls, init, nullptr) : nullptr;
      if (!st.made_target) return JExceptionCheck(env) ? (JExceptionClear(env), -4) : -4;
      target = st.made_target;
      kind = CallKind::kVirtual;
    }
  } else {
    m = JGetMethodID(env, st.cls, method, jni);
  }
  if (!m) return -4;
  if (int rc = exception_code(env)) return rc;

  // The argument list: one value per letter; the result item is the last.
  const int count = static_cast<int>(strlen(letters));
  // The extra element keeps the vector from being empty, so a method without parameters also gets
  // a valid pointer.
  std::vector<jvalue> values(static_cast<size_t>(count) + 1);
  int next = first;
  for (int i = 0; i < count; ++i) {
    const char letter = letters[i];
    jvalue &v = values[static_cast<size_t>(i)];
    memset(&v, 0, sizeof v);
    if (letter == 'V') continue;
    // The signature asks for more parameters than the call supplied.
    if (next >= argc) return -11;
    ArgumentDescriptor &a = args[next++];
    if (strchr("BCDFIJSZ", letter)) {
      // Eight bytes hold the widest primitive, a long or a double. The converter gets the Java
      // type through a_scale, and the switch then copies as many bytes as the type has, for
      // example 2 for S and 4 for I.
      unsigned char area[8] = {};
      ArgumentDescriptor bridge{};
      bridge.a_address = area;
      bridge.a_size = 8;
      bridge.a_scale = letter;
      AParamToJava(&bridge, &a);
      switch (letter) {
        case 'B': memcpy(&v.b, area, 1); break;
        case 'C': memcpy(&v.c, area, 2); break;
        // Any nonzero byte becomes JNI_TRUE, so the VM sees no boolean value other than 0 and 1.
        case 'Z': v.z = area[0] ? JNI_TRUE : JNI_FALSE; break;
        case 'S': memcpy(&v.s, area, 2); break;
        case 'I': memcpy(&v.i, area, 4); break;
        case 'J': memcpy(&v.j, area, 8); break;
        case 'F': memcpy(&v.f, area, 4); break;
        case 'D': memcpy(&v.d, area, 8); break;
      }
    } else if (letter == 'X') {
      jstring s;
      if (int rc = item_string(env, a, &s)) return rc;
      st.made_refs.push_back(s);
      v.l = s;
    } else if (letter == 'R') {
      v.l = nullptr;
    } else if (letter == 'L' || letter == 'x') {
      JavaObjectHandle *o = java_handle(item_handle(a));
      if (o) {
        if (!fits_parameter(env, jni, i, o->reference)) return -1;
        v.l = o->reference;
      } else {
        // An item without a live handle is given a new empty one and null is passed to Java. This
        // overwrites its first four bytes even though it is a parameter. An item too short for the
        // number gives -1, a shortage of handles -9.
        if (!item_object(a)) return a.a_size < 4 ? -1 : -9;
        v.l = nullptr;
      }
    } else {
      // Arrays: the array a Java handle holds, else one made from the table.
      if (JavaObjectHandle *o = java_handle(item_handle(a))) {
        if (!fits_parameter(env, jni, i, o->reference)) return -1;
        v.l = o->reference;
      } else {
        // Entered in the list before the array is made, so that every return below leaves the
        // cleanup to CallState. The index is next - 1 because next has already moved past this
        // argument.
        st.made_arrays.push_back({next - 1, letter, JavaObjectHandle{nullptr, 0}});
        JavaObjectHandle &made = st.made_arrays.back().array;
        if (letter == 'l') {
          // An array of the parameter's own class: an Object[] in its place
          // would be a value of the wrong type inside the VM.
          if (int rc = make_object_array(env, jni, i, a, made)) return rc;
        } else {
          MakeJavaArrayFromItem(&a, &made, letter);
        }
        if (!made.reference) return JExceptionCheck(env) ? ReportJavaException(env) : -3;
        v.l = made.reference;
      }
    }
  }
  // Conversions may have raised an exception without returning a code. It has to be reported
  // before the call, as Java methods may not be called while one is pending.
  if (int rc = exception_code(env)) return rc;

  jvalue result;
  memset(&result, 0, sizeof result);
  if (construct) {
    jobject made = JNewObjectA(env, st.cls, m, values.data());
    if (int rc = exception_code(env)) {
      JDeleteLocalRef(env, made);
      return rc;
    }
    if (!made) return -4;
    java_handle_store(java_handle(st.construct_handle), made);
    const AHandle h = st.construct_handle;
    // Gives up ownership, or the destructor would free the handle just returned. The caller tells
    // success from failure by the sign: a handle number here, a negative code otherwise.
    st.construct_handle = 0;
    return static_cast<int>(h);
  }
  if (int rc = call_by_letter(env, kind, static_cast<char>(ret), target, st.cls, m, values.data(), &result))
    return rc;
  // After an exception the tables keep their old contents: the arrays are deleted by CallState
  // without being copied back.
  if (JExceptionCheck(env)) {
    if (isObjectParam(static_cast<char>(ret))) JDeleteLocalRef(env, result.l);
    return ReportJavaException(env);
  }
  ArgumentDescriptor &out = args[argc - 1];
  // The tables are updated before the result is stored, so where the result item overlaps a table,
  // the result is what remains.
  st.copy_back(args);
  if (strchr("BCDFIJSZX", ret)) {
    JavaResultToCobol(env, &out, &result, static_cast<char>(ret));
    if (ret == 'X') JDeleteLocalRef(env, result.l);
  } else if (ret != 'V') {
    // The result item may already hold a live handle, for example from the previous round of a
    // loop. That handle is used again and its old object dropped, so such a loop does not use up
    // handles.
    JavaObjectHandle *o = item_object(out);
    if (!o) {
      JDeleteLocalRef(env, result.l);
      return out.a_size < 4 ? -1 : -9;
    }
    java_handle_store(o, result.l);
  }
  return exception_code(env);
}

int release(ArgumentDescriptor *args, const char *name) {
  const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
  // Releasing 0 succeeds, so an item that was released before, and set to 0 below, can be released
  // again.
  if (h == 0) return 0;
  if (!java_handle(h)) return -1;
  H_FREE(h, __FILE__, __LINE__, "jvalue object");
  // Clears the number so that the item no longer names a handle that has been freed.
  Ac_int_to_arg(&args[1], 0);
  return ReportJavaException(g_java.env);
}

int set_property(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  char key[1024], value[1024];
  Ac_str_param(name, &args[1], key, sizeof key);
  Ac_str_param(name, &args[2], value, sizeof value);
  jclass system = JFindClass(env, "java/lang/System");
  if (!system) return -3;
  int rc = 0;
  jmethodID set = JGetStaticMethodID(env, system, "setProperty",
                                     "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  jstring k = set ? JNewStringUTF(env, key) : nullptr;
  jstring v = k ? JNewStringUTF(env, value) : nullptr;
  if (!set) {
    rc = -4;
  } else if (!k || !v) {
    rc = -7;
  } else {
    jvalue a[2];
    a[0].l = k;
    a[1].l = v;
    jobject old = JCallStaticObjectMethodA(env, system, set, a);
    // setProperty returns the previous value, which is a local reference of its own.
    JDeleteLocalRef(env, old);
    if (Atrace_level >= 1) DumpJavaSystemProperties(env);
  }
  JDeleteLocalRef(env, v);
  JDeleteLocalRef(env, k);
  JDeleteLocalRef(env, system);
  // Failures found here keep their own code and their exception is dropped. An exception thrown by
  // setProperty itself, as for an empty key, leaves rc at 0 and is reported below.
  if (rc) {
    if (JExceptionCheck(env)) JExceptionClear(env);
    return rc;
  }
  return ReportJavaException(env);
}

int log_object(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  // The item's type decides: text is logged as it stands, a number is taken for the handle of an
  // object whose toString gives the text.
  if (!is_numeric(args[1])) {
    char text[1024];
    Ac_full_str_param(name, &args[1], text, sizeof text);
    LogMessage(env, text);
    return ReportJavaException(env);
  }
  JavaObjectHandle *o = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[1])));
  if (!o || !o->reference) {
    LogMessage(env, "null object");
    return -1;
  }
  if (g_java.logging) {
    // With tracing on, the object is also printed to Java's own System.out, in addition to the log
    // entry below.
    if (Atrace_level >= 1) {
      jclass system = JFindClass(env, "java/lang/System");
      jfieldID out = system ? JGetStaticFieldID(env, system, "out", "Ljava/io/PrintStream;") : nullptr;
      jobject stream = out ? JGetStaticObjectField(env, system, out) : nullptr;
      jclass ps = stream ? JGetObjectClass(env, stream) : nullptr;
      jmethodID println = ps ? JGetMethodID(env, ps, "println", "(Ljava/lang/Object;)V") : nullptr;
      jvalue a;
      a.l = o->reference;
      if (println) JCallVoidMethodA(env, stream, println, &a);
      JDeleteLocalRef(env, ps);
      JDeleteLocalRef(env, stream);
      JDeleteLocalRef(env, system);
    }
    jclass cls = JGetObjectClass(env, o->reference);
    jmethodID to_string = cls ? JGetMethodID(env, cls, "toString", "()Ljava/lang/String;") : nullptr;
    jstring s = to_string ? static_cast<jstring>(JCallObjectMethodA(env, o->reference, to_string, nullptr)) : nullptr;
    const char *chars = s ? JGetStringUTFChars(env, s) : nullptr;
    if (chars) {
      LogMessage(env, chars);
      JReleaseStringUTFChars(env, s, chars);
    }
    JDeleteLocalRef(env, s);
    JDeleteLocalRef(env, cls);
  }
  return ReportJavaException(env);
}

// Every call counts, the one that starts the VM too, so the request comes on
// every call whose number is a multiple of the count plus one.
void request_collection() {
  // A count of 0 turns the requests off. With the default of 9883, calls 1 to 9883 return on the
  // next line and call 9884 resets the counter and asks for a collection.
  if (!g_java.gc_count) return;
  if (++g_java.calls <= g_java.gc_count) return;
  g_java.calls = 0;
  if (!g_java.ready) return;
  JNIEnv *env = g_java.env;
  jclass system = JFindClass(env, "java/lang/System");
  jmethodID gc = system ? JGetStaticMethodID(env, system, "gc", "()V") : nullptr;
  if (gc) JCallStaticVoidMethodA(env, system, gc, nullptr);
  JDeleteLocalRef(env, system);
}

}  // namespace

// The first item selects the form of the call: text is a class name, followed by method and
// signature, and a number is an operation code. Results are 0, a negative code, or for operations
// such as construction a positive handle number. A call without arguments does nothing and returns
// 0.
int ACallJavaMethod(const char *name, int argc, ArgumentDescriptor *args) {
  if (argc <= 0 || !args) return 0;
  request_collection();
  long op = 0;
  char class_name[1024] = "";
  const bool by_class = !is_numeric(args[0]);
  if (by_class) Ac_str_param(name, &args[0], class_name, sizeof class_name);
  else op = Ac_int_param(name, &args[0]);
  if (!g_java.ready) {
    AInitJavaRuntime();
    if (!g_java.ready) {
      eputs("Java dynamic init failed.\n");
      return -6;
    }
  }
  JNIEnv *env = g_java.env;
  // An exception left by an earlier call is taken and cleared before the operation runs, since few
  // JNI functions may be used while one is pending. Operation 27 hands it out; otherwise the guard
  // deletes the reference on return.
  jthrowable pending = JExceptionOccurred(env);
  if (pending) JExceptionClear(env);
  struct PendingGuard {
    JNIEnv *env;
    // Points at the variable rather than holding a copy, so that operation 27 can set it to null
    // and keep the reference alive.
    jthrowable *p;
    ~PendingGuard() { JDeleteLocalRef(env, *p); }
  } guard{env, &pending};

  char method[512], signature[1024], cls[1024];
  if (by_class) {
    if (argc < 3) return -1;
    Ac_str_param(name, &args[1], method, sizeof method);
    Ac_str_param(name, &args[2], signature, sizeof signature);
    return call_method(name, 0, argc, args, class_name, nullptr, method, signature, 3);
  }
  switch (op) {
    case 1:
    case 3:
      if (argc < 2) return -1;
      Ac_str_param(name, &args[1], cls, sizeof cls);
      if (argc > 2) Ac_str_param(name, &args[2], signature, sizeof signature);
      else strcpy(signature, "()V");
      return call_method(name, 1, argc, args, cls, nullptr, "<init>", signature, 3);
    case 2:
    case 4:
    case 12:
      if (argc < 2) return -1;
      return release(args, name);
    case 7:
    case 10:
      if (argc < 4) return -1;
      Ac_str_param(name, &args[1], cls, sizeof cls);
      Ac_str_param(name, &args[2], method, sizeof method);
      Ac_str_param(name, &args[3], signature, sizeof signature);
      return call_method(name, 7, argc, args, cls, nullptr, method, signature, 4);
    case 8:
    case 9: {
      if (argc < 4) return -1;
      JavaObjectHandle *o = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[1])));
      if (!o || !o->reference) return -1;
      char fourth[1024];
      Ac_str_param(name, &args[3], fourth, sizeof fourth);
      int first = 4;
      // Two layouts are accepted. With a fourth item such as "(I)V" the method name is the third
      // item and parameters start at index 4. Otherwise the fourth item is the method, the fifth
      // the signature, parameters start at index 5 and the third item is not read.
      if (fourth[0] == '(') {
        Ac_str_param(name, &args[2], method, sizeof method);
        strcpy(signature, fourth);
      } else {
        if (argc < 5) return -1;
        snprintf(method, sizeof method, "%.511s", fourth);
        Ac_str_param(name, &args[4], signature, sizeof signature);
        first = 5;
      }
      return call_method(name, static_cast<int>(op), argc, args, nullptr, o, method, signature, first);
    }
    case 11:
    case 18:
      if (argc < 3) return -1;
      return java_op_make_array(name, args);
    case 13:
    case 14:
      if (argc < 4) return -1;
      return java_op_element(name, static_cast<int>(op), args);
    case 15:
      if (argc < 2) return -1;
      return java_op_clear(name, args);
    case 16:
    case 19:
    case 25:
    case 26:
      if (argc < 5) return -1;
      return java_op_copy(name, static_cast<int>(op), args);
    case 29:
      if (argc < 2) return -1;
      return java_op_main(name, argc, args);
    case 17:
      if (argc < 2) return -1;
      return log_object(name, args);
    case 20:
      if (argc < 2) return -1;
      Ac_str_param(name, &args[1], cls, sizeof cls);
      // The result of LoadClass is not needed: a class that cannot be loaded leaves an exception
      // pending, and its report gives the code.
      LoadClass(env, cls);
      return ReportJavaException(env);
    case 21:
      if (argc < 3) return -1;
      return java_jdbc_connect(name, args);
    case 22:
      if (argc < 3) return -1;
      return java_jdbc_query(name, args);
    case 23:
      if (argc < 4) return -1;
      return java_rmi_lookup(name, args);
    case 24:
      if (argc < 4) return -1;
      return java_rmi_bind(name, args);
    case 27: {
      const AHandle h = new_java_handle("get exception object");
      if (!h) return -9;
      // The handle takes over the reference. With no exception pending the program still gets a
      // handle, one that holds null.
      java_handle_store(java_handle(h), pending);
      pending = nullptr;
      return static_cast<int>(h);
    }
    case 28:
      if (argc < 3) return -1;
      return set_property(name, args);
    default:
      return -8;
  }
}
