// Tests of the file-operations record: classification of names, and the
// hand-over of remote names and objects to the slots, with a test-only
// client that registers like the remote-access client and serves the prefix
// "@fake:" from a local directory.
#include "kelmo/fileops.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <map>
#include <string>

#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "support/stdlib/internal/testing.h"

namespace {

using kelmo::testing::read_file;
using kelmo::testing::TempDir;
using kelmo::testing::write_file;

constexpr char kPrefix[] = "@fake:";
constexpr int kRemoteBase = 1000;  // remote descriptors are OS descriptors + 1000

// The fake client's state.
std::string g_root;
std::map<std::string, int> g_calls;
int g_sockets_started = 0;
int g_lock_busy_answers = 0;
bool g_fail_socket_start = false;
long g_fread_fail_after = -1;

std::string local(const char *name) { return g_root + "/" + (name + std::strlen(kPrefix)); }
int fd_of(int rd) { return rd - kRemoteBase; }
FILE *file_of(void *rs) { return static_cast<FILE *>(rs); }
void count(const char *slot) { ++g_calls[slot]; }

int fake_is_remote(const char *name) {
  count("is_remote");
  // A remote answer only in the low byte counts: 0x100 is "false".
  if (std::strncmp(name, "@nothigh:", 9) == 0) return 0x100;
  return std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0;
}
int fake_open(const char *name, int flags) {
  count("open");
  static const int kAccess[4] = {O_RDONLY, O_RDWR | O_CREAT, O_RDWR, O_RDWR | O_CREAT};
  int fd = ::open(local(name).c_str(), kAccess[flags & 3] | ((flags & 64) ? O_TRUNC : 0), 0666);
  return fd < 0 ? -1 : fd + kRemoteBase;
}
long fake_read(int rd, void *b, long n) { count("read"); return ::read(fd_of(rd), b, static_cast<size_t>(n)); }
long fake_write(int rd, const void *b, long n) { count("write"); return ::write(fd_of(rd), b, static_cast<size_t>(n)); }
long fake_size(int rd) {
  count("size");
  struct stat st;
  return fstat(fd_of(rd), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}
long fake_seek(int rd, long off, int origin) { count("seek"); return lseek(fd_of(rd), off, origin); }
long long fake_seek_large(int rd, long long off, int origin) { count("seek_large"); return lseek(fd_of(rd), off, origin); }
int fake_lock(int, long, long, int mode) {
  count(mode == OS_LOCK_UNLESS_HELD ? "lock3" : "lock");
  if (mode == OS_LOCK_UNLESS_HELD && g_lock_busy_answers > 0) {
    --g_lock_busy_answers;
    return OS_LOCK_HELD;
  }
  return 0;
}
int fake_close(int rd) { count("close"); return ::close(fd_of(rd)); }
void *fake_fopen(const char *name, const char *mode, int) {
  count("fopen");
  std::string m;
  for (const char *p = mode; *p; ++p)
    if (*p != 'z') m += *p;
  return std::fopen(local(name).c_str(), m.c_str());
}
int fake_fclose(void *rs) { count("fclose"); return std::fclose(file_of(rs)); }
long fake_fwrite(const void *b, long size, long n, void *rs) {
  count("fwrite");
  return static_cast<long>(std::fwrite(b, static_cast<size_t>(size), static_cast<size_t>(n), file_of(rs))) * size;
}
long fake_fread(void *b, long size, long n, void *rs) {
  count("fread");
  if (g_fread_fail_after >= 0 && std::ftell(file_of(rs)) >= g_fread_fail_after) {
    errno = EIO;
    return -1;
  }
  return static_cast<long>(std::fread(b, static_cast<size_t>(size), static_cast<size_t>(n), file_of(rs)));
}
int fake_fseek(void *rs, long off, int origin) { count("fseek"); return std::fseek(file_of(rs), off, origin); }
long fake_ftell(void *rs) { count("ftell"); return std::ftell(file_of(rs)); }
int fake_fflush(void *rs) { count("fflush"); return std::fflush(file_of(rs)); }
void *fake_fdopen(int rd, const char *mode) { count("fdopen"); return fdopen(fd_of(rd), mode); }
char *fake_fgets(char *b, int n, void *rs) { count("fgets"); return std::fgets(b, n, file_of(rs)); }
int fake_ftruncate(void *rs, long n) {
  count("ftruncate");
  std::fflush(file_of(rs));
  return ::ftruncate(fileno(file_of(rs)), n);
}
int fake_fcontrol(void *, int option, int *value) {
  count("fcontrol");
  *value = option * 100;
  return 0;
}
int fake_fprintf(void *rs, const char *fmt, va_list ap) { count("fprintf"); return std::vfprintf(file_of(rs), fmt, ap); }
void *fake_freopen(const char *name, const char *mode, void *current) {
  count("freopen");
  return std::freopen(local(name).c_str(), mode, file_of(current));
}
int fake_isatty(int) { count("isatty"); return 0; }
int fake_unlink(const char *name) { count("unlink"); return ::unlink(local(name).c_str()); }
int fake_fileinfo(const char *, unsigned char *record) {
  count("fileinfo");
  std::memset(record, 0xAB, 16);
  return 1;
}
void *fake_opendir(const char *, const char *) { count("opendir"); return nullptr; }
void fake_readdir(void *, char *, int, unsigned char *) { count("readdir"); }
void fake_closedir(void *) { count("closedir"); }
void fake_redirected() { count("redirected"); }
void fake_loaded() { count("loaded"); }
int fake_rmmkdir(int, const char *) { count("rmmkdir"); return 0; }
int fake_ping(const char *, int, unsigned char *, void *, void *) { count("ping"); return 0; }
// Any "@host:" prefix is dropped, so a declined name is used locally.
const char *fake_localize(const char *name) {
  count("localize");
  if (name[0] != '@') return name;
  const char *colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// Registration as the remote-access client does it.
int fake_register(FileOps *ops) {
  if (ops->use_count++ > 0) return 1;
  if (g_fail_socket_start) {
    --ops->use_count;
    return 0;
  }
  ++g_sockets_started;
  ops->flags |= FILEOPS_REMOTE_INSTALLED;
  ops->is_remote = fake_is_remote;
  ops->open = fake_open;
  ops->read = fake_read;
  ops->write = fake_write;
  ops->size = fake_size;
  ops->seek = fake_seek;
  ops->seek_large = fake_seek_large;
  ops->lock = fake_lock;
  ops->close = fake_close;
  ops->fopen = fake_fopen;
  ops->fclose = fake_fclose;
  ops->fwrite = fake_fwrite;
  ops->fread = fake_fread;
  ops->fseek = fake_fseek;
  ops->ftell = fake_ftell;
  ops->fflush = fake_fflush;
  ops->fdopen = fake_fdopen;
  ops->fgets = fake_fgets;
  ops->ftruncate = fake_ftruncate;
  ops->fcontrol = fake_fcontrol;
  ops->fprintf = fake_fprintf;
  ops->freopen = fake_freopen;
  ops->isatty = fake_isatty;
  ops->unlink = fake_unlink;
  ops->fileinfo = fake_fileinfo;
  ops->opendir = fake_opendir;
  ops->readdir = fake_readdir;
  ops->closedir = fake_closedir;
  ops->error_output_redirected = fake_redirected;
  ops->configuration_loaded = fake_loaded;
  ops->remove_or_makedir = fake_rmmkdir;
  ops->ping = fake_ping;
  ops->localize = fake_localize;
  return 1;
}

void fake_deregister(FileOps *ops) {
  if (ops->use_count == 0) return;
  if (--ops->use_count == 0) {
    ResetRemoteFunctions();
    --g_sockets_started;
  }
}

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_root = dir_.path();
    g_calls.clear();
    g_sockets_started = 0;
    ASSERT_EQ(fake_register(GetFileOpsPtr()), 1);
  }
  void TearDown() override {
    while (GetFileOpsPtr()->use_count > 0) fake_deregister(GetFileOpsPtr());
  }
  std::string remote(const std::string &name) const { return kPrefix + name; }
  std::string path(const std::string &name) const { return dir_.file(name); }
  TempDir dir_;
};

TEST(FileOpsNames, NoClientMeansEverythingIsLocal) {
  FileOps *ops = GetFileOpsPtr();
  EXPECT_EQ(ops->use_count, 0);
  EXPECT_EQ(ops->flags, 0u);
  EXPECT_EQ(IsZaknetEnabled(), 0);
  const char *name = "@fake:x";
  EXPECT_EQ(LocalizeFilename(name), name);
  EXPECT_EQ(IsRemoteFilename(name), 0);
}

TEST(FileOpsNames, DisplayHostPrefix) {
  struct Case {
    const char *name;
    bool display;
  };
  const Case kCases[] = {
      {"@[DISPLAY]:c:\\data.txt", true},
      {"@[display]:report", true},
      {"@[Display]:", true},
      {"@[DISPLAY]", false},
      {"@[DISPLAX]:x", false},
      {"data", false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsDisplayHostFilename(c.name) != 0, c.display);
  }
  EXPECT_STREQ(SkipDisplayHostPrefix("@[display]:report"), "report");
  EXPECT_EQ(IsDisplayHostFilename(nullptr), 0);
}

TEST_F(FileOpsTest, RegistrationIsCountedAndOnlyTheLastRemovalEmptiesTheSlots) {
  FileOps *ops = GetFileOpsPtr();
  EXPECT_EQ(IsZaknetEnabled(), 1);
  EXPECT_EQ(ops->use_count, 1);
  EXPECT_EQ(ops->reserved, nullptr);
  int marker = 0;
  ops->reserved = &marker;
  ASSERT_EQ(fake_register(ops), 1);
  EXPECT_EQ(ops->use_count, 2);
  EXPECT_EQ(g_sockets_started, 1);
  fake_deregister(ops);
  EXPECT_EQ(ops->use_count, 1);
  EXPECT_EQ(ops->open, fake_open);
  fake_deregister(ops);
  EXPECT_EQ(ops->use_count, 0);
  EXPECT_EQ(ops->flags, 0u);
  EXPECT_EQ(ops->open, nullptr);
  EXPECT_EQ(ops->localize, nullptr);
  EXPECT_EQ(ops->reserved, &marker);  // the reset leaves slot 22 alone
  EXPECT_EQ(g_sockets_started, 0);
  fake_deregister(ops);  // count 0: nothing
  EXPECT_EQ(ops->use_count, 0);
  ops->reserved = nullptr;
}

TEST_F(FileOpsTest, FailedSocketStartTakesTheCountBack) {
  fake_deregister(GetFileOpsPtr());
  g_fail_socket_start = true;
  EXPECT_EQ(fake_register(GetFileOpsPtr()), 0);
  EXPECT_EQ(GetFileOpsPtr()->use_count, 0);
  EXPECT_EQ(IsZaknetEnabled(), 0);
  g_fail_socket_start = false;
}

TEST_F(FileOpsTest, NamesAreClassifiedAndLocalized) {
  EXPECT_EQ(IsRemoteFilename("@fake:a"), 1);
  EXPECT_EQ(IsRemoteFilename("@nothigh:a"), 0);  // only the low byte counts
  EXPECT_EQ(IsRemoteFilename("plain"), 0);
  EXPECT_STREQ(LocalizeFilename("@other:/tmp/x"), "/tmp/x");
}

TEST_F(FileOpsTest, OnlyProgramCallNamesAreRemoteObjectCalls) {
  struct Case {
    const char *path;
    int expected;
  };
  const Case kCases[] = {
      {"*host:/objs/SUB", 1},          {"*127.0.0.1:SUB", 1},
      {"zakrccp://h:5632:/objs/SUB", 1}, {"ZAKRCCP://h::SUB", 1},
      {"@fake:/pgms/PROG.acu", 0},     {"/pgms/PROG.acu", 0},
      {"*:/objs/SUB", 0},              {"*nocolon", 0},
      {"zakrfap://h:1:/x", 0},         {"", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsRemoteObjectCall(c.path), c.expected);
  }
  EXPECT_EQ(IsRemoteObjectCall(nullptr), 0);
  // Without the remote functions nothing runs remotely.
  while (GetFileOpsPtr()->use_count > 0) fake_deregister(GetFileOpsPtr());
  EXPECT_EQ(IsRemoteObjectCall("*host:/objs/SUB"), 0);
}

TEST_F(FileOpsTest, DescriptorOperationsOnRemoteNamesUseTheSlots) {
  int d = os_open(remote("data").c_str(), OS_OPEN_RDWR_CREATE);
  ASSERT_GE(d, 0);
  EXPECT_EQ(g_calls["open"], 1);
  EXPECT_EQ(os_write(d, "remote!", 7), 7);
  EXPECT_EQ(os_size(d), 7);
  EXPECT_EQ(os_seek(d, 0, SEEK_SET), 0);
  EXPECT_EQ(os_seek_large(d, 1, SEEK_SET), 1);
  char buf[8] = {};
  EXPECT_EQ(os_read(d, buf, 6), 6);
  EXPECT_STREQ(buf, "emote!");
  EXPECT_EQ(os_lock(d, 0, 1, OS_LOCK_TEST), 0);
  EXPECT_EQ(os_close(d), 0);
  for (const char *slot : {"write", "size", "seek", "seek_large", "read", "lock", "close"})
    EXPECT_EQ(g_calls[slot], 1) << slot;
  EXPECT_EQ(read_file(path("data")), "remote!");
  EXPECT_EQ(os_close(d), -1);
}

TEST_F(FileOpsTest, LocalOnlyFlagAndDeclinedNamesStayLocal) {
  write_file(path("here"), "local");
  // Flag 8 keeps the open local: the remote prefix is dropped by the client's
  // localize slot.
  std::string declined = "@other:" + path("here");
  int d = os_open(remote(path("here")).c_str(), OS_OPEN_READ | OS_OPEN_LOCAL_ONLY);
  EXPECT_EQ(g_calls["open"], 0);
  EXPECT_GE(d, 0);
  os_close(d);
  d = os_open(declined.c_str(), OS_OPEN_READ);
  ASSERT_GE(d, 0);
  EXPECT_EQ(os_size(d), 5);
  EXPECT_EQ(g_calls["size"], 0);
  os_close(d);
  EXPECT_EQ(g_calls["open"], 0);
}

TEST_F(FileOpsTest, RemoteWaitingLockSleepsBetweenTries) {
  int d = os_open(remote("locked").c_str(), OS_OPEN_RDWR_CREATE);
  ASSERT_GE(d, 0);
  g_lock_busy_answers = 3;
  struct timespec wall0, wall1, cpu0, cpu1;
  clock_gettime(CLOCK_MONOTONIC, &wall0);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  EXPECT_EQ(os_lock(d, 0, 10, OS_LOCK_WAIT), 0);
  clock_gettime(CLOCK_MONOTONIC, &wall1);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  auto ms = [](const timespec &a, const timespec &b) {
    return (b.tv_sec - a.tv_sec) * 1000.0 + (b.tv_nsec - a.tv_nsec) / 1e6;
  };
  EXPECT_EQ(g_calls["lock3"], 4);  // asked with mode 3 until it was not 1234
  EXPECT_GE(ms(wall0, wall1), 60.0);
  EXPECT_LT(ms(cpu0, cpu1), 30.0);  // slept, did not spin
  EXPECT_EQ(os_lock(d, 0, 10, OS_LOCK_UNLOCK), 0);
  EXPECT_EQ(g_calls["lock"], 1);
  os_close(d);
}

TEST_F(FileOpsTest, StreamOperationsOnRemoteStreamsUseTheSlots) {
  void *s = os_fopen(remote("stream").c_str(), "w+", 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(g_calls["fopen"], 1);
  EXPECT_EQ(os_fwrite("abc", 1, 3, s), 3);
  EXPECT_EQ(os_fputc('d', s), 'd');
  EXPECT_EQ(os_fputs("ef\n", s), 1);
  EXPECT_EQ(os_fprintf(s, "%d\n", 42), 3);
  EXPECT_EQ(os_fflush(s), 0);
  EXPECT_EQ(os_ftell(s), 10);
  EXPECT_EQ(os_fseek(s, 0, SEEK_SET), 0);
  char line[16];
  ASSERT_NE(os_fgets(line, sizeof line, s), nullptr);
  EXPECT_STREQ(line, "abcdef\n");
  EXPECT_EQ(os_fgetc(s), '4');
  char two[2];
  EXPECT_EQ(os_fread(two, 1, 2, s), 2);
  EXPECT_EQ(os_fgetc(s), -1);  // no byte delivered
  int v = 0;
  EXPECT_EQ(os_fcontrol(s, 2, &v), 0);
  EXPECT_EQ(v, 200);
  EXPECT_EQ(os_ftruncate(s, 3), 0);
  EXPECT_EQ(os_fileno(s), -1);
  EXPECT_EQ(os_fsize(s), -1);
  EXPECT_EQ(os_fclose(s), 0);
  for (const char *slot : {"fwrite", "fprintf", "fflush", "ftell", "fseek", "fgets", "fread", "fcontrol",
                           "ftruncate", "fclose"})
    EXPECT_GE(g_calls[slot], 1) << slot;
  EXPECT_EQ(g_calls["fwrite"], 3);
  EXPECT_EQ(read_file(path("stream")), "abc");
}

TEST_F(FileOpsTest, RemoteOpenFailuresAreReturnedUnchanged) {
  errno = 0;
  EXPECT_EQ(os_fopen(remote("no/such/dir").c_str(), "r", 1), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(os_open(remote("no/such/dir").c_str(), OS_OPEN_READ), -1);
  EXPECT_EQ(g_calls["fopen"], 1);
  EXPECT_EQ(g_calls["open"], 1);
  // The entry taken for the failed open is free again.
  int d = os_open(path("after").c_str(), OS_OPEN_RDWR_CREATE);
  EXPECT_EQ(d, 0);
  os_close(d);
}

TEST_F(FileOpsTest, StreamOpenNeedsRemoteAllowed) {
  void *s = os_fopen(remote(path("local-stream")).c_str(), "w", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(g_calls["fopen"], 0);
  os_fputs("here", s);
  EXPECT_EQ(os_fclose(s), 0);
  EXPECT_EQ(read_file(path("local-stream")), "here");
}

TEST_F(FileOpsTest, FdopenAndFreopenOfRemoteObjects) {
  int d = os_open(remote("fd").c_str(), OS_OPEN_RDWR_CREATE);
  ASSERT_GE(d, 0);
  void *s = os_fdopen(d, "w");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(g_calls["fdopen"], 1);
  os_fputs("via fdopen", s);
  EXPECT_EQ(os_fclose(s), 0);
  EXPECT_EQ(read_file(path("fd")), "via fdopen");

  void *t = os_fopen(remote("first").c_str(), "w", 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(os_freopen(remote("second").c_str(), "w", t), t);
  EXPECT_EQ(g_calls["freopen"], 1);
  os_fputs("reopened", t);
  EXPECT_EQ(os_fclose(t), 0);
  EXPECT_EQ(read_file(path("second")), "reopened");
}

TEST_F(FileOpsTest, FileUtilitiesOnRemoteNames) {
  write_file(path("gone"), "x");
  EXPECT_EQ(os_unlink(remote("gone").c_str()), 0);
  EXPECT_EQ(g_calls["unlink"], 1);
  EXPECT_NE(access(path("gone").c_str(), F_OK), 0);
  unsigned char record[16] = {};
  EXPECT_EQ(os_fileinfo(remote("any").c_str(), record), 1);
  EXPECT_EQ(record[15], 0xAB);
  EXPECT_EQ(g_calls["fileinfo"], 1);
}

TEST_F(FileOpsTest, CopyFromARemoteSourceThatFailsMidway) {
  write_file(path("source"), std::string(20000, 's'));
  g_fread_fail_after = 8192;
  EXPECT_EQ(os_copy(remote("source").c_str(), path("copy").c_str(), 0), 0);
  EXPECT_NE(access(path("copy").c_str(), F_OK), 0);  // no truncated copy left
  g_fread_fail_after = -1;
  EXPECT_EQ(os_copy(remote("source").c_str(), path("copy").c_str(), 0), 1);
  EXPECT_EQ(read_file(path("copy")), std::string(20000, 's'));
}

TEST_F(FileOpsTest, ResetClosesRemoteObjectsAndLeavesLocalOnes) {
  int rd = os_open(remote("r1").c_str(), OS_OPEN_RDWR_CREATE);
  void *rs = os_fopen(remote("r2").c_str(), "w", 1);
  int ld = os_open(path("l1").c_str(), OS_OPEN_RDWR_CREATE);
  void *ls = os_fopen(path("l2").c_str(), "w", 1);
  ASSERT_GE(rd, 0);
  ASSERT_NE(rs, nullptr);
  ResetRemoteFunctions();
  EXPECT_EQ(g_calls["close"], 1);
  EXPECT_EQ(g_calls["fclose"], 1);
  EXPECT_EQ(GetFileOpsPtr()->use_count, 0);
  EXPECT_EQ(IsZaknetEnabled(), 0);
  EXPECT_EQ(os_close(rd), -1);
  EXPECT_EQ(os_fclose(rs), -1);
  EXPECT_EQ(os_write(ld, "ok", 2), 2);
  EXPECT_EQ(os_fputs("ok", ls), 2);
  EXPECT_EQ(os_close(ld), 0);
  EXPECT_EQ(os_fclose(ls), 0);
}

}  // namespace
