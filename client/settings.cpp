// The configuration variables the client reads, with their defaults.
#include "client/internal/settings.h"

#include "kelmo/config.h"

namespace remclnt {
namespace {

const ACKeyword kSecurityKeywords[] = {{"OFF", 0}, {"FALSE", 0}, {"NO", 0}, {"LOGON", 2}};

// The twelve variables a registration of the remote file operations
// defines, in its order.
const ACVarDef kClientVariables[] = {
    {"TEXT_015", AC_RAW, AC_TEXT("A password is required to connect to host %s."), nullptr, 0,
     nullptr, 0},
    {"TEXT_016", AC_RAW, AC_TEXT("Please enter a password:"), nullptr, 0, nullptr, 0},
    {"TEXT_017", AC_RAW, AC_TEXT("Invalid password"), nullptr, 0, nullptr, 0},
    {"CACHE_DIRECTORY", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"ZAKRCL_PORT", AC_SHORT, 5632, nullptr, 0, nullptr, 0},
    {"ZAKSERVER_PORT", AC_SHORT, 6523, nullptr, 0, nullptr, 0},
    {"DEFAULT_TIMEOUT", AC_SHORT, 25, nullptr, 0, nullptr, 0},
    {"SECURITY_METHOD", AC_SHORT, 0, kSecurityKeywords, 4, nullptr, 0},
    {"CACHE_DIRECTORY_SIZE", AC_SHORT, 5, nullptr, 0, nullptr, 0},
    {"USE_BASE_HOSTNAME", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"USE_LOCAL_SERVER", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"AS_CLIENT_ENCRYPT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
};
constexpr int kClientVariableCount = sizeof kClientVariables / sizeof kClientVariables[0];
static_assert(kClientVariableCount == 12);

}  // namespace

// Asks the store rather than keeping a flag: a host may free and start
// its variables again.
void define_settings() {
  ACInit();
  if (ACGetDefVar("ZAKSERVER_PORT", 0)) return;
  ACDefineVariables(kClientVariables, kClientVariableCount, 0);
}

void undefine_settings() {
  if (ACGetDefVar("ZAKSERVER_PORT", 0)) ACUndefineVariables(kClientVariables, kClientVariableCount, 0);
}

unsigned short zakserver_port() {
  define_settings();
  return static_cast<unsigned short>(ACGetValueShort("ZAKSERVER_PORT", 0));
}

unsigned short zakrcl_port() {
  define_settings();
  return static_cast<unsigned short>(ACGetValueShort("ZAKRCL_PORT", 0));
}

}  // namespace remclnt
