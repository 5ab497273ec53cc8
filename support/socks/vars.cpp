// Configuration variables of the socket layer: the table of twelve that the
// layer registers with the configuration store, the typed reads, and the
// change routine that keeps descriptors away from sockets.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "support/message/internal/msgformat.h"
#include "support/config/internal/store.h"
#include "support/socks/internal/conn.h"
#include "support/socks/internal/remotemode.h"
#include "support/stdlib/internal/settings.h"

namespace kelmo::socks {
namespace {

// Peers derive their keys from it: changing it breaks every link with an
// older peer. The layer never writes it, nor any seed, to a trace or a log.
constexpr char kBuiltInSeed[] = "Kelmo socket layer: built-in seed phrase v1.";
static_assert(sizeof kBuiltInSeed - 1 == 44);

const ACKeyword kCompressWords[] = {{"ZLIB", 31}, {"RUNLENGTH", 32}, {"NONE", 255}};

void *bad_socket_changed(const char *name, AHandle value, long, int show) {
  set_bad_socket(name, value ? AStringGet(value) : nullptr, show);
  return nullptr;
}

const ACVarDef kVariables[] = {
    {"ENCRYPTION_SEED", AC_RAW, AC_TEXT(kBuiltInSeed), nullptr, 0, nullptr, 0},
    {"AGS_SOCKET_STATISTICS", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"AGS_MAX_SEND_SIZE", AC_LONG, 16000, nullptr, 0, nullptr, 0},
    {"AGS_BLOCK_SLEEP_TIME", AC_SHORT, 10, nullptr, 0, nullptr, 0},
    {"AGS_SEND_BUFFER_SIZE", AC_LONG, 16384, nullptr, 0, nullptr, 0},
    {"AGS_RECEIVE_BUFFER_SIZE", AC_LONG, 16384, nullptr, 0, nullptr, 0},
    {"AGS_SOCKET_COMPRESS", AC_SHORT, 255, kCompressWords, 3, nullptr, 0},
    {"AGS_SERVER_SOCKET_RESERVE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"AGS_PING_TIME", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"AGS_TCP_NODELAY", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"AGS_SOCKET_ENCRYPT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"AGS_BAD_SOCKET", AC_FUNC, 0, nullptr, 0, bad_socket_changed, 0},
};
constexpr int kVariableCount = sizeof kVariables / sizeof kVariables[0];
static_assert(kVariableCount == 12);

const ACVarDef *find(const char *name) {
  for (const ACVarDef &v : kVariables)
    if (std::strcmp(v.name, name) == 0) return &v;
  return nullptr;
}

// True while the store holds the table (not once the store has ended).
bool registered() { return ACGetDefVar("AGS_MAX_SEND_SIZE", 0) != nullptr; }

void keep_bad(int fd) {
  Layer &L = layer();
  if (L.bad_count == L.bad_capacity) {
    int cap = L.bad_capacity + 5;  // element size 4, growth 5
    void *p = L.bad ? Arealloc(L.bad, static_cast<unsigned int>(cap * sizeof(int)), __FILE__,
                               __LINE__, nullptr)
                    : Amalloc(static_cast<unsigned int>(cap * sizeof(int)), A_MEM_CLASS_OVERHEAD,
                              __FILE__, __LINE__, "Bad socket descriptor array", nullptr);
    if (!p) {
      ::close(fd);
      return;
    }
    L.bad = static_cast<int *>(p);
    L.bad_capacity = cap;
  }
  L.bad[L.bad_count++] = fd;
}

}  // namespace

void define_variables() {
  Layer &L = layer();
  ACDefineVariables(kVariables, kVariableCount, 0);
  define_remote_variables();
  if (registered()) {
    // The seed keys every peer's exchange: reports of changes never show it.
    kelmo::config::mark_secret("ENCRYPTION_SEED", 0);
    // The store keeps the layer's word up to date from now on.
    ACDefineIndicator("AGS_MAX_SEND_SIZE", 0, &L.max_send_size);
    L.max_send_size = static_cast<int32_t>(kelmo::setting_long("AGS_MAX_SEND_SIZE", 16000));
    return;
  }
  // With the store ended the values come from the environment, read now.
  L.max_send_size = static_cast<int32_t>(kelmo::setting_long("AGS_MAX_SEND_SIZE", 16000));
  if (const char *bad = kelmo::setting_text("AGS_BAD_SOCKET"); bad && *bad)
    set_bad_socket("AGS_BAD_SOCKET", bad, 0);
}

void remove_variables() {
  remove_remote_variables();
  ACUndefineVariables(kVariables, kVariableCount, 0);
}

long max_send_size() {
  const long n = layer().max_send_size;
  return n > 0 ? n : 16000;
}

long var_long(const char *name, long fallback) {
  const ACVarDef *v = find(name);
  if (v && v->keywords && !registered()) {
    // Keyword values of the environment, as the store would read them.
    if (const char *text = kelmo::setting_text(name); text && *text) {
      for (int i = 0; i < v->keywordCount; ++i)
        if (strcasecmp(v->keywords[i].keyword, text) == 0) return v->keywords[i].value;
    }
  }
  return kelmo::setting_long(name, fallback);
}

bool var_bool(const char *name, bool fallback) { return kelmo::setting_bool(name, fallback); }

const char *var_text(const char *name) {
  if (const char *text = kelmo::setting_text(name)) return text;
  const ACVarDef *v = find(name);
  return v && (v->kind == AC_RAW || v->kind == AC_STRING256)
             ? reinterpret_cast<const char *>(v->defaultValue)
             : nullptr;
}

const char *encryption_seed() { return var_text("ENCRYPTION_SEED"); }

void set_bad_socket(const char *name, const char *value, int report) {
  Layer &L = layer();
  if (value && *value) {
    char *end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (end == value || n < 0 || n >= kFdSetSize) return;
    int fd = ::fcntl(0, F_DUPFD, static_cast<int>(n));
    if (fd < 0) return;
    if (fd != n) {
      // The number is taken already: nothing to keep away, and the copy
      // landed elsewhere.
      ::close(fd);
      return;
    }
    keep_bad(fd);
    if (report)
      kelmo::message::eprint(message_get(707, 0, "Set parameter '%1' to %2\n"), {name, n});
    return;
  }
  for (int i = L.bad_count - 1; i >= 0; --i) ::close(L.bad[i]);
  Afree(L.bad, __FILE__, __LINE__, nullptr);
  L.bad = nullptr;
  L.bad_count = L.bad_capacity = 0;
}

}  // namespace kelmo::socks
