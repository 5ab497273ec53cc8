// Transfers between COBOL tables and Java arrays, the array makers, and the
// C$JAVA operations on arrays.
#include "runtime/bridges/javaarray.h"

#include <limits.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "kelmo/alloc.h"
#include "runtime/bridges/javajni.h"
#include "runtime/bridges/javaops.h"
#include "runtime/internal/services.h"

bool g_java_copy_back = false;

namespace {

// A block of the runtime's allocator, freed on every way out.
class Block {
 public:
  Block(size_t size, const char *description)
      : p_(static_cast<unsigned char *>(
            Amalloc(static_cast<unsigned int>(size ? size : 1), A_MEM_CLASS_OTHER, __FILE__, __LINE__, description, nullptr))) {}
  Block(const Block &) = delete;
  Block &operator=(const Block &) = delete;
  ~Block() { Afree(p_, __FILE__, __LINE__, nullptr); }
  unsigned char *get() const { return p_; }

 private:
  unsigned char *p_;
};

size_t item_size(const ArgumentDescriptor *a) { return a && a->a_address && a->a_size > 0 ? static_cast<size_t>(a->a_size) : 0; }

// The range [first, first + count) of an array of n elements, count -1
// standing for n; false when it is not inside the array.
bool range(int n, int first, int &count) {
  if (first < 0 || first >= n) return false;
  if (count == -1) count = n;
  if (count < 0 || count > n - first) return false;
  return true;
}

// Width in bytes of a primitive letter's Java element.
int java_width(char letter) {
  switch (letter) {
    case 'b': case 'z': return 1;
    case 'c': case 's': return 2;
    case 'f': case 'i': return 4;
    case 'd': case 'j': return 8;
    default: return 0;
  }
}

void get_primitive(JNIEnv *env, char letter, jarray a, int first, int count, void *out) {
  switch (letter) {
    case 'b': JGetArrayRegion(Byte, env, static_cast<jbyteArray>(a), first, count, static_cast<jbyte *>(out)); break;
    case 'z': JGetArrayRegion(Boolean, env, static_cast<jbooleanArray>(a), first, count, static_cast<jboolean *>(out)); break;
    case 'c': JGetArrayRegion(Char, env, static_cast<jcharArray>(a), first, count, static_cast<jchar *>(out)); break;
    case 's': JGetArrayRegion(Short, env, static_cast<jshortArray>(a), first, count, static_cast<jshort *>(out)); break;
    case 'i': JGetArrayRegion(Int, env, static_cast<jintArray>(a), first, count, static_cast<jint *>(out)); break;
    case 'j': JGetArrayRegion(Long, env, static_cast<jlongArray>(a), first, count, static_cast<jlong *>(out)); break;
    case 'f': JGetArrayRegion(Float, env, static_cast<jfloatArray>(a), first, count, static_cast<jfloat *>(out)); break;
    case 'd': JGetArrayRegion(Double, env, static_cast<jdoubleArray>(a), first, count, static_cast<jdouble *>(out)); break;
  }
}

void set_primitive(JNIEnv *env, char letter, jarray a, int first, int count, const void *in) {
  switch (letter) {
    case 'b': JSetArrayRegion(Byte, env, static_cast<jbyteArray>(a), first, count, static_cast<const jbyte *>(in)); break;
    case 'z': JSetArrayRegion(Boolean, env, static_cast<jbooleanArray>(a), first, count, static_cast<const jboolean *>(in)); break;
    case 'c': JSetArrayRegion(Char, env, static_cast<jcharArray>(a), first, count, static_cast<const jchar *>(in)); break;
    case 's': JSetArrayRegion(Short, env, static_cast<jshortArray>(a), first, count, static_cast<const jshort *>(in)); break;
    case 'i': JSetArrayRegion(Int, env, static_cast<jintArray>(a), first, count, static_cast<const jint *>(in)); break;
    case 'j': JSetArrayRegion(Long, env, static_cast<jlongArray>(a), first, count, static_cast<const jlong *>(in)); break;
    case 'f': JSetArrayRegion(Float, env, static_cast<jfloatArray>(a), first, count, static_cast<const jfloat *>(in)); break;
    case 'd': JSetArrayRegion(Double, env, static_cast<jdoubleArray>(a), first, count, static_cast<const jdouble *>(in)); break;
  }
}

// Java chars into the item's characters in the process locale, stopping at
// the item's end; a char the locale cannot show becomes "?".
void chars_to_item(const jchar *chars, int count, ArgumentDescriptor *dest) {
  const size_t size = item_size(dest);
  size_t at = 0;
  mbstate_t state{};
  for (int i = 0; i < count && at < size; ++i) {
    char mb[MB_LEN_MAX];
    size_t n = wcrtomb(mb, static_cast<wchar_t>(chars[i]), &state);
    if (n == static_cast<size_t>(-1)) {
      state = mbstate_t{};
      mb[0] = '?';
      n = 1;
    }
    if (at + n > size) break;
    memcpy(dest->a_address + at, mb, n);
    at += n;
  }
}

// The item's characters as Java chars, at most max of them; the count made.
int item_to_chars(const ArgumentDescriptor *source, jchar *out, int max) {
  const size_t size = item_size(source);
  size_t at = 0;
  int made = 0;
  mbstate_t state{};
  while (at < size && made < max) {
    wchar_t w;
    size_t n = mbrtowc(&w, reinterpret_cast<const char *>(source->a_address) + at, size - at, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      state = mbstate_t{};
      w = static_cast<unsigned char>(source->a_address[at]);
      n = 1;
    } else if (n == 0) {
      n = 1;  // a NUL character
    }
    out[made++] = static_cast<jchar>(w);
    at += n;
  }
  return made;
}

}  // namespace

