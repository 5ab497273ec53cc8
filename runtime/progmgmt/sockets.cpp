// A connected socket handed to the runtime (USE_SOCKET), kept around its
// descriptor until the socket layer's connections take its place.
#include <errno.h>
#include <unistd.h>

#include "kelmo/alloc.h"
#include "runtime/internal/neighbours.h"

namespace {
struct SocketRecord {
  int descriptor; // -1 once closed
};
}  // namespace

void *Asocket_from_descriptor(int descriptor) {
  if (descriptor < 0) return nullptr;
  auto *s = static_cast<SocketRecord *>(
      Amalloc(sizeof(SocketRecord), 0, __FILE__, __LINE__, "runtime socket", nullptr));
  if (!s) return nullptr;
  s->descriptor = descriptor;
  return s;
}

int Asocket_descriptor(void *socket) {
  return socket ? static_cast<SocketRecord *>(socket)->descriptor : -1;
}

int Asocket_write(void *socket, const void *buffer, int length) {
  int fd = Asocket_descriptor(socket);
  if (fd < 0 || length < 0) return -1;
  const char *p = static_cast<const char *>(buffer);
  int done = 0;
  while (done < length) {
    ssize_t n = write(fd, p + done, static_cast<size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<int>(n);
  }
  return done;
}

void Asocket_close(void *socket) {
  if (!socket) return;
  auto *s = static_cast<SocketRecord *>(socket);
  if (s->descriptor >= 0) close(s->descriptor);
  s->descriptor = -1;
}

void Asocket_free(void *socket) {
  Asocket_close(socket);
  Afree(socket, __FILE__, __LINE__, nullptr);
}

void Asocket_release(void *socket) {
  if (socket) Afree(socket, __FILE__, __LINE__, nullptr);
}
