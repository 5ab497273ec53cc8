// Indexed files: make, open and close, and the files of the process (one
// SharedFile per file, whichever name or handle reaches it).
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "platform/linked/keldra/internal/txlog.h"
#include "platform/linked/keldra/internal/k5ops.h"
#include "platform/linked/keldra/internal/keytext.h"
#include "platform/linked/keldra/internal/remote.h"

extern "C" {
KELDRA_API int k_open_no_index = 0;
KELDRA_API int k_kutil = 0;
KELDRA_API int bKForceOpen = 0;
}

namespace keldra {
namespace {

kordmap<std::pair<dev_t, ino_t>, SharedFile *> g_files;
int g_handles = 0;
// The callers' handle (the public part) -> the library's record.
kmap<const void *, Handle *> g_live;
// The handle last found: a run of calls on one handle skips the table.
const void *g_last = nullptr;
Handle *g_last_handle = nullptr;
// Forks this process came through, counted by a fork handler so that each
// call asks the system for nothing (a process number would cost a system
// call per record).
unsigned g_forks = 0, g_forks_seen = 0;
void count_fork() { g_forks++; }
const int g_fork_handler = pthread_atfork(nullptr, nullptr, count_fork);

void forget_handle(const void *pub) {
  g_live.erase(pub);
  if (g_last == pub) g_last = nullptr;
}

// A child of fork inherits the tables but none of the locks: it starts its
// own (the parent's handles stay the parent's).
void forget_inherited() {
  if (g_forks_seen == g_forks) return;
  g_forks_seen = g_forks;
  g_files.clear();
  g_live.clear();
  g_last = nullptr;
  g_handles = 0;
}
K5QueryRetryFunc g_query_retry = nullptr;
// Files this process made whose names no sync point forced yet: the first
// open of one owes its directory a sync.
kordmap<kstring, bool> g_made;

int write_fresh(int fd, const void *buf, size_t n, off_t off) {
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    ssize_t w = pwrite(fd, p, n, off);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w == 0 ? kDiskFull : errno_to_err(errno);
    p += w;
    n -= static_cast<size_t>(w);
    off += w;
  }
  return kOk;
}

int drop_user(SharedFile &f);

void close_shared(SharedFile *f) {
  park_unlist(*f);
  if (f->lock_desc >= 0) {
    leave_file(*f);
    os_close(f->lock_desc);
  }
  // A parked file found replaced left the table already; another of the
  // same identity may stand there now.
  auto it = g_files.find({f->dev, f->ino});
  if (it != g_files.end() && it->second == f) g_files.erase(it);
  kdelete(f);
}

// Whether name still leads to the file f has open: the same data file and
// the same first index segment (a file made again in place keeps its data
// file's identity, but its index segment is always a new file). The
// descriptors f keeps hold both identities, so none can be reused.
bool same_file(const SharedFile &f, const struct stat &st) {
  if (st.st_dev != f.dev || st.st_ino != f.ino) return false;
  if (f.index_fds.empty() || f.index_fds[0] < 0) return true;
  struct stat now, ours;
  const char *iname = ki_segment_name(f.path.c_str(), K_SEGMENT_INDEX, 0);
  if (!iname || stat(iname, &now) != 0 || fstat(f.index_fds[0], &ours) != 0) return false;
  return now.st_dev == ours.st_dev && now.st_ino == ours.st_ino;
}

// A released parked file joins again as an open does: its slot, and its
// count among the users, under the gate. The next call reads the header
// as after any other process's update. kMissingFile: the name no longer
// leads to this file (removed, renamed, made again).
int rejoin(SharedFile &f) {
  struct stat st;
  if (stat(f.path.c_str(), &st) != 0 || !same_file(f, st)) return kMissingFile;
  int err = lock_gate(f);
  if (err != kOk) return err;
  bool first = true;
  err = join_file(f, false, first);
  if (err == kOk && f.writable) {
    unsigned char h[K_HEADER_SIZE];
    const int fd = f.data_fds[0];
    if (pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) {
      err = kBroken;
    } else {
      set_header_users(h, static_cast<uint16_t>((first ? 0 : header_users(h)) + 1));
      err = disk_write(fd, h, sizeof h, 0);
    }
    if (err != kOk) leave_file(f);
  }
  unlock_gate(f);
  if (err == kOk) f.park.store(kParkNone, std::memory_order_release);
  return err;
}

// The parked file is wanted again (a handle unparked, opened or closed):
// still joined, or joined again. On failure the file stays released.
int take_back(SharedFile &f, bool closing) {
  int parked = kParked;
  if (f.park.compare_exchange_strong(parked, kParkNone, std::memory_order_acq_rel)) return kOk;
  if (parked == kParkNone) return kOk;
  park_wait_releasing(f);
  if (closing) return kOk;
  return rejoin(f);
}

void fill_key_info(SharedFile &f) {
  f.key_info.assign(f.meta.keys.size(), K5KeyInfo{});
  for (size_t k = 0; k < f.meta.keys.size(); ++k) {
    const KeyDef &d = f.meta.keys[k];
    K5KeyInfo &i = f.key_info[k];
    i.height = f.imeta.heights[k];
    i.segments = static_cast<uint8_t>(d.segments);
    i.duplicates = d.dups ? 1 : 0;
    i.size = static_cast<uint16_t>(d.size);
    for (int s = 0; s < d.segments; ++s) {
      i.sizes[s] = d.sizes[s];
      i.offsets[s] = d.offsets[s];
    }
  }
}

// Removes segments a former file of this name left behind.
void remove_segments(const char *name, int from_data) {
  for (int n = from_data; n <= 0xFFFF; ++n) {
    const char *s = ki_segment_name(name, K_SEGMENT_DATA, n);
    if (!s || unlink(s) != 0) break;
  }
  for (int n = 0; n <= 0xFFFF; ++n) {
    const char *s = ki_segment_name(name, K_SEGMENT_INDEX, n);
    if (!s || unlink(s) != 0) break;
  }
  (void)unlink(journal_name(name).c_str());
  (void)unlink(synced_name(name).c_str());
}

// How long a remove, rename or make waits for the parked holders of a file
// to give it up.
constexpr int kParkedWaitMillis = 250;

}  // namespace