int java_element_width(char letter) { return letter == 'l' ? 4 : java_width(letter); }

int GetJavaArrayRegion(jobject array, int first, int count, ArgumentDescriptor *dest, int width) {
  JNIEnv *env = g_java.env;
  if (!array) return -12;
  const char letter = JavaTypeLetter(env, array);
  const int n = JGetArrayLength(env, static_cast<jarray>(array));
  if (!range(n, first, count)) return -12;
  const size_t size = item_size(dest);
  if (const int w = java_width(letter)) {
    Block area(static_cast<size_t>(count) * static_cast<size_t>(w), "alloc mem for GetJavaArrayRegion");
    if (!area.get()) return -9;
    get_primitive(env, letter, static_cast<jarray>(array), first, count, area.get());
    if (letter == 'c')
      chars_to_item(reinterpret_cast<const jchar *>(area.get()), count, dest);
    else
      memcpy(dest->a_address, area.get(), std::min(size, static_cast<size_t>(count) * static_cast<size_t>(w)));
  } else if (letter == 'x') {
    size_t limit = width > 0 ? static_cast<size_t>(count) * static_cast<size_t>(width) : size;
    limit = std::min(limit, size);
    size_t at = 0;
    for (int k = first; k < first + count && at < limit; ++k) {
      jstring s = static_cast<jstring>(JGetObjectArrayElement(env, static_cast<jobjectArray>(array), k));
      const char *t = s ? JGetStringUTFChars(env, s) : nullptr;
      if (t) {
        const size_t len = std::min(strlen(t), limit - at);
        memcpy(dest->a_address + at, t, len);
        at += len;
        JReleaseStringUTFChars(env, s, t);
      }
      JDeleteLocalRef(env, s);
    }
  } else if (letter == 'l') {
    const int entries = std::min(count, static_cast<int>(size / 4));
    for (int k = 0; k < entries; ++k) {
      ArgumentDescriptor entry = *dest;
      entry.a_address = dest->a_address + 4 * k;
      entry.a_size = 4;
      JavaObjectHandle *h = java_handle(java_item_handle(entry));
      if (!h) {
        const AHandle made = new_java_handle("jvalue object");
        if (!made) return -9;
        java_set_item_handle(entry, made);
        h = java_handle(made);
      }
      java_handle_store(h, JGetObjectArrayElement(env, static_cast<jobjectArray>(array), first + k));
    }
  } else {
    return -1;  // not an array the bridge can copy
  }
  return ReportJavaException(env);
}

