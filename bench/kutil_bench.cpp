// The indexed-file utility against what the library does by itself, on a
// file of 1,000,000 records of 100 bytes with a unique 10-byte key and an
// 8-byte alternate key with duplicates:
//   kutil -rebuild -aa (raw) and -rebuild -aa -k 0 against a plain reload
//   (every record read with k5_next and written to a new file opened in
//   bulk mode, keys built at close);
//   kutil -unload -b -v against the library's read in key order writing
//   the same bytes;
//   kutil -load -b -v into an empty file against the library's bulk write
//   of the same records.
// Each figure is the best of RUNS runs of the CPU time (user + system) of
// the work, which the machine's other load disturbs least; wall times are
// printed beside them.
// Usage: kutil_bench KUTIL WORKDIR [RECORDS] [RUNS]
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/config.h"

extern char **environ;

namespace {

constexpr int kRecord = 100;
constexpr const char *kSizes = "100,100,2";
constexpr const char *kStorage = "8,0,0,0,0";
constexpr const char *kKeys = "1,0,10,0,1,1,8,10";

struct Cost {
  double cpu = 0, wall = 0;
};

double now(clockid_t c) {
  timespec t;
  clock_gettime(c, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void die(const char *what) {
  fprintf(stderr, "kutil_bench: %s\n", what);
  ki_error(what);
  exit(1);
}

// Record i: a 10-digit key, an 8-byte alternate key shared by 50 records,
// a body.
void make_record(long i, char *r) {
  char head[32];
  snprintf(head, sizeof head, "%010ld%08ld", i, i % 20000);
  memcpy(r, head, 18);
  for (int j = 18; j < kRecord; ++j) r[j] = static_cast<char>('a' + (i * 7 + j) % 26);
}

void remove_file(const std::string &name) {
  k5_remove(name.c_str());
  unlink(name.c_str());
  unlink((name + ".i0").c_str());
  unlink((name + ".jnl").c_str());
}

void make_empty(const std::string &name) {
  remove_file(name);
  if (!k5_make(name.c_str(), nullptr, kStorage, kSizes, kKeys, nullptr)) die("k5_make");
}

template <class F>
Cost measure(F f) {
  double c0 = now(CLOCK_PROCESS_CPUTIME_ID), w0 = now(CLOCK_MONOTONIC);
  f();
  return {now(CLOCK_PROCESS_CPUTIME_ID) - c0, now(CLOCK_MONOTONIC) - w0};
}

// Runs kutil with the arguments, its output to /dev/null: the child's CPU
// time and the wall time.
Cost run_kutil(const std::string &kutil, std::vector<std::string> args) {
  args.insert(args.begin(), kutil);
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  double w0 = now(CLOCK_MONOTONIC);
  pid_t pid;
  if (posix_spawn(&pid, kutil.c_str(), &fa, nullptr, argv.data(), environ) != 0) die("spawn kutil");
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) die("wait kutil");
  double wall = now(CLOCK_MONOTONIC) - w0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "kutil_bench: kutil %s ended with %d\n", args[1].c_str(), WEXITSTATUS(status));
    exit(1);
  }
  double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
               static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  return {cpu, wall};
}

// The plain reload: every record of from written to a new file in bulk mode.
void plain_reload(const std::string &from, const std::string &to) {
  make_empty(to);
  void *in = k5_open(from.c_str(), 0, "0,0,0");
  void *out = k5_open(to.c_str(), K5_BULK | 2, "0,0,0");
  if (!in || !out) die("open for the reload");
  char r[kRecord + 16];
  int n;
  while ((n = k5_next(in, r)) > 0)
    if (!k5_write(out, r, n)) die("k5_write");
  if (!k5_close(out) || !k5_close(in)) die("k5_close");
}

// The library's read in key order, writing 2-byte big-endian lengths and
// the records through a 4096-byte buffer, as kutil -unload -b -v does.
void library_unload(const std::string &from, const std::string &to) {
  void *in = k5_open(from.c_str(), 0, "0,0,0");
  if (!in) die("open for the unload");
  int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) die("create the unload file");
  std::vector<char> buf(4096);
  size_t at = 0;
  auto put = [&](const char *p, size_t n) {
    while (n) {
      size_t take = std::min(n, buf.size() - at);
      memcpy(buf.data() + at, p, take);
      at += take;
      p += take;
      n -= take;
      if (at == buf.size()) {
        if (write(fd, buf.data(), at) != static_cast<ssize_t>(at)) die("write");
        at = 0;
      }
    }
  };
  char r[kRecord + 16];
  int n;
  while ((n = k5_next(in, r)) > 0) {
    char len[2] = {static_cast<char>(n >> 8), static_cast<char>(n)};
    put(len, 2);
    put(r, static_cast<size_t>(n));
  }
  if (at && write(fd, buf.data(), at) != static_cast<ssize_t>(at)) die("write");
  close(fd);
  k5_close(in);
}

