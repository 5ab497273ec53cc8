// The runtime's side of remote program calls: the arguments handed to the
// remote-access client in its parameter layout (that of the argument
// descriptors), and its cancel entry.
#include "runtime/progmgmt/remotecall.h"

#include "cobexec/libcall.h"
#include "kelmo/config.h"
#include "runtime/internal/program.h"
#include "runtime/progmgmt/clientlib.h"
#include "runtime/progmgmt/clientparam.h"

namespace {

constexpr int kMaxArgs = 255;

bool remote_calls_on() { return ACGetValueBool("ZAKCONNECT", 0) != 0; }

}  // namespace

int Aremote_call(const char *path, int argc, const CallParameter *args) {
  if (!ZakConnectCallRemoteFunc || !remote_calls_on()) return -1;
  // A CALL holds far fewer arguments; a longer list is cut, not overrun.
  ZakConnectParam descriptors[kMaxArgs + 1] = {};
  if (argc < 0 || !args) argc = 0;
  if (argc > kMaxArgs) argc = kMaxArgs;
  for (int i = 0; i < argc; ++i) {
    ZakConnectParam &d = descriptors[i];
    d.address = args[i].address;
    d.length = args[i].length;
    d.type = args[i].type;
    d.digits = args[i].digits;
    d.scale = args[i].scale;
    d.passing = args[i].mode;
  }
  return ZakConnectCallRemoteFunc(path, argc, descriptors);
}

int Aremote_cancel(const char *name) {
  if (!ZakConnectCancelRemoteFunc || !remote_calls_on()) return -1;
  return ZakConnectCancelRemoteFunc(name);
}
