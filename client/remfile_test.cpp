// The remote OS-file slots against scripted servers: the request layouts,
// the checks of every reply, the cache's directory, names and size rule,
// and the registration of the slots.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/include/remclnt/remclnt.h"
#include "client/internal/remfile.h"
#include "client/internal/scriptpeer.h"
#include "keldra/keldra.h"
#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/fileops.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"

extern "C" {
int AClientRegisterRemoteFileFunctions(FileOps *);
int AClientDeregisterRemoteFileFunctions(FileOps *);
int AClientRegisterRemoteKeldraFunctions(KeldraFileOps *);
int AClientDeregisterRemoteKeldraFunctions(KeldraFileOps *);
void Aremote_stderr_close(void);
}

namespace {

using remclnt::test::be16;
using remclnt::test::be32;
using remclnt::test::error1;
using remclnt::test::ok;
using remclnt::test::Received;
using remclnt::test::ScriptPeer;
using remclnt::test::Step;
namespace fs = std::filesystem;

const std::string kHandle("\x07\0\0\0\0\0\0\0", 8);

// A kind-1 server's handshake (magic, versions, no redirect, login, no
// record mode).
std::vector<Step> handshake() {
  return {{ok(be32(REMCLNT_MAGIC_IDX) + be16(5) + std::string(1, '\0'))},
          {ok(be32(0x00020003) + be32(81))},
          {ok()},
          {ok()},
          {ok(std::string(1, '\0'))},
          {error1(109)}};
}

// The requests after the handshake.
std::vector<Received> requests(ScriptPeer &peer) {
  auto all = peer.received();
  return std::vector<Received>(all.begin() + 6, all.end());
}

std::string name_on(const ScriptPeer &peer, const std::string &path) {
  return "zakrfap://127.0.0.1:" + std::to_string(peer.port()) + ":" + path;
}

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/remfileXXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

class RemoteFile : public ::testing::Test {
 protected:
  void SetUp() override {
    AGS_startup();
    ACInit();
    ASSERT_EQ(AClientRegisterRemoteFileFunctions(&ops_), 1);
    ACSetValueShort("DEFAULT_TIMEOUT", 0, 10);
    unsetenv("A_TMPDIR");
    unsetenv("TMPDIR");
  }
  void TearDown() override {
    traverse_all_hosts([](ServerConnection *c, void *) { disconnect_host(c); }, nullptr);
    free_failed_hosts();
    AClientDeregisterRemoteFileFunctions(&ops_);
    AGS_shutdown();
  }
  // A peer answering the handshake, then the given replies, then the
  // disconnect at the end.
  static std::vector<Step> script(std::vector<Step> replies) {
    std::vector<Step> s = handshake();
    s.insert(s.end(), replies.begin(), replies.end());
    s.push_back({ok()});
    return s;
  }
  FileOps ops_{};
};

// Each request's payload as the server reads it; the expected bytes come
// from the request layouts (numbers big-endian, the handle as received).
TEST_F(RemoteFile, DescriptorRequestsCarryTheirLayouts) {
  ScriptPeer peer(script({{ok(kHandle)},
                          {ok(be16(5) + "hello")},
                          {ok(be16(3))},
                          {ok(be32(9))},
                          {ok(be32(0) + be32(12))},
                          {ok(be16(1234))},
                          {ok(be32(42))},
                          {ok(be16(0))}}));
  const std::string name = name_on(peer, "/scratch/f");
  int rd = remclnt::rf_open(name.c_str(), 2 | 0x20);
  ASSERT_GE(rd, 0);
  char buffer[16] = {};
  EXPECT_EQ(remclnt::rf_read(rd, buffer, 10), 5);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(remclnt::rf_write(rd, "abc", 3), 3);
  EXPECT_EQ(remclnt::rf_seek(rd, -2, 2), 9);
  EXPECT_EQ(remclnt::rf_seek_large(rd, 0x100000002LL, 0), 12);
  EXPECT_EQ(remclnt::rf_lock(rd, 100, 10, 3), 1234);
  EXPECT_EQ(remclnt::rf_size(rd), 42);
  EXPECT_EQ(remclnt::rf_close(rd), 0);
  const auto got = requests(peer);
  struct Case {
    int code;
    std::string payload;
  };
  const Case kCases[] = {
      // A read-write open never asks for a cached copy.
      {101, std::string("/scratch/f\0", 11) + be16(2)},
      {102, kHandle + be16(10)},
      {104, kHandle + be16(3) + "abc"},
      {105, kHandle + be32(static_cast<uint32_t>(-2)) + be16(2)},
      {113, kHandle + be32(1) + be32(2) + be16(0)},
      {103, kHandle + be32(100) + be16(10) + be16(3)},
      {108, kHandle},
      {106, kHandle},
  };
  ASSERT_GE(got.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].code);
    EXPECT_EQ(got[i].code, kCases[i].code);
    EXPECT_EQ(got[i].payload, kCases[i].payload);
  }
}

