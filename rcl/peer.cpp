// Test peer of the remote call server: reads commands from standard input
// and prints one line per result, so that a shell test can log in through
// libremclnt and also send raw, malformed and truncated frames.
//
//   open NAME                  a raw TCP connection to 127.0.0.1:PORT
//   send NAME HEX              raw bytes
//   req NAME CODE [HEX]        a request with a 5-byte header
//   reply NAME                 "ok F E HEX", "errno N", "ferrno F E", "closed" or "timeout"
//   replytext NAME             as reply, with the data as text on the lines after "text:"
//   closed NAME                "closed" when the server ends the connection, else "open"
//   method N                   the security method later rawlogins ask for (default 2)
//   rawlogin NAME USER [PW..]  requests 1, 2 and 3 (one per password); prints each reply
//   close NAME
//   login USER [PW..]          connect_host of libremclnt: "login ok" or "login failed F E"
//   lreq CODE [HEX]            a request on the libremclnt connection
//   recv NAME N                N raw bytes: "data HEX", "closed" or "timeout"
//   waitdir DIR TEXT MS        waits until a file in DIR holds TEXT: "found NAME" or "missing"
//   sleep MS
//   access FILE MACHINE USER LOCAL PASSWORD UMASK   adds an access entry ("-": empty)
// usage: rcl_peer PORT < commands; rcl_peer --free-port prints a free loopback port
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/message.h"
#include "kelmo/scramble.h"
#include "kelmo/statusw.h"
#include "remclnt/remclnt.h"
#include "srvadmin/access.h"

namespace {

int g_port = 0;
std::map<std::string, int> g_raw;
ServerConnection *g_client = nullptr;
std::vector<std::string> g_passwords;
size_t g_next_password = 0;
int g_method = 2;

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
  std::string out, clean;
  for (char c : text)
    if (isxdigit(static_cast<unsigned char>(c))) clean.push_back(c);
  for (size_t i = 0; i + 1 < clean.size(); i += 2) out.push_back(static_cast<char>(std::stoi(clean.substr(i, 2), nullptr, 16)));
  return out;
}

std::string be32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

int open_raw() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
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

void send_all(int fd, const std::string &bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// 1 read, 0 end of stream, -1 time-out or error.
int read_exact(int fd, std::string *out, size_t n, int ms = 5000) {
  out->clear();
  while (out->size() < n) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return -1;
    char buffer[65536];
    size_t want = n - out->size() < sizeof buffer ? n - out->size() : sizeof buffer;
    ssize_t got = recv(fd, buffer, want, 0);
    if (got == 0) return 0;
    if (got < 0) return -1;
    out->append(buffer, static_cast<size_t>(got));
  }
  return 1;
}

uint32_t load32(const std::string &s, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

std::string read_reply(int fd) {
  std::string head;
  int r = read_exact(fd, &head, 4);
  if (r == 0) return "closed";
  if (r < 0) return "timeout";
  const int32_t n = static_cast<int32_t>(load32(head, 0));
  std::string body;
  if (n == -4) {
    if (read_exact(fd, &body, 4) != 1) return "short";
    return "errno " + std::to_string((static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3]));
  }
  if (n == -8) {
    if (read_exact(fd, &body, 8) != 1) return "short";
    return "ferrno " + std::to_string((static_cast<unsigned char>(body[2]) << 8) | static_cast<unsigned char>(body[3])) +
           " " + std::to_string(load32(body, 4));
  }
  if (n < 6) return "bad " + std::to_string(n);
  if (read_exact(fd, &body, static_cast<size_t>(n)) != 1) return "short";
  return "ok " + std::to_string((static_cast<unsigned char>(body[0]) << 8) | static_cast<unsigned char>(body[1])) +
         " " + std::to_string(load32(body, 2)) + " " + hex(body.substr(6));
}

std::string request(int code, const std::string &payload) {
  return std::string(1, static_cast<char>(code)) + be32(static_cast<uint32_t>(payload.size())) + payload;
}

int password_callback(const char *, const char *, const char *, char *password) {
  if (g_next_password >= g_passwords.size()) return -1;
  snprintf(password, 65, "%s", g_passwords[g_next_password++].c_str());
  return 0;
}

void do_rawlogin(int fd, const std::string &user, const std::vector<std::string> &passwords) {
  send_all(fd, request(1, be32(0x19900716u) + std::string(2, '\0') + std::string(1, static_cast<char>(g_method))));
  printf("magic %s\n", read_reply(fd).c_str());
  std::string payload = be32(static_cast<uint32_t>(getpid())) + user + std::string(1, '\0') + "testhost" + std::string(1, '\0');
  send_all(fd, request(2, payload));
  printf("connect %s\n", read_reply(fd).c_str());
  for (const std::string &pw : passwords) {
    char field[64] = {};
    memcpy(field, pw.data(), pw.size() < 64 ? pw.size() : 64);
    ASAFPassword(field, field, 64);
    send_all(fd, request(3, std::string(field, 64)));
    printf("password %s\n", read_reply(fd).c_str());
  }
}

void do_login(const std::string &user, const std::vector<std::string> &passwords) {
  g_passwords = passwords;
  g_next_password = 0;
  static char host[] = "127.0.0.1";
  static char path[] = "";
  std::string user_copy = user;
  // "-": no named user, the client logs in as its effective user.
  ServerSpec spec = {SERVER_KIND_RCL, host, static_cast<unsigned short>(g_port), path,
                     user == "-" ? nullptr : user_copy.data(), nullptr};
  *Astdlib_f_errno() = 0;
  *Astdlib_f_int_errno() = 0;
  g_client = connect_host(&spec);
  if (g_client)
    printf("login ok\n");
  else
    printf("login failed %d %ld\n", *Astdlib_f_errno(), *Astdlib_f_int_errno());
}

