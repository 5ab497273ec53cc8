// The shared-memory session of the Windows build with a server on the
// same machine: a one-time handshake over the server's named pipe
// "\\.\pipe\VXSQL_<port>" gives each side handles to an unnamed section,
// to the other's semaphore and to the other's process; after it every
// request and response lies in the section and the semaphores signal them.
//
// Section: a 24-byte header (little-endian), then the data area.
//   0  8  section handle (the reader's handle of a replacing section)
//   8  4  capacity of the data area
//  12  4  bytes of the current message not yet read
//  16  1  state: 0 open, 1 replaced by a new section, 2 closed
// Pipe request and response: 40 bytes each (see the offsets below).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "sqlclient/internal/net.h"
#include "sqlclient/internal/shm_transport.h"
#include "sqlclient/win/shm_wire.h"
#include "sqlclient/win/win_layer.h"

namespace {

struct shm_conn_t {
  unsigned char *view;
  uint32_t pid;
  uint32_t session;
  HANDLE own_sem;
  HANDLE server_sem;
  HANDLE section;
  HANDLE server_process;
};

struct shm_sock_t {
  shm_conn_t *open_state;
  shm_conn_t *state;
  uint16_t buffer_size;
  uint32_t flags;
  uint32_t read_pos;
  uint8_t data_ready;
};

shm_sock_t *as_sock(int64_t s) { return s == 0 || s == 1 || s == -1 ? nullptr : reinterpret_cast<shm_sock_t *>(s); }

// A message of the handshake, wide text composed into 256 characters,
// appended to the file SHMEM_DEBUG_LOG names; nothing else shows it.
void shm_message(const wchar_t *format, ...) {
  wchar_t text[256];
  va_list ap;
  va_start(ap, format);
  _vsnwprintf(text, 255, format, ap);
  va_end(ap);
  text[255] = 0;
  const char *log = getenv("SHMEM_DEBUG_LOG");
  if (!log || !*log) return;
  FILE *f = fopen(log, "a");
  if (!f) return;
  fprintf(f, "%ls", text);
  fclose(f);
}

uint32_t hdr_capacity(const unsigned char *v) { return shm_get32(v + SHM_HDR_CAPACITY); }

void unmap(shm_conn_t *c) {
  if (c->view) UnmapViewOfFile(c->view);
  c->view = nullptr;
  if (c->section) CloseHandle(c->section);
  c->section = nullptr;
}

void close_own(shm_conn_t *c) {
  if (c->own_sem) CloseHandle(c->own_sem);
  c->own_sem = nullptr;
  unmap(c);
}

bool dup_into(HANDLE process, HANDLE h, HANDLE *out) {
  return DuplicateHandle(GetCurrentProcess(), h, process, out, 0, FALSE, DUPLICATE_SAME_ACCESS) != 0;
}

// Writes a request and reads a response of `want` bytes; the bytes read.
DWORD exchange(HANDLE pipe, const unsigned char *req, unsigned char *rsp, DWORD want) {
  DWORD n = 0, got = 0;
  if (!WriteFile(pipe, req, SHM_PIPE_MSG, &n, nullptr) || n != SHM_PIPE_MSG) return 0;
  while (got < want) {
    DWORD k = 0;
    if (!ReadFile(pipe, rsp + got, want - got, &k, nullptr) || k == 0) break;
    got += k;
  }
  return got;
}

// Opens the pipe, waiting while it is busy; counts the waits of the open.
HANDLE open_pipe(const char *name, int *waits) {
  for (;;) {
    HANDLE p = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (p != INVALID_HANDLE_VALUE) return p;
    if (GetLastError() != ERROR_PIPE_BUSY || *waits >= 60) return INVALID_HANDLE_VALUE;
    ++*waits;
    WaitNamedPipeA(name, 1000);
  }
}

// The account that the process at the server end of the pipe runs under
// is `name` (as "DOMAIN\user" or "user", without regard to case).
bool server_runs_as(HANDLE pipe, const wchar_t *name) {
  ULONG pid = 0;
  if (!GetNamedPipeServerProcessId(pipe, &pid)) return false;
  HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!p) return false;
  HANDLE token = nullptr;
  bool same = false;
  if (OpenProcessToken(p, TOKEN_QUERY, &token)) {
    unsigned char buf[256];
    DWORD len = 0;
    if (GetTokenInformation(token, TokenUser, buf, sizeof buf, &len)) {
      wchar_t user[128], domain[128], full[260];
      DWORD nu = 128, nd = 128;
      SID_NAME_USE use;
      if (LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER *>(buf)->User.Sid, user, &nu, domain, &nd, &use)) {
        _snwprintf(full, 259, L"%ls\\%ls", domain, user);
        full[259] = 0;
        same = _wcsicmp(name, user) == 0 || _wcsicmp(name, full) == 0;
      }
    }
    CloseHandle(token);
  }
  CloseHandle(p);
  return same;
}