// The library's bulk write of the records in key order (made beforehand)
// into an empty file.
void library_load(const std::string &to, const std::vector<char> &all, long records) {
  make_empty(to);
  void *out = k5_open(to.c_str(), K5_BULK | 2, "0,0,0");
  if (!out) die("open for the bulk write");
  std::vector<char> r(kRecord);
  for (long i = 0; i < records; ++i) {
    memcpy(r.data(), all.data() + i * kRecord, kRecord);
    if (!k5_write(out, r.data(), kRecord)) die("k5_write");
  }
  if (!k5_close(out)) die("k5_close");
}

bool same_bytes(const std::string &a, const std::string &b) {
  FILE *fa = fopen(a.c_str(), "rb"), *fb = fopen(b.c_str(), "rb");
  bool same = fa && fb;
  while (same) {
    int ca = getc(fa), cb = getc(fb);
    if (ca != cb) same = false;
    if (ca == EOF || cb == EOF) break;
  }
  if (fa) fclose(fa);
  if (fb) fclose(fb);
  return same;
}

struct Best {
  Cost best{1e30, 1e30};
  void add(const Cost &c) {
    best.cpu = std::min(best.cpu, c.cpu);
    best.wall = std::min(best.wall, c.wall);
  }
};

void line(const char *what, const Best &k, const Best &peer) {
  printf("  %-30s %7.3f s cpu %7.3f s wall   peer %7.3f s cpu %7.3f s wall   ratio %.2f (wall %.2f)\n", what,
         k.best.cpu, k.best.wall, peer.best.cpu, peer.best.wall, k.best.cpu / peer.best.cpu,
         k.best.wall / peer.best.wall);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: kutil_bench KUTIL WORKDIR [RECORDS] [RUNS]\n");
    return 2;
  }
  std::string kutil = argv[1], dir = std::string(argv[2]) + "/kutil_bench.d";
  long records = argc > 3 ? atol(argv[3]) : 1000000;
  int runs = argc > 4 ? atoi(argv[4]) : 3;
  mkdir(dir.c_str(), 0777);
  ACInit();
  k5_init_cfg();
  ACCheckEnvironment(0);
  bKForceOpen = 1;
  if (!k5_init()) die("k5_init");
  const std::string src = dir + "/src", copy = dir + "/work", peer = dir + "/peer", seq = dir + "/seq",
                    peer_seq = dir + "/peer_seq", loaded = dir + "/loaded";

  // The source: the records in a scattered order, written in bulk mode.
  make_empty(src);
  {
    void *out = k5_open(src.c_str(), K5_BULK | 2, "0,0,0");
    if (!out) die("open the source");
    char r[kRecord];
    for (long i = 0; i < records; ++i) {
      make_record((i * 7919) % records, r);
      if (!k5_write(out, r, kRecord)) die("k5_write");
    }
    if (!k5_close(out)) die("k5_close");
  }
  printf("kutil_bench: %ld records of %d bytes, 2 keys, best of %d runs (CPU time user + system)\n", records,
         kRecord, runs);

  std::vector<char> all(static_cast<size_t>(records) * kRecord);
  for (long i = 0; i < records; ++i) make_record(i, all.data() + i * kRecord);
  Best reload, raw, keyed, lib_unload, unload, lib_load, load;
  for (int i = 0; i < runs; ++i) {
    reload.add(measure([&] { plain_reload(src, peer); }));
    for (int k = 0; k < 2; ++k) {
      remove_file(copy);
      plain_reload(src, copy);
      std::vector<std::string> args = {"-rebuild", "-aa"};
      if (k) args.insert(args.end(), {"-k", "0"});
      args.push_back(copy);
      (k ? keyed : raw).add(run_kutil(kutil, args));
    }
    lib_unload.add(measure([&] { library_unload(src, peer_seq); }));
    unload.add(run_kutil(kutil, {"-unload", "-b", "-v", src, seq}));
    lib_load.add(measure([&] { library_load(peer, all, records); }));
    make_empty(loaded);
    load.add(run_kutil(kutil, {"-load", "-b", "-v", seq, loaded}));
  }
  if (!same_bytes(seq, peer_seq)) die("the unloads differ");
  line("-rebuild -aa (raw)", raw, reload);
  line("-rebuild -aa -k 0", keyed, reload);
  line("-unload -b -v", unload, lib_unload);
  line("-load -b -v", load, lib_load);
  for (const std::string &f : {src, copy, peer, loaded}) remove_file(f);
  unlink(seq.c_str());
  unlink(peer_seq.c_str());
  rmdir(dir.c_str());
  k5_exit(0);
  return 0;
}
