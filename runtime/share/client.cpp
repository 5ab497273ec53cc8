// The shared-code client: finding and reaching the server, the handshake
// into encrypted remote mode, and the exchanges of one program (load,
// loaded, unload), each on a connection of its own. No failure here stops
// the run: a program that cannot be shared is loaded privately.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "runtime/internal/program.h"
#include "runtime/share/internal.h"

extern char **environ;

using namespace cobexec::share;

namespace {

constexpr int kConnectTimeoutSeconds = 30;
constexpr int kPortPolls = 5;
// Bytes a shared segment must hold beyond the last code segment: the loader
// puts end-of-code opcodes there for the instruction fetch.
constexpr size_t kSegmentSlack = 16;
constexpr unsigned char kEndOfCode = 226;

void program_message(AshareMessage &m, int type, const ProgramRecord *rec) {
  Ashare_message_set_header(&m, type);
  m.program_code_size = static_cast<uint32_t>(rec->code_size);
  m.program_compile_date = static_cast<int32_t>(rec->compiled);
  strncpy(m.program_name, rec->name, sizeof m.program_name - 1);
}

// Connects and shakes hands; 0 when there is no server or it fails.
AHandle open_session() {
  int port = 0;
  Ashare_client_find_server_and_port(&port);
  if (!port) return 0;
  const AHandle h = Ashare_client_connect(nullptr, port);
  if (!h) return 0;
  if (!Ashare_client_handshake(h, nullptr)) {
    Ashare_client_disconnect(h);
    return 0;
  }
  return h;
}

// One request and its expected reply on a session of its own.
bool exchange(int type, const ProgramRecord *rec, int reply_type, AshareMessage *reply) {
  const AHandle h = open_session();
  if (!h) return false;
  AshareMessage m;
  program_message(m, type, rec);
  AshareMessage r;
  const bool ok = Ashare_message_send(h, &m) && Ashare_message_receive(h, reply ? reply : &r, reply_type);
  Ashare_client_disconnect(h);
  return ok;
}

struct Layout {
  int count;
  uint32_t size[kCodeSlots];
  size_t end;  // bytes from the segment's start past the last code byte
};

// Code segment i at ASHARE_SEGMENT_STRIDE x i. The object's code size counts
// 65,536 bytes for every segment but the last.
Layout layout_of(const ProgramRecord *rec) {
  Layout l{};
  l.count = rec->cseg_count < 16 ? (rec->cseg_count ? rec->cseg_count : 1) : 16;
  if (l.count == 1) {
    l.size[0] = static_cast<uint32_t>(rec->code_size);
  } else {
    for (int i = 0; i + 1 < l.count; ++i) l.size[i] = ASHARE_SEGMENT_STRIDE;
    const uint64_t before = uint64_t{65536} * static_cast<uint64_t>(l.count - 1);
    l.size[l.count - 1] = rec->code_size > before ? static_cast<uint32_t>(rec->code_size - before) : 0;
  }
  l.end = size_t{ASHARE_SEGMENT_STRIDE} * static_cast<size_t>(l.count - 1) + l.size[l.count - 1];
  return l;
}

// The program's segment, attached when it is ours and large enough.
void *attach_code(int id, const Layout &l) {
  struct shmid_ds ds;
  if (!Ashare_shmctl_stat(id, &ds)) return nullptr;
  const uid_t me = geteuid();
  if ((ds.shm_perm.uid != me && ds.shm_perm.uid != 0) || (ds.shm_perm.cuid != me && ds.shm_perm.cuid != 0)) {
    Ashare_trace(ASHARE_TRACE_CLIENT, "segment %d belongs to another user\n", id);
    return nullptr;
  }
  if (ds.shm_segsz < l.end + kSegmentSlack) {
    Ashare_trace(ASHARE_TRACE_CLIENT, "segment %d holds %lu bytes, the code needs %lu\n", id,
                 static_cast<unsigned long>(ds.shm_segsz), static_cast<unsigned long>(l.end + kSegmentSlack));
    return nullptr;
  }
  void *address = nullptr;
  return Ashare_shmat(id, &address, 0) ? address : nullptr;
}

std::string own_directory() {
  char exe[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return std::string();
  std::string path(exe, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Runs the program with "-start", its output to /dev/null, without a shell;
// waits for the starter (the server itself stays in the background).
void spawn_server(const char *program, bool search_path) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char start[] = "-start";
  char *argv[] = {const_cast<char *>(program), start, nullptr};
  pid_t pid = -1;
  const int r = search_path ? posix_spawnp(&pid, program, &actions, nullptr, argv, environ)
                            : posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) {
    Ashare_trace(ASHARE_TRACE_CLIENT, "could not start %s: %d\n", program, r);
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

int poll_port() {
  for (int i = 0; i < kPortPolls; ++i) {
    if (const int port = Ashare_shm_find_port()) return port;
    sleep(1);
  }
  return 0;
}

}  // namespace

extern "C" {

COBEXEC_API const char *Ashare_client_find_server_and_port(int *port) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_client_find_server_and_port()\n");
  const int p = Ashare_shm_find_port();
  if (port) *port = p;
  return nullptr;
}

COBEXEC_API AHandle Ashare_client_connect(const char *, int port) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_client_connect()\n");
  if (port <= 0 || port > 65535) return 0;
  AGS_startup();
  const int attempts = retries() + 1;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    Ashare_trace(ASHARE_TRACE_NETWORK, "connecting to server (try %d)...\n", attempt);
    const AHandle h = AGS_clnt_make_conn(static_cast<unsigned short>(port), "127.0.0.1", nullptr);
    if (h) {
      int seconds = kConnectTimeoutSeconds;
      AGS_control(h, AGS_CTL_SET_TIMEOUT, &seconds);
      Ashare_trace(ASHARE_TRACE_NETWORK, "connected\n");
      return h;
    }
    const int error = AGS_get_last_error(0);
    if (error != AGS_ETIMEDOUT) {
      Ashare_trace(ASHARE_TRACE_NETWORK, "connection failed!  error = %d\n", error);
      break;
    }
  }
  AGS_shutdown();
  return 0;
}

COBEXEC_API int Ashare_client_handshake(AHandle h, AshareMessage *reply) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_client_handshake()\n");
  AshareMessage m;
  Ashare_message_set_header(&m, ASHARE_HANDSHAKE);
  if (!Ashare_message_send(h, &m)) {
    Ashare_trace(ASHARE_TRACE_CLIENT, "send of handshake message to server failed!\n");
    return 0;
  }
  AshareMessage r;
  if (!Ashare_message_receive(h, reply ? reply : &r, ASHARE_HANDSHAKE)) {
    Ashare_trace(ASHARE_TRACE_CLIENT, "receive of handshake message from server failed!\n");
    return 0;
  }
  // The negotiation reads these two settings; they get their values back.
  const int encrypt = ACGetValueBool("AGS_SOCKET_ENCRYPT", 0);
  const char *seed = ACGetValueRaw("ENCRYPTION_SEED", 0);
  const std::string saved_seed = seed ? seed : "";
  const bool had_seed = seed != nullptr;
  ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, 1);
  ACSetValueRaw("ENCRYPTION_SEED", 0, handshake_seed());
  int flags = 3;  // on, as the initiating side
  const int result = AGS_control(h, AGS_CTL_REMOTE, &flags);
  ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, encrypt);
  if (had_seed) ACSetValueRaw("ENCRYPTION_SEED", 0, saved_seed.c_str());
  if (result != 0) {
    Ashare_trace(ASHARE_TRACE_CLIENT, "initialization of client side AGS layer failed!\n");
    return 0;
  }
  Ashare_trace(ASHARE_TRACE_CLIENT, "handshaking successful\n");
  return 1;
}

