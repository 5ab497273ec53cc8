// Front-end test program over libremclnt: reads commands from standard
// input and prints one line per result. Connections have names; a
// pass-through session's id and number are kept with the connection that
// received them.
//
//   start NAME TEXT...          AClientStartPTRT: "start RC"
//   rawopen NAME                a plain TCP connection to 127.0.0.1:PORT
//   rawlogin NAME USER          requests 1 and 2 on it (no record mode)
//   pair NAME                   the 8 bytes of the pairing: "pair ok" or "pair closed"
//   number NAME                 "number N" (the pairing number, decimal)
//   creq NAME CODE SESSION [HEX]  request with SESSION's id and number before the data;
//                               SESSION! uses a wrong number, SESSION@ the id alone
//   req NAME CODE [HEX]         request with a raw payload
//   pid161 NAME PID             request 161 naming PID
//   relay NAME                  a relayed message: "relay TEXT"
//   fetch NAME                  the status after a 155: "status TEXT"
//   closed NAME MS              "closed" when the server ends it within MS, else "open"
//   exec NAME VERSION DIR [ARG...]        AClientRemoteExec (DIR "-": none)
//   aliasexec NAME VERSION HOST|- TEXT    AClientRemoteAliasExec (HOST "-": a zakrcep address)
//   parseexec NAME VERSION W1|W2|...      AClientRemoteAliasParseExec
//   plain NAME TEXT / plainrecv NAME N    plain data on an exec socket
//   getalias ALIAS / setalias ALIAS DIR [ARG...]
//   sleep MS
// Replies print as "ok HEX", "errno N" or "closed".
// usage: rcl_ptrt_front PORT < commands
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/statusw.h"
#include "remclnt/remexec.h"

namespace {

int g_port = 0;

struct Conn {
  AHandle socket = 0;  // a libremclnt connection
  int fd = -1;         // a plain one
  uint32_t id = 0, number = 0;
};
std::map<std::string, Conn> g_conns;

std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

std::string unhex(const std::string &text) {
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

uint32_t load32(const std::string &s, size_t at) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(s.data() + at);
  return (static_cast<uint32_t>(u[0]) << 24) | (u[1] << 16) | (u[2] << 8) | u[3];
}

// Exactly n bytes from a connection of either sort within 8 seconds: 1, 0
// at the end of the stream, -1 on time-out.
int read_exact(Conn &c, std::string *out, size_t n) {
  out->assign(n, '\0');
  if (n == 0) return 1;
  if (c.socket) {
    // The socket layer waits within the connection's time-out.
    if (AGS_read(c.socket, out->data(), static_cast<int>(n), 0) == static_cast<int>(n)) return 1;
    int fd = -1;
    AGS_control(c.socket, AGS_CTL_GET_SOCKET, &fd);
    pollfd p = {fd, POLLRDHUP, 0};
    return fd < 0 || (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) ? 0 : -1;
  }
  size_t got = 0;
  while (got < n) {
    pollfd p = {c.fd, POLLIN, 0};
    if (poll(&p, 1, 8000) <= 0) return -1;
    const ssize_t r = recv(c.fd, out->data() + got, n - got, 0);
    if (r <= 0) return 0;
    got += static_cast<size_t>(r);
  }
  return 1;
}

std::string read_reply(Conn &c) {
  std::string head, body;
  int r = read_exact(c, &head, 4);
  if (r <= 0) return r == 0 ? "closed" : "timeout";
  const int32_t n = static_cast<int32_t>(load32(head, 0));
  if (n == -4) {
    if (read_exact(c, &body, 4) != 1) return "short";
    return "errno " + std::to_string((static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]));
  }
  if (n < 6 || n > (1 << 20)) return "bad " + std::to_string(n);
  if (read_exact(c, &body, static_cast<size_t>(n)) != 1) return "short";
  return "ok " + hex(body.substr(6));
}

bool write_all(Conn &c, const std::string &bytes) {
  if (c.socket) {
    if (AGS_write(c.socket, bytes.data(), static_cast<int>(bytes.size())) != static_cast<int>(bytes.size())) return false;
    AGS_flush(c.socket, nullptr, nullptr);
    return true;
  }
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(c.fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

std::string request(Conn &c, int code, const std::string &payload) {
  std::string frame = std::string(1, static_cast<char>(code)) + be32(static_cast<uint32_t>(payload.size())) + payload;
  if (!write_all(c, frame)) return "closed";
  return read_reply(c);
}

void find_new_socket(AHandle connection, void *argument) {
  auto *found = static_cast<AHandle *>(argument);
  for (const auto &entry : g_conns)
    if (entry.second.socket == connection) return;
  if (connection > *found) *found = connection;
}

int open_raw() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(g_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string failure() {
  return "failed " + std::to_string(*Astdlib_f_errno()) + " " + std::to_string(*Astdlib_f_int_errno());
}

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, separator)) out.push_back(piece);
  return out;
}

