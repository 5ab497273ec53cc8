// The administrative client of a running server: its status report, the
// count of its child runtimes before a shutdown (with the question), and
// the stop of one child. Reply texts are printed as data.
#include <stdio.h>
#include <string.h>

#include <string>

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/adminwire.h"
#include "srvmgmt/include/srvadmin/alias.h"
#include "support/stdlib/internal/endian.h"

using namespace srvadmin;

namespace {

// The product word of a server kind for the shutdown texts; null for a
// kind that is not asked.
const char *kind_word(int kind) {
  switch (kind) {
    case 1: return "zakserve";
    case 2: return "ZakConnect";
    case 4: return "Plindor";
    default: return nullptr;
  }
}

}  // namespace

extern "C" {

// Sends request 201 and prints the report as it arrives. It reads the data itself instead of
// through admin_call, so the text is not gathered in memory and needs no length limit.
SRVADMIN_API void rcl_info(AHandle connection, int selector) {
  unsigned char request[4];
  kelmo::store_be16(request, static_cast<uint16_t>(selector));
  request[2] = 0x00;
  request[3] = 0x02;
  const Piece pieces[] = {{request, sizeof request}};
  short f = 0;
  long e = 0;
  // A failed send gets the same -2 that admin_reply gives for a broken reply; -1 means the server
  // answered with error codes, and only then is e filled from the reply.
  long n = admin_send(connection, 201, pieces, 1) ? admin_reply(connection, &f, &e) : -2;
  if (n < 0) {
    eprintf("Error sending command to ZakRCL: %d, %ld\n", static_cast<int>(*Astdlib_f_errno()),
            static_cast<long>(n == -1 ? e : *Astdlib_f_int_errno()));
    return;
  }
  char piece[256];
  while (n > 0) {
    // One byte of piece stays free for the terminator: a report of 600 bytes is read as 255, 255
    // and 90.
    const long take = n < 255 ? n : 255;
    if (!admin_read(connection, piece, take)) break;
    piece[take] = '\0';
    eputs(piece);
    n -= take;
  }
}

// Returns 1 when the caller may go on and 0 on a failed request or a declined question; it sends
// no shutdown itself.
SRVADMIN_API int rcl_query_shutdown(AHandle connection, const char *host_name, int ask) {
  const char *host = host_name ? host_name : "";
  const char *word = kind_word(Aserver_type);
  if (word) eprintf("Shutting down %s on: %s\n", word, host);
  std::string reply;
  const long n = admin_call(connection, 206, nullptr, 0, &reply, 2);
  if (n < 0) {
    eprintf("Error sending command to ZakRCL: %d, %ld\n", static_cast<int>(*Astdlib_f_errno()),
            static_cast<long>(*Astdlib_f_int_errno()));
    return 0;
  }
  // admin_call keeps at most two bytes here and drops the rest, so the connection stands at the
  // next reply. A shorter reply prints no count but still reaches the question.
  if (reply.size() >= 2) {
    const unsigned count = kelmo::load_be16(reply.data());
    if (count == 1) {
      eprintf("There is a child process on: %s\n", host);
    } else {
      // A count of 0 also comes here and prints "There are 0 child processes".
      char text[A_MESSAGE_BUFFER];
      const std::string number = std::to_string(count);
      msprintf(text, "There are %1 child processes on: %2\n", 2, number.c_str(), host);
      eputs(text);
    }
  }
  if (!ask || !word) return 1;
  const std::string question = std::string("Do you really want to shutdown ") + word + " [N]? ";
  if (srv_get_yesno(question.c_str(), 0)) return 1;
  eputs("Shutdown canceled\n");
  return 0;
}

SRVADMIN_API void rcl_kill_child_process(AHandle connection, int process_id) {
  eprintf("Killing child %d\n", process_id);
  unsigned char request[4];
  kelmo::store_be32(request, static_cast<uint32_t>(process_id));
  const Piece pieces[] = {{request, sizeof request}};
  std::string reply;
  const long n = admin_call(connection, 207, pieces, 1, &reply, 4);
  if (n < 0) {
    eprintf("Error killing child process: %d\n", static_cast<int>(*Astdlib_f_int_errno()));
    return;
  }
  // The number printed is the one in the reply, not process_id; a reply under 4 bytes prints
  // nothing.
  if (reply.size() >= 4)
    eprintf("Child process %d has been asked to shutdown\n", static_cast<int>(kelmo::load_be32(reply.data())));
}

}  // extern "C"
