// The local-service client: the port and identifier from the portal's
// configuration files, the framed, scrambled command, the bounded receive
// and the JSON answer.
#include "runtime/cblpython/scdclient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "cobexec/json.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/lstream.h"
#include "runtime/cblpython/pybind.h"

namespace cobexec::python {
namespace {

constexpr char kStep[] = "[send_cmd]";
constexpr char kTerminator[] = "\x01\x01\x01\x01\x01";
constexpr size_t kTerminatorLength = 5;
constexpr size_t kDirectoryMax = 1016;
constexpr size_t kPathSize = 1024;
constexpr int kLineSize = 512;        // 511 characters and the NUL
constexpr size_t kTagMax = 128;
constexpr int kPieceSize = 1024;
constexpr int kWaitMs = 1000;
constexpr int kWaitsAllowed = 3;
// An answer that grows past this without its terminator is not one.
constexpr size_t kAnswerMax = 16u << 20;
constexpr unsigned kTokens = 256;

// The text of the first element named `element` in the file: true when
// found. A tag with attributes is another tag.
bool scan_element(const char *path, const char *element, std::string *text) {
  void *stream = os_fopen(path, "r", 1);
  if (!stream) {
    log("error: cannot open %s", path);
    return false;
  }
  char line[kLineSize];
  bool found = false;
  while (!found && os_fgets(line, sizeof line, stream)) {
    for (char *lt = strchr(line, '<'); lt && !found; lt = strchr(lt + 1, '<')) {
      char *gt = strchr(lt + 1, '>');
      if (!gt) break;
      const size_t tag_length = static_cast<size_t>(gt - lt - 1);
      if (tag_length > kTagMax) continue;
      if (tag_length != strlen(element) || strncmp(lt + 1, element, tag_length) != 0) continue;
      const char *value = gt + 1;
      const char *end = strchr(value, '<');
      // The value ends at the next tag; a line without one ends it at its
      // line end.
      if (!end) end = value + strcspn(value, "\r\n");
      text->assign(value, static_cast<size_t>(end - value));
      found = true;
    }
  }
  os_fclose(stream);
  return found;
}

// conf_dir joined with name within the path limit; false when it does not
// fit.
bool join(const char *conf_dir, const char *name, char (&path)[kPathSize]) {
  if (strlen(conf_dir) >= kPathSize) return false;
  snprintf(path, sizeof path, "%s", conf_dir);
  return AconcatPath(path, name, sizeof path) == 1;
}

struct Socket {
  int fd = -1;
  Socket() = default;
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;
  ~Socket() {
    if (fd >= 0) close(fd);
  }
};

bool send_all(int fd, const char *data, size_t length) {
  while (length > 0) {
    const ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool ends_with_terminator(const std::string &data) {
  return data.size() >= kTerminatorLength &&
         memcmp(data.data() + data.size() - kTerminatorLength, kTerminator, kTerminatorLength) == 0;
}

// Reads until the terminator: 0, or 5002 after three one-second waits
// without data or an answer past the size bound.
int receive(int fd, std::string *data) {
  int waits = 0;
  char piece[kPieceSize];
  while (!ends_with_terminator(*data)) {
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, kWaitMs);
    ssize_t n = 0;
    if (ready > 0) {
      n = recv(fd, piece, sizeof piece, 0);
      if (n < 0 && errno == EINTR) continue;
    } else if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      // A closed connection answers at once: it waits its second here.
      if (ready > 0) sleep(1);
      if (++waits >= kWaitsAllowed) {
        log("%s Error receiving data from server", kStep);
        return SCD_ERR_RECEIVE;
      }
      continue;
    }
    if (data->size() + static_cast<size_t>(n) > kAnswerMax) {
      log("%s error: realloc failed.. not enough memory?", kStep);
      log("%s Error receiving data from server", kStep);
      return SCD_ERR_RECEIVE;
    }
    data->append(piece, static_cast<size_t>(n));
  }
  return 0;
}

// The answer's keys into reply: 0, 6001, 6002 or 6003.
int get_json_response(const std::string &text, ScdReply *reply) {
  JsmnParser parser;
  jsmn_init(&parser);
  JsmnToken tokens[kTokens];
  const int count = jsmn_parse(&parser, text.data(), text.size(), tokens, kTokens);
  if (count < 0) {
    log("Failed to parse JSON: %d", count);
    return SCD_ERR_PARSE;
  }
  if (count < 1 || tokens[0].type != JSMN_OBJECT) {
    log("Object expected");
    return SCD_ERR_CONTENT;
  }
  auto token_text = [&](const JsmnToken &t) { return text.substr(static_cast<size_t>(t.start),
                                                                  static_cast<size_t>(t.end - t.start)); };
  bool have_code = false, have_message = false;
  for (int i = 1; i + 1 < count; ++i) {
    const JsmnToken &key = tokens[i];
    if (key.type != JSMN_STRING) continue;
    const std::string name = token_text(key);
    if (name == "cod") {
      reply->code = static_cast<int32_t>(strtol(token_text(tokens[i + 1]).c_str(), nullptr, 10));
      have_code = true;
      ++i;
    } else if (name == "msg") {
      const std::string value = token_text(tokens[i + 1]);
      char *copy = static_cast<char *>(malloc(value.size() + 1));
      if (!copy) {
        log("Failed to parse JSON (not enough memory)");
        return SCD_ERR_NOMEM_JSON;
      }
      memcpy(copy, value.data(), value.size());
      copy[value.size()] = '\0';
      free(reply->msg);
      reply->msg = copy;
      have_message = true;
      ++i;
    }
  }
  return have_code && have_message ? 0 : SCD_ERR_CONTENT;
}

// The scrambled, encoded frame body: false when memory runs out.
bool scramble_and_encode(const char *payload, int length, const std::string &uid, std::string *frame) {
  char *scrambled = XOR_crypt_s(payload, uid.data(), length, static_cast<int>(uid.size()));
  if (!scrambled) return false;
  const unsigned size = b64e_size(static_cast<unsigned>(length)) + 1;
  char *encoded = static_cast<char *>(malloc(size));
  if (!encoded) {
    free(scrambled);
    return false;
  }
  const unsigned n = b64_encode(reinterpret_cast<unsigned char *>(scrambled), static_cast<unsigned>(length),
                                reinterpret_cast<unsigned char *>(encoded));
  frame->assign(encoded, n);
  free(encoded);
  free(scrambled);
  return true;
}

bool decode_and_unscramble(const std::string &body, const std::string &uid, std::string *text) {
  const unsigned size = b64d_size(static_cast<unsigned>(body.size())) + 1;
  unsigned char *decoded = static_cast<unsigned char *>(malloc(size));
  if (!decoded) return false;
  const unsigned n = b64_decode(reinterpret_cast<const unsigned char *>(body.data()),
                                static_cast<unsigned>(body.size()), decoded);
  char *plain = XOR_crypt_s(reinterpret_cast<char *>(decoded), uid.data(), static_cast<int>(n),
                            static_cast<int>(uid.size()));
  free(decoded);
  if (!plain) return false;
  text->assign(plain, n);
  free(plain);
  return true;
}

}  // namespace
}  // namespace cobexec::python

