// The ready-made C$JAVA operations on JDBC connections and RMI registries.
#include <string.h>

#include "runtime/bridges/javajni.h"
#include "runtime/bridges/javaops.h"
#include "runtime/internal/services.h"

namespace {

// A handle made by one operation: freed unless the operation hands it out.
class MadeHandle {
 public:
  // Reserves the handle before the Java work begins. get() gives 0 when none could be made, and
  // the operations then return -9 before making a Java call.
  explicit MadeHandle(const char *description) : description_(description), h_(new_java_handle(description)) {}
  MadeHandle(const MadeHandle &) = delete;
  MadeHandle &operator=(const MadeHandle &) = delete;
  ~MadeHandle() {
    // Runs on each early return. After keep() has cleared h_ there is nothing left to free.
    if (h_) H_FREE(h_, __FILE__, __LINE__, description_);
  }
  AHandle get() const { return h_; }
  // Stores the object into the handle (which then owns it) and gives the
  // handle number away.
  int keep(jobject object) {
    // The object must be a reference nobody else will delete, so callers pass one they did not add
    // to their JavaLocals. Clearing h_ afterwards stops the destructor from freeing the handle
    // just given away.
    java_handle_store(java_handle(h_), object);
    const AHandle h = h_;
    h_ = 0;
    return static_cast<int>(h);
  }

 private:
  const char *description_;
  AHandle h_;
};

// The code of a failure after which a Java call gave no object: that of the
// exception's report, or fallback when nothing was pending.
int failed(JNIEnv *env, int fallback) {
  // The report comes first because its code wins. With an exception pending, a connect attempt
  // returns that exception's code; with none, the report is 0 and the caller's fallback, such as
  // -10, is returned.
  const int rc = ReportJavaException(env);
  return rc ? rc : fallback;
}

// A call that must give an object gave none: -10, the exception (if any)
// reported.
int no_object(JNIEnv *env) {
  ReportJavaException(env);
  return -10;
}

// LocateRegistry.getRegistry with the host (null: the local one) and port.
int get_registry(JNIEnv *env, JavaLocals &refs, const char *host, int port, jobject *registry) {
  // Each step has its own code, which the callers pass on unchanged: -3 for a class not found, -4
  // for a method, -7 for a Java string that could not be made, -10 for no registry.
  jclass locate = refs.add(JFindClass(env, "java/rmi/registry/LocateRegistry"));
  if (!locate) return -3;
  jmethodID get = JGetStaticMethodID(env, locate, "getRegistry",
                                     host ? "(Ljava/lang/String;I)Ljava/rmi/registry/Registry;"
                                          : "(I)Ljava/rmi/registry/Registry;");
  if (!get) return -4;
  // The arguments must match the signature chosen above. With a host, the port is the second
  // value; without one it moves to a[0] and a[1] stays unset.
  jvalue a[2];
  if (host) {
    jstring h = refs.add(JNewStringUTF(env, host));
    if (!h) return -7;
    a[0].l = h;
    a[1].i = port;
  } else {
    a[0].i = port;
  }
  *registry = refs.add(JCallStaticObjectMethodA(env, locate, get, a));
  if (!*registry) return no_object(env);
  return 0;
}

}  // namespace

int java_jdbc_connect(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  char driver[1024], url[1024];
  Ac_str_param(name, &args[1], driver, sizeof driver);
  Ac_full_str_param(name, &args[2], url, sizeof url);
  // Made before refs, so it is destroyed after it: the local references go first, then an unused
  // handle.
  MadeHandle handle("dbconnect jvalue object");
  if (!handle.get()) return -9;
  JavaLocals refs(env);
  jobject connection = nullptr;
  // Loading the driver class comes first because DriverManager can only use drivers that are
  // registered, and JDBC drivers register themselves when their class is loaded. If loading fails,
  // connection stays null and control falls to the failure path.
  if (LoadClass(env, driver)) {
    jclass manager = refs.add(JFindClass(env, "java/sql/DriverManager"));
    jmethodID get = manager ? JGetStaticMethodID(env, manager, "getConnection",
                                                 "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/Connection;")
                            : nullptr;
    // From here each step runs only if the one before gave a result, so a single test of password
    // shows that all three argument strings exist.
    jstring u = get ? refs.add(JNewStringUTF(env, url)) : nullptr;
    jstring user = u ? refs.add(JNewStringUTF(env, "")) : nullptr;
    jstring password = user ? refs.add(JNewStringUTF(env, "")) : nullptr;
    if (password) {
      jvalue a[3];
      a[0].l = u;
      a[1].l = user;
      a[2].l = password;
      connection = JCallStaticObjectMethodA(env, manager, get, a);
    }
  }
  // connection was kept out of refs because the handle becomes its owner here. On the other path
  // it is deleted by hand, before the pending exception is reported.
  if (connection && !JExceptionCheck(env)) return handle.keep(connection);
  JDeleteLocalRef(env, connection);
  return failed(env, -10);
}

