// The SQL client's operating-system layer: one system call per routine with
// the library's conventions around it (integers as results, no exceptions).
#include "sqlclient/internal/os_layer.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>

#include "vxsql/sqlbase.h"

namespace {

// The environment cache: a list of copies, first read wins. The lock keeps
// the list sound when several connections' threads read settings at once.
struct EnvEntry {
  char *name;
  char *value;
  EnvEntry *next;
};
EnvEntry *g_env = nullptr;
std::mutex g_env_lock;

EnvEntry *find_env(const char *name) {
  for (EnvEntry *e = g_env; e; e = e->next)
    if (strcmp(e->name, name) == 0) return e;
  return nullptr;
}

bool add_env(const char *name, const char *value) {
  EnvEntry *e = static_cast<EnvEntry *>(calloc(1, sizeof(EnvEntry)));
  if (!e) return false;
  e->name = strdup(name);
  e->value = strdup(value);
  if (!e->name || !e->value) {
    free(e->name);
    free(e->value);
    free(e);
    return false;
  }
  e->next = g_env;
  g_env = e;
  return true;
}

bool is_blank(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Decimal digits accumulated in unsigned 32 bits: the wrapped result of a
// plain 32-bit reader without its undefined overflow.
int32_t read_int32(const char *text) {
  if (!text) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (is_blank(*p)) ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<uint32_t>(*p++ - '0');
  if (neg) v = 0u - v;
  return static_cast<int32_t>(v);
}

long (*g_uuid_clock)() = nullptr;
std::atomic<uint32_t> g_uuid_last{0};
std::atomic<uint32_t> g_uuid1_last{0};
tpe_intr_func_t g_intr = nullptr;

uint32_t next_stamp(std::atomic<uint32_t> &last) {
  const uint32_t now = static_cast<uint32_t>(g_uuid_clock ? g_uuid_clock() : time(nullptr));
  uint32_t prev = last.load();
  uint32_t next;
  do next = now > prev ? now : prev + 1;
  while (!last.compare_exchange_weak(prev, next));
  return next;
}

void fill_uuid(vxsql::os_uuid_t *record, uint32_t stamp, uint32_t id) {
  memset(record->bytes, 0, sizeof record->bytes);
  memcpy(record->bytes, &stamp, 4);
  const uint16_t low = static_cast<uint16_t>(id);
  memcpy(record->bytes + 4, &low, 2);
}

long long now_micros() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<long long>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// The load-time mutex of the message-buffer registry.
pthread_mutex_t *g_msg_mutex = nullptr;
bool g_msg_mutex_failed = false;

__attribute__((constructor)) void make_msg_buf_mutex() {
  int status = 0;
  g_msg_mutex = vxsql::os_acquire_mutex_handle("msg_buf_mutex", &status);
  g_msg_mutex_failed = g_msg_mutex == nullptr || status != 0;
}

}  // namespace

namespace vxsql {

void os_clear_env_cache() {
  std::lock_guard<std::mutex> guard(g_env_lock);
  while (g_env) {
    EnvEntry *e = g_env;
    g_env = e->next;
    free(e->name);
    free(e->value);
    free(e);
  }
}

pthread_mutex_t *msg_buf_mutex() { return g_msg_mutex; }
bool msg_buf_mutex_failed() { return g_msg_mutex_failed; }
void os_set_uuid_clock(long (*clock)()) {
  g_uuid_clock = clock;
  g_uuid_last = 0;
  g_uuid1_last = 0;
}

void TrackPointer::free_one(void *p) {
  if (from_malloc_)
    free(p);
  else
    ::operator delete(p);
}

void TrackPointer::Release() {
  if (!pointer_) return;
  if (kind_ == kStrings && count_ > 0) {
    char **strings = static_cast<char **>(pointer_);
    for (int i = count_ - 1; i >= 0; --i)
      if (strings[i]) free_one(strings[i]);
  }
  free_one(pointer_);
  pointer_ = nullptr;
}

void TrackPointer::ReleaseAndReplace(void *pointer, bool from_malloc) {
  Release();
  pointer_ = pointer;
  from_malloc_ = from_malloc;
}

MemStackPool::MemStackPool(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
  if (capacity_ > 0) blocks_ = static_cast<void **>(calloc(static_cast<size_t>(capacity_), sizeof(void *)));
  if (!blocks_) capacity_ = 0;
}

MemStackPool::~MemStackPool() {
  for (int i = 0; i < count_; ++i) free(blocks_[i]);
  free(blocks_);
}

void *MemStackPool::Get(bool zero) {
  if (count_ > 0) {
    void *b = blocks_[--count_];
    if (zero) memset(b, 0, kBlockSize);
    return b;
  }
  return calloc(1, kBlockSize);
}

void MemStackPool::Release(void *block) {
  if (!block) return;
  if (count_ < capacity_)
    blocks_[count_++] = block;
  else
    free(block);
}

void stmt_time_t::reset_time() { *this = stmt_time_t(); }

void stmt_time_t::start_time() {
  if (running_) fputs("Timer already started\n", stderr);
  running_ = true;
  start_ = now_micros();
}

long long stmt_time_t::stop_time() {
  if (!running_) {
    fputs("Timer NOT started\n", stderr);
    return 0;
  }
  running_ = false;
  last_ = now_micros() - start_;
  total_ += last_;
  return last_;
}

long long stmt_time_t::intermediate_time() const { return running_ ? now_micros() - start_ : -1; }

zm_mutex_lock_t::zm_mutex_lock_t(pthread_mutex_t *mutex, int timeout, int *status) : mutex_(mutex) {
  int rc = 0;
  if (mutex_) {
    rc = os_acquire_mutex_lock(mutex_, timeout);
    locked_ = rc == 0;
  }
  if (status) *status = rc;
}

zm_mutex_lock_t::~zm_mutex_lock_t() {
  if (locked_) os_release_mutex_lock(mutex_);
}

const char *os_getenv(const char *name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> guard(g_env_lock);
  if (EnvEntry *e = find_env(name)) return e->value;
  const char *v = getenv(name);
  if (!v) return nullptr;
  // Without memory for the copy the value is still read, just not kept.
  return add_env(name, v) ? g_env->value : v;
}

int os_setenv(const char *name, const char *value) {
  if (!name || !value) return -1;
  std::lock_guard<std::mutex> guard(g_env_lock);
  if (find_env(name)) return 0;
  return add_env(name, value) ? 0 : -1;
}

void os_make_lower(char *text) {
  for (; text && *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
}

int os_atoi(const char *text) { return read_int32(text); }
long os_atol(const char *text) { return read_int32(text); }

double os_atof(const char *text) {
  if (!text) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (is_blank(*p)) ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  double digits = 0;
  int frac = 0;
  while (*p >= '0' && *p <= '9') digits = digits * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      digits = digits * 10 + (*p++ - '0');
      ++frac;
    }
  }
  int exp = 0;
  if (*p == 'e' || *p == 'E') {
    ++p;
    bool eneg = false;
    if (*p == '-' || *p == '+') eneg = *p++ == '-';
    while (*p >= '0' && *p <= '9') {
      if (exp < 100000) exp = exp * 10 + (*p - '0');
      ++p;
    }
    if (eneg) exp = -exp;
  }
  double v = digits;
  for (int i = 0; i < frac; ++i) v /= 10;
  if (exp > 0)
    for (int i = 0; i < exp && v != 0 && v < 1e308 * 10; ++i) v *= 10;
  else
    for (int i = 0; i < -exp && v != 0; ++i) v /= 10;
  return neg ? -v : v;
}

long long os_atoll(const char *text, int *overflow) {
  if (overflow) *overflow = 0;
  if (!text) return 0;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (is_blank(*p)) ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  uint64_t v = 0;
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    if (++n > 19) {
      if (overflow) *overflow = 1;
      return 0;
    }
    v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  }
  const uint64_t limit = neg ? 9223372036854775808ull : 9223372036854775807ull;
  if (v > limit) {
    if (overflow) *overflow = 1;
    return 0;
  }
  return neg ? static_cast<long long>(0 - v) : static_cast<long long>(v);
}

