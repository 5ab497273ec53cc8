// The transaction-state words and the transaction log.
//
// One log per process, <LOG_DIR>/<LOG_FILE>.<pid>.tlog, made at the first
// before-image a transaction keeps. The process holds a write lock on the
// log's first byte while it lives, so that another process can tell the log
// of a dead process from a live one. The log is a 16-byte header and
// records [length][checksum][body]; bodies are 'B' (the transaction's
// generation), 'F' (file number, the file's full name), 'I' (file number,
// the primary key's state before a change: present or not, and the record),
// 'R' (a relative slot's bytes) and 'C' (the commit mark). Records are
// gathered in a buffer of LOG_BUFFER_SIZE and written in one piece: at the
// commit, when the buffer fills, and before any byte of a file reaches the
// disk (`tx_log_write_ahead`), so every image is in the log before the
// change it covers; a record cut short by a death is the last one, and its
// change never happened. Each transaction writes its records from the
// start of the log, its 'B' first; the records after it carry checksums
// seeded with its generation, so what an earlier, longer transaction left
// beyond them ends the reading. A committed transaction's log is left as it
// is (its commit mark says there is nothing to undo); one rolled back is
// emptied. Undoing sets each key back to its logged state, from the last
// image to the first, so an undo that itself dies half-way can run again
// from the start.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "kelmo/config.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "keldra/keldra.h"
#include "platform/linked/keldra/internal/k5ops.h"
#include "platform/linked/keldra/internal/rsfile.h"
#include "platform/linked/keldra/internal/txlog.h"
#include "support/stdlib/internal/endian.h"