// Replies that announce more than was asked, or carry less than they
// announce: nothing beyond the caller's buffer, and errno 104.
TEST_F(RemoteFile, ShortAndOversizedRepliesStoreNothingBeyondTheRequest) {
  ScriptPeer peer(script({{ok(kHandle)},
                          {ok(be16(20) + std::string(20, 'z'))},  // asked for 4
                          {ok(be16(8) + "abc")},                  // announces 8, carries 3
                          {ok("\x01")},                           // a size of 1 byte
                          {ok(std::string(5, 'h'))}}));           // a handle of 5 bytes
  const std::string name = name_on(peer, "/f");
  int rd = remclnt::rf_open(name.c_str(), 0);
  ASSERT_GE(rd, 0);
  char buffer[8];
  std::memset(buffer, '.', sizeof buffer);
  errno = 0;
  EXPECT_EQ(remclnt::rf_read(rd, buffer, 4), 0);
  EXPECT_EQ(errno, 104);
  EXPECT_EQ(std::string(buffer + 4, 4), "....");
  errno = 0;
  EXPECT_EQ(remclnt::rf_read(rd, buffer, 8), 0);
  EXPECT_EQ(errno, 104);
  errno = 0;
  EXPECT_EQ(remclnt::rf_size(rd), -1);
  EXPECT_EQ(errno, 104);
  errno = 0;
  EXPECT_EQ(remclnt::rf_fopen(name.c_str(), "r", 1), nullptr);
  EXPECT_EQ(errno, 104);
  // The connection is still in step: the next request gets its own reply
  // (the connection answered just now: no ping before the open).
  EXPECT_EQ(requests(peer).size(), 5u);
}

TEST_F(RemoteFile, StreamRequestsCarryTheirLayouts) {
  ScriptPeer peer(script({{ok(kHandle)},
                          {ok(be16(2) + be16(0) + "abcdef")},
                          {ok(be16(1))},
                          {ok(be16(4) + std::string("ab\n\0", 4))},
                          {ok(be32(7) + be32(0))},
                          {ok()},
                          {ok(be32(5))},
                          {ok(be16(0))},
                          {ok(be16(11))},
                          {ok()}}));
  const std::string name = name_on(peer, "/s");
  void *rs = remclnt::rf_fopen(name.c_str(), "r+", 1);
  ASSERT_NE(rs, nullptr);
  char buffer[16] = {};
  EXPECT_EQ(remclnt::rf_fread(buffer, 3, 2, rs), 2);
  EXPECT_STREQ(buffer, "abcdef");
  EXPECT_EQ(remclnt::rf_fwrite("xyz", 3, 1, rs), 3);
  char line[8] = {};
  EXPECT_EQ(remclnt::rf_fgets(line, sizeof line, rs), line);
  EXPECT_STREQ(line, "ab\n");
  int value = 1;
  EXPECT_EQ(remclnt::rf_fcontrol(rs, 2, &value), 0);
  EXPECT_EQ(value, 7);
  // A selector the server does not know goes nowhere.
  EXPECT_EQ(remclnt::rf_fcontrol(rs, 4, &value), -1);
  EXPECT_EQ(remclnt::rf_fseek(rs, 10, 0), 0);
  EXPECT_EQ(remclnt::rf_ftell(rs), 5);
  EXPECT_EQ(remclnt::rf_ftruncate(rs, 3), 0);
  auto print = [](void *s, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = remclnt::rf_fprintf(s, format, ap);
    va_end(ap);
    return n;
  };
  EXPECT_EQ(print(rs, "%s-%d", "count", 42), 8);
  EXPECT_EQ(remclnt::rf_fclose(rs), 0);
  const auto got = requests(peer);
  struct Case {
    int code;
    std::string payload;
  };
  const Case kCases[] = {
      {121, std::string("/s\0r+\0", 6)},
      {122, kHandle + be16(3) + be16(2)},
      {123, kHandle + be16(3) + be16(1) + "xyz"},
      {129, kHandle + be16(8)},
      {132, kHandle + be32(2) + be32(1)},
      {124, kHandle + be32(10) + be16(0)},
      {126, kHandle},
      {131, kHandle + be32(3)},
      // Formatted text goes as items of one byte.
      {123, kHandle + be16(1) + be16(8) + "count-42"},
      {125, kHandle},
  };
  ASSERT_EQ(got.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].code, kCases[i].code);
    EXPECT_EQ(got[i].payload, kCases[i].payload);
  }
}