int os_fcvt_r(double value, int ndigit, int *decpt, int *sign, char *buf, size_t len) {
  return fcvt_r(value, ndigit, decpt, sign, buf, len);
}

int os_ecvt_r(double value, int ndigit, int *decpt, int *sign, char *buf, size_t len) {
  const int rc = ecvt_r(value, ndigit, decpt, sign, buf, len);
  if (rc == 0 && *decpt > 0 && static_cast<size_t>(*decpt) < len) {
    size_t n = strlen(buf);
    while (n < static_cast<size_t>(*decpt)) buf[n++] = '0';
    buf[n] = '\0';
  }
  return rc;
}

int os_qsort(void *items, size_t count, size_t size, int (*compare)(const void *, const void *)) {
  qsort(items, count, size, compare);
  return 1;
}

void assign_long(void *destination, const void *source) {
  for (int i = 0; i < 4; ++i) static_cast<unsigned char *>(destination)[i] = static_cast<const unsigned char *>(source)[i];
}

void assign_ushort(void *destination, const void *source) {
  for (int i = 0; i < 2; ++i) static_cast<unsigned char *>(destination)[i] = static_cast<const unsigned char *>(source)[i];
}

int os_fflush(FILE *stream) {
  if (stream != stdin) return fflush(stream);
  const int fd = fileno(stdin);
  if (!isatty(fd)) return 0;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  char buf[256];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  fcntl(fd, F_SETFL, flags);
  return 0;
}