namespace keldra {
namespace {

short g_in_transaction = 0;
short g_implied_transaction = 0;
short g_in_commit = 0;

constexpr char kMagic[12] = {'K', 'E', 'L', 'D', 'R', 'A', 'T', 'X', 'L', 'O', 'G', '1'};
constexpr long kHeader = 16;
constexpr uint8_t kScrambled = 0x80;  // body type bit: the rest is scrambled
// The state byte of an indexed image: the record was there (else the key
// alone follows); by number: a 32-bit duplicate number comes first.
constexpr uint8_t kImagePresent = 1, kImageByNumber = 2;

struct TxFile {
  SharedFile *file = nullptr;  // null once the file closed
  RsShared *rel = nullptr;     // a relative file's record, null once closed
  dev_t dev = 0;
  ino_t ino = 0;
  uint32_t number = 0;
};

struct TxLock {
  SharedFile *file = nullptr;
  uint64_t addr = 0;
};

struct RelLock {  // a relative record held for the transaction
  RsShared *file = nullptr;
  uint64_t number = 0;
};

// A primary key deleted by the transaction: locked by its hash, so that
// no handle writes the key again before the transaction ends (a rollback
// would find another's record under it).
struct KeyLock {
  SharedFile *file = nullptr;
  uint32_t hash = 0;
  Handle *owner = nullptr;
};

struct Log {
  pid_t pid = 0;
  int fd = -1;
  kstring path;
  long end = 0;          // bytes of the transaction written; the buffer follows
  kvec<unsigned char> buf;  // records not yet written
  kvec<unsigned char> body;  // the body of the image being made
  size_t buf_limit = 64 * 1024;
  uint32_t generation = 0;  // of the transaction under way
  bool begun = false;       // its 'B' record is in the log or the buffer
  long images = 0;       // images of the transaction under way
  bool committed = false;  // commit mark written, end of commit to come
  kvec<TxFile> files;
  kvec<TxLock> locks;
  kvec<KeyLock> keys;
  kvec<RelLock> rel_locks;
  uint32_t next_number = 1;
  // LOG_ENCRYPTION and LOGGING, read at the first image of a transaction.
  bool scramble = false;
  bool sync = false;
};

Log g_log;
// Guards the buffer, the log's end and its descriptor against the lone
// opener's watcher, which writes the buffer out before a held page of a
// file it hands over (tx_log_write_ahead off the program's thread). The
// program's thread changes them only under it; the watcher only writes
// what the buffer holds. Never held across a wait on another process.
std::mutex g_buf_mu;
// The process's number, kept by a fork handler so that the calls of every
// statement ask the system for nothing.
pid_t g_pid = getpid();
void after_fork() { g_pid = getpid(); }
const int g_fork_handler = pthread_atfork(nullptr, nullptr, after_fork);

bool g_restoring = false;   // undoing: the operations keep no images
bool g_recovering = false;  // recovering: opens look for no logs
// Owner of the transaction's locks whose handle closed: not a handle of
// any caller, so every handle finds them locked by another.
// Raises a flag for its lifetime, also when memory runs out inside.
struct Raised {
  bool &flag;
  explicit Raised(bool &f) : flag(f) { flag = true; }
  ~Raised() { flag = false; }
  Raised(const Raised &) = delete;
  Raised &operator=(const Raised &) = delete;
};

Handle g_orphan;
RsHandle g_rel_orphan;

// -------------------------------------------------------------- settings
bool setting_bool(const char *name) { return ACGetType(name, 0) != 0 && ACGetValueBool(name, 0) != 0; }

kstring setting_text(const char *name) {
  if (ACGetType(name, 0) == 0) return kstring();
  const char *v = ACGetValueString(name, 0);
  return v ? kstring(v) : kstring();
}

kstring log_dir() {
  kstring d = setting_text("LOG_DIR");
  if (!d.empty()) return d;
  const char *e = getenv("A_TMPDIR");
  if (!e || !*e) e = getenv("TMPDIR");
  if (!e || !*e) e = ".";
  return kstring(e);
}

// The logs' name prefix: LOG_FILE without any directory part.
kstring log_prefix() {
  kstring p = setting_text("LOG_FILE");
  size_t slash = p.rfind('/');
  if (slash != kstring::npos) p = p.substr(slash + 1);
  return p.empty() ? kstring("keldra") : p;
}

size_t read_chunk() {
  long kib = ACGetType("LOG_BUFFER_SIZE", 0) ? ACGetValueLong("LOG_BUFFER_SIZE", 0) : 0;
  if (kib <= 0) kib = 64;
  if (kib > 16384) kib = 16384;
  return static_cast<size_t>(kib) * 1024;
}

// ------------------------------------------------------------- encoding
void put32(kvec<unsigned char> &b, uint32_t v) {
  unsigned char w[4];
  kelmo::store_be32(w, v);
  b.insert(b.end(), w, w + 4);
}
uint32_t get32(const unsigned char *p) { return kelmo::load_be32(p); }
constexpr uint32_t kSeed = 2166136261u;
uint32_t checksum(const unsigned char *p, size_t n, uint32_t seed = kSeed) {
  uint32_t h = seed;
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}
// The checksum seed of the records after a transaction's 'B' record
// (generation 0: a log without one, as logs were before the buffer).
uint32_t generation_seed(uint32_t generation) { return kSeed ^ (generation * 0x9E3779B1u); }

void set_log_error(int log_error, int os_errno = 0) {
  *Astdlib_f_log_errno() = static_cast<short>(log_error);
  if (log_error == 5) {
    *Astdlib_f_int_errno() = os_errno;
    errno = os_errno;
  }
}

// A log's lock: a write lock on its first byte, held by its process and by
// a recovery.
struct flock log_lock() {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 1;
  return l;
}

bool lock_log(int fd) {
  struct flock l = log_lock();
  return fcntl(fd, F_SETLK, &l) == 0;
}

// Whether another process holds the lock of the log open as fd (l: who).
bool log_held(int fd, struct flock &l) {
  l = log_lock();
  return fcntl(fd, F_GETLK, &l) != 0 || l.l_type != F_UNLCK;
}

// --------------------------------------------------------------- reading
struct Image {
  uint32_t number = 0;
  bool present = false;
  // The image is of the key's record of duplicate number seq (a primary
  // key with duplicates), not of the key's first record.
  bool by_number = false;
  uint32_t seq = 0;
  bool relative = false;  // record: the slot's bytes as they were
  uint64_t offset = 0;    // of the relative slot
  kvec<unsigned char> record;
};

struct Contents {
  kvec<std::pair<uint32_t, kstring>> files;
  kvec<Image> images;
  bool committed = false;
};

// Reads the records of a log; a record cut short or damaged ends it.
int read_log(int fd, Contents &c) {
  kvec<unsigned char> all;
  kvec<unsigned char> chunk(read_chunk());
  off_t off = 0;
  for (;;) {
    ssize_t n = pread(fd, chunk.data(), chunk.size(), off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    all.insert(all.end(), chunk.begin(), chunk.begin() + n);
    off += n;
  }
  if (all.size() < static_cast<size_t>(kHeader) || std::memcmp(all.data(), kMagic, sizeof kMagic) != 0)
    return 0;  // made but never written: nothing to undo
  size_t at = kHeader;
  uint32_t seed = kSeed;
  while (at + 8 <= all.size()) {
    uint32_t len = get32(&all[at]), sum = get32(&all[at + 4]);
    if (len == 0 || at + 8 + len > all.size()) break;
    unsigned char *b = &all[at + 8];
    // The transaction's 'B' record opens the log, under the plain seed.
    const bool opening = at == kHeader && len == 5 && b[0] == 'B';
    if (checksum(b, len, opening ? kSeed : seed) != sum) break;
    at += 8 + len;
    uint8_t type = b[0];
    if (type & kScrambled) descramble(b + 1, len - 1, static_cast<uint8_t>(len));
    type = static_cast<uint8_t>(type & ~kScrambled);
    if (opening) {
      seed = generation_seed(get32(b + 1));
    } else if (type == 'C') {
      c.committed = true;
    } else if (type == 'F' && len >= 5) {
      c.files.push_back({get32(b + 1), kstring(reinterpret_cast<char *>(b + 5), len - 5)});
    } else if (type == 'I' && len >= 6 && (!(b[5] & kImageByNumber) || len >= 10)) {
      Image im;
      im.number = get32(b + 1);
      im.present = (b[5] & kImagePresent) != 0;
      im.by_number = (b[5] & kImageByNumber) != 0;
      const size_t from = im.by_number ? 10 : 6;
      if (im.by_number) im.seq = get32(b + 6);
      im.record.assign(b + from, b + len);
      c.images.push_back(std::move(im));
    } else if (type == 'R' && len >= 13) {
      Image im;
      im.number = get32(b + 1);
      im.relative = true;
      im.offset = (uint64_t{get32(b + 5)} << 32) | get32(b + 9);
      im.record.assign(b + 13, b + len);
      c.images.push_back(std::move(im));
    } else {
      break;
    }
  }
  return 0;
}

// --------------------------------------------------------------- undoing
struct Opened {
  uint32_t number = 0;
  void *handle = nullptr;
  int fd = -1;  // a relative file's
  bool borrowed = false;  // a caller's handle of a file open exclusively
  Cursor cursor;
  bool past_end = false;
};

// A writable handle of this process on the file of the transaction's file
// number, or null.
Handle *own_handle(uint32_t number) {
  for (const TxFile &t : g_log.files)
    if (t.number == number && t.file)
      for (Handle *h : t.file->handles)
        if (h->access == 1 || h->access == 2) return h;
  return nullptr;
}

// Sets each key back to its image, last image first. own: the images are
// this process's, whose locks the undoing handle takes over. kOk or the
// file error.
int undo(const Contents &c, bool own) {
  kvec<Opened> opened;
  kvec<uint32_t> gone;  // file numbers whose file no longer exists
  int err = kOk;
  Raised restoring(g_restoring);
  for (size_t i = c.images.size(); i-- > 0 && err == kOk;) {
    const Image &im = c.images[i];
    if (std::find(gone.begin(), gone.end(), im.number) != gone.end()) continue;
    void *ph = nullptr;
    int fd = -1;
    for (const Opened &o : opened)
      if (o.number == im.number) {
        ph = o.handle;
        fd = o.fd;
      }
    if (im.relative) {
      if (fd < 0) {
        const kstring *path = nullptr;
        for (const auto &f : c.files)
          if (f.first == im.number) path = &f.second;
        if (!path) {
          err = kBroken;
          break;
        }
        fd = open(path->c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
          gone.push_back(im.number);
          continue;
        }
        if (fd < 0) {
          err = errno_to_err(errno);
          break;
        }
        Opened o;
        o.number = im.number;
        o.fd = fd;
        opened.push_back(o);
      }
      ++rs_size_epoch();  // a lone holder's idea of the file's end is gone
      // A slot that was empty (or beyond the end) becomes empty again.
      static const unsigned char empty[5] = {};
      const unsigned char *bytes = im.record.size() >= 5 && im.record[0] == 1 ? im.record.data() : empty;
      size_t n = bytes == empty ? sizeof empty : im.record.size();
      if (pwrite(fd, bytes, n, static_cast<off_t>(im.offset)) != static_cast<ssize_t>(n))
        err = errno ? errno_to_err(errno) : kDiskFull;
      continue;
    }
    if (!ph) {
      const kstring *path = nullptr;
      for (const auto &f : c.files)
        if (f.first == im.number) path = &f.second;
      if (!path) {
        err = kBroken;
        break;
      }
      ph = k5_open(path->c_str(), 2 | K5_MULTIPLE_LOCKS, nullptr);
      Handle *mine = !ph && own && *Astdlib_f_errno() == kFileLocked ? own_handle(im.number) : nullptr;
      if (!ph && !mine && *Astdlib_f_errno() == kMissingFile) {
        gone.push_back(im.number);  // removed since: nothing left to undo in it
        continue;
      }
      if (!ph && !mine) {
        err = *Astdlib_f_errno();
        break;
      }
      Opened o;
      o.number = im.number;
      if (mine) {  // open exclusively here: undo through that handle
        ph = &mine->pub;
        o.borrowed = true;
        o.cursor = mine->cursor;
        o.past_end = mine->past_end;
      }
      o.handle = ph;
      opened.push_back(o);
      Handle *h = as_handle(ph);
      if (own)
        for (const TxLock &l : g_log.locks)
          if (l.file == h->file) {
            auto it = h->file->locks.find(l.addr);
            if (it != h->file->locks.end()) it->second = h;
          }
    }
    Handle *h = as_handle(ph);
    kvec<char> buf(static_cast<size_t>(h->file->meta.max_rec) + 1, 0);
    std::memcpy(buf.data(), im.record.data(), std::min(im.record.size(), buf.size()));
    kvec<char> probe(buf);
    // An image by duplicate number sets that record of the key: the others
    // of the key are other operations' (or nobody's) to set.
    h->dup_target = im.by_number ? im.seq : 0;
    int found = k5_read(ph, probe.data(), 0);
    if (!found && *Astdlib_f_errno() != kNotFound) {
      h->dup_target = 0;
      err = *Astdlib_f_errno();
      break;
    }
    int ok = 1;
    if (im.present)
      ok = found ? k5_rewrite(ph, buf.data(), static_cast<int>(im.record.size()))
                 : k5_write(ph, buf.data(), static_cast<int>(im.record.size()));
    else if (found)
      ok = k5_delete(ph, probe.data());
    h->dup_target = 0;
    if (!ok) err = *Astdlib_f_errno();
  }
  restoring.flag = false;
  for (const Opened &o : opened) {
    if (o.fd >= 0) {
      // Kept while the file is open here: closing it would drop our locks.
      rs_discard_fd(o.fd);
      continue;
    }
    Handle *h = as_handle(o.handle);
    if (own && h)
      for (const TxLock &l : g_log.locks)
        if (l.file == h->file) {
          auto it = h->file->locks.find(l.addr);
          if (it != h->file->locks.end() && it->second == h) it->second = &g_orphan;
        }
    if (o.borrowed) {
      h->cursor = o.cursor;
      h->past_end = o.past_end;
      continue;
    }
    k5_unlock(o.handle);
    if (!k5_close(o.handle) && err == kOk) err = *Astdlib_f_errno();
  }
  return err;
}

bool is_log_name(const char *name, const kstring &prefix) {
  size_t n = std::strlen(name), p = prefix.size();
  return n > p + 6 && std::strncmp(name, prefix.c_str(), p) == 0 && name[p] == '.' &&
         std::strcmp(name + n - 5, ".tlog") == 0;
}

// Whether the lock on the log at path (open as fd), held by process
// `holder`, is a recovery's: the log names another process, in its name
// and its header alike.
bool recovered_by(int fd, const kstring &path, pid_t holder) {
  unsigned char h[kHeader];
  if (pread(fd, h, kHeader, 0) != kHeader || std::memcmp(h, kMagic, sizeof kMagic) != 0) return false;
  const uint32_t owner = kelmo::load_be32(h + 12);
  const size_t end = path.size() - 5, dot = path.rfind('.', end - 1);
  if (dot == kstring::npos || owner == 0) return false;
  const kstring number = path.substr(dot + 1, end - dot - 1);
  return number == std::to_string(owner).c_str() && static_cast<pid_t>(owner) != holder;
}

// Waits until the process recovering the log at path lets go of it.
void wait_for_recovery(const char *path) {
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct flock l = log_lock();
  while (fcntl(fd, F_SETLKW, &l) != 0 && errno == EINTR) {
  }
  close(fd);  // another process's log: closing drops only the lock just taken
}

// Recovers the log at path when its process is dead; false when it lives.
// kOk, or the file error of a failed undo (the log then stays).
int recover_log(const char *path, bool &dead) {
  dead = false;
  int fd;
  for (;;) {
    fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return kOk;  // gone meanwhile
    if (lock_log(fd)) {
      // Locked after another process's recovery ended and removed it: the
      // undo is done, and doing it again would undo changes made since.
      struct stat opened, named;
      if (fstat(fd, &opened) == 0 && stat(path, &named) == 0 && opened.st_ino == named.st_ino &&
          opened.st_dev == named.st_dev)
        break;
      close(fd);
      return kOk;
    }
    // Taken since it was found free: by its own process (alive after all),
    // or by another one recovering it, whose undo must end before this
    // process goes on to open a file the log names.
    struct flock l;
    const bool held = log_held(fd, l) && l.l_type != F_UNLCK;
    const bool recovery = held && recovered_by(fd, path, l.l_pid);
    close(fd);  // another process's log: no lock of ours on it
    if (held && !recovery) return kOk;
    if (recovery) wait_for_recovery(path);
  }
  dead = true;
  Contents c;
  int err = kOk;
  try {
    int os = read_log(fd, c);
    if (os != 0) err = errno_to_err(os);
    if (err == kOk && !c.committed && !c.images.empty()) err = undo(c, false);
  } catch (const std::bad_alloc &) {
    err = kNoMemory;
  }
  if (err == kOk) unlink(path);
  close(fd);
  return err;
}

// What a scan of the log directory left there: the logs of live processes
// (paths) and, for each dead process's log it did not recover because it
// names other files, the files it names; whether all of it is known (no
// log that could not be read or recovered).
struct Seen {
  kvec<kstring> live;
  kvec<kvec<kstring>> dead_files;
  bool complete = true;
};

// Recovers every dead process's log in the log directory (for_file: only
// those naming it, unless null). kOk or the first failure.
int recover_dead(const char *for_file, Seen *seen = nullptr) {
  if (g_recovering) return kOk;
  kstring dir = log_dir(), prefix = log_prefix();
  kvec<kstring> names;
  {
    std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir.c_str()), closedir);
    if (!d) return kOk;  // no logs, nothing to recover
    while (struct dirent *e = readdir(d.get()))
      if (is_log_name(e->d_name, prefix)) names.push_back(dir + "/" + e->d_name);
  }
  int first = kOk;
  Raised recovering(g_recovering);
  for (const kstring &p : names) {
    if (p == g_log.path && g_log.pid == g_pid) continue;
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock l;
    bool alive = log_held(fd, l);
    // A log locked by another process than its own is being recovered:
    // this one waits for the recovery to end, then looks again (the log is
    // gone, or left by a recovery that failed, which another process may
    // be recovering by now).
    while (alive && l.l_type != F_UNLCK && recovered_by(fd, p, l.l_pid)) {
      close(fd);
      wait_for_recovery(p.c_str());
      fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      alive = log_held(fd, l);
    }
    if (fd < 0) continue;  // gone with its recovery
    bool names_it = for_file == nullptr;
    if (!alive && !names_it) {
      Contents c;
      if (read_log(fd, c) == 0) {
        kvec<kstring> files;
        for (const auto &f : c.files) {
          if (f.second == for_file) names_it = true;
          files.push_back(f.second);
        }
        if (seen && !names_it) seen->dead_files.push_back(files);
      } else if (seen) {
        seen->complete = false;
      }
    }
    close(fd);  // another process's log: closing drops none of our locks
    if (alive && seen) seen->live.push_back(p);
    if (alive || !names_it) continue;
    bool dead = false;
    int err = recover_log(p.c_str(), dead);
    if (first == kOk) first = err;
    if (err != kOk && seen) seen->complete = false;
  }
  return first;
}

// What the last scan before an open found, so that the next open scans
// again only when something may have changed: a log was made or moved into
// the directory (the directory is watched), or a process whose log it saw
// alive let go of it (its descriptor kept for the test). A dead process's
// log that names other files is remembered with those files. Without a
// watch every open scans.
struct ScanCache {
  pid_t pid = 0;
  kstring dir, prefix;
  int watch = -1;  // the inotify descriptor on dir
  bool valid = false;
  kvec<int> live;  // descriptors of the live processes' logs
  kvec<kvec<kstring>> dead_files;
};
ScanCache g_scan;
std::mutex g_scan_mu;

void forget_scan(bool keep_watch) {
  // Other processes' logs: closing drops none of our locks (a recovery
  // locks through a descriptor of its own).
  for (int fd : g_scan.live) close(fd);
  g_scan.live.clear();
  g_scan.dead_files.clear();
  g_scan.valid = false;
  if (!keep_watch && g_scan.watch >= 0) {
    close(g_scan.watch);
    g_scan.watch = -1;
  }
}

// Whether the watch saw a log made or moved into the directory, or lost
// the directory itself (then the watch goes).
bool watch_saw_change() {
  alignas(struct inotify_event) char buf[4096];
  bool changed = false;
  for (;;) {
    ssize_t n = read(g_scan.watch, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more
    for (char *p = buf; p < buf + n;) {
      const auto *e = reinterpret_cast<const struct inotify_event *>(p);
      if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        changed = true;
        if (!(e->mask & IN_Q_OVERFLOW)) forget_scan(false);
        if (g_scan.watch < 0) return true;
      } else if (e->len > 0 && is_log_name(e->name, g_scan.prefix)) {
        changed = true;
      }
      p += sizeof(struct inotify_event) + e->len;
    }
  }
  return changed;
}

// Whether the last scan still stands for an open of file (its real path
// made on demand into full).
bool scan_stands(const char *name, const kstring &dir, const kstring &prefix, char *full, bool &have_full) {
  if (!g_scan.valid || g_scan.pid != g_pid || g_scan.dir != dir || g_scan.prefix != prefix) return false;
  if (watch_saw_change()) return false;
  struct flock l;
  for (int fd : g_scan.live)
    if (!log_held(fd, l)) return false;
  if (!g_scan.dead_files.empty()) {
    if (!realpath(name, full)) return true;  // as a scan would: nothing to do
    have_full = true;
    for (const auto &files : g_scan.dead_files)
      for (const kstring &f : files)
        if (f == full) return false;
  }
  return true;
}

// ---------------------------------------------------------------- writing
void forget_inherited() {
  pid_t now = g_pid;
  if (g_log.pid == now) return;
  if (g_log.fd >= 0) close(g_log.fd);  // the parent's: our closing drops none of its locks
  g_log = Log();
  g_log.pid = now;
}

// Adds a record to the buffer (before the first, the transaction's 'B'),
// writing the buffer out when it is full. 0 or an OS errno.
int flush_locked();
void add_record(uint8_t type, const unsigned char *payload, size_t n, uint32_t seed) {
  kvec<unsigned char> &b = g_log.buf;
  const uint32_t len = static_cast<uint32_t>(n + 1);
  const size_t at = b.size();
  b.resize(at + 9 + n);
  kelmo::store_be32(&b[at], len);
  bool scrambled = g_log.scramble && type != 'B';
  b[at + 8] = static_cast<unsigned char>(type | (scrambled ? kScrambled : 0));
  if (n) std::memcpy(&b[at + 9], payload, n);
  if (scrambled) scramble(&b[at + 9], n, static_cast<uint8_t>(len));
  kelmo::store_be32(&b[at + 4], checksum(&b[at + 8], len, seed));
}

int append(uint8_t type, const kvec<unsigned char> &payload) {
  std::lock_guard<std::mutex> hold(g_buf_mu);
  if (!g_log.begun) {
    if (++g_log.generation == 0) g_log.generation = 1;
    unsigned char gen[4];
    kelmo::store_be32(gen, g_log.generation);
    add_record('B', gen, sizeof gen, kSeed);
    g_log.begun = true;
  }
  add_record(type, payload.data(), payload.size(), generation_seed(g_log.generation));
  g_tx_log_pending.store(true, std::memory_order_relaxed);
  return g_log.buf.size() >= g_log.buf_limit ? flush_locked() : 0;
}

// Writes the buffer at the log's end, with g_buf_mu held. On failure the
// buffer stays (and with it the block on every file write) and the log is
// cut back to its end.
int flush_locked() {
  size_t done = 0;
  const kvec<unsigned char> &b = g_log.buf;
  while (done < b.size()) {
    ssize_t w = pwrite(g_log.fd, b.data() + done, b.size() - done, g_log.end + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int e = w == 0 ? ENOSPC : errno;
      (void)ftruncate(g_log.fd, g_log.end);
      return e;
    }
    done += static_cast<size_t>(w);
  }
  g_log.end += static_cast<long>(b.size());
  g_log.buf.clear();
  g_tx_log_pending.store(false, std::memory_order_relaxed);
  return 0;
}

int flush_log() {
  std::lock_guard<std::mutex> hold(g_buf_mu);
  return flush_locked();
}

// Where the next record goes: what a failed operation cuts its image back to.
long log_position() {
  std::lock_guard<std::mutex> hold(g_buf_mu);
  return g_log.end + static_cast<long>(g_log.buf.size());
}

// Takes the log back to mark (a position of log_position()).
bool cut_log(long mark) {
  std::lock_guard<std::mutex> hold(g_buf_mu);
  if (mark >= g_log.end) {
    g_log.buf.resize(static_cast<size_t>(mark - g_log.end));
  } else {
    if (ftruncate(g_log.fd, mark) != 0) return false;
    g_log.end = mark;
    g_log.buf.clear();
  }
  g_tx_log_pending.store(!g_log.buf.empty(), std::memory_order_relaxed);
  return true;
}

// Makes the process's log (an OS errno on failure). A log left under our
// number by a dead process of the same number is recovered first.
int ensure_log() {
  forget_inherited();
  if (g_log.fd >= 0) return 0;
  char pid[32];
  std::snprintf(pid, sizeof pid, ".%ld.tlog", static_cast<long>(getpid()));
  kstring path = log_dir() + "/" + log_prefix() + pid;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  if (!lock_log(fd)) {
    close(fd);
    return EAGAIN;
  }
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    Contents c;
    int err = kOk;
    try {
      Raised recovering(g_recovering);
      err = read_log(fd, c) == 0 && !c.committed && !c.images.empty() ? undo(c, false) : kOk;
    } catch (const std::bad_alloc &) {
      err = kNoMemory;
    }
    if (err != kOk) {
      close(fd);
      return EIO;
    }
  }
  unsigned char h[kHeader] = {};
  std::memcpy(h, kMagic, sizeof kMagic);
  uint32_t p = static_cast<uint32_t>(getpid());
  kelmo::store_be32(h + 12, p);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, h, kHeader, 0) != kHeader) {
    int e = errno ? errno : ENOSPC;
    close(fd);
    unlink(path.c_str());
    return e;
  }
  std::lock_guard<std::mutex> hold(g_buf_mu);
  g_log.fd = fd;
  g_log.path = path;
  g_log.end = kHeader;
  g_log.buf.clear();
  g_log.begun = false;
  return 0;
}

