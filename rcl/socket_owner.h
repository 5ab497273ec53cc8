// Which process holds the other end of a loopback TCP connection: the proof
// that a pairing request comes from the runtime it names.
#pragma once

namespace rcl {

// True when `connected_fd` (this process's socket of a TCP connection over
// loopback) has its peer end among the open descriptors of process `pid`:
// the peer's socket is found in the system's TCP tables (/proc/net/tcp and
// tcp6) by its address pair, and its inode must be a "socket:[inode]" entry
// of /proc/<pid>/fd. Anything that cannot be read or matched is false.
// `proc_root` names the process file system (a test may point elsewhere).
bool peer_socket_held_by(int connected_fd, long pid, const char *proc_root = "/proc");

}  // namespace rcl
