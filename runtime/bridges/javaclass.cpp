// Class utilities of the Java bridge: loading and naming classes, the type
// letter of an object, the Java exception report and the properties dump.
#include <string.h>

#include "kelmo/errout.h"
#include "runtime/bridges/javajni.h"

// Class.forName with one argument takes the loader of its caller, and a call
// from native code with no Java frame has none but the boot loader, which
// knows no class of the class path: the system class loader is named.
int LoadClass(JNIEnv *env, const char *name) {
  if (!env || !name) return 0;
  jclass cls = JFindClass(env, "java/lang/Class");
  jclass loader_class = cls ? JFindClass(env, "java/lang/ClassLoader") : nullptr;
  if (!loader_class) {
    JDeleteLocalRef(env, cls);
    return 0;
  }
  // Each lookup below runs only if the one before it succeeded, so testing the last value, text,
  // covers them all.
  int ok = 0;
  jmethodID for_name = JGetStaticMethodID(env, cls, "forName",
                                          "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
  jmethodID system_loader = for_name ? JGetStaticMethodID(env, loader_class, "getSystemClassLoader",
                                                          "()Ljava/lang/ClassLoader;")
                                     : nullptr;
  jobject loader = system_loader ? JCallStaticObjectMethodA(env, loader_class, system_loader, nullptr) : nullptr;
  jstring text = loader ? JNewStringUTF(env, name) : nullptr;
  if (text) {
    jvalue args[3];
    args[0].l = text;
    // Asks for initialization, so the static initializers of the class run during this call and
    // may throw.
    args[1].z = JNI_TRUE;
    args[2].l = loader;
    jobject found = JCallStaticObjectMethodA(env, cls, for_name, args);
    // The exception of a failed load is left pending on purpose for the caller, which can report
    // it. Operation 20 of C$JAVA gets its return code that way.
    ok = found && !JExceptionCheck(env);
    JDeleteLocalRef(env, found);
  }
  JDeleteLocalRef(env, text);
  JDeleteLocalRef(env, loader);
  JDeleteLocalRef(env, loader_class);
  JDeleteLocalRef(env, cls);
  return ok;
}

jclass GetClass(JNIEnv *env, jobject object) {
  if (!object) return nullptr;
  jclass cls = JGetObjectClass(env, object);
  if (!cls) return nullptr;
  jmethodID get_class = JGetMethodID(env, cls, "getClass", "()Ljava/lang/Class;");
  jclass result = nullptr;
  if (get_class) {
    jobject c = JCallObjectMethodA(env, object, get_class, nullptr);
    if (c) {
      result = JGetObjectClass(env, c);
      JDeleteLocalRef(env, c);
    }
  }
  JDeleteLocalRef(env, cls);
  return result;
}

// Runs object.getClass().getName(), so the name has Java's dotted form, "java.lang.String", and an
// int array gives "[I". The caller owns the returned local reference. Null comes back for a null
// object or when a lookup fails.
jstring GetJavaClassName(JNIEnv *env, jobject object) {
  if (!object) return nullptr;
  jclass cls = JGetObjectClass(env, object);
  if (!cls) return nullptr;
  jstring name = nullptr;
  jmethodID get_class = JGetMethodID(env, cls, "getClass", "()Ljava/lang/Class;");
  jobject c = get_class ? JCallObjectMethodA(env, object, get_class, nullptr) : nullptr;
  if (c) {
    // The class of a Class object is java.lang.Class, which is where getName has to be looked up.
    jclass cc = JGetObjectClass(env, c);
    jmethodID get_name = cc ? JGetMethodID(env, cc, "getName", "()Ljava/lang/String;") : nullptr;
    if (get_name) name = static_cast<jstring>(JCallObjectMethodA(env, c, get_name, nullptr));
    JDeleteLocalRef(env, cc);
    JDeleteLocalRef(env, c);
  }
  JDeleteLocalRef(env, cls);
  return name;
}

// Takes the name as FindClass does, with slashes. A class that cannot be found counts as no match,
// and its exception is cleared so that a caller can go on to test the next name.
bool IsJavaInstanceOf(JNIEnv *env, const char *class_name, jobject object) {
  jclass cls = JFindClass(env, class_name);
  if (!cls) {
    JExceptionClear(env);
    return false;
  }
  const bool is = JIsInstanceOf(env, object, cls);
  JDeleteLocalRef(env, cls);
  return is;
}

// The table is searched from the top and the first match wins, so narrower types must stand before
// wider ones. A String array is also an Object array and gets x only because that row comes first;
// an Integer array falls through to l. java/lang/Object matches every object and has to stay last,
// or the rows after it would never be reached.
char JavaTypeLetter(JNIEnv *env, jobject object) {
  static const struct {
    const char *name;
    char letter;
  } kLetters[] = {
      {"java/lang/String", 'X'},  {"java/lang/Boolean", 'Z'}, {"java/lang/Byte", 'B'},
      {"java/lang/Character", 'C'}, {"java/lang/Short", 'S'}, {"java/lang/Integer", 'I'},
      {"java/lang/Long", 'J'},    {"java/lang/Float", 'F'},   {"java/lang/Double", 'D'},
      {"[Z", 'z'}, {"[B", 'b'}, {"[C", 'c'}, {"[S", 's'}, {"[I", 'i'}, {"[J", 'j'}, {"[F", 'f'},
      {"[D", 'd'}, {"[Ljava/lang/String;", 'x'}, {"[Ljava/lang/Object;", 'l'},
      {"java/lang/Object", 'L'},
  };
  for (const auto &t : kLetters)
    if (IsJavaInstanceOf(env, t.name, object)) return t.letter;
  // Reached only when not even java/lang/Object matched.
  return static_cast<char>(255);
}

int ReportJavaException(JNIEnv *env) {
  // With nothing pending the result is 0, so callers can end with this function as their return
  // value.
  if (!env || !JExceptionCheck(env)) return 0;
  jthrowable thrown = JExceptionOccurred(env);
  // The exception has to be cleared before the lookups below, which may not be made while it is
  // pending. The reference in thrown keeps the object for the report.
  JExceptionClear(env);
  int rc = 0;
  jclass thrown_class = nullptr, sw_class = nullptr, pw_class = nullptr;
  jobject sw = nullptr, pw = nullptr;
  jstring text = nullptr;
  // A loop that runs once, so that break leads from any failure to the common cleanup.
  do {
    thrown_class = JGetObjectClass(env, thrown);
    sw_class = JFindClass(env, "java/io/StringWriter");
    pw_class = JFindClass(env, "java/io/PrintWriter");
    if (!thrown_class || !sw_class || !pw_class) {
      // The codes tell how far the report came: -3 for a missing class, -4 for a missing method,
      // -10 for an object or text that could not be made, and -13 when the stack trace was written
      // out. In each case the original exception is already cleared.
      rc = -3;
      break;
    }
    jmethodID sw_init = JGetMethodID(env, sw_class, "<init>", "()V");
    jmethodID sw_text = JGetMethodID(env, sw_class, "toString", "()Ljava/lang/String;");
    jmethodID pw_init = JGetMethodID(env, pw_class, "<init>", "(Ljava/io/Writer;)V");
    jmethodID print = JGetMethodID(env, thrown_class, "printStackTrace", "(Ljava/io/PrintWriter;)V");
    if (!sw_init || !sw_text || !pw_init || !print) {
      rc = -4;
      break;
    }
    sw = JNewObjectA(env, sw_class, sw_init, nullptr);
    jvalue arg;
    arg.l = sw;
    pw = sw ? JNewObjectA(env, pw_class, pw_init, &arg) : nullptr;
    if (!pw) {
      rc = -10;
      break;
    }
    arg.l = pw;
    JCallVoidMethodA(env, thrown, print, &arg);
    // The PrintWriter passes its output straight to the StringWriter, so the full trace is there
    // without a flush.
    text = static_cast<jstring>(JCallObjectMethodA(env, sw, sw_text, nullptr));
    const char *chars = text ? JGetStringUTFChars(env, text) : nullptr;
    if (!chars) {
      rc = -10;
      break;
    }
    eprintf("The following Java exception occurred:\n%s", chars);
    LogMsgV(env, "The following Java exception occurred:\n%s", chars);
    JReleaseStringUTFChars(env, text, chars);
    rc = -13;
  } while (false);
  if (JExceptionCheck(env)) JExceptionClear(env);  // raised by the report itself
  JDeleteLocalRef(env, text);
  JDeleteLocalRef(env, pw);
  JDeleteLocalRef(env, sw);
  JDeleteLocalRef(env, pw_class);
  JDeleteLocalRef(env, sw_class);
  JDeleteLocalRef(env, thrown_class);
  JDeleteLocalRef(env, thrown);
  return rc;
}

namespace {

// The text of a String reference as a C string, or "" (one call's buffer).
void print_string(JNIEnv *env, jstring s, char *out, size_t size) {
  // Ending the buffer first makes a null reference or a failed conversion come out as an empty
  // text. Longer texts are cut to size - 1 characters.
  out[0] = '\0';
  if (!s) return;
  const char *t = JGetStringUTFChars(env, s);
  if (!t) return;
  snprintf(out, size, "%s", t);
  JReleaseStringUTFChars(env, s, t);
}

}  // namespace

void DumpJavaSystemProperties(JNIEnv *env) {
  eprintf("*******************************************************************\n");
  eprintf("******************** JVM System Properties ************************\n");
  jclass system = JFindClass(env, "java/lang/System");
  jmethodID get_props = system ? JGetStaticMethodID(env, system, "getProperties", "()Ljava/util/Properties;") : nullptr;
  jobject props = get_props ? JCallStaticObjectMethodA(env, system, get_props, nullptr) : nullptr;
  jclass props_class = props ? JGetObjectClass(env, props) : nullptr;
  jmethodID names = props_class ? JGetMethodID(env, props_class, "propertyNames", "()Ljava/util/Enumeration;") : nullptr;
  jmethodID get_prop = props_class ? JGetMethodID(env, props_class, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;") : nullptr;
  jobject e = names ? JCallObjectMethodA(env, props, names, nullptr) : nullptr;
  jclass e_class = e ? JGetObjectClass(env, e) : nullptr;
  jmethodID more = e_class ? JGetMethodID(env, e_class, "hasMoreElements", "()Z") : nullptr;
  jmethodID next = e_class ? JGetMethodID(env, e_class, "nextElement", "()Ljava/lang/Object;") : nullptr;
  // Keys come out of the enumeration as plain Objects. toString is looked up on Object and, being
  // called virtually, gives the key's own text.
  jclass object_class = JFindClass(env, "java/lang/Object");
  jmethodID to_string = object_class ? JGetMethodID(env, object_class, "toString", "()Ljava/lang/String;") : nullptr;
  // Any lookup that failed above has left its method ID null, and the dump then shows only its
  // frame lines.
  if (more && next && to_string && get_prop) {
    while (JCallBooleanMethodA(env, e, more, nullptr)) {
      jobject element = JCallObjectMethodA(env, e, next, nullptr);
      if (!element) break;
      jstring key = static_cast<jstring>(JCallObjectMethodA(env, element, to_string, nullptr));
      jvalue arg;
      arg.l = key;
      jstring value = key ? static_cast<jstring>(JCallObjectMethodA(env, props, get_prop, &arg)) : nullptr;
      char k[1024], v[2048];
      print_string(env, key, k, sizeof k);
      print_string(env, value, v, sizeof v);
      eprintf("PROPERTY: [%s] VALUE: [%s]\n", k, v);
      // References are deleted in every round. Otherwise they would pile up, up to three per
      // property, until control returns to Java.
      JDeleteLocalRef(env, value);
      JDeleteLocalRef(env, key);
      JDeleteLocalRef(env, element);
    }
  }
  // The dump is only a trace aid, so an exception raised by it is dropped and does not change the
  // result of the operation that asked for it.
  if (JExceptionCheck(env)) JExceptionClear(env);
  JDeleteLocalRef(env, object_class);
  JDeleteLocalRef(env, e_class);
  JDeleteLocalRef(env, e);
  JDeleteLocalRef(env, props_class);
  JDeleteLocalRef(env, props);
  JDeleteLocalRef(env, system);
  eprintf("******************** End JVM System Properties ********************\n");
  eprintf("*******************************************************************\n");
}

// Makes the logger and its level once and keeps them in g_java; later calls return at the second
// test. A failure sets logging to 0, so the first test ends later calls at once and no second
// attempt is made.
bool InitLogging(JNIEnv *env) {
  if (!g_java.logging) return false;
  if (g_java.logger) return true;
  bool ok = false;
  jclass system = JFindClass(env, "java/lang/System");
  jclass logger_class = JFindClass(env, "java/util/logging/Logger");
  jclass level_class = JFindClass(env, "java/util/logging/Level");
  jmethodID set_prop = system ? JGetStaticMethodID(env, system, "setProperty",
                                                   "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;") : nullptr;
  jmethodID get_logger = logger_class ? JGetStaticMethodID(env, logger_class, "getLogger",
                                                           "(Ljava/lang/String;)Ljava/util/logging/Logger;") : nullptr;
  jmethodID level_init = level_class ? JGetMethodID(env, level_class, "<init>", "(Ljava/lang/String;I)V") : nullptr;
  if (set_prop && get_logger && level_init) {
    jstring key = JNewStringUTF(env, "java.util.logging.config.file");
    jstring file = JNewStringUTF(env, "logging.properties");
    jstring name = JNewStringUTF(env, "com.zakcorp.zakcobolnx.CVM");
    jstring info = JNewStringUTF(env, "INFO");
    jvalue a[2];
    a[0].l = key;
    a[1].l = file;
    // The property goes in before the logger is asked for, because Java's logging reads the name
    // of its configuration file when it sets itself up.
    jobject old = JCallStaticObjectMethodA(env, system, set_prop, a);
    JDeleteLocalRef(env, old);
    a[0].l = name;
    // getLogger takes one argument, so the file name still in a[1] is ignored.
    jobject logger = JExceptionCheck(env) ? nullptr : JCallStaticObjectMethodA(env, logger_class, get_logger, a);
    a[0].l = info;
    // 800 is the numeric value of the standard level INFO. The constructor of Level is protected,
    // but JNI does not apply Java's access checks.
    a[1].i = 800;
    jobject level = logger && !JExceptionCheck(env) ? JNewObjectA(env, level_class, level_init, a) : nullptr;
    if (level && !JExceptionCheck(env)) {
      // Local references end when the native call returns to Java, and these two are used by later
      // calls, so global ones are made.
      g_java.logger = JNewGlobalRef(env, logger);
      g_java.info_level = JNewGlobalRef(env, level);
      ok = g_java.logger && g_java.info_level;
    }
    JDeleteLocalRef(env, level);
    JDeleteLocalRef(env, logger);
    JDeleteLocalRef(env, info);
    JDeleteLocalRef(env, name);
    JDeleteLocalRef(env, file);
    JDeleteLocalRef(env, key);
  }
  if (JExceptionCheck(env)) JExceptionClear(env);
  JDeleteLocalRef(env, level_class);
  JDeleteLocalRef(env, logger_class);
  JDeleteLocalRef(env, system);
  if (!ok) {
    // Turns logging off for the rest of the process, so the message below appears once and not at
    // each attempt to log.
    g_java.logging = 0;
    eputs("Java log init failed.\n");
  }
  return ok;
}
