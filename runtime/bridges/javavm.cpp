// Starting and stopping the Java virtual machine that C$JAVA calls run in,
// and the Java handle type through which programs hold Java objects.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "runtime/bridges/javajni.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/progmgmt/signals.h"

// The one state of the bridge. AInitJavaRuntime fills it with the trace, charset, handle type and
// then the VM, and AUnloadJavaRuntime takes it down again. Between the two, ready shows that a VM
// runs, and env may only be used on the thread that java_set_env recorded.
JavaBridge g_java;

extern "C" void ReleaseJavaHandle(AHandle handle) {
  auto *object = static_cast<JavaObjectHandle *>(H_get(handle, g_java.handle_type));
  // Nothing is deleted for a handle that does not own its reference, or when no environment is
  // held. Clearing the reference below makes a second release harmless.
  if (!object || !(object->flags & kJavaHandleOwns) || !object->reference || !g_java.env) return;
  JDeleteLocalRef(g_java.env, object->reference);
  object->reference = nullptr;
}

// A type of 0 means not declared, so repeated calls do nothing. ReleaseJavaHandle is attached here
// and thereby tied to each handle of this type.
void declare_java_handle_type() {
  if (g_java.handle_type) return;
  AHandleType type{};
  type.size = sizeof(JavaObjectHandle);
  type.mem_class = 1;
  type.release = ReleaseJavaHandle;
  g_java.handle_type = H_declare(&type);
}

AHandle new_java_handle(const char *description) {
  if (!g_java.handle_type) return 0;
  // The description goes through "%s", so a percent sign in it is not read as a format.
  return HBUILDV(g_java.handle_type, sizeof(JavaObjectHandle), nullptr, __FILE__, __LINE__, description,
                 "%s", description);
}

JavaObjectHandle *java_handle(AHandle handle) {
  // The type check comes before H_get because a type of 0 would not name Java handles.
  if (!handle || !g_java.handle_type) return nullptr;
  return static_cast<JavaObjectHandle *>(H_get(handle, g_java.handle_type));
}

void java_handle_store(JavaObjectHandle *object, jobject reference) {
  // The old reference is deleted only if the handle owned it and it differs from the new one;
  // storing the same reference again must not destroy it. object must not be null.
  if ((object->flags & kJavaHandleOwns) && object->reference && object->reference != reference)
    JDeleteLocalRef(g_java.env, object->reference);
  object->reference = reference;
  object->flags |= kJavaHandleOwns;
}

const char *java_charset() {
  // An empty first character means not read yet. Later calls return the stored name until
  // AInitJavaRuntime clears it.
  if (!g_java.charset[0]) {
    const char *c = ACGetValueString("A_JAVA_CHARSET", 0);
    snprintf(g_java.charset, sizeof g_java.charset, "%s", c && *c ? c : "ISO-8859-1");
  }
  return g_java.charset;
}