// Ends the log's transaction and releases its locks. A committed one's
// records stay where they are (its mark says there is nothing to undo, and
// the next transaction writes over them); others are emptied.
int end_transaction() {
  int e = 0;
  {
    std::lock_guard<std::mutex> hold(g_buf_mu);
    g_log.buf.clear();
    g_tx_log_pending.store(false, std::memory_order_relaxed);
    if (g_log.committed) {
      g_log.end = kHeader;
    } else if (g_log.fd >= 0 && g_log.end > kHeader) {
      if (ftruncate(g_log.fd, kHeader) != 0) e = errno;
      else g_log.end = kHeader;
    }
  }
  if (e == 0) g_log.begun = false;
  for (const TxLock &l : g_log.locks) {
    SharedFile &f = *l.file;
    LoneScope still(f);
    auto it = f.locks.find(l.addr);
    if (it == f.locks.end()) continue;
    bool held = false;  // a handle's own lock since: it stays the handle's
    for (uint64_t a : it->second->held) held = held || a == l.addr;
    if (held) continue;
    f.locks.erase(it);
    if (f.lock_desc >= 0 && !f.exclusive_held && !lone_now(f)) record_lock_drop(f.lock_desc, l.addr);
    --process_locks();
  }
  for (const KeyLock &k : g_log.keys) {
    LoneScope still(*k.file);
    k.file->key_hashes.clear();
    if (k.file->lock_desc >= 0 && !k.file->exclusive_held && !lone_now(*k.file))
      os_lock_large(k.file->lock_desc, kKeyBase + k.hash, 1, OS_LOCK_UNLOCK);
  }
  for (const RelLock &l : g_log.rel_locks) {
    RsShared &f = *l.file;
    RsLoneCall still(&f);
    auto it = f.locks.find(l.number);
    if (it == f.locks.end()) continue;
    bool held = false;
    for (uint64_t a : it->second->held) held = held || a == l.number;
    if (held) continue;
    f.locks.erase(it);
    if (f.lock_desc >= 0 && !f.exclusive_held && !rs_lone_now(f)) record_lock_drop(f.lock_desc, l.number);
    --process_locks();
  }
  g_log.rel_locks.clear();
  g_log.locks.clear();
  g_log.keys.clear();
  g_log.files.clear();
  g_log.images = 0;
  g_log.committed = false;
  return e;
}