// The wire's 33-byte entry becomes the local 36-byte record; a name field
// shorter than asked leaves the caller's buffer empty.
TEST_F(RemoteFile, ListingsConvertTheEntryRecord) {
  std::string entry = "F";
  for (int t = 0; t < 3; ++t) entry += be16(static_cast<uint16_t>(2020 + t)) + std::string("\x05\x06\x07\x08\x09\x00", 6);
  entry += be32(1) + be32(300);
  std::string name_field = std::string("a.txt") + std::string(27, '\0');
  ScriptPeer peer(script({{ok(be32(77))},
                          {ok(name_field + entry)},
                          {ok(std::string("b"))},
                          {ok()},
                          {ok(be16(16) + std::string(16, '\x01') + std::string(30, '\x02'))}}));
  const std::string dir = name_on(peer, "/d");
  void *dv = remclnt::rf_opendir(nullptr, dir.c_str());
  ASSERT_NE(dv, nullptr);
  char name[32];
  DirEntryInfo info;
  remclnt::rf_readdir(dv, name, sizeof name, reinterpret_cast<unsigned char *>(&info));
  EXPECT_STREQ(name, "a.txt");
  EXPECT_EQ(info.type, 'F');
  EXPECT_EQ(info.changed.year, 2020);
  EXPECT_EQ(info.accessed.year, 2021);
  EXPECT_EQ(info.modified.year, 2022);
  EXPECT_EQ(info.modified.month, 5);
  EXPECT_EQ(info.modified.second, 9);
  EXPECT_EQ(info.size_high, 1u);
  EXPECT_EQ(info.size_low, 300u);
  remclnt::rf_readdir(dv, name, sizeof name, reinterpret_cast<unsigned char *>(&info));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(info.type, 0);
  remclnt::rf_closedir(dv);
  // File information: the reply's 46 bytes, of which the record takes 16.
  const std::string file = name_on(peer, "/d/a.txt");
  unsigned char record[OS_FILEINFO_SIZE + 4];
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(remclnt::rf_fileinfo(file.c_str(), record), 1);
  EXPECT_EQ(record[15], 1);
  EXPECT_EQ(record[16], 0xEE);
  const auto got = requests(peer);
  ASSERT_EQ(got.size(), 5u);  // no ping: the cached connection answered just now
  EXPECT_EQ(got[0].payload, std::string("*\0/d\0", 5));
  EXPECT_EQ(got[1].payload, be32(77) + be32(32));
  EXPECT_EQ(got[3].code, 111);
  EXPECT_EQ(got[4].code, 107);
  EXPECT_EQ(got[4].payload, be16(16) + std::string("/d/a.txt\0", 9));
}