namespace {

using GetDefaultArgs = jint (*)(void *);
using CreateVm = jint (*)(JavaVM **, void **, void *);

// The two tests differ only for a level below zero, which counts as tracing here but not in
// tracing1.
bool tracing() { return Atrace_level != 0; }
bool tracing1() { return Atrace_level >= 1; }

void open_trace() {
  g_java.trace_mask = static_cast<uint32_t>(ACGetValueLong("A_JAVA_TRACE_VALUE", 0));
  const char *name = ACGetValueRaw("A_JAVA_TRACE_FILENAME", 0);
  // The mask is read before this test, so it is renewed even when a trace file is already open;
  // the file itself is not opened twice.
  if (!g_java.trace_mask || !name || !*name || g_java.trace) return;
  char path[4096];
  const int append = AformatFileName(path, name, 1, sizeof path);
  g_java.trace = fopen(path, append ? "a" : "w");
}

// A variable of the configuration, else of the environment; false when unset.
bool config_or_env(const char *name, std::string &value) {
  // The first call passes no buffer and only asks for the length. A length of 0 is treated as
  // unset, so an empty variable does not stop the search in build_options.
  const int n = ACGetEnv(name, nullptr, -1);
  if (n <= 0) return false;
  std::vector<char> buffer(static_cast<size_t>(n) + 1);
  ACGetEnv(name, buffer.data(), static_cast<int>(buffer.size()));
  value = buffer.data();
  return true;
}

// The VM's options from the configuration, in the order the VM gets them.
std::vector<std::string> build_options() {
  std::vector<std::string> options;
  bool want_class_path = true, want_library_path = true;
  const char *raw = ACGetValueRaw("JAVA_OPTIONS", 0);
  if (raw && *raw) {
    if (raw[0] == '-') {
      const std::string text = raw;
      // A mention anywhere in the text is enough to leave out the option that would otherwise be
      // built from CLASSPATH; the library path works the same way.
      want_class_path = text.find("java.class.path") == std::string::npos;
      want_library_path = text.find("java.library.path") == std::string::npos;
      size_t start = 0;
      for (;;) {
        // Cuts only where a blank is followed by a dash, so blanks inside a value survive.
        // "-Xmx64m -Da=b c" is cut at position 7 and gives "-Xmx64m" and "-Da=b c".
        const size_t cut = text.find(" -", start + 1);
        if (cut == std::string::npos) {
          options.push_back(text.substr(start));
          break;
        }
        options.push_back(text.substr(start, cut - start));
        start = cut + 1;
      }
    } else if (tracing()) {
      eprintf("The JAVA_OPTIONS value [%s] is not valid. The JAVA_OPTIONS will be ignored.\n", raw);
    }
  }
  if (want_class_path) {
    const char *cp = ACGetValueRaw("CLASSPATH", 0);
    if (!cp) cp = "";
    if (tracing1() && *cp) eprintf("CLASSPATH: [%s]\n", cp);
    // The prefix has 18 characters, so the longest option is 18 + 2029 = 2047 and fits the buffer.
    // An unset CLASSPATH still gives the option, with an empty value.
    if (strlen(cp) > 2029) eputs("CLASSPATH truncated at 2029.\n");
    char option[2100];
    snprintf(option, sizeof option, "-Djava.class.path=%.2029s", cp);
    options.push_back(option);
  }
  if (want_library_path) {
    // The first variable with a value wins and the rest are not read. Its prefix has 20
    // characters, so a value cut at 2027 also ends at 2047.
    for (const char *name : {"LD_LIBRARY_PATH", "LIBPATH", "SHLIB_PATH", "PATH"}) {
      std::string value;
      if (!config_or_env(name, value)) continue;
      if (value.size() > 2027) value.resize(2027);
      options.push_back("-Djava.library.path=" + value);
      if (tracing1()) eprintf("%s: [%s]\n", name, options.back().c_str());
      break;
    }
  }
  if (tracing1())
    for (const auto &o : options) eprintf("Java runtime argument: [%s]\n", o.c_str());
  return options;
}

bool start_vm() {
  const char *library = ACGetValueString("JAVA_LIBRARY_NAME", 0);
  if (!library || !*library) library = "libjvm.so";
  if (tracing1()) eprintf("JAVA_LIBRARY_NAME: [%s]\n", library);
  // The loaded library is kept even if a later step fails, so another attempt does not load it
  // again.
  if (!g_java.library) g_java.library = Ashlib_Load(library);
  if (!g_java.library) {
    if (tracing()) eputs("Java library load failure.\n");
    return false;
  }
  auto get_default = reinterpret_cast<GetDefaultArgs>(Ashlib_GetFunction(g_java.library, "JNI_GetDefaultJavaVMInitArgs"));
  auto create = reinterpret_cast<CreateVm>(Ashlib_GetFunction(g_java.library, "JNI_CreateJavaVM"));
  if (!get_default || !create) {
    if (tracing()) eputs("JVM failed to init - no exported functions loaded.\n");
    return false;
  }
  if (tracing()) eputs("Java proc addresses loaded.\n");
  JavaVMInitArgs args{};
  // The version must be set before the defaults are requested, because the VM checks it in that
  // call.
  args.version = JNI_VERSION_1_4;
  args.ignoreUnrecognized = JNI_TRUE;
  if (get_default(&args) != JNI_OK) {
    if (tracing()) eputs("Call to default args failed.\n");
    return false;
  }
  const std::vector<std::string> options = build_options();
  std::vector<JavaVMOption> list(options.size());
  for (size_t i = 0; i < options.size(); ++i) {
    // The VM gets pointers into the strings of options, so that vector must live, unchanged, until
    // create has returned.
    list[i].optionString = const_cast<char *>(options[i].c_str());
    list[i].extraInfo = nullptr;
  }
  // Set again because the call for the defaults may have written to the structure.
  args.version = JNI_VERSION_1_4;
  args.nOptions = static_cast<jint>(list.size());
  args.options = list.empty() ? nullptr : list.data();
  args.ignoreUnrecognized = JNI_TRUE;
  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  if (create(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK || !vm || !env) {
    if (tracing()) eputs("Call to create java vm failed.\nJVM failed to init - exported funtion calls failed.\n");
    return false;
  }
  g_java.vm = vm;
  // Also records the current thread as the one allowed to make JNI calls. It must come before
  // JGetVersion below, which needs the environment.
  java_set_env(env);
  g_java.ready = true;
  // The VM handles SIGSEGV, SIGBUS and SIGFPE itself from now on.
  Asignals_leave_faults_to_vm();
  if (tracing()) eprintf("JVM Version: 0x%.8x\n", static_cast<unsigned>(JGetVersion(env)));
  return true;
}

}  // namespace

void AInitJavaRuntime(void) {
  if (g_java.ready) return;
  open_trace();
  g_java.gc_count = static_cast<uint32_t>(ACGetValueLong("A_JAVA_GC_COUNT", 0));
  g_java.charset[0] = '\0';
  java_charset();
  // Declared before the VM starts, so the handle type exists even when start_vm fails. It is also
  // why a second attempt finds it already there.
  if (!g_java.handle_type) {
    declare_java_handle_type();
    if (tracing()) eputs("Java handle type registered.\n");
  }
  if (!start_vm()) {
    g_java.hosted = false;
    return;
  }
  if (tracing1()) {
    JNIEnv *env = g_java.env;
    DumpJavaSystemProperties(env);
    LogMessage(env, "Logging initialized.");
    // The lookup serves the trace output only; a missing class is no failure. It does leave an
    // exception pending, which has to be cleared before the next JNI call.
    jclass format = JFindClass(env, "com/zakcorp/zakcobolnx/logFormat");
    if (format) {
      eputs("logFormat class found.\n");
      JDeleteLocalRef(env, format);
    } else {
      eputs("logFormat class did not load.\n");
      JExceptionClear(env);
    }
    eputs("JVM init complete.\n");
  }
}

void AUnloadJavaRuntime(void) {
  // A VM marked as hosted is not stopped here.
  if (!g_java.ready || g_java.hosted) return;
  JNIEnv *env = g_java.env;
  jclass cvm = JFindClass(env, "com/zakcorp/zakcobolnx/CVM");
  if (cvm) {
    JUnregisterNatives(env, cvm);
    JDeleteLocalRef(env, cvm);
  }
  if (g_java.logging == 1) {
    if (Atrace_level >= 1) LogMessage(env, "Logging shutting down.");
    JDeleteGlobalRef(env, g_java.logger);
    JDeleteGlobalRef(env, g_java.info_level);
    g_java.logger = g_java.info_level = nullptr;
  }
  // Also removes the exception left by a failed lookup of the class above.
  if (JExceptionCheck(env)) JExceptionClear(env);
  // Done while env is still set, since ReleaseJavaHandle needs it to delete a reference.
  H_undeclare(g_java.handle_type);
  g_java.handle_type = 0;
  g_java.ready = false;
  if (tracing()) eputs("jvm shutting down.\n");
  g_java.vm->DestroyJavaVM();
  if (tracing()) eputs("jvm destroyed.\n");
  // Closed after the VM is gone, so that the JNI calls above can still be traced. The library
  // stays loaded and start_vm would use it again.
  if (g_java.trace) fclose(g_java.trace);
  g_java.trace = nullptr;
  g_java.vm = nullptr;
  java_set_env(nullptr);
}