int file_number(dev_t dev, ino_t ino, const char *path, SharedFile *f, RsShared *rel,
                uint32_t &number) {
  for (const TxFile &t : g_log.files)
    if (t.dev == dev && t.ino == ino) {
      number = t.number;
      return 0;
    }
  char full[PATH_MAX];
  if (!realpath(path, full)) return errno;
  number = g_log.next_number++;
  kvec<unsigned char> p;
  put32(p, number);
  p.insert(p.end(), full, full + std::strlen(full));
  int e = append('F', p);
  if (e != 0) return e;
  g_log.files.push_back({f, rel, dev, ino, number});
  return 0;
}

// The primary key's record: found, with its place.
// slot (when given) gets where the key's entry goes (see tree_seek).
int find_primary(SharedFile &f, const char *record, bool &found, Entry &e, TreePos *slot = nullptr) {
  Entry probe;
  make_entry(f.meta, 0, reinterpret_cast<const unsigned char *>(record), 0, probe);
  const KeyDef &k = f.meta.keys[0];
  TreePos p;
  found = false;
  int err = tree_seek(f, 0, probe.key, k.size, false, false, p, found, slot);
  if (err != kOk || !found) return err;
  err = tree_entry(f, 0, p, e);
  if (err != kOk) return err;
  found = compare_keys(f, k, e.key, probe.key, k.size) == 0;
  return kOk;
}