// Step 7 of the open: the account-name reply, the account check and the
// grant; true when the open may start again.
bool answer_978(HANDLE pipe, const unsigned char *req, const unsigned char *rsp) {
  const int32_t size = static_cast<int32_t>(shm_get32(rsp + SHM_RSP_REPLY_SIZE));
  if (size < SHM_PIPE_MSG + 2 || size % 2 != 0 || size > SHM_MAX_ACCOUNT_REPLY) {
    shm_message(L"at_SessionOpen: invalid buffer size %d read from server\n", size);
    return false;
  }
  unsigned char *reply = static_cast<unsigned char *>(calloc(1, static_cast<size_t>(size)));
  if (!reply) {
    shm_message(L"at_SessionOpen: calloc for %d bytes failed\n", size);
    return false;
  }
  const DWORD got = exchange(pipe, req, reply, static_cast<DWORD>(size));
  bool ok = false;
  if (got != static_cast<DWORD>(size)) {
    shm_message(L"at_SessionOpen: SendRecvNamedPipe for server account name failed: bufferSize=%d, "
                L"responseBytes=%d: %d\n",
                size, got == static_cast<DWORD>(size) ? static_cast<int>(got) : SHM_PIPE_MSG,
                static_cast<int>(GetLastError()));
  } else if (shm_get16(reply + SHM_RSP_STATUS) != 0 || reply[size - 1] != 0 || reply[size - 2] != 0) {
    shm_message(L"at_SessionOpen: server returned invalid account name\n");
  } else {
    const wchar_t *name = reinterpret_cast<const wchar_t *>(reply + SHM_PIPE_MSG);
    wchar_t msg[256] = L"";
    ok = server_runs_as(pipe, name) && AddAccessRights(name, PROCESS_DUP_HANDLE, msg, 256) == 1;
    if (msg[0]) shm_message(L"%ls", msg);
  }
  free(reply);
  return ok;
}

}  // namespace

// A section of `size` bytes backed by the paging file, mapped for writing
// into the state record; 1, or 0 (an existing section of the name too).
int shm_map_file(const char *name, HANDLE *out, uint32_t size, void *state) {
  auto *c = static_cast<shm_conn_t *>(state);
  SetLastError(0);
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
  if (!h || GetLastError() != 0) {
    if (h) CloseHandle(h);
    return 0;
  }
  void *v = MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0);
  if (!v) {
    CloseHandle(h);
    return 0;
  }
  c->view = static_cast<unsigned char *>(v);
  *out = h;
  return 1;
}

int64_t shm_socketi() {
  auto *h = static_cast<shm_sock_t *>(calloc(1, sizeof(shm_sock_t)));
  auto *c = static_cast<shm_conn_t *>(calloc(1, sizeof(shm_conn_t)));
  if (!h || !c) {
    free(h);
    free(c);
    return -1;
  }
  h->state = c;
  h->buffer_size = 4096;
  return reinterpret_cast<int64_t>(h);
}

int64_t shm_socket(int) { return shm_socketi(); }

