// Fuzz target: the URL fetch's response reader. A loopback server answers
// the fetch's request with the input and closes; the fetch keeps the body in
// a temporary file or fails, never more.
#include <poll.h>
#include <stdio.h>

#include <cstdint>
#include <string>
#include <thread>

#include "fuzz/loopback.h"
#include "kelmo/alloc.h"
#include "kelmo/ags.h"
#include "kelmo/urlfetch.h"

namespace {

// Reads the request (until its blank line, or a pause), sends the answer
// and closes.
void serve(int listener, const std::uint8_t *data, std::size_t size) {
  const int fd = accept(listener, nullptr, nullptr);
  if (fd < 0) return;
  std::string request;
  char buf[4096];
  pollfd p{fd, POLLIN, 0};
  while (request.find("\r\n\r\n") == std::string::npos && poll(&p, 1, 1000) > 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    request.append(buf, static_cast<std::size_t>(n));
  }
  for (std::size_t at = 0; at < size;) {
    const ssize_t n = write(fd, data + at, size - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = AGS_startup() == 1;
  if (!ready) return 0;
  // One listener for the whole run: a new one per input left its port in
  // TIME_WAIT behind every answer (this side closes first), and after a
  // minute of inputs the loopback ports ran out.
  static unsigned short port = 0;
  static const int listener = fuzz::listen_loopback(&port);
  if (listener < 0) return 0;
  std::thread server(serve, listener, data, size);
  const std::string url = "http:" + std::to_string(port) + "//127.0.0.1/doc.xml";
  char *name = AGS_file_from_url(url.c_str());
  server.join();
  if (name) {
    remove(name);
    Afree(name, __FILE__, __LINE__, nullptr);
  }
  return 0;
}