// Bytes of a record up to the end of its primary key.
size_t key_end(const SharedFile &f) {
  const KeyDef &k = f.meta.keys[0];
  size_t end = 0;
  for (int i = 0; i < k.segments; ++i) end = std::max<size_t>(end, segment_end(k, i));
  return end;
}

void read_settings() {
  g_log.scramble = setting_bool("LOG_ENCRYPTION");
  g_log.sync = setting_bool("LOGGING");
  g_log.buf_limit = read_chunk();
}

uint32_t key_hash(SharedFile &f, const char *record) {
  Entry probe;
  make_entry(f.meta, 0, reinterpret_cast<const unsigned char *>(record), 0, probe);
  return checksum(probe.key, static_cast<size_t>(f.meta.keys[0].size));
}

}  // namespace

int tx_key_free(Handle &h, const char *record) {
  SharedFile &f = *h.file;
  if (g_restoring || f.no_index || f.meta.keys.empty()) return kOk;
  bool mine = g_log.pid == g_pid && !g_log.keys.empty();
  bool others = f.lock_desc >= 0 && !f.exclusive_held && !f.alone_in_op;
  if (!mine && !others) return kOk;
  uint32_t hash = key_hash(f, record);
  if (mine)
    for (const KeyLock &k : g_log.keys)
      if (k.file == &f && k.hash == hash) return k.owner == &h ? kOk : kRecLocked;
  if (others && os_lock_large(f.lock_desc, kKeyBase + hash, 1, OS_LOCK_TEST) != 0)
    return errno == EACCES || errno == EAGAIN ? kRecLocked : errno_to_err(errno);
  return kOk;
}