int at_SessionOpen(int64_t s, const struct sockaddr *address) {
  shm_sock_t *h = as_sock(s);
  if (!h || !address) return -1;
  shm_conn_t *c = h->state;
  char name[64];
  snprintf(name, sizeof name, "\\\\.\\pipe\\VXSQL_%d",
           ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port));
  c->own_sem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  if (!c->own_sem || !shm_map_file(nullptr, &c->section, h->buffer_size + SHM_HDR, c)) {
    close_own(c);
    return -1;
  }
  shm_put64(c->view + SHM_HDR_SECTION, reinterpret_cast<uint64_t>(c->section));
  shm_put32(c->view + SHM_HDR_CAPACITY, h->buffer_size);
  c->view[SHM_HDR_STATE] = SHM_OPEN;
  c->pid = GetCurrentProcessId();
  unsigned char req[SHM_PIPE_MSG] = {}, rsp[SHM_PIPE_MSG] = {};
  shm_put64(req + SHM_REQ_SECTION, reinterpret_cast<uint64_t>(c->section));
  shm_put32(req + SHM_REQ_ONE, 1);
  shm_put32(req + SHM_REQ_PID, c->pid);
  shm_put16(req + SHM_REQ_VERSION, 1);
  int waits = 0;
  bool offered = false;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  // Every failure while the pipe is open marks the section closed; every
  // failure frees the semaphore and the section.
  auto failed = [&](int code) {
    if (pipe != INVALID_HANDLE_VALUE) {
      if (c->view) c->view[SHM_HDR_STATE] = SHM_CLOSED;
      CloseHandle(pipe);
    }
    close_own(c);
    return code;
  };
  for (;;) {
    pipe = open_pipe(name, &waits);
    if (pipe == INVALID_HANDLE_VALUE) return failed(-1);
    DWORD got = exchange(pipe, req, rsp, SHM_PIPE_MSG);
    while (got != SHM_PIPE_MSG) {
      if (GetLastError() != ERROR_PIPE_BUSY || waits >= 60) return failed(-1);
      CloseHandle(pipe);
      ++waits;
      WaitNamedPipeA(name, 1000);
      pipe = open_pipe(name, &waits);
      if (pipe == INVALID_HANDLE_VALUE) return failed(-1);
      got = exchange(pipe, req, rsp, SHM_PIPE_MSG);
    }
    const uint16_t status = shm_get16(rsp + SHM_RSP_STATUS);
    if (status == 0) break;
    if (status != SHM_STATUS_NEED_ACCESS) return failed(-1);
    if (!(shm_get16(rsp + SHM_RSP_FLAGS) & SHM_FLAG_ACCOUNT) || offered) return failed(-17978);
    offered = true;
    if (!answer_978(pipe, req, rsp)) return failed(-17978);
    CloseHandle(pipe);
    pipe = INVALID_HANDLE_VALUE;
  }
  c->session = shm_get32(rsp + SHM_RSP_SESSION);
  c->server_sem = reinterpret_cast<HANDLE>(shm_get64(rsp + SHM_RSP_SEM));
  c->server_process = reinterpret_cast<HANDLE>(shm_get64(rsp + SHM_RSP_PROCESS));
  h->open_state = c;
  HANDLE dsec = nullptr, dproc = nullptr, dsem = nullptr, self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return failed(-1);
  const bool dups = dup_into(c->server_process, c->section, &dsec) && dup_into(c->server_process, self, &dproc) &&
                    dup_into(c->server_process, c->own_sem, &dsem);
  CloseHandle(self);
  if (!dups) return failed(-1);
  shm_put64(c->view + SHM_HDR_SECTION, reinterpret_cast<uint64_t>(dsec));
  shm_put64(req + SHM_REQ_SEM, reinterpret_cast<uint64_t>(dsem));
  shm_put64(req + SHM_REQ_SECTION, reinterpret_cast<uint64_t>(dsec));
  shm_put64(req + SHM_REQ_PROCESS, reinterpret_cast<uint64_t>(dproc));
  if (exchange(pipe, req, rsp, SHM_PIPE_MSG) != SHM_PIPE_MSG || shm_get16(rsp + SHM_RSP_STATUS) != 0)
    return failed(-1);
  CloseHandle(pipe);
  return 1;
}

int shm_connect(int64_t s, const struct sockaddr *address, socklen_t) { return at_SessionOpen(s, address); }

ssize_t shm_send(int64_t s, const void *data, size_t length, int) {
  shm_sock_t *h = as_sock(s);
  if (!h || !h->open_state || !h->state->view || length > 0x7FFFFFFF - SHM_HDR) return -1;
  shm_conn_t *c = h->state;
  if (length > hdr_capacity(c->view)) {
    // A larger section: its handle, duplicated for the server, goes into
    // the old header, which is marked replaced.
    shm_conn_t next = *c;
    next.view = nullptr;
    HANDLE nsec = nullptr, dup = nullptr;
    if (!shm_map_file(nullptr, &nsec, static_cast<uint32_t>(length + SHM_HDR), &next)) return -1;
    if (!dup_into(c->server_process, nsec, &dup)) {
      UnmapViewOfFile(next.view);
      CloseHandle(nsec);
      return -1;
    }
    shm_put64(c->view + SHM_HDR_SECTION, reinterpret_cast<uint64_t>(dup));
    c->view[SHM_HDR_STATE] = SHM_REPLACED;
    unmap(c);
    c->view = next.view;
    c->section = nsec;
    shm_put64(c->view + SHM_HDR_SECTION, reinterpret_cast<uint64_t>(nsec));
    shm_put32(c->view + SHM_HDR_CAPACITY, static_cast<uint32_t>(length));
    c->view[SHM_HDR_STATE] = SHM_OPEN;
  }
  shm_put32(c->view + SHM_HDR_LENGTH, static_cast<uint32_t>(length));
  h->read_pos = 0;
  memcpy(c->view + SHM_HDR, data, length);
  if (!ReleaseSemaphore(c->server_sem, 1, nullptr)) return -2;
  return static_cast<ssize_t>(length);
}

