// Java programs that host the runtime: JNI_OnLoad with the natives'
// registration, and the ten natives on either host class, which start the
// runtime, call COBOL programs with Java values and shut it down.
#include "runtime/bridges/javahost.h"

#include <stdlib.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "runtime/bridges/javajni.h"
#include "runtime/bridges/javaops.h"
#include "runtime/bridges/javavalue.h"
#include "runtime/internal/startup.h"
#include "runtime/progmgmt/signals.h"

namespace {

void *block(size_t size, const char *description) {
  void *p = Amalloc(static_cast<unsigned int>(size ? size : 1), A_MEM_CLASS_OTHER, __FILE__, __LINE__, description,
                    nullptr);
  if (p) memset(p, 0, size ? size : 1);
  return p;
}
void release(void *p) { Afree(p, __FILE__, __LINE__, nullptr); }

// The characters of a Java string as a std::string ("" for null).
std::string text_of(JNIEnv *env, jstring s) {
  if (!s) return {};
  const char *t = JGetStringUTFChars(env, s);
  if (!t) return {};
  std::string out = t;
  JReleaseStringUTFChars(env, s, t);
  return out;
}

std::string property(JNIEnv *env, jobject properties, const char *key) {
  jstring s = GetPropertyString(env, properties, key);
  std::string out = text_of(env, s);
  JDeleteLocalRef(env, s);
  return out;
}

// A runtime started inside a Java host leaves the signals to the VM, whose
// own null checks and safepoints need them.
int start_runtime(int argc, char **argv) {
  if (g_java.hosted) AsignalHandlers = 0;
  static char fallback[] = "java";
  char *one[] = {fallback, nullptr};
  if (argc <= 0) return zak_initv(1, one);
  return zak_initv(argc, argv);
}

// Makes the descriptor's data: size bytes of new memory under description.
bool make_item(ArgumentDescriptor *d, size_t size, int type, int digits, const char *description) {
  d->a_address = static_cast<unsigned char *>(block(size, description));
  if (!d->a_address) return false;
  d->a_size = static_cast<int64_t>(size);
  d->a_type = static_cast<uint16_t>(type);
  d->a_digits = static_cast<uint8_t>(digits);
  return true;
}

// One primitive value of a boxed element by its unboxing method.
bool unbox(JNIEnv *env, jobject element, char letter, jvalue *value) {
  static const struct {
    char letter;
    const char *name, *signature, *type;
  } kUnbox[] = {{'B', "byteValue", "()B", "Byte"},      {'C', "charValue", "()C", "Char"},
                {'S', "shortValue", "()S", "Short"},    {'I', "intValue", "()I", "Int"},
                {'J', "longValue", "()J", "Long"},      {'F', "floatValue", "()F", "Float"},
                {'D', "doubleValue", "()D", "Double"},  {'Z', "booleanValue", "()Z", "Boolean"}};
  for (const auto &u : kUnbox) {
    if (u.letter != letter) continue;
    JavaLocals refs(env);
    jclass cls = refs.add(JGetObjectClass(env, element));
    jmethodID m = cls ? JGetMethodID(env, cls, u.name, u.signature) : nullptr;
    if (!m) return false;
    switch (letter) {
      case 'B': value->b = env->CallByteMethodA(element, m, nullptr); break;
      case 'C': value->c = env->CallCharMethodA(element, m, nullptr); break;
      case 'S': value->s = env->CallShortMethodA(element, m, nullptr); break;
      case 'I': value->i = env->CallIntMethodA(element, m, nullptr); break;
      case 'J': value->j = env->CallLongMethodA(element, m, nullptr); break;
      case 'F': value->f = env->CallFloatMethodA(element, m, nullptr); break;
      case 'D': value->d = env->CallDoubleMethodA(element, m, nullptr); break;
      case 'Z': value->z = env->CallBooleanMethodA(element, m, nullptr); break;
    }
    LogJavaTrace(kTraceCallPrimitive, "line %05d: Call%sMethodA(%p, %p, %p)\n", __LINE__, u.type, (void *)element,
                 (void *)m, (void *)nullptr);
    return !JExceptionCheck(env);
  }
  return false;
}

// The elements of a primitive array (pinned or copied by the VM) and their
// release with mode.
void *array_elements(JNIEnv *env, jarray a, char letter) {
  switch (letter) {
    case 'b': return JGetArrayElements(Byte, env, static_cast<jbyteArray>(a));
    case 'c': return JGetArrayElements(Char, env, static_cast<jcharArray>(a));
    case 'd': return JGetArrayElements(Double, env, static_cast<jdoubleArray>(a));
    case 'f': return JGetArrayElements(Float, env, static_cast<jfloatArray>(a));
    case 'i': return JGetArrayElements(Int, env, static_cast<jintArray>(a));
    case 'j': return JGetArrayElements(Long, env, static_cast<jlongArray>(a));
    case 's': return JGetArrayElements(Short, env, static_cast<jshortArray>(a));
    case 'z': return JGetArrayElements(Boolean, env, static_cast<jbooleanArray>(a));
    default: return nullptr;
  }
}
void release_elements(JNIEnv *env, jarray a, char letter, void *p, jint mode) {
  switch (letter) {
    case 'b': JReleaseArrayElements(Byte, env, static_cast<jbyteArray>(a), static_cast<jbyte *>(p), mode); break;
    case 'c': JReleaseArrayElements(Char, env, static_cast<jcharArray>(a), static_cast<jchar *>(p), mode); break;
    case 'd': JReleaseArrayElements(Double, env, static_cast<jdoubleArray>(a), static_cast<jdouble *>(p), mode); break;
    case 'f': JReleaseArrayElements(Float, env, static_cast<jfloatArray>(a), static_cast<jfloat *>(p), mode); break;
    case 'i': JReleaseArrayElements(Int, env, static_cast<jintArray>(a), static_cast<jint *>(p), mode); break;
    case 'j': JReleaseArrayElements(Long, env, static_cast<jlongArray>(a), static_cast<jlong *>(p), mode); break;
    case 's': JReleaseArrayElements(Short, env, static_cast<jshortArray>(a), static_cast<jshort *>(p), mode); break;
    case 'z': JReleaseArrayElements(Boolean, env, static_cast<jbooleanArray>(a), static_cast<jboolean *>(p), mode); break;
  }
}
int array_width(char letter) {
  switch (letter) {
    case 'b': case 'z': return 1;
    case 'c': case 's': return 2;
    case 'f': case 'i': return 4;
    case 'd': case 'j': return 8;
    default: return 0;
  }
}

// Array elements that the conversion back left (it stopped early) are
// released unchanged: they are the VM's memory, never the allocator's.
void release_left_arrays(JNIEnv *env, ArgumentDescriptor *params, jobjectArray args, int count) {
  for (int i = 0; i < count; ++i) {
    ArgumentDescriptor &d = params[i];
    if (d.a_type != Group || !d.a_address) continue;
    if (!JExceptionCheck(env)) {
      jobject e = JGetObjectArrayElement(env, args, i);
      if (e) release_elements(env, static_cast<jarray>(e), JavaTypeLetter(env, e), d.a_address, JNI_ABORT);
      JDeleteLocalRef(env, e);
    }
    d.a_address = nullptr;
  }
}

void FreeInfo(zak_cobol_info *info) {
  if (!info->params) return;
  for (int i = 0; i < info->num_params; ++i)
    if (info->params[i].a_address) release(info->params[i].a_address);
  release(info->params);
  info->params = nullptr;
}

void SetStatusFields(JNIEnv *env, jobject status, const zak_cobol_info *info) {
  if (!status) return;
  JavaLocals refs(env);
  jclass cls = refs.add(JGetObjectClass(env, status));
  jstring message = cls ? refs.add(JNewStringUTF(env, info->exit_msg ? info->exit_msg : "")) : nullptr;
  if (!message) return;
  jfieldID f = JGetFieldID(env, cls, "exit_msg", "Ljava/lang/String;");
  if (f) JSetObjectField(env, status, f, message);
  if (f) f = JGetFieldID(env, cls, "exit_code", "I");
  if (f) JSetIntField(env, status, f, info->exit_code);
  if (f) f = JGetFieldID(env, cls, "call_error", "I");
  if (f) JSetIntField(env, status, f, info->call_error);
  if (f) f = JGetFieldID(env, cls, "signal_number", "I");
  if (f) JSetIntField(env, status, f, info->signal_number);
  if (f) f = JGetFieldID(env, cls, "cobol_return_code", "J");
  if (f) JSetLongField(env, status, f, info->return_code);
  // A missing field leaves NoSuchFieldError pending: the status stops there.
  if (!f) JExceptionClear(env);
}

}  // namespace