bool tx_restoring() { return g_restoring; }

std::atomic<bool> g_tx_log_pending{false};

int tx_log_write_ahead() {
  // The watcher (unattended) has no fork of its own to find, and leaves
  // the error words to the program's thread: the holder's next call
  // reports the failed hand-over.
  if (!t_unattended) forget_inherited();
  int os = 0;
  {
    std::lock_guard<std::mutex> hold(g_buf_mu);
    if (g_log.buf.empty()) {
      g_tx_log_pending.store(false, std::memory_order_relaxed);
      return kOk;
    }
    os = flush_locked();
  }
  if (os != 0) {
    if (!t_unattended) set_log_error(5, os);
    return kSysError;
  }
  return kOk;
}

bool tx_wanted(const Handle &h) {
  return (h.mode & K5_ROLLBACK) && g_in_transaction > 0 && !g_restoring;
}

int tx_before(Handle &h, const char *record, long &mark, bool write) {
  SharedFile &f = *h.file;
  if (f.no_index || f.meta.keys.empty()) return kOk;  // the operation fails by itself
  bool found = false;
  Entry e;
  InsertSlot &slot = h.tx_slot;
  slot.version = f.tree_versions[0];
  int err = find_primary(f, record, found, e, &slot.at);
  slot.valid = err == kOk && !found && !f.meta.keys[0].dups;
  if (err != kOk) return err;
  // The body is built in a buffer kept for the next image (a statement
  // allocates nothing for it): the file's number, filled in below, whether
  // the key was there, its record or the key alone. A child of fork drops
  // its parent's log, buffer and all, first.
  forget_inherited();
  kvec<unsigned char> &p = g_log.body;
  p.assign(4, 0);
  // A primary key with duplicates: a write adds a record beside the key's
  // others, a rewrite or delete takes the key's first. Their images name
  // the record by its duplicate number (the one this write is about to
  // give: key 0 takes the next number first), so that the undo removes
  // the added record, or puts back the one changed, and leaves the key's
  // others alone.
  const KeyDef &k0 = f.meta.keys[0];
  const bool key_found = found;
  if (k0.dups) {
    const bool present = found && !write;
    p.push_back(static_cast<unsigned char>(kImageByNumber | (present ? kImagePresent : 0)));
    unsigned char seq[4];
    kelmo::store_be32(seq, present ? kelmo::load_be32(e.key + k0.size) : f.meta.dup_seq + 1);
    p.insert(p.end(), seq, seq + 4);
    found = present;
  } else {
    p.push_back(found ? kImagePresent : 0);
  }
  if (found) {
    if (locked_by_other(h, rec_addr(e.seg, e.pos), err)) return err != kOk ? err : kRecLocked;
    uint32_t len = 0;
    err = load_record(f, e.seg, e.pos, h.work, len);
    if (err != kOk) return err;
    p.insert(p.end(), h.work.begin(), h.work.begin() + len);
  } else {
    const auto *r = reinterpret_cast<const unsigned char *>(record);
    p.insert(p.end(), r, r + key_end(f));
  }
  int os = ensure_log();
  if (g_log.images == 0) read_settings();
  uint32_t number = 0;
  if (os == 0) os = file_number(f.dev, f.ino, f.path.c_str(), &f, nullptr, number);
  if (os != 0) {
    set_log_error(5, os);
    return kSysError;
  }
  mark = log_position();
  kelmo::store_be32(p.data(), number);
  os = append('I', p);
  if (os != 0) {
    set_log_error(5, os);
    return kSysError;
  }
  ++g_log.images;
  h.tx_key_absent = !key_found;
  return kOk;
}

