// The library's record of remote operations, which the remote-access client
// fills when remote access to indexed files is on, and the routing of the
// public calls to its slots. A remote open's handle is one of ours (a
// K5Handle head, so the runtime may write its dispatch word as it does for
// local ones) wrapping the client's handle; the live ones are kept in a set
// so that any handle can be told apart without reading through it.
#include "platform/linked/keldra/internal/remote.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "keldra/keldra.h"
#include "keldra/txn.h"
#include "kelmo/fileops.h"
#include "kelmo/statusw.h"

namespace {

KeldraFileOps g_remote_ops = {};

constexpr int kNoSupport = 17;
constexpr int kTooMany = 3;
constexpr int kNoMemory = 14;
constexpr int kBadArgument = 2;

enum class Kind { kIndexed, kRelative, kSequential };

struct RemoteHandle {
  K5Handle head;  // first, so the runtime's dispatch word lands in it
  Kind kind;
  int max_rec;    // the caller's record buffers are this large
  bool rollback;  // opened with K5_ROLLBACK
  void *client;
};

std::mutex g_mutex;
std::unordered_set<const void *> g_handles;
std::atomic<int> g_open_count{0};

KeldraFileEntry g_table[KELDRA_FILE_TABLE_SIZE];
bool g_table_ready = false;

void table_ready() {
  if (g_table_ready) return;
  for (KeldraFileEntry &e : g_table) e = KeldraFileEntry{-1, nullptr};
  g_table_ready = true;
}

void set_error(int f) {
  *Astdlib_f_errno() = static_cast<short>(f);
  *Astdlib_f_int_errno() = 0;
}

template <typename T>
T slot(int index) {
  if (!(g_remote_ops.flags & KELDRA_REMOTE_INSTALLED)) return nullptr;
  return reinterpret_cast<T>(g_remote_ops.slots[index]);
}

RemoteHandle *remote_of(void *h) { return static_cast<RemoteHandle *>(h); }

// Wraps the client's handle, or closes it again when no wrapper can be had.
void *wrap(void *client, Kind kind, int max_rec, int (*close)(void *), bool rollback = false) {
  if (!client) return nullptr;
  auto *r = static_cast<RemoteHandle *>(std::calloc(1, sizeof(RemoteHandle)));
  bool kept = false;
  if (r) {
    try {
      std::lock_guard<std::mutex> lock(g_mutex);
      kept = g_handles.insert(r).second;
    } catch (const std::bad_alloc &) {
      kept = false;
    }
  }
  if (!kept) {
    std::free(r);
    if (close) close(client);
    set_error(kNoMemory);
    return nullptr;
  }
  r->kind = kind;
  r->max_rec = max_rec;
  r->rollback = rollback;
  r->client = client;
  r->head.version = 5;
  r->head.max_rec = max_rec;
  ++g_open_count;
  return r;
}

void unwrap(void *h) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handles.erase(h);
  }
  --g_open_count;
  std::free(h);
}

// A change that a transaction would have to undo: the server keeps no
// before-images for this process's log, so it cannot take part.
bool in_transaction(void *h) {
  if (!remote_of(h)->rollback || *Akeldra_i_in_transaction() <= 0) return false;
  set_error(kNoSupport);
  return true;
}

// The slot of a handle-based call, or null with 17 when the client has none
// (or is gone).
template <typename T>
T handle_slot(void *h, int index, Kind kind) {
  T f = slot<T>(index);
  if (!f || remote_of(h)->kind != kind) set_error(kNoSupport);
  return remote_of(h)->kind == kind ? f : nullptr;
}

}  // namespace

