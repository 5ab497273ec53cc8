// A connected socket handed to the runtime (USE_SOCKET, or a test's
// descriptor), kept as a connection of the socket layer. The connection
// works on its own copy of the descriptor: the number the process was given
// stays open for a runtime started again on it, and a signal handler can
// still cut the link with plain system calls.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "runtime/internal/neighbours.h"

namespace {
struct SocketRecord {
  int descriptor;     // the number given; -1 once closed
  AHandle connection; // over a duplicate of it; 0 once released
  bool owned;         // made by the runtime: the connection holds the descriptor itself
};

void release_connection(SocketRecord *s) {
  if (!s->connection) return;
  if (s->owned) {
    AGS_close_socket(s->connection);
    s->connection = 0;
    s->descriptor = -1;
    AGS_shutdown();
    return;
  }
  // Shared: no shutdown for writing and no drain, so that the peer's link
  // stays as it is for whoever holds the given number.
  AGS_dup_socket(s->connection, 1);
  AGS_close_socket(s->connection);
  s->connection = 0;
  AGS_shutdown();
}
}  // namespace

void *Asocket_from_descriptor(int descriptor) {
  if (descriptor < 0) return nullptr;
  const int copy = dup(descriptor);
  if (copy < 0) return nullptr;
  AGS_startup();
  const AHandle connection = AGS_create_from_socket(copy, nullptr);
  if (!connection) {
    close(copy);
    AGS_shutdown();
    return nullptr;
  }
  auto *s = static_cast<SocketRecord *>(
      Amalloc(sizeof(SocketRecord), 0, __FILE__, __LINE__, "runtime socket", nullptr));
  if (!s) {
    AGS_close_socket(connection);
    AGS_shutdown();
    return nullptr;
  }
  s->descriptor = descriptor;
  s->connection = connection;
  s->owned = false;
  return s;
}

void *Asocket_from_connection(AHandle connection) {
  int descriptor = -1;
  if (!connection || AGS_control(connection, AGS_CTL_GET_SOCKET, &descriptor) != 0) return nullptr;
  auto *s = static_cast<SocketRecord *>(
      Amalloc(sizeof(SocketRecord), 0, __FILE__, __LINE__, "runtime socket", nullptr));
  if (!s) return nullptr;
  s->descriptor = descriptor;
  s->connection = connection;
  s->owned = true;
  return s;
}

int Asocket_descriptor(void *socket) {
  return socket ? static_cast<SocketRecord *>(socket)->descriptor : -1;
}

AHandle Asocket_connection(void *socket) {
  return socket ? static_cast<SocketRecord *>(socket)->connection : 0;
}

int Asocket_write(void *socket, const void *buffer, int length) {
  const AHandle h = Asocket_connection(socket);
  if (!h || Asocket_descriptor(socket) < 0 || length < 0) return -1;
  if (length > 0 && AGS_write(h, buffer, length) != length) return -1;
  if (AGS_write_flush(h, nullptr) != 0) return -1;
  return length;
}

void Asocket_close(void *socket) {
  if (!socket) return;
  auto *s = static_cast<SocketRecord *>(socket);
  // Only system calls: this runs in a signal handler. The shutdown reaches
  // the copy the connection holds too, so that a read blocked on it ends.
  if (s->descriptor >= 0) {
    shutdown(s->descriptor, SHUT_RDWR);
    if (!s->owned) close(s->descriptor);  // an owned one is the connection's to close
  }
  s->descriptor = -1;
}

void Asocket_free(void *socket) {
  if (!socket) return;
  auto *s = static_cast<SocketRecord *>(socket);
  release_connection(s);
  Asocket_close(socket);
  Afree(socket, __FILE__, __LINE__, nullptr);
}

void Asocket_release(void *socket) {
  if (!socket) return;
  release_connection(static_cast<SocketRecord *>(socket));
  Afree(socket, __FILE__, __LINE__, nullptr);
}