int SetJavaArrayRegion(JavaObjectHandle *handle, int first, int count, ArgumentDescriptor *source, int width,
                       const ArgumentDescriptor *end) {
  JNIEnv *env = g_java.env;
  if (!handle || !handle->reference) return -12;
  jobject array = handle->reference;
  const char letter = JavaTypeLetter(env, array);
  const int n = JGetArrayLength(env, static_cast<jarray>(array));
  if (!range(n, first, count)) return -12;
  const size_t size = item_size(source);
  if (const int w = java_width(letter)) {
    if (letter == 'c') {
      Block area(static_cast<size_t>(count) * 2, "alloc mem for SetJavaArrayRegion");
      if (!area.get()) return -9;
      jchar *chars = reinterpret_cast<jchar *>(area.get());
      const int made = item_to_chars(source, chars, count);
      if (made) set_primitive(env, letter, static_cast<jarray>(array), first, made, chars);
    } else {
      // Only whole elements that the item holds: nothing is read past it.
      const int whole = std::min(count, static_cast<int>(size / static_cast<size_t>(w)));
      if (whole) set_primitive(env, letter, static_cast<jarray>(array), first, whole, source->a_address);
    }
  } else if (letter == 'x') {
    for (int k = 0; k < count; ++k) {
      const unsigned char *text;
      size_t len;
      if (width > 0) {
        if (static_cast<size_t>(k + 1) * static_cast<size_t>(width) > size) break;
        text = source->a_address + static_cast<size_t>(k) * static_cast<size_t>(width);
        len = static_cast<size_t>(width);
      } else {
        const ArgumentDescriptor *arg = source + k;
        if (end && arg >= end) break;
        text = arg->a_address;
        len = item_size(arg);
      }
      const unsigned char *nul = static_cast<const unsigned char *>(memchr(text, 0, len));
      if (nul) len = static_cast<size_t>(nul - text);
      Block copy(len + 1, "alloc mem for string transfer area.");
      if (!copy.get()) return -9;
      memcpy(copy.get(), text, len);
      copy.get()[len] = 0;
      jstring s = JNewStringUTF(env, reinterpret_cast<const char *>(copy.get()));
      if (!s) break;
      JSetObjectArrayElement(env, static_cast<jobjectArray>(array), first + k, s);
      JDeleteLocalRef(env, s);
    }
  } else if (letter == 'l') {
    const int entries = std::min(count, static_cast<int>(size / 4));
    for (int k = 0; k < entries; ++k) {
      ArgumentDescriptor entry = *source;
      entry.a_address = source->a_address + 4 * k;
      entry.a_size = 4;
      JavaObjectHandle *h = java_handle(java_item_handle(entry));
      JSetObjectArrayElement(env, static_cast<jobjectArray>(array), first + k, h ? h->reference : nullptr);
      if (JExceptionCheck(env)) break;
    }
  } else {
    return -1;
  }
  return ReportJavaException(env);
}