namespace keldra::remote {

bool name(const char *n) {
  if (!n || !(g_remote_ops.flags & KELDRA_REMOTE_INSTALLED)) return false;
  return IsRemoteFilename(n) != 0;
}

bool handle(const void *h) {
  if (!h || g_open_count.load(std::memory_order_relaxed) == 0) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_handles.count(h) != 0;
}

int unsupported() {
  set_error(kNoSupport);
  return 0;
}

// --- Indexed files ---------------------------------------------------------

void *k5_open(const char *n, int mode, const char *params) {
  auto open = slot<KeldraOpenSlot>(KELDRA_SLOT_K_OPEN);
  if (!open) return unsupported(), nullptr;
  void *client = open(n, mode, params);
  if (!client) return nullptr;
  // The record size, for the caller's buffers: the sizes query.
  int max_rec = 0;
  if (auto query = slot<KeldraQuerySlot>(KELDRA_SLOT_K_QUERY)) {
    char sizes[256] = "";
    const short f = *Astdlib_f_errno();
    if (query(client, -1, sizes, sizeof sizes)) max_rec = std::atoi(sizes);
    *Astdlib_f_errno() = f;
  }
  if (max_rec <= 0) max_rec = 65535;
  return wrap(client, Kind::kIndexed, max_rec, slot<KeldraHandleSlot>(KELDRA_SLOT_K_CLOSE),
              (mode & K5_ROLLBACK) != 0);
}

int k5_make(const char *n, const char *comment, const char *storage, const char *params, const char *keys,
            const unsigned char *table) {
  auto f = slot<KeldraMakeSlot>(KELDRA_SLOT_K_MAKE);
  return f ? f(n, comment, storage, params, keys, table) : unsupported();
}

int k5_close(void *h) {
  auto f = handle_slot<KeldraHandleSlot>(h, KELDRA_SLOT_K_CLOSE, Kind::kIndexed);
  if (!f) return 0;
  int rc = f(remote_of(h)->client);
  unwrap(h);
  return rc;
}

int k5_read(void *h, char *record, int key) {
  auto f = handle_slot<KeldraReadSlot>(h, KELDRA_SLOT_K_READ, Kind::kIndexed);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, key, 0) : 0;
}

int k5_next(void *h, char *record) {
  auto f = handle_slot<KeldraNextSlot>(h, KELDRA_SLOT_K_NEXT, Kind::kIndexed);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, 0) : 0;
}

int k5_previous(void *h, char *record) {
  auto f = handle_slot<KeldraNextSlot>(h, KELDRA_SLOT_K_PREVIOUS, Kind::kIndexed);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, 0) : 0;
}

int k5_start(void *h, char *record, int key, int size, int mode) {
  auto f = handle_slot<KeldraStartSlot>(h, KELDRA_SLOT_K_START, Kind::kIndexed);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, key, size, mode) : 0;
}

int k5_write(void *h, char *record, int length) {
  if (in_transaction(h)) return 0;
  auto f = handle_slot<KeldraWriteSlot>(h, KELDRA_SLOT_K_WRITE, Kind::kIndexed);
  return f ? f(remote_of(h)->client, record, length, 0, 0) : 0;
}

int k5_rewrite(void *h, char *record, int length) {
  if (in_transaction(h)) return 0;
  auto f = handle_slot<KeldraOp18Slot>(h, KELDRA_SLOT_K_OP18, Kind::kIndexed);
  int kept = 0;
  return f ? f(remote_of(h)->client, record, length, 0, 0, nullptr, 0, &kept) : 0;
}

int k5_delete(void *h, char *record) {
  if (in_transaction(h)) return 0;
  auto f = handle_slot<KeldraOp19Slot>(h, KELDRA_SLOT_K_OP19, Kind::kIndexed);
  int kept = 0;
  return f ? f(remote_of(h)->client, record, 0, 0, nullptr, 0, &kept, nullptr, 0) : 0;
}

int k5_unlock(void *h) {
  auto f = handle_slot<KeldraHandleSlot>(h, KELDRA_SLOT_K_OP26, Kind::kIndexed);
  return f ? f(remote_of(h)->client) : 0;
}

int k5_info(void *h, int selector, char *buffer) {
  auto f = handle_slot<KeldraQuerySlot>(h, KELDRA_SLOT_K_QUERY, Kind::kIndexed);
  // The library's callers give at least 256 bytes.
  return f ? f(remote_of(h)->client, selector, buffer, 256) : 0;
}

void k5_sync_remote() {
  if (auto f = slot<KeldraSendAllSlot>(KELDRA_SLOT_K_SEND_ALL)) f(2);
}

int k5_remove(const char *n) {
  auto f = slot<KeldraNameSlot>(KELDRA_SLOT_K_REMOVE);
  return f ? f(n) : unsupported();
}

int k5_rename(const char *a, const char *b) {
  auto f = slot<KeldraTwoNameSlot>(KELDRA_SLOT_K_OP24);
  return f ? f(a, b) : unsupported();
}