COBEXEC_API int Ashare_client_disconnect(AHandle h) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_client_disconnect()\n");
  if (!h) return 0;
  AGS_close_socket(h);
  AGS_shutdown();
  return 1;
}

COBEXEC_API int Ashare_obj_load(ProgramRecord *rec) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_obj_load()\n");
  if (!rec) return 0;
  rec->shared_code = 0;
  const AHandle h = open_session();
  if (!h) return 0;
  AshareMessage m;
  program_message(m, ASHARE_LOAD, rec);
  AshareMessage reply;
  if (!Ashare_message_send(h, &m) || !Ashare_message_receive(h, &reply, ASHARE_STATUS_PROGRAM) ||
      reply.error != 0 || reply.status == 0) {
    Ashare_client_disconnect(h);
    return 0;
  }
  const Layout l = layout_of(rec);
  void *base = attach_code(reply.shmid, l);
  if (!base) {
    AshareMessage failed;
    program_message(failed, ASHARE_ATTACH_FAILED, rec);
    AshareMessage ack;
    if (Ashare_message_send(h, &failed)) Ashare_message_receive(h, &ack, ASHARE_ACK);
    Ashare_client_disconnect(h);
    return 0;
  }
  Ashare_client_disconnect(h);
  auto *p = static_cast<unsigned char *>(base);
  for (int i = 0; i < 16; ++i) {
    rec->cseg[i] = i < l.count ? p + size_t{ASHARE_SEGMENT_STRIDE} * static_cast<size_t>(i) : nullptr;
    rec->cseg_size[i] = i < l.count ? l.size[i] : 0;
  }
  rec->owns_code = 0;
  rec->shared_code = static_cast<uint8_t>(reply.status > 255 ? 1 : reply.status);
  if (!rec->shared_code) rec->shared_code = 1;
  return 1;
}