std::string rest_of(std::istringstream &in) {
  std::string rest;
  std::getline(in, rest);
  const size_t begin = rest.find_first_not_of(' ');
  return begin == std::string::npos ? "" : rest.substr(begin);
}

void keep_exec_socket(const std::string &name, AHandle s) { g_conns[name].socket = s; }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: rcl_ptrt_front PORT < commands\n");
    return 2;
  }
  g_port = atoi(argv[1]);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  AGS_startup();
  ACInit();
  // As a host does: the client's settings defined, then the environment's
  // values over them (ZAKRCL_PORT, DEFAULT_TIMEOUT).
  AClientFreeProtocol(AClientParseProtocol("*localhost:x"));
  ACCheckEnvironment(0);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command, name;
    in >> command >> name;
    if (command.empty() || command[0] == '#') continue;
    if (command == "start") {
      const std::string text = rest_of(in);
      const int rc = AClientStartPTRT("127.0.0.1", g_port, nullptr, nullptr, text.c_str());
      AHandle s = 0;
      if (rc == 0) AGS_traverse_sockets(find_new_socket, &s);
      g_conns[name].socket = s;
      printf("start %d\n", rc);
    } else if (command == "rawopen") {
      g_conns[name].fd = open_raw();
      printf("rawopen %s\n", g_conns[name].fd >= 0 ? "ok" : "failed");
    } else if (command == "rawlogin") {
      std::string user;
      in >> user;
      Conn &c = g_conns[name];
      const std::string magic = request(c, 1, be32(0x19900716u) + std::string(3, '\0'));
      const std::string login =
          request(c, 2, be32(static_cast<uint32_t>(getpid())) + user + std::string(1, '\0') + "testhost" + std::string(1, '\0'));
      printf("rawlogin %s %s\n", magic.substr(0, 2).c_str(), login.substr(0, 2).c_str());
    } else if (command == "pair") {
      Conn &c = g_conns[name];
      std::string ids;
      const int r = read_exact(c, &ids, 8);
      if (r == 1) {
        c.id = load32(ids, 0);
        c.number = load32(ids, 4);
      }
      printf("pair %s\n", r == 1 ? "ok" : r == 0 ? "closed" : "timeout");
    } else if (command == "number") {
      printf("number %u\n", g_conns[name].number);
    } else if (command == "creq") {
      int code = 0;
      std::string session, data;
      in >> code >> session >> data;
      bool wrong = false, id_only = false;
      if (!session.empty() && session.back() == '!') wrong = true;
      if (!session.empty() && session.back() == '@') id_only = true;
      if (wrong || id_only) session.pop_back();
      const Conn &s = g_conns[session];
      std::string payload = be32(s.id);
      if (!id_only) payload += be32(wrong ? s.number + 1 : s.number);
      printf("%s\n", request(g_conns[name], code, payload + unhex(data)).c_str());
    } else if (command == "req") {
      int code = 0;
      std::string data;
      in >> code >> data;
      printf("%s\n", request(g_conns[name], code, unhex(data)).c_str());
    } else if (command == "pid161") {
      long pid = 0;
      in >> pid;
      printf("%s\n", request(g_conns[name], 161, be32(static_cast<uint32_t>(pid))).c_str());
    } else if (command == "relay" || command == "fetch") {
      Conn &c = g_conns[name];
      std::string head, data;
      int r = read_exact(c, &head, 4);
      if (r == 1) r = read_exact(c, &data, load32(head, 0) > (1u << 20) ? 0 : load32(head, 0));
      if (r == 1)
        printf("%s %s\n", command == "relay" ? "relay" : "status", data.c_str());
      else
        printf("%s\n", r == 0 ? "closed" : "timeout");
    } else if (command == "closed") {
      long ms = 0;
      in >> ms;
      Conn &c = g_conns[name];
      int fd = c.fd;
      if (c.socket) AGS_control(c.socket, AGS_CTL_GET_SOCKET, &fd);
      bool gone = fd < 0;
      for (long waited = 0; !gone && waited <= ms; waited += 50) {
        pollfd p = {fd, POLLIN | POLLRDHUP, 0};
        if (poll(&p, 1, 50) == 1) {
          char byte;
          gone = recv(fd, &byte, 1, MSG_PEEK) == 0;
          if (!gone) break;
        }
      }
      printf("%s\n", gone ? "closed" : "open");
    } else if (command == "exec") {
      int version = 0;
      std::string dir, word;
      in >> version >> dir;
      std::vector<std::string> words;
      while (in >> word) words.push_back(word);
      std::vector<char *> args;
      for (std::string &w : words) args.push_back(w.data());
      args.push_back(nullptr);
      const AHandle s = AClientRemoteExec("127.0.0.1", g_port, dir == "-" ? nullptr : dir.c_str(),
                                          static_cast<int>(words.size()), args.data(), version);
      keep_exec_socket(name, s);
      printf("exec %s\n", s ? "ok" : failure().c_str());
    } else if (command == "aliasexec") {
      int version = 0;
      std::string host;
      in >> version >> host;
      std::string text = rest_of(in);
      std::vector<char> buffer(text.begin(), text.end());
      buffer.push_back('\0');
      const AHandle s = host == "-" ? AClientRemoteAliasExec(nullptr, -1, buffer.data(), version, nullptr, nullptr)
                                    : AClientRemoteAliasExec(host.c_str(), g_port, buffer.data(), version, nullptr, nullptr);
      keep_exec_socket(name, s);
      if (s)
        printf("aliasexec ok [%s]\n", buffer.data());
      else
        printf("aliasexec %s\n", failure().c_str());
    } else if (command == "parseexec") {
      int version = 0;
      in >> version;
      std::vector<std::string> words = split(rest_of(in), '|');
      std::vector<char *> args;
      for (std::string &w : words) args.push_back(w.data());
      args.push_back(nullptr);
      char alias[1024] = {};
      char host[8];
      memset(host, 'X', sizeof host);
      const AHandle s = AClientRemoteAliasParseExec(args.data(), static_cast<int>(words.size()), alias, host,
                                                    sizeof host, version, nullptr, nullptr);
      keep_exec_socket(name, s);
      if (s)
        printf("parseexec ok host=[%s] alias=[%s]\n", host, alias);
      else
        printf("parseexec %s\n", failure().c_str());
    } else if (command == "plain") {
      const std::string text = rest_of(in);
      printf("plain %s\n", write_all(g_conns[name], text) ? "sent" : "failed");
    } else if (command == "plainrecv") {
      size_t n = 0;
      in >> n;
      std::string data;
      const int r = read_exact(g_conns[name], &data, n);
      printf("plain %s\n", r == 1 ? data.c_str() : r == 0 ? "closed" : "timeout");
    } else if (command == "getalias") {
      char *dir = reinterpret_cast<char *>(1);
      int count = 0, position = 0;
      char **words = reinterpret_cast<char **>(1);
      const int rc = AClientGetAliasEntry("127.0.0.1", g_port, name.c_str(), &dir, &count, &words, &position);
      std::string out = "getalias " + std::to_string(rc) + " dir=" + (dir ? dir : "null") +
                        " argc=" + std::to_string(count) + " pos=" + std::to_string(position) + " args=";
      for (int i = 0; i < count && words; ++i) out += std::string(i ? "|" : "") + words[i];
      if (!words) out += "null";
      printf("%s\n", out.c_str());
      AClientGetAliasFreeMemory(dir, count, words);
      free(words);
    } else if (command == "setalias") {
      std::string dir, word;
      in >> dir;
      std::vector<std::string> words;
      while (in >> word) words.push_back(word);
      std::vector<char *> args;
      for (std::string &w : words) args.push_back(w.data());
      args.push_back(nullptr);
      printf("setalias %d\n", AClientSetAliasEntry("127.0.0.1", g_port, name.c_str(), dir == "-" ? "" : dir.c_str(),
                                                   static_cast<int>(words.size()), args.data()));
    } else if (command == "sleep") {
      struct timespec t = {0, 0};
      const long ms = atol(name.c_str());
      t.tv_sec = ms / 1000;
      t.tv_nsec = (ms % 1000) * 1000000L;
      nanosleep(&t, nullptr);
    } else {
      printf("unknown command %s\n", command.c_str());
    }
  }
  for (auto &entry : g_conns) {
    if (entry.second.socket) AGS_close_socket(entry.second.socket);
    if (entry.second.fd >= 0) close(entry.second.fd);
  }
  AGS_shutdown();
  return 0;
}