int os_getmodulefilename(void) { return 0; }

int os_getshortpathname(const char *path, char *out, int size) {
  if (!path || !out || size <= 0) return -1;
  snprintf(out, static_cast<size_t>(size), "%s", path);
  return 0;
}

int os_getopt(os_getopt_state *state, int argc, char *const *argv, const char *letters) {
  state->optarg = nullptr;
  if (state->optind >= argc) return -1;
  const char *word = argv[state->optind];
  if (!word || word[0] != '-') return -1;
  state->optind++;
  const char letter = word[1];
  if (!letters || !*letters) return 0;
  const char *at = letter ? strchr(letters, letter) : nullptr;
  if (at && at[1] == ':') {
    if (word[2])
      state->optarg = word + 2;
    else if (state->optind < argc && argv[state->optind])
      state->optarg = argv[state->optind++];
  }
  return static_cast<unsigned char>(letter);
}

void os_set_optind(os_getopt_state *state) { state->optind = 1; }
int os_optind(const os_getopt_state *state) { return state->optind; }
const char *os_optarg(const os_getopt_state *state) { return state->optarg; }

int os_init_flck_handle(const char *path) {
  const int fd = open(path, O_RDWR | O_CREAT, 0666);
  if (fd < 0) return -1;
  close(fd);
  return 0;
}

int os_acquire_flck_handle(const char *path, int *error) {
  const int fd = open(path, O_RDWR);
  if (error) *error = fd < 0 ? 1 : 0;
  return fd;
}

int os_release_flck_handle(int fd) { return close(fd); }
int os_acquire_file_lock(int fd) { return lockf(fd, F_LOCK, 0); }
int os_release_file_lock(int fd) { return lockf(fd, F_ULOCK, 0); }

int os_file_copy(const char *name, const char *from_dir, const char *to_dir) {
  char src[4096], dst[4096];
  if (snprintf(src, sizeof src, "%s%s", from_dir, name) >= static_cast<int>(sizeof src)) return -2;
  if (snprintf(dst, sizeof dst, "%s%s", to_dir, name) >= static_cast<int>(sizeof dst)) return -1;
  const int in = open(src, O_RDONLY);
  if (in < 0) return -2;
  const int out = open(dst, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out < 0) {
    close(in);
    return -1;
  }
  char buf[1024];
  ssize_t n;
  int rc = 0;
  while ((n = read(in, buf, sizeof buf)) > 0) {
    if (write(out, buf, static_cast<size_t>(n)) != n) {
      rc = -4;
      break;
    }
  }
  if (close(in) != 0 && rc == 0) rc = -6;
  if (close(out) != 0 && rc == 0) rc = -5;
  return rc;
}

char *os_mktemp(char *templ) {
  const int fd = mkstemp(templ);
  if (fd >= 0) {
    close(fd);
    unlink(templ);
  }
  return templ;
}

int os_sigaction(int sig, const struct sigaction *action, struct sigaction *old) {
  return sigaction(sig, action, old);
}

int os_chldsigaction(int sig, struct sigaction *old) {
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  return sigaction(sig, &dfl, old);
}

int os_system(const char *command) {
  struct sigaction old;
  const bool saved = os_chldsigaction(SIGCHLD, &old) == 0;
  const int rc = system(command);
  if (saved) sigaction(SIGCHLD, &old, nullptr);
  return rc < 0 ? 0 : rc;
}