COBEXEC_API int Ashare_obj_loaded(ProgramRecord *rec) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_obj_loaded()\n");
  if (!rec) return 0;
  // The fetch past the last segment finds end-of-code opcodes, as in a
  // program's own memory.
  const Layout l = layout_of(rec);
  if (rec->cseg[0]) memset(rec->cseg[0] + l.end, kEndOfCode, kSegmentSlack);
  return exchange(ASHARE_LOADED, rec, ASHARE_ACK, nullptr) ? 1 : 0;
}

COBEXEC_API int Ashare_obj_unload(ProgramRecord *rec) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_obj_unload()\n");
  if (!rec || !rec->shared_code) return 0;
  const bool ok = exchange(ASHARE_UNLOAD, rec, ASHARE_ACK, nullptr);
  // The code goes from this process whatever the server said.
  if (rec->cseg[0]) Ashare_shmdt(rec->cseg[0]);
  for (int i = 0; i < 16; ++i) rec->cseg[i] = nullptr;
  rec->shared_code = 0;
  return ok ? 1 : 0;
}

COBEXEC_API int Ashare_run_zakshare(int *port) {
  Ashare_trace(ASHARE_TRACE_FUNCTION, "Ashare_run_zakshare()\n");
  int found = 0;
  const std::string beside = own_directory() + "zakshare";
  struct stat st;
  if (beside.size() > 8 && stat(beside.c_str(), &st) == 0) {
    spawn_server(beside.c_str(), false);
    found = poll_port();
  }
  if (!found) {
    spawn_server("zakshare", true);
    found = poll_port();
  }
  if (port) *port = found;
  return 1;
}

}  // extern "C"

// The shut-down: every program still shared is given back to the server,
// and the master block's cipher goes.
void Ashare_unload_all(void) {
  for (ProgramRecord *p = head_pgm; p; p = p->next)
    if (p->shared_code) Ashare_obj_unload(p);
  Ashare_shm_deinitialize();
}

void Ashare_release(void) { Ashare_shm_deinitialize(); }