ssize_t shm_recv(int64_t s, void *buffer, size_t size, int) {
  shm_sock_t *h = as_sock(s);
  if (!h || !h->state) return -1;
  shm_conn_t *c = h->state;
  h->flags &= ~1u;
  if (h->read_pos == 0) {
    if (!h->data_ready) {
      HANDLE waits[2] = {c->own_sem, c->server_process};
      for (;;) {
        const DWORD w = WaitForMultipleObjects(2, waits, FALSE, 5000);
        if (w == WAIT_OBJECT_0) break;
        if (w == WAIT_OBJECT_0 + 1) return -3;
        if (!c->view || c->view[SHM_HDR_STATE] == SHM_CLOSED) return -1;
        DWORD code = 0;
        if (!GetExitCodeProcess(c->server_process, &code) || code != STILL_ACTIVE) return -3;
      }
    }
    h->data_ready = 0;
    if (!c->view || c->view[SHM_HDR_STATE] == SHM_CLOSED) return -1;
    if (c->view[SHM_HDR_STATE] == SHM_REPLACED) {
      HANDLE nsec = reinterpret_cast<HANDLE>(shm_get64(c->view + SHM_HDR_SECTION));
      void *v = MapViewOfFile(nsec, FILE_MAP_WRITE, 0, 0, 0);
      if (!v) return -5;
      unmap(c);
      c->view = static_cast<unsigned char *>(v);
      c->section = nsec;
    }
  }
  // The length the server announces is bounded by what the section holds.
  const uint32_t cap = hdr_capacity(c->view);
  uint32_t left = shm_get32(c->view + SHM_HDR_LENGTH);
  if (h->read_pos > cap || left > cap - h->read_pos) return -1;
  const size_t n = size < left ? size : left;
  memcpy(buffer, c->view + SHM_HDR + h->read_pos, n);
  // The position stays past the message until the next send: a further
  // receive gives 0 at once.
  shm_put32(c->view + SHM_HDR_LENGTH, left - static_cast<uint32_t>(n));
  h->read_pos += static_cast<uint32_t>(n);
  return static_cast<ssize_t>(n);
}

namespace {

int shm_select(int64_t s, int, int seconds) {
  shm_sock_t *h = as_sock(s);
  if (!h || !h->state || !h->state->view || h->state->view[SHM_HDR_STATE] == SHM_CLOSED) return -2;
  if (h->data_ready || h->read_pos) return 1;
  HANDLE waits[2] = {h->state->own_sem, h->state->server_process};
  const DWORD w = WaitForMultipleObjects(2, waits, FALSE, seconds < 0 ? INFINITE : static_cast<DWORD>(seconds) * 1000);
  if (w == WAIT_OBJECT_0) {
    h->data_ready = 1;
    return 1;
  }
  return w == WAIT_OBJECT_0 + 1 ? -2 : 0;
}

int shm_setsockopt(int64_t, int, int, const void *, socklen_t) { return 0; }
int shm_set_dmnsockopt(int64_t) { return 0; }
int shm_connect_fn(int64_t s, const struct sockaddr *a, socklen_t n) { return shm_connect(s, a, n) >= 0 ? 0 : -1; }

}  // namespace

int shm_socket_close(int64_t s) {
  shm_sock_t *h = as_sock(s);
  if (!h) return 0;
  shm_conn_t *c = h->state;
  if (c) {
    if (c->view) c->view[SHM_HDR_STATE] = SHM_CLOSED;
    close_own(c);
    if (c->server_sem) {
      ReleaseSemaphore(c->server_sem, 1, nullptr);
      CloseHandle(c->server_sem);
    }
    if (c->server_process) CloseHandle(c->server_process);
    free(c);
  }
  free(h);
  return 0;
}

int shm_socket_force_close(int64_t s) { return shm_socket_close(s); }

void shm_ids(int64_t, int *semid, int *shmid, int *server) {
  if (semid) *semid = -1;
  if (shmid) *shmid = -1;
  if (server) *server = -1;
}

const dxp_osfns_t dxp_shm_fns = {
    .setsockopt = shm_setsockopt,
    .set_dmnsockopt = shm_set_dmnsockopt,
    .socket = shm_socket,
    .socket_close = shm_socket_close,
    .connect = shm_connect_fn,
    .send = shm_send,
    .recv = shm_recv,
    .select = shm_select,
};