int k5_copy(const char *a, const char *b) {
  auto f = slot<KeldraTwoNameSlot>(KELDRA_SLOT_K_OP25);
  return f ? f(a, b) : unsupported();
}

// --- Relative files --------------------------------------------------------

int Ar_make(const char *n, const void *params) {
  auto f = slot<KeldraTextMakeSlot>(KELDRA_SLOT_R_MAKE);
  return f ? f(n, static_cast<const char *>(params)) : unsupported();
}

void *Ar_open(const char *n, int mode, int max, int min) {
  auto open = slot<KeldraRelOpenSlot>(KELDRA_SLOT_R_OPEN);
  if (!open) return unsupported(), nullptr;
  // A maximum of 0 takes the file's: the client then learns nothing of the
  // size, and the buffers are taken as the largest record.
  return wrap(open(n, mode, max, min), Kind::kRelative, max > 0 ? max : 65535,
              slot<KeldraHandleSlot>(KELDRA_SLOT_R_CLOSE), (mode & K5_ROLLBACK) != 0);
}

int Ar_unlock(void *h) {
  auto f = handle_slot<KeldraHandleSlot>(h, KELDRA_SLOT_R_OP43, Kind::kRelative);
  return f ? f(remote_of(h)->client) : 0;
}

int Ar_close(void *h) {
  auto f = handle_slot<KeldraHandleSlot>(h, KELDRA_SLOT_R_CLOSE, Kind::kRelative);
  if (!f) return 0;
  int rc = f(remote_of(h)->client);
  unwrap(h);
  return rc;
}

int Ar_read(void *h, char *record, long number) {
  auto f = handle_slot<KeldraRelReadSlot>(h, KELDRA_SLOT_R_READ, Kind::kRelative);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, number, 0) : 0;
}

int Ar_next(void *h, char *record) {
  auto f = handle_slot<KeldraNextSlot>(h, KELDRA_SLOT_R_NEXT, Kind::kRelative);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, 0) : 0;
}

int Ar_previous(void *h, char *record) {
  auto f = handle_slot<KeldraNextSlot>(h, KELDRA_SLOT_R_PREVIOUS, Kind::kRelative);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec, 0) : 0;
}

int Ar_start(void *h, long number, int mode) {
  auto f = handle_slot<KeldraRelStartSlot>(h, KELDRA_SLOT_R_START, Kind::kRelative);
  return f ? f(remote_of(h)->client, number, mode) : 0;
}

int Ar_write(void *h, char *record, int length, long number) {
  if (in_transaction(h)) return 0;
  auto f = handle_slot<KeldraRelWriteSlot>(h, KELDRA_SLOT_R_WRITE, Kind::kRelative);
  long written = 0;
  if (!f || !f(remote_of(h)->client, record, length, number, 0, 0, &written)) return 0;
  *Astdlib_r_recno() = written;
  return 1;
}

int Ar_delete(void *h, long number) {
  if (in_transaction(h)) return 0;
  auto f = handle_slot<KeldraRelOp50Slot>(h, KELDRA_SLOT_R_OP50, Kind::kRelative);
  int kept = 0;
  return f ? f(remote_of(h)->client, number, 0, 0, nullptr, 0, &kept) : 0;
}

int Ar_rewrite(void *h, char *record, int length, long number) {
  if (in_transaction(h)) return 0;
  auto f = handle_slot<KeldraRelOp51Slot>(h, KELDRA_SLOT_R_OP51, Kind::kRelative);
  int kept = 0;
  return f ? f(remote_of(h)->client, record, length, number, 0, 0, nullptr, 0, &kept) : 0;
}

int Ar_remove(const char *n) {
  auto f = slot<KeldraNameSlot>(KELDRA_SLOT_R_REMOVE);
  return f ? f(n) : unsupported();
}

int Ar_rename(const char *a, const char *b) {
  auto f = slot<KeldraTwoNameSlot>(KELDRA_SLOT_R_OP53);
  return f ? f(a, b) : unsupported();
}

int Ar_copy(const char *a, const char *b) {
  auto f = slot<KeldraTwoNameSlot>(KELDRA_SLOT_R_OP54);
  return f ? f(a, b) : unsupported();
}

