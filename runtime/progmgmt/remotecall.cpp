// The runtime's side of remote program calls: the arguments handed to the
// remote-access client in its parameter layout (that of the argument
// descriptors), and its cancel entry.
#include "runtime/progmgmt/remotecall.h"

#include "cobexec/libcall.h"
#include "kelmo/config.h"
#include "runtime/internal/program.h"
#include "runtime/progmgmt/clientlib.h"

namespace {

constexpr int kMaxArgs = 255;

// The entries are kept untyped; void (*)() matches every function type.
template <typename F>
F typed(AClGenericType f) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(f));
}

bool remote_calls_on() { return ACGetValueBool("ZAKCONNECT", 0) != 0; }

}  // namespace

int Aremote_call(const char *path, int argc, const CallParameter *args) {
  if (!ZakConnectCallRemoteFunc || !remote_calls_on()) return -1;
  // A CALL holds far fewer arguments; a longer list is cut, not overrun.
  ArgumentDescriptor descriptors[kMaxArgs + 1] = {};
  if (argc < 0 || !args) argc = 0;
  if (argc > kMaxArgs) argc = kMaxArgs;
  for (int i = 0; i < argc; ++i) {
    ArgumentDescriptor &d = descriptors[i];
    d.a_address = args[i].address;
    d.a_size = args[i].length;
    d.a_type = args[i].type;
    d.a_digits = args[i].digits;
    d.a_scale = args[i].scale;
    d.a_passing = args[i].mode;
  }
  using CallFunc = int (*)(const char *, int, ArgumentDescriptor *);
  return typed<CallFunc>(ZakConnectCallRemoteFunc)(path, argc, descriptors);
}

int Aremote_cancel(const char *name) {
  if (!ZakConnectCancelRemoteFunc || !remote_calls_on()) return -1;
  using CancelFunc = int (*)(const char *);
  return typed<CancelFunc>(ZakConnectCancelRemoteFunc)(name);
}
