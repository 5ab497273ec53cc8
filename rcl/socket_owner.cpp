// The owner of a loopback connection's peer socket, through the system's
// TCP tables and the process's descriptor list.
#include "rcl/socket_owner.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace rcl {
namespace {

// An address and port as the TCP tables print them: the address's 4 or 16
// bytes as 32-bit words in the machine's order, each as 8 upper-case hex
// digits, then ":" and the port as 4 hex digits.
std::string table_form(const sockaddr_storage &a) {
  char out[64];
  if (a.ss_family == AF_INET) {
    const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
    std::snprintf(out, sizeof out, "%08X:%04X", static_cast<unsigned>(v4.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(v4.sin_port)));
    return out;
  }
  const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
  std::uint32_t words[4];
  std::memcpy(words, &v6.sin6_addr, sizeof words);
  std::snprintf(out, sizeof out, "%08X%08X%08X%08X:%04X", static_cast<unsigned>(words[0]),
                static_cast<unsigned>(words[1]), static_cast<unsigned>(words[2]),
                static_cast<unsigned>(words[3]), static_cast<unsigned>(ntohs(v6.sin6_port)));
  return out;
}

bool loopback(const sockaddr_storage &a) {
  if (a.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in &>(a).sin_addr.s_addr) >> 24) == 127;
  if (a.ss_family != AF_INET6) return false;
  const in6_addr &x = reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr;
  if (IN6_IS_ADDR_LOOPBACK(&x)) return true;
  return IN6_IS_ADDR_V4MAPPED(&x) && x.s6_addr[12] == 127;
}

// The inode of the table line whose local end is `local` and remote end
// `remote`; 0 when there is none.
unsigned long find_inode(const std::string &table, const std::string &local, const std::string &remote) {
  FILE *f = std::fopen(table.c_str(), "re");
  if (!f) return 0;
  char line[512];
  unsigned long found = 0;
  if (!std::fgets(line, sizeof line, f)) line[0] = '\0';  // the heading
  while (!found && std::fgets(line, sizeof line, f)) {
    char l[64], r[64];
    unsigned long inode = 0;
    // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
    if (std::sscanf(line, " %*s %63s %63s %*s %*s %*s %*s %*s %*s %lu", l, r, &inode) != 3) continue;
    if (local == l && remote == r) found = inode;
  }
  std::fclose(f);
  return found;
}

}  // namespace

bool peer_socket_held_by(int fd, long pid, const char *proc_root) {
  if (fd < 0 || pid <= 0) return false;
  sockaddr_storage ours{}, theirs{};
  socklen_t n = sizeof ours;
  if (getsockname(fd, reinterpret_cast<sockaddr *>(&ours), &n) != 0) return false;
  n = sizeof theirs;
  if (getpeername(fd, reinterpret_cast<sockaddr *>(&theirs), &n) != 0) return false;
  if (ours.ss_family != theirs.ss_family || !loopback(theirs)) return false;
  const std::string root = proc_root;
  // The peer's socket: its local end is our peer, its remote end is us.
  const unsigned long inode = find_inode(root + (ours.ss_family == AF_INET ? "/net/tcp" : "/net/tcp6"),
                                         table_form(theirs), table_form(ours));
  if (!inode) return false;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  const std::string dir = root + "/" + std::to_string(pid) + "/fd";
  DIR *d = opendir(dir.c_str());
  if (!d) return false;
  bool held = false;
  while (!held) {
    dirent *e = readdir(d);
    if (!e) break;
    if (e->d_name[0] == '.') continue;
    char target[64];
    const ssize_t k = readlinkat(dirfd(d), e->d_name, target, sizeof target - 1);
    if (k <= 0) continue;
    target[k] = '\0';
    held = wanted == target;
  }
  closedir(d);
  return held;
}

}  // namespace rcl