int Ar_info(void *h, int mode, void *result, long value) {
  auto f = handle_slot<KeldraQuerySlot>(h, KELDRA_SLOT_R_QUERY, Kind::kRelative);
  if (!f) return 0;
  if (!result) {
    set_error(kBadArgument);
    return 0;
  }
  const int size = value > 0 ? (value > 65535 ? 65535 : static_cast<int>(value)) : 64;
  return f(remote_of(h)->client, mode, static_cast<char *>(result), size);
}

// --- Sequential files ------------------------------------------------------

int As_make(const char *n, const char *params) {
  auto f = slot<KeldraTextMakeSlot>(KELDRA_SLOT_S_MAKE);
  return f ? f(n, params) : unsupported();
}

void *As_open(const char *n, int mode, int max, int kind, int block, int padding, std::int64_t pipe, int flags) {
  auto open = slot<KeldraSeqOpenSlot>(KELDRA_SLOT_S_OPEN);
  // A command is run where the program runs, never on the server.
  if (!open || pipe) return unsupported(), nullptr;
  return wrap(open(n, nullptr, mode, max, kind, block, padding, flags), Kind::kSequential, max > 0 ? max : 65535,
              nullptr);
}

int As_close(void *h, int mode) {
  auto f = handle_slot<KeldraSeqCloseSlot>(h, KELDRA_SLOT_S_CLOSE, Kind::kSequential);
  if (!f) return 0;
  int rc = f(remote_of(h)->client, mode);
  unwrap(h);
  return rc;
}

int As_read(void *h, char *record) {
  auto f = handle_slot<KeldraSeqReadSlot>(h, KELDRA_SLOT_S_READ, Kind::kSequential);
  return f ? f(remote_of(h)->client, record, remote_of(h)->max_rec) : 0;
}

int As_write(void *h, char *record, int length, int advance) {
  auto f = handle_slot<KeldraSeqWriteSlot>(h, KELDRA_SLOT_S_WRITE, Kind::kSequential);
  return f ? f(remote_of(h)->client, record, length, advance) : 0;
}

int As_rewrite(void *h, char *record, int length) {
  auto f = handle_slot<KeldraSeqRewriteSlot>(h, KELDRA_SLOT_S_REWRITE, Kind::kSequential);
  return f ? f(remote_of(h)->client, record, length) : 0;
}

int As_remove(const char *n) {
  auto f = slot<KeldraNameSlot>(KELDRA_SLOT_S_REMOVE);
  return f ? f(n) : unsupported();
}

int As_rename(const char *a, const char *b) {
  auto f = slot<KeldraTwoNameSlot>(KELDRA_SLOT_S_OP79);
  return f ? f(a, b) : unsupported();
}

int As_copy(const char *a, const char *b) {
  auto f = slot<KeldraTwoNameSlot>(KELDRA_SLOT_S_OP80);
  return f ? f(a, b) : unsupported();
}

}  // namespace keldra::remote

extern "C" {

KELDRA_API KeldraFileOps *GetKeldraFileOpsPtr(void) { return &g_remote_ops; }

KELDRA_API int IsKeldraZaknetEnabled(void) {
  return (g_remote_ops.flags & KELDRA_REMOTE_INSTALLED) ? 1 : 0;
}

KELDRA_API int Akeldra_claim_file_entry(const char *name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  table_ready();
  for (int i = 0; i < KELDRA_FILE_TABLE_SIZE; ++i) {
    if (g_table[i].state >= 0) continue;
    char *copy = name ? strdup(name) : nullptr;
    if (!copy) {
      set_error(kNoMemory);
      return -1;
    }
    g_table[i] = KeldraFileEntry{KELDRA_FILE_ENTRY_REMOTE, copy};
    return i;
  }
  set_error(kTooMany);
  return -1;
}

KELDRA_API void Akeldra_release_file_entry(int index) {
  std::lock_guard<std::mutex> lock(g_mutex);
  table_ready();
  if (index < 0 || index >= KELDRA_FILE_TABLE_SIZE) return;
  std::free(g_table[index].name);
  g_table[index] = KeldraFileEntry{-1, nullptr};
}

KELDRA_API const KeldraFileEntry *Akeldra_file_table(int *count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  table_ready();
  if (count) *count = KELDRA_FILE_TABLE_SIZE;
  return g_table;
}

}  // extern "C"
