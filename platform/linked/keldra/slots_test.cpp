// What the runtime's file-system table relies on beyond the record calls:
// the extra information items, the sync values, the routines registered by
// name, the settings it reads by name and the limits they set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "kelmo/config.h"
#include "kelmo/filelimits.h"
#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::make_file;
using keldra::testing::rec;
using keldra::testing::Rec;

long file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(Slots, InfoGivesSegmentsTheirNamesAndTheVersion) {
  kelmo::testing::TempDir dir;
  std::string path = dir / "seg.dat";
  ASSERT_TRUE(make_file(path));
  void *h = k5_open(path.c_str(), 0, "0,0,0");
  ASSERT_NE(h, nullptr);
  char buf[300];
  ASSERT_EQ(k5_info(h, -10, buf), 1);
  EXPECT_STREQ(buf, "5");
  ASSERT_EQ(k5_info(h, -7, buf), 1);
  EXPECT_STREQ(buf, "1,1");  // the file itself, and one index segment
  struct Case {
    std::string selector;
    const char *name;  // null: refused with 2
  };
  const Case kCases[] = {
      {"\xff" "1", ""}, {"\xfe" "1", ".i0"}, {"\xff" "2", nullptr}, {"\xfe" "0", nullptr},
      {"\xfd" "1", nullptr}, {"\xff", nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.selector.substr(1));
    std::snprintf(buf, sizeof buf, "%s", c.selector.c_str());
    if (!c.name) {
      EXPECT_EQ(k5_info(h, -8, buf), 0);
      EXPECT_EQ(ferr(), 2);
      continue;
    }
    ASSERT_EQ(k5_info(h, -8, buf), 1);
    EXPECT_EQ(std::string(buf), path + c.name);
  }
  *Astdlib_f_errno() = 7;
  ASSERT_EQ(k5_info(h, -12, buf), 1);  // success clears the error word
  EXPECT_EQ(ferr(), 0);
  EXPECT_EQ(k5_close(h), 1);
}

// 2 is for remote files (none here), 1 only for mass-update opens, 0 for
// every exclusive open's held-back pages, -1 the same and to the disk.
TEST(Slots, SyncValuesWriteOutWhatTheyName) {
  kelmo::testing::TempDir dir;
  std::string path = dir / "sync.dat";
  struct Case {
    int mode;
    int value;
    bool written;
  };
  const Case kCases[] = {
      {2 | 0x200, 2, false}, {2 | 0x200, 1, false}, {2 | 0x200, 0, true}, {2 | 0x200, -1, true},
      {2 | 0x600, 2, false}, {2 | 0x600, 1, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.mode) + " sync " + std::to_string(c.value));
    ASSERT_TRUE(make_file(path));
    void *h = k5_open(path.c_str(), c.mode, "0,0,0");
    ASSERT_NE(h, nullptr);
    long before = file_size(path);
    for (int i = 0; i < 20; ++i) {
      char k[9];
      std::snprintf(k, sizeof k, "%08d", i);
      Rec r = rec(k, "", k);
      ASSERT_EQ(k5_write(h, r.b, 40), 1);
    }
    EXPECT_EQ(file_size(path), before);  // held back
    k5_sync(c.value);
    EXPECT_EQ(file_size(path) > before, c.written);
    EXPECT_EQ(k5_close(h), 1);
  }
}

int fake_print() { return 0; }
int other_print() { return 1; }

TEST(Slots, RoutinesAreKeptByName) {
  EXPECT_EQ(AKeldraRegisterProcedure("Alocalprint", reinterpret_cast<void *>(&fake_print)), 0);
  EXPECT_EQ(AKeldraRegisterProcedure(nullptr, nullptr), 0);  // the end of the list
  EXPECT_EQ(keldra::registered_procedure("Alocalprint"), reinterpret_cast<void *>(&fake_print));
  EXPECT_EQ(keldra::registered_procedure("Other"), nullptr);
  EXPECT_EQ(AKeldraRegisterProcedure("Alocalprint", reinterpret_cast<void *>(&other_print)), 0);
  EXPECT_EQ(keldra::registered_procedure("Alocalprint"), reinterpret_cast<void *>(&other_print));
}

TEST(Slots, SettingsTheRuntimeReadsAreDefinedAndTheLimitsSetTheWords) {
  k5_init_cfg();
  struct Case {
    const char *name;
    int kind;
    long value;
  };
  const Case kCases[] = {
      {"V_LOCK_METHOD", AC_LONG, 0}, {"A_SEQ_DEFAULT_BLOCK_SIZE", AC_LONG, 4096},
  };
  // The screen manager's setting has its one definition there.
  EXPECT_NE(ACGetType("MIN_REC_SIZE", 0), AC_LONG);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ACGetType(c.name, 0), c.kind);
    EXPECT_EQ(ACGetValueLong(c.name, 0), c.value);
  }
  struct Limit {
    const char *name;
    short *word;
  };
  const Limit kLimits[] = {{"MAX_FILES", &f_maxfiles}, {"MAX_LOCKS", &f_maxlocks}, {"LOCKS_PER_FILE", &f_locks_per_file}};
  for (const Limit &l : kLimits) {
    SCOPED_TRACE(l.name);
    short old = *l.word;
    ACSetValueShort(l.name, 0, 7);
    EXPECT_EQ(*l.word, 7);
    ACSetValueRaw(l.name, 0, nullptr);  // no value: the word is not set
    EXPECT_EQ(*l.word, 0);
    *l.word = old;
  }
  f_maxlocks = 1;
  EXPECT_EQ(keldra::settings().max_locks, 1);
  f_maxlocks = 0;
  EXPECT_EQ(keldra::settings().max_locks, 4096);  // the library's own default
}

// Every slot that succeeds leaves the error words clear.
TEST(Slots, SuccessesClearTheErrorWords) {
  int inner = 0;
  struct Case {
    const char *name;
    std::function<int()> call;
  };
  const Case kCases[] = {
      {"k5_init_vers", [&] { return k5_init_vers(3, &inner); }},
      {"k5_init", [] { return k5_init(); }},
      {"k5_begin", [] { return k5_begin(); }},
      {"k5_commit", [] { return k5_commit(0); }},
      {"k5_rollback", [] { return k5_rollback(0); }},
      {"k5_recover", [] { return k5_recover(); }},
      {"Ar_init", [] { return Ar_init(); }},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    *Astdlib_f_errno() = 5;
    *Astdlib_f_int_errno() = 2;
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(ferr(), 0);
    EXPECT_EQ(*Astdlib_f_int_errno(), 0);
  }
}

}  // namespace
