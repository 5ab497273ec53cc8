// Tests of the operating-system layer.
#include "sqlclient/internal/os_layer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sqlclient/internal/settings.h"
#include "vxsql/sqlbase.h"

using namespace vxsql;

namespace {

TEST(OsEnv, FirstValueReadStays) {
  setenv("VXSQL_T_ENV", "first", 1);
  EXPECT_STREQ(os_getenv("VXSQL_T_ENV"), "first");
  setenv("VXSQL_T_ENV", "second", 1);
  EXPECT_STREQ(os_getenv("VXSQL_T_ENV"), "first");
  EXPECT_EQ(os_setenv("VXSQL_T_ENV", "third"), 0);
  EXPECT_STREQ(os_getenv("VXSQL_T_ENV"), "first");
  // A new name is added to the cache only; the process environment is
  // left alone.
  unsetenv("VXSQL_T_NEW");
  EXPECT_EQ(os_getenv("VXSQL_T_NEW"), nullptr);
  EXPECT_EQ(os_setenv("VXSQL_T_NEW", "v"), 0);
  EXPECT_STREQ(os_getenv("VXSQL_T_NEW"), "v");
  EXPECT_EQ(getenv("VXSQL_T_NEW"), nullptr);
  // Emptying the cache reads the environment afresh.
  vxsql::os_clear_env_cache();
  EXPECT_STREQ(os_getenv("VXSQL_T_ENV"), "second");
  EXPECT_EQ(os_getenv("VXSQL_T_NEW"), nullptr);
}

TEST(OsNumbers, IntegerReaders) {
  struct Case {
    const char *text;
    int want;
  };
  const Case kCases[] = {
      {"  -12abc", -12}, {"abc", 0}, {"+", 0}, {"", 0}, {"\t\n42", 42}, {"+7", 7},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
      // Overflow wraps as 32-bit arithmetic does: 2^32 + 5 reads as 5.
      {"4294967301", 5}, {"2147483648", -2147483647 - 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(os_atoi(c.text), c.want);
    EXPECT_EQ(os_atol(c.text), c.want);
  }
  EXPECT_EQ(os_atoi(nullptr), 0);
}

TEST(OsNumbers, Atoll) {
  struct Case {
    const char *text;
    long long want;
    int overflow;
  };
  const Case kCases[] = {
      {"9223372036854775807", 9223372036854775807LL, 0},
      {"9223372036854775808", 0, 1},
      {"-9223372036854775808", -9223372036854775807LL - 1, 0},
      {"-9223372036854775809", 0, 1},
      {"12345678901234567890", 0, 1},  // a twentieth digit
      {"  -42x", -42, 0},
      {"", 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    int ov = -1;
    EXPECT_EQ(os_atoll(c.text, &ov), c.want);
    EXPECT_EQ(ov, c.overflow);
  }
}

TEST(OsNumbers, Atof) {
  struct Case {
    const char *text;
    double want;
  };
  const Case kCases[] = {{"1.5", 1.5}, {"  -2.25e2", -225}, {"1e-3", 0.001}, {"abc", 0}, {"3.", 3}, {".5", 0.5}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(os_atof(c.text), c.want);
  }
  EXPECT_EQ(os_atof(nullptr), 0);
}

TEST(OsGetopt, ReadsLettersAndArguments) {
  const char *argv[] = {"prog", "-a", "-bvalue", "-b", "next", "-z", "-c", "plain", nullptr};
  os_getopt_state st{};
  os_set_optind(&st);
  EXPECT_EQ(os_getopt(&st, 8, const_cast<char **>(argv), "ab:c"), 'a');
  EXPECT_EQ(os_optarg(&st), nullptr);
  EXPECT_EQ(os_getopt(&st, 8, const_cast<char **>(argv), "ab:c"), 'b');
  EXPECT_STREQ(os_optarg(&st), "value");
  EXPECT_EQ(os_getopt(&st, 8, const_cast<char **>(argv), "ab:c"), 'b');
  EXPECT_STREQ(os_optarg(&st), "next");
  EXPECT_EQ(os_optind(&st), 5);
  EXPECT_EQ(os_getopt(&st, 8, const_cast<char **>(argv), "ab:c"), 'z');  // unknown letters come back too
  EXPECT_EQ(os_getopt(&st, 8, const_cast<char **>(argv), ""), 0);
  EXPECT_EQ(os_getopt(&st, 8, const_cast<char **>(argv), "ab:c"), -1);  // "plain"
  EXPECT_EQ(os_optind(&st), 7);
}

TEST(OsFiles, CopyAndItsResults) {
  char dir[] = "/tmp/vxsqlcopyXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string src = std::string(dir) + "/src/", dst = std::string(dir) + "/dst/";
  mkdir(src.c_str(), 0755);
  mkdir(dst.c_str(), 0755);
  std::string body;
  for (int i = 0; i < 3000; ++i) body += static_cast<char>('a' + i % 26);
  std::ofstream(src + "f") << body;
  std::ofstream(dst + "f") << std::string(5000, 'x');  // written from its start
  EXPECT_EQ(os_file_copy("f", src.c_str(), dst.c_str()), 0);
  std::ifstream in(dst + "f");
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, body);
  EXPECT_EQ(os_file_copy("missing", src.c_str(), dst.c_str()), -2);
  EXPECT_EQ(os_file_copy("f", src.c_str(), (std::string(dir) + "/nodir/").c_str()), -1);
  std::string cmd = std::string("rm -rf ") + dir;
  EXPECT_EQ(system(cmd.c_str()), 0);
}

TEST(OsFiles, MktempLeavesNoFile) {
  char templ[] = "/tmp/vxsqltmpXXXXXX";
  char *name = os_mktemp(templ);
  EXPECT_EQ(name, templ);
  EXPECT_EQ(std::string(templ).find("XXXXXX"), std::string::npos);
  EXPECT_NE(access(templ, F_OK), 0);
}

TEST(OsProcess, SystemRunsWithDefaultChild) {
  struct sigaction ign {};
  ign.sa_handler = SIG_IGN;
  struct sigaction before {};
  sigaction(SIGCHLD, &ign, &before);
  // With SIGCHLD ignored, the shell's status would be lost; os_system
  // sets the default for the call and puts the old action back.
  EXPECT_EQ(os_system("exit 3"), 3 << 8);
  struct sigaction after {};
  sigaction(SIGCHLD, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGCHLD, &before, nullptr);
}

TEST(OsMutex, HandlesAndScopeLock) {
  int status = -1;
  pthread_mutex_t *m = os_acquire_mutex_handle("any", &status);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(status, 0);
  {
    vxsql::zm_mutex_lock_t lock(m, 0, &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(pthread_mutex_trylock(m), 0);
  }
  EXPECT_EQ(pthread_mutex_trylock(m), 0);
  EXPECT_EQ(os_release_mutex_lock(m), 0);
  vxsql::zm_mutex_lock_t none(nullptr, 0, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(os_release_mutex_handle(m), 0);
  EXPECT_FALSE(vxsql::msg_buf_mutex_failed());
  EXPECT_NE(vxsql::msg_buf_mutex(), nullptr);
}

TEST(OsThreads, CreateAndJoin) {
  static int seen;
  seen = 0;
  pthread_t t;
  int seven = 7;
  ASSERT_EQ(os_thread_create(nullptr, 1 << 16, [](void *p) -> void * {
    seen = *static_cast<int *>(p);
    return nullptr;
  }, &seven, 0, &t), 1);
  pthread_join(t, nullptr);
  EXPECT_EQ(seen, 7);
  EXPECT_EQ(os_get_threadid(), static_cast<unsigned long>(pthread_self()));
}

long fixed_clock() { return 1000; }

uint32_t stamp_of(const os_uuid_t &u) {
  uint32_t s;
  memcpy(&s, u.bytes, 4);
  return s;
}

TEST(OsUuid, StampsStrictlyIncrease) {
  vxsql::os_set_uuid_clock(fixed_clock);
  os_uuid_t a, b;
  os_uuid_gen(&a);
  os_uuid_gen(&b);
  EXPECT_EQ(stamp_of(a), 1000u);
  EXPECT_EQ(stamp_of(b), 1001u);  // same second: one more
  uint16_t low;
  memcpy(&low, a.bytes + 4, 2);
  EXPECT_EQ(low, static_cast<uint16_t>(getpid()));
  for (int i = 6; i < 16; ++i) EXPECT_EQ(a.bytes[i], 0);
  os_uuid_t c;
  os_uuid_gen1(0x12345, &c);
  EXPECT_EQ(stamp_of(c), 1000u);  // its own counter
  memcpy(&low, c.bytes + 4, 2);
  EXPECT_EQ(low, 0x2345);
  // Several threads at once never get the same stamp.
  std::vector<uint32_t> got(400);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&got, t] {
      for (int i = 0; i < 100; ++i) {
        os_uuid_t u;
        os_uuid_gen(&u);
        got[static_cast<size_t>(t * 100 + i)] = stamp_of(u);
      }
    });
  for (std::thread &t : threads) t.join();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
  vxsql::os_set_uuid_clock(nullptr);
}

TEST(OsPools, MemStackPoolKeepsAtMostCapacity) {
  vxsql::MemStackPool pool(4);
  std::vector<void *> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(pool.Get(true));
  static_cast<char *>(blocks[0])[100] = 'x';
  for (void *b : blocks) pool.Release(b);
  EXPECT_EQ(pool.kept(), 4);  // the fifth was freed
  char *again = static_cast<char *>(pool.Get(true));
  EXPECT_EQ(pool.kept(), 3);
  for (size_t i = 0; i < vxsql::MemStackPool::kBlockSize; ++i) ASSERT_EQ(again[i], 0);
  pool.Release(again);
}

TEST(OsPools, TrackPointerReleasesStrings) {
  char **strings = static_cast<char **>(calloc(3, sizeof(char *)));
  strings[0] = strdup("a");
  strings[2] = strdup("c");
  {
    vxsql::TrackPointer t(strings, vxsql::TrackPointer::kStrings, 3, true);
  }  // ASan reports a leak when any string is left
  vxsql::TrackPointer t(malloc(10), vxsql::TrackPointer::kBytes, 0, true);
  t.ReleaseAndReplace(new char[5], false);
  void *kept = t.get();
  t.Dismiss();
  delete[] static_cast<char *>(kept);
}

TEST(OsAlloc, ZeroFilled) {
  // Dirty the heap first, so that a reused block shows zero-filling.
  void *dirty = malloc(4096);
  memset(dirty, 0xAB, 4096);
  free(dirty);
  unsigned char *p = static_cast<unsigned char *>(lib_alloc(4096));
  ASSERT_NE(p, nullptr);
  int nonzero = 0;
  for (int i = 0; i < 4096; ++i) nonzero += p[i] != 0;
  lib_free(p);
  EXPECT_EQ(nonzero, 0);
  lib_free(nullptr);
}

TEST(OsUser, CurrentUserAndPassword) {
  char out[65];
  unsetenv("ZM_USER");
  EXPECT_EQ(tpe_get_cur_user(nullptr, out), -20088);
  vxsql::os_clear_env_cache();
  setenv("ZM_USER", std::string(64, 'u').c_str(), 1);
  EXPECT_EQ(tpe_get_cur_user(nullptr, out), 0);
  EXPECT_EQ(std::string(out), std::string(64, 'u'));
  vxsql::os_clear_env_cache();
  setenv("ZM_USER", std::string(65, 'u').c_str(), 1);
  EXPECT_EQ(tpe_get_cur_user(nullptr, out), -20088);
  setenv("ZM_PASSWD", "pw", 1);
  EXPECT_EQ(tpe_get_cur_userpw(nullptr, nullptr, out), 0);
  EXPECT_STREQ(out, "pw");
  vxsql::os_clear_env_cache();
  setenv("ZM_PASSWD", std::string(65, 'p').c_str(), 1);
  EXPECT_EQ(tpe_get_cur_userpw(nullptr, nullptr, out), -20228);
  int uid = 5;
  EXPECT_EQ(tpe_get_uid(nullptr, &uid), 0);
  EXPECT_EQ(uid, 0);
  EXPECT_EQ(tpe_chk_user(), 0);
  EXPECT_EQ(am_i_tpe(), 1);
}

TEST(OsInterrupt, RegisteredTest) {
  EXPECT_EQ(rss_chk_interrupted(), 0);
  tpe_reg_intr_func([] { return 0; });
  EXPECT_EQ(rss_chk_interrupted(), 0);
  tpe_reg_intr_func([] { return 1; });
  EXPECT_EQ(rss_chk_interrupted(), -30001);
  tpe_reg_intr_func(nullptr);
}

TEST(OsMisc, SmallRoutines) {
  char t[] = "AbC-z";
  os_make_lower(t);
  EXPECT_STREQ(t, "abc-z");
  unsigned char src[4] = {1, 2, 3, 4}, dst[5] = {};
  assign_long(dst + 1, src);
  EXPECT_EQ(dst[1], 1);
  EXPECT_EQ(dst[4], 4);
  assign_ushort(dst, src + 2);
  EXPECT_EQ(dst[0], 3);
  char out[4];
  EXPECT_EQ(os_getshortpathname("/abcdef", out, sizeof out), 0);
  EXPECT_STREQ(out, "/ab");
  EXPECT_EQ(os_get_milliseconds(77), 77);
}

TEST(OsTimer, Messages) {
  vxsql::stmt_time_t t;
  EXPECT_EQ(t.intermediate_time(), -1);
  testing::internal::CaptureStderr();
  t.stop_time();
  t.start_time();
  t.start_time();
  EXPECT_GE(t.intermediate_time(), 0);
  const long long interval = t.stop_time();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Timer NOT started\nTimer already started\n");
  EXPECT_EQ(t.get_elapsed_time(), interval);
  t.reset_time();
  EXPECT_EQ(t.get_elapsed_time(), 0);
}

}  // namespace
