// plindor: the precompile server when its first argument is one of the
// server words, the precompile client otherwise.
#include <strings.h>

#include "plindor/client.h"
#include "plindor/server.h"

namespace {

bool server_word(const char *arg) {
  static const char *const kWords[] = {"-access", "-alias", "-kill", "-start"};
  for (const char *w : kWords)
    if (strcasecmp(arg, w) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && server_word(argv[1])) return plindor::server_main(argc, argv);
  return plindor::client_main(argc, argv);
}