int GetNumParamBytes(const char *signature, int n) {
  if (!signature || !*signature) return -1;
  const char *p = signature;
  for (int i = 0;; ++i) {
    if (!*p) return -2;
    const char letter = *p++;
    const char *digits = p;
    long number = -1;
    if (*p >= '0' && *p <= '9') number = strtol(digits, const_cast<char **>(&p), 10);
    while (*p >= '0' && *p <= '9') ++p;
    if (i < n) continue;
    switch (letter) {
      case 'B': case 'Z': return 1;
      case 'C': case 'S': return 2;
      case 'F': case 'I': return 4;
      case 'D': case 'J': return 8;
      case 'X': case 'N': {
        const int size = number > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(number);
        eprintf("linkage section string length: %d\n", size);
        return size;
      }
      default: return -2;
    }
  }
}

int buildCommandLine(JNIEnv *env, jobjectArray strings, char ***vector) {
  *vector = nullptr;
  const int n = strings ? JGetArrayLength(env, strings) : 0;
  if (n <= 0) return 0;
  auto **v = static_cast<char **>(block(sizeof(char *) * (static_cast<size_t>(n) + 1), "alloc mem for command line strings"));
  if (!v) return 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    jobject e = JGetObjectArrayElement(env, strings, i);
    // Elements that are not Strings are skipped.
    if (e && IsJavaInstanceOf(env, "java/lang/String", e)) {
      const std::string t = text_of(env, static_cast<jstring>(e));
      LogMsgV(env, "command line param = %s", t.c_str());
      v[count] = static_cast<char *>(block(t.size() + 1, "alloc mem for individual command line strings"));
      if (v[count]) memcpy(v[count++], t.c_str(), t.size() + 1);
    }
    JDeleteLocalRef(env, e);
  }
  *vector = v;
  return count;
}