int os_thread_create(void *, size_t stack_size, void *(*start)(void *), void *arg, int, pthread_t *thread) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return 0;
  if (stack_size) pthread_attr_setstacksize(&attr, stack_size);
  const int rc = pthread_create(thread, &attr, start, arg);
  pthread_attr_destroy(&attr);
  return rc == 0 ? 1 : 0;
}

void os_thread_exit(int code) {
  pthread_detach(pthread_self());
  pthread_exit(reinterpret_cast<void *>(static_cast<intptr_t>(code)));
}

unsigned long os_get_threadid(void) { return static_cast<unsigned long>(pthread_self()); }
void os_thr_yield(void) { sched_yield(); }

#ifdef _WIN32
// The Windows build's locks are process-local spin locks: a flag in the
// handle's storage, taken by exchanging 1 into it until it was 0 (yielding
// between tries); taking one never fails and it is not recursive.
static_assert(sizeof(pthread_mutex_t) >= sizeof(LONG), "the flag fits the handle's storage");

pthread_mutex_t *os_acquire_mutex_handle(const char *, int *status) {
  pthread_mutex_t *m = static_cast<pthread_mutex_t *>(calloc(1, sizeof(pthread_mutex_t)));
  if (status) *status = m ? 0 : ENOMEM;
  return m;
}

int os_release_mutex_handle(pthread_mutex_t *mutex) {
  if (!mutex) return -1;
  free(mutex);
  return 0;
}

int os_acquire_mutex_lock(pthread_mutex_t *mutex, int) {
  auto *flag = reinterpret_cast<volatile LONG *>(mutex);
  while (InterlockedExchange(flag, 1) != 0) SwitchToThread();
  return 0;
}

int os_release_mutex_lock(pthread_mutex_t *mutex) {
  InterlockedExchange(reinterpret_cast<volatile LONG *>(mutex), 0);
  return 0;
}
#else
pthread_mutex_t *os_acquire_mutex_handle(const char *, int *status) {
  pthread_mutex_t *m = static_cast<pthread_mutex_t *>(calloc(1, sizeof(pthread_mutex_t)));
  if (!m) {
    if (status) *status = ENOMEM;
    return nullptr;
  }
  const int rc = pthread_mutex_init(m, nullptr);
  if (status) *status = rc;
  if (rc != 0) {
    free(m);
    return nullptr;
  }
  return m;
}

int os_release_mutex_handle(pthread_mutex_t *mutex) {
  if (!mutex) return -1;
  const int rc = pthread_mutex_destroy(mutex);
  if (rc == 0) free(mutex);
  return rc;
}

int os_acquire_mutex_lock(pthread_mutex_t *mutex, int) { return pthread_mutex_lock(mutex); }
int os_release_mutex_lock(pthread_mutex_t *mutex) { return pthread_mutex_unlock(mutex); }
#endif
long os_get_milliseconds(long value) { return value; }
int os_init(void) { return 0; }

void os_uuid_gen(os_uuid_t *record) {
  fill_uuid(record, next_stamp(g_uuid_last), static_cast<uint32_t>(getpid()));
}

void os_uuid_gen1(int value, os_uuid_t *record) {
  fill_uuid(record, next_stamp(g_uuid1_last), static_cast<uint32_t>(value));
}

int am_i_tpe(void) { return 1; }
int rss_chk_interrupted(void) { return g_intr && g_intr() != 0 ? -30001 : 0; }

}  // namespace vxsql

using namespace vxsql;

extern "C" {

int tpe_get_cur_user(const char *, char *out) {
  const char *v = os_getenv("ZM_USER");
  if (!v || strlen(v) > 64 || !out) return -20088;
  memcpy(out, v, strlen(v) + 1);
  return 0;
}

int tpe_get_cur_userpw(const char *, const char *, char *out) {
  const char *v = os_getenv("ZM_PASSWD");
  if (!v || strlen(v) > 64 || !out) return -20228;
  memcpy(out, v, strlen(v) + 1);
  return 0;
}

int tpe_chk_user(void) { return 0; }
int tpe_get_uid(const char *, int *uid) {
  if (uid) *uid = 0;
  return 0;
}

void tpe_reg_intr_func(tpe_intr_func_t func) { g_intr = func; }

}  // extern "C"