void NewJavaArray(JavaObjectHandle *handle, int code, int length) {
  JNIEnv *env = g_java.env;
  if (!handle || length < 0) return;
  jobject made = nullptr;
  switch (code) {
    case 98: case 302: made = JNewArray(Byte, env, length); break;
    case 99: case 303: made = JNewArray(Char, env, length); break;
    case 100: case 308: made = JNewArray(Double, env, length); break;
    case 102: case 307: made = JNewArray(Float, env, length); break;
    case 105: case 305: made = JNewArray(Int, env, length); break;
    case 106: case 306: made = JNewArray(Long, env, length); break;
    case 115: case 304: made = JNewArray(Short, env, length); break;
    case 122: case 301: made = JNewArray(Boolean, env, length); break;
    case 108: case 300: case 120: case 309: {
      const bool strings = code == 120 || code == 309;
      JavaLocals refs(env);
      jclass cls = refs.add(JFindClass(env, strings ? "java/lang/String" : "java/lang/Object"));
      jmethodID init = cls ? JGetMethodID(env, cls, "<init>", "()V") : nullptr;
      jobject instance = init ? refs.add(JNewObjectA(env, cls, init, nullptr)) : nullptr;
      if (instance) made = JNewObjectArray(env, length, cls, instance);
      break;
    }
    default: return;
  }
  if (made) java_handle_store(handle, made);
}

void NewJavaObjectArray(JavaObjectHandle *handle, const char *class_name, int length) {
  JNIEnv *env = g_java.env;
  if (!handle || length < 0) return;
  JavaLocals refs(env);
  jclass cls = refs.add(JFindClass(env, class_name));
  jmethodID init = cls ? JGetMethodID(env, cls, "<init>", "()V") : nullptr;
  jobject instance = init ? refs.add(JNewObjectA(env, cls, init, nullptr)) : nullptr;
  jobject made = instance ? JNewObjectArray(env, length, cls, instance) : nullptr;
  if (made) java_handle_store(handle, made);
}

void MakeJavaArrayFromItem(ArgumentDescriptor *source, JavaObjectHandle *handle, char letter) {
  const size_t size = item_size(source);
  // A String[] parameter made from one item holds that item's text.
  const int width = letter == 'x' ? static_cast<int>(size) : java_element_width(letter);
  if (!width && letter != 'x') return;
  const int count = letter == 'x' ? 1 : static_cast<int>(size / static_cast<size_t>(width));
  NewJavaArray(handle, static_cast<unsigned char>(letter), count);
  if (!handle->reference) return;
  if (count) SetJavaArrayRegion(handle, 0, -1, source, width, source + 1);
  g_java_copy_back = true;
}

void UpdateTableArgumentFromArray(ArgumentDescriptor *dest, jobject array, char letter) {
  const int width = letter == 'x' ? static_cast<int>(item_size(dest)) : java_element_width(letter);
  if (JGetArrayLength(g_java.env, static_cast<jarray>(array)) > 0) GetJavaArrayRegion(array, 0, -1, dest, width);
  JDeleteLocalRef(g_java.env, array);
}

// C$JAVA's operations.

int java_op_make_array(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  const AHandle h = new_java_handle("jvalue object");
  if (!h) return -9;
  JavaObjectHandle *handle = java_handle(h);
  const int length = static_cast<int>(Ac_int_param(name, &args[2]));
  if (java_is_numeric(args[1])) {
    NewJavaArray(handle, static_cast<int>(Ac_int_param(name, &args[1])), length);
  } else {
    char cls[1024];
    Ac_full_str_param(name, &args[1], cls, sizeof cls);
    NewJavaObjectArray(handle, cls, length);
  }
  if (JExceptionCheck(env)) {
    H_FREE(h, __FILE__, __LINE__, "jvalue object");
    return ReportJavaException(env);
  }
  if (!handle->reference) {
    H_FREE(h, __FILE__, __LINE__, "jvalue object");
    return -3;
  }
  return static_cast<int>(h);
}

int java_op_element(const char *name, int op, ArgumentDescriptor *args) {
  JavaObjectHandle *handle = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[1])));
  if (!handle || !handle->reference) return -1;
  const long index = Ac_int_param(name, &args[2]);
  if (index < 1 || index > 0x7FFFFFFF) return -12;
  if (op == 13) return SetJavaArrayRegion(handle, static_cast<int>(index - 1), 1, &args[3], 0, &args[4]);
  return GetJavaArrayRegion(handle->reference, static_cast<int>(index - 1), 1, &args[3], 0);
}

