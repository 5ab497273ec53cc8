// The usage text of both roles, printed by either.
#include "kelmo/errout.h"
#include "plindor/server.h"

namespace plindor {

// Writes the server block and then the client block as fixed text through eputs. It takes no
// arguments and returns normally, so ending the run is left to the caller.
void usage() {
  eputs("\nServer usage:\n\n  plindor -access\n  plindor -alias\n  plindor -kill [-n portnum]\n"
        "  plindor -start [-c config] [-e error] [-t #] [-f] [-n portnum]\n");
  eputs("\nClient usage:\n\n  plindor -server server[:port]\n            -alias alias\n            -COPY\n"
        "            -include pattern [pattern ...]\n            [-Po preprocessor-output-file]\n"
        "            [-Pe preprocessor-error-file]\n            -Sf source-file\n\n");
}

}  // namespace plindor