// A reopen of standard error on a remote name makes the remote standard
// error: writes on stderr go to the server, and it is no terminal.
TEST_F(RemoteFile, StandardErrorReopenedRemotelyGoesToTheServer) {
  ScriptPeer peer(script({{ok(kHandle)}, {ok(be16(1))}, {ok()}}));
  const std::string name = name_on(peer, "/logs/err.txt");
  remclnt::rf_error_output_redirected();
  void *rs = remclnt::rf_freopen(name.c_str(), "w", stderr);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(remclnt::rf_isatty(2), 0);
  EXPECT_EQ(remclnt::rf_fwrite("oops\n", 5, 1, stderr), 5);
  Aremote_stderr_close();
  EXPECT_EQ(remclnt::rf_isatty(2), isatty(2));
  const auto got = requests(peer);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].payload, std::string("/logs/err.txt\0w\0", 16));
  EXPECT_EQ(got[1].payload, kHandle + be16(5) + be16(1) + "oops\n");
  EXPECT_EQ(got[2].code, 125);
}

// The ping slot: the server's 32-bit time as an 8-byte native value.
TEST_F(RemoteFile, PingStoresTheServerTimeInEightBytes) {
  ScriptPeer peer({{ok(be32(REMCLNT_MAGIC_IDX) + be16(5) + std::string(1, '\0'))},
                   {ok(be32(0x00020003) + be32(81))},
                   {ok()},
                   {ok(be32(0xF0000001u) + "hi")}});
  unsigned char result[8];
  char echo[2] = {'h', 'i'};
  EXPECT_EQ(remclnt::rf_ping("127.0.0.1", peer.port(), result, echo, reinterpret_cast<void *>(2)), 0);
  std::int64_t when;
  std::memcpy(&when, result, 8);
  EXPECT_EQ(when, 0xF0000001LL);
}

TEST(RemoteFileNames, CacheNamesAreOneComponentOfSafeCharacters) {
  struct Case {
    const char *name;
    bool safe;
  };
  const Case kCases[] = {
      {"801_1A2B_400_5F00_.zak", true}, {"a-b.c_d", true}, {".", false},  {"..", false},
      {"../x", false},                  {"a/b", false},    {"", false},   {"a b", false},
      {"x\x01", false},                 {"..zak", true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remclnt::safe_cache_name(c.name), c.safe);
  }
  EXPECT_TRUE(remclnt::safe_cache_name(std::string(200, 'a').c_str()));
  EXPECT_FALSE(remclnt::safe_cache_name(std::string(201, 'a').c_str()));
}

class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    ACInit();
    AClientRegisterRemoteFileFunctions(&ops_);
    setenv("A_TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("A_TMPDIR");
    AClientDeregisterRemoteFileFunctions(&ops_);
  }
  FileOps ops_{};
  TempDir tmp_;
};

