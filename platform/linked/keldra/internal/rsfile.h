// What relative and sequential files share: the handle's common part, the
// files of the process (one RsShared per file, whichever handle reaches it),
// file locks between processes and between handles, record locks, and the
// table of live handles.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "platform/linked/keldra/internal/k5ops.h"

namespace keldra {

struct RsHandle;

// One per file and process while a handle has it open.
struct RsShared {
  dev_t dev = 0;
  ino_t ino = 0;
  int lock_desc = -1;  // layer descriptor for byte-range locks (-1: none)
  int slot = -1;
  bool exclusive_held = false;
  kvec<RsHandle *> handles;
  kmap<uint64_t, RsHandle *> locks;  // record locks of this process
  // The file's only opener keeps the gate between its calls (lone.cpp), as
  // for indexed files: kLoneNot, kLoneIdle or kLoneInCall, kLoneHanding
  // while the watcher hands it over. lone_fd: a data descriptor of the
  // file for the watcher's raw locks (kept open while the file is).
  std::atomic<int> lone{0};
  std::atomic<bool> lone_wanted{false};
  uint32_t lone_backoff = 0;
  int lone_fd = -1;
  // While held: the file's size as this process made it (nobody else can
  // write it), -1 unknown; valid while lone_epoch is rs_size_epoch().
  int64_t lone_size = -1;
  unsigned lone_epoch = 0;
  // Relative files: the read-only mapping their reads are served from
  // (map_copy), dropped with the file's last close.
  DataMap map;
  // A relative file's holder stores its slots through a writable shared
  // mapping (relfile.cpp): the page cache has the bytes the moment the copy
  // ends, so a holder killed loses nothing it wrote, without a system call
  // per slot. The file is made longer ahead of the writes, in steps: grown
  // is the size this process gave it (-1: not grown), grown_end the end of
  // what was written, grow_fd the descriptor that grew it. The part beyond
  // grown_end is cut off again before another opener may look at the file
  // (rs_give_back_growth).
  DataMap wmap;
  int64_t grown = -1;
  int64_t grown_end = 0;
  int grow_fd = -1;
  RsShared() = default;
  ~RsShared();
  RsShared(const RsShared &) = delete;
  RsShared &operator=(const RsShared &) = delete;
};

// Addresses reserved for a relative file's mapping; slots beyond are read
// with pread. A 32-bit process maps nothing (map_copy); the value only
// bounds the offsets there.
#if SIZE_MAX > 0xFFFFFFFFu
constexpr size_t kRelMapReserve = size_t{1} << 36;
#else
constexpr size_t kRelMapReserve = size_t{1} << 28;
#endif

enum class RsKind { kRelative, kSequential };

// The common part of both handles; its first word is the runtime's.
struct RsHandle {
  void *dispatch = nullptr;
  RsKind kind = RsKind::kRelative;
  RsShared *shared = nullptr;  // null for pipes and devices
  kstring name;
  int mode = 0;
  int access = 0;  // low two bits: 0 input, 1 output, 2 i-o, 3 extend
  bool exclusive = false;
  bool multiple = false;
  kvec<uint64_t> held;  // record locks held
};

// The open-word bits that relative and sequential files act on.
constexpr int kModeMask = 0x3;
constexpr int kMultipleLocks = 0x10;
constexpr int kExclusive = 0x200;  // 0x600 and 0x8600 include it
constexpr int kDevice = 0x800;

// Joins h to the process's record of the file open on fd (named name):
// kFileLocked when another handle or process holds it exclusively, or
// when h asks for exclusive use (or sole: to empty the file) and others
// have it open.
int rs_attach(RsHandle &h, int fd, const char *name, bool sole = false);
// Gives up h's record locks and its share of the file, and closes fd
// (at once, or with the last handle of the file: see rsfile.cpp).
void rs_detach(RsHandle &h, int fd);
// Closes a descriptor of a file that no handle took: kept until the last
// handle closes when the file is open in this process (the same reason).
void rs_discard_fd(int fd);
void busy_pause();
// Runs attempt() again while it fails with kFileLocked and the busy-file
// routine says to keep trying (with a short pause between).
template <typename F>
int with_busy_retry(const char *name, F attempt) {
  for (int tries = 0;; ++tries) {
    int err = attempt();
    K5QueryRetryFunc ask = query_retry();
    if (err != kFileLocked || !ask || tries >= 1000 || ask(name) == 0) return err;
    busy_pause();
  }
}

// Record locks (relative files): test for another holder (this process's
// other handles or another process), take, drop.
int rs_lock_test(RsHandle &h, uint64_t rec);
int rs_lock(RsHandle &h, uint64_t rec);
void rs_unlock(RsHandle &h, uint64_t rec);
void rs_unlock_all(RsHandle &h);

// The table of live handles: register after a successful open, look up by
// the caller's pointer (null for anything else), forget at close.
int rs_register(RsHandle *h);
RsHandle *rs_lookup(void *p, RsKind kind);
void rs_forget(RsHandle *h);
// Whether a process (this one or another) has the file open.
bool rs_in_use(const char *name);

// lone.cpp: the lone opener of a relative or sequential file. Held: the
// process keeps the gate, and its record locks stay out of the kernel.
inline bool rs_lone_now(const RsShared &s) { return s.lone.load(std::memory_order_relaxed) != 0; }
// Under the gate, at the end of a call on fd: keeps the gate when no other
// process has the file open or is arriving.
bool rs_lone_try_hold(RsShared &s, int fd);
// Outside the gate, inside a call on fd (a descriptor open for writing):
// takes the gate without waiting and keeps it as rs_lone_try_hold does
// (a read, rewrite or delete alone with the file becomes its holder). A
// refused try waits the holder's back-off before the next.
bool rs_lone_try_take(RsShared &s, int fd);
// Gives the gate back and forgets the file (its last close).
void rs_lone_forget(RsShared &s);
// Cuts a relative file made longer ahead of its holder's writes back to
// what was written (the holder's hand-over and last close).
void rs_give_back_growth(RsShared &s);
// A call on the file holds the lone state still: the watcher hands the file
// over only between calls, or the call does at its end.
struct RsLoneCall {
  explicit RsLoneCall(RsShared *s);
  ~RsLoneCall();
  RsLoneCall(const RsLoneCall &) = delete;
  RsLoneCall &operator=(const RsLoneCall &) = delete;
  RsShared *s;
  bool held;
};
// Bumped where the process writes relative files other than through
// their handles (a rollback): every size a holder knew is forgotten.
unsigned &rs_size_epoch();
// Takes the gate of a file being joined: at once when free, else marked as
// arriving (on fd) while it waits, so that a holder hands it over.
int rs_gate_arrive(int lock_desc, int fd);

// Per-kind parts of k5_sync (defined beside each kind).
void rel_sync(RsHandle &h, bool to_disk);
void seq_sync(RsHandle &h, bool to_disk);

// Test hook: the pwrite of relative files (null restores the system's).
using RelPwrite = ssize_t (*)(int, const void *, size_t, off_t);
void set_rel_pwrite_for_tests(RelPwrite f);

// Whole-file operations shared by both kinds.
int rs_remove(const char *name);
int rs_rename(const char *old_name, const char *new_name);
int rs_copy(const char *source, const char *target);

}  // namespace keldra
