// A test stand-in for a pass-through runtime, started by the server as
// SERVER_RUNTIME: it pairs with AClientPTRTConnect on the port of its
// "--rcl-port:N" word, then follows the words after its program name, and
// logs each result to $PTRT_RUNTIME_DIR/<pid>:
//   send:TEXT  status0:TEXT  status1:TEXT  stop:TEXT   requests 162, 163, 164
//   recv       one relayed message: "recv TEXT" or "recv status CODE"
//   echo       one relayed message sent back with 162
//   waiting:N  waits until AClientPTRTRecv(null, 0) says N bytes wait
//   twice      a second 161 on the paired connection
//   again      a 161 for this pid on a new connection
//   linger     waits until the server closes the connection
//   detach     goes on in a new process: the server's child ends at once
//   sleep:MS
//   late:MS    (first word only) waits before it pairs
// SIGUSR1 is logged and ends it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/ags.h"
#include "kelmo/statusw.h"
#include "remclnt/remexec.h"

namespace {

int g_log = -1;
int g_port = 0;

void put(const std::string &line) { (void)!write(g_log, (line + "\n").data(), line.size() + 1); }

void on_usr1(int) {
  static const char kLine[] = "signal SIGUSR1\n";
  (void)!write(g_log, kLine, sizeof kLine - 1);
  _exit(0);
}

void pause_ms(long ms) {
  struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

// Exactly n bytes through AClientPTRTRecv.
bool recv_exact(char *buffer, int n) {
  int at = 0;
  while (at < n) {
    const int r = AClientPTRTRecv(buffer + at, n - at);
    if (r <= 0) return false;
    at += r;
  }
  return true;
}

int32_t be32(const char *b) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(b);
  return static_cast<int32_t>((static_cast<uint32_t>(u[0]) << 24) | (u[1] << 16) | (u[2] << 8) | u[3]);
}

// One message: its text, or "status CODE" for an unsolicited error, or
// "failed".
std::string receive() {
  char head[4];
  if (!recv_exact(head, 4)) return "failed";
  const int32_t n = be32(head);
  if (n == -4) {
    char status[4];
    if (!recv_exact(status, 4)) return "failed";
    const unsigned char *u = reinterpret_cast<unsigned char *>(status);
    return "status " + std::to_string((u[2] << 8) | u[3]);
  }
  if (n < 0 || n > (1 << 20)) return "bad length " + std::to_string(n);
  std::string data(static_cast<size_t>(n), '\0');
  if (n > 0 && !recv_exact(data.data(), n)) return "failed";
  return data;
}

void find_socket(AHandle connection, void *argument) { *static_cast<AHandle *>(argument) = connection; }

std::string reply_of(int n) {
  if (n >= 0) return "ok";
  return "errno " + std::to_string(*Astdlib_f_int_errno());
}

// A 161 for this pid on a connection of its own, outside the library.
std::string pair_again() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(g_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) return "no connection";
  unsigned char frame[9] = {161, 0, 0, 0, 4};
  const uint32_t pid = static_cast<uint32_t>(getpid());
  frame[5] = static_cast<unsigned char>(pid >> 24);
  frame[6] = static_cast<unsigned char>(pid >> 16);
  frame[7] = static_cast<unsigned char>(pid >> 8);
  frame[8] = static_cast<unsigned char>(pid);
  (void)!write(fd, frame, sizeof frame);
  unsigned char reply[8];
  size_t got = 0;
  while (got < sizeof reply) {
    const ssize_t r = read(fd, reply + got, sizeof reply - got);
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(fd);
  if (got == 8 && be32(reinterpret_cast<char *>(reply)) == -4) return "errno " + std::to_string((reply[6] << 8) | reply[7]);
  return "reply of " + std::to_string(got) + " bytes";
}

void run(const std::string &word) {
  const size_t colon = word.find(':');
  const std::string verb = word.substr(0, colon);
  const std::string arg = colon == std::string::npos ? "" : word.substr(colon + 1);
  if (verb == "send") {
    put("send " + std::to_string(AClientPTRTSend(arg.data(), static_cast<int>(arg.size()))));
  } else if (verb == "status0" || verb == "status1") {
    put(verb + " " + std::to_string(AClientPTRTStatus(arg.data(), static_cast<int>(arg.size()), verb == "status1")));
  } else if (verb == "stop") {
    put("stop " + std::to_string(AClientPTRTStop(arg.data(), static_cast<int>(arg.size()))));
  } else if (verb == "recv") {
    put("recv " + receive());
  } else if (verb == "echo") {
    const std::string data = receive();
    put("echo " + data + " " + std::to_string(AClientPTRTSend(data.data(), static_cast<int>(data.size()))));
  } else if (verb == "waiting") {
    const int want = atoi(arg.c_str());
    int n = 0;
    for (int i = 0; i < 500 && (n = AClientPTRTRecv(nullptr, 0)) < want && n >= 0; ++i) pause_ms(10);
    put("waiting " + std::to_string(n));
  } else if (verb == "twice") {
    AHandle s = 0;
    AGS_traverse_sockets(find_socket, &s);
    unsigned char pid[4];
    const uint32_t p = static_cast<uint32_t>(getpid());
    for (int i = 0; i < 4; ++i) pid[i] = static_cast<unsigned char>(p >> (24 - 8 * i));
    SrvCommandPiece piece = {pid, 4};
    put("twice " + reply_of(send_command(s, 161, &piece, 1)));
  } else if (verb == "again") {
    put("again " + pair_again());
  } else if (verb == "linger") {
    int n = 0;
    for (int i = 0; i < 1000 && (n = AClientPTRTRecv(nullptr, 0)) >= 0; ++i) pause_ms(10);
    put(n < 0 ? "closed" : "still open");
  } else if (verb == "detach") {
    const pid_t pid = fork();
    if (pid > 0) _exit(0);
    put(pid == 0 ? "detached" : "fork failed");
  } else if (verb == "sleep") {
    pause_ms(atol(arg.c_str()));
  } else {
    put("unknown " + word);
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *dir = getenv("PTRT_RUNTIME_DIR");
  if (!dir) return 3;
  const std::string path = std::string(dir) + "/" + std::to_string(getpid());
  g_log = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (g_log < 0) return 4;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_usr1;
  sigaction(SIGUSR1, &sa, nullptr);
  // The client's connection is the server's to relay: the runtime's copy
  // would keep it open after the server closes it.
  if (const char *s = getenv("USE_SOCKET")) close(atoi(s));
  std::vector<std::string> words;
  bool program_seen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    put("argv " + a);
    if (a.compare(0, 11, "--rcl-port:") == 0) g_port = atoi(a.c_str() + 11);
    if (a.compare(0, 2, "--") == 0) continue;
    if (program_seen) words.push_back(a);
    program_seen = true;
  }
  put("before-connect send " + std::to_string(AClientPTRTSend("x", 1)));
  // "late:MS" first: the pairing waits that long (another process may try
  // to pair in its name meanwhile).
  if (!words.empty() && words[0].compare(0, 5, "late:") == 0) {
    put("waiting to pair");
    pause_ms(atol(words[0].c_str() + 5));
    words.erase(words.begin());
  }
  const int connected = AClientPTRTConnect(g_port);
  put("connect " + std::to_string(connected));
  if (!connected) return 2;
  for (const std::string &w : words) run(w);
  AClientPTRTClose();
  AClientPTRTClose();
  put("done");
  return 0;
}
