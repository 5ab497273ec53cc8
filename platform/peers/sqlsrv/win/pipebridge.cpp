// vxsql-pipebridge --port N [--log FILE] [--deny-978]: the server half of
// the Windows shared-memory session, for the tests under wine. It serves
// "\\.\pipe\VXSQL_N" with the handshake (its semaphore and process
// duplicated into the client, the client's section, semaphore and process
// taken), then relays each message between the section and a TCP
// connection to vxsql-standin on 127.0.0.1:N. One log line per session
// ("session PID"); "ready" once the pipe exists. With --deny-978 the first
// open of each client process is answered with status 978 and the
// account-name reply, and its next open is accepted.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <vector>

#include "sqlclient/win/shm_wire.h"
#include "vxsql/sqlnet.h"

namespace {

// Names the pipe and is also the TCP port on the loopback address. Set from the arguments before a
// session thread exists and not changed afterwards, so the threads read it without a lock.
int g_port = 0;
const char *g_log = nullptr;
CRITICAL_SECTION g_log_lock;

// Opens, appends and closes the file for each line, so a line is in the file once the call
// returns. The lock keeps lines of concurrent sessions whole. Without --log it does nothing.
void log_line(const char *format, ...) {
  if (!g_log) return;
  EnterCriticalSection(&g_log_lock);
  FILE *f = fopen(g_log, "ab");  // lines end in \n only
  if (f) {
    va_list ap;
    va_start(ap, format);
    vfprintf(f, format, ap);
    va_end(ap);
    fputc('\n', f);
    fclose(f);
  }
  LeaveCriticalSection(&g_log_lock);
}

// A byte-mode pipe may hand over a message in pieces, so it reads on until n bytes are there. An
// error or a closed end gives false, even after part of the data.
bool read_exact(HANDLE pipe, unsigned char *p, DWORD n) {
  DWORD got = 0;
  while (got < n) {
    DWORD k = 0;
    if (!ReadFile(pipe, p + got, n - got, &k, nullptr) || k == 0) return false;
    got += k;
  }
  return true;
}

bool write_all(HANDLE pipe, const unsigned char *p, DWORD n) {
  DWORD k = 0;
  return WriteFile(pipe, p, n, &k, nullptr) && k == n;
}

// A return of 0 from recv is the peer's orderly close. It counts as failure here, since the caller
// still expects bytes.
bool recv_exact(SOCKET s, unsigned char *p, size_t n) {
  size_t got = 0;
  while (got < n) {
    int k = recv(s, reinterpret_cast<char *>(p) + got, static_cast<int>(n - got), 0);
    if (k <= 0) return false;
    got += static_cast<size_t>(k);
  }
  return true;
}

bool send_all(SOCKET s, const unsigned char *p, size_t n) {
  while (n) {
    int k = send(s, reinterpret_cast<const char *>(p), static_cast<int>(n), 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Made by handshake and handed to serve, which closes the four handles and deletes it. The
// client's three handles arrive as values already usable in this process.
struct Session {
  DWORD pid;
  HANDLE own_sem;        // the client releases it for each request
  HANDLE client_sem;     // valid here
  HANDLE section;        // valid here
  HANDLE client_process; // valid here
};

// A message's total length from its 68-byte header (the conversion flag
// in byte 0: 1 big-endian, else little-endian), or -1 out of bounds.
long long total_length(const unsigned char *h) {
  // With byte 0 equal to 1, the bytes 00 00 01 00 give 256. The lower bound also keeps the
  // caller's "size minus header" from wrapping below zero.
  const unsigned char *p = h + DSN_OFF_TOTLEN;
  uint32_t v = h[0] == 1 ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) : shm_get32(p);
  return v < DSN_HDRSZ || v > DSN_MAX_REPLY ? -1 : static_cast<long long>(v);
}

// The thread of one session, strictly one request and then one reply. Each break leads to the
// common ending below, which needs `view` to be either null or a valid mapping.
DWORD WINAPI serve(LPVOID arg) {
  Session *s = static_cast<Session *>(arg);
  unsigned char *view = static_cast<unsigned char *>(MapViewOfFile(s->section, FILE_MAP_WRITE, 0, 0, 0));
  SOCKET tcp = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(g_port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!view || tcp == INVALID_SOCKET || connect(tcp, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    log_line("session %lu: no connection to the server", static_cast<unsigned long>(s->pid));
  } else {
    log_line("session %lu", static_cast<unsigned long>(s->pid));
    std::vector<unsigned char> msg;
    for (;;) {
      HANDLE w[2] = {s->own_sem, s->client_process};
      // With both objects signalled the lower index is reported, so a request released just before
      // the client exits is still taken. The process handle becomes signalled when the client
      // ends, which stops the loop.
      if (WaitForMultipleObjects(2, w, FALSE, INFINITE) != WAIT_OBJECT_0) break;
      if (view[SHM_HDR_STATE] == SHM_CLOSED) break;
      // The client has moved to another section and left its handle in the old header. The new
      // view is mapped before the old one goes, so on failure the ending can still mark the old
      // section closed.
      if (view[SHM_HDR_STATE] == SHM_REPLACED) {
        HANDLE next = reinterpret_cast<HANDLE>(shm_get64(view + SHM_HDR_SECTION));
        unsigned char *nv = static_cast<unsigned char *>(MapViewOfFile(next, FILE_MAP_WRITE, 0, 0, 0));
        if (!nv) break;
        UnmapViewOfFile(view);
        CloseHandle(s->section);
        view = nv;
        s->section = next;
        log_line("session %lu: request section %u bytes", static_cast<unsigned long>(s->pid),
                 shm_get32(view + SHM_HDR_CAPACITY));
      }
      // Read again for each request, because either side may have replaced the section since the
      // last one.
      const uint32_t cap = shm_get32(view + SHM_HDR_CAPACITY), len = shm_get32(view + SHM_HDR_LENGTH);
      if (len > cap) break;
      if (!send_all(tcp, view + SHM_HDR, len)) break;
      unsigned char hdr[DSN_HDRSZ];
      if (!recv_exact(tcp, hdr, sizeof hdr)) break;
      const long long total = total_length(hdr);
      if (total < 0) break;
      // The header is part of the reply: resize keeps these first bytes and the rest is received
      // behind them.
      msg.assign(hdr, hdr + DSN_HDRSZ);
      msg.resize(static_cast<size_t>(total));
      if (!recv_exact(tcp, msg.data() + DSN_HDRSZ, msg.size() - DSN_HDRSZ)) break;
      // With a capacity of 4096 and a reply of 10000 bytes, the new section has 10000 + SHM_HDR
      // bytes and a capacity of 10000. A reply that fits leaves the section as it is.
      if (msg.size() > cap) {
        // A larger section for the reply, its handle given to the client
        // in the old header.
        HANDLE next = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         static_cast<DWORD>(msg.size() + SHM_HDR), nullptr);
        unsigned char *nv = next ? static_cast<unsigned char *>(MapViewOfFile(next, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
        HANDLE dup = nullptr;
        if (!nv || !DuplicateHandle(GetCurrentProcess(), next, s->client_process, &dup, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS))
          break;
        // Handle values count only within one process, so the old header gets the client's
        // duplicate. It must be written before the old view is unmapped.
        shm_put64(view + SHM_HDR_SECTION, reinterpret_cast<uint64_t>(dup));
        view[SHM_HDR_STATE] = SHM_REPLACED;
        UnmapViewOfFile(view);
        CloseHandle(s->section);
        view = nv;
        s->section = next;
        // The new header carries this process's own handle value, unlike the old one. A fresh
        // section is all zeros, so capacity and state have to be set too.
        shm_put64(view + SHM_HDR_SECTION, reinterpret_cast<uint64_t>(next));
        shm_put32(view + SHM_HDR_CAPACITY, static_cast<uint32_t>(msg.size()));
        view[SHM_HDR_STATE] = SHM_OPEN;
        log_line("session %lu: reply section %u bytes", static_cast<unsigned long>(s->pid),
                 static_cast<unsigned>(msg.size()));
      }
      memcpy(view + SHM_HDR, msg.data(), msg.size());
      // Data and length are complete before the semaphore is released, because the release is what
      // wakes the client to read them.
      shm_put32(view + SHM_HDR_LENGTH, static_cast<uint32_t>(msg.size()));
      ReleaseSemaphore(s->client_sem, 1, nullptr);
    }
  }
  // The client sees the section closed.
  if (view) {
    // Marked first, then released, so that a client waiting for a reply wakes up and finds the
    // closed state instead of waiting on.
    view[SHM_HDR_STATE] = SHM_CLOSED;
    ReleaseSemaphore(s->client_sem, 1, nullptr);
    UnmapViewOfFile(view);
  }
  if (tcp != INVALID_SOCKET) closesocket(tcp);
  CloseHandle(s->section);
  CloseHandle(s->client_sem);
  CloseHandle(s->client_process);
  CloseHandle(s->own_sem);
  log_line("session %lu ended", static_cast<unsigned long>(s->pid));
  delete s;
  return 0;
}

// One open on the pipe.
void handshake(HANDLE pipe, bool deny_978, std::set<DWORD> &denied, uint32_t session_id) {
  unsigned char req[SHM_PIPE_MSG], rsp[SHM_PIPE_MSG] = {};
  if (!read_exact(pipe, req, sizeof req)) return;
  const DWORD pid = shm_get32(req + SHM_REQ_PID);
  // insert().second is true only for a process id not seen before, so the same client's next open
  // passes. Without the option the set stays empty.
  if (deny_978 && denied.insert(pid).second) {
    wchar_t user[128];
    DWORD n = 128;
    if (!GetUserNameW(user, &n)) return;
    // The name goes out as two-byte characters with its terminator: a name of three letters adds
    // (3 + 1) * 2 = 8 bytes to the fixed message.
    const uint32_t size = SHM_PIPE_MSG + static_cast<uint32_t>(wcslen(user) + 1) * 2;
    shm_put32(rsp + SHM_RSP_REPLY_SIZE, size);
    shm_put16(rsp + SHM_RSP_STATUS, SHM_STATUS_NEED_ACCESS);
    shm_put16(rsp + SHM_RSP_FLAGS, SHM_FLAG_ACCOUNT);
    // The fixed reply announces the full size; the client then sends a second request and gets the
    // whole reply with the name behind the fixed part.
    if (!write_all(pipe, rsp, sizeof rsp) || !read_exact(pipe, req, sizeof req)) return;
    std::vector<unsigned char> reply(size, 0);
    memcpy(reply.data() + SHM_PIPE_MSG, user, (wcslen(user) + 1) * 2);
    write_all(pipe, reply.data(), size);
    log_line("denied %lu", static_cast<unsigned long>(pid));
    return;
  }
  HANDLE client = OpenProcess(PROCESS_DUP_HANDLE | SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid);
  // Starts at 0, so serve blocks until the client's first release.
  HANDLE sem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  HANDLE self = nullptr, csem = nullptr, cproc = nullptr;
  // GetCurrentProcess returns a pseudo handle that means whichever process uses it. It is first
  // turned into the real handle `self`, which is then duplicated into the client.
  if (!client || !sem ||
      !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, 0, FALSE,
                       DUPLICATE_SAME_ACCESS) ||
      !DuplicateHandle(GetCurrentProcess(), sem, client, &csem, 0, FALSE, DUPLICATE_SAME_ACCESS) ||
      !DuplicateHandle(GetCurrentProcess(), self, client, &cproc, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    shm_put16(rsp + SHM_RSP_STATUS, 1);
    write_all(pipe, rsp, sizeof rsp);
    if (client) CloseHandle(client);
    if (sem) CloseHandle(sem);
    if (self) CloseHandle(self);
    return;
  }
  CloseHandle(self);
  shm_put64(rsp + SHM_RSP_SEM, reinterpret_cast<uint64_t>(csem));
  shm_put64(rsp + SHM_RSP_PROCESS, reinterpret_cast<uint64_t>(cproc));
  shm_put32(rsp + SHM_RSP_SESSION, session_id);
  if (!write_all(pipe, rsp, sizeof rsp) || !read_exact(pipe, req, sizeof req)) {
    CloseHandle(client);
    CloseHandle(sem);
    return;
  }
  auto *s = new Session{pid, sem, reinterpret_cast<HANDLE>(shm_get64(req + SHM_REQ_SEM)),
                        reinterpret_cast<HANDLE>(shm_get64(req + SHM_REQ_SECTION)),
                        reinterpret_cast<HANDLE>(shm_get64(req + SHM_REQ_PROCESS))};
  CloseHandle(client);
  // An all-zero message acknowledges the client's handles. The flush waits until the client has
  // read it, since main disconnects the pipe soon after.
  memset(rsp, 0, sizeof rsp);
  write_all(pipe, rsp, sizeof rsp);
  FlushFileBuffers(pipe);
  HANDLE t = CreateThread(nullptr, 0, serve, s, 0, nullptr);
  if (t) CloseHandle(t);
}

}  // namespace

int main(int argc, char **argv) {
  bool deny = false;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--port") == 0 && i + 1 < argc) g_port = atoi(argv[++i]);
    else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) g_log = argv[++i];
    else if (strcmp(argv[i], "--deny-978") == 0) deny = true;
    else {
      fprintf(stderr, "usage: vxsql-pipebridge --port N [--log FILE] [--deny-978]\n");
      return 2;
    }
  }
  // atoi gives 0 for text that is no number, so such a port is refused here as well.
  if (g_port <= 0 || g_port > 65535) {
    fprintf(stderr, "vxsql-pipebridge: --port N is required\n");
    return 2;
  }
  InitializeCriticalSection(&g_log_lock);
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
  char name[64];
  snprintf(name, sizeof name, "\\\\.\\pipe\\VXSQL_%d", g_port);
  std::set<DWORD> denied;
  uint32_t sessions = 0;
  bool announced = false;
  const auto make = [&] {
    return CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                            PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  };
  HANDLE pipe = make();
  for (;;) {
    // Checked at the top of the loop, so when the next instance could not be made, the current
    // client has still been served. Returning ends the process and with it the running sessions.
    if (pipe == INVALID_HANDLE_VALUE) {
      fprintf(stderr, "vxsql-pipebridge: cannot make %s: %lu\n", name, GetLastError());
      return 1;
    }
    if (!announced) {
      log_line("ready");
      announced = true;
    }
    // A client may connect between the pipe's creation and this call. ConnectNamedPipe then fails
    // with ERROR_PIPE_CONNECTED, which is a good connection.
    const bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    // The next instance listens before this one is served: a client that
    // opens the pipe again at once (after an access grant) finds it there
    // rather than no pipe at all.
    HANDLE next = make();
    // Handshakes run one at a time on this thread, so `denied` needs no lock. Numbers start at 1,
    // and a denied open uses one up too.
    if (connected) handshake(pipe, deny, denied, ++sessions);
    // Disconnecting discards what the client has not read yet, so the flush has to come first.
    FlushFileBuffers(pipe);
    DisconnectNamedPipe(pipe);
    CloseHandle(pipe);
    pipe = next;
  }
}
