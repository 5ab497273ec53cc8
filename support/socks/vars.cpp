// Configuration variables of the socket layer: the table of twelve, the
// typed reads, and the change callback that keeps descriptors away from
// sockets.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kelmo/alloc.h"
#include "support/socks/internal/conn.h"
#include "support/stdlib/internal/settings.h"

namespace kelmo::socks {
namespace {

// Peers derive their keys from it: changing it breaks every link with an
// older peer. It is a value like any other for the configuration, but the
// layer never writes it to a trace or a log.
constexpr char kBuiltInSeed[] = "Kelmo socket layer: built-in seed phrase v1.";
static_assert(sizeof kBuiltInSeed - 1 == 44);

enum class Kind { Raw, String, Long, Short, Bool, Function };

struct Keyword {
  const char *word;
  long value;
};

const Keyword kCompressWords[] = {{"ZLIB", 31}, {"RUNLENGTH", 32}, {"NONE", 255}, {nullptr, 0}};

// The definitions, ready to be registered with the configuration store as
// one table in the default set.
struct SocketVariable {
  const char *name;
  Kind kind;
  const char *default_value;
  const Keyword *keywords;
  bool secret;  // never shown in traces, logs or reports
};

const SocketVariable kVariables[] = {
    {"ENCRYPTION_SEED", Kind::Raw, kBuiltInSeed, nullptr, true},
    {"AGS_SOCKET_STATISTICS", Kind::String, "", nullptr, false},
    {"AGS_MAX_SEND_SIZE", Kind::Long, "16000", nullptr, false},
    {"AGS_BLOCK_SLEEP_TIME", Kind::Short, "10", nullptr, false},
    {"AGS_SEND_BUFFER_SIZE", Kind::Long, "16384", nullptr, false},
    {"AGS_RECEIVE_BUFFER_SIZE", Kind::Long, "16384", nullptr, false},
    {"AGS_SOCKET_COMPRESS", Kind::Short, "255", kCompressWords, false},
    {"AGS_SERVER_SOCKET_RESERVE", Kind::Short, "0", nullptr, false},
    {"AGS_PING_TIME", Kind::Short, "-1", nullptr, false},
    {"AGS_TCP_NODELAY", Kind::Bool, "1", nullptr, false},
    {"AGS_SOCKET_ENCRYPT", Kind::Bool, "0", nullptr, false},
    {"AGS_BAD_SOCKET", Kind::Function, nullptr, nullptr, false},
};
static_assert(sizeof kVariables / sizeof kVariables[0] == 12);

const SocketVariable *find(const char *name) {
  for (const SocketVariable &v : kVariables)
    if (std::strcmp(v.name, name) == 0) return &v;
  return nullptr;
}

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
  // Until the configuration store takes the table, values come from the
  // library's settings lookup; the change callback of AGS_BAD_SOCKET sees the
  // start-up value here.
  if (const char *bad = kelmo::setting_text("AGS_BAD_SOCKET"); bad && *bad)
    set_bad_socket("AGS_BAD_SOCKET", bad, 0);
}

void remove_variables() {}

long var_long(const char *name, long fallback) {
  const SocketVariable *v = find(name);
  if (v && v->keywords) {
    if (const char *text = kelmo::setting_text(name); text && *text) {
      for (const Keyword *k = v->keywords; k->word; ++k)
        if (strcasecmp(k->word, text) == 0) return k->value;
    }
  }
  return kelmo::setting_long(name, fallback);
}

bool var_bool(const char *name, bool fallback) { return kelmo::setting_bool(name, fallback); }

const char *var_text(const char *name) {
  const char *text = kelmo::setting_text(name);
  if (text) return text;
  const SocketVariable *v = find(name);
  return v ? v->default_value : nullptr;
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
    if (report) report_set_parameter(name, n);
    return;
  }
  for (int i = L.bad_count - 1; i >= 0; --i) ::close(L.bad[i]);
  Afree(L.bad, __FILE__, __LINE__, nullptr);
  L.bad = nullptr;
  L.bad_count = L.bad_capacity = 0;
}

}  // namespace kelmo::socks
