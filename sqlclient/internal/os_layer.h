// The SQL client's operating-system layer: the environment cache, number
// readers, files, processes, threads, mutexes, uuids and the scope helpers
// that the rest of the library uses instead of calling the system itself.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "vxsql/sqltypes.h"

namespace vxsql {

// Environment cache: the first value read for a name stays for the process.
const char *os_getenv(const char *name);
int os_setenv(const char *name, const char *value);
void os_make_lower(char *text);

int os_atoi(const char *text);
long os_atol(const char *text);
double os_atof(const char *text);
long long os_atoll(const char *text, int *overflow);
int os_fcvt_r(double value, int ndigit, int *decpt, int *sign, char *buf, size_t len);
int os_ecvt_r(double value, int ndigit, int *decpt, int *sign, char *buf, size_t len);
int os_qsort(void *items, size_t count, size_t size, int (*compare)(const void *, const void *));
void assign_long(void *destination, const void *source);
void assign_ushort(void *destination, const void *source);
int os_fflush(FILE *stream);
int os_getmodulefilename(void);
int os_getshortpathname(const char *path, char *out, int size);

struct os_getopt_state {
  int optind;
  const char *optarg;
};
int os_getopt(os_getopt_state *state, int argc, char *const *argv, const char *letters);
void os_set_optind(os_getopt_state *state);
int os_optind(const os_getopt_state *state);
const char *os_optarg(const os_getopt_state *state);

int os_init_flck_handle(const char *path);
int os_acquire_flck_handle(const char *path, int *error);
int os_release_flck_handle(int fd);
int os_acquire_file_lock(int fd);
int os_release_file_lock(int fd);
int os_file_copy(const char *name, const char *from_dir, const char *to_dir);
char *os_mktemp(char *templ);
int os_sigaction(int sig, const struct sigaction *action, struct sigaction *old);
int os_chldsigaction(int sig, struct sigaction *old);
int os_system(const char *command);

int os_thread_create(void *unused, size_t stack_size, void *(*start)(void *), void *arg, int flags,
                     pthread_t *thread);
void os_thread_exit(int code);
unsigned long os_get_threadid(void);
void os_thr_yield(void);
pthread_mutex_t *os_acquire_mutex_handle(const char *name, int *status);
int os_release_mutex_handle(pthread_mutex_t *mutex);
int os_acquire_mutex_lock(pthread_mutex_t *mutex, int timeout);
int os_release_mutex_lock(pthread_mutex_t *mutex);
long os_get_milliseconds(long value);
int os_init(void);

// uuid record: bytes 0-3 a time stamp, 4-5 the low 16 bits of the process
// id (or the caller's value), 6-15 zero.
struct os_uuid_t {
  unsigned char bytes[16];
};
void os_uuid_gen(os_uuid_t *record);
void os_uuid_gen1(int value, os_uuid_t *record);

int rss_chk_interrupted(void);
int am_i_tpe(void);

// What the library's allocation operators do: zero-filled memory from
// the C allocator, null on failure; lib_free ignores null.
void *lib_alloc(size_t size) noexcept;
void lib_free(void *p) noexcept;

// Empties the environment cache (the driver's reset, and tests).
void os_clear_env_cache();
// Whether the load-time mutex "msg_buf_mutex" could be made, and the mutex.
pthread_mutex_t *msg_buf_mutex();
bool msg_buf_mutex_failed();
// Test hook: the clock the uuid generators read (null: time()).
void os_set_uuid_clock(long (*clock)());

// Owner of one buffer for a scope.
class TrackPointer {
 public:
  enum Kind { kStrings = 2, kBytes = 3, kBinary = 4, kNchar = 5 };
  TrackPointer(void *pointer, int kind, int count, bool from_malloc)
      : pointer_(pointer), kind_(kind), count_(count), from_malloc_(from_malloc) {}
  ~TrackPointer() { Release(); }
  TrackPointer(const TrackPointer &) = delete;
  TrackPointer &operator=(const TrackPointer &) = delete;
  void Release();
  void Dismiss() { pointer_ = nullptr; }
  void ReleaseAndReplace(void *pointer, bool from_malloc);
  void *get() const { return pointer_; }

 private:
  void free_one(void *p);
  void *pointer_;
  int kind_;
  int count_;
  bool from_malloc_;
};

// A stack of free 65512-byte blocks, at most `capacity` kept.
class MemStackPool {
 public:
  static constexpr size_t kBlockSize = 65512;
  explicit MemStackPool(int capacity);
  ~MemStackPool();
  MemStackPool(const MemStackPool &) = delete;
  MemStackPool &operator=(const MemStackPool &) = delete;
  void *Get(bool zero);
  void Release(void *block);
  int kept() const { return count_; }

 private:
  int capacity_;
  int count_ = 0;
  void **blocks_ = nullptr;
};

// Statement timer, microseconds.
class stmt_time_t {
 public:
  void reset_time();
  void start_time();
  long long stop_time();
  long long intermediate_time() const;
  long long get_elapsed_time() const { return total_; }

 private:
  bool running_ = false;
  long long start_ = 0;
  long long last_ = 0;
  long long total_ = 0;
};

// Scope lock over an optional mutex.
class zm_mutex_lock_t {
 public:
  zm_mutex_lock_t(pthread_mutex_t *mutex, int timeout, int *status);
  ~zm_mutex_lock_t();
  zm_mutex_lock_t(const zm_mutex_lock_t &) = delete;
  zm_mutex_lock_t &operator=(const zm_mutex_lock_t &) = delete;

 private:
  pthread_mutex_t *mutex_;
  bool locked_ = false;
};

}  // namespace vxsql