// Whether a process (this one or another) has the file open.
// A file of this process whose handles are all parked gives up its slot
// here and counts as not open; one another process keeps parked gives it
// up when its watcher sees this process arrive (every 2 ms): the test is
// made again meanwhile, for a while, unless an exclusive open holds it.
bool in_use(const char *name) {
  forget_inherited();
  struct stat st;
  if (stat(name, &st) != 0) return false;
  if (auto it = g_files.find({st.st_dev, st.st_ino}); it != g_files.end()) {
    SharedFile &f = *it->second;
    int parked = kParked;
    if (f.park.compare_exchange_strong(parked, kParkReleasing, std::memory_order_acq_rel)) {
      park_release(f, false);
    } else if (parked == kParkReleasing) {
      park_wait_releasing(f);
    }
    if (f.park.load(std::memory_order_acquire) != kParkReleased) return true;
  }
  int d = os_open(name, OS_OPEN_RDWR);
  if (d < 0) return false;
  bool busy = os_lock_large(d, kLockBase, kGateByte + 1 - kLockBase, OS_LOCK_TEST) != 0;
  // The arrival mark goes on a descriptor of the system's own, as the
  // watcher looks for it.
  const int k = busy && os_lock_large(d, kExclusiveByte, 1, OS_LOCK_TEST) == 0 ? open(name, O_RDONLY | O_CLOEXEC) : -1;
  if (k >= 0) {
    struct flock l = {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kArrivalByte;
    l.l_len = 1;
    if (fcntl(k, F_SETLK, &l) == 0) {
      for (int waited = 0; busy && waited < kParkedWaitMillis; ++waited) {
        struct timespec pause = {0, 1000 * 1000};
        nanosleep(&pause, nullptr);
        busy = os_lock_large(d, kLockBase, kArrivalByte - kLockBase, OS_LOCK_TEST) != 0 ||
               os_lock_large(d, kArrivalByte + 1, kGateByte - kArrivalByte, OS_LOCK_TEST) != 0;
      }
    }
    close(k);
  }
  os_close(d);
  return busy;
}

SharedFile *open_file_named(const char *name) {
  forget_inherited();
  struct stat st;
  if (stat(name, &st) != 0) return nullptr;
  auto it = g_files.find({st.st_dev, st.st_ino});
  // A released parked file holds no lock another descriptor could drop.
  if (it == g_files.end() || it->second->park.load(std::memory_order_acquire) == kParkReleased) return nullptr;
  return it->second;
}

namespace {

int open_shared(const char *name, const struct stat &st, bool writable, bool exclusive,
                SharedFile *&out, bool &broken) {
  std::unique_ptr<SharedFile, KDeleter> f(knew<SharedFile>("Keldra open file"));
  if (!f) return kNoMemory;
  f->path = name;
  if (auto made = g_made.find(f->path); made != g_made.end()) {
    f->dir_dirty = true;
    g_made.erase(made);
  }
  f->dev = st.st_dev;
  f->ino = st.st_ino;
  f->writable = writable;
  f->no_index = k_open_no_index != 0;
  int err = kOk;
  if (f->fd_for(0, false, err) < 0) return err;
  f->lock_desc = os_open(name, OS_OPEN_RDWR);
  // Marked as arriving until the slot is taken: a process that keeps the
  // gate between its calls hands the file over on seeing it.
  lone_arrive(*f);
  err = lock_gate(*f);
  if (err != kOk) {
    lone_depart(*f);
    if (f->lock_desc >= 0) os_close(f->lock_desc);
    return err;
  }
  bool first = true;
  err = read_meta(*f, true);
  if (err == kOk) err = open_segments(*f);
  if (err == kOk) err = join_file(*f, exclusive, first);
  // Under the gate, "in update" is an updater killed before its last write
  // (an exclusive holder would have refused the join), whoever else has the
  // file open. Its update is undone from the journal while the gate keeps
  // every other opener and updater waiting; they then find the file as it
  // was before that update, marked broken.
  // A machine that stopped with an epoch open (its power lost): the file
  // goes back to its last sync point, then as after a kill.
  bool restored = false;
  if (err == kOk && writable && first) {
    err = guard([&] { return synced_recover(*f, restored); }, static_cast<int>(kNoMemory));
    if (err == kOk && restored) {
      err = read_meta(*f, true);
      if (err == kOk) err = open_segments(*f);
      f->meta.flags = static_cast<uint16_t>(f->meta.flags | kFlagBroken);
      ++f->meta.change;
    }
  }
  if (err == kOk && writable && (f->meta.flags & kFlagInUpdate)) {
    restored = true;
    bool undone = false;
    err = guard([&] { return journal_recover(*f, undone); }, static_cast<int>(kNoMemory));
    if (err == kOk && undone) {
      err = read_meta(*f, true);
      if (err == kOk) err = open_segments(*f);
    }
    f->meta.flags = static_cast<uint16_t>((f->meta.flags & ~kFlagInUpdate) | kFlagBroken);
    ++f->meta.change;  // the processes that keep the file open read it again
  }
  if (err == kOk && writable && first) f->meta.users = 0;
  broken = (f->meta.flags & (kFlagBroken | kFlagInUpdate)) != 0;
  if (err == kOk && writable) {
    ++f->meta.users;
    f->users_write = !restored;
    err = write_header(*f);
    f->users_write = false;
  }
  unlock_gate(*f);
  lone_depart(*f);
  if (err != kOk) {
    leave_file(*f);
    if (f->lock_desc >= 0) os_close(f->lock_desc);
    return err;
  }
  try {
    f->cache.set_capacity(static_cast<size_t>(settings().buffers));
    f->tree_versions.assign(f->meta.keys.size(), 1);
    fill_key_info(*f);
    g_files[{f->dev, f->ino}] = f.get();
  } catch (const std::bad_alloc &) {
    drop_user(*f);
    close_shared(f.release());
    return kNoMemory;
  }
  out = f.release();
  return kOk;
}

int drop_user(SharedFile &f) {
  if (!f.writable) return kOk;
  if (int err = lock_gate(f); err != kOk) return err;
  bool users_only = true;
  if (!f.write_back) {
    FileMeta keep = f.meta;
    if (read_meta(f, false) != kOk) f.meta = keep;
    f.cache.drop_all();
    // A mark found under the gate is another updater's, killed before its
    // last write: its update is undone, as any taker of the gate does,
    // rather than its mark cleared over a half-written update.
    if (f.meta.flags & kFlagInUpdate) {
      bool undone = false;
      int err = guard([&] { return journal_recover(f, undone); }, static_cast<int>(kNoMemory));
      if (err == kOk && undone) err = read_meta(f, false);
      if (err != kOk) {  // the mark stays for the next taker
        unlock_gate(f);
        return kOk;
      }
      f.meta.flags = static_cast<uint16_t>((f.meta.flags & ~kFlagInUpdate) | kFlagBroken);
      users_only = false;
    }
  }
  if (f.meta.users) --f.meta.users;
  f.meta.flags = static_cast<uint16_t>(f.meta.flags & ~kFlagInUpdate);
  f.users_write = users_only;
  if (write_end_header(f, true, true) == kOk) journal_end(f);
  f.users_write = false;
  // The close is a sync point: what this process wrote since the last one
  // is forced, under the gate (nobody writes meanwhile).
  int err = kOk;
  if (synced_pending(f)) {
    err = synced_force(f);
    if (err == kOk) err = synced_close(f);
  }
  unlock_gate(f);
  return err;
}

}  // namespace

Handle *as_handle(void *handle) {
  if (handle && handle == g_last) return g_last_handle;
  auto it = g_live.find(handle);
  if (it == g_live.end()) return nullptr;
  g_last = handle;
  g_last_handle = it->second;
  return it->second;
}

void refresh_public(Handle &h) {
  SharedFile &f = *h.file;
  K5Handle &p = h.pub;
  p.version = static_cast<int16_t>(f.meta.version);
  p.rec_header_len = f.meta.rec_header;
  p.min_rec = static_cast<int32_t>(f.meta.min_rec);
  p.max_rec = static_cast<int32_t>(f.meta.max_rec);
  p.num_keys = static_cast<int32_t>(f.meta.keys.size());
  // The size arrays cover the segments the file has opened: a damaged
  // header may count more, and a reader of the handle walks the arrays by
  // these numbers.
  p.max_data_segment = std::min<int64_t>(f.meta.data_segments, static_cast<int64_t>(f.data_ends.size()) - 1);
  p.max_index_segment = std::min<int64_t>(f.meta.index_segments, static_cast<int64_t>(f.index_sizes.size()) - 1);
  p.data_segment_sizes = f.data_ends.data();
  for (size_t i = 0; i < f.index_ends.size() && i < f.index_sizes.size(); ++i)
    f.index_sizes[i] = static_cast<int32_t>(f.index_ends[i] > INT32_MAX ? INT32_MAX : f.index_ends[i]);
  p.index_segment_sizes = f.index_sizes.data();
  for (size_t k = 0; k < f.key_info.size(); ++k) f.key_info[k].height = f.imeta.heights[k];
  p.keys = f.key_info.data();
  p.first_deleted_pos = static_cast<int32_t>(f.meta.deleted_pos);
  p.first_deleted_seg = static_cast<int16_t>(f.meta.deleted_seg);
  p.first_abandoned_pos = static_cast<int32_t>(f.meta.abandoned_pos);
  p.first_abandoned_seg = static_cast<int16_t>(f.meta.abandoned_seg);
  p.compressed = f.meta.compress ? 1 : 0;
  p.encrypted = f.meta.encrypt ? 1 : 0;
  p.collate = (f.meta.flags & kFlagCollate) ? f.meta.collate : nullptr;
  p.file = &f;
}

int begin_op(SharedFile &f, bool modify) {
  Unmapped unmapped;
  if (f.op_depth++ > 0) return kOk;
  f.op_modified = false;
  // Nobody else can change a file held exclusively: no gate, no re-reading.
  if (f.write_back || f.exclusive_held) {
    if (modify && !(f.meta.flags & kFlagInUpdate)) {
      // What the open writes from now until its next sync or close is one
      // update: a kill undoes it whole.
      int err = journal_begin(f);
      if (err == kOk) {
        f.meta.flags |= kFlagInUpdate;
        err = write_header(f, true);
      }
      if (err != kOk) {
        --f.op_depth;
        return err;
      }
    }
    // Every call but a write that joins the batch sees the batch placed.
    if (!f.pending.empty() && !f.write_call) {
      int err = guard([&] { return drain_pending(f); }, static_cast<int>(kNoMemory));
      if (err != kOk) {
        --f.op_depth;
        return err;
      }
    }
    return kOk;
  }
  // The file's only opener kept the gate since its last call: nobody else
  // can have changed the file, so the header is as it left it.
  // An update it left open goes on: its mark is on the disk already.
  if (lone_enter_call(f)) {
    if (!f.lone_update) f.cache.mark_blocks(f.imeta.block_count);
    f.alone_in_op = true;
    int err = kOk;
    if (modify && !f.lone_update) {
      err = journal_begin(f);
      if (err == kOk) {
        f.meta.flags |= kFlagInUpdate;
        err = write_header(f, true);
      }
      if (err == kOk) {
        f.lone_update = true;
        f.cache.track = true;
      }
    }
    // Every call but a write that joins the batch sees the batch placed; a
    // placement that fails fails the call and the held update with it.
    if (f.write_call && !f.lone_update) f.write_call = false;
    if (err == kOk && !f.pending.empty() && !f.write_call) {
      err = guard([&] { return drain_pending(f); }, static_cast<int>(kNoMemory));
      if (err != kOk && f.pending.lost == kOk) f.pending.lost = err;
      // The placed batch belongs to the held update, whole under its mark:
      // what the call itself changes is what a failure of the call (a read
      // or a rewrite that finds no record) may have left half done.
      // Counting the placement as the call's made such a failure undo the
      // whole held update at the next call.
      if (err == kOk) f.op_modified = false;
    }
    if (err != kOk) {
      f.alone_in_op = false;
      lone_leave_call(f, false);
      --f.op_depth;
    }
    return err;
  }
  // A call that waited here for the watcher's hand-over saw the watcher
  // place and write what the holder held back: those changes are on the
  // disk under the watcher's own header, not this call's to count again.
  f.op_modified = false;
  // The watcher failed to write back what this process held back: the
  // file was handed over marked in update, and the next taker of the gate
  // undoes what the held calls wrote. Said once, by this call.
  if (int lost = f.lone_failed.exchange(0, std::memory_order_acq_rel); lost != kOk) {
    --f.op_depth;
    return lost;
  }
  // A shared call joins no batch (a hand-over placed the lone holder's).
  f.write_call = false;
  int err = lock_gate(f);
  if (err != kOk) {
    --f.op_depth;
    return err;
  }
  f.synced.verify = true;
  unsigned char h[K_HEADER_SIZE];
  uint32_t change = 0;
  ssize_t r = pread(f.data_fds[0], h, sizeof h, 0);
  // An updater holds the gate from its mark "in update" to its last
  // write: a mark seen under the gate is a process killed in between. Its
  // writes reached the disk but not its change count, so what this
  // process holds (pages, chains, segment ends) is read again, and the
  // file is marked broken for the opens that follow.
  const bool whole = r == static_cast<ssize_t>(sizeof h) && header_change(h, change);
  const bool died = whole && header_in_update(h);
  if (!whole) {
    err = kBroken;
  } else if (change != f.meta.change || died) {
    f.cache.drop_all();
    f.index_header_known = false;
    if (died && f.writable) {
      bool undone = false;
      err = guard([&] { return journal_recover(f, undone); }, static_cast<int>(kNoMemory));
    }
    if (err == kOk) err = guard([&] { return read_meta(f, false); }, static_cast<int>(kNoMemory));
    for (uint64_t &v : f.tree_versions) ++v;
    if (err == kOk) err = guard([&] { return open_segments(f); }, static_cast<int>(kNoMemory));
    if (err == kOk && died) {
      f.meta.flags = static_cast<uint16_t>((f.meta.flags & ~kFlagInUpdate) | kFlagBroken);
      f.meta_dirty = true;
    }
  }
  f.cache.mark_blocks(f.imeta.block_count);
  // Every process that may write the file counts itself in the header
  // under the gate before it can lock anything, and it counts itself out
  // only as it closes its last handle (its locks go with its descriptors).
  // An open counts itself without raising the change counter (the others
  // keep their pages), so the count is taken from the disk at every call:
  // the header this update writes carries it on, never the count this
  // process read before that open.
  if (whole) f.meta.users = header_users(h);
  f.alone_in_op = err == kOk && header_users(h) <= (f.writable ? 1 : 0);
  if (err == kOk && modify) err = journal_begin(f);
  if (err == kOk && modify) {
    f.meta.flags |= kFlagInUpdate;
    err = write_header(f, true);
  }
  if (err != kOk) {
    f.alone_in_op = false;
    unlock_gate(f);
    --f.op_depth;
  }
  return err;
}

bool lone_may_hold_back(const SharedFile &f) {
  return f.writable && !f.no_index && !tx_restoring();
}

int end_op(SharedFile &f, bool modify, int result) {
  Unmapped unmapped;
  if (--f.op_depth > 0) return result;
  if (f.write_back || f.exclusive_held) return result;
  bool damaged = result != kOk && result != kDupAltKey && f.op_modified;
  // A lone holder keeps its update open across calls: nobody else can read
  // the file meanwhile, the hand-over, close, sync and commit end it. A kill
  // in between loses the calls since the update began, never more, and
  // leaves the file as it was then.
  if (f.lone_update && !damaged && f.lone.load(std::memory_order_relaxed) == kLoneInCall &&
      !f.lone_wanted.load(std::memory_order_acquire) && lone_may_hold_back(f) &&
      f.cache.prepare_unattended() == kOk) {
    f.alone_in_op = false;
    lone_leave_call(f, true);
    return result;
  }
  const bool held_update = f.lone_update;
  f.lone_update = false;
  f.cache.track = false;
  int err = kOk;
  if (held_update) {
    err = place_lone_batch(f);
    if (err != kOk) damaged = true;
  }
  const bool changed = f.op_modified || f.meta_dirty || held_update;
  if (err == kOk && changed) err = f.cache.flush_all();
  if (modify || changed) {
    // An update that failed after it changed pages keeps its mark: the
    // next process to take the gate undoes it.
    const bool done = !damaged && err == kOk;
    if (done) f.meta.flags = static_cast<uint16_t>(f.meta.flags & ~kFlagInUpdate);
    int e2 = write_end_header(f, done, changed);
    if (err == kOk) err = e2;
    if (done && e2 == kOk) journal_end(f);
  }
  const bool alone = f.alone_in_op, whole = err == kOk && !damaged;
  f.alone_in_op = false;
  // A call that failed gives the gate back either way: the next call reads
  // the header and undoes what the failure left marked.
  if (f.lone.load(std::memory_order_relaxed) == kLoneInCall) lone_leave_call(f, whole);
  else if (!(whole && alone && lone_try_hold(f))) unlock_gate(f);
  if (err != kOk) return err;
  return result;
}

// A lone holder's batch goes into the file before its update ends. One that
// cannot be placed is forgotten: the update keeps its mark, and the next
// taker of the gate undoes it whole, the batch's records with the rest.
// No error words: the watcher places too.
int place_lone_batch(SharedFile &f) {
  PendingWrites &p = f.pending;
  if (p.empty() && p.lost == kOk) return kOk;
  int err = p.lost;
  if (err == kOk) {
    try {
      err = drain_pending(f);
    } catch (const std::bad_alloc &) {
      err = kNoMemory;
    }
  }
  if (err == kOk) err = p.lost;
  if (err != kOk) {
    pending_discard(f);
    // The records went with the batch: the mark stays until the undo.
    f.op_modified = true;
  }
  return err;
}

namespace {

// A sync point of a held update (a lone holder's, an exclusive open's),
// once its pages are written: they are forced before the header that ends
// the update, that header is forced, then the epoch of the synced state's
// images ends. A sync that fails before the header keeps the mark; one
// that fails after it puts the mark back (the journal still holds the
// update): either way the next taker of the gate undoes the update, and
// the file is as at the sync point before.
int force_before_header(SharedFile &f) { return synced_pending(f) ? synced_force(f) : kOk; }

int force_after_header(SharedFile &f, uint32_t change_before) {
  if (!synced_pending(f)) return kOk;
  int err = disk_sync(f.data_fds[0]);
  if (err == kOk) err = synced_close(f);
  if (err != kOk) {
    f.meta.change = change_before;
    f.meta.flags |= kFlagInUpdate;
    (void)write_header(f, true);
  }
  return err;
}

}  // namespace

int end_lone_update(SharedFile &f, bool unattended, bool durable) {
  if (!f.lone_update) {
    if (!durable || !synced_pending(f)) return kOk;
    int err = synced_force(f);
    return err == kOk ? synced_close(f) : err;
  }
  f.lone_update = false;
  f.cache.track = false;
  int err = place_lone_batch(f);
  if (err == kOk) err = f.cache.flush_all();
  if (err == kOk && durable) err = force_before_header(f);
  const bool done = err == kOk;
  if (done) f.meta.flags = static_cast<uint16_t>(f.meta.flags & ~kFlagInUpdate);
  const uint32_t before = f.meta.change;
  int e2 = write_end_header(f, done, true);
  if (done && e2 == kOk && durable) e2 = force_after_header(f, before);
  if (err == kOk) err = e2;
  if (done && e2 == kOk) journal_end(f, unattended);
  return err;
}

int flush_file(SharedFile &f) {
  int err = guard([&] { return drain_pending(f); }, static_cast<int>(kNoMemory));
  if (err == kOk) err = f.cache.flush_all();
  // The header without the mark ends the update: from here a kill keeps
  // every record written so far. A held-back write that failed after its
  // call returned fails the close instead and leaves the mark, so that the
  // next open undoes what the open wrote since its last sync.
  if (err == kOk && f.pending.lost == kOk) err = force_before_header(f);
  const bool done = err == kOk && f.pending.lost == kOk;
  const bool ends = done && (f.meta.flags & kFlagInUpdate);
  if (ends) f.meta.flags = static_cast<uint16_t>(f.meta.flags & ~kFlagInUpdate);
  const uint32_t before = f.meta.change;
  if (err == kOk) err = write_end_header(f, done, ends);
  if (done && err == kOk) err = force_after_header(f, before);
  if (done && err == kOk) journal_end(f);
  if (err == kOk) err = f.pending.lost;
  return err;
}

// A sync point of a file shared with other processes, between calls: every
// update ended under its own header; they are forced under the gate, then
// the epoch ends (unless a dead updater's mark waits for its undo).
int sync_shared(SharedFile &f) {
  if (!f.writable || !synced_pending(f)) return kOk;
  int err = lock_gate(f);
  if (err != kOk) return err;
  err = synced_force(f);
  unsigned char h[K_HEADER_SIZE];
  if (err == kOk) {
    const bool whole = pread(f.data_fds[0], h, sizeof h, 0) == static_cast<ssize_t>(sizeof h);
    if (whole && !header_in_update(h)) err = synced_close(f);
  }
  unlock_gate(f);
  return err;
}

// Writes out the pages that exclusive opens hold back: of every such file,
// or (mass_only) of those open for mass update or bulk addition. With
// durable every file it covers is forced to the disk (a sync point).
int sync_indexed(bool mass_only, bool durable) {
  int first = kOk;
  for (auto &kv : g_files) {
    SharedFile &f = *kv.second;
    bool mass = false;
    for (Handle *h : f.handles) mass = mass || h->mass;
    if (f.write_back && (!mass_only || mass)) {
      int err = flush_file(f);
      if (first == kOk) first = err;
    }
    // What a lone holder held back, whatever the value: a sync that
    // returns has every call before it on the disk.
    const bool held = lone_enter_call(f);
    if (held) {
      int err = end_lone_update(f, false, durable);
      if (first == kOk) first = err;
      lone_leave_call(f, err == kOk);
    }
    if (int lost = f.lone_failed.exchange(0, std::memory_order_acq_rel); lost != kOk && first == kOk) first = lost;
    if (durable && !held && !f.write_back && (!mass_only || mass)) {
      int err = sync_shared(f);
      if (first == kOk) first = err;
    }
  }
  return first;
}

int indexed_handles() {
  forget_inherited();
  return g_handles;
}

K5QueryRetryFunc query_retry() { return g_query_retry; }

}  // namespace keldra