void deleteCommandLine(char **vector, int count) {
  if (!vector) return;
  for (int i = 0; i < count; ++i) release(vector[i]);
  release(vector);
}

jstring GetPropertyString(JNIEnv *env, jobject properties, const char *key) {
  jstring value = nullptr;
  if (properties && key) {
    JavaLocals refs(env);
    jclass cls = refs.add(JGetObjectClass(env, properties));
    jmethodID get = cls ? JGetMethodID(env, cls, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;") : nullptr;
    jstring k = get ? refs.add(JNewStringUTF(env, key)) : nullptr;
    if (k) {
      jvalue a;
      a.l = k;
      value = static_cast<jstring>(JCallObjectMethodA(env, properties, get, &a));
    }
    if (JExceptionCheck(env)) JExceptionClear(env);
  }
  return value ? value : JNewStringUTF(env, "");
}

int GetPropertyInt(JNIEnv *env, jobject properties, const char *key) {
  const int value = static_cast<int>(strtol(property(env, properties, key).c_str(), nullptr, 10));
  LogMsgV(env, "%s = %d", key, value);
  return value;
}

int GetJInt(JNIEnv *env, jobject object, const char *field) {
  JavaLocals refs(env);
  jclass cls = refs.add(JGetObjectClass(env, object));
  jfieldID f = cls ? JGetFieldID(env, cls, field, "I") : nullptr;
  if (!f) {
    JExceptionClear(env);
    return -1;
  }
  return JGetIntField(env, object, f);
}

int GetJChar(JNIEnv *env, jobject object, const char *field) {
  JavaLocals refs(env);
  jclass cls = refs.add(JGetObjectClass(env, object));
  jfieldID f = cls ? JGetFieldID(env, cls, field, "C") : nullptr;
  if (!f) {
    JExceptionClear(env);
    return -1;
  }
  return JGetCharField(env, object, f);
}

jstring GetJString(JNIEnv *env, jobject object, const char *field) {
  JavaLocals refs(env);
  jclass cls = refs.add(JGetObjectClass(env, object));
  jfieldID f = cls ? JGetFieldID(env, cls, field, "Ljava/lang/String;") : nullptr;
  jstring s = f ? static_cast<jstring>(JGetObjectField(env, object, f)) : nullptr;
  if (!f) JExceptionClear(env);
  return s ? s : JNewStringUTF(env, "");
}

char *GetCVMCommandLine(JNIEnv *env) {
  JavaLocals refs(env);
  jclass cls = refs.add(JFindClass(env, "com/zakcorp/zakcobolnx/CVM"));
  jmethodID get = cls ? JGetStaticMethodID(env, cls, "GET_INSTANCE", "()Lcom/zakcorp/zakcobolnx/CVM;") : nullptr;
  jobject cvm = get ? refs.add(JCallStaticObjectMethodA(env, cls, get, nullptr)) : nullptr;
  jmethodID line = cvm ? JGetMethodID(env, cls, "getCommandLine", "()Ljava/lang/String;") : nullptr;
  jstring s = line ? refs.add(static_cast<jstring>(JCallObjectMethodA(env, cvm, line, nullptr))) : nullptr;
  if (JExceptionCheck(env)) JExceptionClear(env);
  const std::string t = text_of(env, s);
  if (t.empty()) return nullptr;
  char *out = static_cast<char *>(block(t.size() + 1, "alloc mem for GetCVMCommandLine"));
  if (out) memcpy(out, t.c_str(), t.size() + 1);
  return out;
}

int JavaToCobolParam(JNIEnv *env, ArgumentDescriptor *params, jobjectArray args, const char *signature, int *count) {
  *count = 0;
  const int n = args ? JGetArrayLength(env, args) : 0;
  for (int i = 0; i < n; ++i) {
    if (JExceptionCheck(env)) return -1;
    JavaLocals refs(env);
    jobject e = refs.add(JGetObjectArrayElement(env, args, i));
    if (!e) return -1;
    const char letter = JavaTypeLetter(env, e);
    if (letter == static_cast<char>(255)) return -1;
    ArgumentDescriptor *d = &params[i];
    memset(d, 0, sizeof *d);
    const int signed_size = signature && *signature ? GetNumParamBytes(signature, i) : 0;
    jvalue v;
    memset(&v, 0, sizeof v);
    switch (letter) {
      case 'B': case 'C': case 'S': case 'I': case 'J': case 'F': case 'D': case 'Z': {
        if (!unbox(env, e, letter, &v)) return -1;
        static const struct {
          char letter;
          int size, type, digits;
          const char *description;
        } kItems[] = {{'B', 1, Alphanum, 0, "alloc mem for jbyte"},     {'C', 2, NativeUnsigned, 0, "alloc mem for jchar"},
                      {'S', 2, NativeSigned, 5, "alloc mem for jshort"},  {'I', 4, NativeSigned, 10, "alloc mem for jint"},
                      {'J', 8, NativeSigned, 40, "alloc mem for jlong"},  {'F', 4, Float, 0, "alloc mem for jfloat"},
                      {'D', 8, Float, 0, "alloc mem for jdouble"},        {'Z', 1, NativeUnsigned, 1, "alloc mem for jboolean"}};
        for (const auto &k : kItems) {
          if (k.letter != letter) continue;
          if (!make_item(d, static_cast<size_t>(k.size), k.type, k.digits, k.description)) return -1;
        }
        if (letter == 'C') {
          // The char's two bytes moved as they are.
          memcpy(d->a_address, &v.c, 2);
        } else {
          JavaResultToCobol(env, d, &v, letter);
        }
        break;
      }
      case 'X': {
        // The linkage entry's size, else the text's modified UTF-8 length
        // and one blank (also for an entry that gives no size).
        size_t size = signed_size > 0 ? static_cast<size_t>(signed_size)
                                      : static_cast<size_t>(JGetStringUTFLength(env, static_cast<jstring>(e))) + 1;
        if (!make_item(d, size, Alphanum, 0, "alloc mem for jstring")) return -1;
        memset(d->a_address, ' ', size);
        v.l = e;
        JavaResultToCobol(env, d, &v, 'X');
        break;
      }
      case 'b': case 'c': case 'd': case 'f': case 'i': case 'j': case 's': case 'z': {
        const jsize len = JGetArrayLength(env, static_cast<jarray>(e));
        void *p = array_elements(env, static_cast<jarray>(e), letter);
        if (!p) return -1;
        d->a_address = static_cast<unsigned char *>(p);
        d->a_size = static_cast<int64_t>(len) * array_width(letter);
        d->a_type = Group;
        break;
      }
      default:
        return 1;
    }
    ++*count;
  }
  return 0;
}

int JavaFromCobolParam(JNIEnv *env, ArgumentDescriptor *params, jobjectArray args, int count) {
  for (int i = 0; i < count; ++i) {
    if (JExceptionCheck(env)) return -1;
    JavaLocals refs(env);
    jobject e = refs.add(JGetObjectArrayElement(env, args, i));
    if (!e) return -1;
    const char letter = JavaTypeLetter(env, e);
    if (letter == static_cast<char>(255)) return -1;
    if (Atrace_level >= 1) LogMsgV(env, "JavaFromCobolParam - incoming type:  %c", letter);
    ArgumentDescriptor *d = &params[i];
    switch (letter) {
      case 'B': case 'C': case 'S': case 'I': case 'J': case 'F': case 'D': case 'Z': {
        unsigned char area[8] = {};
        ArgumentDescriptor bridge{};
        bridge.a_address = area;
        bridge.a_size = 8;
        bridge.a_scale = letter;
        if (letter == 'C') memcpy(area, d->a_address, 2);
        else AParamToJava(&bridge, d);
        const char signature[] = {'(', letter, ')', 'V', 0};
        jclass cls = refs.add(JGetObjectClass(env, e));
        jmethodID init = cls ? JGetMethodID(env, cls, "<init>", signature) : nullptr;
        if (!init) return -1;
        jvalue v;
        memcpy(&v, area, sizeof v);
        if (letter == 'Z') v.z = area[0] ? JNI_TRUE : JNI_FALSE;
        jobject made = refs.add(JNewObjectA(env, cls, init, &v));
        if (made) JSetObjectArrayElement(env, args, i, made);
        break;
      }
      case 'X': {
        const size_t size = d->a_size > 0 ? static_cast<size_t>(d->a_size) : 1;
        char *text = static_cast<char *>(block(size, "alloc mem for JavaFromCobolParam conversion"));
        if (!text) return -1;
        ArgumentDescriptor bridge{};
        bridge.a_address = reinterpret_cast<unsigned char *>(text);
        bridge.a_size = static_cast<int64_t>(size);
        bridge.a_scale = 'X';
        AParamToJava(&bridge, d);
        text[size - 1] = '\0';  // the item's last byte ends the text
        LogMsgV(env, "JavaFromCobolParam - string:  %s", text);
        jstring s = refs.add(JNewStringUTF(env, text));
        if (s) JSetObjectArrayElement(env, args, i, s);
        release(text);
        break;
      }
      case 'b': case 'd': case 'f': case 'i': case 'j': case 's': case 'z':
        release_elements(env, static_cast<jarray>(e), letter, d->a_address, 0);
        d->a_address = nullptr;
        break;
      case 'c': {
        const size_t size = d->a_size > 0 ? static_cast<size_t>(d->a_size) : 0;
        char *text = static_cast<char *>(block(size + 1, "alloc mem for JavaFromCobolParam conversion"));
        if (text) {
          memcpy(text, d->a_address, size);
          text[size] = '\0';
          jstring s = refs.add(JNewStringUTF(env, text));
          jclass sc = s ? refs.add(JGetObjectClass(env, s)) : nullptr;
          jmethodID to_chars = sc ? JGetMethodID(env, sc, "toCharArray", "()[C") : nullptr;
          jobject chars = to_chars ? refs.add(JCallObjectMethodA(env, s, to_chars, nullptr)) : nullptr;
          if (chars) JSetObjectArrayElement(env, args, i, chars);
          release(text);
        }
        release_elements(env, static_cast<jarray>(e), letter, d->a_address, JNI_ABORT);
        d->a_address = nullptr;
        break;
      }
      default:
        return 1;
    }
  }
  return 0;
}

// The natives, with the names a VM binds by; the second host class's
// entries forward to these.
extern "C" {

JNIEXPORT jint JNICALL Java_com_zakcorp_zakcobolnx_CVM_logParams(JNIEnv *env, jobject, jobjectArray args) {
  java_set_env(env);
  LogMessage(env, "*****Log Params***** called");
  const int n = args ? JGetArrayLength(env, args) : 0;
  LogMsgV(env, "array length %d", n);
  for (int i = 0; i < n; ++i) {
    jobject e = JGetObjectArrayElement(env, args, i);
    if (!e) return -1;
    jstring name = GetJavaClassName(env, e);
    LogMsgV(env, "class name: %s", text_of(env, name).c_str());
    JDeleteLocalRef(env, name);
    JDeleteLocalRef(env, e);
  }
  return 27;
}

JNIEXPORT jboolean JNICALL Java_com_zakcorp_zakcobolnx_CVM_LogNativeMessages(JNIEnv *env, jobject, jboolean on) {
  java_set_env(env);
  g_java.logging = on ? 1 : 0;
  const bool ok = InitLogging(env);
  LogMessage(env, "LogNativeMessages succeeded.");
  return ok ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1initv(JNIEnv *env, jobject, jobject, jobjectArray line) {
  java_set_env(env);
  char **vector = nullptr;
  const int count = buildCommandLine(env, line, &vector);
  const int rc = start_runtime(count, vector);
  deleteCommandLine(vector, count);
  LogMessage(env, "zak_initv complete");
  g_java.started = true;
  return rc;
}

JNIEXPORT jint JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1cobol(JNIEnv *env, jobject, jobject properties,
                                                                  jobjectArray args, jobject status) {
  java_set_env(env);
  LogMessage(env, "Entered call zak_cobol");
  const std::string program = property(env, properties, "program.name");
  if (program == "###.###") return 0;
  LogMsgV(env, "program.name = %s", program.c_str());
  const std::string debug_string = property(env, properties, "debug_method_string");
  LogMsgV(env, "debug_method_string = %s", debug_string.c_str());
  zak_cobol_info info;
  memset(&info, 0, sizeof info);
  info.a_cobol_info_size = 80;
  info.pgm_name = program.c_str();
  info.signal_number = GetPropertyInt(env, properties, "signal.number");
  const int no_stop = GetPropertyInt(env, properties, "no.stop");
  info.debug_method = GetPropertyInt(env, properties, "debug_method");
  const int cache = GetPropertyInt(env, properties, "cache");
  info.flags = static_cast<unsigned char>((no_stop & 1) | ((cache & 1) << 1));
  info.debug_method_string = debug_string.c_str();
  info.call_error = 0;
  if (!g_java.started) {
    // Each element taken as a String: the others are skipped.
    char **vector = nullptr;
    const int count = buildCommandLine(env, args, &vector);
    start_runtime(count, vector);
    deleteCommandLine(vector, count);
  }
  LogMessage(env, "Calling zak_cobol");
  const int n = args ? JGetArrayLength(env, args) : 0;
  int converted = 0;
  if (n > 0) {
    LogMsgV(env, "num params = %d", n);
    const std::string signature = property(env, properties, "linkage_signature");
    eprintf("linkage signature: %s\n", signature.c_str());
    LogMsgV(env, "linkage signature = %s", signature.c_str());
    info.params = static_cast<ArgumentDescriptor *>(
        block(sizeof(ArgumentDescriptor) * static_cast<size_t>(n), "alloc mem for params from java call"));
    if (info.params) JavaToCobolParam(env, info.params, args, signature.c_str(), &converted);
    // Only the descriptors that hold a value are passed.
    info.num_params = converted;
  }
  const int rc = zak_cobol(&info);
  info.exit_code = rc;
  if (rc != 0) LogMessage(env, "zak_cobol finished with errors");
  if (info.params) {
    JavaFromCobolParam(env, info.params, args, converted);
    release_left_arrays(env, info.params, args, converted);
  }
  LogMsgV(env, "call.error = %d, exit.code = %d, signal.number = %d", info.call_error, info.exit_code,
          info.signal_number);
  LogMsgV(env, "exit message = %s", info.exit_msg ? info.exit_msg : "");
  SetStatusFields(env, status, &info);
  info.num_params = n;
  FreeInfo(&info);
  return rc;
}

JNIEXPORT void JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1cancel(JNIEnv *env, jobject, jstring name) {
  java_set_env(env);
  const std::string t = text_of(env, name);
  LogMsgV(env, "cancel called: %s", t.c_str());
  zak_cancel(t.c_str());
  ReportJavaException(env);
}

JNIEXPORT void JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1unload(JNIEnv *env, jobject, jstring name, jint count) {
  java_set_env(env);
  const std::string t = text_of(env, name);
  LogMsgV(env, "unload called name: %s  called programs: %d", t.c_str(), count);
  zak_unload(t.c_str(), count);
}

JNIEXPORT void JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1shutdown(JNIEnv *env, jobject, jint how) {
  java_set_env(env);
  LogMsgV(env, "shutdown called - shutdown param: %d", how);
  JDeleteGlobalRef(env, g_java.info_level);
  JDeleteGlobalRef(env, g_java.logger);
  g_java.info_level = g_java.logger = nullptr;
  zak_shutdown(how);
}

JNIEXPORT void JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1cancel_1all(JNIEnv *env, jobject) {
  java_set_env(env);
  LogMessage(env, "cancel all called");
  zak_cancel_all();
}

JNIEXPORT void JNICALL Java_com_zakcorp_zakcobolnx_CVM_zak_1unload_1all(JNIEnv *env, jobject) {
  java_set_env(env);
  LogMessage(env, "unload all called");
  zak_unload_all();
}

JNIEXPORT void JNICALL Java_com_zakcorp_zakcobolnx_CVM_setupJVM(JNIEnv *env, jobject) {
  java_set_env(env);
  if (g_java.ready) return;
  JavaVM *vm = nullptr;
  if (JGetJavaVM(env, &vm) == JNI_OK && vm) {
    g_java.vm = vm;
    declare_java_handle_type();
    g_java.ready = g_java.hosted = true;
    LogMessage(env, "setupJVM succeeded");
  } else {
    g_java.ready = false;
    g_java.vm = nullptr;
    java_set_env(nullptr);
    LogMessage(env, "setupJVM failed");
  }
}

#define FORWARD(name, ret, params, args) \
  JNIEXPORT ret JNICALL Java_com_zakcorp_zakxui_cobexec_##name params { return Java_com_zakcorp_zakcobolnx_CVM_##name args; }
FORWARD(logParams, jint, (JNIEnv * e, jobject o, jobjectArray a), (e, o, a))
FORWARD(LogNativeMessages, jboolean, (JNIEnv * e, jobject o, jboolean b), (e, o, b))
FORWARD(zak_1initv, jint, (JNIEnv * e, jobject o, jobject p, jobjectArray a), (e, o, p, a))
FORWARD(zak_1cobol, jint, (JNIEnv * e, jobject o, jobject p, jobjectArray a, jobject s), (e, o, p, a, s))
FORWARD(zak_1cancel, void, (JNIEnv * e, jobject o, jstring n), (e, o, n))
FORWARD(zak_1unload, void, (JNIEnv * e, jobject o, jstring n, jint c), (e, o, n, c))
FORWARD(zak_1shutdown, void, (JNIEnv * e, jobject o, jint h), (e, o, h))
FORWARD(zak_1cancel_1all, void, (JNIEnv * e, jobject o), (e, o))
FORWARD(zak_1unload_1all, void, (JNIEnv * e, jobject o), (e, o))
FORWARD(setupJVM, void, (JNIEnv * e, jobject o), (e, o))
#undef FORWARD

}  // extern "C"

namespace {

#define NATIVE(prefix, name, sig) {const_cast<char *>(#name), const_cast<char *>(sig), reinterpret_cast<void *>(prefix##name)}
#define TABLE(prefix, status)                                                                                 \
  {NATIVE(prefix, logParams, "([Ljava/lang/Object;)I"), NATIVE(prefix, LogNativeMessages, "(Z)Z"),             \
   {const_cast<char *>("zak_initv"), const_cast<char *>("(Ljava/util/Properties;[Ljava/lang/String;)I"),     \
    reinterpret_cast<void *>(prefix##zak_1initv)},                                                            \
   {const_cast<char *>("zak_cobol"),                                                                          \
    const_cast<char *>("(Ljava/util/Properties;[Ljava/lang/Object;L" status ";)I"),                          \
    reinterpret_cast<void *>(prefix##zak_1cobol)},                                                            \
   {const_cast<char *>("zak_cancel"), const_cast<char *>("(Ljava/lang/String;)V"),                           \
    reinterpret_cast<void *>(prefix##zak_1cancel)},                                                           \
   {const_cast<char *>("zak_unload"), const_cast<char *>("(Ljava/lang/String;I)V"),                          \
    reinterpret_cast<void *>(prefix##zak_1unload)},                                                           \
   {const_cast<char *>("zak_shutdown"), const_cast<char *>("(I)V"), reinterpret_cast<void *>(prefix##zak_1shutdown)}, \
   {const_cast<char *>("zak_cancel_all"), const_cast<char *>("()V"),                                         \
    reinterpret_cast<void *>(prefix##zak_1cancel_1all)},                                                      \
   {const_cast<char *>("zak_unload_all"), const_cast<char *>("()V"),                                         \
    reinterpret_cast<void *>(prefix##zak_1unload_1all)},                                                      \
   NATIVE(prefix, setupJVM, "()V")}

const JNINativeMethod kCvmNatives[10] = TABLE(Java_com_zakcorp_zakcobolnx_CVM_, "com/zakcorp/zakcobolnx/StatusInfo");
const JNINativeMethod kXuiNatives[10] = TABLE(Java_com_zakcorp_zakxui_cobexec_, "com/zakcorp/zakxui/StatusInfo");
#undef TABLE
#undef NATIVE

// Before the runtime has read its configuration, its trace level is not
// known: the load's messages follow A_TRACE as set (configuration, else
// environment).
bool load_tracing() {
  char value[16] = "";
  return ACGetEnv("A_TRACE", value, sizeof value) > 0 && value[0] && strcmp(value, "0") != 0;
}
void load_message(const char *text) {
  if (load_tracing() || Atrace_level >= 1) eprintf("%s\n", text);
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *) {
  if (g_java.ready) return JNI_VERSION_1_4;
  g_java.vm = vm;
  JNIEnv *env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_4) != JNI_OK || !env) {
    g_java.ready = false;
    g_java.vm = nullptr;
    java_set_env(nullptr);
    return 0;
  }
  java_set_env(env);
  declare_java_handle_type();
  const JNINativeMethod *table = nullptr;
  jclass cls = JFindClass(env, "com/zakcorp/zakcobolnx/CVM");
  if (cls) {
    load_message("CVM load class found.");
    table = kCvmNatives;
  } else {
    JExceptionClear(env);
    cls = JFindClass(env, "com/zakcorp/zakxui/cobexec");
    if (cls) {
      load_message("XUI load class found.");
      table = kXuiNatives;
    } else {
      ReportJavaException(env);
      load_message("zak load class did not load; methods not registered.");
      load_message("onload - functions not registered.");
    }
  }
  if (table) {
    if (JExceptionCheck(env)) JExceptionClear(env);
    if (JRegisterNatives(env, cls, table, 10) != 0) {
      ReportJavaException(env);
      load_message("onload - functions not registered.");
    } else {
      load_message("onload - functions registered .");
      g_java.ready = g_java.hosted = true;
    }
    JDeleteLocalRef(env, cls);
  }
  if (load_tracing()) {
    DumpJavaSystemProperties(env);
    load_message("Logging initialized.");
    jclass format = JFindClass(env, "com/zakcorp/zakcobolnx/logFormat");
    if (!format) {
      JExceptionClear(env);
      format = JFindClass(env, "com/zakcorp/zakxui/logFormat");
    }
    if (format) {
      load_message("logFormat class found.\n");
      JDeleteLocalRef(env, format);
    } else {
      ReportJavaException(env);
      load_message("logFormat class did not load.\n");
    }
  }
  return JNI_VERSION_1_4;
}

// The bridge keeps no global reference that the unload would release.
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM *, void *) {}
