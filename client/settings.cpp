// The configuration variables the client reads, with their defaults.
#include "client/internal/settings.h"

#include "kelmo/config.h"

namespace remclnt {
namespace {

const ACKeyword kSecurityKeywords[] = {{"OFF", 0}, {"FALSE", 0}, {"NO", 0}, {"LOGON", 2}};

const ACVarDef kClientVariables[] = {
    {"ZAKSERVER_PORT", AC_SHORT, 6523, nullptr, 0, nullptr, 0},
    {"ZAKRCL_PORT", AC_SHORT, 5632, nullptr, 0, nullptr, 0},
    {"DEFAULT_TIMEOUT", AC_SHORT, 25, nullptr, 0, nullptr, 0},
    {"SECURITY_METHOD", AC_SHORT, 0, kSecurityKeywords, 4, nullptr, 0},
    {"AS_CLIENT_ENCRYPT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"TEXT_015", AC_RAW, AC_TEXT("A password is required to connect to host %s."), nullptr, 0,
     nullptr, 0},
    {"TEXT_016", AC_RAW, AC_TEXT("Please enter a password:"), nullptr, 0, nullptr, 0},
    {"TEXT_017", AC_RAW, AC_TEXT("Invalid password"), nullptr, 0, nullptr, 0},
};

}  // namespace

// Asks the store rather than keeping a flag: a host may free and start
// its variables again.
void define_settings() {
  ACInit();
  if (ACGetDefVar("ZAKSERVER_PORT", 0)) return;
  ACDefineVariables(kClientVariables, sizeof kClientVariables / sizeof kClientVariables[0], 0);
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