void do_lreq(int code, const std::string &payload) {
  if (!g_client) {
    printf("no connection\n");
    return;
  }
  SrvCommandPiece piece = {payload.data(), static_cast<int64_t>(payload.size())};
  int n = send_command(g_client->socket, code, &piece, payload.empty() ? 0 : 1);
  if (n < 0) {
    printf("failed %d %ld\n", *Astdlib_f_errno(), *Astdlib_f_int_errno());
    return;
  }
  std::string data(static_cast<size_t>(n), '\0');
  if (n > 0 && AGS_read(g_client->socket, data.data(), n, 0) != n) {
    printf("short\n");
    return;
  }
  printf("ok %s\n", hex(data).c_str());
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: rcl_peer PORT < commands\n");
    return 2;
  }
  if (strcmp(argv[1], "--free-port") == 0) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &n) != 0)
      return 1;
    printf("%d\n", ntohs(a.sin_port));
    close(fd);
    return 0;
  }
  g_port = atoi(argv[1]);
  char error_text[A_MESSAGE_BUFFER];
  message_init(error_text);
  ACInit();
  AGS_startup();
  AClientSetGetPwdFunc(password_callback);
  char line[4096];
  while (fgets(line, sizeof line, stdin)) {
    std::istringstream in(line);
    std::string command, name;
    in >> command;
    if (command.empty() || command[0] == '#') continue;
    if (command == "open") {
      in >> name;
      g_raw[name] = open_raw();
      printf(g_raw[name] >= 0 ? "open ok\n" : "open failed\n");
    } else if (command == "send") {
      in >> name;
      std::string rest;
      std::getline(in, rest);
      send_all(g_raw[name], unhex(rest));
    } else if (command == "req") {
      int code = 0;
      in >> name >> code;
      std::string rest;
      std::getline(in, rest);
      send_all(g_raw[name], request(code, unhex(rest)));
    } else if (command == "reply") {
      in >> name;
      printf("%s\n", read_reply(g_raw[name]).c_str());
    } else if (command == "replytext") {
      in >> name;
      const std::string r = read_reply(g_raw[name]);
      const size_t space = r.rfind(' ');
      if (r.compare(0, 3, "ok ") == 0 && space != std::string::npos) {
        const std::string data = r.substr(space + 1) == "-" ? "" : unhex(r.substr(space + 1));
        printf("%s\ntext:\n%s\n", r.substr(0, space).c_str(), data.c_str());
      } else {
        printf("%s\n", r.c_str());
      }
    } else if (command == "closed") {
      in >> name;
      std::string byte;
      const int r = read_exact(g_raw[name], &byte, 1, 3000);
      printf(r == 0 ? "closed\n" : r > 0 ? "data\n" : "open\n");
    } else if (command == "rawlogin") {
      std::string user, pw;
      in >> name >> user;
      std::vector<std::string> passwords;
      while (in >> pw) passwords.push_back(pw == "-" ? "" : pw);
      do_rawlogin(g_raw[name], user, passwords);
    } else if (command == "close") {
      in >> name;
      close(g_raw[name]);
      g_raw.erase(name);
    } else if (command == "login") {
      std::string user, pw;
      in >> user;
      std::vector<std::string> passwords;
      while (in >> pw) passwords.push_back(pw == "-" ? "" : pw);
      do_login(user, passwords);
    } else if (command == "lreq") {
      int code = 0;
      in >> code;
      std::string rest;
      std::getline(in, rest);
      do_lreq(code, unhex(rest));
    } else if (command == "access") {
      std::string file, fields[5];
      in >> file;
      for (std::string &f : fields) {
        in >> f;
        if (f == "-") f.clear();
      }
      (void)saf_file_name();
      ACSetValueString("ACCESS_FILE", 0, file.c_str());
      if (access(file.c_str(), F_OK) != 0) saf_create();
      const bool opened = saf_open(2);
      const int rc = opened ? saf_add(fields[0].c_str(), fields[1].c_str(), fields[2].c_str(), fields[3].c_str(),
                                      fields[4].c_str())
                            : -1;
      if (opened) saf_close();
      printf("access %d\n", rc);
    } else if (command == "recv") {
      size_t n = 0;
      in >> name >> n;
      std::string bytes;
      const int r = read_exact(g_raw[name], &bytes, n, 5000);
      if (r > 0) printf("data %s\n", hex(bytes).c_str());
      else printf(r == 0 ? "closed\n" : "timeout\n");
    } else if (command == "waitdir") {
      std::string dir, text;
      int ms = 0;
      in >> dir >> text >> ms;
      std::string found;
      for (int waited = 0; found.empty() && waited <= ms; waited += 50) {
        if (DIR *d = opendir(dir.c_str())) {
          while (struct dirent *e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(dir + "/" + e->d_name);
            std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            if (content.find(text) != std::string::npos) found = e->d_name;
          }
          closedir(d);
        }
        if (found.empty()) usleep(50000);
      }
      printf(found.empty() ? "missing\n" : "found %s\n", found.c_str());
    } else if (command == "method") {
      in >> g_method;
    } else if (command == "sleep") {
      int ms = 0;
      in >> ms;
      usleep(static_cast<useconds_t>(ms) * 1000);
    } else {
      printf("unknown command %s\n", command.c_str());
    }
    fflush(stdout);
  }
  return 0;
}