int java_op_clear(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  JavaObjectHandle *handle = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[1])));
  if (!handle || !handle->reference) return -1;
  jarray a = static_cast<jarray>(handle->reference);
  const char letter = JavaTypeLetter(env, a);
  const int n = JGetArrayLength(env, a);
#define CLEAR(Type, jtype)                                                                     \
  {                                                                                            \
    jtype *p = JGetArrayElements(Type, env, static_cast<jtype##Array>(a));                     \
    if (p) {                                                                                   \
      memset(p, 0, static_cast<size_t>(n) * sizeof(jtype));                                    \
      JReleaseArrayElements(Type, env, static_cast<jtype##Array>(a), p, 0);                    \
    }                                                                                          \
    break;                                                                                     \
  }
  switch (letter) {
    case 'b': CLEAR(Byte, jbyte)
    case 'z': CLEAR(Boolean, jboolean)
    case 'c': CLEAR(Char, jchar)
    case 's': CLEAR(Short, jshort)
    case 'i': CLEAR(Int, jint)
    case 'j': CLEAR(Long, jlong)
    case 'f': CLEAR(Float, jfloat)
    case 'd': CLEAR(Double, jdouble)
    case 'x':
    case 'l': {
      JavaLocals refs(env);
      jclass cls = refs.add(JFindClass(env, letter == 'x' ? "java/lang/String" : "java/lang/Object"));
      jmethodID init = cls ? JGetMethodID(env, cls, "<init>", "()V") : nullptr;
      for (int k = 0; init && k < n && !JExceptionCheck(env); ++k) {
        jobject o = JNewObjectA(env, cls, init, nullptr);
        if (!o) break;
        JSetObjectArrayElement(env, static_cast<jobjectArray>(a), k, o);
        JDeleteLocalRef(env, o);
      }
      break;
    }
    default:
      return -1;
  }
#undef CLEAR
  return ReportJavaException(env);
}

int java_op_copy(const char *name, int op, ArgumentDescriptor *args) {
  const int count = static_cast<int>(Ac_int_param(name, &args[2]));
  int width = static_cast<int>(Ac_int_param(name, &args[3]));
  if (op == 16 || op == 26) {
    JavaObjectHandle *handle = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[1])));
    if (!handle || !handle->reference) return -1;
    if (width == 0) width = static_cast<int>(item_size(&args[4]));
    return GetJavaArrayRegion(handle->reference, 0, count, &args[4], width);
  }
  JavaObjectHandle *handle = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[4])));
  if (!handle || !handle->reference) return -1;
  if (width == 0) width = static_cast<int>(item_size(&args[1]));
  return SetJavaArrayRegion(handle, 0, count, &args[1], width, &args[2]);
}

int java_op_main(const char *name, int argc, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  char cls_name[1024];
  Ac_str_param(name, &args[1], cls_name, sizeof cls_name);
  JavaLocals refs(env);
  jclass cls = refs.add(JFindClass(env, cls_name));
  if (!cls) {
    if (JExceptionCheck(env)) JExceptionClear(env);
    return -1;
  }
  const AHandle h = new_java_handle("main string array object");
  if (!h) return -9;
  struct Free {
    AHandle h;
    ~Free() { H_FREE(h, __FILE__, __LINE__, "main string array object"); }
  } free_handle{h};
  JavaObjectHandle *handle = java_handle(h);
  const int count = argc - 2;
  NewJavaArray(handle, 309, count);
  if (!handle->reference) return JExceptionCheck(env) ? ReportJavaException(env) : -3;
  if (count > 0 && SetJavaArrayRegion(handle, 0, count, &args[2], 0, &args[argc]) != 0) return -13;
  jmethodID main = JGetStaticMethodID(env, cls, "main", "([Ljava/lang/String;)V");
  if (!main) return -4;
  jvalue a;
  a.l = handle->reference;
  JCallStaticVoidMethodA(env, cls, main, &a);
  return ReportJavaException(env);
}