TEST_F(Cache, TheTemporaryDirectoryGetsAPrivateZak) {
  const std::string zak = tmp_.path() + "/zak";
  EXPECT_EQ(remclnt::cache_directory(), zak);
  struct stat st;
  ASSERT_EQ(lstat(zak.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Anything but a private directory of ours is not used.
  chmod(zak.c_str(), 0755);
  EXPECT_EQ(remclnt::cache_directory(), "");
  fs::remove(zak);
  fs::create_directory(tmp_.path() + "/elsewhere");
  chmod((tmp_.path() + "/elsewhere").c_str(), 0700);
  fs::create_directory_symlink(tmp_.path() + "/elsewhere", zak);
  EXPECT_EQ(remclnt::cache_directory(), "");
  fs::remove(zak);
  if (geteuid() == 0) {
    fs::create_directory(zak);
    chmod(zak.c_str(), 0700);
    ASSERT_EQ(chown(zak.c_str(), 4001, 4001), 0);
    EXPECT_EQ(remclnt::cache_directory(), "");
  }
  unsetenv("A_TMPDIR");
  EXPECT_EQ(remclnt::cache_directory(), "");
}

void file_of(const std::string &path, size_t size, int day) {
  std::ofstream(path) << std::string(size, 'c');
  struct tm when{};
  when.tm_year = 120;
  when.tm_mon = 0;
  when.tm_mday = day;
  when.tm_hour = 12;
  struct timeval times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
  utimes(path.c_str(), times);
}

// Oldest first, the larger first on equal times, and only until the sum is
// below the limit; files of other servers are left alone.
TEST_F(Cache, AFullDirectoryLosesItsOldestFilesUntilBelowTheLimit) {
  const std::string dir = remclnt::cache_directory();
  ASSERT_FALSE(dir.empty());
  file_of(dir + "/h_1_old", 400, 1);
  file_of(dir + "/h_1_same_small", 100, 2);
  file_of(dir + "/h_1_same_big", 300, 2);
  file_of(dir + "/h_1_new", 300, 9);
  file_of(dir + "/other_2_x", 5000, 1);
  remclnt::trim_cache(dir, "h", 1, 650);
  EXPECT_FALSE(fs::exists(dir + "/h_1_old"));
  EXPECT_FALSE(fs::exists(dir + "/h_1_same_big"));
  EXPECT_TRUE(fs::exists(dir + "/h_1_same_small"));
  EXPECT_TRUE(fs::exists(dir + "/h_1_new"));
  EXPECT_TRUE(fs::exists(dir + "/other_2_x"));
}

struct FakeRemote {
  std::string data;
  size_t at = 0;
  bool fail = false;
  int reads = 0;
  int rewinds = 0;
};
FakeRemote g_remote;

long fake_read(int, void *buffer, long length) {
  ++g_remote.reads;
  if (g_remote.fail) return -1;
  long n = std::min<long>(length, static_cast<long>(g_remote.data.size() - g_remote.at));
  std::memcpy(buffer, g_remote.data.data() + g_remote.at, static_cast<size_t>(n));
  g_remote.at += static_cast<size_t>(n);
  return n;
}
void fake_rewind(int) {
  ++g_remote.rewinds;
  g_remote.at = 0;
}

TEST_F(Cache, ACopyIsRenamedWhenWholeAndFoundAgain) {
  g_remote = FakeRemote{std::string(200000, 'q')};
  remclnt::CacheSource source{"host", 77, "1_2_3_4.zak", fake_read, fake_rewind, 0};
  int d = remclnt::cache_open(source);
  ASSERT_GE(d, 0);
  EXPECT_EQ(os_raw_size(d), 200000);
  close(d);
  const std::string dir = remclnt::cache_directory();
  EXPECT_TRUE(fs::exists(dir + "/host_77_1_2_3_4.zak"));
  int entries = 0;
  for (auto &e : fs::directory_iterator(dir)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // no copy left under its private name
  const int reads = g_remote.reads;
  d = remclnt::cache_open(source);
  ASSERT_GE(d, 0);
  EXPECT_EQ(g_remote.reads, reads);  // a hit reads nothing remote
  close(d);
}

TEST_F(Cache, AFailedCopyRewindsAndLeavesNothing) {
  g_remote = FakeRemote{"abc"};
  g_remote.fail = true;
  remclnt::CacheSource source{"host", 77, "9_9_9_9.zak", fake_read, fake_rewind, 0};
  EXPECT_EQ(remclnt::cache_open(source), -1);
  EXPECT_EQ(g_remote.rewinds, 1);
  EXPECT_TRUE(fs::is_empty(remclnt::cache_directory()));
  // Names the server chose that would leave the directory, and a size of 0.
  g_remote.fail = false;
  for (const char *bad : {"../../escape", "a/b", ".."}) {
    SCOPED_TRACE(bad);
    remclnt::CacheSource hostile{"host", 77, bad, fake_read, fake_rewind, 0};
    EXPECT_EQ(remclnt::cache_open(hostile), -1);
  }
  EXPECT_TRUE(fs::is_empty(remclnt::cache_directory()));
  EXPECT_FALSE(fs::exists(tmp_.path() + "/escape"));
  ACSetValueShort("CACHE_DIRECTORY_SIZE", 0, 0);
  g_remote.reads = 0;
  EXPECT_EQ(remclnt::cache_open(source), -1);
  EXPECT_EQ(g_remote.reads, 0);
}

// A read-only open with the cache bit whose reply names an unsafe cache
// file stays remote; nothing is written outside the directory.
TEST_F(RemoteFile, AnUnsafeCacheNameLeavesTheFileRemote) {
  TempDir tmp;
  setenv("A_TMPDIR", tmp.path().c_str(), 1);
  ScriptPeer peer(script({{ok(kHandle + std::string("../../evil.zak\0", 15))}, {ok(be16(2) + "ok")}}));
  const std::string name = name_on(peer, "/objs/P.zak");
  int rd = remclnt::rf_open(name.c_str(), 0x20);
  ASSERT_GE(rd, 0);
  EXPECT_EQ(remclnt::rf_local_descriptor(rd), -1);
  char b[4];
  EXPECT_EQ(remclnt::rf_read(rd, b, 2), 2);
  const auto got = requests(peer);
  ASSERT_GE(got.size(), 1u);
  EXPECT_EQ(got[0].payload, std::string("/objs/P.zak\0", 12) + be16(0x20));
  EXPECT_FALSE(fs::exists(tmp.path() + "/evil.zak"));
  EXPECT_FALSE(fs::exists("/tmp/evil.zak"));
  unsetenv("A_TMPDIR");
}

TEST_F(RemoteFile, NamesOfKindOneOnOtherMachinesAreRemote) {
  char own[32] = "";
  AGS_gethostaddr(own);
  struct Case {
    std::string name;
    bool use_local;
    int remote;
  };
  const Case kCases[] = {
      {"@otherhost:/f", false, 1},
      {"/plain/file", false, 0},
      {"*otherhost:/f", false, 0},  // a program-call address, not a file
      {std::string("@") + own + ":/f", false, 0},
      {std::string("@") + own + ":/f", true, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    ACSetValueBool("USE_LOCAL_SERVER", 0, c.use_local);
    *Astdlib_f_errno() = 7;
    EXPECT_EQ(remclnt::rf_is_remote(c.name.c_str()), c.remote);
    EXPECT_EQ(*Astdlib_f_errno(), 7);  // the error words are kept
  }
  ACSetValueBool("USE_LOCAL_SERVER", 0, 0);
  EXPECT_STREQ(remclnt::rf_localize("@h:/a/b"), "/a/b");
  EXPECT_STREQ(remclnt::rf_localize("/a/b"), "/a/b");
}

TEST(RemoteFileRegistration, TwoRegistrationsAndOneDeregistrationKeepTheSlots) {
  FileOps ops{};
  ASSERT_EQ(AClientRegisterRemoteFileFunctions(&ops), 1);
  ASSERT_EQ(AClientRegisterRemoteFileFunctions(&ops), 1);
  ASSERT_EQ(AClientDeregisterRemoteFileFunctions(&ops), 1);
  EXPECT_EQ(ops.flags & FILEOPS_REMOTE_INSTALLED, 1u);
  EXPECT_EQ(ops.open, remclnt::rf_open);
  EXPECT_EQ(ops.localize, remclnt::rf_localize);
  EXPECT_EQ(ops.reserved, nullptr);
  ASSERT_EQ(AClientDeregisterRemoteFileFunctions(&ops), 1);
  EXPECT_EQ(ops.flags & FILEOPS_REMOTE_INSTALLED, 0u);
  EXPECT_EQ(ops.open, nullptr);
  EXPECT_EQ(client_mutex, 0);

  KeldraFileOps keldra{};
  keldra.reserved = 5;
  ASSERT_EQ(AClientRegisterRemoteKeldraFunctions(&keldra), 1);
  EXPECT_EQ(keldra.flags & KELDRA_REMOTE_INSTALLED, 1u);
  EXPECT_EQ(keldra.reserved, 0);
  for (void *slot : keldra.slots) EXPECT_NE(slot, nullptr);
  ASSERT_EQ(AClientDeregisterRemoteKeldraFunctions(&keldra), 1);
  EXPECT_EQ(keldra.flags & KELDRA_REMOTE_INSTALLED, 0u);
  for (void *slot : keldra.slots) EXPECT_EQ(slot, nullptr);
}

}  // namespace
