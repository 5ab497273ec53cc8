// The shared-code settings: which programs are shared, the trace level with
// its line format, the connection retries, and the secret settings of the
// master block and the handshake.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <string>
#include <vector>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/stdzname.h"
#include "runtime/share/internal.h"

namespace {

constexpr int kNameMax = 63;
constexpr int kDefaultRetries = 10;

// Build defaults that our server uses as well; a site changes them in both
// through the settings. The seed is the text added to the handshake's seed.
constexpr const char *kDefaultKey = "6b2f0e9a4c7d1358e2a6b9f0c4d8173a";
constexpr const char *kDefaultIv = "a5c3e1f7092b4d6e8f1a3c5e7092b4d6";
constexpr const char *kDefaultSeed = "k7Qm2Vx9Lp4Rt8Zw1Nc6Hb3Jf5Gd0YsE";

bool g_all = false;
std::vector<std::string> g_names;
int g_trace = 0;
int g_retries = kDefaultRetries;

const ACVarDef kShareVariables[] = {
    {"ZAKSHARE_KEY", AC_RAW, AC_TEXT(kDefaultKey), nullptr, 0, nullptr, 0},
    {"ZAKSHARE_IV", AC_RAW, AC_TEXT(kDefaultIv), nullptr, 0, nullptr, 0},
    {"ZAKSHARE_SEED", AC_RAW, AC_TEXT(kDefaultSeed), nullptr, 0, nullptr, 0},
    {"ZAKSHARE_IPC_KEY", AC_RAW, AC_TEXT(""), nullptr, 0, nullptr, 0},
};
constexpr int kSecretCount = 3;

const char *text_of(AHandle value) { return value ? AStringGet(value) : nullptr; }

const char *setting(const char *name, const char *fallback) {
  const char *t = ACGetDefVar(name, 0) ? ACGetValueRaw(name, 0) : nullptr;
  return t && *t ? t : fallback;
}

void report(const char *name, const char *text) {
  char line[A_MESSAGE_BUFFER];
  msprintf(line, message_get(707, 0, "Set parameter '%1' to %2\n"), 2, name, text);
  eputs(line);
}

std::string joined_names() {
  std::string all;
  for (const std::string &n : g_names) {
    if (!all.empty()) all += ", ";
    all += n;
  }
  return all;
}

// The name as the list keeps it: quotes that match around a name longer
// than 2 characters dropped, cut to 63 characters, normalised.
std::string list_form(const char *text) {
  std::string s(text);
  if (s.size() > 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    s = s.substr(1, s.size() - 2);
  if (s.size() > static_cast<size_t>(kNameMax)) s.resize(kNameMax);
  std::vector<char> buf(s.begin(), s.end());
  buf.push_back('\0');
  const char *n = stdz_name(buf.data(), static_cast<int>(s.size()), STDZ_UPPER | STDZ_IN_PLACE);
  return n ? std::string(n) : std::string();
}

void set_shared_code(const char *name, const char *text, int show) {
  if (!text || !*text || strcmp(text, "0") == 0 || strcmp(text, "1") == 0) {
    g_all = text && strcmp(text, "1") == 0;
    g_names.clear();
    if (show) report(name, g_all ? "1" : "0");
    return;
  }
  const std::string n = list_form(text);
  if (!n.empty()) {
    bool listed = false;
    for (const std::string &e : g_names) listed = listed || e == n;
    if (!listed) g_names.push_back(n);
  }
  if (show) report(name, joined_names().c_str());
}

int number_of(const char *text, int empty_value) {
  if (!text || !*text) return empty_value;
  return static_cast<int>(strtol(text, nullptr, 0));
}

struct TraceBit {
  int bit;
  const char *name;
};
const TraceBit kTraceBits[] = {
    {ASHARE_TRACE_OPTIONS, "options"}, {ASHARE_TRACE_DAEMON, "daemon"},
    {ASHARE_TRACE_CLIENT, "client"},   {ASHARE_TRACE_IPC, "IPC"},
    {ASHARE_TRACE_NETWORK, "network"}, {ASHARE_TRACE_MESSAGE, "message"},
    {ASHARE_TRACE_FIELDS, "message fields"}, {ASHARE_TRACE_REAP, "reap"},
    {ASHARE_TRACE_FUNCTION, "function"}, {ASHARE_TRACE_MAIN_LOOP, "main loop"},
};

}  // namespace

namespace cobexec::share {

int retries() { return g_retries; }
bool tracing(int bits) { return (g_trace & bits) != 0; }
const char *master_key() { return setting("ZAKSHARE_KEY", kDefaultKey); }
const char *master_iv() { return setting("ZAKSHARE_IV", kDefaultIv); }
const char *handshake_seed() { return setting("ZAKSHARE_SEED", kDefaultSeed); }
uint32_t ipc_key_base() {
  // Also before the settings exist (a program that has not defined them).
  const char *t = ACGetDefVar("ZAKSHARE_IPC_KEY", 0) ? setting("ZAKSHARE_IPC_KEY", nullptr) : nullptr;
  if (!t) t = getenv("ZAKSHARE_IPC_KEY");
  if (!t || !*t) return ASHARE_MAGIC;
  const unsigned long v = strtoul(t, nullptr, 0);
  // The five keys reach base + 0x1000 and must stay positive.
  return v && v <= 0x7FFFE000ul ? static_cast<uint32_t>(v) : ASHARE_MAGIC;
}

}  // namespace cobexec::share

extern "C" {

COBEXEC_API void *Ashare_config_set(const char *name, AHandle value, long, int show) {
  if (!name) return nullptr;
  const char *text = text_of(value);
  if (strcmp(name, "SHARED_CODE") == 0) {
    set_shared_code(name, text, show);
  } else if (strcmp(name, "ZAKSHARE_TRACE") == 0) {
    Ashare_trace_set_level(number_of(text, 0));
    if (show) report(name, text ? text : "0");
  } else if (strcmp(name, "ZAKSHARE_CONNECT_RETRIES") == 0) {
    Ashare_client_set_retries(number_of(text, kDefaultRetries));
    if (show) report(name, text ? text : "");
  }
  return nullptr;
}

COBEXEC_API int Ashare_config_query(const char *program_name) {
  if (!program_name || !*program_name) return 0;
  if (g_names.empty()) return g_all ? 1 : 0;
  const std::string n = list_form(program_name);
  for (const std::string &e : g_names)
    if (e == n) return 1;
  return 0;
}

COBEXEC_API void Ashare_config_free(void) {
  g_names.clear();
  g_names.shrink_to_fit();
}

COBEXEC_API void Ashare_define_variables(void) {
  const int n = static_cast<int>(sizeof kShareVariables / sizeof kShareVariables[0]);
  ACDefineVariables(kShareVariables, n, 0);
  for (int i = 0; i < kSecretCount; ++i)
    if (ACVariable *v = ACGetDefVar(kShareVariables[i].name, 0)) v->flags |= AC_VAR_SECRET;
}

COBEXEC_API void Ashare_client_set_retries(int retries) { g_retries = retries; }

COBEXEC_API int Ashare_trace_get_level(void) { return g_trace; }

COBEXEC_API void Ashare_trace_set_level(int level) {
  const bool changed = level != g_trace;
  g_trace = level;
  if (changed) Ashare_trace_log_setting();
}

COBEXEC_API void Ashare_trace_log_setting(void) {
  char line[512];
  int n = snprintf(line, sizeof line, "trace level: 0x%02x", static_cast<unsigned>(g_trace));
  for (const TraceBit &b : kTraceBits)
    if (g_trace & b.bit && n < static_cast<int>(sizeof line))
      n += snprintf(line + n, sizeof line - static_cast<size_t>(n), " <%s=0x%02x>", b.name,
                    static_cast<unsigned>(b.bit));
  eprintf("%s%s\n", Ashare_timestamp(), line);
}

COBEXEC_API const char *Ashare_timestamp(void) {
  static char text[64];
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm parts;
  const time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &parts);
  snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%06ld: ", static_cast<long>(parts.tm_hour),
           static_cast<long>(parts.tm_min), static_cast<long>(parts.tm_sec), static_cast<long>(tv.tv_usec));
  return text;
}

COBEXEC_API void Ashare_trace(int bits, const char *format, ...) {
  if (!(g_trace & bits)) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  eprintf("%s%s", Ashare_timestamp(), line);
}

COBEXEC_API uint32_t Ashare_supplemental_id(void) {
  static uint32_t id = 0;
  if (!id) {
    id = static_cast<uint32_t>(time(nullptr));
    if (!id) id = 1;
  }
  return id;
}

}  // extern "C"