using namespace keldra;

extern "C" {

static int make_impl(const char *name, const char *comment, const char *storage, const char *params,
                       const char *keys, const unsigned char *table) {
  clear_error();
  if (!name || !*name || !params || !keys) return fail(kParamErr);
  if (settings().version != 5) return fail(kNoSupport);
  kvec<unsigned long> sizes, store;
  if (!parse_numbers(params, sizes) || sizes.empty() || !parse_numbers(storage, store)) return fail(kParamErr);
  FileMeta m;
  unsigned long max = sizes[0], min = sizes.size() > 1 ? sizes[1] : 0;
  unsigned long nkeys = sizes.size() > 2 ? sizes[2] : 0;
  if (max < 1 || max > K_MAX_RECORD || min > max) return fail(kParamErr);
  int err = parse_key_list(keys, m.keys);
  if (err != kOk) return fail(err);
  if (nkeys && nkeys != m.keys.size()) return fail(kParamErr);
  for (const KeyDef &k : m.keys)
    for (int s = 0; s < k.segments; ++s)
      if (segment_end(k, s) > max) return fail(kParamErr);
  store.resize(5, 0);
  if (store[3] > 100 || store[4] > 1 || store[0] > 0xFFFF) return fail(kParamErr);
  m.max_rec = static_cast<uint32_t>(max);
  m.min_rec = static_cast<uint32_t>(min);
  m.block_factor = static_cast<uint16_t>(block_factor_for(m.keys, store[0] ? static_cast<int>(store[0]) : 8));
  m.prealloc = static_cast<uint32_t>(store[1]);
  m.extension = static_cast<uint32_t>(store[2]);
  m.compress = static_cast<uint16_t>(store[3]);
  m.encrypt = static_cast<uint16_t>(store[4]);
  m.key_field = m.encrypt ? 1 : 0;
  m.segment_size = segment_size_for_make();
  m.first_pos = description_end(m.keys.size());
  m.file_size = m.first_pos;
  if (comment) std::strncpy(m.comment, comment, 30);
  if (table) {
    std::memcpy(m.collate, table, 256);
    m.flags |= kFlagCollate;
  }
  m.nodes = static_cast<uint32_t>(m.keys.size());
  if (in_use(name)) return fail(kFileLocked);
  int fd = open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno_to_err(errno), errno);
  remove_segments(name, 1);
  unsigned char h[K_HEADER_SIZE];
  encode_header(m, h);
  kvec<unsigned char> d = encode_description(m);
  err = write_fresh(fd, h, sizeof h, 0);
  if (err == kOk) err = write_fresh(fd, d.data(), d.size(), K_HEADER_SIZE);
  close(fd);
  if (err == kOk) {
    int ifd = open(ki_segment_name(name, K_SEGMENT_INDEX, 0), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (ifd < 0) {
      err = errno_to_err(errno);
    } else {
      IndexMeta x;
      x.block_count = static_cast<uint32_t>(m.keys.size());
      for (size_t k = 0; k < m.keys.size(); ++k) {
        x.roots[k] = static_cast<uint32_t>(k);
        x.heights[k] = 1;
        x.built[k] = 1;
      }
      encode_index_header(m, x, h);
      kvec<unsigned char> blocks(m.keys.size() * m.block_factor * 512u, 0);
      err = write_fresh(ifd, h, sizeof h, 0);
      if (err == kOk) err = write_fresh(ifd, blocks.data(), blocks.size(), K_HEADER_SIZE);
      close(ifd);
    }
  }
  if (err != kOk) {
    unlink(name);
    remove_segments(name, 1);
    return fail(err);
  }
  try {
    g_made[name] = true;
  } catch (const std::bad_alloc &) {
    (void)dir_sync(name);  // no room to remember it: forced now
  }
  return 1;
}

KELDRA_API int k5_make(const char *name, const char *comment, const char *storage, const char *params,
                       const char *keys, const unsigned char *table) {
  if (keldra::remote::name(name)) return keldra::remote::k5_make(name, comment, storage, params, keys, table);
  return guard([&] { return make_impl(name, comment, storage, params, keys, table); }, 0);
}

static void *open_impl(const char *name, int mode, const char *params) {
  (void)params;  // the caller compares the sizes and keys itself (info -1, n)
  clear_error();
  forget_inherited();
  if (!name || !*name) return fail_null(kParamErr);
  Settings s = settings();
  if (handle_limit_reached()) return fail_null(kTooManyFiles);
  int amode = mode & K5_MODE_MASK;
  bool exclusive = (mode & K5_EXCLUSIVE) != 0;
  bool writable = amode != 0;
  for (int attempt = 0;; ++attempt) {
    struct stat st;
    if (stat(name, &st) != 0) return fail_null(errno_to_err(errno), errno);
    if (!S_ISREG(st.st_mode)) return fail_null(kMismatch);
    SharedFile *f = nullptr;
    bool broken = false;
    int err = kOk;
    auto it = g_files.find({st.st_dev, st.st_ino});
    // A parked file is taken back first; one that is no longer the file
    // at this name leaves the table to its parked handles, and the name
    // is opened afresh.
    if (it != g_files.end() && take_back(*it->second, false) != kOk) {
      g_files.erase(it);
      it = g_files.end();
    }
    if (it != g_files.end()) {
      f = it->second;
      for (Handle *o : f->handles)
        if (o->exclusive) err = kFileLocked;
      if (exclusive && !f->handles.empty()) err = kFileLocked;
      if (err == kOk && writable && !f->writable) err = kPermission;
      broken = (f->meta.flags & kFlagBroken) != 0;
    } else {
      tx_before_open(name);
      bool can_write = access(name, W_OK) == 0;
      if (writable && !can_write) return fail_null(kPermission);
      err = open_shared(name, st, can_write, exclusive, f, broken);
    }
    if (err == kFileLocked && g_query_retry && attempt < 1000 && g_query_retry(name)) {
      usleep(100000);
      continue;
    }
    if (err != kOk) return fail_null(err);
    if (broken && s.strict && !bKForceOpen) {
      if (f->handles.empty()) {
        drop_user(*f);
        close_shared(f);
      }
      return fail_null(kBroken);
    }
    Handle *h = knew<Handle>("Keldra file handle");
    if (!h) {
      if (f->handles.empty()) {
        drop_user(*f);
        close_shared(f);
      }
      return fail_null(kNoMemory);
    }
    h->file = f;
    h->mode = mode;
    h->access = amode;
    h->exclusive = exclusive;
    h->mass = (mode & K5_MASS_UPDATE) == K5_MASS_UPDATE;
    h->bulk = (mode & K5_BULK) == K5_BULK && writable;
    h->multiple = (mode & K5_MULTIPLE_LOCKS) != 0;
    h->cursor.state = Cursor::kStart;
    try {
      g_live[&h->pub] = h;
      f->handles.push_back(h);
    } catch (const std::bad_alloc &) {
      forget_handle(&h->pub);
      kdelete(h);
      if (f->handles.empty()) {
        drop_user(*f);
        close_shared(f);
      }
      return fail_null(kNoMemory);
    }
    if (exclusive && writable) f->write_back = true;
    if (h->bulk)
      for (size_t k = 1; k < f->meta.keys.size(); ++k) f->imeta.built[k] = 0;
    ++g_handles;
    refresh_public(*h);
    if (broken) set_error(kNoticeBroken);
    return &h->pub;
  }
}

KELDRA_API void *k5_open(const char *name, int mode, const char *params) {
  if (keldra::remote::name(name)) return keldra::remote::k5_open(name, mode, params);
  return guard([&] { return open_impl(name, mode, params); }, static_cast<void *>(nullptr));
}

static int close_impl(void *handle) {
  clear_error();
  Handle *h = as_handle(handle);
  if (!h) return fail(kParamErr);
  SharedFile *f = h->file;
  if (h->parked) {
    (void)take_back(*f, true);
    h->parked = false;
    --f->parked_handles;
  }
  // Released: the process holds nothing of the file, and counts itself
  // among its users no more (the other parked handles stay so).
  if (f->park.load(std::memory_order_acquire) == kParkReleased) {
    unlock_all(*h);
    tx_closing(*h, f->handles.size() == 1);
    f->handles.erase(std::find(f->handles.begin(), f->handles.end(), h));
    forget_handle(&h->pub);
    kdelete(h);
    --g_handles;
    if (f->handles.empty()) close_shared(f);
    return 1;
  }
  // The file's lone state stays still while the close changes its locks.
  const bool held = lone_enter_call(*f);
  // A close that returns has every call before it on the disk, forced
  // there.
  const bool last = f->handles.size() == 1;
  int err = held ? end_lone_update(*f, false, true) : f->lone_failed.exchange(0, std::memory_order_acq_rel);
  if (err == kOk && !held && !last && !f->write_back) err = sync_shared(*f);
  if (h->bulk && err == kOk) err = build_pending(*h);
  unlock_all(*h);
  tx_closing(*h, f->handles.size() == 1);
  for (size_t i = 0; i < f->handles.size(); ++i)
    if (f->handles[i] == h) {
      f->handles.erase(f->handles.begin() + static_cast<long>(i));
      break;
    }
  forget_handle(&h->pub);
  kdelete(h);
  --g_handles;
  // A write-back that failed leaves the mark for the next taker of the gate.
  const bool lost = err != kOk && (held || f->lone_update);
  if (!f->handles.empty() && held) lone_leave_call(*f, err == kOk);
  if (!f->handles.empty() && f->parked_handles == f->handles.size()) f->park.store(kParked, std::memory_order_release);
  if (f->handles.empty()) {
    lone_forget(*f);
    if (f->write_back) {
      int e2 = flush_file(*f);
      if (err == kOk) err = e2;
    }
    if (!lost && (err == kOk || !f->write_back)) {
      const int e3 = drop_user(*f);
      if (err == kOk) err = e3;
    }
    close_shared(f);
  }
  if (err != kOk) return fail(err);
  return 1;
}

KELDRA_API int k5_close(void *handle) {
  if (keldra::remote::handle(handle)) return keldra::remote::k5_close(handle);
  return guard([&] { return close_impl(handle); }, 0);
}

// Park and a successful unpark leave the error words as they were: a caller
// parks after its calls, whose status it may still report. Both run at
// every request of a middleware cursor, so they cost no more than a look.
static int park_impl(void *handle) {
  Handle *h = as_handle(handle);
  if (!h) return fail(kParamErr);
  SharedFile &f = *h->file;
  // An exclusive open keeps the file: nobody else may have it meanwhile.
  if (h->parked || f.write_back || f.exclusive_held) return 1;
  if (!h->held.empty()) {
    LoneScope still(f);
    unlock_all(*h);
  }
  h->parked = true;
  if (++f.parked_handles == f.handles.size() && park_watch(f)) f.park.store(kParked, std::memory_order_release);
  return 1;
}

static int unpark_impl(void *handle) {
  Handle *h = as_handle(handle);
  if (!h) return fail(kParamErr);
  if (!h->parked) return 1;
  SharedFile &f = *h->file;
  if (f.park.load(std::memory_order_relaxed) != kParkNone)
    if (int err = take_back(f, false); err != kOk) return fail(err);
  h->parked = false;
  --f.parked_handles;
  return 1;
}

// A remote file's server keeps the file: its handles are not parked.
KELDRA_API int k5_park(void *handle) {
  if (!as_handle(handle) && keldra::remote::handle(handle)) return 1;
  return guard([&] { return park_impl(handle); }, 0);
}

KELDRA_API int k5_unpark(void *handle) {
  if (!as_handle(handle) && keldra::remote::handle(handle)) return 1;
  return guard([&] { return unpark_impl(handle); }, 0);
}

KELDRA_API K5QueryRetryFunc k5_register_query_retry(K5QueryRetryFunc routine) {
  K5QueryRetryFunc old = g_query_retry;
  g_query_retry = routine;
  return old;
}

// -1 everything to the disk; 0 what exclusive opens hold back; 1 only
// what mass-update opens hold back; 2 remote files (the client's slot 13,
// which sends the value on every cached connection). Other values act as 0.
KELDRA_API void k5_sync(int value) {
  if (value == 2) keldra::remote::k5_sync_remote();
  forget_inherited();
  if (value == 2) return;
  // The call has no result: a write-back that failed is said through the
  // error words (the caller's status), success clears them.
  const int err = sync_indexed(value == 1, true);
  relseq_sync(value);
  if (err != kOk) set_error(err);
  else clear_error();
}

KELDRA_API void k5_exit(int status) {
  (void)status;
  forget_inherited();
  (void)sync_indexed(false, false);
  relseq_sync(0);
}

KELDRA_API int k5_remove(const char *name) {
  if (keldra::remote::name(name)) return keldra::remote::k5_remove(name);
  clear_error();
  if (!name) return fail(kParamErr);
  int err = file_kind(name);
  if (err != kOk) return fail(err);
  if (in_use(name)) return fail(kFileLocked);
  if (unlink(name) != 0) return fail(errno_to_err(errno), errno);
  remove_segments(name, 1);
  return 1;
}

}  // extern "C"
