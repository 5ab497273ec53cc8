// idepeer: a scripted IDE for the debugger link's end-to-end tests. It
// listens on 127.0.0.1, checks the runtime's negotiation, answers it, then
// follows a script of commands to send and replies to read, logging every
// message it reads decoded, one line each. Plain POSIX sockets: nothing of
// the runtime is used, so the wire format is checked from outside.
#include <arpa/inet.h>
#include <errno.h>
#include <stdarg.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Stays on standard output unless --log replaces it.
FILE *g_log = stdout;
// The one connection, shared by all the read and write helpers; -1 means there is none, and main
// relies on that to avoid closing it twice.
int g_fd = -1;
// Stays 0 until a record has been decoded, so a "$H" used earlier becomes "0". A reply with a
// non-zero status or a record that is too short leaves the previous handle in place.
unsigned long g_last_handle = 0;  // of the last record read: "$H" in commands

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void logf(const char *format, ...) __attribute__((format(printf, 1, 2)));
void logf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  vfprintf(g_log, format, args);
  va_end(args);
  fputc('\n', g_log);
  // Flushed line by line because the alarm set in main ends the process without flushing stdio;
  // the log then still shows the last step reached.
  fflush(g_log);
}

// Two upper-case digits a byte with nothing between them: the bytes 0x4E 0x21 give "4E21".
std::string hex(const unsigned char *p, size_t n) {
  std::string s;
  char cell[4];
  for (size_t i = 0; i < n; ++i) {
    snprintf(cell, sizeof cell, "%02X", p[i]);
    s += cell;
  }
  return s;
}

// Reads exactly n bytes within the timeout (milliseconds): false on end,
// error or timeout (logged).
bool read_exact(unsigned char *p, size_t n, int timeout_ms) {
  // Counts what has arrived, since a stream socket may deliver a message in pieces. For n = 0 the
  // loop doesn't run and the result is true without touching the socket.
  size_t got = 0;
  while (got < n) {
    struct pollfd pfd = {g_fd, POLLIN, 0};
    // Every round waits with the full timeout, so it limits the silence between two pieces and not
    // the total time.
    const int r = poll(&pfd, 1, timeout_ms);
    if (r == 0) {
      logf("timeout after %zu of %zu bytes", got, n);
      return false;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      logf("poll failed: %s", strerror(errno));
      return false;
    }
    // Asks for no more than is still missing, so the start of the next message stays in the socket
    // for the next reader.
    const ssize_t k = read(g_fd, p + got, n - got);
    if (k == 0) {
      logf("closed after %zu of %zu bytes", got, n);
      return false;
    }
    if (k < 0) {
      if (errno == EINTR) continue;
      logf("read failed: %s", strerror(errno));
      return false;
    }
    got += static_cast<size_t>(k);
  }
  return true;
}