using namespace cobexec::python;

extern "C" {

COBEXEC_API char *XOR_crypt_s(const char *input, const char *identifier, int length, int identifier_length) {
  if (length < 0) return nullptr;
  char *out = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (!out) return nullptr;
  for (int i = 0; i < length; ++i)
    out[i] = identifier_length > 0 ? static_cast<char>(input[i] ^ identifier[i % identifier_length]) : input[i];
  out[length] = '\0';
  return out;
}

COBEXEC_API void scdclient__init(ScdReply *reply, ScdConnection *connection, int count, int scrambled) {
  if (reply) {
    free(reply->msg);
    reply->msg = nullptr;
    reply->code = 0;
  }
  if (connection) {
    snprintf(connection->host, sizeof connection->host, "127.0.0.1");
    connection->count = count;
    connection->scrambled = scrambled;
  }
}

COBEXEC_API int scdclient__err_handling(int code, ScdReply *reply) {
  const char *text;
  switch (code) {
    case SCD_ERR_XML: text = "Error: reading/parsing xml file"; break;
    case SCD_ERR_SEND: text = "Error: initializing socket/sending data"; break;
    case SCD_ERR_RECEIVE: text = "Error: receiving data from Scd"; break;
    case SCD_ERR_EMPTY: text = "Error: empty response from Scd"; break;
    case SCD_ERR_PARSE: text = "Error: parsing Scd JSON response"; break;
    case SCD_ERR_CONTENT: text = "Error: Unexpected JSON response content"; break;
    default: text = "Error: Unknown error"; break;
  }
  if (reply) {
    reply->code = code;
    free(reply->msg);
    reply->msg = strdup(text);
  }
  return code;
}

COBEXEC_API void scdclient__finalize(ScdReply *reply) {
  if (!reply) return;
  free(reply->msg);
  reply->msg = nullptr;
}

COBEXEC_API int scdclient__send_cmd(char *payload, int length, ScdConnection *connection, ScdReply *reply,
                                    const char *conf_dir) {
  if (!payload || length < 0 || !connection || !reply || !conf_dir) return scdclient__err_handling(SCD_ERR_SEND, reply);
  // 1. The port.
  char path[kPathSize];
  if (strlen(conf_dir) > kDirectoryMax || !join(conf_dir, "scd.xml", path)) return scdclient__err_handling(SCD_ERR_XML, reply);
  std::string port_text;
  if (!scan_element(path, "porta", &port_text)) {
    log("%s Error detecting port", kStep);
    return scdclient__err_handling(SCD_ERR_XML, reply);
  }
  char *end;
  const long port = strtol(port_text.c_str(), &end, 10);
  if (port_text.empty() || *end || port <= 0 || port > 65535) {
    log("%s Error detecting port", kStep);
    return scdclient__err_handling(SCD_ERR_XML, reply);
  }
  log("%s port = %d", kStep, static_cast<int>(port));

  // 2. The connection, to the loopback address whatever the record says.
  Socket s;
  s.fd = socket(AF_INET, SOCK_STREAM, 0);
  if (s.fd < 0) {
    eprintf("Create socket: %s\n", strerror(errno));
    return scdclient__err_handling(SCD_ERR_SEND, reply);
  }
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s.fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    log("connect failed. Error");
    return scdclient__err_handling(SCD_ERR_SEND, reply);
  }

  // 3. Only 7-bit text goes out.
  for (int i = 0; i < length; ++i)
    if (static_cast<unsigned char>(payload[i]) >= 0x80) payload[i] = ' ';

  // 4. The frame.
  std::string uid, frame;
  if (connection->scrambled) {
    if (!join(conf_dir, "install_velnoria.xml", path)) return scdclient__err_handling(SCD_ERR_XML, reply);
    // The identifier is never logged.
    if (!scan_element(path, "uid", &uid)) {
      log("%s Error detecting UID", kStep);
      return scdclient__err_handling(SCD_ERR_XML, reply);
    }
    if (!scramble_and_encode(payload, length, uid, &frame)) return scdclient__err_handling(SCD_ERR_NOMEM, reply);
  } else {
    frame.assign(payload, static_cast<size_t>(length));
  }
  frame.append(kTerminator, kTerminatorLength);
  if (!send_all(s.fd, frame.data(), frame.size())) {
    log("Send failed!");
    return scdclient__err_handling(SCD_ERR_SEND, reply);
  }

  // 5. and 6. The answer.
  std::string data;
  if (const int r = receive(s.fd, &data); r != 0) return scdclient__err_handling(r, reply);
  close(s.fd);
  s.fd = -1;
  data.resize(data.size() - kTerminatorLength);
  log("%s response: %.*s", kStep, static_cast<int>(data.size()), data.c_str());
  if (data.empty()) {
    log("%s Error receiving data form server (empty response)", kStep);
    return scdclient__err_handling(SCD_ERR_EMPTY, reply);
  }

  // 7. and 8.
  std::string text;
  if (connection->scrambled) {
    if (!decode_and_unscramble(data, uid, &text)) return scdclient__err_handling(SCD_ERR_NOMEM, reply);
  } else {
    text = data;
  }
  log("%s received (decoded) %s", kStep, text.c_str());
  const int r = get_json_response(text, reply);
  log("%s get_json_response returned: %d", kStep, r);
  if (r != 0) reply->code = r;
  return r;
}

}  // extern "C"
