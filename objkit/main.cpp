// objkit, the COBOL object utility: the start-up every command shares, the
// choice of the command, the version banner and the usage text.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/portconfig.h"
#include "kelmo/scramble.h"
#include "kelmo/shlib.h"
#include "kelmo/syserr.h"
#include "objkit/objkit.h"

namespace objkit {
namespace {

constexpr const char kVersionText[] = "1.0.0";
constexpr int kBuildNumber = 33001;
// Only this many characters of the command word are looked at; a longer
// word matches no command.
constexpr std::size_t kCommandWordMax = 9;

using RegisterFn = int (*)(FileOps *);
using SetPwdFn = void *(*)(void *);

// The remote-access client: either all three entry points or none.
struct RemoteClient {
  // Zero means no client is loaded, and bind_remote_client tests it before doing any work.
  SharedLibrary handle = 0;
  RegisterFn register_files = nullptr;
  RegisterFn deregister_files = nullptr;
  SetPwdFn set_get_pwd = nullptr;
};
RemoteClient g_client;
// Set once by start_up and kept, because release_remote_client must deregister from the same table
// that was registered.
FileOps *g_file_ops = nullptr;

// Loads the client library and looks up its entry points. A library that cannot be loaded is not
// an error: g_client just stays empty and the commands work without it.
void bind_remote_client() {
  if (g_client.handle) return;
  char name[32];
  std::snprintf(name, sizeof name, "libremclnt.%s", "so");
  g_client.handle = Ashlib_Load(name);
  if (!g_client.handle) return;
  g_client.register_files =
      reinterpret_cast<RegisterFn>(Ashlib_GetFunction(g_client.handle, "AClientRegisterRemoteFileFunctions"));
  g_client.deregister_files =
      reinterpret_cast<RegisterFn>(Ashlib_GetFunction(g_client.handle, "AClientDeregisterRemoteFileFunctions"));
  g_client.set_get_pwd = reinterpret_cast<SetPwdFn>(Ashlib_GetFunction(g_client.handle, "AClientSetGetPwdFunc"));
  // A library lacking one of the functions is dropped whole, so callers may test a single pointer
  // and rely on the others.
  if (!g_client.register_files || !g_client.deregister_files || !g_client.set_get_pwd) {
    ASHLIB_RELEASE(g_client.handle);
    g_client = RemoteClient{};
  }
}

#ifndef OBJKIT_NO_MAIN
// Only the command uses these; the unit tests build the rest of the file.
void banner(int level) {
  out(message(652, "ZAKCOBOL-NX COBOL object utility version %1\n", 1, kVersionText));
  out(format("Build:%d\n", kBuildNumber));
  out(msg(891, "Licensed software of Norvane; all rights reserved."));
  out("\n");
  // The levels add up: 0 gives the version and build, 1 adds the configuration line, and 2 adds
  // the port table as well.
  if (level >= 1) {
    out(message(854, "Configuration: %1", 1, "UNIX"));
    out("\n");
  }
  if (level >= 2) {
    out(msg(1798, "UNIX port configuration:\n"));
    // The table ends at a null pointer, not at a count.
    for (int i = 0; Aportunix_db[i]; ++i) out(format("%s\n", Aportunix_db[i]));
  }
  // The version commands end here without running another command, so the client bound by start_up
  // is released here.
  release_remote_client();
}

// The command word, compared whole and without regard to case.
bool is_command(const char *word, const char *command) {
  if (std::strlen(word) > kCommandWordMax) return false;
  // Only the typed word is lowered, so the command passed in must be lower case already.
  for (; *word && *command; ++word, ++command)
    if (std::tolower(static_cast<unsigned char>(*word)) != *command) return false;
  // Both strings must end together: "-inf" and "-info2" both fail against "-info".
  return *word == 0 && *command == 0;
}
#endif

}  // namespace

std::string format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The measuring call uses up ap, so the writing call needs its own copy, taken before it.
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text;
  // A formatting error (negative n) and an empty result both give an empty string.
  if (n > 0) {
    // One extra character holds the terminator vsnprintf writes, and is cut off again afterwards:
    // for "abc" n is 3, the string grows to 4 and ends at 3.
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

void out(const std::string &text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Flushing stdout first keeps errors in their right place among the normal output when both go to
// the same terminal or file.
void err(const std::string &text) {
  std::fflush(stdout);
  eputs(text.c_str());
}

const char *msg(int number, const char *default_text) { return message_get(number, 0, default_text); }

std::string message(int number, const char *default_text, int count, const char *a1, const char *a2) {
  char text[A_MESSAGE_BUFFER];
  msprintf(text, msg(number, default_text), count, a1, a2);
  return text;
}

void perror_name(const std::string &name) {
  std::fflush(stdout);
  os_perror(name.c_str());
}

// The order matters: the file operations table is fetched first because registering the client and
// the configuration hook both use it.
void start_up() {
  g_file_ops = GetFileOpsPtr();
  dbc_init(-1);
  os_set_std_streams(stdin, stdout, stderr);
  bind_remote_client();
  // Registered before any file is opened, so that every name given to a
  // command may name a remote file.
  if (g_client.register_files) g_client.register_files(g_file_ops);
  if (g_file_ops->configuration_loaded) g_file_ops->configuration_loaded();
  if (g_client.set_get_pwd) g_client.set_get_pwd(reinterpret_cast<void *>(AGetPwdViaPrompt));
  // Starts empty so that the print below has a terminated string. A failed message_init is only
  // reported, and the run goes on.
  char text[A_MESSAGE_BUFFER] = "";
  if (!message_init(text)) eprintf("%s\n", text);
}

// Deregisters before unloading, since the function called lives in the library. Clearing g_client
// afterwards leaves no pointer into unloaded code.
void release_remote_client() {
  if (g_client.deregister_files) g_client.deregister_files(g_file_ops);
  ASHLIB_RELEASE(g_client.handle);
  g_client = RemoteClient{};
}

// Does not return: it prints to the error stream, releases the client and exits with 255.
void usage() {
  err(msg(653, "objkit -info [-x] object_file ...\n"));
  err(msg(654, "        -lib [-o library] [-c comment] [-rv] object_file ...\n"));
  err(msg(1394, "        -native [--{cpu}] [-o out_file] [-v] [-Zcn] object_file ...\n"));
  err(msg(1795,
          "         {cpu} = 'ia-32', 'intel', 'sparc', 'sparc_v9', 'pa_risc', 'pa'\n"
          "                 'pa_risc_2.0', 'pa2', 'powerpc', 'ppc', 'powerpc_64'\n"
          "                 'ppc64', 'power'\n"));
  release_remote_client();
  std::exit(255);
}

void too_many_modules() {
  char limit[16];
  std::snprintf(limit, sizeof limit, "%d", kMaxModules);
  err(message(511, "Too many modules, %1 max\n", 1, limit));
  std::exit(3);
}

void out_of_memory() {
  err("*** Out of Memory ***\n");
  std::exit(3);
}

// Replaces the first '@' in name and leaves later ones alone. The result is a fresh block the
// caller frees with Afree, and is null only for a null name. "out/@.o" with "prog" gives
// "out/prog.o": 4 + 4 + 2 characters and a terminator, 11 bytes.
char *substitute_at_sign(const char *name, const char *replacement) {
  if (!name) return nullptr;
  const char *at = std::strchr(name, '@');
  if (!at) {
    std::size_t n = std::strlen(name) + 1;
    auto *copy = static_cast<char *>(Amalloc(static_cast<unsigned>(n), 0, __FILE__, __LINE__, "copy of filename", nullptr));
    if (!copy) out_of_memory();
    std::memcpy(copy, name, n);
    return copy;
  }
  // A null replacement simply drops the '@'.
  if (!replacement) replacement = "";
  std::size_t before = static_cast<std::size_t>(at - name);
  std::size_t with = std::strlen(replacement);
  std::size_t after = std::strlen(at + 1);
  auto *result = static_cast<char *>(Amalloc(static_cast<unsigned>(before + with + after + 1), 0, __FILE__,
                                             __LINE__, "at-sign replacement string", nullptr));
  if (!result) out_of_memory();
  std::memcpy(result, name, before);
  std::memcpy(result + before, replacement, with);
  // Copies one byte past the tail's length to bring the terminator along.
  std::memcpy(result + before + with, at + 1, after + 1);
  return result;
}

}  // namespace objkit

#ifndef OBJKIT_NO_MAIN
int main(int argc, char **argv) {
  using namespace objkit;
  start_up();
  // With no arguments the word is empty and matches nothing, so usage is reached and the commands
  // see argc - 2 only when it is zero or more.
  const char *word = argc > 1 ? argv[1] : "";
  if (is_command(word, "-v")) banner(0);
  else if (is_command(word, "-vv")) banner(1);
  else if (is_command(word, "-vvv")) banner(2);
  else if (is_command(word, "-info")) return info_command(argc - 2, argv + 2);
  else if (is_command(word, "-lib")) return lib_command(argc - 2, argv + 2);
  else if (is_command(word, "-sum")) return sum_command(argc - 2, argv + 2);
  else if (is_command(word, "-native")) return native_command(argc - 2, argv + 2);
  else usage();
  return 0;
}
#endif