// Most significant byte first: 0x01 0x02 gives 258.
unsigned be16(const unsigned char *p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
unsigned long be32(const unsigned char *p) {
  return static_cast<unsigned long>(be16(p)) << 16 | be16(p + 2);
}

// Loops because write may take only part of the data. With SIGPIPE ignored in main, a connection
// closed by the runtime shows up here as a failed write and not as the end of the process.
bool write_all(const void *data, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  while (n > 0) {
    const ssize_t k = write(g_fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      logf("write failed: %s", strerror(errno));
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// A command: its length (the text and its NUL), then both.
bool send_command(const std::string &text, long declared) {
  // A negative declared length means the natural one: "run" is sent as 00 04, then the three
  // letters and the NUL.
  const size_t n = declared >= 0 ? static_cast<size_t>(declared) : text.size() + 1;
  unsigned char head[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
  std::string body = text;
  body.push_back('\0');
  // Cuts or pads the body to exactly n bytes. With "ab" and 5 it becomes a, b, NUL, space, space,
  // and the next line turns the last byte into a NUL; with 2 it becomes a, NUL. With 0 only the
  // two length bytes are sent. For the natural length nothing changes.
  body.resize(n, ' ');
  if (declared >= 0 && n > 0) body[n - 1] = '\0';
  return write_all(head, 2) && write_all(body.data(), body.size());
}

// One event: "event KIND TEXT", with the handle of kind 5 and the message
// of kinds 1 and 2.
bool read_event(int timeout_ms) {
  // The header is 'N', '!', the kind and the length, both two bytes. Checking the two marks first
  // shows at once when an earlier step has read too few or too many bytes.
  unsigned char head[6];
  if (!read_exact(head, 6, timeout_ms)) return false;
  if (head[0] != 'N' || head[1] != '!') {
    logf("bad event header %s", hex(head, 6).c_str());
    return false;
  }
  const unsigned kind = be16(head + 2), length = be16(head + 4);
  std::vector<unsigned char> body(length);
  if (length && !read_exact(body.data(), length, timeout_ms)) return false;
  size_t at = 0;
  std::string prefix;
  if (kind == 5) {
    // The handle takes the first four bytes of the body, so a shorter one can't be decoded; a
    // length of exactly 4 leaves an empty text.
    if (length < 4) {
      logf("event 5 too short: %u", length);
      return false;
    }
    char h[32];
    snprintf(h, sizeof h, "handle=%lu ", be32(body.data()));
    prefix = h;
    at = 4;
  }
  std::string text(reinterpret_cast<const char *>(body.data()) + at, length - at);
  std::string message;
  if (kind == 1 || kind == 2) {
    // The last field is the length of the message that follows.
    const size_t comma = text.rfind(',');
    // Takes the digits after the last comma: a text ending in ",12" means twelve more bytes
    // follow. Without a comma the value is -1 and the event is refused below.
    const long m = comma == std::string::npos ? -1 : strtol(text.c_str() + comma + 1, nullptr, 10);
    if (m < 0 || m > 65535) {
      logf("event %u without a message length: %s", kind, text.c_str());
      return false;
    }
    // These bytes come after the body and aren't part of the header's length. They must be read
    // here, or the next step would take them for the start of its own message.
    std::vector<unsigned char> msg(static_cast<size_t>(m));
    if (m && !read_exact(msg.data(), msg.size(), timeout_ms)) return false;
    message = " message=" + std::string(msg.begin(), msg.end());
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  }
  // Line ends at the tail of the message have been removed, so they don't add blank lines to the
  // log.
  logf("event %u length=%u %s%s%s", kind, length, prefix.c_str(), text.c_str(), message.c_str());
  return true;
}

bool read_status(int timeout_ms) {
  unsigned char s[2];
  if (!read_exact(s, 2, timeout_ms)) return false;
  logf("status %u", be16(s));
  return true;
}

// A counted string: the length counts the NUL at its end.
bool read_counted(int timeout_ms) {
  unsigned char h[2];
  if (!read_exact(h, 2, timeout_ms)) return false;
  const unsigned n = be16(h);
  std::vector<unsigned char> body(n);
  if (n && !read_exact(body.data(), n, timeout_ms)) return false;
  // The test for 0 comes first because body[n - 1] doesn't exist in an empty body.
  if (n == 0 || body[n - 1] != 0) {
    logf("string without its NUL: %s", hex(body.data(), n).c_str());
    return false;
  }
  // The number logged still counts the NUL that is dropped from the text, so "abc" is logged as
  // "string 4 abc".
  logf("string %u %s", n, std::string(body.begin(), body.end() - 1).c_str());
  return true;
}

// Framed like the counted string, but without a NUL to check: all n bytes are text, and an empty
// value is accepted.
bool read_value(int timeout_ms) {
  unsigned char h[2];
  if (!read_exact(h, 2, timeout_ms)) return false;
  const unsigned n = be16(h);
  std::vector<unsigned char> body(n);
  if (n && !read_exact(body.data(), n, timeout_ms)) return false;
  logf("value %u %s", n, std::string(body.begin(), body.end()).c_str());
  return true;
}

// The item description: status, then for status 0 the length-prefixed
// record decoded field by field.
bool read_record(int timeout_ms) {
  unsigned char s[2];
  if (!read_exact(s, 2, timeout_ms)) return false;
  // A non-zero status is a complete reply with no record after it, so the step succeeds and
  // nothing more is read.
  if (be16(s) != 0) {
    logf("record status %u", be16(s));
    return true;
  }
  unsigned char h[2];
  if (!read_exact(h, 2, timeout_ms)) return false;
  const unsigned n = be16(h);
  std::vector<unsigned char> r(n);
  if (n && !read_exact(r.data(), n, timeout_ms)) return false;
  // The fixed part is a 4-byte handle, a 2-byte size, then level, flags and subscript count in a
  // byte each, 9 in all. Two bytes per subscript follow, then ten program bytes and one more byte,
  // 11 in all. Two subscripts thus need 9 + 4 + 11 = 24 bytes. The test against 20 comes first so
  // that r[8] is there to be read.
  if (n < 20 || n < 9u + 2u * r[8] + 11u) {
    logf("record too short: %s", hex(r.data(), n).c_str());
    return false;
  }
  g_last_handle = be32(r.data());
  const unsigned subs = r[8];
  std::string subscripts;
  for (unsigned k = 0; k < subs; ++k) {
    if (k) subscripts += ',';
    subscripts += std::to_string(be16(r.data() + 9 + 2 * k));
  }
  const unsigned char *field = r.data() + 9 + 2 * subs;
  // The name has no length of its own; it is whatever remains. A record of 30 bytes with two
  // subscripts leaves 30 - 24 = 6 for it.
  const std::string name(reinterpret_cast<const char *>(field) + 11, n - (9 + 2 * subs + 11));
  logf("record length=%u handle=%lu size=%u level=%u flags=%u subscripts=%u(%s) program=%s zero=%u name=%s", n,
       be32(r.data()), be16(r.data() + 4), r[6], r[7], subs, subscripts.c_str(), hex(field, 10).c_str(),
       field[10], name.c_str());
  return true;
}

// Nothing may arrive within ms milliseconds.
bool expect_quiet(int ms) {
  struct pollfd pfd = {g_fd, POLLIN, 0};
  const int r = poll(&pfd, 1, ms);
  if (r == 0) {
    logf("quiet");
    return true;
  }
  unsigned char b[64];
  const ssize_t k = read(g_fd, b, sizeof b);
  if (k == 0) logf("closed");
  else logf("unexpected %s", k > 0 ? hex(b, static_cast<size_t>(k)).c_str() : "read error");
  // A closed connection counts as quiet too, since no data came; anything that did arrive fails
  // the step, and up to 64 bytes of it are logged.
  return k == 0;
}

// Waits for the runtime to close its end: "closed" when it did.
bool expect_closed(int ms) {
  unsigned char b[256];
  for (;;) {
    struct pollfd pfd = {g_fd, POLLIN, 0};
    const int r = poll(&pfd, 1, ms);
    if (r <= 0) {
      logf("still open");
      return false;
    }
    const ssize_t k = read(g_fd, b, sizeof b);
    // A read error, such as a reset, counts as closed just like a normal end. Data that arrives
    // first is logged and dropped, and the wait then starts again in full.
    if (k <= 0) {
      logf("closed");
      return true;
    }
    logf("more %s", hex(b, static_cast<size_t>(k)).c_str());
  }
}

bool from_hex(const char *text, std::string *out) {
  out->clear();
  for (const char *p = text; *p; p += 2) {
    while (*p == ' ') ++p;
    if (!*p) break;
    // Digits come in pairs with optional spaces between them: "4E 21" gives the two bytes "N!",
    // while a lone last digit is an error. After a failure out may hold the pairs decoded so far.
    if (!p[1]) return false;
    char cell[3] = {p[0], p[1], 0};
    char *end = nullptr;
    const long v = strtol(cell, &end, 16);
    if (*end) return false;
    out->push_back(static_cast<char>(v));
  }
  return true;
}

int usage() {
  fprintf(stderr,
          "usage: idepeer --port-file FILE --script FILE [--log FILE] [--answer N] [--limit SECONDS] "
          "[--bad-negotiation]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  const char *port_file = nullptr, *script = nullptr, *log = nullptr;
  const char *answer = "7";
  int limit = 60;
  bool bad_negotiation = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port-file" && i + 1 < argc) port_file = argv[++i];
    else if (a == "--script" && i + 1 < argc) script = argv[++i];
    else if (a == "--log" && i + 1 < argc) log = argv[++i];
    else if (a == "--answer" && i + 1 < argc) answer = argv[++i];
    else if (a == "--limit" && i + 1 < argc) limit = atoi(argv[++i]);
    else if (a == "--bad-negotiation") bad_negotiation = true;
    else return usage();
  }
  if (!port_file || !script) return usage();
  if (log && !(g_log = fopen(log, "w"))) {
    perror(log);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  alarm(static_cast<unsigned>(limit));  // a test never hangs on the peer
  FILE *in = fopen(script, "r");
  if (!in) {
    perror(script);
    return 2;
  }
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in sa {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port; getsockname below reads back which one it was.
  sa.sin_port = 0;
  socklen_t len = sizeof sa;
  if (server < 0 || bind(server, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(server, 1) != 0 ||
      getsockname(server, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
    perror("listen");
    return 2;
  }
  {
    // Written under another name and then renamed, so a test waiting for the port file never finds
    // it empty or half written. The socket is already listening at this point, so a client may
    // connect as soon as the file appears.
    const std::string tmp = std::string(port_file) + ".tmp";
    FILE *pf = fopen(tmp.c_str(), "w");
    if (!pf) return 2;
    fprintf(pf, "%u\n", ntohs(sa.sin_port));
    fclose(pf);
    rename(tmp.c_str(), port_file);
  }
  // Waits with no timeout of its own, so only the alarm ends it if no one connects. The listening
  // socket is closed right after, as one connection is all a run serves.
  g_fd = accept(server, nullptr, nullptr);
  close(server);
  if (g_fd < 0) {
    perror("accept");
    return 2;
  }
  // The negotiation: its length, the text and the NUL that the length counts.
  unsigned char h[2];
  if (!read_exact(h, 2, 10000)) return 1;
  const unsigned n = be16(h);
  std::vector<unsigned char> body(n);
  // The limit of 1024 is tested before any of the text is read, so a larger length ends the run at
  // once with status 1.
  if (n > 1024 || (n && !read_exact(body.data(), n, 10000))) return 1;
  logf("negotiation %s", hex(h, 2).c_str());
  logf("negotiation text %s", n && body[n - 1] == 0 ? reinterpret_cast<const char *>(body.data()) : "(no NUL)");
  if (bad_negotiation) {
    // A length whose text never comes.
    unsigned char cut[3] = {0, 9, '1'};
    // The length promises nine bytes but only one is sent before the connection is closed, so the
    // runtime meets the end in the middle of the answer.
    write_all(cut, sizeof cut);
    close(g_fd);
    logf("negotiation cut");
    return 0;
  }
  // Unlike a command, the answer's length counts no NUL and none is sent: the default goes out as
  // 00 01 and the one digit.
  const size_t a = strlen(answer);
  unsigned char ah[2] = {static_cast<unsigned char>(a >> 8), static_cast<unsigned char>(a)};
  if (!write_all(ah, 2) || !write_all(answer, a)) return 1;

  int failures = 0;
  char line[4096];
  // One step per line, run strictly in order, and the first failing step ends the script. A line
  // of more than 4095 characters would be split into several steps.
  while (fgets(line, sizeof line, in)) {
    size_t k = strlen(line);
    while (k > 0 && (line[k - 1] == '\n' || line[k - 1] == '\r')) line[--k] = '\0';
    if (!line[0] || line[0] == '#') continue;
    std::string word = line, rest;
    const size_t sp = word.find(' ');
    if (sp != std::string::npos) {
      rest = word.substr(sp + 1);
      word.resize(sp);
    }
    const int wait = 15000;
    // Done for every word before it is acted on, with the handle known at that moment, so a
    // "record" step has to come earlier in the script. The replacement is only digits, so the loop
    // ends.
    for (size_t at; (at = rest.find("$H")) != std::string::npos;)
      rest.replace(at, 2, std::to_string(g_last_handle));
    bool ok = true;
    if (word == "cmd") {
      logf("-> %s", rest.c_str());
      ok = send_command(rest, -1);
    } else if (word == "cmdlen") {
      // cmdlen N TEXT: a command with a declared length of N (padded).
      const long declared = strtol(rest.c_str(), nullptr, 10);
      const size_t s2 = rest.find(' ');
      logf("-> (%ld bytes) %s", declared, s2 == std::string::npos ? "" : rest.c_str() + s2 + 1);
      ok = send_command(s2 == std::string::npos ? "" : rest.substr(s2 + 1), declared);
    } else if (word == "raw") {
      std::string bytes;
      ok = from_hex(rest.c_str(), &bytes) && write_all(bytes.data(), bytes.size());
      logf("-> raw %zu bytes", bytes.size());
    } else if (word == "fill") {
      // fill N HH: N bytes of value HH.
      const long count = strtol(rest.c_str(), nullptr, 10);
      const size_t s2 = rest.find(' ');
      const long value = s2 == std::string::npos ? 0 : strtol(rest.c_str() + s2 + 1, nullptr, 16);
      // "fill 3 41" sends "AAA"; a count of zero or less sends nothing and succeeds.
      const std::string bytes(count > 0 ? static_cast<size_t>(count) : 0, static_cast<char>(value));
      ok = write_all(bytes.data(), bytes.size());
      logf("-> fill %zu bytes", bytes.size());
    } else if (word == "event") {
      ok = read_event(wait);
    } else if (word == "status") {
      ok = read_status(wait);
    } else if (word == "string") {
      ok = read_counted(wait);
    } else if (word == "value") {
      ok = read_value(wait);
    } else if (word == "record") {
      ok = read_record(wait);
    } else if (word == "bytes") {
      const long count = strtol(rest.c_str(), nullptr, 10);
      std::vector<unsigned char> b(count > 0 ? static_cast<size_t>(count) : 0);
      ok = read_exact(b.data(), b.size(), wait);
      if (ok) logf("bytes %s", hex(b.data(), b.size()).c_str());
    } else if (word == "quiet") {
      ok = expect_quiet(atoi(rest.c_str()));
    } else if (word == "closed") {
      ok = expect_closed(wait);
    } else if (word == "sleep") {
      // The script gives milliseconds, usleep takes microseconds.
      usleep(static_cast<useconds_t>(atoi(rest.c_str())) * 1000u);
    } else if (word == "close") {
      close(g_fd);
      // Marks the connection as gone so that it isn't closed again after the loop. Lines after a
      // "close" step aren't run, and the run still counts as ok.
      g_fd = -1;
      logf("closed by peer");
      break;
    } else {
      logf("unknown script word %s", word.c_str());
      ok = false;
    }
    if (!ok) {
      ++failures;
      logf("FAILED at: %s", line);
      break;
    }
  }
  if (g_fd >= 0) close(g_fd);
  logf("end %s", failures ? "with failures" : "ok");
  // 1 stands for a failed step, negotiation or answer; wrong arguments and failures to set up give
  // 2.
  return failures ? 1 : 0;
}