int java_jdbc_query(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  char sql[1024];
  Ac_full_str_param(name, &args[1], sql, sizeof sql);
  JavaObjectHandle *connection = java_handle(static_cast<AHandle>(Ac_int_param(name, &args[2])));
  MadeHandle handle("query jvalue object");
  if (!handle.get()) return -9;
  // Covers a number that is no Java handle as well as a handle that holds no object. The new
  // handle is freed by its destructor.
  if (!connection || !connection->reference) return failed(env, -1);
  JavaLocals refs(env);
  jclass cc = refs.add(JGetObjectClass(env, connection->reference));
  jmethodID create = cc ? JGetMethodID(env, cc, "createStatement", "()Ljava/sql/Statement;") : nullptr;
  jobject statement = create ? refs.add(JCallObjectMethodA(env, connection->reference, create, nullptr)) : nullptr;
  // The exception check matters because further JNI lookups must not run while an exception is
  // pending. Each later step depends on sc, so they are all skipped too.
  jclass sc = statement && !JExceptionCheck(env) ? refs.add(JGetObjectClass(env, statement)) : nullptr;
  jmethodID execute = sc ? JGetMethodID(env, sc, "executeQuery", "(Ljava/lang/String;)Ljava/sql/ResultSet;") : nullptr;
  jstring text = execute ? refs.add(JNewStringUTF(env, sql)) : nullptr;
  jobject results = nullptr;
  if (text) {
    jvalue a;
    a.l = text;
    results = JCallObjectMethodA(env, statement, execute, &a);
  }
  // Only the result set is handed out. The statement belongs to refs and its local reference ends
  // with this call.
  if (results && !JExceptionCheck(env)) return handle.keep(results);
  JDeleteLocalRef(env, results);
  return failed(env, -10);
}

int java_rmi_lookup(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  char host[512], key[1024];
  Ac_str_param(name, &args[1], host, sizeof host);
  Ac_str_param(name, &args[2], key, sizeof key);
  long port = Ac_int_param(name, &args[3]);
  // A port of 0 stands for 1099, the standard port of an RMI registry.
  if (port == 0) port = 1099;
  MadeHandle handle("remote connect jvalue object");
  if (!handle.get()) return -9;
  JavaLocals refs(env);
  jobject registry = nullptr;
  // host is an array and so never null, which means that the form of getRegistry with host and
  // port is used here even for an empty text.
  if (int rc = get_registry(env, refs, host, static_cast<int>(port), &registry)) return rc;
  jclass rc_class = refs.add(JGetObjectClass(env, registry));
  if (!rc_class) return -3;
  jmethodID lookup = JGetMethodID(env, rc_class, "lookup", "(Ljava/lang/String;)Ljava/rmi/Remote;");
  if (!lookup) return -4;
  jstring k = refs.add(JNewStringUTF(env, key));
  if (!k) return -7;
  jvalue a;
  a.l = k;
  jobject found = JCallObjectMethodA(env, registry, lookup, &a);
  // An exception decides the result before found is looked at. Without one, a null answer still
  // counts as a failure and gives -10.
  if (const int rc = ReportJavaException(env)) {
    JDeleteLocalRef(env, found);
    return rc;
  }
  if (!found) return -10;
  return handle.keep(found);
}

int java_rmi_bind(const char *name, ArgumentDescriptor *args) {
  JNIEnv *env = g_java.env;
  const AHandle h = static_cast<AHandle>(Ac_int_param(name, &args[1]));
  // A handle of 0 means there is nothing to bind. It ends as success, before the name and port are
  // read.
  if (h == 0) return 0;
  char key[512];
  Ac_str_param(name, &args[2], key, sizeof key);
  const long port = Ac_int_param(name, &args[3]);
  JavaObjectHandle *object = java_handle(h);
  if (!object || !object->reference) return -1;
  JavaLocals refs(env);
  jclass unicast = refs.add(JFindClass(env, "java/rmi/server/UnicastRemoteObject"));
  if (!unicast) return -3;
  jmethodID export_object = JGetStaticMethodID(env, unicast, "exportObject", "(Ljava/rmi/Remote;I)Ljava/rmi/Remote;");
  if (!export_object) return -4;
  jvalue a[2];
  a[0].l = object->reference;
  // Port 0 lets RMI pick a free port for the exported object. It is unrelated to port, which is
  // where the registry listens.
  a[1].i = 0;
  jobject stub = refs.add(JCallStaticObjectMethodA(env, unicast, export_object, a));
  // The stub is what gets bound further down, so without it the registry is not contacted at all.
  if (!stub) return no_object(env);
  jobject registry = nullptr;
  if (int rc = get_registry(env, refs, nullptr, static_cast<int>(port), &registry)) return rc;
  jclass rc_class = refs.add(JGetObjectClass(env, registry));
  if (!rc_class) return -3;
  jmethodID bind = JGetMethodID(env, rc_class, "bind", "(Ljava/lang/String;Ljava/rmi/Remote;)V");
  if (!bind) return -4;
  jstring k = refs.add(JNewStringUTF(env, key));
  if (!k) return -7;
  // The array of the export call is used again. Both entries are set anew, since a[1] last held an
  // int.
  a[0].l = k;
  a[1].l = stub;
  JCallVoidMethodA(env, registry, bind, a);
  // bind returns nothing, so a pending exception is the only sign of failure; 0 means the name was
  // bound.
  return ReportJavaException(env);
}
