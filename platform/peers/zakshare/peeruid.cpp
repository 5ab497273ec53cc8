// Who is at the other end of a loopback TCP connection: the kernel's table
// of TCP sockets (/proc/net/tcp) names the owner of the peer's socket.
#include <stdio.h>
#include <string.h>

#include "platform/peers/zakshare/server.h"

namespace zakshare {

long loopback_peer_uid(int peer_port, int our_port) {
  FILE *f = fopen("/proc/net/tcp", "r");
  if (!f) return -1;
  char line[512];
  long uid = -1;
  // Lines: "sl local_address rem_address st tx:rx tr:when retrnsmt uid ...",
  // addresses as hexadecimal address:port; 0100007F is 127.0.0.1.
  if (!fgets(line, sizeof line, f)) line[0] = '\0';  // the heading
  while (uid < 0 && fgets(line, sizeof line, f)) {
    unsigned local_addr = 0, local_port = 0, rem_addr = 0, rem_port = 0;
    long owner = -1;
    if (sscanf(line, " %*d: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %ld", &local_addr, &local_port, &rem_addr,
               &rem_port, &owner) != 5)
      continue;
    if (local_addr == 0x0100007Fu && rem_addr == 0x0100007Fu && local_port == static_cast<unsigned>(peer_port) &&
        rem_port == static_cast<unsigned>(our_port))
      uid = owner;
  }
  fclose(f);
  return uid;
}

}  // namespace zakshare