int tx_after(Handle &h, const char *record, long mark, int err) {
  if (err != kOk && err != kDupAltKey) {
    // The operation changed nothing: its image goes.
    if (g_log.fd >= 0 && log_position() > mark && cut_log(mark)) --g_log.images;
    return err;
  }
  SharedFile &f = *h.file;
  bool found = false;
  Entry e;
  if (h.tx_stored) {  // a write: the record is where it stored it
    found = true;
    e.seg = h.tx_seg;
    e.pos = h.tx_pos;
  } else if (find_primary(f, record, found, e) != kOk) {
    return err;
  }
  if (!found) {  // deleted: the key stays the transaction's
    uint32_t hash = key_hash(f, record);
    for (const KeyLock &k : g_log.keys)
      if (k.file == &f && k.hash == hash) return err;
    if (f.lock_desc >= 0 && !f.exclusive_held && !lone_now(f) &&
        os_lock_large(f.lock_desc, kKeyBase + hash, 1, OS_LOCK_WAIT) != 0)
      return err;
    g_log.keys.push_back({&f, hash, &h});
    f.key_hashes.push_back(hash);
    return err;
  }
  uint64_t addr = rec_addr(e.seg, e.pos);
  auto it = f.locks.find(addr);
  if (it != f.locks.end()) {
    for (size_t i = 0; i < h.held.size(); ++i)
      if (h.held[i] == addr) {  // the handle's lock becomes the transaction's
        h.held[i] = h.held.back();
        h.held.pop_back();
        g_log.locks.push_back({&f, addr});
        break;
      }
    return err;
  }
  if (f.lock_desc >= 0 && !f.exclusive_held && !lone_now(f)) {
    if (!f.alone_in_op && record_lock_test(f.lock_desc, addr) != kOk) return err;
    if (record_lock_take(f.lock_desc, addr) != kOk) return err;
  }
  f.locks[addr] = &h;
  ++process_locks();
  g_log.locks.push_back({&f, addr});
  return err;
}

// A handle of the file closes: the transaction's locks it held pass to the
// orphan owner, or, when it is the file's last handle, go (the system drops
// them with the descriptors). Key is the lock's member naming the record.
template <auto Key, typename Locks, typename Shared, typename H>
void release_for_close(Locks &locks, Shared *f, H &h, H *orphan, bool last) {
  for (size_t i = 0; i < locks.size();) {
    auto &l = locks[i];
    if (l.file != f) {
      ++i;
      continue;
    }
    auto it = f->locks.find(l.*Key);
    if (!last) {
      if (it != f->locks.end() && it->second == &h) it->second = orphan;
      ++i;
      continue;
    }
    if (it != f->locks.end()) {
      f->locks.erase(it);
      --process_locks();
    }
    l = locks.back();
    locks.pop_back();
  }
}

void tx_closing(Handle &h, bool last) {
  if (g_log.pid != g_pid) return;
  SharedFile *f = h.file;
  release_for_close<&TxLock::addr>(g_log.locks, f, h, &g_orphan, last);
  for (size_t i = 0; i < g_log.keys.size();) {
    KeyLock &k = g_log.keys[i];
    if (k.file != f) {
      ++i;
    } else if (!last) {
      if (k.owner == &h) k.owner = &g_orphan;
      ++i;
    } else {
      k = g_log.keys.back();
      g_log.keys.pop_back();
      f->key_hashes.clear();
    }
  }
  if (last)
    for (TxFile &t : g_log.files)
      if (t.file == f) t.file = nullptr;
}

int tx_rel_image(RsHandle &h, int fd, uint64_t number, uint64_t slot, uint64_t offset) {
  RsShared *s = h.shared;
  if (!(h.mode & K5_ROLLBACK) || g_in_transaction <= 0 || g_restoring || !s) return kOk;
  kvec<unsigned char> p;
  int os = ensure_log();
  if (g_log.images == 0) read_settings();
  uint32_t file = 0;
  if (os == 0) os = file_number(s->dev, s->ino, h.name.c_str(), nullptr, s, file);
  if (os == 0) {
    put32(p, file);
    put32(p, static_cast<uint32_t>(offset >> 32));
    put32(p, static_cast<uint32_t>(offset));
    size_t at = p.size();
    p.resize(at + slot);
    ssize_t got;
    do {
      got = pread(fd, p.data() + at, slot, static_cast<off_t>(offset));
    } while (got < 0 && errno == EINTR);
    if (got < 0) os = errno;
    else p.resize(at + static_cast<size_t>(got));
  }
  if (os == 0) os = append('R', p);
  if (os != 0) {
    set_log_error(5, os);
    return kSysError;
  }
  ++g_log.images;
  // Held until the transaction ends, whatever the handle's lock mode.
  auto it = s->locks.find(number);
  if (it != s->locks.end() && it->second != &h) return kRecLocked;
  if (it == s->locks.end()) {
    int err = rs_lock(h, number);
    if (err != kOk) return err;
  }
  for (size_t i = 0; i < h.held.size(); ++i)
    if (h.held[i] == number) {
      h.held[i] = h.held.back();
      h.held.pop_back();
      g_log.rel_locks.push_back({s, number});
      break;
    }
  return kOk;
}

void tx_rel_closing(RsHandle &h) {
  RsShared *s = h.shared;
  if (g_log.pid != g_pid || !s) return;
  bool last = s->handles.size() == 1;
  release_for_close<&RelLock::number>(g_log.rel_locks, s, h, &g_rel_orphan, last);
  if (last)
    for (TxFile &t : g_log.files)
      if (t.rel == s) t.rel = nullptr;
}

void tx_before_open(const char *name) {
  if (g_recovering || !name) return;
  std::lock_guard<std::mutex> hold(g_scan_mu);
  char full[PATH_MAX];
  bool have_full = false;
  try {
    const kstring dir = log_dir(), prefix = log_prefix();
    if (g_scan.pid != g_pid) {
      // Inherited from the parent: its watch's events are the parent's.
      if (g_scan.watch >= 0) close(g_scan.watch);
      g_scan.watch = -1;
      forget_scan(false);
      g_scan.pid = g_pid;
    }
    if (scan_stands(name, dir, prefix, full, have_full)) return;
    forget_scan(g_scan.dir == dir && g_scan.watch >= 0);
    if (g_scan.dir != dir && g_scan.watch >= 0) {
      close(g_scan.watch);
      g_scan.watch = -1;
    }
    g_scan.dir = dir;
    g_scan.prefix = prefix;
    // Watched before the scan: a log made meanwhile is an event.
    if (g_scan.watch < 0) {
      g_scan.watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (g_scan.watch >= 0 &&
          inotify_add_watch(g_scan.watch, dir.c_str(),
                            IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
        close(g_scan.watch);
        g_scan.watch = -1;
      }
    } else {
      (void)watch_saw_change();  // what came before this scan
    }
    if (!have_full && !realpath(name, full)) return;
    Seen seen;
    // A log that cannot be recovered now is tried again at the next open.
    if (recover_dead(full, &seen) != kOk || !seen.complete || g_scan.watch < 0) return;
    for (const kstring &p : seen.live) {
      int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;  // gone: its process ended cleanly
      g_scan.live.push_back(fd);
    }
    g_scan.dead_files = seen.dead_files;
    g_scan.valid = true;
  } catch (const std::bad_alloc &) {
    forget_scan(false);
  }
}

}  // namespace keldra

using namespace keldra;

extern "C" {

KELDRA_API short *Akeldra_i_in_transaction(void) { return &g_in_transaction; }
KELDRA_API short *Akeldra_i_implied_transaction(void) { return &g_implied_transaction; }
KELDRA_API short *Akeldra_i_in_commit(void) { return &g_in_commit; }

// Nothing is written here: the log is made by the first before-image.
KELDRA_API int Alog_begin(int value) {
  (void)value;  // 1 per statement, 0 START TRANSACTION: the same for the log
  forget_inherited();
  *Astdlib_f_log_errno() = 0;
  if (g_log.committed) {  // an end of commit that never came
    int e = end_transaction();
    if (e != 0) {
      set_log_error(5, e);
      return 0;
    }
  }
  return 1;
}

KELDRA_API int Alog_commit(void) {
  forget_inherited();
  *Astdlib_f_log_errno() = 0;
  // What exclusive opens and lone holders hold back reaches the files
  // before the commit is claimed, so that a kill after it keeps every record
  // written: when the transaction kept images (its after-images must be in
  // the files before its mark, or the journal would undo them after a
  // kill), and at every commit the program asked for (the runtime holds
  // the in-commit word through a COMMIT statement, the commit routine and
  // the commit at STOP RUN). A statement's own transaction that kept none
  // promises nothing more than the statement's status: the files it wrote
  // take no part in it, and their writes are held back as they would be
  // without it, until a close, a sync or such a commit.
  if (g_log.images > 0 || g_in_commit != 0) {
    if (int err = sync_indexed(false, g_log.sync); err != kOk) {
      set_error(err);
      *Astdlib_f_log_errno() = 1;
      return 0;
    }
  }
  if (g_log.images == 0 || g_log.committed) return 1;
  // The mark joins what the buffer holds: one write, and with LOGGING one
  // sync of the log. Should either fail, the mark goes again (the
  // transaction can still be rolled back).
  const long before = log_position();
  int e = append('C', kvec<unsigned char>());
  if (e == 0) e = flush_log();
  if (e == 0 && g_log.sync && fdatasync(g_log.fd) != 0) e = errno;
  if (e != 0) {
    (void)cut_log(before);
    set_log_error(5, e);
    return 0;
  }
  g_log.committed = true;
  return 1;
}

KELDRA_API int Alog_end_commit(void) {
  forget_inherited();
  *Astdlib_f_log_errno() = 0;
  if (g_log.images > 0 && !g_log.committed && !Alog_commit()) return 0;
  int e = end_transaction();
  if (e != 0) {
    set_log_error(5, e);
    return 0;
  }
  return 1;
}

KELDRA_API int Alog_rollback(void) {
  forget_inherited();
  *Astdlib_f_log_errno() = 0;
  if (g_log.committed) return Alog_end_commit();  // past its commit mark: done
  if (g_log.images > 0) {
    Contents c;
    int err = kOk;
    try {
      int os = flush_log();  // the undo reads the images back from the log
      if (os == 0) os = read_log(g_log.fd, c);
      if (os != 0) {
        set_log_error(5, os);
        return 0;
      }
      err = undo(c, true);
    } catch (const std::bad_alloc &) {
      err = kNoMemory;
    }
    if (err != kOk) {
      // The log stays: the images are undone again by a later rollback
      // or by the recovery after this process.
      set_error(err);
      set_log_error(1);
      return 0;
    }
  }
  int e = end_transaction();
  if (e != 0) {
    set_log_error(5, e);
    return 0;
  }
  return 1;
}

KELDRA_API int Alog_recover(void) {
  forget_inherited();
  *Astdlib_f_log_errno() = 0;
  int err = kOk;
  try {
    err = recover_dead(nullptr);
  } catch (const std::bad_alloc &) {
    err = kNoMemory;
  }
  if (err != kOk) {
    set_error(err);
    set_log_error(1);
    return 0;
  }
  return 1;
}

// The lock file of a device: its name with "/" turned into "_" and ".lck"
// added, so that one directory can hold the lock files of all devices.
KELDRA_API char *Alog_make_lockname(char *buffer, const char *name) {
  if (!buffer) return nullptr;
  size_t n = 0;
  for (const char *p = name ? name : ""; *p && n < 250; ++p) buffer[n++] = *p == '/' ? '_' : *p;
  std::snprintf(buffer + n, 256 - n, ".lck");
  return buffer;
}

// A transaction still open is rolled back, as it would be after a death;
// then the log goes.
KELDRA_API int Alog_shutdown(void) {
  forget_inherited();
  int ok = 1;
  if (g_log.images > 0 || g_log.committed) ok = Alog_rollback();
  if (!ok) return 0;
  if (g_log.fd >= 0) {
    std::lock_guard<std::mutex> hold(g_buf_mu);
    unlink(g_log.path.c_str());
    close(g_log.fd);
    g_log.fd = -1;
    g_log.path.clear();
  }
  return 1;
}

// For callers other than the runtime, which keep no counter of their own.
KELDRA_API int k5_begin(void) {
  clear_error();
  if (g_in_transaction++ > 0) return 1;
  if (Alog_begin(0)) return 1;
  --g_in_transaction;
  return 0;
}

KELDRA_API int k5_commit(int context) {
  (void)context;
  clear_error();
  if (int err = sync_indexed(false, g_log.sync); err != kOk) {
    set_error(err);
    return 0;
  }
  if (g_in_transaction <= 0) {
    g_in_transaction = 0;
    return 1;
  }
  if (--g_in_transaction > 0) return 1;
  return Alog_commit() && Alog_end_commit();
}

KELDRA_API int k5_rollback(int context) {
  (void)context;
  clear_error();
  if (g_in_transaction <= 0) {
    g_in_transaction = 0;
    return 1;
  }
  if (--g_in_transaction > 0) return 1;
  return Alog_rollback();
}

KELDRA_API int k5_recover(void) {
  clear_error();
  return Alog_recover();
}

}  // extern "C"
